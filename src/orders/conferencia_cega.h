#pragma once

#include "data/consultas.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvix::data {
class TBancoEmpresa;
class TDMDados;
} // namespace tarvix::data

namespace tarvix::orders {

// The conference state of an invoice's rows (FLG_STATUS), as this system reads them.
enum class EstadoConferencia {
    SemConferencia, // no row yet
    Aberta,         // "A": authorised, being counted
    Finalizada,     // "F": counted; may differ from the invoice; may be reopened
    Confirmada,     // "C": accepted by the administration; the process is over
    Desconhecido,   // any other letter
};
EstadoConferencia EstadoDaLetra(const QString& flg_status);
QString LetraEstado(EstadoConferencia estado); // "", "A", "F", "C"; Desconhecido: "?"

// The state list of the window, and "every state".
enum class FiltroConferencia { Abertas, Finalizadas, Confirmadas, Todas };
QString LetraFiltro(FiltroConferencia filtro); // "A", "F", "C", "Z"
QString TextoFiltro(FiltroConferencia filtro); // "Notas Abertas", ...
// The hint of the state list.
QString DicaFiltro();

// The supervisor's three commands, carried out by the fiscal server.
enum class ComandoConferencia { Autorizar, Reabrir, Confirmar };
// "Erro ao autorizar conferência: ", ... (the text the server's answer follows).
QString TextoErroComando(ComandoConferencia comando);

struct ComandosConferencia {
    bool Autorizar = false;
    bool Reabrir = false;
    bool Confirmar = false;
    bool permite(ComandoConferencia comando) const;
};
// The context menu of an invoice in that state: no row: authorise; open: confirm; finished: reopen or
// confirm; confirmed: nothing.
ComandosConferencia ComandosPermitidos(EstadoConferencia estado);

// One of the fiscal server's conference operations for the invoice `chave` on the store database `banco`.
// Answers "777" on success, any other text is the server's refusal; `erro`, when the server could not be
// reached, says why in Portuguese.
using OperacaoConferencia = std::function<QString(ComandoConferencia comando, const QString& chave,
                                                  const QString& banco, QString* erro)>;

// An invoice row of the list: one per invoice and state of its rows.
struct NotaConferencia : data::TNotaLoja {
    EstadoConferencia estado() const { return EstadoDaLetra(flg_status); }
    // Some counted quantity differs from the invoiced one.
    bool diferente() const { return avaliacao == QLatin1String("dif"); }
    // Drawn red: a finished or confirmed count that differs.
    bool destacada() const;
};

// An item of the conference: the counted row, or the invoice's item while it has no rows.
struct ItemConferenciaCega {
    QDateTime data_conf;
    QString chave_nfe;
    int num_item = 0;
    QString cod_prod_xml;
    QString cod_barras_xml;
    QString descricao_xml;
    QString un_xml;
    double qtde_xml = 0;
    std::optional<double> qtde_conferida; // none until counted
    QString flg_status;
    int cod_func = 0;
    QString nome_func;
};

// CarregaItensConferencia: the conference rows of the invoice on the store database the auxiliary
// connection points at, by item; without rows, the items of its stored XML (supplier codes without leading
// zeros, nothing counted).
std::vector<ItemConferenciaCega> ItensConferencia(data::TDMDados& dm, const QString& chave);

struct ResultadoComando {
    bool enviado = false; // the command went to the fiscal server
    bool ok = false;      // the server answered "777"
    QString resposta;     // what the server answered
    QString mensagem;     // for the user when not ok
};

// The blind-conference window without widgets: the received invoices of a store by conference state,
// their items with invoiced and counted quantities, and the commands to the fiscal server. Search errors
// are raised (common::Erro) for the window to show; item errors leave the item list empty.
class ConferenciaCega {
public:
    // The period starts from the data module's clock.
    ConferenciaCega(data::TDMDados& dm, OperacaoConferencia servidor);

    // -- Header
    QStringList Lojas;
    QString Loja;
    QDate dataIni;
    QDate dataFin;
    FiltroConferencia Filtro = FiltroConferencia::Abertas;
    // Restricts the invoice list to this key at the next search, which clears it.
    QString buscarChave;

    // Opened from the entry window for one invoice: store, period around its issue date and key; the search
    // runs once.
    void AbreParaNota(const QString& nomeBanco, const QDate& emissao, const QString& chave);

    // -- State
    std::shared_ptr<data::TBancoEmpresa> Emp;
    FiltroConferencia FiltroPesquisado = FiltroConferencia::Abertas; // the left page's caption
    std::vector<NotaConferencia> cdsNotas;
    std::vector<ItemConferenciaCega> cdsItens;
    int NotaAtual = -1;

    std::vector<int> NotasVisiveis() const;
    // The commands the context menu offers for the focused invoice.
    ComandosConferencia ComandosNotaAtual() const;

    // -- Commands
    void Pesquisa(); // btPesquisarClick
    void FocaNota(int indice);
    // The command for invoice row `indice` (the focused one when -1). Refused without sending when the row's
    // state does not offer it; after "777" the search runs again.
    ResultadoComando Executa(ComandoConferencia comando, int indice = -1);

    // Executa in two halves, for a window that sends the command in the background: what goes to the
    // server (or why nothing goes), and the server's answer applied.
    struct EnvioComando {
        bool valido = false;
        QString chave;
        QString banco;
        QString mensagem; // why nothing goes
    };
    EnvioComando PreparaComando(ComandoConferencia comando, int indice = -1) const;
    ResultadoComando ConcluiComando(ComandoConferencia comando, const QString& chave, const QString& resposta,
                                    const QString& erro);

private:
    QString m_filtroChave;
    data::TDMDados& m_dm;
    OperacaoConferencia m_servidor;
};

} // namespace tarvix::orders
