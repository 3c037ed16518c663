/*
 * Runs the built programs as child processes and checks what a user would see: exit status, text
 * on both output streams, and the files left in the program folder. The fixture publishes an
 * updater and a package in one temporary folder and starts tarvix-sim to serve them for the
 * installation in another. A test calls inicia first, then tarvix, which goes through roda and
 * returns a Saida. Publishing something different means rewriting the package and calling inicia
 * again.
 */
#include "common/funcoes.h"
#include "common/ini.h"
#include "service/config_servico.h"
#include "updater/pacote.h"
#include "versao.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

const QString Bin = QStringLiteral(TARVIX_BIN_DIR);

struct Saida {
    int status = -1;
    QString out, err;
};

// Gives the program up to 60 seconds, then collects both streams as UTF-8, so accented messages
// compare correctly. The arguments go as a list, with no shell in between, so paths need no
// quoting.
Saida roda(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(Bin + QLatin1Char('/') + programa, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The update server's folder (the built updater and a package) and tarvix-sim serving it on an installation.
struct AtualizacaoLinhaDeComando : ::testing::Test {
    teste::PastaPrograma pasta;
    QTemporaryDir publicados;
    QProcess sim;

    void SetUp() override {
        // The updater is published with the extension .ex, while the download test looks for
        // Trindel.exe in the installation: the name changes on the way.
        ASSERT_TRUE(QFile::copy(Bin + QStringLiteral("/tarvix-atualizador"),
                                publicados.filePath(QStringLiteral("Trindel.ex"))));
        // Version 9001 has to match the --versao value given in inicia, or the package would be
        // refused as not the announced one.
        atualizador::CriaPacote(publicados.filePath(QStringLiteral("Pelunor.pak")),
                                {{QStringLiteral("leiame.txt"), "versão nova", false}}, 9001);
    }
    void TearDown() override { para(); }
    // Does nothing when the simulator is not running, so inicia can call it the first time and
    // TearDown can call it after a test that never started one.
    void para() {
        if (sim.state() == QProcess::NotRunning) return;
        sim.terminate();
        sim.waitForFinished(5000);
    }
    // Restarts the simulator on the same two folders, with extra options after the usual ones.
    // Returns its first output line, or an empty string when it does not start within 5 seconds or
    // prints nothing within 10; callers assert that the result is not empty before going on.
    QString inicia(const QStringList& extra = {}) {
        para();
        sim.setStandardErrorFile(QProcess::nullDevice());
        sim.start(Bin + QStringLiteral("/tarvix-sim"),
                  QStringList{QStringLiteral("--pasta"), pasta.caminho(), QStringLiteral("--versao"),
                              QStringLiteral("9001"), QStringLiteral("--atualizacao"), publicados.path()} +
                      extra);
        // The first line on standard output is taken as the sign that the simulator is up, so no
        // fixed delay is needed.
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(10000)) return {};
        return QString::fromUtf8(sim.readLine()).trimmed();
    }
    Saida tarvix(const QStringList& args) {
        return roda(QStringLiteral("tarvix"),
                    QStringList{QStringLiteral("atualizacao"), QStringLiteral("--pasta"), pasta.caminho()} +
                        args);
    }
    bool existe(const QString& nome) const { return QFileInfo::exists(pasta.arquivo(nome)); }
};

} // namespace

TEST_F(AtualizacaoLinhaDeComando, VersaoEDownloadVerificadoSemExecutarNada) {
    ASSERT_FALSE(inicia().isEmpty());
    // The simulator made the installation trust its key.
    EXPECT_FALSE(common::LeValorIni(pasta.arquivo(service::ArquivoInstalacao), service::SecaoServico,
                                    QStringLiteral("ChaveAtualizacao"), {})
                     .isEmpty());

    // Without options the command only compares versions; the check below that Pelunor.pak is
    // absent shows that nothing was downloaded.
    Saida s = tarvix({});
    EXPECT_EQ(s.status, 0) << s.err.toStdString();
    // Computed from the build's own version constants, so the expected text follows a version
    // change as long as the number stays below 9001.
    const int atual = common::NumeroVersao(tarvix::VersaoMaior, tarvix::VersaoMenor, tarvix::VersaoRelease,
                                           tarvix::VersaoBuild);
    EXPECT_EQ(s.out,
              QStringLiteral("Versão atual: %1\nVersão disponível: 9001\nHá uma versão nova.\n").arg(atual));
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak")));

    s = tarvix({QStringLiteral("--baixar")});
    EXPECT_EQ(s.status, 0) << s.err.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("Pelunor.pak: baixado e verificado"))) << s.out.toStdString();
    // The updater must arrive with execute permission, not merely exist.
    EXPECT_TRUE(QFileInfo(pasta.arquivo(QStringLiteral("Trindel.exe"))).isExecutable());
    EXPECT_TRUE(existe(QStringLiteral("Pelunor.pak")));
    EXPECT_FALSE(existe(QStringLiteral("Trindel.ini"))) << "nada foi entregue ao atualizador";
    EXPECT_FALSE(existe(QStringLiteral("leiame.txt"))) << "nada foi instalado";

    // A tampered package: refused (status 2), deleted.
    QFile::remove(pasta.arquivo(QStringLiteral("Pelunor.pak")));
    // The good package was deleted just above, so the absence checks below concern the tampered
    // one alone.
    ASSERT_FALSE(inicia({QStringLiteral("--adulterado"), QStringLiteral("Pelunor.pak")}).isEmpty());
    s = tarvix({QStringLiteral("--baixar")});
    // Status 2 means the package was refused; the failures in AjudaEErros, such as no service,
    // give 1.
    EXPECT_EQ(s.status, 2);
    EXPECT_TRUE(
        s.err.contains(QStringLiteral("A atualização não pôde ser verificada: a assinatura de Pelunor.pak "
                                      "não confere.")))
        << s.err.toStdString();
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak")));
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak.parcial")));
}

// Every package ever published carries a valid signature: an older one, or one that is not the version
// announced, is refused (status 2), deleted, and nothing runs.
TEST_F(AtualizacaoLinhaDeComando, PacoteAssinadoDeOutraVersaoERecusado) {
    // The two cases reach different checks. 1000 is below the installed version and is refused as
    // older; 9000 is newer than the installed one, passes that check, and fails because 9001 was
    // announced.
    const struct {
        int versao;
        const char* mensagem;
    } casos[] = {
        {1000, "A atualização é de uma versão anterior (1000)"},
        {9000, "A atualização não é a versão anunciada (pacote 9000, anunciada 9001)"},
    };
    for (const auto& c : casos) {
        atualizador::CriaPacote(publicados.filePath(QStringLiteral("Pelunor.pak")),
                                {{QStringLiteral("leiame.txt"), "versão antiga", false}}, c.versao);
        // The simulator still announces 9001 in each round; only the version inside the package
        // differs.
        ASSERT_FALSE(inicia().isEmpty());
        const Saida s = tarvix({QStringLiteral("--baixar")});
        EXPECT_EQ(s.status, 2) << c.versao << s.err.toStdString();
        EXPECT_TRUE(s.err.contains(QString::fromUtf8(c.mensagem))) << s.err.toStdString();
        EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak"))) << c.versao;
        EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak.parcial"))) << c.versao;
        EXPECT_FALSE(existe(QStringLiteral("leiame.txt"))) << c.versao;
    }
}

TEST_F(AtualizacaoLinhaDeComando, AjudaEErros) {
    const Saida ajuda = tarvix({QStringLiteral("--help")});
    EXPECT_EQ(ajuda.status, 0);
    EXPECT_TRUE(ajuda.out.startsWith(QStringLiteral("Uso: tarvix atualizacao"))) << ajuda.out.toStdString();
    // No service: the version is not obtained.
    const Saida semServico = tarvix({});
    EXPECT_EQ(semServico.status, 1);
    EXPECT_TRUE(semServico.err.startsWith(QStringLiteral("Versão não obtida")))
        << semServico.err.toStdString();
    EXPECT_EQ(tarvix({QStringLiteral("demais")}).status, 1);

    // Calls roda directly because the tarvix helper would put the atualizacao subcommand and
    // --pasta in front.
    const Saida atualizador = roda(QStringLiteral("tarvix-atualizador"), {QStringLiteral("--help")});
    EXPECT_EQ(atualizador.status, 0);
    EXPECT_TRUE(atualizador.out.startsWith(QStringLiteral("Uso: tarvix-atualizador")))
        << atualizador.out.toStdString();
    // Without an instruction file the updater does nothing.
    EXPECT_EQ(roda(QStringLiteral("tarvix-atualizador"), {QStringLiteral("--pasta"), pasta.caminho()}).status,
              1);
}
