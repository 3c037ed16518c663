/*
 * Lets the user fetch an NF-e through the browser by its access key. The button or Enter passes
 * the key to the controller, which signals back when the key should go to the clipboard and when a
 * file has turned up. The dialog is accepted either at once, if the file is already found, or
 * later by that signal, and each way out cancels the controller's work.
 */
#include "app/ui/janela_importa_browse.h"

#include "app/ui/moldura_janela.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvix::app::ui {

JanelaImportaBrowse::JanelaImportaBrowse(Sessao& sessao, QWidget* pai)
    : QDialog(pai), m_controle(sessao), m_chave(new QLineEdit),
      m_abrir(new QPushButton(QStringLiteral("Abrir Navegador"))) {
    setObjectName(QStringLiteral("FrmImportaBrowse"));
    setFixedSize(533, 231);
    auto* raiz = MontaMoldura(*this, QStringLiteral("Importar do Browser"));
    auto* corpo = new QVBoxLayout;
    corpo->setContentsMargins(18, 12, 18, 0);
    auto* dica = new QLabel(QStringLiteral("Use CTRL+V no site para não precisar redigitar a chave!"));
    dica->setStyleSheet(QStringLiteral("color: #2f4050; font-style: italic;"));
    corpo->addWidget(dica);
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Chave:")));
    // Longer pasted text is cut at 44 characters rather than refused.
    m_chave->setMaxLength(44);
    m_chave->setPlaceholderText(QStringLiteral("44 dígitos da chave de acesso"));
    linha->addWidget(m_chave, 1);
    corpo->addLayout(linha);
    corpo->addWidget(m_abrir, 0, Qt::AlignRight);
    raiz->addLayout(corpo);
    raiz->addStretch();

    connect(m_abrir, &QPushButton::clicked, this, &JanelaImportaBrowse::abre);
    connect(m_chave, &QLineEdit::returnPressed, this, &JanelaImportaBrowse::abre);
    connect(&m_controle, &ControleImportaBrowse::copiaChave, this, [](const QString& chave) {
        QClipboard* c = QGuiApplication::clipboard();
        c->clear();
        c->setText(chave);
    });
    connect(&m_controle, &ControleImportaBrowse::arquivoEncontrado, this, [this] {
        // The user is in the browser: the program comes back to the front.
        if (QWidget* principal = window()) {
            principal->raise();
            principal->activateWindow();
        }
        accept();
    });
}

void JanelaImportaBrowse::abre() {
    // Any result other than Encontrado leaves the dialog open, waiting for arquivoEncontrado.
    if (m_controle.AbreNavegador(m_chave->text().trimmed()) == ResultadoBrowse::Encontrado) accept();
}

// accept and reject both end in done, so Cancela here covers success and dismissal alike.
void JanelaImportaBrowse::done(int resultado) {
    m_controle.Cancela();
    QDialog::done(resultado);
}

} // namespace tarvix::app::ui
