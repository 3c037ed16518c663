/*
 * Checks how ValorizaItens spreads an invoice's freight and remaining discount over its items and
 * compares their sum with the invoice total. The helpers build a header and items holding just the
 * amounts involved; the function updates both in place and returns the totals and the difference.
 * The last test covers NCM formatting and accounting rounding, which need no invoice.
 */
#include "entry/documento_entrada.h"
#include "entry/valoracao.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace tarvix::entry;
using tarvix::common::Currency;

namespace {

// The individual discount goes into both discount fields, and both quantities are 1, so the unit
// cost equals the total unless a test changes QTDE_LANCADA.
ItemEntrada Item(double lido, double descIndividual = 0, bool bonus = false) {
    ItemEntrada i;
    i.VLR_CUSTO_LIDO = lido;
    i.VLR_DESC_INDIVIDUAL = descIndividual;
    i.VLR_DESCONTO = descIndividual;
    i.CHK_BONIFICADO = bonus;
    i.QUANTIDADE = 1;
    i.QTDE_LANCADA = 1;
    i.CST = QStringLiteral("00");
    return i;
}

// The total is passed in and not derived from the other amounts, so a test can create a difference
// between invoice and items.
NotaEntrada Nota(double mercadoria, double total, double desconto = 0, double frete = 0, double seguro = 0) {
    NotaEntrada n;
    n.VLR_MERCADORIA = mercadoria;
    n.VLR_TOTAL = total;
    n.VLR_DESCONTO = desconto;
    n.VLR_FRETE = frete;
    n.VLR_SEGURO = seguro;
    return n;
}

} // namespace

TEST(Valoracao, SessentaQuarentaComFreteEDescontos) {
    NotaEntrada n = Nota(100, 105, 5, 10);
    ItensEntrada itens{Item(60, 1), Item(40)};
    const ResultadoValoracao r = ValorizaItens(n, itens);
    // The invoice discount of 5 less the 1 already on an item leaves 4, split 60/40.
    EXPECT_NEAR(*itens[0].VLR_DESCONTO_GLOBAL, 2.40, 1e-9);
    EXPECT_NEAR(*itens[1].VLR_DESCONTO_GLOBAL, 1.60, 1e-9);
    EXPECT_NEAR(itens[0].Rateio, 6, 1e-9);
    EXPECT_NEAR(itens[1].Rateio, 4, 1e-9);
    // 60 - 1 - 2.40 + 6 of freight; the second item is 40 - 1.60 + 4.
    EXPECT_NEAR(itens[0].VLR_TOTAL, 62.60, 1e-9);
    EXPECT_NEAR(itens[1].VLR_TOTAL, 42.40, 1e-9);
    EXPECT_NEAR(r.ValorTotalItens, 105.00, 1e-9);
    EXPECT_EQ(r.nValorDiferenca, Currency());
    EXPECT_FALSE(n.VLR_BONIFICACAO.has_value());
    EXPECT_EQ(n.CHK_PEND_FIN, QStringLiteral("T"));
    EXPECT_EQ(TextoDiferenca(r.nValorDiferenca), QStringLiteral("R$0,00"));
}

TEST(Valoracao, DescontosDosItensAcimaDoDescontoDaNotaNaoGeramDescontoGlobal) {
    NotaEntrada n = Nota(100, 97, 2);
    ItensEntrada itens{Item(60, 2), Item(40, 1)};
    ValorizaItens(n, itens);
    // 2 - (2 + 1) would leave -1 to spread; it is held at 0, so the items keep just their own
    // discounts.
    EXPECT_EQ(*itens[0].VLR_DESCONTO_GLOBAL, 0);
    EXPECT_EQ(*itens[1].VLR_DESCONTO_GLOBAL, 0);
    EXPECT_NEAR(itens[0].VLR_TOTAL, 58, 1e-9);
    EXPECT_NEAR(itens[1].VLR_TOTAL, 39, 1e-9);
}

TEST(Valoracao, NotaSoDeBonificacaoEhValorizadaComoPagaESemPendencias) {
    NotaEntrada n = Nota(100, 110, 0, 10);
    ItensEntrada itens{Item(70, 0, true), Item(30, 0, true)};
    const ResultadoValoracao r = ValorizaItens(n, itens);
    ASSERT_TRUE(n.VLR_BONIFICACAO.has_value());
    // With nothing but bonus items the whole invoice total of 110 counts as bonus, freight
    // included, while TotalBonificado below adds up the read values, 100.
    EXPECT_EQ(*n.VLR_BONIFICACAO, 110);
    EXPECT_TRUE(n.CHK_PEND_FIN.isEmpty());
    EXPECT_TRUE(n.CHK_PEND_PCO.isEmpty());
    EXPECT_NEAR(itens[0].Rateio, 7, 1e-9);
    EXPECT_NEAR(itens[0].VLR_TOTAL, 77, 1e-9);
    EXPECT_NEAR(itens[1].VLR_TOTAL, 33, 1e-9);
    EXPECT_NEAR(r.TotalBonificado, 100, 1e-9);
}

TEST(Valoracao, ItemBonificadoEntreItensPagosFicaForaDoRateio) {
    // Freight 9 goes to the two paid items only (base 90), the bonus item keeps its read value.
    NotaEntrada n = Nota(100, 109, 0, 9);
    ItensEntrada itens{Item(60), Item(10, 0, true), Item(30)};
    itens[1].VLR_IPI = 2; // even taxes do not enter a bonus item among paid items
    const ResultadoValoracao r = ValorizaItens(n, itens);
    // 9 * 60 / 90; the paid items come to 66 and 33, and with the bonus 10 they reach 109.
    EXPECT_NEAR(itens[0].Rateio, 6, 1e-9);
    EXPECT_EQ(itens[1].Rateio, 0);
    EXPECT_NEAR(itens[1].VLR_TOTAL, 10, 1e-9);
    EXPECT_NEAR(itens[2].Rateio, 3, 1e-9);
    EXPECT_NEAR(*n.VLR_BONIFICACAO, 10, 1e-9);
    EXPECT_EQ(n.CHK_PEND_FIN, QStringLiteral("T"));
    EXPECT_NEAR(r.ValorTotalItens, 109, 1e-9);
}

TEST(Valoracao, Cst60NaoSomaOStAoCusto) {
    struct Caso {
        // The code is compared as text: the two-character 60 leaves the ST of 3 out, while 060
        // adds it just as 10 does.
        const char* cst;
        double esperado;
    } casos[] = {{"60", 50}, {"10", 53}, {"060", 53}};
    for (const Caso& c : casos) {
        NotaEntrada n = Nota(50, 53);
        ItensEntrada itens{Item(50)};
        itens[0].CST = QString::fromLatin1(c.cst);
        itens[0].VLR_ICMS_SUB = 3;
        ValorizaItens(n, itens);
        EXPECT_NEAR(itens[0].VLR_TOTAL, c.esperado, 1e-9) << c.cst;
    }
}

TEST(Valoracao, ItemQueNaoParticipaDoTotalSoSomaStEIpi) {
    NotaEntrada n = Nota(100, 100, 0, 10);
    ItensEntrada itens{Item(80), Item(20)};
    itens[1].INDICADOR_PARTICIPA = QStringLiteral("0");
    itens[1].VLR_ICMS_SUB = 1.5;
    itens[1].VLR_IPI = 0.5;
    const ResultadoValoracao r = ValorizaItens(n, itens);
    EXPECT_EQ(itens[1].Rateio, 0);
    // 20 + 1.5 + 0.5, without freight. The other item gets 10 * 80 / 100 = 8, so the remaining
    // share of 2 is not handed out.
    EXPECT_NEAR(itens[1].VLR_TOTAL, 22, 1e-9);
    EXPECT_NEAR(itens[0].VLR_TOTAL, 88, 1e-9);
    EXPECT_NEAR(r.ValorTotalItens, 88 + 2, 1e-9);
    EXPECT_NEAR(r.ValorDiferencaNota, -10, 1e-9);
    // The two differences have opposite signs: items minus invoice is 90 - 100, invoice minus
    // items is 10.
    EXPECT_EQ(r.nValorDiferenca, Currency::FromDouble(10));
}

TEST(Valoracao, IcmsDesoneradoAbateDiferencasAcimaDeTresCentavos) {
    struct Caso {
        double totalNota;
        double deson;
        // For 105.04 the difference of 5.04 is above three cents, so the 5 is taken off and 0.04
        // remains. Exactly 0.03 is left alone, and 103 shows that the result may turn negative: 3
        // - 5 = -2.
        double esperado;
    } casos[] = {{100.02, 5, 0.02}, {105.04, 5, 0.04}, {103, 5, -2}, {100.03, 5, 0.03}, {101, 0, 1}};
    for (const Caso& c : casos) {
        NotaEntrada n = Nota(100, c.totalNota);
        n.VLR_ICMS_DESON = c.deson;
        ItensEntrada itens{Item(100)};
        const ResultadoValoracao r = ValorizaItens(n, itens);
        EXPECT_EQ(r.nValorDiferenca, Currency::FromDouble(c.esperado)) << c.totalNota;
    }
    EXPECT_EQ(TextoDiferenca(Currency::FromDouble(0.05)), QStringLiteral("R$0,05"));
}

TEST(Valoracao, CustoUnitarioPelaQuantidadeLancadaEBaseZero) {
    NotaEntrada n = Nota(0, 0);
    ItensEntrada itens{Item(0), Item(12)};
    itens[1].QTDE_LANCADA = 24;
    itens[0].QTDE_LANCADA = 0;
    itens[0].VLR_CUSTO_UN = 7; // no division by zero: left as it was
    ValorizaItens(n, itens);
    // With a merchandise value of zero there is no base for a share, so the field stays without a
    // value instead of holding 0.
    EXPECT_FALSE(itens[0].VLR_DESCONTO_GLOBAL.has_value());
    EXPECT_EQ(itens[0].VLR_CUSTO_UN, 7);
    EXPECT_NEAR(itens[1].VLR_CUSTO_UN, 0.5, 1e-12);
}

TEST(Valoracao, SemItensNaoHaBonificacao) {
    NotaEntrada n = Nota(0, 10);
    ItensEntrada itens;
    const ResultadoValoracao r = ValorizaItens(n, itens);
    // An empty list must not pass for an invoice made up of bonus items alone.
    EXPECT_FALSE(n.VLR_BONIFICACAO.has_value());
    EXPECT_EQ(r.nValorDiferenca, Currency::FromDouble(10));
}

TEST(Formatos, NcmEArredondamentoContabil) {
    EXPECT_EQ(FormataNCM(QStringLiteral("22021000")), QStringLiteral("2202.10.00"));
    EXPECT_EQ(FormataNCM(QStringLiteral("2202.10.00")), QStringLiteral("2202.10.00"));
    // Short codes are filled with zeros on the left to eight digits before the dots go in.
    EXPECT_EQ(FormataNCM(QStringLiteral("123")), QStringLiteral("0000.01.23"));
    // Two decimals, ties to even on the scaled value.
    EXPECT_DOUBLE_EQ(ArredondaContabil(100.004), 100);
    // 0.125 is exact in binary, so 12.5 is a true tie and goes to the even 12; 37.5 goes to 38.
    EXPECT_DOUBLE_EQ(ArredondaContabil(0.125), 0.12);
    EXPECT_DOUBLE_EQ(ArredondaContabil(0.375), 0.38);
    EXPECT_DOUBLE_EQ(ArredondaContabil(-0.125), -0.12);
}
