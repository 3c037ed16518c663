#include "apoio_pdf.h"
#include "nota_sintetica.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace tarvix;

namespace {
struct Resultado {
    int status = -1;
    QString saida, erro;
};

Resultado rodaTarvix(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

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
    s.itens = 45;
    const QString xml = dir.filePath(QStringLiteral("nota.xml"));
    grava(xml, s.xml());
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
    b.nNF = QStringLiteral("777");
    grava(dir.filePath(QStringLiteral("a.xml")), a.xml());
    QDir().mkpath(dir.filePath(QStringLiteral("outra")));
    grava(dir.filePath(QStringLiteral("outra/a.xml")), b.xml()); // same name, other folder
    grava(
        dir.filePath(QStringLiteral("evento.xml")),
        "<?xml "
        "version=\"1.0\"?><procEventoNFe><evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento>"
        "</procEventoNFe>");
    grava(dir.filePath(QStringLiteral("quebrado.xml")), "<nfeProc><NFe><infNFe>");
    const QString saida = dir.filePath(QStringLiteral("pdfs"));
    const Resultado r =
        rodaTarvix({QStringLiteral("danfe"), dir.filePath(QStringLiteral("a.xml")),
                    dir.filePath(QStringLiteral("evento.xml")), dir.filePath(QStringLiteral("outra/a.xml")),
                    dir.filePath(QStringLiteral("quebrado.xml")),
                    dir.filePath(QStringLiteral("nao-existe.xml")), QStringLiteral("--saida"), saida});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("evento.xml: o documento não é uma NF-e")))
        << r.erro.toStdString();
    EXPECT_TRUE(r.erro.contains(QStringLiteral("quebrado.xml: o XML não pode ser lido")))
        << r.erro.toStdString();
    EXPECT_TRUE(r.erro.contains(QStringLiteral("nao-existe.xml: arquivo não encontrado")))
        << r.erro.toStdString();
    QStringList pdfs = QDir(saida).entryList(QDir::Files);
    pdfs.sort();
    EXPECT_EQ(pdfs, (QStringList{QStringLiteral("a-2.pdf"), QStringLiteral("a.pdf")}));
    if (teste::TemFerramenta(QStringLiteral("pdftotext"))) {
        QFile f(QDir(saida).filePath(QStringLiteral("a-2.pdf")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(teste::TextoPdf(f.readAll()).contains(QStringLiteral("000.000.777")));
    }
}

TEST(DanfeCli, AjudaESemArquivos) {
    EXPECT_EQ(rodaTarvix({QStringLiteral("danfe")}).status, 1);
    const Resultado r = rodaTarvix({QStringLiteral("danfe"), QStringLiteral("--help")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.saida.contains(QStringLiteral("tarvix danfe ARQUIVO.xml")));
}
