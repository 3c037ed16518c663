/*
 * Compares received invoices with purchase orders and can link the two. executa reads the
 * arguments, starts the session and resolves them into one AlvoPedidos (stores, period, key,
 * invoice), then hands it to lista or vincula. lista goes through the stores and runs two searches
 * in each, first for unlinked invoices and open orders, then for linked invoices; vincula writes
 * one link and shows the invoice against all its orders. Both judge invoices with AvaliaNota and
 * render the result with avaliacao, which fills JSON and text side by side.
 */
#include "app/sessao.h"
#include "cli/comando.h"
#include "cli/pedidos_cli.h"
#include "cli/sessao_cli.h"
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/interacao.h"
#include "data/dm_dados.h"
#include "orders/situacao_nota.h"
#include "orders/vinculo_pedidos.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    R"(Uso: tarvix pedidos --pasta P [--de dd/mm/aaaa --ate dd/mm/aaaa] [--chave K] [--loja BANCO] [--json]
     tarvix pedidos vincular --pasta P --pedido N --chave K [--loja BANCO]

Vínculo de notas a pedidos de compra, como a tela "Vínculo de Pedidos".

Sem subcomando, lista por loja as notas recebidas sem vínculo, os pedidos em aberto (sem nota) e as notas
já vinculadas com os seus pedidos e a conferência de cada item: o produto da loja (pelo código de barras, o
código de barras da embalagem ou o vínculo do fornecedor), a quantidade da nota vezes o fator de conversão,
e a quantidade pedida (diferença menor que 0,03). A situação da nota é a do pior item: "A nota possui itens
não vinculados." (item fora dos pedidos), "A nota possui itens com quantidades incorretas." ou "A nota está
válida.".
Com --chave, só essa nota, na loja a que se destina; sem vínculo, ela é conferida com os pedidos em aberto
do seu fornecedor, que são listados com a situação de cada um.

vincular grava o vínculo do pedido N com a nota K (um par não se repete; uma nota pode ter vários pedidos)
e mostra a conferência dos itens com todos os pedidos da nota.

Opções:
  --pasta P      pasta do programa (VortaCon.ini, VortaNFE.ini, logs)
  --de D         início do período (padrão: dia 1 do mês de 30 dias atrás; com --chave, 30 dias antes da nota)
  --ate D        fim do período, inclusive (padrão: hoje; com --chave, 30 dias depois da nota)
  --chave K      a chave de acesso da nota
  --loja BANCO   o banco da loja (padrão: todas; com --chave, a loja da nota)
  --pedido N     o número do pedido (vincular)
  --json         a listagem em JSON

Status: 0 em sucesso, 2 quando o vínculo não pôde ser gravado, 1 em erro de uso ou de conexão.
)");

// Order lines are printed beneath the invoice items in the same indented block, and the leading
// "pedido N" tells them apart when several orders are compared at once.
QString textoLinhaPedido(const data::TPedidoItem& l) {
    return QStringLiteral("pedido %1: produto %2 %3 %4 %5")
        .arg(l.num_ped)
        .arg(l.cod_prod)
        .arg(Corta(l.descricao, 30), -30)
        .arg(common::FormataNumero(l.qtde_ped, 3), 10)
        .arg(l.flg_unidade);
}

// One invoice item as text: status letter, code, description, quantity and unit, then the
// conversion if there is one, and last the explanation of the status.
QString textoItem(const orders::ItemNotaVinculo& i) {
    // The code shown is the bar code, unless it is empty or "SEM GTIN", the text an NF-e carries
    // for goods without one; then the supplier's product code from the invoice takes its place.
    // Both are cut to the 14 characters of the column.
    QString t = QStringLiteral("[%1] %2 %3 %4 %5")
                    .arg(orders::LetraStatus(i.chk_vinc_valido))
                    .arg(Corta(i.codigo_barras.isEmpty() || i.codigo_barras == QLatin1String("SEM GTIN")
                                   ? i.cod_prod
                                   : i.codigo_barras,
                               14),
                         -14)
                    .arg(Corta(i.descricao, 30), -30)
                    .arg(common::FormataNumero(i.qtde, 3), 10)
                    .arg(i.un, -4);
    // The factor and the quantity it gives exist only for ordered products.
    if (i.chk_vinc_valido == orders::StatusVinculo::Valido ||
        i.chk_vinc_valido == orders::StatusVinculo::Divergente)
        t += QStringLiteral(" x fator %1 = %2")
                 .arg(common::FormataNumero(i.fator, 2))
                 .arg(common::FormataNumero(common::ArredondaDuasCasas(i.qtde * i.fator), 2));
    // By now an ordered item has its conversion appended: a quantity of 2 with a factor of 12
    // reads as 24 in the store's unit, the figure to hold against the ordered quantity. Items with
    // another status go straight to the explanation.
    return t + QStringLiteral("  ") + orders::DicaItem(i.chk_vinc_valido);
}

// Quantity and factor are given raw and separately, without the rounded product that the text form
// shows; a reader of the JSON has to multiply them.
QJsonObject itemJson(const orders::ItemNotaVinculo& i) {
    return QJsonObject{{QStringLiteral("cod_prod"), i.cod_prod},
                       {QStringLiteral("descricao"), i.descricao},
                       {QStringLiteral("un"), i.un},
                       {QStringLiteral("qtde"), i.qtde},
                       {QStringLiteral("valor"), i.valor},
                       {QStringLiteral("codigo_barras"), i.codigo_barras},
                       {QStringLiteral("fator"), i.fator},
                       {QStringLiteral("produto"), i.produto},
                       {QStringLiteral("chk_vinc_valido"), orders::LetraStatus(i.chk_vinc_valido)}};
}

// The unit is published as "un", the same key itemJson uses, although the field here is
// flg_unidade.
QJsonObject linhaJson(const data::TPedidoItem& l) {
    return QJsonObject{{QStringLiteral("num_ped"), l.num_ped},
                       {QStringLiteral("cod_prod"), l.cod_prod},
                       {QStringLiteral("descricao"), l.descricao},
                       {QStringLiteral("qtde_ped"), l.qtde_ped},
                       {QStringLiteral("un"), l.flg_unidade}};
}

QJsonObject pedidoJson(const data::TPedidoLista& p) {
    return QJsonObject{{QStringLiteral("num_ped"), p.num_ped},
                       {QStringLiteral("cod_forn"), p.cod_forn},
                       {QStringLiteral("cnpj"), p.cnpj},
                       {QStringLiteral("nome"), p.nome},
                       {QStringLiteral("data_grv"), DataJson(p.data_grv)},
                       {QStringLiteral("vlr_pedido"), p.vlr_pedido}};
}

// The tax number is formatted for reading here, while pedidoJson passes it on as stored.
QString linhaPedido(const data::TPedidoLista& p) {
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(p.num_ped, 8)
        .arg(common::FormatDateTime(QStringLiteral("dd/mm/yyyy"), p.data_grv))
        .arg(Corta(p.nome, 30), -30)
        .arg(common::FormataCNPJCPF(p.cnpj), -18)
        .arg(common::FormataNumero(p.vlr_pedido, 2), 12);
}

// One invoice checked against orders: the JSON members and the indented text lines.
void avaliacao(const orders::AvaliacaoNota& a, QJsonObject& o, QString& t) {
    // Adds to what the caller already has: members go into o next to those present, and text is
    // appended to t. The overall status, the items and the order lines all come from the same
    // evaluation, so the two forms cannot disagree.
    o.insert(QStringLiteral("chk_vinc_valido"), orders::LetraStatus(a.status));
    QJsonArray itens, linhas;
    for (const orders::ItemNotaVinculo& i : a.itens) {
        itens.append(itemJson(i));
        t += QStringLiteral("      ") + textoItem(i) + QLatin1Char('\n');
    }
    for (const data::TPedidoItem& l : a.linhas) {
        linhas.append(linhaJson(l));
        t += QStringLiteral("      ") + textoLinhaPedido(l) + QLatin1Char('\n');
    }
    o.insert(QStringLiteral("itens"), itens);
    o.insert(QStringLiteral("linhas"), linhas);
}

// Joins the numbers for display, so 12 and 15 give "12, 15"; an empty vector gives an empty
// string, which lista replaces with its own wording.
QString numeros(const std::vector<int>& v) {
    QStringList r;
    for (int n : v)
        r << QString::number(n);
    return r.join(QStringLiteral(", "));
}

// Builds the JSON and the text together for every store and picks one at the end, so a new piece
// of output has to be added to both. It returns 0 even when nothing was found.
int lista(data::TDMDados& dm, const AlvoPedidos& alvo, bool json) {
    // Stands in for the window's user: the searches need an interaction object, and there is
    // nobody here to answer.
    common::InteracaoColetora semUsuario;
    QJsonArray lojas;
    QString t;
    for (const QString& banco : alvo.lojas) {
        // A new object for each store, so no filter, focus or result is carried from one store to
        // the next.
        orders::VinculoPedidos v(dm, semUsuario);
        v.Loja = banco;
        v.dataIni = alvo.de;
        v.dataFin = alvo.ate;
        v.buscarChave = alvo.chave;
        // The store, period and key have to be set before this call. Tipo is left at its initial
        // value, and the result is read as the unlinked invoices and the open orders.
        v.Pesquisa();
        const QString periodo = common::FormatDate(QStringLiteral("dd/mm/yyyy"), alvo.de) +
                                QStringLiteral(" a ") +
                                common::FormatDate(QStringLiteral("dd/mm/yyyy"), alvo.ate);
        t += QStringLiteral("Loja %1 - pedidos de compra de %2\n").arg(banco, periodo);
        QJsonObject loja{{QStringLiteral("loja"), banco},
                         {QStringLiteral("de"), alvo.de.toString(Qt::ISODate)},
                         {QStringLiteral("ate"), alvo.ate.toString(Qt::ISODate)}};

        // Open orders: all of them, or with a key those of the invoice's supplier (FORNECEDOR.CPF may carry
        // punctuation).
        const QString cnpjNota = alvo.nota ? common::LimpaCNPJ(alvo.nota->cnpj) : QString();
        // Holds positions in v.cdsPedidos, not order numbers. They are good only until the second
        // search below, so everything about open orders has to be finished before it.
        std::vector<int> abertos;
        for (int p = 0; p < int(v.cdsPedidos.size()); ++p)
            if (cnpjNota.isEmpty() || common::LimpaCNPJ(v.cdsPedidos[size_t(p)].cnpj) == cnpjNota)
                abertos.push_back(p);

        // Invoices without a link; with a key, checked against those open orders.
        QJsonArray semVinculo;
        // These are positions in v.cdsNotas too, which is why each one is used as an index and not
        // as an invoice number.
        const std::vector<int> notas = v.NotasVisiveis();
        t += QStringLiteral("\nNotas sem vínculo (%1)\n").arg(notas.size());
        for (int i : notas) {
            const orders::NotaVinculo& n = v.cdsNotas[size_t(i)];
            QJsonObject o = NotaJson(n);
            t += QStringLiteral("  ") + LinhaNota(n) + QLatin1Char('\n');
            // Candidates are checked only when a key was given. Without one, abertos holds the
            // orders of all suppliers, and comparing every invoice with every order would mean
            // little and cost a database evaluation per pair.
            if (!alvo.chave.isEmpty()) {
                std::vector<int> todos;
                QJsonArray candidatos;
                // Each open order is first judged alone, to show which one fits by itself. With
                // orders 12 and 15 there are three evaluations: {12}, {15}, and then {12, 15}
                // together.
                for (int p : abertos) {
                    const int num = v.cdsPedidos[size_t(p)].num_ped;
                    todos.push_back(num);
                    const orders::AvaliacaoNota so =
                        orders::AvaliaNota(dm.ConexaoNFE, dm.ConexaoAux, n.chnfe, n.cnpj, {num}, false);
                    candidatos.append(
                        QJsonObject{{QStringLiteral("num_ped"), num},
                                    {QStringLiteral("chk_vinc_valido"), orders::LetraStatus(so.status)}});
                    t += QStringLiteral("    pedido em aberto %1 do fornecedor: %2\n")
                             .arg(num)
                             .arg(orders::DicaNota(so.status));
                }
                o.insert(QStringLiteral("candidatos"), candidatos);
                // The joint evaluation covers an invoice delivered against several orders, where
                // each order alone would leave items unmatched. With no open order there is
                // nothing to compare, so the JSON gets an empty "candidatos" and no items or
                // status from avaliacao.
                if (todos.empty())
                    t += QStringLiteral("    nenhum pedido em aberto do fornecedor no período\n");
                else
                    avaliacao(orders::AvaliaNota(dm.ConexaoNFE, dm.ConexaoAux, n.chnfe, n.cnpj, todos, false),
                              o, t);
            }
            semVinculo.append(o);
        }
        loja.insert(QStringLiteral("notas_sem_vinculo"), semVinculo);

        // The same filtered positions are used again, so with a key this section too lists only
        // the orders of the invoice's supplier.
        QJsonArray listaAbertos;
        t += QStringLiteral("\nPedidos em aberto (%1)\n").arg(abertos.size());
        for (int p : abertos) {
            listaAbertos.append(pedidoJson(v.cdsPedidos[size_t(p)]));
            t += QStringLiteral("  ") + linhaPedido(v.cdsPedidos[size_t(p)]) + QLatin1Char('\n');
        }
        loja.insert(QStringLiteral("pedidos_abertos"), listaAbertos);

        // Linked invoices, each against all its orders.
        v.Tipo = orders::TipoNotas::Vinculadas;
        // The key is set again before the second search, so that both searches are narrowed in the
        // same way.
        v.buscarChave = alvo.chave;
        v.Pesquisa();
        QJsonArray vinculadas;
        const std::vector<int> ligadas = v.NotasVisiveis();
        t += QStringLiteral("\nNotas vinculadas (%1)\n").arg(ligadas.size());
        for (int i : ligadas) {
            // Focusing the invoice makes v.cdsPedidos hold that invoice's orders, which are read
            // just below. Without this call the loop would collect orders that belong to another
            // selection.
            v.FocaNota(i);
            const orders::NotaVinculo& n = v.cdsNotas[size_t(i)];
            std::vector<int> pedidos;
            for (const orders::PedidoVinculo& p : v.cdsPedidos)
                pedidos.push_back(p.num_ped);
            // All the linked orders are passed in one call, because an item counts as ordered if
            // it is in one of them; checking them singly would report items as missing.
            const orders::AvaliacaoNota a =
                orders::AvaliaNota(dm.ConexaoNFE, dm.ConexaoAux, n.chnfe, n.cnpj, pedidos, false);
            QJsonObject o = NotaJson(n);
            QJsonArray nums;
            for (int p : pedidos)
                nums.append(p);
            o.insert(QStringLiteral("pedidos"), nums);
            t += QStringLiteral("  ") + LinhaNota(n) + QLatin1Char('\n');
            // An invoice may be linked and still show no orders here, since the search is bound to
            // the period; the text then says so instead of printing an empty list.
            t += QStringLiteral("    pedidos %1: %2\n")
                     .arg(pedidos.empty() ? QStringLiteral("(fora do período)") : numeros(pedidos),
                          orders::DicaNota(a.status));
            avaliacao(a, o, t);
            vinculadas.append(o);
        }
        loja.insert(QStringLiteral("notas_vinculadas"), vinculadas);
        lojas.append(loja);
        t += QLatin1Char('\n');
    }
    // Written once, after the last store, so that the JSON is a single array with one object per
    // store.
    if (json)
        Saida(QString::fromUtf8(QJsonDocument(lojas).toJson(QJsonDocument::Indented)));
    else
        Saida(t);
    return 0;
}

// Links order N to the invoice and prints the new state. It relies on alvo.nota being filled and
// alvo.lojas having at least one store, and reads both without testing them. A link that cannot be
// written returns 2; one that already existed counts as success.
int vincula(data::TDMDados& dm, const Argumentos& a, const AlvoPedidos& alvo) {
    bool ok = false;
    // Text that is not a number fails through ok, and zero or a negative number through the second
    // test, so one message covers both cases.
    const int pedido = a.valor(QStringLiteral("--pedido")).toInt(&ok);
    if (!ok || pedido <= 0)
        throw common::Erro(QStringLiteral("Informe o número do pedido (--pedido N).\n\n") + Ajuda);
    const orders::NotaDistribuicao& nota = *alvo.nota;
    // The window lists only invoices whose XML is stored and that were not cancelled.
    if (nota.cancelada) {
        SaidaErro(QStringLiteral("A nota %1 foi cancelada; não pode ser vinculada.\n").arg(alvo.chave));
        return 2;
    }
    // Without the XML there are no items to compare with the order, so the link is refused before
    // the store is opened.
    if (!nota.xml) {
        SaidaErro(
            QStringLiteral("O XML da nota %1 ainda não está no banco de NF-e; não pode ser vinculada.\n")
                .arg(alvo.chave));
        return 2;
    }
    const QString banco = alvo.lojas.front();
    // Must come before the first use of ConexaoAux: the order lookup, the link and the final check
    // all go through that connection and are meant for this store.
    orders::AbreLojaPesquisa(dm, banco);
    const std::optional<orders::FornecedorPedido> forn = orders::LocalizaPedido(dm.ConexaoAux, pedido);
    if (!forn) {
        SaidaErro(QStringLiteral("Pedido %1 não encontrado na loja %2.\n").arg(pedido).arg(banco));
        return 2;
    }
    // A different supplier is only a warning and the link is still written. Both numbers are
    // cleaned first, since one may be stored with punctuation and the other without.
    if (common::LimpaCNPJ(forn->cnpj) != common::LimpaCNPJ(nota.cnpj))
        SaidaErro(QStringLiteral("Aviso: o pedido %1 é do fornecedor %2 (%3) e a nota de %4 (%5).\n")
                      .arg(pedido)
                      .arg(forn->nome, common::FormataCNPJCPF(forn->cnpj), nota.descricao,
                           common::FormataCNPJCPF(nota.cnpj)));
    // False means the pair was already there; it is not a failure, and the evaluation below is
    // shown all the same.
    const bool gravado = orders::GravaVinculoPedido(dm.ConexaoAux, pedido, alvo.chave);
    Saida(gravado ? QStringLiteral("Vínculo realizado com sucesso.\n")
                  : QStringLiteral("O pedido %1 já estava vinculado à nota.\n").arg(pedido));

    // The invoice against all its orders now.
    std::vector<int> pedidos;
    // The dates are wide enough to take in any order, so an old order linked to this invoice is
    // counted here, whereas lista shows only those inside its period.
    for (const data::TPedidoLista& p :
         data::qrPedidos(dm.ConexaoAux, QDateTime(QDate(1900, 1, 1), QTime()),
                         QDateTime(QDate(9999, 12, 31), QTime()), QStringLiteral("F"), alvo.chave))
        pedidos.push_back(p.num_ped);
    const orders::AvaliacaoNota av =
        orders::AvaliaNota(dm.ConexaoNFE, dm.ConexaoAux, alvo.chave, nota.cnpj, pedidos, false);
    // avaliacao needs a JSON object to fill, but only the text is printed here.
    QJsonObject o;
    QString t = QStringLiteral("Nota %1, pedidos %2: %3\n")
                    .arg(alvo.chave, numeros(pedidos), orders::DicaNota(av.status));
    avaliacao(av, o, t);
    Saida(t);
    return 0;
}

int executa(const QStringList& args) {
    Argumentos a(args,
                 {QStringLiteral("--pasta"), QStringLiteral("--de"), QStringLiteral("--ate"),
                  QStringLiteral("--chave"), QStringLiteral("--loja"), QStringLiteral("--pedido")},
                 {QStringLiteral("--json")});
    const QStringList pos = a.posicionais();
    // True only when "vincular" is the single positional argument. "vincular 12" is not accepted
    // as a short form: it falls into the unknown subcommand message, with both words shown.
    const bool vincular = pos == QStringList{QStringLiteral("vincular")};
    if (!pos.isEmpty() && !vincular) {
        SaidaErro(QStringLiteral("Subcomando desconhecido: %1\n\n").arg(pos.join(QLatin1Char(' '))) + Ajuda);
        return 1;
    }
    // Refused rather than ignored, so that someone who forgot "vincular" does not take a plain
    // listing for a written link.
    if (!vincular && a.tem(QStringLiteral("--pedido"))) {
        SaidaErro(QStringLiteral("--pedido só vale com \"pedidos vincular\".\n"));
        return 1;
    }
    app::Sessao s;
    AplicaPasta(a, s);
    IniciaSessao(s);
    data::TDMDados& dm = *s.dm;
    // Needs the started session because it resolves the arguments against the database. It is told
    // which of the two commands is running, since both share these options.
    const AlvoPedidos alvo = LeAlvo(a, dm, vincular);
    return vincular ? vincula(dm, a, alvo) : lista(dm, alvo, a.tem(QStringLiteral("--json")));
}

RegistraComando
    registro({QStringLiteral("pedidos"),
              QStringLiteral("notas e pedidos de compra: lista, confere e vincula (pedidos vincular)"), Ajuda,
              executa});
} // namespace

} // namespace tarvix::cli
