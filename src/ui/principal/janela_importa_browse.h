#pragma once

#include "app/controle_importa_browse.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvix::app {
class Sessao;
}

namespace tarvix::ui {

// "Importar do Browser": the key to the clipboard, the portal page in the browser, and the wait for the file
// the user saves. Closing the window in any way stops the wait.
class JanelaImportaBrowse : public QDialog {
    Q_OBJECT
public:
    JanelaImportaBrowse(app::Sessao& sessao, QWidget* pai = nullptr);

    app::ControleImportaBrowse& Controle() { return m_controle; }
    QString Escolhido() const { return m_controle.Escolhido(); }
    QLineEdit* Chave() const { return m_chave; }
    QPushButton* BotaoAbrir() const { return m_abrir; }
    // What the wait is doing (empty before the browser opens).
    QLabel* Situacao() const { return m_situacao; }
    QLineEdit* Endereco() const { return m_endereco; }

    void done(int resultado) override;

private:
    void abre();

    app::ControleImportaBrowse m_controle;
    QLineEdit* m_chave;
    QPushButton* m_abrir;
    QLabel* m_situacao;
    QLineEdit* m_endereco; // the portal page, to copy when no browser opened it
};

} // namespace tarvix::ui
