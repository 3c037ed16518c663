/*
 * Tries LeArquivoRegular on real files, a link, a folder, a missing path and, on Unix, a pipe and
 * a device. An accepted file must come back byte for byte, and a refusal must arrive as
 * ErroLeitura with a text that names the reason.
 */
#include "common/arquivos.h"
#include "common/erro.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace tarvix::common;

namespace {
// Returns void because ASSERT_TRUE needs it; the file is closed on return, so a later read sees
// all the bytes.
void grava(const QString& arquivo, const QByteArray& bytes) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An empty result means the file was accepted, which fails the text checks below. Any other
// exception type passes through and fails the test.
QString erroAoLer(const QString& arquivo, qint64 limite) {
    try {
        LeArquivoRegular(arquivo, limite);
    } catch (const ErroLeitura& e) {
        return e.texto();
    }
    return {};
}
} // namespace

TEST(LeArquivoRegular, ReadsARegularFileUpToTheLimit) {
    QTemporaryDir dir;
    const QString dez = dir.filePath(QStringLiteral("dez.xml"));
    grava(dez, "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10, eleven are refused in the next
    // test.
    EXPECT_EQ(LeArquivoRegular(dez, 10), QByteArray("0123456789"));
    const QString vazio = dir.filePath(QStringLiteral("vazio.xml"));
    grava(vazio, {});
    EXPECT_EQ(LeArquivoRegular(vazio, 10), QByteArray());
    // A link to a regular file is that file.
    const QString link = dir.filePath(QStringLiteral("link.xml"));
    ASSERT_TRUE(QFile::link(dez, link));
    EXPECT_EQ(LeArquivoRegular(link, 10), QByteArray("0123456789"));
}

// Devices, pipes and folders never reach the reader (a pipe would block it, a device never ends), nor does
// anything above the limit.
TEST(LeArquivoRegular, RefusesWhatIsNotARegularFileOfAllowedSize) {
    QTemporaryDir dir;
    const QString grande = dir.filePath(QStringLiteral("onze.xml"));
    grava(grande, "01234567890");
    struct Caso {
        QString caminho;
        const char* trecho;
    };
    // Only fragments are compared, since the full text may include the temporary folder's path.
    std::vector<Caso> casos = {
        {grande, "onze.xml: o arquivo tem 11 bytes, mais que o limite de 10 bytes"},
        {dir.path(), ": é uma pasta, não um arquivo."},
        {dir.filePath(QStringLiteral("nao-existe.xml")), "nao-existe.xml: não foi possível abrir o arquivo"},
    };
#ifdef Q_OS_UNIX
    // Nothing ever writes to this pipe, so a reader that opened it in the usual blocking way would
    // hang here.
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    casos.push_back({fifo, "fifo.xml: não é um arquivo comum (dispositivo, pipe ou socket)"});
    if (QFile::exists(QStringLiteral("/dev/zero")))
        casos.push_back({QStringLiteral("/dev/zero"), "/dev/zero: não é um arquivo comum"});
#endif
    for (const Caso& c : casos) {
        const QString erro = erroAoLer(c.caminho, 10);
        EXPECT_TRUE(erro.contains(QString::fromUtf8(c.trecho)))
            << c.caminho.toStdString() << ": " << erro.toStdString();
    }
}
