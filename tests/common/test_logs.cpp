/*
 * Checks log writing and reading, then file listing and folder creation, all inside temporary
 * program folders. GravaLinhaLog takes the time as a parameter, which lets the tests fix the month
 * folder and the line prefix and compare exact bytes. LeLogDia and LeArquivoLog read the files
 * back by day or by name.
 */
#include "common/arquivos.h"
#include "common/erro.h"
#include "common/ini.h"
#include "common/interacao.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <thread>

using namespace tarvix::common;
using tarvix::teste::PastaPrograma;

TEST(Logs, LineGoesIntoMonthFolderAndDayFile) {
    PastaPrograma p;
    const QDateTime quando(QDate(2026, 3, 5), QTime(14, 7, 9));
    // The file name comes from the caller and the month folder from the time: 5 March 2026 gives
    // 202603/. The second call must append to the same file.
    GravaLinhaLog(p.caminho(), QStringLiteral("050326.log"), QStringLiteral("X"), PastaLogs(), quando);
    GravaLinhaLog(p.caminho(), QStringLiteral("050326.log"), QStringLiteral("linha 1\nlinha 2"), PastaLogs(),
                  quando);
    const QString arquivo = p.arquivo(PastaLogs() + QStringLiteral("202603/050326.log"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    // On disk a line break inside a message stays a bare "\n"; only the end of each entry gets
    // CRLF.
    EXPECT_EQ(f.readAll(), QByteArray("05/03/26 14:07:09 - X\r\n05/03/26 14:07:09 - linha 1\nlinha 2\r\n"));
    // Reading evens out the line ends, so the inner "\n" comes back as "\r\n". LeLogDia finds the
    // file from the date alone, which ties its naming to ddMMyy.log in a yyyyMM folder.
    EXPECT_EQ(LeLogDia(p.caminho(), QDate(2026, 3, 5)),
              QStringLiteral("05/03/26 14:07:09 - X\r\n05/03/26 14:07:09 - linha 1\r\nlinha 2\r\n"));
}

TEST(Logs, WithoutFolderTheRootIsLog) {
    PastaPrograma p;
    GravaLinhaLog(p.caminho(), QStringLiteral("a.log"), QStringLiteral("m"), QString(),
                  QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    EXPECT_TRUE(QFile::exists(p.arquivo(QStringLiteral("LOG/202512/a.log"))));
    // LeArquivoLog expects the month to be part of the folder, unlike GravaLinhaLog, which adds
    // it.
    EXPECT_EQ(LeArquivoLog(p.caminho(), QStringLiteral("a.log"), QStringLiteral("LOG/202512/")),
              QStringLiteral("31/12/25 23:59:59 - m\r\n"));
}

TEST(Logs, MissingLogFails) {
    PastaPrograma p;
    try {
        LeLogDia(p.caminho(), QDate(2020, 1, 1));
        // Reached when no exception is thrown; without it a silent empty result would pass.
        FAIL();
    } catch (const Erro& e) {
        EXPECT_EQ(e.texto(), QStringLiteral("Arquivo .log não encontrado."));
    }
}

TEST(Logs, LinesFromTwoThreadsNeverInterleave) {
    PastaPrograma p;
    const QDateTime quando(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Long lines make a write split in pieces more likely to show as a mixture of "A" and "B"
    // lines.
    const QString longa = QString(2000, QLatin1Char('x'));
    auto escreve = [&](QChar marca) {
        for (int i = 0; i < 300; ++i)
            GravaLinhaLog(p.caminho(), QStringLiteral("t.log"), QString(marca) + QString::number(i) + longa,
                          PastaLogs(), quando);
    };
    std::thread a(escreve, QLatin1Char('A')), b(escreve, QLatin1Char('B'));
    // Both joins must come before the file is read, and before the locals that the lambda captures
    // by reference go away.
    a.join();
    b.join();
    QFile f(p.arquivo(PastaLogs() + QStringLiteral("202601/t.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas =
        QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // 2 threads with 300 lines each. The count catches lost lines, the pattern below catches mixed
    // ones; the order between the threads is left open.
    ASSERT_EQ(linhas.size(), 600);
    const QRegularExpression forma(QStringLiteral("^02/01/26 03:04:05 - [AB]\\d+x{2000}$"));
    for (const QString& l : linhas)
        ASSERT_TRUE(forma.match(l).hasMatch()) << l.left(40).toStdString();
}

TEST(Arquivos, ListsMatchingNamesOnlyAndCreatesFolders) {
    PastaPrograma p;
    QStringList lista;
    ListaArquivos(p.arquivo(QStringLiteral("*.xml")), lista);
    EXPECT_TRUE(lista.isEmpty());
    p.escreve(QStringLiteral("a.xml"), "x");
    p.escreve(QStringLiteral("b.XML"), "x");
    p.escreve(QStringLiteral("c.txt"), "x");
    // The list holds bare file names, without the folder of the mask.
    ListaArquivos(p.arquivo(QStringLiteral("*.xml")), lista);
    // Masks ignore case, as the desk's file system does: "b.XML" is an XML file too.
    EXPECT_EQ(lista, (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.XML")}));

    EXPECT_TRUE(CriaDiretorio(p.arquivo(QStringLiteral("x/y/z"))));
    EXPECT_TRUE(QDir(p.arquivo(QStringLiteral("x/y/z"))).exists());

    InteracaoColetora coletora;
    p.escreve(QStringLiteral("arquivo"), "x");
    // "arquivo" is a plain file, so no folder can be made below it. The failure must come back as
    // false and also as exactly one message in the collector.
    EXPECT_FALSE(CriaDiretorio(p.arquivo(QStringLiteral("arquivo/sub")), &coletora));
    ASSERT_EQ(coletora.mensagens.size(), 1);
    EXPECT_TRUE(coletora.mensagens[0].startsWith(QStringLiteral("Erro ao criar diretório: ")));
}
