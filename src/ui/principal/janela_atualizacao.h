#pragma once

#include "app/controle_atualizacao.h"

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvix::app {
class Sessao;
}

namespace tarvix::ui {

// "Atualização do Sistema": the two version numbers, the downloads with their progress and the hand-over to
// the updater. Opened modally from the side menu and from the start-up question.
class JanelaAtualizacao : public QDialog {
    Q_OBJECT
public:
    JanelaAtualizacao(app::Sessao& sessao, QWidget* pai = nullptr);
    ~JanelaAtualizacao() override;

    app::ControleAtualizacao& Controle() { return m_controle; }
    QLabel* VersaoAtual() const { return m_verAtual; }
    QLabel* VersaoDisponivel() const { return m_verDownload; }
    QLabel* ArquivoAtual() const { return m_arquivo; }
    QProgressBar* Progresso() const { return m_gauge; }
    QPushButton* Botao() const { return m_botao; }
    // What ends the program once the updater runs; the application's event loop quits with 0 by default.
    std::function<void()> AoEncerrar;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void mostraVersoes();

    app::ControleAtualizacao m_controle;
    QLabel* m_verAtual;
    QLabel* m_verDownload;
    QLabel* m_arquivo;
    QProgressBar* m_gauge;
    QPushButton* m_botao;
};

} // namespace tarvix::ui
