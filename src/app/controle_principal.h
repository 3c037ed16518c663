#pragma once

#include "app/modelo_notas.h"
#include "app/resumo_notas.h"
#include "app/segundo_plano.h"
#include "service/tarefas_servidor.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tarvix::entry {
class DocumentoEntrada;
}
namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::app {

class Sessao;

enum class PaginaPrincipal { Dashboard, Pendentes, Importados };

// The store panel of the dashboard: the row of the store's table loja.
struct PainelLoja {
    bool lido = false; // false until a store row was read: the panel's first captions
    QString banco;
    QString cnpj; // as the table has it; the commands send its digits
    qint64 ultimoNsu = 0;
    QDateTime ultimaDistribuicao;
    QString LegendaNsu() const;          // "Último NSU: 12"
    QString LegendaDistribuicao() const; // "Última Distribuição: 05/03/2026 14:07:09"
};

// The last fiscal-server check: the circle, the caption and whether "Consultar Chave" shows.
struct EstadoServidor {
    bool online = false;
    QString Legenda() const;
};

// The context menu of the grids on a page.
struct MenuNotas {
    bool atualizar = true;
    bool copiarChave = true;
    bool consultarChave = true; // off while a consultation runs
    bool consultarVisivel = false;
    bool importarXml = false;
    bool importarTodos = false;
};

// Clicks on the status chart: left turns it by 45 degrees, right steps the zoom 100 -> 120 -> 80 -> 100.
struct EstadoPizza {
    int rotacao = 0; // degrees
    int zoom = 100;  // percent
    void Gira() { rotacao = (rotacao + 45) % 360; }
    void MudaZoom() { zoom = zoom < 100 ? 100 : (zoom >= 120 ? 80 : 120); }
};

// The main window's commands and state: the list of the period, the period choice, the store panel, the
// four fiscal-server commands, opening one invoice and "Importar Todos". The list, the commands and the
// import run in the background with their own connections; their results, progress and questions come back
// to this object's thread. Messages and questions go through the session's prompt seam; every command
// catches its own errors.
class ControlePrincipal : public QObject {
    Q_OBJECT
public:
    explicit ControlePrincipal(Sessao& sessao, QObject* parent = nullptr);
    ~ControlePrincipal() override;

    Sessao& sessao() { return m_sessao; }
    ModeloNotas& Modelo() { return m_modelo; }
    VisaoNotas& Pendentes() { return m_pendentes; }
    VisaoNotas& Importados() { return m_importados; }
    const ResumoNotas& Resumo() const { return m_modelo.Resumo(); }

    bool MultiLoja() const;
    QStringList Lojas() const;
    QString LojaAtual() const { return m_loja; }
    bool MostraNovaVersao() const;

    int ItemPeriodo() const { return m_item; }
    QDate De() const { return m_de; }
    QDate Ate() const { return m_ate; }

    const PainelLoja& Painel() const { return m_painel; }
    const EstadoServidor& Servidor() const { return m_servidor; }
    bool Carregando() const { return m_carregando; }
    bool Importando() const { return m_tarefasImportacao.EmAndamento() > 0; }
    bool Ocupado() const { return m_tarefas > 0; }
    bool ComandoLivre(service::TipoTarefaServidor tipo) const;
    MenuNotas Menu(PaginaPrincipal pagina) const;
    EstadoPizza& Pizza() { return m_pizza; }

    // The invoice of a row of the model or of either page; null on a store row.
    const data::TNotaLista* NotaDe(const QModelIndex& indice) const;

    // Opens the loaded invoice in the entry window (the program connects it); unset: a box says the window
    // is not available.
    std::function<void(std::shared_ptr<nfe::TNFe> nota)> AbreEntrada;

    // Before the product window: in multi-store mode the store of the combo becomes the connected one.
    // False (after the error box) when it cannot be reached.
    bool PreparaProdutos();

public slots:
    // End of the start-up: the first list, the store panel of the first store, the server check; failures
    // are ignored.
    void Inicia();
    // A period of the radio groups (0 one week ... 4 twelve months): both dates, then the list.
    void EscolhePeriodo(int item);
    // The dates as typed ("Pesquisar").
    void Pesquisa(const QDate& de, const QDate& ate);
    // "Atualizar": the list of the current dates.
    void Recarrega();
    // The store combo: the panel of that store.
    void EscolheLoja(const QString& banco);
    void CarregaDadosLoja(const QString& banco);

    void ConsultaChave(const QModelIndex& linha);
    void RealizaDistribuicao();
    void ManifestaCiencia();
    // From the start-up and the server caption button (`doBotao`: with the "Buscando Servidor" notice).
    void VerificaServidor(bool doBotao = false);

    // "Importar XML" and double-click: the row's invoice into the entry window. Raises when it cannot be
    // read.
    void AbreNota(const QModelIndex& linha);
    // Every available pending invoice on a worker, with the gauge; then the log when anything was logged.
    // Raises when the worker's connections cannot be made.
    void ImportaTodos();
    // The window closes: what runs in the background stops and reports nothing.
    void Cancela();
    // Before the blind conference: the warning when the fiscal server is not available.
    void AvisaConferencia();
    // A side-menu function whose window this program does not have yet.
    void AvisaIndisponivel(const QString& funcao);

signals:
    void periodoMudou();
    void carregamentoMudou(bool carregando); // the wait window
    void listaCarregada();                   // model, counts and charts
    void painelMudou();
    void servidorMudou();
    void ocupadoMudou(bool ocupado); // the busy picture
    void comandoMudou(tarvix::service::TipoTarefaServidor tipo, bool livre);
    void aviso(const QString& titulo, const QString& texto); // the notice balloon
    void importacaoIniciada(int total);
    void progressoImportacao(int posicao, int total);
    void importacaoTerminada();
    // The collected messages of "Importar Todos" for the log window.
    void logImportacao(const QStringList& linhas);

private:
    struct Carga;
    struct FimImportacao;
    void carrega(bool mostraErro);
    void aplicaCarga(const Carga& c);
    void fimImportacao(const FimImportacao& r);
    void iniciaTarefa(service::TTarefaServidor t,
                      const std::function<void(const service::TTarefaServidor&)>& fim);
    void fimTarefa(service::TipoTarefaServidor tipo);
    void mensagem(const QString& texto, bool erro = false);

    Sessao& m_sessao;
    ModeloNotas m_modelo;
    VisaoNotas m_pendentes;
    VisaoNotas m_importados;
    int m_item = 0;
    QDate m_de, m_ate;
    QString m_loja;
    PainelLoja m_painel;
    EstadoServidor m_servidor;
    EstadoPizza m_pizza;
    bool m_carregando = false;
    bool m_recarregar = false; // another reload was asked while one ran
    bool m_recarregarMostraErro = false;
    quint64 m_geracao = 0;
    int m_tarefas = 0;
    QList<service::TipoTarefaServidor> m_emExecucao;
    // Last members: they stop before anything their results touch goes. One worker each, so a reload
    // never waits behind a fiscal-server call and the server sees one command at a time.
    SegundoPlano m_tarefasLista{1};
    SegundoPlano m_tarefasServidor{1};
    SegundoPlano m_tarefasImportacao{1};
};

} // namespace tarvix::app
