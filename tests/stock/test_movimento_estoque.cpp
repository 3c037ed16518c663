/*
 * Exercises BilhetaMovEstoque, the stock run that turns pending ITEMS_ENTRADA rows into
 * PRODUTO_MOVIMENTACAO ledger rows and moves the quantities in PRODUTO. A test writes entries
 * straight into a small store database, starts the run and reads the three tables back with plain
 * SQL. The cases cover the normal run and its repetition, items that do not move stock or were
 * deleted, the choice between shop and deposit, the refusals, an update that fails midway, and the
 * extra filter.
 */
#include "banco_teste.h"
#include "common/config_sistema.h"
#include "stock/movimento_estoque.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace tarvix;
using stock::BilhetaMovEstoque;

namespace {

// googletest builds a new fixture for each test, so ledger and quantities start empty and no test
// depends on another. `app` is initialised from `programa`, which therefore has to stay declared
// above it.
struct MovimentoEstoque : ::testing::Test {
    teste::PastaPrograma programa; // the day log goes here
    teste::BancoLoja loja;
    common::TAplicacao app = teste::AplicacaoEm(programa.caminho());

    // The run refuses to work while MovimentaEstoque is false, so it is switched on here. The
    // products start with zero in both stock columns, which lets the tests compare absolute
    // quantities.
    void SetUp() override {
        app.MovimentaEstoque = true;
        loja.produto(1, QStringLiteral("7891000000001"));
        loja.produto(2, QStringLiteral("7891000000002"));
        loja.produto(3, QStringLiteral("7891000000003"));
    }
    // The usual call: entry items, no extra filter, no error text. Tests that need another table,
    // a filter or the message call BilhetaMovEstoque themselves.
    bool bilheta() {
        return BilhetaMovEstoque(app, QStringLiteral("ITEMS_ENTRADA"), stock::OrigemTelaEntrada, 1, {},
                                 loja.db());
    }
    // Counts all ledger rows, whether or not they are flagged as applied to the product.
    int linhasLedger() {
        return loja.db().escalar(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_MOVIMENTACAO")).toInt();
    }
    // A column name cannot be a bound parameter, so it is put into the SQL text; the product code
    // is bound.
    double estoque(int prod, const char* coluna = "QTDE_ESTOQUE_LOJA") {
        return loja.db()
            .escalar(QStringLiteral("SELECT %1 FROM PRODUTO WHERE COD_PROD = ?").arg(QLatin1String(coluna)),
                     data::Valores{prod})
            .toDouble();
    }
};

} // namespace

TEST_F(MovimentoEstoque, RegistraUmaVezEAtualizaOEstoque) {
    loja.entrada(10, {{1, 12.5}, {2, 3}});
    ASSERT_TRUE(bilheta());
    EXPECT_EQ(linhasLedger(), 2);
    EXPECT_DOUBLE_EQ(estoque(1), 12.5);
    EXPECT_DOUBLE_EQ(estoque(2), 3);
    // The store is created with CONFIGURACAO.ESTOQUE = 'F', so the deposit column must stay
    // untouched.
    EXPECT_DOUBLE_EQ(estoque(1, "QTDE_DEPOSITO"), 0);

    data::Query q = loja.db().consulta(
        QStringLiteral("SELECT DATA, COD_ESTOQUE, QUANTIDADE, FLG_TIPO_MOV, ORIGEM_TABELA, ORIGEM_TELA, "
                       "DOCUMENTO_NOTA, DOCUMENTO_ITEM, "
                       "CHK_PROD_ESTOQUE, DATA_SERVER FROM PRODUTO_MOVIMENTACAO WHERE COD_PROD = 1"));
    ASSERT_TRUE(q.next());
    // The movement carries the date and time that entrada() gives the entry, not the moment of the
    // run; DATA_SERVER is only checked for being a valid time.
    EXPECT_EQ(q.dataHora(QStringLiteral("DATA")), QDateTime(QDate(2026, 12, 3), QTime(14, 5, 6)));
    EXPECT_EQ(q.inteiro(QStringLiteral("COD_ESTOQUE")), 1);
    EXPECT_DOUBLE_EQ(q.real(QStringLiteral("QUANTIDADE")), 12.5);
    EXPECT_EQ(q.texto(QStringLiteral("FLG_TIPO_MOV")), QStringLiteral("E"));
    // The 7 is the idItensEntrada that BancoLoja puts in CATALOGO_TABELAS for ITEMS_ENTRADA, so
    // the tag is looked up, not fixed in the code.
    EXPECT_EQ(q.inteiro(QStringLiteral("ORIGEM_TABELA")), 7);
    EXPECT_EQ(q.texto(QStringLiteral("ORIGEM_TELA")), QStringLiteral("BEXORIM DANFE"));
    EXPECT_EQ(q.inteiro(QStringLiteral("DOCUMENTO_NOTA")), 10);
    EXPECT_EQ(q.texto(QStringLiteral("CHK_PROD_ESTOQUE")), QStringLiteral("T"));
    EXPECT_TRUE(q.dataHora(QStringLiteral("DATA_SERVER")).isValid());
    // CHK_ESTOQUE = 'T' closes an item. This is what keeps the second run below from adding the
    // quantities again.
    EXPECT_EQ(loja.db()
                  .escalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE CHK_ESTOQUE = 'T'"))
                  .toInt(),
              2);

    // Twice: nothing pending, nothing written, still true.
    ASSERT_TRUE(bilheta());
    EXPECT_EQ(linhasLedger(), 2);
    EXPECT_DOUBLE_EQ(estoque(1), 12.5);

    // A later entry is recorded alone.
    loja.entrada(11, {{1, 1}});
    ASSERT_TRUE(bilheta());
    EXPECT_EQ(linhasLedger(), 3);
    // 12.5 from entry 10 plus 1 from entry 11; had entry 10 been applied again the result would be
    // 26.
    EXPECT_DOUBLE_EQ(estoque(1), 13.5);
}

// Three items that take different paths in one run: product 1 has CHK_MOVE_EST 'F', product 2 is
// marked as deleted, and product 3 is an ordinary item.
TEST_F(MovimentoEstoque, ItemQueNaoMovimentaEItemExcluido) {
    loja.entrada(10, {{1, 5, "F"}, {2, 4, "T", "T"}, {3, 2}});
    ASSERT_TRUE(bilheta());
    // An item that does not move stock still gets its ledger row, with quantity 0 in place of the
    // 5 on the item.
    EXPECT_DOUBLE_EQ(
        loja.db()
            .escalar(QStringLiteral("SELECT QUANTIDADE FROM PRODUTO_MOVIMENTACAO WHERE COD_PROD = 1"))
            .toDouble(),
        0);
    // The deleted item: its exit row and the reversing entry row, flagged "F" and not applied.
    data::Query q =
        loja.db().consulta(QStringLiteral("SELECT FLG_TIPO_MOV, CHK_PROD_ESTOQUE, QUANTIDADE FROM "
                                          "PRODUTO_MOVIMENTACAO WHERE COD_PROD = 2 ORDER BY ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.texto(0), QStringLiteral("S"));
    EXPECT_EQ(q.texto(1), QStringLiteral("T"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.texto(0), QStringLiteral("E"));
    EXPECT_DOUBLE_EQ(q.real(2), 4);
    EXPECT_FALSE(q.next());
    EXPECT_DOUBLE_EQ(estoque(2), 0); // -4 +4
    // The ordinary item is applied in full although the two before it were special.
    EXPECT_DOUBLE_EQ(estoque(3), 2);
}

// With CONFIGURACAO.ESTOQUE = 'T' the same entry goes to the deposit and leaves the shop at 0. The
// row is changed after `app` was built, so the run has to see the database's current value.
TEST_F(MovimentoEstoque, DepositoPelaConfiguracao) {
    loja.db().executa(QStringLiteral("UPDATE CONFIGURACAO SET ESTOQUE = 'T'"));
    loja.entrada(10, {{1, 2}});
    ASSERT_TRUE(bilheta());
    EXPECT_DOUBLE_EQ(estoque(1, "QTDE_DEPOSITO"), 2);
    EXPECT_DOUBLE_EQ(estoque(1), 0);
}

TEST_F(MovimentoEstoque, RecusasNaoEscrevemNada) {
    // A pending item is needed here: without one, an empty ledger would prove nothing about the
    // refusals.
    loja.entrada(10, {{1, 2}});
    app.MovimentaEstoque = false;
    EXPECT_FALSE(bilheta());
    app.MovimentaEstoque = true;
    EXPECT_FALSE(
        BilhetaMovEstoque(app, QStringLiteral("PEDIDOS"), stock::OrigemTelaEntrada, 1, {}, loja.db()));
    EXPECT_EQ(linhasLedger(), 0);

    // Without the catalog row the ledger cannot tag its rows: failure, nothing recorded, the error logged.
    loja.db().executa(QStringLiteral("DELETE FROM CATALOGO_TABELAS"));
    QString erro;
    EXPECT_FALSE(BilhetaMovEstoque(app, QStringLiteral("items_entrada"), stock::OrigemTelaEntrada, 1, {},
                                   loja.db(), &erro));
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_EQ(linhasLedger(), 0);
    // The item stays open, so a later run can still pick it up.
    EXPECT_EQ(loja.db()
                  .escalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE CHK_ESTOQUE = 'T'"))
                  .toInt(),
              0);
}

// Only product 2 refuses its quantity, with acceptable products on both sides of it. That shows
// the failure also undoes or prevents the work on products 1 and 3.
TEST_F(MovimentoEstoque, ProdutoQueRecusaAQuantidadeNaoDeixaNadaPelaMetade) {
    loja.entrada(10, {{1, 2}, {2, 3}, {3, 4}});
    loja.db().executa(
        QStringLiteral("CREATE TRIGGER recusa_estoque BEFORE UPDATE OF QTDE_ESTOQUE_LOJA ON PRODUTO "
                       "WHEN NEW.COD_PROD = 2 BEGIN SELECT RAISE(ABORT, 'estoque recusado'); END"));
    QString erro;
    EXPECT_FALSE(BilhetaMovEstoque(app, QStringLiteral("ITEMS_ENTRADA"), stock::OrigemTelaEntrada, 1, {},
                                   loja.db(), &erro));
    EXPECT_TRUE(erro.contains(QStringLiteral("estoque recusado"))) << erro.toStdString();
    // No product took its quantity, no item is closed, no ledger row stands as applied.
    for (int prod : {1, 2, 3})
        EXPECT_DOUBLE_EQ(estoque(prod), 0) << prod;
    EXPECT_EQ(loja.db()
                  .escalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE CHK_ESTOQUE = 'T'"))
                  .toInt(),
              0);
    // Only rows flagged as applied are counted, so this check does not forbid rows that are still
    // waiting.
    EXPECT_EQ(
        loja.db()
            .escalar(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_MOVIMENTACAO WHERE CHK_PROD_ESTOQUE = 'T'"))
            .toInt(),
        0);

    // Once the product takes quantities again, the next run applies the whole entry once.
    loja.db().executa(QStringLiteral("DROP TRIGGER recusa_estoque"));
    ASSERT_TRUE(bilheta());
    EXPECT_DOUBLE_EQ(estoque(1), 2);
    EXPECT_DOUBLE_EQ(estoque(2), 3);
    EXPECT_DOUBLE_EQ(estoque(3), 4);
    // One row per item after a failed and a successful run: the first attempt adds no duplicates.
    EXPECT_EQ(linhasLedger(), 3);
}

// The filter is a piece of SQL that begins with AND and refers to the items by the alias I. Both
// entries are pending, so a single ledger row shows that entry 10 was left out.
TEST_F(MovimentoEstoque, FiltroRestringeOsItens) {
    loja.entrada(10, {{1, 2}});
    loja.entrada(11, {{2, 3}});
    ASSERT_TRUE(BilhetaMovEstoque(app, QStringLiteral("ITEMS_ENTRADA"), stock::OrigemTelaEntrada, 1,
                                  QStringLiteral("AND I.COD_ENTRADA = 11"), loja.db()));
    EXPECT_EQ(linhasLedger(), 1);
    EXPECT_DOUBLE_EQ(estoque(2), 3);
}
