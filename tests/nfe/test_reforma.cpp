// The tax reform's groups (IBS, CBS, IS) read into the model, from real 2026 invoices and from the demo.
#include "demo/gerador_nfe.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_json.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace tarvix;
using namespace tarvix::nfe;

namespace {

// Builds the invoice that the demo generator turns into XML in the tests below. Its two items
// differ in quantity (10 and 11, so 123.40 and 135.74 at 12.34 each) and in IPI (0 and 5), which
// makes a value read from the wrong item show up. Each call returns a new object, so a test may
// change its copy.
demo::NotaNFe notaComReforma() {
    demo::NotaNFe n;
    n.dhEmi = QDateTime(QDate(2026, 8, 20), QTime(10, 0));
    n.nNF = 77;
    n.cNF = 24681357;
    n.emitente = demo::FornecedorExemplo();
    // An issuer with letters in its CNPJ, so the same invoice also takes an alphanumeric number
    // through the XML and the access key.
    n.emitente.CNPJ = QStringLiteral("12ABC34501DE35");
    n.destinatario = demo::DestinatarioExemplo(QStringLiteral("11222333000181"));
    // This flag decides whether the tax reform's groups are written; NotaDaDemoEJson clears it to
    // get a document from before the reform.
    n.ibsCbs = true;
    for (int i = 0; i < 2; ++i) {
        demo::ItemNFe it;
        it.cProd = QStringLiteral("R%1").arg(i);
        it.cEAN = QStringLiteral("SEM GTIN");
        it.xProd = QStringLiteral("ITEM %1").arg(i);
        it.NCM = QStringLiteral("22021000");
        it.CFOP = QStringLiteral("6102");
        it.uCom = QStringLiteral("UN");
        it.qCom = 10 + i;
        it.vUnCom = 12.34;
        it.pICMS = 12;
        it.pIPI = i ? 5 : 0;
        n.itens.push_back(it);
    }
    return n;
}

} // namespace

TEST(Reforma, GruposDeAmostrasReais2026) {
    SKIP_SEM_AMOSTRAS();
    // A real invoice of July 2026 (non-incidence, zero values) and a real anonymised one with every group.
    TNFe lida;
    ASSERT_TRUE(CarregaArquivoXML(
        teste::Amostra(QStringLiteral("samples__35260632409620000175550010000047661421415064-procNFe.xml")),
        lida));
    // Asserted, not just expected: the loop below indexes Produtos by the table's item numbers
    // without a check of its own.
    ASSERT_EQ(lida.ProdutoCount(), 2);
    const TReformaNFe& real = lida.Reforma;
    const struct {
        int item;
        const char* cst;
        const char* classe;
        double vItem;
    } itens[] = {{0, "410", "410999", 19200.00}, {1, "410", "410999", 1669.00}};
    for (const auto& c : itens) {
        const TReformaItem& p = lida.Produtos[size_t(c.item)].Reforma;
        EXPECT_TRUE(p.IBSCBS.Informado);
        EXPECT_EQ(p.IBSCBS.CST, QLatin1String(c.cst));
        EXPECT_EQ(p.IBSCBS.cClassTrib, QLatin1String(c.classe));
        // ValorItem is optional, and dereferencing an empty one is undefined, so the test must
        // stop here when the value was not read.
        ASSERT_TRUE(p.ValorItem);
        EXPECT_DOUBLE_EQ(*p.ValorItem, c.vItem);
        EXPECT_FALSE(p.IS.Informado);
    }
    EXPECT_TRUE(real.TotalIBSCBS.Informado);
    // The group is present and its value is zero. Together with the line above, this keeps
    // "informed as 0" apart from "not informed".
    EXPECT_DOUBLE_EQ(real.TotalIBSCBS.ValorIBS, 0);
    ASSERT_TRUE(real.ValorNFTot);
    // The sum of the two items: 19200.00 + 1669.00 = 20869.00.
    EXPECT_DOUBLE_EQ(*real.ValorNFTot, 20869.00);

    TNFe modelo;
    ASSERT_TRUE(CarregaArquivoXML(
        teste::Amostra(QStringLiteral("tests__fixtures__danfe__nfe_reforma_tributaria.xml")), modelo));
    const TReformaNFe& t = modelo.Reforma;
    ASSERT_EQ(modelo.ProdutoCount(), 1);
    EXPECT_TRUE(modelo.ReformaInformada());
    const TIBSCBS& g = modelo.Produtos[0].Reforma.IBSCBS;
    const TImpostoSeletivo& is = modelo.Produtos[0].Reforma.IS;
    const TTotalIBSCBS& tot = t.TotalIBSCBS;
    // Each row pairs a value read with the one written in the sample; the name is printed on
    // failure. The figures do not add up: the totals hold 30 for vIBSUF and 40 for vIBSMun, yet
    // vIBS is 50. The reader must therefore keep what is written and not compute it. Item and
    // total also differ for the same element (vCBS 101 and 87.29), so a mix-up between the groups
    // fails.
    const struct {
        const char* nome;
        double lido;
        double esperado;
    } valores[] = {
        {"vBC", g.ValorBC, 800},
        {"pIBSUF", g.IBSUF.Aliquota, 2},
        {"gIBSUF/pDif", g.IBSUF.PercDiferimento, 1},
        {"gIBSUF/vDif", g.IBSUF.ValorDiferimento, 8},
        {"gIBSUF/vDevTrib", g.IBSUF.ValorDevolvido, 15},
        {"gIBSUF/pRedAliq", g.IBSUF.PercReducao, 1},
        {"gIBSUF/pAliqEfet", g.IBSUF.AliquotaEfetiva, 1.5},
        {"vIBSUF", g.IBSUF.Valor, 16},
        {"vIBSMun", g.IBSMun.Valor, 25},
        {"pCBS", g.CBS.Aliquota, 0.09},
        {"vCBS", g.CBS.Valor, 101},
        {"vBCIS", is.ValorBC, 3000},
        {"pIS", is.Aliquota, 5},
        {"pISEspec", is.AliquotaEspecifica, 2.5},
        {"qTrib", is.Quantidade, 4.75},
        {"vIS", is.Valor, 150},
        {"vBCIBSCBS", tot.ValorBC, 2000.50},
        {"tot gIBSUF/vDif", tot.IBSUF.ValorDiferimento, 4},
        {"tot gIBSUF/vDevTrib", tot.IBSUF.ValorDevolvido, 96},
        {"tot vIBSUF", tot.IBSUF.Valor, 30},
        {"tot vIBSMun", tot.IBSMun.Valor, 40},
        {"tot vIBS", tot.ValorIBS, 50},
        {"tot gIBS/vCredPres", tot.CredPresumidoIBS, 43.10},
        {"tot gCBS/vDif", tot.CBS.ValorDiferimento, 41.88},
        {"tot vCBS", tot.CBS.Valor, 87.29},
        {"tot gCBS/vCredPresCondSus", tot.CredPresumidoCondSusCBS, 1.20},
        {"ISTot/vIS", t.ValorIS.value_or(-1), 1000},
        {"vNFTot", t.ValorNFTot.value_or(-1), 5000},
    };
    // An optional that was not read entered the table as -1, which matches no expected value, so
    // it fails as a named row and the others are still checked.
    for (const auto& v : valores)
        EXPECT_DOUBLE_EQ(v.lido, v.esperado) << v.nome;
    EXPECT_EQ(g.CST, QStringLiteral("000"));
    EXPECT_EQ(g.cClassTrib, QStringLiteral("000001"));
    EXPECT_EQ(is.CST, QStringLiteral("000"));
    EXPECT_EQ(is.Unidade, QStringLiteral("KG"));
    // The old taxes are still what they were.
    EXPECT_DOUBLE_EQ(modelo.ValorNF, 164746.81);
}

// Compares the figures the generator reports in `g` with what the reader takes from the generated
// XML, then with the JSON made from that model. The same invoice without the groups follows as the
// contrary case.
TEST(Reforma, NotaDaDemoEJson) {
    const demo::NFeGerada g = demo::GeraNFe(notaComReforma());
    TNFe n;
    CarregaTextXML(g.xml, n);
    ASSERT_EQ(n.ProdutoCount(), 2);
    const TReformaNFe& r = n.Reforma;
    for (size_t k = 0; k < 2; ++k) {
        const TReformaItem& p = n.Produtos[k].Reforma;
        EXPECT_EQ(p.IBSCBS.CST, QStringLiteral("000"));
        EXPECT_DOUBLE_EQ(p.IBSCBS.ValorBC, g.itens[k].vBCIBSCBS);
        EXPECT_DOUBLE_EQ(p.IBSCBS.IBSUF.Aliquota, 0.1);
        EXPECT_DOUBLE_EQ(p.IBSCBS.IBSUF.Valor, g.itens[k].vIBSUF);
        EXPECT_DOUBLE_EQ(p.IBSCBS.CBS.Aliquota, 0.9);
        EXPECT_DOUBLE_EQ(p.IBSCBS.CBS.Valor, g.itens[k].vCBS);
        EXPECT_DOUBLE_EQ(p.ValorItem.value_or(-1), g.itens[k].custo);
        // The item's old values are untouched by the new group that follows them.
        EXPECT_DOUBLE_EQ(n.Produtos[k].ValorTotal, g.itens[k].vProd);
        // COFINS and IBSCBS both carry a CST. "000" here would mean that the later group had
        // overwritten the older tax.
        EXPECT_EQ(n.Produtos[k].COFINS_CST, QStringLiteral("01"));
    }
    // Guards the comparisons that follow: with a zero total they would also pass for a group that
    // was never read.
    EXPECT_GT(g.vCBS, 0);
    EXPECT_DOUBLE_EQ(r.TotalIBSCBS.CBS.Valor, g.vCBS);
    EXPECT_DOUBLE_EQ(r.TotalIBSCBS.ValorIBS, g.vIBS);
    EXPECT_DOUBLE_EQ(r.ValorNFTot.value_or(-1), g.vNF);
    // Both totals are compared with the same g.vNF, so in the demo's invoices the new taxes add
    // nothing to the invoice total.
    EXPECT_DOUBLE_EQ(n.ValorNF, g.vNF);
    EXPECT_EQ(n.Emitente.CNPJ, QStringLiteral("12ABC34501DE35"));
    // The key starts with two digits of state and four of year and month, so the fourteen
    // characters of the CNPJ begin at index 6.
    EXPECT_EQ(n.Chave.mid(6, 14), QStringLiteral("12ABC34501DE35"));

    const QJsonObject o = NFeParaJson(n);
    const QJsonObject item = o[QStringLiteral("Produtos")].toArray()[0].toObject();
    EXPECT_EQ(item[QStringLiteral("IBSCBS")].toObject()[QStringLiteral("cClassTrib")].toString(),
              QStringLiteral("000001"));
    EXPECT_DOUBLE_EQ(item[QStringLiteral("IBSCBS")]
                         .toObject()[QStringLiteral("CBS")]
                         .toObject()[QStringLiteral("Valor")]
                         .toDouble(),
                     g.itens[0].vCBS);
    // The key has to be there with a JSON null. A key left out would read as undefined, for which
    // isNull() is false.
    EXPECT_TRUE(item[QStringLiteral("IS")].isNull());
    EXPECT_DOUBLE_EQ(o[QStringLiteral("TotalIBSCBS")].toObject()[QStringLiteral("ValorIBS")].toDouble(),
                     g.vIBS);

    // A document before the reform: the groups are null, nothing else changes.
    demo::NotaNFe antiga = notaComReforma();
    // The only difference from the first invoice, so whatever changes in the result comes from the
    // missing groups.
    antiga.ibsCbs = false;
    TNFe a;
    CarregaTextXML(demo::GeraNFe(antiga).xml, a);
    EXPECT_FALSE(a.ReformaInformada());
    const QJsonObject oa = NFeParaJson(a);
    EXPECT_TRUE(oa[QStringLiteral("TotalIBSCBS")].isNull());
    EXPECT_TRUE(oa[QStringLiteral("ValorNFTot")].isNull());
    EXPECT_TRUE(oa[QStringLiteral("Produtos")].toArray()[0].toObject()[QStringLiteral("IBSCBS")].isNull());
}

// Groups a later layout adds, anywhere, are passed over; what is known is still read.
TEST(Reforma, GruposDesconhecidosNaoQuebramALeitura) {
    QString xml = demo::GeraNFe(notaComReforma()).xml;
    const struct {
        const char* antes;
        const char* novo;
    } insercoes[] = {
        {"<IBSCBS>", "<gFuturo><vX>1.00</vX><gY><z>2</z></gY></gFuturo>"},
        {"<gCBS>", "<gNovo><pCBS>99.00</pCBS></gNovo>"},
        {"<IBSCBSTot>", "<gMono><vIBSMono>0.42</vIBSMono></gMono>"},
        {"<vNFTot>", "<gTotalFuturo><vCBS>123.45</vCBS></gTotalFuturo>"},
        {"</imposto>", "<impostoNovo><v>1</v></impostoNovo>"},
    };
    // The insertions pile up in one text, so each position is searched in the XML as already
    // changed. indexOf() finds the first occurrence, which puts the additions inside an item into
    // the first of the two items only.
    for (const auto& c : insercoes) {
        const int p = int(xml.indexOf(QLatin1String(c.antes)));
        // indexOf() gives -1 for an absent marker; stopping here keeps a case from passing without
        // its group having been inserted.
        ASSERT_GE(p, 0) << c.antes;
        xml.insert(p, QLatin1String(c.novo));
    }
    TNFe n;
    ASSERT_NO_THROW(CarregaTextXML(xml, n));
    ASSERT_EQ(n.ProdutoCount(), 2);
    const TReformaNFe& r = n.Reforma;
    // The added gNovo holds a pCBS of 99.00 just before the real gCBS. Getting 0.9 shows that an
    // element counts by the group it stands in, not by its name alone.
    EXPECT_DOUBLE_EQ(n.Produtos[0].Reforma.IBSCBS.CBS.Aliquota, 0.9);
    EXPECT_GT(r.TotalIBSCBS.CBS.Valor, 0);
    // The same trap in the totals: gTotalFuturo brings a vCBS of 123.45 outside IBSCBSTot.
    EXPECT_NE(r.TotalIBSCBS.CBS.Valor, 123.45);
}

TEST(Reforma, TarvixLerMostraOsGrupos) {
    SKIP_SEM_AMOSTRAS();
    QProcess p;
    p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"),
            {QStringLiteral("ler"),
             teste::Amostra(QStringLiteral("samples__exemplo-infAdFisco-infCpl-grandes.xml"))});
    // Also false when the program cannot be started, so the exit code below is read only from a
    // run that ended.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // Output that is not JSON gives an empty object, whose numbers read as 0 and fail the
    // comparisons with the totals.
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonObject tot = o[QStringLiteral("TotalIBSCBS")].toObject();
    EXPECT_DOUBLE_EQ(tot[QStringLiteral("ValorIBS")].toDouble(), 6.28);
    EXPECT_DOUBLE_EQ(tot[QStringLiteral("CBS")].toObject()[QStringLiteral("Valor")].toDouble(), 56.54);
    EXPECT_DOUBLE_EQ(o[QStringLiteral("ValorNFTot")].toDouble(), 6633.59);
    const QJsonObject item = o[QStringLiteral("Produtos")].toArray()[0].toObject();
    EXPECT_EQ(item[QStringLiteral("IBSCBS")].toObject()[QStringLiteral("CST")].toString(),
              QStringLiteral("410"));
    EXPECT_DOUBLE_EQ(item[QStringLiteral("ValorItem")].toDouble(), 5.00);
}
