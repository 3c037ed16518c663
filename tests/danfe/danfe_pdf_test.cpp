/*
 * Checks what a finished DANFE contains: barcodes, field text, status marks, embedded fonts and
 * the file written to disk. Invoices come from NotaSintetica, the demo generator or sample files,
 * become a NotaDanfe through the reader, and are drawn by PdfDanfe or GravaPdfDanfe. The result is
 * judged from outside, by reading text, bars and fonts back out of the PDF with command-line
 * tools, and tests whose tools are absent skip themselves. Expected strings are often compared
 * after Compacto, because spacing and line breaks in extracted text depend on the layout.
 */
#include "apoio_pdf.h"
#include "common/erro.h"
#include "danfe/codigo_barras.h"
#include "danfe/danfe_formato.h"
#include "danfe/danfe_leitor.h"
#include "danfe/danfe_pdf.h"
#include "demo/gerador_nfe.h"
#include "nota_sintetica.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tarvix;
using namespace tarvix::danfe;
using teste::NotaSintetica;

namespace {
// Looks for pdftotext alone; tests that decode bars ask for zbarimg as well.
bool temPoppler() {
    return teste::TemFerramenta(QStringLiteral("pdftotext"));
}

// Gives the text in the default extraction mode. Tests that need a single page or painting order
// call TextoPdf themselves with its further arguments.
QString textoDe(const NotaSintetica& s) {
    return teste::TextoPdf(PdfDanfe(LeNotaDanfe(s.xml(), QStringLiteral("t"))));
}
} // namespace

// Works on the bar list itself, without a PDF, so it runs even where no external tool is
// installed. The 44 digits of the key pair up evenly, which lets set C carry the whole key: 24 x
// 11 + 13 = 277 modules.
TEST(DanfeBarras, ChaveNumericaEmCode128C) {
    const QString chave = NotaSintetica().chave();
    const CodigoBarras c = CodigoBarras128(chave);
    // Start C + 22 digit pairs + check = 24 symbols of 11 modules, stop of 13.
    EXPECT_EQ(c.modulos, 277);
    int escuros = 0;
    for (const auto& b : c.barras) {
        // Code 128 builds its symbols from bars and spaces of 1 to 4 modules. A wider bar here
        // would mean two bars had been merged, a zero width that one was lost.
        EXPECT_GE(b.largura, 1);
        EXPECT_LE(b.largura, 4);
        escuros += b.largura;
    }
    // Each Code 128 symbol has 3 bars (stop: 4) whose widths add up to an even number of modules.
    EXPECT_EQ(c.barras.size(), 24u * 3 + 4);
    // A sum of even numbers is even, so a single bar drawn one module too wide or too narrow shows
    // up here.
    EXPECT_EQ(escuros % 2, 0);
    EXPECT_FALSE(CodigoBarras128(QString()).valido());
}

TEST(DanfeBarras, CodigoDaPaginaDecodificaParaAChave) {
    if (!temPoppler() || !teste::TemFerramenta(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "pdftoppm/zbarimg ausentes";
    NotaSintetica s;
    s.itens = 120; // several sheets: the barcode repeats on each
    int folhas = 0;
    const QByteArray pdf = PdfDanfe(LeNotaDanfe(s.xml(), QStringLiteral("t")), {}, &folhas);
    ASSERT_GE(folhas, 2);
    // The first and last sheets stand for the rest. Comparing whole lists also demands that the
    // page holds exactly one readable code, not merely that the key is among them.
    for (int f : {1, folhas}) {
        const QStringList lidos = teste::CodigosLidos(pdf, f);
        EXPECT_EQ(lidos, QStringList{s.chave()}) << "folha " << f;
    }
}

TEST(DanfeBarras, ContingenciaEmFormularioDeSegurancaTemOsDadosDaNFe) {
    if (!temPoppler() || !teste::TemFerramenta(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "pdftoppm/zbarimg ausentes";
    NotaSintetica s;
    // Any tpEmis other than 1 makes NotaSintetica write dhCont and xJust, whose text is looked for
    // at the end of this test. With protocolo off there is no authorisation number, and a second
    // barcode with the contingency data is expected.
    s.tpEmis = QStringLiteral("5");
    s.protocolo = false;
    // The invoice's recipient, then one with an alphanumeric CNPJ: its letters go into the data and the bars.
    for (const QString& destinatario : {QString(), QStringLiteral("12ABC34501DE35")}) {
        SCOPED_TRACE(destinatario.toStdString());
        NotaDanfe n = LeNotaDanfe(s.xml(), QStringLiteral("t"));
        // The recipient is swapped in the parsed invoice, not in the XML, so the access key stays
        // the same in both rounds and only the contingency data changes. An empty string keeps the
        // CNPJ from the XML.
        if (!destinatario.isEmpty()) n.destinatario.documento = destinatario;
        ASSERT_TRUE(DadosNFeContingencia(n).contains(n.destinatario.documento));
        const QByteArray pdf = PdfDanfe(n);
        QStringList lidos = teste::CodigosLidos(pdf, 1);
        // The order in which the two codes are read from the page is not part of the check, so
        // both lists are sorted before they are compared.
        lidos.sort();
        QStringList esperados{s.chave(), DadosNFeContingencia(n)};
        esperados.sort();
        EXPECT_EQ(lidos, esperados);
        const QString t = teste::Compacto(teste::TextoPdf(pdf));
        EXPECT_TRUE(t.contains(QStringLiteral("DADOSDANF-E"))) << t.left(400).toStdString();
        // The same data must also be legible as text, printed in groups of four; Compacto on both
        // sides makes the gaps between groups irrelevant.
        EXPECT_TRUE(t.contains(teste::Compacto(EmGruposDeQuatro(DadosNFeContingencia(n)))));
        EXPECT_TRUE(t.contains(QStringLiteral("DANFEEMCONTINGÊNCIA")));
        EXPECT_TRUE(t.contains(QStringLiteral("FalhadecomunicacaocomaSEFAZ")));
    }
}

TEST(DanfeBarras, AmostraComCNPJAlfanumerico) {
    SKIP_SEM_AMOSTRAS();
    if (!temPoppler() || !teste::TemFerramenta(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "pdftoppm/zbarimg ausentes";
    const NotaDanfe n =
        LeArquivoDanfe(teste::Amostra(QStringLiteral("tests__fixtures__danfe__danfe_cnpj_alfanumerico.xml")));
    const QStringList lidos = teste::CodigosLidos(PdfDanfe(n), 1);
    // The expected key is the one the reader took from the sample, so this ties the bars to the
    // parsed invoice rather than to a fixed string.
    EXPECT_EQ(lidos, QStringList{n.chave});
}

// A signed demo invoice of a supplier with an alphanumeric CNPJ and the 2026 groups: the key with letters
// in the barcode (Code 128 switching sets) decodes whole, the CNPJ is printed masked, the reform's totals
// have their row. Wide letters make the widest key text.
TEST(DanfeBarras, NotaDaDemoDeFornecedorComCnpjAlfanumerico) {
    if (!temPoppler() || !teste::TemFerramenta(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "pdftoppm/zbarimg ausentes";
    // The first case mixes letters and digits, which forces changes of code set; the second is
    // built of W and M, the widest capitals, to strain the space for the key and the mask.
    const struct {
        const char* cnpj;
        const char* mascara;
    } casos[] = {{"12ABC34501DE35", "12.ABC.345/01DE-35"}, {"WMWMWMWM000106", "WM.WMW.MWM/0001-06"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cnpj);
        demo::NotaNFe n;
        n.dhEmi = QDateTime(QDate(2026, 9, 14), QTime(8, 0));
        n.nNF = 9001;
        n.cNF = 31415926;
        n.emitente = demo::FornecedorExemplo();
        n.emitente.CNPJ = QString::fromLatin1(c.cnpj);
        n.destinatario = demo::DestinatarioExemplo(QStringLiteral("11222333000181"));
        // Asks the generator for the IBS and CBS groups, without which totais.reforma and the
        // VALOR DA CBS row checked below would have nothing to show.
        n.ibsCbs = true;
        demo::ItemNFe it;
        it.cProd = QStringLiteral("A1");
        it.cEAN = QStringLiteral("SEM GTIN");
        it.xProd = QStringLiteral("PRODUTO DE TESTE");
        it.NCM = QStringLiteral("22021000");
        it.CFOP = QStringLiteral("6102");
        it.uCom = QStringLiteral("UN");
        // 100 units at 10 give the 1,000.00 on which the CBS expected below is worked out.
        it.qCom = 100;
        it.vUnCom = 10;
        it.pICMS = 12;
        n.itens.push_back(it);
        const demo::NFeGerada g = demo::GeraNFe(n);
        // In an access key the CNPJ follows two digits of state and four of year and month, so it
        // starts at index 6 and takes 14 characters. If the letters did not reach the key, the
        // barcode check would prove nothing about them.
        ASSERT_EQ(g.chave.mid(6, 14), n.emitente.CNPJ);
        const NotaDanfe d = LeNotaDanfe(g.xml, QStringLiteral("t"));
        EXPECT_TRUE(d.totais.reforma);
        const QByteArray pdf = PdfDanfe(d);
        EXPECT_EQ(teste::CodigosLidos(pdf, 1), QStringList{g.chave});
        const QString t = teste::Compacto(teste::TextoPdf(pdf));
        EXPECT_TRUE(t.contains(QString::fromLatin1(c.mascara))) << t.left(600).toStdString();
        // Letters are wider than digits: the key still shows whole.
        EXPECT_TRUE(t.contains(g.chave)) << t.left(600).toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("VALORDACBS"))) << t.left(600).toStdString();
        // The reader keeps the XML's decimal point; the comma appears only in the printed text,
        // which the next check looks at.
        EXPECT_EQ(d.totais.vCBS, QStringLiteral("9.00")); // 1,000.00 at 0.9%
        EXPECT_TRUE(t.contains(QStringLiteral("9,00")));
    }
}

TEST(DanfePdf, CamposPrincipaisNoTexto) {
    if (!temPoppler()) GTEST_SKIP() << "pdftotext ausente";
    NotaSintetica s;
    // Seven is the smallest count that includes an item with a different taxable unit, and it also
    // brings in item 3, whose lot text is expected below.
    s.itens = 7;
    const QString t = textoDe(s);
    const QString compacto = teste::Compacto(t);
    // Values here are in printed form, not as in the XML: nNF 123456 becomes 000.123.456, serie 1
    // becomes 001, modFrete 0 becomes "0 - Remetente" and the CNPJs gain their masks.
    const QStringList esperados = {
        QStringLiteral("DANFE"),
        EmGruposDeQuatro(s.chave()),
        QStringLiteral("Nº 000.123.456"),
        QStringLiteral("SÉRIE 001"),
        QStringLiteral("FOLHA 1/1"),
        QStringLiteral("DISTRIBUIDORA EXEMPLO DE ALIMENTOS LTDA"),
        QStringLiteral("12.345.678/0001-90"),
        QStringLiteral("MERCADO RECEBEDOR COMERCIO VAREJISTA LTDA"),
        QStringLiteral("98.765.432/0001-10"),
        QStringLiteral("135240001234567 - 10/06/2024 09:16:42"),
        QStringLiteral("VENDA DE MERCADORIA"),
        QStringLiteral("10/06/2024"),
        QStringLiteral("14:30:00"),
        QStringLiteral("TRANSPORTES RAPIDOS LTDA"),
        QStringLiteral("ABC1D23"),
        QStringLiteral("0 - Remetente"),
        QStringLiteral("Inf. contribuinte: Pedido 4711"),
        QStringLiteral("PRD-000007"),
        QStringLiteral("Lote L3 validade 12/2025"),
    };
    for (const QString& e : esperados)
        EXPECT_TRUE(compacto.contains(teste::Compacto(e))) << e.toStdString();
    // Item 7: quantity 8 boxes at 12.25, taxed as 96 units at 1.0208333333; both lines shown.
    for (const char* e : {"8,000", "12,25", "96,000", "1,0208333333", "98,00"})
        EXPECT_TRUE(t.contains(QString::fromLatin1(e))) << e;
    // An authorised production invoice must carry no mark; the Marcas test covers the opposite
    // cases.
    EXPECT_FALSE(t.contains(QStringLiteral("SEM VALOR FISCAL")));
    EXPECT_FALSE(t.contains(QStringLiteral("CANCELADA")));
}

TEST(DanfePdf, TodasAsDuplicatasAparecem) {
    if (!temPoppler()) GTEST_SKIP() << "pdftotext ausente";
    NotaSintetica s;
    s.duplicatas = 30; // four rows of six in the block, the rest in the additional data
    // Painting order keeps each instalment's caption beside its value.
    const QString t =
        teste::Compacto(teste::TextoPdf(PdfDanfe(LeNotaDanfe(s.xml(), QStringLiteral("t"))), 0, true));
    // An instalment may appear in either of two forms: the block prints its number after "Núm.",
    // the additional data puts "venc." after it. Finding one of them is enough.
    for (int d = 1; d <= 30; ++d) {
        const QString n = QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(t.contains(QStringLiteral("Núm.") + n) || t.contains(n + QStringLiteral("venc."))) << d;
    }
    // The block holds 4 x 6 = 24 instalments, so the overflow list has to begin with 025.
    EXPECT_TRUE(t.contains(QStringLiteral("Demaisduplicatas:025venc.")));
}

TEST(DanfePdf, ValorUnitarioLongoNaoEhCortado) {
    if (!temPoppler()) GTEST_SKIP() << "pdftotext ausente";
    QByteArray xml = NotaSintetica().xml();
    // Item 1 costs 3.5 + 1 x 1.25 = 4.75, written with ten decimals. Should the generator's
    // formula or format change, replace would silently do nothing, and this assertion stops the
    // test first.
    ASSERT_TRUE(xml.contains("<vUnCom>4.7500000000</vUnCom>"));
    xml.replace("<vUnCom>4.7500000000</vUnCom>", "<vUnCom>123456.1234567891</vUnCom>");
    const QString t = teste::TextoPdf(PdfDanfe(LeNotaDanfe(xml, QStringLiteral("t"))));
    // The text is searched as extracted, not compacted, so a value broken over two lines fails
    // just as a truncated one does.
    EXPECT_TRUE(t.contains(QStringLiteral("123.456,1234567891"))) << t.toStdString();
}

TEST(DanfePdf, Marcas) {
    if (!temPoppler()) GTEST_SKIP() << "pdftotext ausente";
    // xMotivo is left at its authorised default in every case, so the expected marks have to come
    // from tpAmb, protocolo and cStat. Without a protocol the XML has no cStat at all, hence the
    // empty one in that case.
    struct Caso {
        const char* nome;
        QString tpAmb;
        bool protocolo;
        QString cStat;
        QStringList presentes;
    } casos[] = {
        {"homologação",
         QStringLiteral("2"),
         true,
         QStringLiteral("100"),
         {QStringLiteral("SEM VALOR FISCAL"), QStringLiteral("HOMOLOGAÇÃO")}},
        {"sem protocolo",
         QStringLiteral("1"),
         false,
         QString(),
         {QStringLiteral("SEM VALOR FISCAL"), QStringLiteral("SEM PROTOCOLO DE AUTORIZAÇÃO")}},
        {"denegada", QStringLiteral("1"), true, QStringLiteral("302"), {QStringLiteral("DENEGADA")}},
        {"cancelada", QStringLiteral("1"), true, QStringLiteral("101"), {QStringLiteral("CANCELADA")}},
        {"rejeitada",
         QStringLiteral("1"),
         true,
         QStringLiteral("539"),
         {QStringLiteral("SEM VALOR FISCAL"), QStringLiteral("NÃO AUTORIZADA")}},
    };
    for (const Caso& c : casos) {
        NotaSintetica s;
        s.itens = 40; // marks on every sheet
        s.tpAmb = c.tpAmb;
        s.protocolo = c.protocolo;
        s.cStat = c.cStat;
        const QByteArray pdf = PdfDanfe(LeNotaDanfe(s.xml(), QStringLiteral("t")));
        const int paginas = teste::PaginasPdf(pdf);
        // With a single sheet the loop could not show that marks repeat on later ones.
        ASSERT_GE(paginas, 2);
        for (int p = 1; p <= paginas; ++p) {
            // Each page is read alone, so a mark on the first sheet cannot hide its absence from
            // another.
            const QString t = teste::TextoPdf(pdf, p, true);
            for (const QString& m : c.presentes)
                EXPECT_TRUE(t.contains(m)) << c.nome << " folha " << p << " " << m.toStdString();
        }
    }
}

TEST(DanfePdf, AmostraCanceladaEHomologacao) {
    SKIP_SEM_AMOSTRAS();
    if (!temPoppler()) GTEST_SKIP() << "pdftotext ausente";
    const QString canc = teste::TextoPdf(PdfDanfe(
        LeArquivoDanfe(teste::Amostra(QStringLiteral("examples__nfe__fixtures__cancelada_55_new.xml")))));
    EXPECT_TRUE(canc.contains(QStringLiteral("NF-e CANCELADA")));
    EXPECT_TRUE(canc.contains(QStringLiteral("135210128997350")));
    const QString hom = teste::TextoPdf(
        PdfDanfe(LeArquivoDanfe(teste::Amostra(QStringLiteral("samples__nota-homologacao.xml")))));
    EXPECT_TRUE(hom.contains(QStringLiteral("SEM VALOR FISCAL")));
    // infAdFisco and infCpl both belong in INFORMAÇÕES COMPLEMENTARES.
    const NotaDanfe g =
        LeArquivoDanfe(teste::Amostra(QStringLiteral("samples__exemplo-infAdFisco-infCpl-grandes.xml")));
    const QString tg = teste::Compacto(teste::TextoPdf(PdfDanfe(g)));
    // The beginning of one text and the end of the other are looked for, so the check fails if the
    // first is left out or the second is cut short.
    EXPECT_TRUE(tg.contains(teste::Compacto(g.infAdFisco.left(60))));
    EXPECT_TRUE(tg.contains(teste::Compacto(g.infCpl.right(40))));
}

TEST(DanfePdf, FonteLiberationSerifEmbutida) {
    if (!teste::TemFerramenta(QStringLiteral("pdffonts"))) GTEST_SKIP() << "pdffonts ausente";
    QTemporaryDir dir;
    const QString arq = dir.filePath(QStringLiteral("d.pdf"));
    GravaPdfDanfe(LeNotaDanfe(NotaSintetica().xml(), QStringLiteral("t")), arq);
    const QString fontes = QString::fromUtf8(teste::Executa(QStringLiteral("pdffonts"), {arq}));
    const QStringList linhas = fontes.split(QLatin1Char('\n')).filter(QStringLiteral("Liberation"));
    // pdffonts prints a row per font. With no Liberation row the loop below would pass without
    // checking anything, so an empty list has to fail here.
    ASSERT_FALSE(linhas.isEmpty()) << fontes.toStdString();
    for (const QString& l : linhas)
        EXPECT_TRUE(l.contains(QStringLiteral(" yes "))) << l.toStdString();
    EXPECT_TRUE(fontes.contains(QStringLiteral("LiberationSerif-Bold")));
}

TEST(DanfePdf, FalhaAoGravarNaoDeixaArquivo) {
    QTemporaryDir dir;
    // The parent folders do not exist, so the file cannot be created; the failure must reach the
    // caller as common::Erro.
    const QString arq = dir.filePath(QStringLiteral("sem-pasta/x/d.pdf"));
    EXPECT_THROW(GravaPdfDanfe(LeNotaDanfe(NotaSintetica().xml(), QStringLiteral("t")), arq), common::Erro);
    EXPECT_FALSE(QFile::exists(arq));
    // A good write replaces an older file whole.
    const QString bom = dir.filePath(QStringLiteral("d.pdf"));
    {
        // The inner scope closes the old file, and so flushes it, before GravaPdfDanfe writes over
        // the same path.
        QFile f(bom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("velho");
    }
    // The return value is the number of sheets, one for a single-item invoice.
    EXPECT_EQ(GravaPdfDanfe(LeNotaDanfe(NotaSintetica().xml(), QStringLiteral("t")), bom), 1);
    QFile f(bom);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
    // The folder may list only the PDF: no temporary file from this write and no trace of the
    // failed one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("d.pdf")});
}

// Text beyond the common Latin set: letters the face has (the document embeds a subset of its own) and a sign
// only another face has (the document is written by QPdfWriter, which takes it from that face). Either way
// every character comes back out of the PDF and the item's other columns stay in place.
TEST(DanfePdf, CaracteresForaDoConjuntoComum) {
    if (!temPoppler()) GTEST_SKIP() << "pdftotext ausente";
    const QString casos[] = {
        QStringLiteral("ŁÓDŹ ŒUVRE Ωmega ĞİŞ"),
        QStringLiteral("CAIXA ✓ CONFERIDA"),
    };
    for (const QString& descricao : casos) {
        NotaSintetica s;
        // The description goes through the XML and the reader like any other, so the characters
        // must survive parsing as well as drawing.
        s.xProdItem1 = descricao;
        const QString t = teste::Compacto(textoDe(s));
        EXPECT_TRUE(t.contains(teste::Compacto(descricao))) << t.left(2000).toStdString();
        // The item code and the issuer's name hold only common letters; they show that the unusual
        // ones did not spoil the text around them.
        EXPECT_TRUE(t.contains(teste::Compacto(QStringLiteral("PRD-000001")))) << descricao.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("DISTRIBUIDORAEXEMPLODEALIMENTOSLTDA")));
    }
}
