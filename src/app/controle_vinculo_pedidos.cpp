/*
 * Presents an orders::VinculoPedidos as four table models and turns the window's actions into
 * calls on it. The rows stay in the logic's vectors and the columns read them through lambdas, so
 * after a command the models must be told of the new rows, mostly through atualiza. Invoices and
 * orders are shown newest first, so a grid row is not an index into the vector: Linha and Row
 * translate between the two. Most commands run inside executa, which shows a failure and lets the
 * refresh follow; Pesquisa refreshes and then passes the exception to its caller.
 */
#include "app/controle_vinculo_pedidos.h"

#include "app/sessao.h"
#include "common/erro.h"
#include "common/interacao.h"
#include "data/dm_dados.h"

#include <algorithm>

namespace tarvix::app {

using orders::StatusVinculo;
using Coluna = ModeloTabela::Coluna;

namespace {

// Unlinked and not yet checked look the same, without highlight. There is no default label, so the
// compiler can warn when a new status is left out.
Destaque DestaqueVinculo(StatusVinculo status) {
    switch (status) {
    case StatusVinculo::Valido:
        return Destaque::Valido;
    case StatusVinculo::Divergente:
        return Destaque::Divergente;
    case StatusVinculo::NaoVinculado:
    case StatusVinculo::NaoAvaliado:
        break;
    }
    return Destaque::Nenhum;
}

} // namespace

// The columns are built once and kept for the object's life. They refer to the object m_v points
// to, so m_v must not be given another one later: every lambda would still read the old one.
ControleVinculoPedidos::ControleVinculoPedidos(Sessao& sessao, QObject* pai)
    : QObject(pai), m_sessao(sessao),
      m_v(std::make_unique<orders::VinculoPedidos>(*sessao.dm, sessao.Interacao())) {
    orders::VinculoPedidos& v = *m_v;
    // These take an index into the logic's vector, not a grid row, and do not check it. The models
    // must therefore never keep rows from a list that has since shrunk, which is why commands that
    // change a list set the rows again.
    const auto nota = [&v](int l) -> const orders::NotaVinculo& { return v.cdsNotas[size_t(l)]; };
    const auto item = [&v](int l) -> const orders::ItemNotaVinculo& { return v.cdsNotasItens[size_t(l)]; };
    const auto pedido = [&v](int l) -> const orders::PedidoVinculo& { return v.cdsPedidos[size_t(l)]; };
    const auto linha = [&v](int l) -> const data::TPedidoItem& { return v.cdsPedidosItens[size_t(l)]; };
    const auto num = ModeloTabela::Numero();

    // The hint on the date column tells the invoice's link status in words, matching the highlight
    // set below; the supplier column uses its hint for the full name.
    m_notas = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" [X] "), .marca = true},
            Coluna{.titulo = QStringLiteral(" Data "),
                   .texto = [=](int l) { return TextoData(nota(l).xml_data); },
                   .dica = [=](int l) { return orders::DicaNota(nota(l).chk_vinc_valido); },
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" CNPJ"),
                   .texto = [=](int l) { return nota(l).cnpj; },
                   .largura = 15},
            Coluna{.titulo = QStringLiteral(" Fornecedor"),
                   .texto = [=](int l) { return nota(l).xml_nome; },
                   // Narrow beside the key: the whole name under the pointer.
                   .dica = [=](int l) { return nota(l).xml_nome; },
                   .largura = 12,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" Valor "),
                   .texto = [=](int l) { return TextoNumero(nota(l).xml_valor, 2); },
                   .alinhamento = num,
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Nº Nota "),
                   .texto = [=](int l) { return nota(l).xml_numero; },
                   .largura = 8},
            Coluna{.titulo = QStringLiteral(" Chave"),
                   .texto = [=](int l) { return nota(l).chnfe; },
                   .largura = 44},
        },
        this);
    // Worked out from the current status on each call, with nothing stored in the model: a changed
    // status needs a repaint, not a new column.
    m_notas->destaque = [=](int l) { return DestaqueVinculo(nota(l).chk_vinc_valido); };
    m_notas->marcada = [=](int l) { return nota(l).chk_marcado; };
    // A tick goes through the logic instead of setting chk_marcado here, because the other lists
    // and the state can depend on it.
    m_notas->marca = [this](int l, bool m) { marcaNota(l, m); };

    // Has no mark column and no order of its own: atualiza gives it a plain count, so its rows
    // follow cdsNotasItens as it stands.
    m_itensNota = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Cód Prd Forn"),
                   .texto = [=](int l) { return item(l).cod_prod; },
                   .dica = [=](int l) { return orders::DicaItem(item(l).chk_vinc_valido); },
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Descrição"),
                   .texto = [=](int l) { return item(l).descricao; },
                   .largura = 16,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" UN"), .texto = [=](int l) { return item(l).un; }, .largura = 4},
            Coluna{.titulo = QStringLiteral(" Qtde"),
                   .texto = [=](int l) { return TextoNumero(item(l).qtde, 3); },
                   .alinhamento = num,
                   .largura = 7},
            Coluna{.titulo = QStringLiteral(" Fator"),
                   .texto = [=](int l) { return TextoNumero(item(l).fator, 2); },
                   .alinhamento = num,
                   .largura = 5},
            Coluna{.titulo = QStringLiteral(" Valor"),
                   .texto = [=](int l) { return TextoNumero(item(l).valor, 2); },
                   .alinhamento = num,
                   .largura = 8},
            Coluna{.titulo = QStringLiteral(" Cód. Barras"),
                   .texto = [=](int l) { return item(l).codigo_barras; },
                   .largura = 13},
        },
        this);
    m_itensNota->destaque = [=](int l) { return DestaqueVinculo(item(l).chk_vinc_valido); };

    m_pedidos = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" [X] "), .marca = true},
            Coluna{.titulo = QStringLiteral(" Data "),
                   .texto = [=](int l) { return TextoData(pedido(l).data_grv); },
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" CNPJ"),
                   .texto = [=](int l) { return pedido(l).cnpj; },
                   .largura = 15},
            Coluna{.titulo = QStringLiteral(" Fornecedor "),
                   .texto = [=](int l) { return pedido(l).nome; },
                   .dica = [=](int l) { return pedido(l).nome; },
                   .largura = 10,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" Valor"),
                   .texto = [=](int l) { return TextoNumero(pedido(l).vlr_pedido, 2); },
                   .alinhamento = num,
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Nº Pedido "),
                   .texto = [=](int l) { return QString::number(pedido(l).num_ped); },
                   .alinhamento = num,
                   .largura = 8},
        },
        this);
    // Orders can be ticked like invoices but get no highlight: PedidoVinculo's status is not
    // consulted here.
    m_pedidos->marcada = [=](int l) { return pedido(l).chk_marcado; };
    m_pedidos->marca = [this](int l, bool m) { marcaPedido(l, m); };

    // The order number comes from the line itself, not from cdsPedidos, so a row does not depend
    // on what the order grid shows or hides.
    m_itensPedido = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Pedido"),
                   .texto = [=](int l) { return QString::number(linha(l).num_ped); },
                   .alinhamento = num,
                   .largura = 5},
            Coluna{.titulo = QStringLiteral(" Cód Prod"),
                   .texto = [=](int l) { return QString::number(linha(l).cod_prod); },
                   .alinhamento = num,
                   .largura = 5},
            Coluna{.titulo = QStringLiteral(" Descrição"),
                   .texto = [=](int l) { return linha(l).descricao; },
                   .largura = 16,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" UN"),
                   .texto = [=](int l) { return linha(l).flg_unidade; },
                   .largura = 4},
            Coluna{.titulo = QStringLiteral(" Qtde"),
                   .texto = [=](int l) { return TextoNumero(linha(l).qtde_ped, 3); },
                   .alinhamento = num,
                   .largura = 7},
            Coluna{.titulo = QStringLiteral(" Total"),
                   .texto = [=](int l) { return TextoNumero(linha(l).vlr_total, 2); },
                   .alinhamento = num,
                   .largura = 8},
        },
        this);
}

ControleVinculoPedidos::~ControleVinculoPedidos() = default;

QStringList ControleVinculoPedidos::TiposNotas() {
    return {QStringLiteral("Notas Sem Vínculo"), QStringLiteral("Notas Vinculadas")};
}

QStringList ControleVinculoPedidos::Lojas() const {
    return m_v->Lojas;
}
QString ControleVinculoPedidos::Loja() const {
    return m_v->Loja;
}
QDate ControleVinculoPedidos::De() const {
    return m_v->dataIni;
}
QDate ControleVinculoPedidos::Ate() const {
    return m_v->dataFin;
}

// Like the two setters after it, this only stores the value: no grid is refreshed and alterado is
// not emitted. The grids keep the result of the last search until Pesquisa runs.
void ControleVinculoPedidos::DefineLoja(const QString& banco) {
    m_v->Loja = banco;
}

void ControleVinculoPedidos::DefinePeriodo(const QDate& de, const QDate& ate) {
    m_v->dataIni = de;
    m_v->dataFin = ate;
}

void ControleVinculoPedidos::DefineTipo(orders::TipoNotas tipo) {
    m_v->Tipo = tipo;
}

// A copy taken at the moment of the call; windows should ask again on each alterado instead of
// keeping it.
EstadoVinculoPedidos ControleVinculoPedidos::Estado() const {
    EstadoVinculoPedidos e;
    e.tipo = m_v->Tipo;
    e.podeVincular = m_v->PodeVincular;
    e.filtrarPorCnpj = m_v->FiltrarPorCnpj;
    e.pedidosDaNota = m_v->MostrarPedidosVinculados;
    e.notaAtual = m_notas->Row(m_v->NotaAtual);
    return e;
}

// Every criterion is set before the one search, so no list is read for a half-changed header. A
// failing search throws to the caller, as Pesquisa does.
void ControleVinculoPedidos::AbreParaNota(const QString& banco, const QDate& de, const QDate& ate,
                                          const QString& chave, bool vinculada) {
    m_v->Loja = banco;
    m_v->dataIni = de;
    m_v->dataFin = ate;
    m_v->buscarChave = chave;
    m_v->jaVinculado = vinculada;
    Pesquisa();
}

void ControleVinculoPedidos::erro(const QString& texto) {
    m_sessao.Interacao().Mensagem(texto, common::TituloAplicacao, common::Interacao::Tipo::Erro);
}

// Catches whatever derives from std::exception, not just database errors. Callers refresh the
// grids whatever it returns, since a command that failed midway may already have changed the
// lists.
template <class F> bool ControleVinculoPedidos::executa(F&& comando) {
    try {
        comando();
        return true;
    } catch (const std::exception& e) {
        erro(common::TextoErro(e));
    }
    return false;
}

void ControleVinculoPedidos::Pesquisa() {
    // A failing step keeps what the steps before it loaded: the grids show that.
    try {
        m_v->Pesquisa();
    } catch (...) {
        // Refreshes before passing the error on, or the models would go on counting rows of lists
        // the failed search has already replaced.
        atualiza(true);
        // A bare throw keeps the exception's own type. The caller has to catch it: Qt does not
        // support exceptions leaving a slot through a signal connection.
        throw;
    }
    atualiza(true);
}

// The invoice grid is reset only after a search or a link. Focus changes and ticks come from that
// grid itself, so they pass false and its rows stay put under the user; the other three are always
// set again.
void ControleVinculoPedidos::atualiza(bool notas) {
    const orders::VinculoPedidos& v = *m_v;
    // Visible lines first, then sorted by date: the model receives the resulting list of line
    // indexes, which Linha and Row later translate.
    if (notas)
        m_notas->DefineLinhas(MaisNovasPrimeiro(v.NotasVisiveis(), v.cdsNotas,
                                                [](const orders::NotaVinculo& n) { return n.xml_data; }));
    m_pedidos->DefineLinhas(MaisNovasPrimeiro(v.PedidosVisiveis(), v.cdsPedidos,
                                              [](const orders::PedidoVinculo& p) { return p.data_grv; }));
    m_itensNota->DefineLinhas(v.cdsNotasItens.size());
    m_itensPedido->DefineLinhas(v.cdsPedidosItens.size());
    // Comes last, so that a listener reading the grids or Estado finds all of them already up to
    // date.
    emit alterado();
}

void ControleVinculoPedidos::FocaNota(int row) {
    const int linha = m_notas->Linha(row);
    // Focus returning to the same invoice reads nothing again. A negative line is let through even
    // when none was current, so that having no invoice focused still reaches the logic and
    // refreshes the lists.
    if (linha == m_v->NotaAtual && linha >= 0) return;
    // With linked invoices the order list is read again: a failure leaves it empty.
    executa([&] { m_v->FocaNota(linha); });
    atualiza(false);
}

// Needs no new search: atualiza asks PedidosVisiveis again and the order grid takes the new
// selection, while the invoice grid is left alone.
void ControleVinculoPedidos::DefineFiltroCnpj(bool filtra) {
    m_v->FiltrarPorCnpj = filtra;
    atualiza(false);
}

// `linha` is already an index into cdsNotas, as the model hands it to marca, so it must not go
// through Linha again. The refresh also follows a failure, to show the marks as the logic left
// them.
void ControleVinculoPedidos::marcaNota(int linha, bool marcada) {
    executa([&] { m_v->MarcaNota(linha, marcada); });
    atualiza(false);
}

// Does not use atualiza, so it must emit alterado itself for the window to read the state again.
void ControleVinculoPedidos::marcaPedido(int linha, bool marcada) {
    executa([&] { m_v->MarcaPedido(linha, marcada); });
    // Only the line grid: the order grid is the one being ticked.
    m_itensPedido->DefineLinhas(m_v->cdsPedidosItens.size());
    emit alterado();
}

void ControleVinculoPedidos::MostraItensNota() {
    executa([this] { m_v->MostraItensNota(); });
    // Repaints without setting the rows again, which holds as long as the check changes only the
    // items' status. If it ever added or removed items, DefineLinhas would be needed here.
    m_itensNota->TudoAlterado();
}

// After a failure the search runs in its own executa, so its error gets a separate box and the
// refresh below still happens. It calls the logic's Pesquisa, not this class's, which would
// refresh a second time on its own.
void ControleVinculoPedidos::Vincula() {
    // The pairs recorded before a failure stay; the search shows them.
    if (!executa([this] { m_v->btSalvarClick(); })) executa([this] { m_v->Pesquisa(); });
    atualiza(true);
}

} // namespace tarvix::app
