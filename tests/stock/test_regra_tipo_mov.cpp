/*
 * Checks the rules that pick the CFOP, CST and ICMS values recorded for an entry item, passing
 * every input as an argument, with no database. Tipo, Cst and Item build the three inputs: the
 * movement type row, the CST rows and the invoice item. Their fixed numbers differ by source, so a
 * wrong result shows which source was read. The table test covers the main combinations, and the
 * later tests change one flag or row at a time and compare the results.
 */
#include "stock/regra_tipo_mov.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace tarvix::stock;

namespace {

// The four CFOPs are all different, one for each pairing of same or other state with or without
// substitution, so the CFOP in a result reveals the branch taken.
LinhaTipoMov Tipo(const char* icmsDif, const char* credIcms, const char* cred401 = "F", double redBase = 0,
                  double aliq = 0) {
    LinhaTipoMov t;
    t.COD_TIPO = 1;
    t.CFOP_NORMAL = QStringLiteral("1102");
    t.CFOP_ST = QStringLiteral("1403");
    t.CFOP_FORA_EST = QStringLiteral("2102");
    t.CFOP_ST_FORA_EST = QStringLiteral("2403");
    t.FLG_TIPO = QStringLiteral("E");
    t.CHK_MOVE_EST = QStringLiteral("T");
    t.chk_IcmsDif = QString::fromLatin1(icmsDif);
    t.chk_CredIcms = QString::fromLatin1(credIcms);
    t.CHK_CRED_ICMS401 = QString::fromLatin1(cred401);
    t.RedBase = redBase;
    t.Alq_Icms = aliq;
    return t;
}

// The parameter order is not the field order: cred and nCred come last here because few cases need
// them, but they fill the third and fourth fields of the row.
LinhaProdCst Cst(const char* cst, const char* simples, const char* st, const char* calcBase = "F",
                 const char* calcSubst = "F", const char* cred = "", const char* nCred = "") {
    return {QString::fromLatin1(cst),      QString::fromLatin1(simples), QString::fromLatin1(cred),
            QString::fromLatin1(nCred),    QString::fromLatin1(st),      QString::fromLatin1(calcBase),
            QString::fromLatin1(calcSubst)};
}

ItemTipoMov Item(const char* cst, const char* uf = "SP") {
    ItemTipoMov i;
    i.Cst = QString::fromLatin1(cst);
    i.EstadoForn = QString::fromLatin1(uf);
    i.EstadoEmp = QStringLiteral("SP");
    i.BaseIcm = 80;
    i.Total = 100;
    // The item's rate is 12 while the invoice's is 18, so an expected rate of 12 proves a
    // recalculation and 18 proves the invoice was copied.
    i.Icms = 12;
    i.VLR_BASE_ICMS_DOCUMENTO = 80;
    i.VLR_ALIQ_ICMS_DOCUMENTO = 18;
    i.VLR_ICMS_DOCUMENTO = 14.4;
    i.VLR_RED_BASE_ICMS_DOCUMENTO = 20;
    i.VLR_BASE_ICMS_SUB_DOCUMENTO = 120;
    i.VLR_ALIQ_ICMS_SUB_DOCUMENTO = 18;
    i.VLR_ICMS_SUB_DOCUMENTO = 7.2;
    return i;
}

} // namespace

TEST(RegraTipoMov, TabelaDeRegras) {
    struct Caso {
        const char* nome;
        ItemTipoMov item;
        LinhaTipoMov tipo;
        std::vector<LinhaProdCst> cst;
        const char* cfop;
        // Own ICMS comes first, then substitution. In "redbase recalculado" a reduction of 40 on
        // the total of 100 leaves 60, and 12% of that is 7.2; calcSubst "F" clears the three ST
        // values. In "aliquota do tipo" there is no reduction, so the base stays at the item's 80
        // and the type's 7% replaces 12%, giving 5.6.
        double base, aliq, valor, red, baseSt, aliqSt, valorSt;
        // The code expected to be recorded: the row's cred when it has one, nCred when the type
        // gives no credit, otherwise the item's own.
        const char* cstGravado;
    } casos[] = {
        {"icms da nota",
         Item("000"),
         Tipo("F", "F"),
         {Cst("000", "F", "F")},
         "1102",
         80,
         18,
         14.4,
         20,
         120,
         18,
         7.2,
         "000"},
        {"fora do estado com st",
         Item("060", "MG"),
         Tipo("F", "F"),
         {Cst("060", "F", "T")},
         "2403",
         0,
         0,
         0,
         0,
         120,
         18,
         7.2,
         "060"},
        {"1403 zera o icms",
         Item("010"),
         Tipo("F", "F"),
         {Cst("010", "F", "T")},
         "1403",
         0,
         0,
         0,
         0,
         120,
         18,
         7.2,
         "010"},
        {"redbase recalculado",
         Item("020"),
         Tipo("T", "F", "F", 40),
         {Cst("020", "F", "F", "T", "F")},
         "1102",
         60,
         12,
         7.2,
         40,
         0,
         0,
         0,
         "020"},
        {"aliquota do tipo",
         Item("000"),
         Tipo("T", "F", "F", 0, 7),
         {Cst("000", "F", "F", "T", "T")},
         "1102",
         80,
         7,
         5.6,
         0,
         120,
         18,
         7.2,
         "000"},
        {"sem credito zera tudo",
         Item("000"),
         Tipo("T", "T"),
         {Cst("000", "F", "F", "T", "T", "", "090")},
         "1102",
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         "090"},
        {"cst de credito",
         Item("000"),
         Tipo("F", "F"),
         {Cst("000", "F", "F", "F", "F", "051", "090")},
         "1102",
         80,
         18,
         14.4,
         20,
         120,
         18,
         7.2,
         "051"},
    };
    for (const Caso& c : casos) {
        const ResultadoTipoMov r = AplicaRegraTipoMov(c.item, c.tipo, QStringLiteral("SP"), c.cst);
        // All rows share one loop, so this name is what identifies the failing row; it has to
        // stand above the checks it labels.
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(r.Ret_CfopReal, QString::fromLatin1(c.cfop));
        EXPECT_DOUBLE_EQ(r.Ret_BaseIcm, c.base);
        EXPECT_DOUBLE_EQ(r.Ret_Icms, c.aliq);
        EXPECT_DOUBLE_EQ(r.Ret_Vlr_icms, c.valor);
        EXPECT_DOUBLE_EQ(r.Ret_RedBaseIcm, c.red);
        EXPECT_DOUBLE_EQ(r.Ret_BaseIcmsst, c.baseSt);
        EXPECT_DOUBLE_EQ(r.Ret_Icmsst, c.aliqSt);
        EXPECT_DOUBLE_EQ(r.Ret_Vlr_Icmsst, c.valorSt);
        EXPECT_EQ(r.Ret_Cst, QString::fromLatin1(c.cstGravado));
        EXPECT_TRUE(r.MovimentaEst);
    }
}

// Inside the state with substitution the CFOP is the type's CFOP_ST. With 1401 the own ICMS is
// zeroed while the ST value stays, unless CHK_CRED_ICMS401 is "T".
TEST(RegraTipoMov, Cfop1401SoGuardaOIcmsComAFlag) {
    LinhaTipoMov industria = Tipo("F", "F");
    industria.CFOP_ST = QStringLiteral("1401");
    const std::vector<LinhaProdCst> cst{Cst("010", "F", "T")};

    ResultadoTipoMov sem = AplicaRegraTipoMov(Item("010"), industria, QStringLiteral("SP"), cst);
    EXPECT_EQ(sem.Ret_CfopReal, QStringLiteral("1401"));
    EXPECT_EQ(sem.Ret_Vlr_icms, 0);
    EXPECT_EQ(sem.Ret_Vlr_Icmsst, 7.2);

    industria.CHK_CRED_ICMS401 = QStringLiteral("T");
    ResultadoTipoMov com = AplicaRegraTipoMov(Item("010"), industria, QStringLiteral("SP"), cst);
    EXPECT_DOUBLE_EQ(com.Ret_Vlr_icms, 14.4);

    // With recomputed ICMS and no credit, the 401 flag brings the invoice's ICMS back.
    industria.chk_IcmsDif = QStringLiteral("T");
    industria.chk_CredIcms = QStringLiteral("T");
    ResultadoTipoMov dif = AplicaRegraTipoMov(Item("010"), industria, QStringLiteral("SP"), cst);
    EXPECT_DOUBLE_EQ(dif.Ret_BaseIcm, 80);
    EXPECT_DOUBLE_EQ(dif.Ret_Vlr_icms, 14.4);
    // The flag restores the own ICMS but not the substitution, which the recalculation without
    // credit leaves at zero.
    EXPECT_EQ(dif.Ret_Vlr_Icmsst, 0);
}

TEST(RegraTipoMov, CsosnUsaALinhaDoSimplesNacional) {
    // The same code exists for both regimes; only the Simples row carries substitution.
    const std::vector<LinhaProdCst> cst{Cst("500", "F", "F", "F", "F", "", ""),
                                        Cst("500", "T", "T", "F", "F", "060", "")};
    // The supplier is in MG, so the substitution flag of the chosen row decides between 2403 and
    // 2102. The normal row comes first in the list, so a lookup by code alone would fail here.
    ItemTipoMov simples = Item("500", "MG");
    simples.Csosn = QStringLiteral("T");
    ResultadoTipoMov r = AplicaRegraTipoMov(simples, Tipo("F", "F"), QStringLiteral("SP"), cst);
    EXPECT_EQ(r.Ret_CfopReal, QStringLiteral("2403"));
    EXPECT_EQ(r.Ret_Cst, QStringLiteral("060"));

    ItemTipoMov normal = Item("500", "MG");
    r = AplicaRegraTipoMov(normal, Tipo("F", "F"), QStringLiteral("SP"), cst);
    EXPECT_EQ(r.Ret_CfopReal, QStringLiteral("2102"));
    // The normal row has an empty cred, so the item's code is recorded unchanged.
    EXPECT_EQ(r.Ret_Cst, QStringLiteral("500"));
}

// Without a type there is no CFOP to choose and stock does not move, yet the CST and the ICMS base
// still pass through to the result.
TEST(RegraTipoMov, TipoInexistenteDaResultadosVazios) {
    const ResultadoTipoMov r = AplicaRegraTipoMov(Item("000"), std::nullopt, QStringLiteral("SP"), {});
    EXPECT_TRUE(r.Ret_CfopReal.isEmpty());
    EXPECT_EQ(r.Ret_Cst, QStringLiteral("000"));
    EXPECT_FALSE(r.MovimentaEst);
    EXPECT_DOUBLE_EQ(r.Ret_BaseIcm, 80); // not recomputed: ICMS as printed
}

TEST(RegraTipoMov, CfopDaTelaDeEntrada) {
    const LinhaTipoMov t = Tipo("F", "F");
    const QString sp = QStringLiteral("SP");
    EXPECT_EQ(CfopDoTipo(t, QStringLiteral("MG"), sp, QStringLiteral("60")), QStringLiteral("2403"));
    EXPECT_EQ(CfopDoTipo(t, QStringLiteral("MG"), sp, QStringLiteral("00")), QStringLiteral("2102"));
    // Only the listed texts count as substitution: "060" does not.
    EXPECT_EQ(CfopDoTipo(t, sp, sp, QStringLiteral("060")), QStringLiteral("1102"));
    EXPECT_EQ(CfopDoTipo(t, sp, sp, QStringLiteral("500")), QStringLiteral("1403"));
    // Longer codes keep their last three characters, two characters gain a leading zero, and a
    // single one gives an empty text.
    EXPECT_EQ(CstTresCaracteres(QStringLiteral("0102")), QStringLiteral("102"));
    EXPECT_EQ(CstTresCaracteres(QStringLiteral("60")), QStringLiteral("060"));
    EXPECT_EQ(CstTresCaracteres(QStringLiteral("5")), QString());
}
