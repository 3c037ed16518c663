/*
 * Matches the items of received invoices with purchase-order lines and records which invoices
 * belong to which orders. The free functions do the check: they collect items and lines, resolve
 * each item to a product by SQL and compare its converted quantity with the ordered one. The class
 * holds the window's state around them: a search loads invoices and orders, marking fills the two
 * item lists, and linking writes the marked pairs and searches again. Focus and visible rows are
 * indexes into the loaded lists, so they hold only until those lists are replaced.
 */
#include "orders/vinculo_pedidos.h"

#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/interacao.h"
#include "data/database.h"
#include "data/dm_dados.h"
#include "data/loja.h"
#include "orders/pesquisa_loja.h"
#include "orders/situacao_nota.h"

#include <algorithm>
#include <cmath>

namespace tarvix::orders {

QString LetraStatus(StatusVinculo status) {
    switch (status) {
    case StatusVinculo::Valido:
        return QStringLiteral("T");
    case StatusVinculo::Divergente:
        return QStringLiteral("F");
    case StatusVinculo::NaoVinculado:
        return QStringLiteral("N");
    case StatusVinculo::NaoAvaliado:
        break;
    }
    return {};
}

QString DicaNota(StatusVinculo status) {
    switch (status) {
    case StatusVinculo::Divergente:
        return QStringLiteral("A nota possui itens com quantidades incorretas.");
    case StatusVinculo::Valido:
        return QStringLiteral("A nota está válida.");
    case StatusVinculo::NaoVinculado:
    case StatusVinculo::NaoAvaliado:
        // An invoice that was never evaluated, or that has no items, shares the text of an
        // unlinked one.
        break;
    }
    return QStringLiteral("A nota possui itens não vinculados.");
}

QString DicaItem(StatusVinculo status) {
    switch (status) {
    case StatusVinculo::Divergente:
        return QStringLiteral("Quantidade incorreta.");
    case StatusVinculo::Valido:
        return QStringLiteral("Item válido.");
    case StatusVinculo::NaoVinculado:
    case StatusVinculo::NaoAvaliado:
        break;
    }
    return QStringLiteral("Produto/Barras não vinculado.");
}

// The check's query turns a missing link factor into 0, so 0 falls through to the product's
// factor. A link of 12 beats a product's 6; a link of 0 leaves 6.
double FatorConversao(double fatorVinculo, double fatorProduto) {
    return fatorVinculo > 0 ? fatorVinculo : fatorProduto;
}

// The margin absorbs the rounding of fractional factors: 10 at 0.3333 becomes 3.33, which matches
// an order of 3.35 but not one of 3.37.
bool QuantidadeConfere(double qtdeNota, double fator, double qtdePedido) {
    return std::fabs(qtdePedido - common::ArredondaDuasCasas(qtdeNota * fator)) < 0.03;
}

namespace {
// What the ERP's statement of the stored items gives the check at most.
constexpr int MaximoItensNota = 200;
} // namespace

// Appends to what the list already holds, so several invoices can share it and marking one twice
// adds nothing. For a repeated supplier code the first row stands; quantities are not summed.
void AdicionaItensNota(data::Database& nfe, const QString& chave, std::vector<ItemNotaVinculo>& itens) {
    int n = 0;
    for (const data::TItemNotaXml& x : data::qrNotasItens(nfe, chave)) {
        // Counts rows read, including those skipped as already present.
        if (++n > MaximoItensNota) break;
        const bool presente = std::any_of(itens.begin(), itens.end(), [&](const ItemNotaVinculo& i) {
            return i.chave_nfe == x.CHAVE_NFE && i.cod_prod == x.COD_PROD;
        });
        if (presente) continue;
        ItemNotaVinculo i;
        i.cod_prod = x.COD_PROD;
        i.descricao = x.DESCRICAO;
        i.un = x.UN;
        i.chave_nfe = x.CHAVE_NFE;
        i.valor = x.VLR_PRECO;
        i.qtde = x.QTDE;
        i.codigo_barras = x.CODIGO_BARRAS;
        itens.push_back(std::move(i));
    }
}

// The order number is part of the key, so a product ordered in two orders keeps a line for each.
void AdicionaItensPedido(data::Database& loja, int numPed, std::vector<data::TPedidoItem>& itens) {
    for (data::TPedidoItem& p : data::qrPedidosItens(loja, numPed)) {
        const bool presente = std::any_of(itens.begin(), itens.end(), [&](const data::TPedidoItem& i) {
            return i.num_ped == p.num_ped && i.cod_prod == p.cod_prod;
        });
        if (!presente) itens.push_back(std::move(p));
    }
}

// The invoice's status only worsens: Valido replaces NaoAvaliado alone, Divergente replaces all
// but NaoVinculado, and NaoVinculado replaces everything. Items valid, divergent, valid give
// Divergente. An empty item list stays NaoAvaliado. Stopping early can return Divergente where a
// full pass would reach a later unlinked item, and the items after the stop keep the values they
// came with.
StatusVinculo ValidaItens(data::Database& loja, const QString& cnpj, std::vector<ItemNotaVinculo>& itens,
                          const std::vector<data::TPedidoItem>& pedidos, bool paraNaPrimeiraFalha) {
    // The product of an item: by barcode or package barcode, or through the issuer's link of that code.
    // Only the issuer's link of the code gives its factor (another supplier's link of the same product
    // is about another packing); links may hold the CNPJ with or without punctuation.
    const QString sql = QStringLiteral(R"(
        SELECT p.COD_PROD,
               COALESCE(v.VLR_FATOR_CONV_COMPRA, 0) AS FATOR_VINCULO,
               COALESCE(p.VLR_FATOR_CONV_COMPRA, 0) AS FATOR_PRODUTO
          FROM PRODUTO p
          LEFT JOIN PROD_ENT_NFE v
            ON v.COD_INTERNO = p.COD_PROD AND v.COD_FABRICANTE = ? AND (v.CNPJ = ? OR v.CNPJ = ?)
         WHERE v.COD_INTERNO IS NOT NULL OR p.CODIGO_BARRAS = ? OR p.BARRAS_EMBALAGEM = ?
         ORDER BY CASE WHEN v.COD_INTERNO IS NULL THEN 1 ELSE 0 END, p.COD_PROD)");
    const QString digitos = common::LimpaCNPJ(cnpj);
    const QString pontuado = common::FormataCNPJCPF(digitos);
    StatusVinculo status = StatusVinculo::NaoAvaliado;
    for (ItemNotaVinculo& item : itens) {
        // Items are checked again whenever their page is shown, so the earlier result is cleared.
        // NaoAvaliado then doubles as the sign, after the lookup, that no order line was found.
        item.chk_vinc_valido = StatusVinculo::NaoAvaliado;
        item.produto = 0;
        QString codigo = common::SoNumeros(item.codigo_barras);
        // The code chosen here serves the issuer's link and both barcode columns alike; the
        // supplier's code is used only when the barcode field yields no digits.
        if (codigo.isEmpty()) codigo = item.cod_prod;
        if (!codigo.isEmpty()) {
            data::Query q = loja.consulta(sql, data::Valores{codigo, digitos, pontuado, codigo, codigo});
            // Only the first row counts. The ordering puts a product reached through the issuer's
            // link ahead of one found by barcode alone, then the lowest product code.
            if (q.next()) {
                const int produto = q.inteiro(QStringLiteral("COD_PROD"));
                item.produto = produto;
                const double fator = FatorConversao(q.real(QStringLiteral("FATOR_VINCULO")),
                                                    q.real(QStringLiteral("FATOR_PRODUTO")));
                const auto linha =
                    std::find_if(pedidos.begin(), pedidos.end(),
                                 [&](const data::TPedidoItem& p) { return p.cod_prod == produto; });
                if (linha != pedidos.end()) {
                    item.fator = fator;
                    if (QuantidadeConfere(item.qtde, fator, linha->qtde_ped)) {
                        item.chk_vinc_valido = StatusVinculo::Valido;
                        if (status == StatusVinculo::NaoAvaliado) status = StatusVinculo::Valido;
                    } else {
                        item.chk_vinc_valido = StatusVinculo::Divergente;
                        if (status != StatusVinculo::NaoVinculado) status = StatusVinculo::Divergente;
                        if (paraNaPrimeiraFalha) break;
                    }
                }
            }
        }
        if (item.chk_vinc_valido == StatusVinculo::NaoAvaliado) {
            item.chk_vinc_valido = StatusVinculo::NaoVinculado;
            status = StatusVinculo::NaoVinculado;
            if (paraNaPrimeiraFalha) break;
        }
    }
    return status;
}

// Works on lists of its own, so evaluating an invoice leaves the window's marked items alone. With
// no orders given, the first item already makes the invoice NaoVinculado.
AvaliacaoNota AvaliaNota(data::Database& nfe, data::Database& loja, const QString& chave, const QString& cnpj,
                         const std::vector<int>& pedidos, bool paraNaPrimeiraFalha) {
    AvaliacaoNota a;
    AdicionaItensNota(nfe, chave, a.itens);
    for (int p : pedidos)
        AdicionaItensPedido(loja, p, a.linhas);
    a.status = ValidaItens(loja, cnpj, a.itens, a.linhas, paraNaPrimeiraFalha);
    return a;
}

// The left join keeps an order whose supplier row is missing, so an empty result means that the
// order itself does not exist.
std::optional<FornecedorPedido> LocalizaPedido(data::Database& loja, int numPed) {
    data::Query q = loja.consulta(QStringLiteral(R"(
        SELECT pc.COD_FORN, f.CPF, f.NOME
          FROM PEDIDO_COMPRA pc
          LEFT JOIN FORNECEDOR f ON f.COD_FORN = pc.COD_FORN
         WHERE pc.NUM_PED = ?)"),
                                  data::Valores{numPed});
    if (!q.next()) return std::nullopt;
    return FornecedorPedido{q.inteiro(0), q.texto(1), q.texto(2)};
}

// ---------------------------------------------------------------- the window

VinculoPedidos::VinculoPedidos(data::TDMDados& dm, common::Interacao& interacao)
    : m_dm(dm), m_interacao(interacao) {
    const Periodo p = PeriodoInicial(dm.Relogio.hoje());
    dataIni = p.ini;
    dataFin = p.fin;
    Lojas = data::ListaLojas(dm.ConfigSistema);
    // value(0) gives an empty name when no store is configured, where indexing would be out of
    // range.
    Loja = Lojas.value(0);
}

void VinculoPedidos::AbreParaNota(const QString& nomeBanco, const QDate& emissao, const QString& chave,
                                  bool vinculada) {
    Loja = nomeBanco;
    const Periodo p = PeriodoDaNota(emissao);
    dataIni = p.ini;
    dataFin = p.fin;
    // The key and the linked flag must be set before the search, which consumes both.
    buscarChave = chave;
    jaVinculado = vinculada;
    Pesquisa();
}

std::vector<int> VinculoPedidos::NotasVisiveis() const {
    std::vector<int> r;
    for (int i = 0; i < int(cdsNotas.size()); ++i)
        if (m_filtroChave.isEmpty() || cdsNotas[size_t(i)].chnfe == m_filtroChave) r.push_back(i);
    return r;
}

std::vector<int> VinculoPedidos::PedidosVisiveis() const {
    // The orders of the focused invoice's issuer. FORNECEDOR.CPF may hold the CNPJ with punctuation, so
    // the digits are compared.
    const bool filtra =
        FiltrarPorCnpj && !MostrarPedidosVinculados && NotaAtual >= 0 && NotaAtual < int(cdsNotas.size());
    const QString cnpj = filtra ? common::LimpaCNPJ(cdsNotas[size_t(NotaAtual)].cnpj) : QString();
    std::vector<int> r;
    for (int i = 0; i < int(cdsPedidos.size()); ++i)
        if (!filtra || common::LimpaCNPJ(cdsPedidos[size_t(i)].cnpj) == cnpj) r.push_back(i);
    return r;
}

// Replaces the whole order list, so marks and earlier order indexes are lost. An empty key is
// passed when loading for the unlinked view, an invoice's key for the linked one. The upper bound
// is the start of the following day, so that the last day is covered: a period ending on the 12th
// passes the 13th at 00:00.
void VinculoPedidos::abrePedidos(const QString& chave) {
    std::vector<PedidoVinculo> lista;
    for (data::TPedidoLista& p :
         data::qrPedidos(m_dm.ConexaoAux, dataIni.startOfDay(), dataFin.addDays(1).startOfDay(),
                         QStringLiteral("F"), chave)) {
        PedidoVinculo v;
        static_cast<data::TPedidoLista&>(v) = std::move(p);
        lista.push_back(std::move(v));
    }
    cdsPedidos = std::move(lista);
    PedidoAtual = cdsPedidos.empty() ? -1 : 0;
}

void VinculoPedidos::Pesquisa() {
    // A failing step leaves the lists as the steps before it loaded them.
    cdsNotasItens.clear();
    cdsPedidosItens.clear();
    // Comes before the queries, which take the store's code, CNPJ and name from Emp. If opening
    // raises, jaVinculado and buscarChave are still set for the next search.
    Emp = AbreLojaPesquisa(m_dm, Loja);
    if (jaVinculado) {
        Tipo = TipoNotas::Vinculadas;
        jaVinculado = false;
    }
    MostrarPedidosVinculados = Tipo == TipoNotas::Vinculadas;
    PodeVincular = !MostrarPedidosVinculados;

    std::vector<NotaVinculo> notas;
    for (data::TNotaLoja& n :
         data::qrNotasVinc(m_dm.ConexaoNFE, dataIni.startOfDay(), dataFin.addDays(1).startOfDay(),
                           Emp->CodigoBanco, Emp->CNPJ, Emp->NomeBanco,
                           MostrarPedidosVinculados ? QStringLiteral("T") : QStringLiteral("F"))) {
        NotaVinculo v;
        static_cast<data::TNotaLoja&>(v) = std::move(n);
        notas.push_back(std::move(v));
    }
    // Assigned only once the query has delivered every row, so a failure there keeps the previous
    // invoices.
    cdsNotas = std::move(notas);
    NotaAtual = -1;
    m_filtroChave.clear();
    if (MostrarPedidosVinculados) {
        cdsPedidos.clear();
        PedidoAtual = -1;
    } else {
        abrePedidos(QString());
    }
    // The key moves from the one-time request to the filter, which restricts the list until the
    // next search clears it.
    if (!buscarChave.isEmpty()) {
        m_filtroChave = buscarChave;
        buscarChave.clear();
    }
    const std::vector<int> visiveis = NotasVisiveis();
    FocaNota(visiveis.empty() ? -1 : visiveis.front());
    if (MostrarPedidosVinculados) ValidaNotasVinculadas();
}

// An index out of range means no focus. In linked mode each focus change reloads the orders from
// the database; otherwise only the current order moves, to the first one the filter shows.
// NotaAtual is set first because that filter reads it.
void VinculoPedidos::FocaNota(int indice) {
    NotaAtual = indice >= 0 && indice < int(cdsNotas.size()) ? indice : -1;
    if (MostrarPedidosVinculados) {
        if (NotaAtual >= 0)
            abrePedidos(cdsNotas[size_t(NotaAtual)].chnfe);
        else {
            cdsPedidos.clear();
            PedidoAtual = -1;
        }
        return;
    }
    const std::vector<int> pedidos = PedidosVisiveis();
    PedidoAtual = pedidos.empty() ? -1 : pedidos.front();
}

void VinculoPedidos::MarcaNota(int indice, bool marcado) {
    if (indice < 0 || indice >= int(cdsNotas.size())) return;
    NotaVinculo& n = cdsNotas[size_t(indice)];
    n.chk_marcado = marcado;
    // The item list mirrors the marks: marking loads the invoice's items, unmarking removes those
    // with its key.
    if (marcado)
        AdicionaItensNota(m_dm.ConexaoNFE, n.chnfe, cdsNotasItens);
    else
        std::erase_if(cdsNotasItens, [&](const ItemNotaVinculo& i) { return i.chave_nfe == n.chnfe; });
}

void VinculoPedidos::MarcaPedido(int indice, bool marcado) {
    if (indice < 0 || indice >= int(cdsPedidos.size())) return;
    PedidoVinculo& p = cdsPedidos[size_t(indice)];
    p.chk_marcado = marcado;
    if (marcado)
        AdicionaItensPedido(m_dm.ConexaoAux, p.num_ped, cdsPedidosItens);
    else
        std::erase_if(cdsPedidosItens, [&](const data::TPedidoItem& i) { return i.num_ped == p.num_ped; });
}

StatusVinculo VinculoPedidos::ValidaItens(bool paraNaPrimeiraFalha) {
    // The focused invoice supplies the issuer for the whole list of marked items; without focus
    // the CNPJ is empty.
    const QString cnpj = NotaAtual >= 0 ? cdsNotas[size_t(NotaAtual)].cnpj : QString();
    return orders::ValidaItens(m_dm.ConexaoAux, cnpj, cdsNotasItens, cdsPedidosItens, paraNaPrimeiraFalha);
}

void VinculoPedidos::MostraItensNota() {
    // With either side empty nothing is checked, so the items stay unevaluated instead of all
    // turning unlinked.
    if (!cdsNotasItens.empty() && !cdsPedidosItens.empty()) ValidaItens(false);
}

// Relies on linked mode, where focusing an invoice loads its orders into cdsPedidos; in the other
// mode that list would hold the open orders. The reference into cdsNotas stays valid because
// focusing replaces only the orders. The check stops at the first failure, as only the invoice's
// status is kept.
void VinculoPedidos::ValidaNotasVinculadas() {
    const std::vector<int> visiveis = NotasVisiveis();
    cdsNotasItens.clear();
    cdsPedidosItens.clear();
    for (int i : visiveis) {
        FocaNota(i);
        NotaVinculo& n = cdsNotas[size_t(i)];
        // Every order linked to the invoice takes part: an invoice may deliver several orders.
        std::vector<int> pedidos;
        for (const PedidoVinculo& p : cdsPedidos)
            pedidos.push_back(p.num_ped);
        n.chk_vinc_valido =
            AvaliaNota(m_dm.ConexaoNFE, m_dm.ConexaoAux, n.chnfe, n.cnpj, pedidos, true).status;
    }
    // The loop moved the focus, so it returns to the first visible invoice and its orders are
    // loaded again.
    FocaNota(visiveis.empty() ? -1 : visiveis.front());
}

VinculoPedidos::ResultadoVinculo VinculoPedidos::Vincula() {
    ResultadoVinculo r;
    // These pointers refer to elements of the loaded lists and are valid only until Pesquisa
    // replaces them. Marks count on every loaded row, including rows a filter currently hides.
    std::vector<const NotaVinculo*> notas;
    std::vector<const PedidoVinculo*> pedidos;
    for (const NotaVinculo& n : cdsNotas)
        if (n.chk_marcado) notas.push_back(&n);
    for (const PedidoVinculo& p : cdsPedidos)
        if (p.chk_marcado) pedidos.push_back(&p);
    r.selecionados = !notas.empty() && !pedidos.empty();
    if (!r.selecionados) {
        // Lifts the key restriction, so the other loaded invoices become visible for marking.
        m_filtroChave.clear();
        return r;
    }
    // A database error ends the loop; the pairs recorded before it stay.
    for (const NotaVinculo* n : notas)
        for (const PedidoVinculo* p : pedidos) {
            // Two invoices and three orders make 6 pairs; if one was recorded before, gravados
            // ends at 5.
            ++r.pares;
            if (GravaVinculoPedido(m_dm.ConexaoAux, p->num_ped, n->chnfe)) ++r.gravados;
        }
    // Runs after the last use of the pointers and reloads the lists, which also drops the marks.
    Pesquisa();
    return r;
}

bool VinculoPedidos::btSalvarClick() {
    if (!m_interacao.Pergunta(common::IdPergunta::VincularPedidos,
                              QStringLiteral("Deseja vincular as notas e os pedidos selecionados?"),
                              QStringLiteral("Confirmação")))
        return false;
    const ResultadoVinculo r = Vincula();
    if (!r.selecionados) {
        m_interacao.Mensagem(QStringLiteral("Nenhuma nota ou pedido foram selecionados."), QString(),
                             common::Interacao::Tipo::Aviso);
        return false;
    }
    m_interacao.Mensagem(QStringLiteral("Vínculo realizado com sucesso."), QString(),
                         common::Interacao::Tipo::Informacao);
    // False also when all the pairs existed already, although the success message was shown.
    return r.gravados > 0;
}

} // namespace tarvix::orders
