/*
 * Gives a dialog without the system frame a title bar of its own and the outer layout its content
 * goes into. The dialog needs its object name before MontaMoldura runs, because the style rule is
 * built from that name, and must not have a layout yet.
 */
#include "ui/comum/moldura_janela.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvix::ui {

QLabel* Titulo(const QString& texto) {
    auto* l = new QLabel(texto);
    QFont f = l->font();
    f.setBold(true);
    // A 10-point default gives a caption of 11.5 points.
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
}

QVBoxLayout* MontaMoldura(QDialog& janela, const QString& titulo, bool fecharAceita, QToolButton** fechar) {
    janela.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    janela.setWindowTitle(titulo);
    const QString nome = janela.objectName();
    janela.setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #5a6b7b; }"
                                        "#barraTitulo { background: #2f4050; }"
                                        "#barraTitulo QLabel, #barraTitulo QToolButton { color: white; }")
                             .arg(nome));
    auto* raiz = new QVBoxLayout(&janela);
    // The one-pixel margins keep the bar from covering the border drawn by the style sheet.
    raiz->setContentsMargins(1, 1, 1, 12);
    auto* barra = new QWidget;
    barra->setObjectName(QStringLiteral("barraTitulo"));
    barra->setAttribute(Qt::WA_StyledBackground);
    auto* lb = new QHBoxLayout(barra);
    lb->setContentsMargins(12, 6, 6, 6);
    lb->addWidget(Titulo(titulo));
    lb->addStretch();
    auto* botao = new QToolButton;
    botao->setText(QStringLiteral("✕"));
    botao->setAutoRaise(true);
    botao->setToolTip(QStringLiteral("Fechar"));
    // Both slots close the dialog; they differ in the result exec() returns, so fecharAceita
    // decides whether closing counts as accepting.
    QObject::connect(botao, &QToolButton::clicked, &janela,
                     fecharAceita ? &QDialog::accept : &QDialog::reject);
    lb->addWidget(botao);
    raiz->addWidget(barra);
    // The caller may pass null when it has no use for the button.
    if (fechar) *fechar = botao;
    return raiz;
}

} // namespace tarvix::ui
