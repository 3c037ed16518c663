/*
 * Exercises the movement type lookups and the tax rule against real tables. MovementTypes answers
 * the lookups and also feeds an item to TManTipoMov, which holds the outcome until the next item
 * is applied. Most tests run on the fixture's store database and alter its seeded types with SQL
 * before asking. The last one builds an older schema by hand to see the rule fail with a readable
 * message after the item columns have been brought up to date.
 */
#include "banco_teste.h"
#include "common/erro.h"
#include "stock/tipos_movimento.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace tarvix;
using stock::MovementTypes;
using stock::TManTipoMov;

namespace {

// loja must be declared before tipos: members are built in this order, and tipos takes its
// database from loja. They are destroyed in reverse, so the database outlives its user.
struct TiposMovimento : ::testing::Test {
    teste::BancoLoja loja;
    MovementTypes tipos{loja.db()};

    // The company's state is what a supplier's state is compared with to choose between the
    // in-state and out-of-state CFOPs.
    void SetUp() override { tipos.UF_Empresa = QStringLiteral("SP"); }
    data::Database& db() { return loja.db(); }
};

// Applies the rules of a type to an item of total 100, ICMS base 80 at 12% (invoice: 80, 18%, 14.40,
// ST 7.20).
TManTipoMov& Aplica(MovementTypes& tipos, TManTipoMov& rotina, int codTipo, const QString& cst,
                    const QString& uf = QStringLiteral("SP"), const QString& csosn = QStringLiteral("F")) {
    // The numbers go by position and several are equal, so a swap would compile and could pass
    // unnoticed. The outcome stays in rotina and the next call replaces it, so the tests read it
    // right after each call.
    tipos.TipoMovimentacao(rotina, codTipo, cst, csosn, uf, 80, 100, 12, 80, 18, 14.4, 0, 120, 18, 7.2);
    return rotina;
}

} // namespace

TEST_F(TiposMovimento, ListaDeTiposDeEntradaECfops) {
    QStringList lista;
    tipos.CarregaCFOP(lista);
    // The upkeep seeds four entry types among its seven defaults.
    ASSERT_EQ(lista.size(), 4);
    EXPECT_EQ(lista[0], QStringLiteral("Compra para Comercialização"));
    // The two lookups are inverses here: type 5 stands at position 3, and position 3 gives back
    // type 5.
    EXPECT_EQ(tipos.AchaIndiceCfop(5), 3);
    // The 0 for a type outside the list is also the first position, so the caller cannot tell the
    // two apart by the number.
    EXPECT_EQ(tipos.AchaIndiceCfop(3), 0); // an exit type is not in the list
    EXPECT_EQ(tipos.AchaCodTipoCfop(3), 5);
    EXPECT_EQ(tipos.AchaCodTipoCfop(0), 0);
    // The positions run from 0 to 3, so 5 is past the end and gives 0 instead of failing.
    EXPECT_EQ(tipos.AchaCodTipoCfop(5), 0);
    EXPECT_EQ(tipos.AchaCfop(1, QStringLiteral("MG"), QStringLiteral("60")), QStringLiteral("2403"));
    EXPECT_EQ(tipos.AchaCfop(1, QStringLiteral("MG"), QStringLiteral("00")), QStringLiteral("2102"));
    EXPECT_EQ(tipos.AchaCfop(1, QStringLiteral("SP"), QStringLiteral("10")), QStringLiteral("1403"));
    // A type that does not exist gives an empty CFOP.
    EXPECT_EQ(tipos.AchaCfop(9, QStringLiteral("SP"), QStringLiteral("10")), QString());

    tipos.ContaCstCfop(QStringLiteral("060"), QStringLiteral("5405"));
    tipos.ContaCstCfop(QStringLiteral("000"), QStringLiteral("5102"));
    tipos.ContaCstCfop(QStringLiteral("060"), QStringLiteral("5405"));
    // Items are grouped by the pair of CST and CFOP: three calls with two distinct pairs make two
    // rows, and the first pair, seen twice, counts 2.
    ASSERT_EQ(tipos.cdsCstCfop.size(), 2u);
    EXPECT_EQ(tipos.cdsCstCfop[0].QTDE_ITENS, 2);
    tipos.cdsCstCfop[0].CFOP_USU = QStringLiteral("1403");
    tipos.cdsCstCfop[0].COD_TIPO = 1;
    QString cfop = QStringLiteral("x");
    int tipo = -1;
    // The arguments are CFOP then CST, the reverse of ContaCstCfop. Both codes were counted, but
    // never as a pair, so there is no match and cfop keeps its "x".
    tipos.AchaCfopCst(QStringLiteral("5102"), QStringLiteral("060"), cfop, tipo);
    EXPECT_EQ(cfop, QStringLiteral("x"));
    tipos.AchaCfopCst(QStringLiteral("5405"), QStringLiteral("060"), cfop, tipo);
    EXPECT_EQ(cfop, QStringLiteral("1403"));
    EXPECT_EQ(tipo, 1);
}

// Both items of the entry carry the same product and document codes but were given different CFOPs
// and types. The later item wins, so the answer is 1556 with type 5, not 1102 with type 1.
TEST_F(TiposMovimento, UltimaDecisaoParaOMesmoProdutoCfopECst) {
    loja.produto(1, QStringLiteral("7891000000001"));
    loja.entrada(10, {{1, 1}, {1, 1}});
    db().executa(QStringLiteral("UPDATE ITEMS_ENTRADA SET CFOP_DOCUMENTO = '5102', CST_DOCUMENTO = '102', "
                                "CFOP = '1102', COD_TIPO = 1 WHERE COD_ITEM_ENTRADA = 1"));
    db().executa(QStringLiteral("UPDATE ITEMS_ENTRADA SET CFOP_DOCUMENTO = '5102', CST_DOCUMENTO = '102', "
                                "CFOP = '1556', COD_TIPO = 5 WHERE COD_ITEM_ENTRADA = 2"));
    QString cfop;
    int tipo = -1;
    // The four-character "0102" is reduced to "102" before the search, which is how it meets the
    // stored CST.
    tipos.AchaCfopEntrada(1, QStringLiteral("5102"), QStringLiteral("0102"), cfop, tipo);
    EXPECT_EQ(cfop, QStringLiteral("1556"));
    EXPECT_EQ(tipo, 5);
    // When nothing is found the outputs are cleared, unlike AchaCfopCst, which leaves them as they
    // were.
    tipos.AchaCfopEntrada(1, QStringLiteral("5405"), QStringLiteral("0102"), cfop, tipo);
    EXPECT_EQ(cfop, QString());
    EXPECT_EQ(tipo, 0);
    // A quote in the CFOP and a one-character CST end in the same not-found answer, not in an SQL
    // error.
    tipos.AchaCfopEntrada(1, QStringLiteral("5102'"), QStringLiteral("1"), cfop, tipo);
    EXPECT_EQ(tipo, 0);
}

// The CFOP number is searched in the DESCRICAO column, and the answer is the row's COD_CFOP with
// its bonus flag.
TEST_F(TiposMovimento, CfopCstEFlagsDoTipo) {
    db().executa(
        QStringLiteral("INSERT INTO CFOP (COD_CFOP, DESCRICAO, CHK_BONIFICA) VALUES (5, '1910', 'T')"));
    db().executa(
        QStringLiteral("INSERT INTO CFOP (COD_CFOP, DESCRICAO, CHK_BONIFICA) VALUES (6, '1102', 'F')"));
    db().executa(QStringLiteral(
        "INSERT INTO PROD_CST (COD_CST, CST, COD_ORIGEM, COD_TRIBUTACAO) VALUES (3, '060', '0', '60')"));
    // Starting at -1 tells a 0 that the lookup wrote from a variable it did not touch.
    int cod = -1;
    bool bonus = false;
    tipos.LocalizaCfop(QStringLiteral("1910"), cod, bonus);
    EXPECT_EQ(cod, 5);
    EXPECT_TRUE(bonus);
    // Quotes and commas are dropped, as the ERP's literal routine does.
    tipos.LocalizaCfop(QStringLiteral("11'0,2"), cod, bonus);
    EXPECT_EQ(cod, 6);
    EXPECT_FALSE(bonus);
    tipos.LocalizaCfop(QString(), cod, bonus);
    EXPECT_EQ(cod, 0);

    int cst = -1;
    tipos.LocalizaCST(QStringLiteral("060"), cst);
    EXPECT_EQ(cst, 3);
    // The 3 checked next is left over from the call before. A three-character code that is
    // missing, as in the following call, does write 0.
    tipos.LocalizaCST(QStringLiteral("60"), cst);
    EXPECT_EQ(cst, 3); // two characters: unchanged
    tipos.LocalizaCST(QStringLiteral("090"), cst);
    EXPECT_EQ(cst, 0);

    // The defaults for an unknown type are opposite: it moves stock, but it does not give priority
    // to the link.
    EXPECT_TRUE(tipos.VerificaMovimentaEstoque(999));
    EXPECT_TRUE(tipos.VerificaMovimentaEstoque(1));
    db().executa(
        QStringLiteral("UPDATE TIPO_MOVIMENTACAO SET CHK_MOVE_EST = 'F', CHK_PRIORIZA_VINCULO_ENTRADA = 'T' "
                       "WHERE COD_TIPO = 5"));
    EXPECT_FALSE(tipos.VerificaMovimentaEstoque(5));
    EXPECT_FALSE(tipos.VerificaPrioridadeVinculo(999));
    EXPECT_FALSE(tipos.VerificaPrioridadeVinculo(1));
    EXPECT_TRUE(tipos.VerificaPrioridadeVinculo(5));
}

TEST_F(TiposMovimento, RegrasDoTipoNoBanco) {
    // Each row serves one case below: 020 allows the base to be recalculated, 010 carries
    // substitution in the normal regime, and 500 exists only for the Simples.
    db().executa(QStringLiteral(
        "INSERT INTO PROD_CST (COD_CST, CST, CHK_SIMPLES_NACIONAL, CHK_ICMS_ST, CHK_CALC_BASE, "
        "CHK_CALC_SUBST, "
        "CST_CRED, CST_N_CRED) VALUES (1, '020', 'F', 'F', 'T', 'F', NULL, '090'), "
        "(2, '010', 'F', 'T', 'F', 'F', NULL, NULL), (3, '500', 'T', 'T', 'F', 'F', '060', NULL)"));
    // This setting stays on for every later use of type 1 in the test. The rows 010 and 500 have
    // CHK_CALC_BASE "F", so the reduction is checked with 020 only.
    db().executa(
        QStringLiteral("UPDATE TIPO_MOVIMENTACAO SET CHK_ICMSDIF = 'T', REDBASE = 40 WHERE COD_TIPO = 1"));
    db().executa(QStringLiteral("UPDATE TIPO_MOVIMENTACAO SET CHK_CRED_ICMS401 = 'T', CHK_MOVE_EST = 'F' "
                                "WHERE COD_TIPO = 2"));
    TManTipoMov rotina(db());

    // RedBase 40 on total 100: base 60 at the item's rate.
    Aplica(tipos, rotina, 1, QStringLiteral("20"));
    // "20" was padded to three characters, without which it would not match the row stored as 020.
    EXPECT_EQ(rotina.Item_Cst, QStringLiteral("020"));
    EXPECT_EQ(rotina.Resultado().Ret_CfopReal, QStringLiteral("1102"));
    EXPECT_DOUBLE_EQ(rotina.Resultado().Ret_BaseIcm, 60);
    // 60 at the item's 12% is 7.2; the invoice's 18% would have given 10.8.
    EXPECT_DOUBLE_EQ(rotina.Resultado().Ret_Vlr_icms, 7.2);
    EXPECT_DOUBLE_EQ(rotina.Resultado().Ret_RedBaseIcm, 40);
    // CST_CRED is NULL, so the item's own code is recorded, and not the 090 kept for entries
    // without credit.
    EXPECT_EQ(rotina.Resultado().Ret_Cst, QStringLiteral("020"));
    EXPECT_TRUE(rotina.Item_MovEst());

    // 1403 (substitution inside the state) always records zero ICMS.
    Aplica(tipos, rotina, 1, QStringLiteral("010"));
    EXPECT_EQ(rotina.Resultado().Ret_CfopReal, QStringLiteral("1403"));
    EXPECT_EQ(rotina.Resultado().Ret_Vlr_icms, 0);

    // 1401 with the credit flag keeps the invoice's ICMS; the type does not move stock.
    Aplica(tipos, rotina, 2, QStringLiteral("010"));
    EXPECT_EQ(rotina.Resultado().Ret_CfopReal, QStringLiteral("1401"));
    EXPECT_DOUBLE_EQ(rotina.Resultado().Ret_Vlr_icms, 14.4);
    EXPECT_FALSE(rotina.Item_MovEst());
    EXPECT_EQ(rotina.Item_Chk_Mov_Est(), QStringLiteral("F"));

    // CSOSN 500 of the Simples from another state.
    Aplica(tipos, rotina, 1, QStringLiteral("500"), QStringLiteral("MG"), QStringLiteral("T"));
    EXPECT_EQ(rotina.Resultado().Ret_CfopReal, QStringLiteral("2403"));
    EXPECT_EQ(rotina.Resultado().Ret_Cst, QStringLiteral("060"));
    // With "F" the Simples row does not apply and no other row has code 500, so there is no
    // substitution and the in-state CFOP is the normal one.
    EXPECT_EQ(rotina.cfop_real(0, QStringLiteral("SP"), QStringLiteral("500"), QStringLiteral("F")),
              QStringLiteral("1102"));
    EXPECT_EQ(rotina.Verifica_chk_icms_st(QStringLiteral("500"), QStringLiteral("T")), QStringLiteral("T"));
    // A code with no row counts as having no substitution.
    EXPECT_EQ(rotina.Verifica_chk_icms_st(QStringLiteral("999"), QStringLiteral("F")), QStringLiteral("F"));
}

// Uses no fixture, because the fixture's database already has the columns that must be absent
// here.
TEST(TiposMovimentoSemColunas, TipoSemColunasDeRegraFalhaComAMensagem) {
    // Declared before db so that the connection is closed before the folder is removed.
    QTemporaryDir dir;
    data::ParametrosConexao p;
    p.servidor = dir.path();
    p.banco = QStringLiteral("antiga");
    p.criaSeAusente = true;
    data::Database db(p);
    db.executa(QStringLiteral("CREATE TABLE LOJA (UF VARCHAR(2))"));
    db.executa(
        QStringLiteral("CREATE TABLE PROD_CST (CST VARCHAR(3), CHK_SIMPLES_NACIONAL VARCHAR(1), CST_CRED "
                       "VARCHAR(3), CST_N_CRED VARCHAR(3), CHK_ICMS_ST VARCHAR(1), CHK_CALC_BASE VARCHAR(1), "
                       "CHK_CALC_SUBST VARCHAR(1))"));
    db.executa(
        QStringLiteral("CREATE TABLE ITEMS_ENTRADA (ID_ENT_ITEM INTEGER PRIMARY KEY, CST VARCHAR(3))"));
    db.executa(QStringLiteral("INSERT INTO ITEMS_ENTRADA (CST) VALUES ('000')"));
    // Leaves out the credit, ICMS difference, reduction and rate columns on purpose. The table has
    // no rows either, so the error comes from the missing columns and not from the data.
    db.executa(
        QStringLiteral("CREATE TABLE TIPO_MOVIMENTACAO (COD_TIPO INTEGER PRIMARY KEY, DESC_TIPO TEXT, "
                       "CFOP_NORMAL TEXT, CFOP_ST TEXT, CFOP_FORA_EST TEXT, CFOP_ST_FORA_EST TEXT, FLG_TIPO "
                       "TEXT, CHK_CRED_ICMS401 TEXT, CHK_MOVE_EST TEXT)"));
    MovementTypes tipos(db);
    TManTipoMov rotina(db);
    try {
        Aplica(tipos, rotina, 1, QStringLiteral("000"));
        // FAIL returns from the test without throwing, so the catch below cannot swallow it.
        FAIL() << "sem erro";
    } catch (const common::Erro& e) {
        EXPECT_TRUE(
            e.texto().startsWith(QStringLiteral("Problemas ao aplicar regra de tipo de movimentação! ")))
            << e.texto().toStdString();
        EXPECT_TRUE(e.texto().contains(QStringLiteral("chk_CredIcms"))) << e.texto().toStdString();
    }
    // The item-column upkeep ran before: the columns exist and the old item has its document CST.
    EXPECT_TRUE(
        db.existeColuna(QStringLiteral("ITEMS_ENTRADA"), QStringLiteral("VLR_RED_BASE_ICMS_DOCUMENTO")));
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT cst_documento FROM ITEMS_ENTRADA")).toString(),
              QStringLiteral("000"));
}
