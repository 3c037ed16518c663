#pragma once

#include "app/controle_importa_documento.h"

#include <QDialog>

class QPushButton;

namespace tarvix::app {
class Sessao;
}

namespace tarvix::ui {

// "Importar Arquivo": the XML file chooser or the browser download, then the chosen file stored in the NF-e
// database. Entry point of the main window's "Importar XML": construct with the session, exec(); when a file
// was stored, `notaGravada` comes after the window closed and Controle().Gravado() holds the invoice read
// from the file, for the entry window.
class JanelaImportaDocumento : public QDialog {
    Q_OBJECT
public:
    JanelaImportaDocumento(app::Sessao& sessao, QWidget* pai = nullptr);

    app::ControleImportaDocumento& Controle() { return m_controle; }
    QPushButton* BotaoArquivo() const { return m_arquivo; }
    QPushButton* BotaoBrowser() const { return m_browser; }

    void done(int resultado) override;

signals:
    void notaGravada(const QString& chave, const QString& arquivo);

private:
    // Stores the file; an error shows in its box. True when stored.
    bool grava(const QString& arquivo);
    void arquivoXml();
    void baixarPeloSite();

    app::Sessao& m_sessao;
    app::ControleImportaDocumento m_controle;
    QPushButton* m_arquivo;
    QPushButton* m_browser;
};

} // namespace tarvix::ui
