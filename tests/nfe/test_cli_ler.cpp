/*
 * Runs the built tarvix program as a child process and checks its ler command from outside, by
 * exit status and standard output. roda starts the program and hands back both; the tests parse
 * the output as JSON, or compare plain text for --ini and --help. One file gives an object and
 * several give an array, in which a file that fails takes an entry with erro and arquivo while the
 * others are still read.
 */
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using tarvix::teste::Dado;

namespace {
struct Resultado {
    // Stays -1 when the child did not start, crashed or ran out of time, so it cannot be mistaken
    // for the 0 or 1 the tests expect.
    int status = -1;
    QByteArray saida;
};

Resultado roda(const QStringList& args, bool memoriaLimitada = false) {
    QProcess p;
#ifdef Q_OS_UNIX
    if (memoriaLimitada)
        p.setChildProcessModifier([] {
            // Runs in the child before it executes the program, so the limit binds tarvix and not
            // the test process. Both limits are 2 GiB; the cast comes before the shift because 2
            // << 30 does not fit in a 32-bit int.
            const rlimit r{rlim_t(2) << 30, rlim_t(2) << 30};
            ::setrlimit(RLIMIT_AS, &r);
        });
#else
    Q_UNUSED(memoriaLimitada);
#endif
    p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"), args);
    // The wait gives up after 60 seconds; leaving the function then destroys p, which kills a
    // child still running.
    const bool terminou = p.waitForFinished(60000);
    return {terminou && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput()};
}
} // namespace

TEST(CliLer, OneFileGivesAnObjectSeveralAnArray) {
    const Resultado um = roda({QStringLiteral("ler"), Dado(QStringLiteral("nfe/nota_completa.xml"))});
    EXPECT_EQ(um.status, 0);
    const QJsonObject o = QJsonDocument::fromJson(um.saida).object();
    EXPECT_EQ(o[QStringLiteral("Chave")].toString(),
              QStringLiteral("35230511222333000181550010000007771123456787"));
    EXPECT_EQ(o[QStringLiteral("DataEmissao")].toString(), QStringLiteral("2023-05-17"));
    EXPECT_DOUBLE_EQ(o[QStringLiteral("ValorNF")].toDouble(), 421.10);
    EXPECT_EQ(o[QStringLiteral("Produtos")].toArray()[1].toObject()[QStringLiteral("FLG_CSOSN")].toString(),
              QStringLiteral("T"));
    // The fallback -1 tells a real 0 from a value that is missing or not a number.
    EXPECT_EQ(o[QStringLiteral("Emitente")]
                  .toObject()[QStringLiteral("Endereco")]
                  .toObject()[QStringLiteral("Numero")]
                  .toInt(-1),
              0);
    EXPECT_EQ(o[QStringLiteral("Duplicatas")].toArray().size(), 3);

    const Resultado varios = roda({QStringLiteral("ler"), Dado(QStringLiteral("nfe/exemplo_trabalhado.xml")),
                                   Dado(QStringLiteral("xml_invalido/mal_formado.xml"))});
    // One unreadable file is enough for status 1, yet the good file before it is still in the
    // array.
    EXPECT_EQ(varios.status, 1);
    const QJsonArray a = QJsonDocument::fromJson(varios.saida).array();
    ASSERT_EQ(a.size(), 2);
    EXPECT_TRUE(a[0].toObject()[QStringLiteral("DataSaida")].isNull());
    EXPECT_TRUE(a[1].toObject()[QStringLiteral("erro")].toString().contains(QStringLiteral("linha 6")));
    EXPECT_EQ(a[1].toObject()[QStringLiteral("arquivo")].toString(),
              Dado(QStringLiteral("xml_invalido/mal_formado.xml")));
}

TEST(CliLer, IniLinesAndHelp) {
    const Resultado ini = roda(
        {QStringLiteral("ler"), QStringLiteral("--ini"), Dado(QStringLiteral("nfe/exemplo_trabalhado.xml"))});
    EXPECT_EQ(ini.status, 0);
    EXPECT_TRUE(ini.saida.startsWith("\n[ide]\nnNF=1234\n")) << ini.saida.constData();
    const Resultado ajuda = roda({QStringLiteral("ler"), QStringLiteral("--help")});
    EXPECT_EQ(ajuda.status, 0);
    EXPECT_TRUE(ajuda.saida.contains("Uso: tarvix ler"));
    EXPECT_EQ(roda({QStringLiteral("ler")}).status, 1);
}

// A device never ends and a pipe blocks: both are refused at once, like a folder and an oversized file.
// The child's address space is capped so that a reader that forgets this fails instead of exhausting memory.
TEST(CliLer, OnlyRegularFilesOfAllowedSizeAreRead) {
    QTemporaryDir dir;
    const QString grande = dir.filePath(QStringLiteral("grande.xml"));
    {
        QFile f(grande);
        // 50 * 1024 * 1024 is 52428800, the limit itself, so this is the smallest size that must
        // be refused.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(50ll * 1024 * 1024 + 1)); // sparse
    }
    struct Caso {
        QString arquivo;
        const char* trecho;
    };
    std::vector<Caso> casos = {{grande, "mais que o limite de 52428800 bytes (50 MB)"},
                               {dir.path(), "é uma pasta, não um arquivo"}};
#ifdef Q_OS_UNIX
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    // Nobody opens this pipe for writing, so a plain blocking open for reading would hang until
    // the time limit in roda.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    casos.push_back({fifo, "não é um arquivo comum (dispositivo, pipe ou socket)"});
    if (QFile::exists(QStringLiteral("/dev/zero")))
        casos.push_back(
            {QStringLiteral("/dev/zero"), "não é um arquivo comum (dispositivo, pipe ou socket)"});
#endif
    QStringList args{QStringLiteral("ler")};
    for (const Caso& c : casos)
        args << c.arquivo;
    // The good file goes last, so its entry shows that the refusals before it did not end the run.
    args << Dado(QStringLiteral("nfe/nota_completa.xml"));
    const Resultado r = roda(args, true);
    EXPECT_EQ(r.status, 1);
    const QJsonArray a = QJsonDocument::fromJson(r.saida).array();
    ASSERT_EQ(a.size(), qsizetype(casos.size()) + 1) << r.saida.constData();
    // Entries follow the order of the arguments, so entry i answers for casos[i].
    for (size_t i = 0; i < casos.size(); ++i) {
        const QJsonObject o = a[qsizetype(i)].toObject();
        EXPECT_EQ(o[QStringLiteral("arquivo")].toString(), casos[i].arquivo);
        EXPECT_TRUE(o[QStringLiteral("erro")].toString().contains(QString::fromUtf8(casos[i].trecho)))
            << o[QStringLiteral("erro")].toString().toStdString();
    }
    EXPECT_FALSE(a.last().toObject()[QStringLiteral("Chave")].toString().isEmpty());
}
