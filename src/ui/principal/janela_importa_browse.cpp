/*
 * Takes an access key, asks the controller to open the portal page and accepts once the awaited
 * XML is found. abre() handles the immediate answer, which is a file already there, a wait or an
 * invalid key; when it waits, the outcome arrives later through arquivoEncontrado or
 * esperaTerminada. The caller reads Escolhido() after the dialog has closed.
 */
#include "ui/principal/janela_importa_browse.h"

#include "ui/comum/moldura_janela.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvix::ui {

JanelaImportaBrowse::JanelaImportaBrowse(app::Sessao& sessao, QWidget* pai)
    : QDialog(pai), m_controle(sessao), m_chave(new QLineEdit),
      m_abrir(new QPushButton(QStringLiteral("Abrir Navegador"))), m_situacao(new QLabel) {
    setObjectName(QStringLiteral("FrmImportaBrowse"));
    setFixedWidth(533);
    setMinimumHeight(231);
    auto* raiz = MontaMoldura(*this, QStringLiteral("Importar do Browser"));
    auto* corpo = new QVBoxLayout;
    corpo->setContentsMargins(18, 12, 18, 0);
    auto* dica = new QLabel(QStringLiteral("Use CTRL+V no site para não precisar redigitar a chave!"));
    dica->setStyleSheet(QStringLiteral("color: #2f4050; font-style: italic;"));
    corpo->addWidget(dica);
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Chave:")));
    m_chave->setMaxLength(44);
    m_chave->setPlaceholderText(QStringLiteral("44 dígitos da chave de acesso"));
    linha->addWidget(m_chave, 1);
    corpo->addLayout(linha);
    corpo->addWidget(m_abrir, 0, Qt::AlignRight);
    m_situacao->setStyleSheet(QStringLiteral("color: #2f4050;"));
    // Room for its two lines from the start: nothing moves when the wait begins.
    m_situacao->setMinimumHeight(2 * m_situacao->fontMetrics().lineSpacing() + 4);
    m_situacao->setWordWrap(true);
    m_situacao->setTextInteractionFlags(Qt::TextSelectableByMouse);
    corpo->addWidget(m_situacao);
    m_endereco = new QLineEdit;
    m_endereco->setObjectName(QStringLiteral("edEndereco"));
    m_endereco->setReadOnly(true);
    // Stays hidden until abre() finds that no browser was opened.
    m_endereco->hide();
    corpo->addWidget(m_endereco);
    raiz->addLayout(corpo);
    raiz->addStretch();

    connect(m_abrir, &QPushButton::clicked, this, &JanelaImportaBrowse::abre);
    // Enter anywhere runs it once, through the default button.
    m_abrir->setDefault(true);
    connect(&m_controle, &app::ControleImportaBrowse::copiaChave, this, [](const QString& chave) {
        QClipboard* c = QGuiApplication::clipboard();
        c->clear();
        c->setText(chave);
    });
    connect(&m_controle, &app::ControleImportaBrowse::arquivoEncontrado, this, [this] {
        // The user is in the browser: the program comes back to the front.
        QWidget* principal = parentWidget() ? parentWidget()->window() : this;
        // window() goes from the parent up to its top-level window; without a parent the dialog
        // raises itself.
        principal->raise();
        principal->activateWindow();
        accept();
    });
    connect(&m_controle, &app::ControleImportaBrowse::esperaTerminada, this, [this] {
        // The text changes only when no file was chosen. The dialog stays open, so the same key
        // can be tried again.
        if (m_controle.Escolhido().isEmpty())
            m_situacao->setText(QStringLiteral(
                "O arquivo não apareceu.\nSalve o XML e clique de novo em \"Abrir Navegador\"."));
    });
}

void JanelaImportaBrowse::abre() {
    // The trimmed key serves both the request and the file name on screen, so a space pasted at
    // either end appears in neither.
    const QString chave = m_chave->text().trimmed();
    switch (m_controle.AbreNavegador(chave)) {
    // The file is there already: the dialog closes without any wait.
    case app::ResultadoBrowse::Encontrado:
        accept();
        break;
    case app::ResultadoBrowse::Aguardando: {
        QString texto =
            QStringLiteral("Aguardando %1.xml\nna pasta de XML, na de download ou em Downloads...")
                .arg(chave);
        const bool semNavegador = !m_controle.NavegadorAberto();
        if (semNavegador)
            texto.prepend(
                QStringLiteral("Nenhum navegador pôde ser aberto: abra este endereço num navegador e "
                               "cole a chave na página.\n"));
        // Filled in both cases but shown only when no browser opened. As visibility is set on each
        // try, a later one that does open a browser hides the field again.
        m_endereco->setText(m_controle.Pagina());
        m_endereco->setVisible(semNavegador);
        m_situacao->setText(texto);
        // Without a browser the text gains lines beyond the two reserved for it and the address
        // field appears, so the height has to follow; the width is fixed.
        adjustSize();
        break;
    }
    // Nothing is changed here: the dialog stays open with the key as typed, ready to be corrected.
    case app::ResultadoBrowse::ChaveInvalida:
        break;
    }
}

void JanelaImportaBrowse::done(int resultado) {
    // Runs on acceptance as well as on cancelling. Callers ask for Escolhido() after this point,
    // so Cancela() must leave the chosen file in place.
    m_controle.Cancela();
    QDialog::done(resultado);
}

} // namespace tarvix::ui
