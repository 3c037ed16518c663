/*
 * Runs the built tarvix program as a separate process and checks what a user would see: exit
 * status, messages and the PDF files left on disk. Each test writes its XML files into a temporary
 * folder, mostly from NotaSintetica, and passes their paths to rodaTarvix. A batch goes on past a
 * bad input, so the tests look for both the complaints and the good PDFs, with status 1 for the
 * whole run.
 */
#include "apoio_pdf.h"
#include "nota_sintetica.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace tarvix;

namespace {
struct Resultado {
    int status = -1;
    QString saida, erro;
};

Resultado rodaTarvix(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"), args);
    const bool terminou = p.waitForFinished(120000);
    // A program that did not start, ran past two minutes or crashed gives -1, so it cannot pass
    // for the status 1 that the tests expect from a refusal.
    return {terminou && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// ASSERT macros need a void function, and a failure here leaves this helper but not the test that
// called it.
void grava(const QString& arq, const QByteArray& bytes) {
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool ehPdf(const QString& arq) {
    QFile f(arq);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}
} // namespace

TEST(DanfeCli, UmArquivoParaUmPdf) {
    QTemporaryDir dir;
    teste::NotaSintetica s;
    // Enough items to spill onto a second sheet, which the "(2 folhas)" message below confirms.
    s.itens = 45;
    const QString xml = dir.filePath(QStringLiteral("nota.xml"));
    grava(xml, s.xml());
    // The test does not create the folder "saida", so the program has to make it.
    const QString pdf = dir.filePath(QStringLiteral("saida/danfe.pdf"));
    const Resultado r = rodaTarvix({QStringLiteral("danfe"), xml, QStringLiteral("-o"), pdf});
    EXPECT_EQ(r.status, 0) << r.erro.toStdString();
    EXPECT_TRUE(ehPdf(pdf));
    EXPECT_TRUE(r.saida.contains(QStringLiteral("(2 folhas)"))) << r.saida.toStdString();
    // Without -o the PDF goes beside the XML.
    EXPECT_EQ(rodaTarvix({QStringLiteral("danfe"), xml}).status, 0);
    EXPECT_TRUE(ehPdf(dir.filePath(QStringLiteral("nota.pdf"))));
}

TEST(DanfeCli, VariosArquivosNumaPastaESemMeioPdfParaQuemNaoEhNFe) {
    QTemporaryDir dir;
    teste::NotaSintetica a, b;
    // A different invoice number, to tell later which of the two a.xml files ended up in which
    // PDF.
    b.nNF = QStringLiteral("777");
    grava(dir.filePath(QStringLiteral("a.xml")), a.xml());
    QDir().mkpath(dir.filePath(QStringLiteral("outra")));
    grava(dir.filePath(QStringLiteral("outra/a.xml")), b.xml()); // same name, other folder
    grava(
        dir.filePath(QStringLiteral("evento.xml")),
        "<?xml "
        "version=\"1.0\"?><procEventoNFe><evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento>"
        "</procEventoNFe>");
    // Cut off before its closing tags, so it fails as unreadable XML, while the event above is
    // well formed but of the wrong kind.
    grava(dir.filePath(QStringLiteral("quebrado.xml")), "<nfeProc><NFe><infNFe>");
    const QString saida = dir.filePath(QStringLiteral("pdfs"));
    const Resultado r =
        rodaTarvix({QStringLiteral("danfe"), dir.filePath(QStringLiteral("a.xml")),
                    dir.filePath(QStringLiteral("evento.xml")), dir.filePath(QStringLiteral("outra/a.xml")),
                    dir.filePath(QStringLiteral("quebrado.xml")),
                    dir.filePath(QStringLiteral("nao-existe.xml")), QStringLiteral("--saida"), saida});
    // One refused input is enough for status 1, even though two PDFs were made.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("evento.xml: o documento não é uma NF-e")))
        << r.erro.toStdString();
    EXPECT_TRUE(r.erro.contains(QStringLiteral("quebrado.xml: o XML não pode ser lido")))
        << r.erro.toStdString();
    EXPECT_TRUE(r.erro.contains(QStringLiteral("nao-existe.xml: arquivo não encontrado")))
        << r.erro.toStdString();
    QStringList pdfs = QDir(saida).entryList(QDir::Files);
    pdfs.sort();
    // The second a.xml gets the suffix "-2" instead of overwriting the first PDF. In the sorted
    // list "a-2.pdf" comes first because "-" sorts before ".".
    EXPECT_EQ(pdfs, (QStringList{QStringLiteral("a-2.pdf"), QStringLiteral("a.pdf")}));
    if (teste::TemFerramenta(QStringLiteral("pdftotext"))) {
        QFile f(QDir(saida).filePath(QStringLiteral("a-2.pdf")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The second input with that name took the suffix: 777 is printed as 000.000.777.
        EXPECT_TRUE(teste::TextoPdf(f.readAll()).contains(QStringLiteral("000.000.777")));
    }
}

TEST(DanfeCli, AjudaESemArquivos) {
    EXPECT_EQ(rodaTarvix({QStringLiteral("danfe")}).status, 1);
    const Resultado r = rodaTarvix({QStringLiteral("danfe"), QStringLiteral("--help")});
    // Asking for help is a success and goes to standard output, whereas the call without files
    // above fails.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.saida.contains(QStringLiteral("tarvix danfe ARQUIVO.xml")));
}

// Each refused input is told in plain words and gets no PDF; the good file beside them still gets its PDF.
TEST(DanfeCli, RecusaOQueNaoEhArquivoComumEXmlAninhadoDemais) {
    QTemporaryDir dir;
    QByteArray aninhado = teste::NotaSintetica().xml();
    // 300,000 nested elements inside an otherwise good invoice, so the depth alone causes the
    // refusal.
    aninhado.replace("<infAdic>",
                     "<infAdic>" + QByteArray("<a>").repeated(300000) + QByteArray("</a>").repeated(300000));
    grava(dir.filePath(QStringLiteral("aninhado.xml")), aninhado);
    grava(dir.filePath(QStringLiteral("boa.xml")), teste::NotaSintetica().xml());
    QStringList entradas{dir.filePath(QStringLiteral("aninhado.xml"))};
    QStringList esperados{QStringLiteral("aninhado.xml: o XML não pode ser lido (linha ")};
#ifdef Q_OS_UNIX
    // Opening a FIFO that has no writer blocks, so the kind of file has to be checked before it is
    // opened; otherwise the run would hang until the time limit of rodaTarvix.
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    entradas << fifo;
    esperados << fifo + QStringLiteral(": não é um arquivo comum (dispositivo, pipe ou socket)");
    // This device has no end, so reading it whole would not finish.
    if (QFile::exists(QStringLiteral("/dev/zero"))) {
        entradas << QStringLiteral("/dev/zero");
        esperados << QStringLiteral("/dev/zero: não é um arquivo comum");
    }
#endif
    // With several inputs -o names a folder; in the single-file test it named the PDF itself.
    const QString saida = dir.filePath(QStringLiteral("pdfs"));
    const Resultado r =
        rodaTarvix(QStringList{QStringLiteral("danfe")} << entradas << dir.filePath(QStringLiteral("boa.xml"))
                                                        << QStringLiteral("-o") << saida);
    EXPECT_EQ(r.status, 1);
    for (const QString& e : esperados)
        EXPECT_TRUE(r.erro.contains(e)) << e.toStdString() << "\n" << r.erro.toStdString();
    // The exact list also proves that no empty or partial PDF stays behind for a refused input.
    EXPECT_EQ(QDir(saida).entryList(QDir::Files), QStringList{QStringLiteral("boa.pdf")});
}
