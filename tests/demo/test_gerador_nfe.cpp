/*
 * Builds invoices in memory, lets GeraNFe turn them into totals, an access key and XML, then loads
 * that XML with CarregaTextXML and compares both sides. The generator's numbers are thus checked
 * against sums worked out here and against what the reader finds in the text. The first invoice
 * mixes four tax situations with freight, discount and IPI; the second has an issuer with CRT 1.
 */
#include "demo/gerador_nfe.h"
#include "nfe/chave_acesso.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"
#include "support/test_support.h"

using namespace tarvix;
using namespace tarvix::demo;

namespace {
// The ampersand and angle brackets in the description have to survive escaping and parsing.
// Discount and rates keep the defaults of ItemNFe until the caller sets them.
ItemNFe item(const char* cst, double q, double v) {
    ItemNFe i;
    i.cProd = QStringLiteral("P-%1").arg(QString::fromLatin1(cst));
    i.cEAN = QStringLiteral("SEM GTIN");
    i.xProd = QStringLiteral("PRODUTO & CIA <%1>").arg(QString::fromLatin1(cst));
    i.NCM = QStringLiteral("22021000");
    i.CFOP = QStringLiteral("5102");
    i.uCom = QStringLiteral("CX");
    i.qCom = q;
    i.vUnCom = v;
    i.CST = QString::fromLatin1(cst);
    return i;
}
} // namespace

TEST(GeradorNFe, ImpostosETotaisConferemNaLeitura) {
    NotaNFe n;
    n.dhEmi = QDateTime(QDate(2024, 6, 5), QTime(10, 30));
    n.nNF = 4321;
    n.cNF = 12345678;
    n.emitente.CNPJ = QStringLiteral("11222333000181");
    n.emitente.xNome = QStringLiteral("FORNECEDOR TESTE LTDA");
    n.emitente.UF = QStringLiteral("MG");
    n.emitente.cMun = QStringLiteral("3106200");
    n.destinatario.CNPJ = QStringLiteral("44019195000197");
    n.destinatario.xNome = QStringLiteral("LOJA");
    n.destinatario.UF = QStringLiteral("SP");
    ItemNFe a = item("00", 10, 10.0); // 100.00
    a.pICMS = 12;
    a.vDesc = 5;
    a.pIPI = 10;
    ItemNFe b = item("10", 4, 25.0); // 100.00
    b.pICMS = 12;
    b.pMVAST = 40;
    b.pICMSST = 18;
    ItemNFe c = item("20", 2, 50.0); // 100.00
    c.pICMS = 18;
    c.pRedBC = 33.33;
    ItemNFe d = item("60", 3, 10.0); // 30.00
    d.pisCofinsTributado = false;
    n.itens = {a, b, c, d};
    // Split over 330.00, this gives about 10.003 to each item of 100.00 and 3.001 to d. Rounded to
    // cents that is only 33.00, so the odd cent must land on some item.
    n.vFrete = 33.01;
    n.xPed = QStringLiteral("5001");
    const NFeGerada g = GeraNFe(n);
    EXPECT_TRUE(nfe::ChaveValida(g.chave));
    // Freight shares follow the item values and add up to the invoice's.
    EXPECT_DOUBLE_EQ(g.itens[0].vFrete + g.itens[1].vFrete + g.itens[2].vFrete + g.itens[3].vFrete, 33.01);
    EXPECT_DOUBLE_EQ(g.vProd, 330.0);
    // ICMS-ST of item b: (100 + share of freight) * 1.4 * 18% minus its own ICMS.
    const double baseB = 100 + g.itens[1].vFrete;
    // With a freight share of 10.00 the base is 110.00: 154.00 at 18% is 27.72, less 13.20 of own
    // ICMS, leaves 14.52. The tolerance allows one cent of rounding.
    EXPECT_NEAR(
        g.itens[1].vICMSST,
        std::round((std::round(baseB * 1.4 * 100) / 100 * 0.18 - std::round(baseB * 0.12 * 100) / 100) *
                   100) /
            100,
        0.011);
    EXPECT_NEAR(g.vNF, g.vProd - g.vDesc + g.vST + g.vFrete + g.vIPI, 1e-9);

    nfe::TNFe lida;
    nfe::CarregaTextXML(g.xml, lida);
    EXPECT_EQ(lida.Chave, g.chave);
    EXPECT_EQ(lida.NumeroNF, QStringLiteral("4321"));
    EXPECT_EQ(lida.Pedido, QStringLiteral("5001"));
    ASSERT_EQ(lida.ProdutoCount(), 4);
    EXPECT_DOUBLE_EQ(lida.ValorNF, g.vNF);
    EXPECT_DOUBLE_EQ(lida.ValorST, g.vST);
    // 10% of the full 100.00 of item a: neither its discount nor its freight share enters the IPI
    // base.
    EXPECT_DOUBLE_EQ(lida.ValorIPI, 10.0);
    EXPECT_EQ(lida.Produtos[0].Descricao, QStringLiteral("PRODUTO & CIA <00>"));
    // The ICMS base, unlike that of IPI, takes both: about 100 - 5 + 10 = 105.
    EXPECT_DOUBLE_EQ(lida.Produtos[0].ICMS_Valor_BC, 100 - 5 + g.itens[0].vFrete);
    EXPECT_DOUBLE_EQ(lida.Produtos[2].ICMS_Reducao_BC, 33.33);
    EXPECT_EQ(lida.Produtos[3].ICMS_CST, QStringLiteral("60"));
    EXPECT_GT(lida.Produtos[3].ICMS_Valor_ICMSST_Retido, 0);
    double soma = 0;
    for (const nfe::TProduto& p : lida.Produtos)
        soma += p.ValorTotal;
    EXPECT_DOUBLE_EQ(soma, lida.ValorProdutos);
}

TEST(GeradorNFe, SimplesNacional) {
    NotaNFe n;
    n.dhEmi = QDateTime(QDate(2024, 6, 5), QTime(10, 30));
    n.emitente.CNPJ = QStringLiteral("11222333000181");
    n.emitente.UF = QStringLiteral("SP");
    n.emitente.CRT = 1;
    n.destinatario.UF = QStringLiteral("SP");
    ItemNFe a = item("101", 1, 100);
    a.pCredSN = 2.56;
    n.itens = {a, item("102", 1, 50), item("500", 1, 10)};
    n.parcelas = 0;
    const NFeGerada g = GeraNFe(n);
    EXPECT_DOUBLE_EQ(g.vICMS, 0);
    // Just the items, 100 + 50 + 10: no tax is added on top.
    EXPECT_DOUBLE_EQ(g.vNF, 160);
    nfe::TNFe lida;
    nfe::CarregaTextXML(g.xml, lida);
    ASSERT_EQ(lida.ProdutoCount(), 3);
    EXPECT_EQ(lida.Produtos[0].ICMS_CST, QStringLiteral("101"));
    EXPECT_EQ(lida.Produtos[0].FLG_CSOSN, QStringLiteral("T"));
    EXPECT_EQ(lida.Produtos[2].ICMS_CST, QStringLiteral("500"));
    // Follows from parcelas being 0 above.
    EXPECT_EQ(lida.DuplicataCount(), 0);
}
