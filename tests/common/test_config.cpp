/*
 * Checks how the program's settings, identity and ini files behave, with each test working in its
 * own PastaPrograma folder. The settings tests may write VortaNFE.ini there, then pass the
 * folder's path to CarregaConfiguracao and read the filled TConfigSistema. The ini tests call
 * LeValorIni and GravaValorIni directly and compare bytes or values. The Contexto tests go through
 * IniciaContexto, which fills both the identity and the settings, so they repeat a few of the
 * earlier expectations on the combined result.
 */
#include "common/arquivos.h"
#include "common/config_sistema.h"
#include "common/contexto.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

using namespace tarvix::common;
using tarvix::teste::PastaPrograma;

namespace {
// Opens without the Text flag, so "\r\n" reaches the comparison unchanged on any platform. A file
// that can't be opened gives an empty array, which then shows up as a failed comparison.
QByteArray le(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The default XML folder is also created on disk, not just named. The browser's download folder
// comes from the Documents path by swapping its last part: /home/usuario/Documents gives
// /home/usuario/Downloads/.
TEST(Configuracao, WithoutSettingsFileEveryKeyTakesItsDefault) {
    PastaPrograma p;
    TConfigSistema c;
    CarregaConfiguracao(c, p.caminho(), QStringLiteral("/home/usuario/Documents"));
    EXPECT_EQ(c.PastaXML, p.arquivo(QStringLiteral("XMLs/")));
    EXPECT_EQ(c.PastaDownload, p.arquivo(QStringLiteral("XMLs/")));
    EXPECT_TRUE(QDir(c.PastaXML).exists());
    EXPECT_TRUE(c.NotificaVersao);
    EXPECT_FALSE(c.RecarregaNotas);
    EXPECT_FALSE(c.NaoAtualizarProduto);
    EXPECT_FALSE(c.RealizaDistribuicao);
    EXPECT_EQ(c.Sistema, QStringLiteral("VORTA"));
    EXPECT_EQ(c.PastaDownloadBrowse, QStringLiteral("/home/usuario/Downloads/"));
}

// Covers the forms a hand-edited file can take: keys in another case, blanks around "=", and
// folders without the final slash, which the loader adds. NotificaVersao is true when its key is
// absent, yet "1" turns it off, because a key that is present follows the "Sim" rule.
TEST(Configuracao, FoldersAndFlagsFromTheFile) {
    PastaPrograma p;
    // PastaXML is kept only if the folder exists, so it has to be made before the load; otherwise
    // the default XMLs/ would come back instead.
    QDir().mkpath(p.arquivo(QStringLiteral("Notas")));
    p.escreve(
        QStringLiteral("VortaNFE.ini"),
        QStringLiteral("[config]\r\npastaxml = %1\r\nPastaDownload=/nao/existe\r\nRecarregaNotas=sim\r\n"
                       "NotificaVersao=1\r\nNaoAtualizarProduto=S\r\nRealizaDistribuicao=SIM\r\n"
                       "[CER]\r\nSerie=ABC\r\n")
            .arg(p.arquivo(QStringLiteral("Notas")))
            .toUtf8());
    TConfigSistema c;
    CarregaConfiguracao(c, p.caminho(), QStringLiteral("/home/u/Documents"));
    EXPECT_EQ(c.PastaXML, p.arquivo(QStringLiteral("Notas/")));
    EXPECT_EQ(c.PastaDownload, QStringLiteral("/nao/existe/")); // not tested for existence
    EXPECT_TRUE(c.RecarregaNotas);
    EXPECT_FALSE(c.NotificaVersao);
    EXPECT_FALSE(c.NaoAtualizarProduto);
    EXPECT_TRUE(c.RealizaDistribuicao);
    EXPECT_EQ(c.CR_Serie, QStringLiteral("ABC"));
}

// The unusable path is replaced in memory by XMLs/ under the program folder, and that folder is
// created, so later code can rely on PastaXML existing after a load.
TEST(Configuracao, MissingXmlFolderFallsBackToTheDefault) {
    PastaPrograma p;
    p.escreve(QStringLiteral("VortaNFE.ini"), "[CONFIG]\nPastaXML=/nao/existe/mesmo\n");
    TConfigSistema c;
    CarregaConfiguracao(c, p.caminho(), QString());
    EXPECT_EQ(c.PastaXML, p.arquivo(QStringLiteral("XMLs/")));
    EXPECT_TRUE(QDir(c.PastaXML).exists());
}

TEST(Configuracao, DownloadFolderDerivedFromDocuments) {
    // With true the whole path comes out in lower case and ends in a backslash; with false the
    // case is kept, as "Ana" shows, and the end is a slash.
    EXPECT_EQ(PastaDownloadDeDocumentos(QStringLiteral("C:\\Users\\Usuario\\Documents"), true),
              QStringLiteral("c:\\users\\usuario\\downloads\\"));
    EXPECT_EQ(PastaDownloadDeDocumentos(QStringLiteral("/home/Ana/Documents"), false),
              QStringLiteral("/home/Ana/Downloads/"));
}

TEST(Configuracao, ApplicationIdentityFromVersionDigits) {
    PastaPrograma p;
    TAplicacao a;
    InicializaAplicacao(a, p.caminho());
    EXPECT_EQ(a.PastaPrograma, p.caminho());
    EXPECT_EQ(a.Appname, QStringLiteral("Tarvix NF-e"));
    EXPECT_EQ(a.SiglaApp, QStringLiteral("KTV"));
    EXPECT_EQ(a.AgentUser, QStringLiteral("Tarvix NF-e - ") + DigitosVersao());
    // The same digits serve as text in AgentUser and as a number in VerApp, so DigitosVersao must
    // stay purely numeric and fit an int; toInt would give 0 otherwise.
    EXPECT_EQ(a.VerApp, DigitosVersao().toInt());
    EXPECT_TRUE(a.MovimentaEstoque);
    EXPECT_FALSE(a.LogExtenso);
}

TEST(Ini, KeysMatchWithoutCaseAndWritingKeepsTheRest) {
    PastaPrograma p;
    const QByteArray original =
        "; comentario\r\n[Config]\r\nPastaXML=C:\\X\\\r\nOutra = valor com = igual \r\n\r\n"
        "[CER]\r\nNome=Fulano\r\n";
    p.escreve(QStringLiteral("VortaNFE.ini"), original);
    // The value starts after the first "=", so later ones belong to it, and the blank at the end
    // of the line is trimmed on reading.
    EXPECT_EQ(LeValorIni(p.arquivo(QStringLiteral("VortaNFE.ini")), QStringLiteral("CONFIG"),
                         QStringLiteral("outra"), {}),
              QStringLiteral("valor com = igual"));
    EXPECT_EQ(LeValorIni(p.arquivo(QStringLiteral("VortaNFE.ini")), QStringLiteral("cer"),
                         QStringLiteral("falta"), QStringLiteral("padrao")),
              QStringLiteral("padrao"));

    // An existing key is replaced on its own line, taking the spelling passed here ("pastaxml"),
    // while the section header keeps the spelling of the file.
    GravaValorIni(p.arquivo(QStringLiteral("VortaNFE.ini")), QStringLiteral("CONFIG"),
                  QStringLiteral("pastaxml"), QStringLiteral("D:\\Notas\\"));
    // A new key goes after the section's last key and before the blank line that parts it from
    // [CER], not at the end of the file.
    GravaValorIni(p.arquivo(QStringLiteral("VortaNFE.ini")), QStringLiteral("Config"),
                  QStringLiteral("RecarregaNotas"), QStringLiteral("Sim"));
    GravaValorIni(p.arquivo(QStringLiteral("VortaNFE.ini")), QStringLiteral("NOVA"), QStringLiteral("Chave"),
                  QStringLiteral("1"));
    // Compared byte for byte: the comment line, the blank after "igual" and the CRLF ends must
    // survive three writes. The missing section is appended after a blank line.
    EXPECT_EQ(le(p.arquivo(QStringLiteral("VortaNFE.ini"))),
              QByteArray("; comentario\r\n[Config]\r\npastaxml=D:\\Notas\\\r\nOutra = valor com = igual \r\n"
                         "RecarregaNotas=Sim\r\n\r\n[CER]\r\nNome=Fulano\r\n\r\n[NOVA]\r\nChave=1\r\n"));
}

TEST(Ini, WritingCreatesTheFileAndAFullPathIsUsedAsIs) {
    PastaPrograma p;
    const QString outro = p.arquivo(QStringLiteral("sub/outro.ini"));
    GravaValorIni(outro, QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_EQ(LeValorIni(outro, QStringLiteral("a"), QStringLiteral("B"), {}), QStringLiteral("c"));
    // Guards against the path being cut down to its file name and placed in the program folder.
    EXPECT_FALSE(QFile::exists(p.arquivo(QStringLiteral("outro.ini"))));
}

TEST(Ini, SimRule) {
    for (const char* s : {"Sim", "sim", "SIM"})
        EXPECT_TRUE(FlagSim(QString::fromLatin1(s)));
    // No trimming happens in FlagSim itself, hence " sim" is false.
    for (const char* s : {"", "1", "S", "Yes", " sim"})
        EXPECT_FALSE(FlagSim(QString::fromLatin1(s))) << s;
}

TEST(Contexto, StartUpFillsIdentityAndSettings) {
    PastaPrograma p;
    p.escreve(QStringLiteral("VortaNFE.ini"), "[CONFIG]\nRecarregaNotas=Sim\n");
    Contexto ctx;
    IniciaContexto(ctx, p.caminho(), QStringLiteral("/home/u/Documents"));
    EXPECT_EQ(ctx.Aplicacao.SiglaApp, QStringLiteral("KTV"));
    EXPECT_EQ(ctx.Aplicacao.PastaPrograma, p.caminho());
    EXPECT_TRUE(ctx.ConfigSistema.RecarregaNotas);
    EXPECT_EQ(ctx.ConfigSistema.PastaXML, p.arquivo(QStringLiteral("XMLs/")));
}

// Two installations in one process: each context reads its own settings and keeps its own day log.
TEST(Contexto, TwoProgramFoldersSideBySideKeepToTheirOwnFiles) {
    PastaPrograma a, b;
    a.escreve(QStringLiteral("VortaNFE.ini"),
              "[CONFIG]\nRecarregaNotas=Sim\nPastaCertificadosConfiaveis=cert\n");
    b.escreve(QStringLiteral("VortaNFE.ini"), "[CONFIG]\nRecarregaNotas=Nao\n");
    Contexto ca, cb;
    IniciaContexto(ca, a.caminho(), QStringLiteral("/home/u/Documents"));
    IniciaContexto(cb, b.caminho(), QStringLiteral("/home/u/Documents"));
    EXPECT_TRUE(ca.ConfigSistema.RecarregaNotas);
    EXPECT_FALSE(cb.ConfigSistema.RecarregaNotas);
    // A relative certificate folder is resolved against the program folder of its own context, not
    // against the process's working directory, which both contexts share.
    EXPECT_EQ(ca.ConfigSistema.PastaCertificadosConfiaveis, a.arquivo(QStringLiteral("cert")));
    EXPECT_EQ(cb.ConfigSistema.PastaXML, b.arquivo(QStringLiteral("XMLs/")));

    // The log's folder comes from the TAplicacao passed in, so the two calls must land in
    // different files even though the day is the same.
    RegistraLog(ca.Aplicacao, QStringLiteral("so em A"), 0);
    RegistraLog(cb.Aplicacao, QStringLiteral("so em B"), 0);
    const QString diaA = LeLogDia(a.caminho(), QDate::currentDate());
    const QString diaB = LeLogDia(b.caminho(), QDate::currentDate());
    // Checks presence and absence together: a log shared by both folders would contain both texts
    // and fail on the second half.
    EXPECT_TRUE(diaA.contains(QStringLiteral("so em A")) && !diaA.contains(QStringLiteral("so em B")))
        << diaA.toStdString();
    EXPECT_TRUE(diaB.contains(QStringLiteral("so em B")) && !diaB.contains(QStringLiteral("so em A")))
        << diaB.toStdString();
}
