/*
 * Paints and drives a small modal wait window whose gauge stays hidden until a batch asks for it.
 * The caller shows the window, sets a total, reports positions and closes it; nothing here counts
 * or advances without those calls.
 */
#include "ui/comum/janela_espera.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tarvix::ui {

JanelaEspera::JanelaEspera(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(500, 200);
    auto* titulo = new QLabel(QStringLiteral("   BexorimDANFE"), this);
    auto* texto = new QLabel(QStringLiteral("Aguarde . . ."), this);
    texto->setAlignment(Qt::AlignCenter);
    QFont f = font();
    if (QFontDatabase::hasFamily(QStringLiteral("Neo Sans Intel")))
        f.setFamily(QStringLiteral("Neo Sans Intel"));
    f.setPointSize(24);
    texto->setFont(f);
    QFont ft = font();
    ft.setPointSize(12);
    ft.setBold(true);
    titulo->setFont(ft);
    for (QLabel* l : {titulo, texto})
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_medidor = new QProgressBar(this);
    m_medidor->setObjectName(QStringLiteral("Gauge1"));
    m_medidor->setTextVisible(true);
    m_medidor->hide();
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(16, 12, 16, 16);
    l->addWidget(titulo);
    l->addStretch();
    l->addWidget(texto);
    l->addStretch();
    l->addWidget(m_medidor);
}

void JanelaEspera::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0x2B, 0x38, 0x56));
    g.setColorAt(1, QColor(0x4A, 0x6F, 0xA5));
    p.fillRect(rect(), g);
}

void JanelaEspera::Mostra() {
    // The position is the screen's centre less the window's own centre: a free area of 1920 by
    // 1040 at the origin gives (959, 519) - (249, 99) = (710, 420).
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    show();
    raise();
}

void JanelaEspera::Fecha() {
    // The gauge is hidden too, so the next Mostra starts without the last batch's bar.
    EscondeMedidor();
    hide();
}

void JanelaEspera::MostraMedidor(int maximo) {
    // A negative total becomes 0, and a range of 0 to 0 makes QProgressBar show a busy indicator.
    m_medidor->setRange(0, qMax(0, maximo));
    m_medidor->setValue(0);
    m_medidor->show();
}

void JanelaEspera::Progresso(int posicao, int maximo) {
    // The maximum goes first because QProgressBar ignores a value outside its range: with a range
    // of 0 to 10, position 15 of 20 would be dropped.
    if (m_medidor->maximum() != maximo) m_medidor->setMaximum(maximo);
    m_medidor->setValue(posicao);
}

void JanelaEspera::EscondeMedidor() {
    m_medidor->hide();
}

} // namespace tarvix::ui
