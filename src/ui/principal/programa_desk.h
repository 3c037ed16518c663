#pragma once

#include "ui/comum/encaixe_janelas.h"
#include "ui/comum/interacao_janela.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTranslator>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace tarvix::app {
class Sessao;
class ControlePrincipal;
} // namespace tarvix::app

namespace tarvix::ui {
class JanelaEntrada;
}
namespace tarvix::ui {
class JanelaProdutos;
}

namespace tarvix::ui {

class JanelaEspera;
class JanelaPrincipal;

struct OpcoesPrograma {
    QString pasta; // the installation; empty: the program's own folder
    // Prints the time of each start-up step to standard error and quits once the main window shows its
    // list (the start-up benchmark).
    bool medeInicio = false;
    // An NF-e file or an access key to open in the entry window once the main window is up.
    QString abrir;
    // Ends the program once the updater runs (it waits for this process); empty: the event loop quits with 0.
    std::function<void()> encerra;
    // Pause before the service sends a failed request again, and the databases' lock wait (tests shorten
    // them).
    int pausaRepeticaoMs = 1000;
    int esperaBloqueioSegundos = 15;
};

// The desk program put together: fonts and the updater's leftovers, the wait window, the session (settings,
// connections, version check, stores, upkeep) with its prompts on the windows, the main window and its
// controller, the first list. main() only creates it.
class ProgramaDesk : public QObject {
    Q_OBJECT
public:
    explicit ProgramaDesk(OpcoesPrograma opcoes = {});
    ~ProgramaDesk() override;

    // False when the databases cannot be reached (after the box); the program then ends.
    bool Inicia();

    app::Sessao& sessao() { return *m_sessao; }
    app::ControlePrincipal* Controle() { return m_controle.get(); }
    JanelaPrincipal* Janela() { return m_janela.get(); }
    JanelaEntrada* Entrada() { return m_entrada; }
    JanelaProdutos* Produtos() { return m_produtos; }
    InteracaoJanela& Interacao() { return m_interacao; }

    struct Etapa {
        QString nome;
        qint64 ms = 0;
    };
    const std::vector<Etapa>& Etapas() const { return m_etapas; }

signals:
    // The main window is up with its first list.
    void pronto();

private:
    void marca(const QString& etapa);
    void ligaJanelas();
    void mostraJanela();
    void janelaExibida();
    // "Atualização do Sistema" (side menu and the start-up question).
    void abreAtualizacao();
    // "Importar XML": the chosen file stored, the list reloaded, the entry window on the file.
    void importaXml();

    OpcoesPrograma m_opcoes;
    QTranslator m_traducao;
    EncaixeJanelas m_encaixe; // every window fits the screen, over the one it belongs to
    InteracaoJanela m_interacao;
    std::unique_ptr<app::Sessao> m_sessao;
    std::unique_ptr<JanelaEspera> m_abertura;
    std::unique_ptr<app::ControlePrincipal> m_controle;
    std::unique_ptr<JanelaPrincipal> m_janela;
    JanelaEntrada* m_entrada = nullptr; // a window of the main window's
    bool m_encerrando = false;          // the updater took over
    JanelaProdutos* m_produtos = nullptr;
    QElapsedTimer m_relogio;
    qint64 m_ultimaMarca = 0;
    std::vector<Etapa> m_etapas;
};

} // namespace tarvix::ui
