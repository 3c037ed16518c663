/*
 * Feeds empty, malformed, oversized and damaged XML to the invoice readers and expects each input
 * to be read or refused with ErroLeitura, not to crash or hang. The input starts as a fixture, a
 * literal or a file built in a temporary folder, and goes in as a path, as text or as raw bytes.
 * Message checks compare fragments, because the full text also holds names and positions. Limits
 * are tried on both sides: 64 and 65 levels, 50 MB and one byte more.
 */
#include "common/erro.h"
#include "nfe/leitor_nfe.h"
#include "nfe/xml_plano.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace tarvix::nfe;
using tarvix::common::ErroLeitura;
using tarvix::teste::Dado;

namespace {
// Callers take an empty result as "not refused". A false return from CarregaArquivoXML is dropped
// here, so a missing file gives empty too; any other exception type passes through and fails the
// test.
QString erroDe(const QString& arquivo) {
    try {
        TNFe n;
        CarregaArquivoXML(arquivo, n);
    } catch (const ErroLeitura& e) {
        return e.texto();
    }
    return {};
}
} // namespace

TEST(EntradaRuim, ClearPortugueseErrorNamingFileLineAndColumn) {
    struct Caso {
        const char* arquivo;
        const char* trecho;
    } casos[] = {
        {"xml_invalido/vazio.xml", "vazio.xml: o arquivo está vazio"},
        {"xml_invalido/mal_formado.xml", "mal_formado.xml: XML inválido na linha 6, coluna"},
        {"xml_invalido/texto.xml", "texto.xml: XML inválido na linha 1, coluna 1"},
        {"xml_invalido/evento_cce.xml", "não é uma NF-e (elemento raiz \"procEventoNFe\")"},
        {"xml_invalido/billion_laughs.xml", "declarações DTD não são aceitas"},
    };
    for (const auto& c : casos) {
        // The fragments hold accented letters and need fromUtf8; the file names are plain ASCII.
        const QString erro = erroDe(Dado(QString::fromLatin1(c.arquivo)));
        EXPECT_TRUE(erro.contains(QString::fromUtf8(c.trecho))) << c.arquivo << ": " << erro.toStdString();
    }
}

TEST(EntradaRuim, TruncatedAndBrokenTexts) {
    const char* textos[] = {
        "<nfeProc><NFe><infNFe><ide><nNF>1</nNF>", // cut off
        "<nfeProc><NFe></nfeProc>",                // mismatch
        "<nfeProc>&foo;</nfeProc>",                // unknown entity
        "<nfeProc><a b='1' b='2'/></nfeProc>",     // repeated attribute
        "<?xml version=\"1.0\" encoding=\"EBCDIC-XYZ\"?><nfeProc/>",
        "<nfeProc></nfeProc><outro/>",
    };
    for (const char* t : textos) {
        TNFe n;
        EXPECT_THROW(CarregaTextXML(QString::fromLatin1(t), n), ErroLeitura) << t;
    }
}

TEST(EntradaRuim, EntityBombFailsFast) {
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_FALSE(erroDe(Dado(QStringLiteral("xml_invalido/billion_laughs.xml"))).isEmpty());
    EXPECT_LT(relogio.elapsed(), 5000); // a guard against hanging, not a speed target
}

// Truncated, flipped and spliced copies of a real invoice: each one reads or is refused with ErroLeitura.
TEST(EntradaRuim, DamagedCopiesNeverCrash) {
    const QByteArray original = tarvix::teste::LeDado(QStringLiteral("nfe/nota_completa.xml"));
    ASSERT_FALSE(original.isEmpty());
    // The fixed seed gives the same 400 damaged copies on every run, so a failure can be repeated.
    quint32 estado = 12345;
    auto proximo = [&estado](quint32 limite) {
        estado = estado * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. `limite` must not be zero.
        return (estado >> 8) % limite;
    };
    // 0xff can't occur in UTF-8 and 0xc3 opens a two-byte sequence, so both break the encoding,
    // not just the markup. The braces add no terminator: sizeof is exactly the eleven choices.
    const char lixo[] = {'<', '>', '&', '/', '"', '=', '\0', '\xff', '\xc3', ' ', 'x'};
    for (int i = 0; i < 400; ++i) {
        QByteArray x = original;
        switch (i % 4) {
        case 0:
            // The new length runs from 0 to size - 1, so at least one byte is lost and the copy
            // may end up empty.
            x.truncate(int(proximo(quint32(x.size()))));
            break;
        case 1:
            for (int k = 0; k < 5; ++k)
                x[int(proximo(quint32(x.size())))] = lixo[proximo(sizeof lixo)];
            break;
        case 2: {
            const int de = int(proximo(quint32(x.size()))), ate = int(proximo(quint32(x.size())));
            // Up to 200 bytes from another place are spliced in; mid() gives fewer when `ate` is
            // near the end.
            x.insert(de, original.mid(ate, 200));
            break;
        }
        default:
            x.remove(int(proximo(quint32(x.size()))), int(proximo(300)));
        }
        // Two separate try blocks, so that a refusal by the text reader doesn't skip the byte
        // reader. They see different input: fromUtf8 turns invalid bytes into replacement
        // characters, while AchataXml gets them raw.
        try {
            TNFe n;
            CarregaTextXML(QString::fromUtf8(x), n);
        } catch (const ErroLeitura&) {
        }
        try {
            DocumentoPlano d = AchataXml(x, QStringLiteral("copia"));
            (void)d;
        } catch (const ErroLeitura&) {
        }
    }
}

namespace {
// The complete invoice with `niveis` elements nested one in another inside infAdic.
QByteArray notaAninhada(int niveis) {
    QByteArray x = tarvix::teste::LeDado(QStringLiteral("nfe/nota_completa.xml"));
    const qsizetype p = x.indexOf("<infAdic>");
    if (p < 0) return {};
    // 9 is the length of the infAdic opening tag, so the nested elements land just inside it.
    x.insert(p + 9, QByteArray("<a>").repeated(niveis) + QByteArray("</a>").repeated(niveis));
    return x;
}

// `niveis` levels counting the document element.
QByteArray aninhado(int niveis) {
    return QByteArray("<a>").repeated(niveis) + "x" + QByteArray("</a>").repeated(niveis);
}

// Returns void because ASSERT_TRUE needs it. The file is closed, and so flushed, when `f` goes out
// of scope, before the caller reads it.
void gravaArquivo(const QString& arquivo, const QByteArray& bytes) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// 300,000 nested elements (2 MB) once crashed a recursive reader; every road in is refused up front.
TEST(EntradaRuim, DeepNestingIsRefusedOnEveryRoad) {
    const QByteArray xml = notaAninhada(300000);
    ASSERT_FALSE(xml.isEmpty());
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("aninhada.xml"));
    gravaArquivo(arquivo, xml);
    const QString esperado = QStringLiteral("o XML não pode ser lido (linha ");
    const QString motivo = QStringLiteral("elementos aninhados em mais de 64 níveis");
    // ADD_FAILURE is reached when `le` returns without throwing. It doesn't end the test, so the
    // remaining roads are still tried.
    auto confere = [&](const char* via, auto&& le) {
        try {
            le();
            ADD_FAILURE() << via << ": aceito";
        } catch (const ErroLeitura& e) {
            EXPECT_TRUE(e.texto().contains(esperado) && e.texto().contains(motivo))
                << via << ": " << e.texto().toStdString();
        }
    };
    confere("texto do banco", [&] {
        TNFe n;
        CarregaTextXML(QString::fromUtf8(xml), n);
    });
    confere("arquivo", [&] {
        TNFe n;
        CarregaArquivoXML(arquivo, n);
    });
    confere("linhas --ini", [&] { LinhasPlanasArquivo(arquivo); });
    confere("bytes", [&] { AchataXml(xml, QStringLiteral("x")); });
}

TEST(EntradaRuim, NestingLimitIs64Levels) {
    EXPECT_EQ(NiveisMaximosXml, 64);
    EXPECT_NO_THROW(AchataXml(aninhado(NiveisMaximosXml), QStringLiteral("x")));
    EXPECT_THROW(AchataXml(aninhado(NiveisMaximosXml + 1), QStringLiteral("x")), ErroLeitura);
    // The real invoices go about ten levels deep.
    EXPECT_NO_THROW(
        AchataXml(tarvix::teste::LeDado(QStringLiteral("nfe/nota_completa.xml")), QStringLiteral("x")));
}

// Above the size limit a file is refused unread; at the limit it is read (sparse files: no disk is used).
TEST(EntradaRuim, SizeLimitIs50MB) {
    EXPECT_EQ(TamanhoMaximoXml, 50ll * 1024 * 1024);
    QTemporaryDir dir;
    const QString grande = dir.filePath(QStringLiteral("grande.xml"));
    const QString limite = dir.filePath(QStringLiteral("cinquenta.xml"));
    {
        // The inner block closes both files before they are read.
        QFile g(grande), l(limite);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly) && g.resize(TamanhoMaximoXml + 1));
        ASSERT_TRUE(l.open(QIODevice::WriteOnly) && l.resize(TamanhoMaximoXml));
    }
    const QString acima = erroDe(grande);
    EXPECT_TRUE(acima.contains(QStringLiteral("mais que o limite de 52428800 bytes (50 MB)")))
        << acima.toStdString();
    // Read whole, then refused for the zeros it holds, not for its size.
    const QString noLimite = erroDe(limite);
    EXPECT_FALSE(noLimite.isEmpty());
    // The message may carry the file name, so the file is called cinquenta.xml: a name with
    // "limite" in it would fail this check.
    EXPECT_FALSE(noLimite.contains(QStringLiteral("limite"))) << noLimite.toStdString();
}
