#include "apoio_pdf.h"
#include "common/erro.h"
#include "danfe/danfe_leitor.h"
#include "danfe/danfe_pdf.h"
#include "nfe/leitor_nfe.h"
#include "nota_sintetica.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tarvix;
using namespace tarvix::danfe;
using teste::NotaSintetica;

// A field far longer than the DANFE can show (a million characters, with or without blanks) is cut with
// the mark "…"; the rest of the invoice prints as usual and the sheets stay few.
TEST(DanfeEntradaRuim, CamposLongosSaoCortadosComMarca) {
    const QString semBrancos = QString(1000000, QLatin1Char('X'));
    const QString comBrancos = QStringLiteral("palavra ").repeated(125000);
    struct Caso {
        const char* campo;
        QString NotaSintetica::*texto;
    } casos[] = {
        {"xProd", &NotaSintetica::xProdItem1},
        {"infAdProd", &NotaSintetica::infAdProdItem1},
        {"infCpl", &NotaSintetica::infCpl},
        {"infAdFisco", &NotaSintetica::infAdFisco},
        {"xNome do emitente", &NotaSintetica::xNomeEmitente},
    };
    for (const Caso& c : casos) {
        for (const QString* longo : {&semBrancos, &comBrancos}) {
            const char* tipo = longo == &semBrancos ? "sem brancos" : "com brancos";
            NotaSintetica s;
            s.itens = 3;
            s.*c.texto = *longo;
            int folhas = 0;
            const QByteArray pdf = PdfDanfe(LeNotaDanfe(s.xml(), QStringLiteral("t")), {}, &folhas);
            // The additional data may continue on some sheets; an item never takes more than one.
            EXPECT_LE(folhas, 12) << c.campo << ", " << tipo;
            if (!teste::TemFerramenta(QStringLiteral("pdftotext"))) continue;
            const QString texto = teste::TextoPdf(pdf);
            EXPECT_TRUE(texto.contains(QChar(0x2026))) << c.campo << ", " << tipo;
            for (int i = 2; i <= 3; ++i)
                EXPECT_EQ(texto.count(teste::CodigoItemSintetico(i)), 1) << c.campo << ", " << tipo;
        }
    }
}

// 300,000 nested elements once overflowed the stack of the reader's searches.
TEST(DanfeEntradaRuim, AninhamentoProfundoEhRecusado) {
    QByteArray xml = NotaSintetica().xml();
    const int n = 300000;
    xml.replace("<infAdic>", "<infAdic>" + QByteArray("<a>").repeated(n) + QByteArray("</a>").repeated(n));
    for (bool comoTexto : {false, true}) {
        try {
            if (comoTexto)
                LeNotaDanfe(QString::fromUtf8(xml), QStringLiteral("nota"));
            else
                LeNotaDanfe(xml, QStringLiteral("nota"));
            ADD_FAILURE() << "aceito";
        } catch (const common::ErroLeitura& e) {
            EXPECT_TRUE(e.texto().startsWith(QStringLiteral("nota: o XML não pode ser lido (linha ")))
                << e.texto().toStdString();
            EXPECT_TRUE(e.texto().contains(QStringLiteral("elementos aninhados em mais de 64 níveis")))
                << e.texto().toStdString();
        }
    }
}

// Far beyond any real invoice, and still inside the file size limit: read by both readers and printed.
TEST(DanfeEntradaRuim, NotaDeVinteMilItensEhLidaEImpressa) {
    NotaSintetica s;
    s.itens = 20000;
    const QByteArray xml = s.xml();
    EXPECT_LT(xml.size(), nfe::TamanhoMaximoXml);
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("grande.xml"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    nfe::TNFe nota;
    ASSERT_TRUE(nfe::CarregaArquivoXML(arquivo, nota));
    EXPECT_EQ(nota.ProdutoCount(), 20000);
    const NotaDanfe n = LeArquivoDanfe(arquivo);
    ASSERT_EQ(n.itens.size(), 20000u);
    int folhas = 0;
    const QByteArray pdf = PdfDanfe(n, {}, &folhas);
    EXPECT_GT(folhas, 500);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
}
