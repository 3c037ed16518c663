/*
 * Offers two ways to pick an XML, each running a nested modal dialog and handing its Escolhido()
 * to grava(). What was stored is kept in the controller, and done() reads it there to announce the
 * invoice. The two ways end differently: the file chooser leaves this window open when nothing was
 * stored, while the site download closes it in every case.
 */
#include "ui/principal/janela_importa_documento.h"

#include "app/sessao.h"
#include "ui/comum/comando.h"
#include "ui/comum/moldura_janela.h"
#include "ui/principal/janela_importa_browse.h"
#include "ui/principal/janela_importa_xml.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tarvix::ui {

JanelaImportaDocumento::JanelaImportaDocumento(app::Sessao& sessao, QWidget* pai)
    : QDialog(pai), m_sessao(sessao), m_controle(sessao),
      m_arquivo(new QPushButton(QStringLiteral("Arquivo XML"))),
      m_browser(new QPushButton(QStringLiteral("Baixar pelo site"))) {
    setObjectName(QStringLiteral("FrmImportaDocumento"));
    // Wider than the original's 410: its two-line warning must fit in this font without wrapping again.
    setFixedWidth(480);
    auto* raiz = MontaMoldura(*this, QStringLiteral("Importar Arquivo"));
    auto* aviso =
        new QLabel(QStringLiteral("Atenção: a importação manual não passa pelo processo de distribuição,\n"
                                  "sendo assim incompatível com as etapas de vínculo e conferência."));
    aviso->setStyleSheet(QStringLiteral("color: #c0392b;"));
    aviso->setContentsMargins(14, 6, 14, 0);
    raiz->addWidget(aviso);
    auto* botoes = new QHBoxLayout;
    botoes->setContentsMargins(14, 6, 14, 0);
    for (QPushButton* b : {m_arquivo, m_browser}) {
        b->setMinimumHeight(38);
        // Buttons in a dialog are auto-default, so the focused one would take Enter; with this
        // off, Enter stays with the default button set below.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    // Enter picks a file, the usual way in.
    m_arquivo->setDefault(true);
    raiz->addLayout(botoes);
    raiz->setContentsMargins(1, 1, 1, 1);
    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    raiz->addWidget(status);
    // As tall as what it shows: no empty band under the buttons.
    setFixedHeight(sizeHint().height());

    connect(m_arquivo, &QPushButton::clicked, this, &JanelaImportaDocumento::arquivoXml);
    connect(m_browser, &QPushButton::clicked, this, &JanelaImportaDocumento::baixarPeloSite);
}

bool JanelaImportaDocumento::grava(const QString& arquivo) {
    return Executa(m_sessao.Interacao(), common::TituloAplicacao,
                   [&] { m_controle.GravaXmlDocumento(arquivo); });
}

void JanelaImportaDocumento::arquivoXml() {
    // Called before each choice, on both paths, ahead of the nested dialog.
    m_controle.IniciaEscolha();
    QString arquivo;
    {
        // The inner block destroys the chooser before storing begins, which is why the path is
        // copied out first.
        JanelaImportaXml janela(m_sessao, this);
        janela.exec();
        arquivo = janela.Escolhido();
    }
    // An empty path skips the storing. After a cancelled choice or a failed store the window
    // remains, and the user can pick again.
    if (!arquivo.isEmpty() && grava(arquivo)) accept();
}

void JanelaImportaDocumento::baixarPeloSite() {
    m_controle.IniciaEscolha();
    QString arquivo;
    {
        JanelaImportaBrowse janela(m_sessao, this);
        janela.exec();
        arquivo = janela.Escolhido();
    }
    // The result of grava() is not needed here, because Gravado() below decides between accept and
    // reject.
    if (!arquivo.isEmpty()) grava(arquivo);
    // Closed without a file too: the main window then does nothing.
    if (m_controle.Gravado())
        accept();
    else
        reject();
}

void JanelaImportaDocumento::done(int resultado) {
    // The base call comes first, so the window is hidden and finished() has gone out before
    // notaGravada reaches its listeners. The signal depends on Gravado(), not on resultado, so a
    // rejected dialog would also announce a stored invoice.
    QDialog::done(resultado);
    if (const auto& g = m_controle.Gravado()) emit notaGravada(g->chave, g->arquivo);
}

} // namespace tarvix::ui
