/*
 * Lists posted entries whose invoices were cancelled and previews what reversing one would do to
 * stock. The list is gathered store by store from the NF-e database. The preview opens its own
 * connection to the entry's store, reads items and ledger rows, and totals them per product before
 * reading each product's present stock.
 */
#include "entry/entrada_cancelada.h"

#include "common/erro.h"
#include "data/dm_dados.h"
#include "stock/movimento_estoque.h"

#include <map>

namespace tarvix::entry {

using data::Query;
using data::Valores;

ResultadoCanceladas EntradasCanceladas(data::TDMDados& dm) {
    const common::TConfigSistema& cfg = dm.ConfigSistema;
    std::vector<std::shared_ptr<data::TBancoEmpresa>> lojas;
    // With neither a store list nor a main store configured, the list stays empty and so does the
    // result.
    if (cfg.MultiEmpresa && cfg.Empresas)
        lojas = cfg.Empresas->Empresas;
    else if (cfg.EmpresaPrincipal)
        lojas.push_back(cfg.EmpresaPrincipal);
    ResultadoCanceladas r;
    for (const auto& loja : lojas) {
        if (!loja) continue;
        const QString nome = loja->Fantasia.isEmpty() ? loja->NomeBanco : loja->Fantasia;
        // The try sits inside the loop, so one failing store adds a line to `falhas` and the next
        // store is still read.
        try {
            for (data::TEntradaCancelada& e : data::qrEntradasCanceladas(dm.ConexaoNFE, loja->NomeBanco))
                r.entradas.push_back({loja->NomeBanco, nome, std::move(e)});
        } catch (const common::Erro& e) {
            r.falhas << nome + QStringLiteral(": ") + e.texto();
        }
    }
    return r;
}

PreviaEstorno PreviaDeEstorno(data::TDMDados& dm, const EntradaCancelada& cancelada) {
    PreviaEstorno p;
    p.cancelada = cancelada;
    data::Database db;
    // The catalog is switched before anything is read, since the stock column and all rows below
    // must come from this store.
    dm.TrocaCatalogo(db, cancelada.banco);
    const int entrada = cancelada.entrada.COD_ENTRADA;
    p.colunaEstoque = stock::ColunaEstoque(db);
    {
        Query q = db.consulta(QStringLiteral(R"(
            SELECT COD_ITEM_ENTRADA, COD_PROD, DESCRICAO, QUANTIDADE, VLR_TOTAL, CHK_MOVE_EST
              FROM ITEMS_ENTRADA
             WHERE COD_ENTRADA = ?
             ORDER BY COD_ITEM_ENTRADA)"),
                              Valores{entrada});
        while (q.next())
            p.itens.push_back({q.inteiro(0), q.inteiro(1), q.texto(2), q.real(3), q.real(4),
                               q.texto(5) == QLatin1String("T")});
    }
    // The rows the posting wrote for the entry's items: those of the entry number with the items' origin.
    {
        Query q = db.consulta(QStringLiteral(R"(
            SELECT ID, DATA, COD_PROD, COD_ESTOQUE, DOCUMENTO_ITEM, FLG_TIPO_MOV, QUANTIDADE, CHK_PROD_ESTOQUE
              FROM PRODUTO_MOVIMENTACAO
             WHERE DOCUMENTO_NOTA = ?
               AND ORIGEM_TABELA IN (SELECT ID FROM CATALOGO_TABELAS WHERE NOME = 'ITEMS_ENTRADA')
             ORDER BY ID)"),
                              Valores{entrada});
        while (q.next()) {
            MovimentoEstorno m;
            m.ID = q.valor(0).toLongLong();
            m.DATA = data::LeDataHora(q.valor(1));
            m.COD_PROD = q.inteiro(2);
            m.COD_ESTOQUE = q.inteiro(3);
            m.DOCUMENTO_ITEM = q.inteiro(4);
            m.FLG_TIPO_MOV = q.texto(5);
            m.QUANTIDADE = q.real(6);
            m.aplicado = q.texto(7) == QLatin1String("T");
            p.movimentos.push_back(std::move(m));
        }
    }
    // Keyed by product code, which also gives `estoque` its order. Entries of 10 applied and 5 not
    // applied give movimentado 15 and aplicado 10; with 40 in stock, 30 would remain after the
    // reversal.
    std::map<int, EstoqueEstorno> porProduto;
    for (const MovimentoEstorno& m : p.movimentos) {
        EstoqueEstorno& e = porProduto[m.COD_PROD];
        e.COD_PROD = m.COD_PROD;
        e.movimentado += m.efeito();
        if (m.aplicado) e.aplicado += m.efeito();
    }
    // Items without ledger rows still get a line, with both sums at zero.
    for (const ItemEstorno& i : p.itens)
        porProduto[i.COD_PROD].COD_PROD = i.COD_PROD;
    // A column name cannot be bound as a parameter, so it is placed in the text; the statement is
    // prepared once and run per product.
    Query produto = db.prepara(
        QStringLiteral("SELECT DESCRICAO, %1 FROM PRODUTO WHERE COD_PROD = ?").arg(p.colunaEstoque));
    for (auto& [codigo, e] : porProduto) {
        produto.executa(Valores{codigo});
        // A product no longer registered keeps an empty description and a stock of zero.
        if (produto.next()) {
            e.DESCRICAO = produto.texto(0);
            e.estoqueAtual = produto.real(1);
        }
        p.estoque.push_back(e);
    }
    return p;
}

} // namespace tarvix::entry
