/*
 * Checks how a DANFE spreads over sheets: how many it takes, and that items and long additional
 * text go on from one sheet to the next without loss, repetition or disorder. Synthetic invoices
 * go from NotaSintetica's XML through LeNotaDanfe to PdfDanfe, which also reports the sheet count;
 * pdftotext then gives the text back, split by page for confereItens. Sample files enter through
 * LeArquivoDanfe instead. Tests that read the printed text skip when pdftotext is missing.
 */
#include "apoio_pdf.h"
#include "danfe/danfe_leitor.h"
#include "danfe/danfe_pdf.h"
#include "nota_sintetica.h"
#include "support/test_support.h"

using namespace tarvix;
using namespace tarvix::danfe;
using teste::NotaSintetica;

namespace {
struct Pdf {
    QByteArray bytes;
    int folhas = 0;
    QStringList paginas; // text of each page
};

// Without pdftotext, paginas stays empty while bytes and folhas are still filled, so a caller that
// reads the text must skip first.
Pdf gera(const NotaSintetica& s) {
    Pdf r;
    r.bytes = PdfDanfe(LeNotaDanfe(s.xml(), QStringLiteral("teste")), {}, &r.folhas);
    if (teste::TemFerramenta(QStringLiteral("pdftotext"))) {
        // pdftotext ends each page with a form feed, which leaves an empty piece after the last
        // one. A blank final sheet is dropped as well, and confereItens then sees fewer pages than
        // folhas.
        r.paginas = teste::TextoPdf(r.bytes).split(QLatin1Char('\f'));
        while (!r.paginas.isEmpty() && r.paginas.last().trimmed().isEmpty())
            r.paginas.removeLast();
    }
    return r;
}

// Every item is printed once, whole, in order, and each sheet says "FOLHA i/N".
void confereItens(const Pdf& pdf, int itens) {
    ASSERT_EQ(pdf.paginas.size(), pdf.folhas);
    for (int p = 0; p < pdf.folhas; ++p)
        EXPECT_TRUE(pdf.paginas[p].contains(QStringLiteral("FOLHA %1/%2").arg(p + 1).arg(pdf.folhas)))
            << "folha " << p + 1;
    int paginaAnterior = 0;
    for (int i = 1; i <= itens; ++i) {
        // The number has six digits, so one code is never found inside another: PRD-000001 does
        // not match in PRD-000010.
        const QString cod = teste::CodigoItemSintetico(i);
        int pagina = -1, vezes = 0;
        for (int p = 0; p < pdf.paginas.size(); ++p) {
            const int n = int(pdf.paginas[p].count(cod));
            if (n) pagina = p;
            vezes += n;
        }
        ASSERT_EQ(vezes, 1) << cod.toStdString();
        // Equality is fine, since items share a page; a lower page means the order was lost.
        ASSERT_GE(pagina, paginaAnterior) << cod.toStdString();
        paginaAnterior = pagina;
    }
}
} // namespace

TEST(DanfePaginas, QuantidadeDeFolhasPorNumeroDeItens) {
    if (!teste::TemFerramenta(QStringLiteral("pdftotext"))) GTEST_SKIP() << "pdftotext ausente";
    struct Caso {
        int itens;
        // These counts follow from the layout, so a change in row height or margins moves them:
        // 1000 items on 29 sheets is about 34 a sheet.
        int folhas;
    } casos[] = {{1, 1}, {30, 2}, {200, 7}, {1000, 29}};
    for (const Caso& c : casos) {
        NotaSintetica s;
        s.itens = c.itens;
        const Pdf pdf = gera(s);
        EXPECT_EQ(pdf.folhas, c.folhas) << c.itens << " itens";
        EXPECT_EQ(teste::PaginasPdf(pdf.bytes), pdf.folhas);
        confereItens(pdf, c.itens);
    }
}

TEST(DanfePaginas, InformacoesComplementaresLongasContinuamEmOutrasFolhas) {
    if (!teste::TemFerramenta(QStringLiteral("pdftotext"))) GTEST_SKIP() << "pdftotext ausente";
    QStringList palavras;
    // Zero padding keeps any word from being part of another. 3000 words of 7 characters plus 2999
    // spaces make 23,999 characters.
    for (int i = 1; i <= 3000; ++i)
        palavras.append(QStringLiteral("obs%1").arg(i, 4, 10, QLatin1Char('0')));
    // Few items leave room for text on the first sheet; with 60 the item table alone needs more
    // than one.
    for (int itens : {3, 60}) {
        NotaSintetica s;
        s.itens = itens;
        s.infCpl = palavras.join(QLatin1Char(' '));
        const Pdf pdf = gera(s);
        EXPECT_GE(pdf.folhas, 3) << itens;
        confereItens(pdf, itens);
        // All the text, each word once and in order, the rest under "CONTINUAÇÃO".
        const QString tudo = pdf.paginas.join(QLatin1Char('\n'));
        qsizetype pos = 0;
        for (const QString& w : palavras) {
            const qsizetype p = tudo.indexOf(w, pos);
            ASSERT_GE(p, 0) << w.toStdString() << " ausente ou fora de ordem (" << itens << " itens)";
            ASSERT_EQ(tudo.count(w), 1) << w.toStdString();
            // The next search starts at this word, so a word printed before its predecessor is not
            // found and p is -1.
            pos = p;
        }
        EXPECT_TRUE(
            pdf.paginas.last().contains(QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES")));
        EXPECT_TRUE(pdf.paginas.last().contains(QStringLiteral("obs3000")));
    }
}

TEST(DanfePaginas, PoucoTextoACrescentarCabeNaPrimeiraFolha) {
    // A text a little longer than the box uses the room the few items leave instead of a new sheet.
    QStringList palavras;
    // 250 words and their spaces come to 2141 characters.
    for (int i = 1; i <= 250; ++i)
        palavras.append(QStringLiteral("texto%1").arg(i));
    NotaSintetica s;
    s.itens = 2;
    s.infCpl = palavras.join(QLatin1Char(' '));
    int folhas = 0;
    PdfDanfe(LeNotaDanfe(s.xml(), QStringLiteral("t")), {}, &folhas);
    EXPECT_EQ(folhas, 1);
}

TEST(DanfePaginas, AmostrasDeVariasFolhas) {
    SKIP_SEM_AMOSTRAS();
    if (!teste::TemFerramenta(QStringLiteral("pdftotext"))) GTEST_SKIP() << "pdftotext ausente";
    struct Caso {
        const char* arquivo;
        int itens;
    } casos[] = {
        {"Santana__35190755773964000164550020001169151378998522-NFe.xml", 57},
        {"tests__arquivos__arquivo-xml.xml", 39},
        {"spec__fixtures__nfe__v3.10__with_three_pages.xml", 50},
        {"tests__fixtures__danfe__nfe_additional_info_continuation_in_next_page.xml", 6},
    };
    for (const Caso& c : casos) {
        const NotaDanfe n = LeArquivoDanfe(teste::Amostra(QString::fromLatin1(c.arquivo)));
        ASSERT_EQ(int(n.itens.size()), c.itens) << c.arquivo;
        int folhas = 0;
        const QByteArray pdf = PdfDanfe(n, {}, &folhas);
        EXPECT_GE(folhas, 2) << c.arquivo;
        // Every item code shows up; codes may repeat across items, so count per distinct code.
        const QString texto = teste::Compacto(teste::TextoPdf(pdf));
        for (const ItemDanfe& it : n.itens)
            EXPECT_TRUE(texto.contains(teste::Compacto(it.cProd)))
                << c.arquivo << " " << it.cProd.toStdString();
        for (int f = 1; f <= folhas; ++f)
            EXPECT_TRUE(texto.contains(QStringLiteral("FOLHA%1/%2").arg(f).arg(folhas))) << c.arquivo;
    }
}
