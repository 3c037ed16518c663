/*
 * Checks how update packages are created, read, installed and undone, using a program folder that
 * each test fills itself. The fixture writes three old files and a package of four; the tests
 * install that package, or a damaged one, and compare the files on disk. Packages with hostile or
 * odd entries are written directly through libarchive, behind the same kind of version line. Most
 * failure tests end with antiga, which tells whether the folder is back in its old state.
 */
#include "common/erro.h"
#include "updater/pacote.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tarvix;
using atualizador::ArquivoPacote;

namespace {

// A file that cannot be opened gives a marker text instead of an error, so a comparison with the
// expected contents fails and shows why.
QByteArray le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ausente)");
}

// ASSERT_TRUE leaves the function with a plain return, which is why the helper returns void.
// Parent folders are created first, so a path such as lib/novo/x can be written at once.
void escreve(const QString& arquivo, const QByteArray& conteudo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

// An installation with three files, and a package that replaces two, adds two and leaves one alone.
struct Instalacao : ::testing::Test {
    teste::PastaPrograma pasta;
    QString pacote;

    void SetUp() override {
        escreve(pasta.arquivo(QStringLiteral("tarvix-nfe")), "antigo programa");
        escreve(pasta.arquivo(QStringLiteral("lib/dados.txt")), "antigos dados");
        escreve(pasta.arquivo(QStringLiteral("VortaNFE.ini")), "[CONFIG]\r\nPastaXML=x\r\n");
        // The package lies inside the installation folder itself, next to the files it replaces.
        pacote = pasta.arquivo(QStringLiteral("Pelunor.pak"));
        atualizador::CriaPacote(pacote,
                                {{QStringLiteral("tarvix-nfe"), "novo programa", true},
                                 {QStringLiteral("lib/dados.txt"), "novos dados", false},
                                 {QStringLiteral("lib/novo/extra.txt"), "extra", false},
                                 {QStringLiteral("leiame.txt"), "leia", false}},
                                2001);
    }
    // The old state has three parts: the two replaced files hold their old text, the two added
    // files are absent, and the work folder is gone. An undo that restores contents but leaves
    // leiame.txt behind therefore still counts as a failure.
    bool antiga() {
        return le(pasta.arquivo(QStringLiteral("tarvix-nfe"))) == "antigo programa" &&
               le(pasta.arquivo(QStringLiteral("lib/dados.txt"))) == "antigos dados" &&
               !QFile::exists(pasta.arquivo(QStringLiteral("leiame.txt"))) &&
               !QFile::exists(pasta.arquivo(QStringLiteral("lib/novo/extra.txt"))) &&
               !QFileInfo::exists(pasta.arquivo(atualizador::PastaTrabalho));
    }
};

// A tar.gz written entry by entry, for packages our own writer would never make.
// A package written entry by entry, behind the version line unless `semVersao`.
void tarCru(const QString& arquivo, const std::function<void(archive*)>& entradas, bool semVersao = false) {
    FILE* f = std::fopen(QFile::encodeName(arquivo).constData(), "wb");
    // The version line is plain text ahead of the gzip stream, so it has to be written before
    // libarchive gets the FILE.
    if (!semVersao) std::fputs("TARVIX-PACOTE 2001\n", f);
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_FILE(a, f);
    entradas(a);
    archive_write_close(a);
    archive_write_free(a);
    // libarchive does not close a FILE it was handed. Closing the archive first flushes the end of
    // the gzip stream into it; the other order would cut the package short.
    std::fclose(f);
}

void entrada(archive* a, const char* nome, const QByteArray& dados, unsigned tipo = AE_IFREG,
             const char* alvo = nullptr) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, nome);
    archive_entry_set_filetype(e, tipo);
    archive_entry_set_perm(e, 0644);
    if (alvo) archive_entry_set_symlink(e, alvo);
    // The size belongs to the header and must be known before archive_write_header. A link has no
    // data, so it gets size zero and skips the data call.
    archive_entry_set_size(e, tipo == AE_IFREG ? dados.size() : 0);
    archive_write_header(a, e);
    if (tipo == AE_IFREG) archive_write_data(a, dados.constData(), size_t(dados.size()));
    archive_entry_free(e);
}

} // namespace

TEST_F(Instalacao, SubstituiAcrescentaEMantemOResto) {
    const auto lidos = atualizador::LePacote(pacote);
    ASSERT_EQ(lidos.size(), 4u);
    EXPECT_TRUE(lidos[0].executavel);
    QStringList substituidos;
    ASSERT_TRUE(atualizador::InstalaPacote(pasta.caminho(), pacote, {}, &substituidos));
    // The list holds all four files of the package, the two that are new in the folder as well as
    // the two that replaced something.
    EXPECT_EQ(substituidos.size(), 4);
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("tarvix-nfe"))), "novo programa");
    EXPECT_TRUE(QFileInfo(pasta.arquivo(QStringLiteral("tarvix-nfe"))).isExecutable());
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "novos dados");
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/novo/extra.txt"))), "extra");
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("VortaNFE.ini"))), "[CONFIG]\r\nPastaXML=x\r\n");
    EXPECT_FALSE(QFileInfo::exists(pasta.arquivo(atualizador::PastaTrabalho)));
}

TEST_F(Instalacao, FalhaNoMeioDevolveOsArquivosAntigos) {
    // "zz" is a folder with files in the installation: replacing it by a file fails after the others went in.
    escreve(pasta.arquivo(QStringLiteral("zz/dentro.txt")), "fica");
    atualizador::CriaPacote(pacote,
                            {{QStringLiteral("tarvix-nfe"), "novo programa", true},
                             {QStringLiteral("leiame.txt"), "leia", false},
                             {QStringLiteral("zz"), "arquivo no lugar da pasta", false}},
                            2001);
    try {
        // The package entries come in the order program, leiame.txt, zz, so two files can already
        // be in place when the third one fails.
        atualizador::InstalaPacote(pasta.caminho(), pacote);
        FAIL() << "a instalação deveria falhar";
    } catch (const common::Erro& e) {
        EXPECT_TRUE(e.texto().contains(QStringLiteral("A instalação anterior foi mantida.")))
            << e.texto().toStdString();
    }
    // Since antiga also wants leiame.txt absent, the undo must delete what was added besides
    // restoring what was replaced.
    EXPECT_TRUE(antiga());
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("zz/dentro.txt"))), "fica");
}

TEST_F(Instalacao, InterrompidaCadaArquivoFicaInteiroEARecuperacaoVoltaAoAntigo) {
    // The package has four files, so stopping after 1, 2 and 3 covers each half-way point. Every
    // round starts from the state the previous recovery left, which is why the old files are
    // checked inside the loop.
    for (int apos = 1; apos <= 3; ++apos) {
        atualizador::OpcoesInstalacao o;
        o.interrompeApos = apos;
        EXPECT_FALSE(atualizador::InstalaPacote(pasta.caminho(), pacote, o));
        // As a power cut would leave it: each file whole, old or new, and the journal there.
        const QByteArray programa = le(pasta.arquivo(QStringLiteral("tarvix-nfe")));
        EXPECT_TRUE(programa == "antigo programa" || programa == "novo programa") << programa.constData();
        const QByteArray dados = le(pasta.arquivo(QStringLiteral("lib/dados.txt")));
        EXPECT_TRUE(dados == "antigos dados" || dados == "novos dados") << dados.constData();
        EXPECT_TRUE(QFile::exists(pasta.arquivo(atualizador::PastaTrabalho + QStringLiteral("/diario"))));

        EXPECT_TRUE(atualizador::RecuperaAtualizacaoInterrompida(pasta.caminho())) << apos;
        EXPECT_TRUE(antiga()) << apos;
        // A second recovery has nothing left to undo and reports false.
        EXPECT_FALSE(atualizador::RecuperaAtualizacaoInterrompida(pasta.caminho()));
    }
    // The next installation goes through.
    EXPECT_TRUE(atualizador::InstalaPacote(pasta.caminho(), pacote));
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("tarvix-nfe"))), "novo programa");
}

TEST_F(Instalacao, PacoteQuePoderiaSairDaPastaERecusadoInteiro) {
    struct Caso {
        const char* nome;
        std::function<void(archive*)> entradas;
    } casos[] = {
        {"caminho com ..", [](archive* a) { entrada(a, "../fora.txt", "x"); }},
        {".. no meio", [](archive* a) { entrada(a, "lib/../../fora.txt", "x"); }},
        {"caminho absoluto", [](archive* a) { entrada(a, "/tmp/tarvix-fora.txt", "x"); }},
        {"link simbólico", [](archive* a) { entrada(a, "tarvix-nfe", {}, AE_IFLNK, "/bin/sh"); }},
        {"pasta de trabalho",
         [](archive* a) { entrada(a, ".tarvix-atualizacao/diario", "1\ttarvix-nfe\n"); }},
        {"vazio", [](archive*) {}},
    };
    for (const Caso& c : casos) {
        // A good file first: nothing of an invalid package is installed, not even the files before the bad
        // one.
        tarCru(pacote, [&](archive* a) {
            // The empty case must contain no entry whatsoever, so it does not get the good file
            // the other cases start with.
            if (std::string(c.nome) != "vazio") entrada(a, "tarvix-nfe", "novo programa");
            c.entradas(a);
        });
        // Reading and installing are checked separately: the reader alone must already refuse the
        // package, and the installer must pass that refusal on as an Erro.
        EXPECT_THROW(atualizador::LePacote(pacote), common::Erro) << c.nome;
        EXPECT_THROW(atualizador::InstalaPacote(pasta.caminho(), pacote), common::Erro) << c.nome;
        EXPECT_TRUE(antiga()) << c.nome;
        EXPECT_FALSE(QFile::exists(pasta.arquivo(QStringLiteral("../fora.txt")))) << c.nome;
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/tarvix-fora.txt"))) << c.nome;
    }
    // Not a package at all, or one without the version line the signature covers.
    escreve(pacote, "nada de tar aqui");
    EXPECT_THROW(atualizador::InstalaPacote(pasta.caminho(), pacote), common::Erro);
    // Here the entry is valid and just the version line is left out, so the refusal can come from
    // nothing else.
    tarCru(
        pacote, [](archive* a) { entrada(a, "tarvix-nfe", "novo programa"); }, true);
    EXPECT_THROW(atualizador::InstalaPacote(pasta.caminho(), pacote), common::Erro);
    EXPECT_TRUE(antiga());
}

// A folder of the installation that is a link elsewhere: nothing is written through it, nothing replaced.
TEST_F(Instalacao, PastaQueELigacaoSimbolicaERecusada) {
    teste::PastaPrograma fora;
    escreve(fora.arquivo(QStringLiteral("dados.txt")), "de fora");
    // The real lib folder has to go before a link can take its name.
    ASSERT_TRUE(QDir(pasta.arquivo(QStringLiteral("lib"))).removeRecursively());
    ASSERT_TRUE(QFile::link(fora.caminho(), pasta.arquivo(QStringLiteral("lib"))));
    ASSERT_TRUE(
        QFile::link(fora.arquivo(QStringLiteral("dados.txt")), pasta.arquivo(QStringLiteral("leiame.txt"))));
    // The first target passes through a linked folder, the second is itself a link to a file; both
    // must be refused.
    for (const char* alvo : {"lib/dados.txt", "leiame.txt"}) {
        tarCru(pacote, [&](archive* a) {
            entrada(a, "tarvix-nfe", "novo programa");
            entrada(a, alvo, "novos dados");
        });
        try {
            atualizador::InstalaPacote(pasta.caminho(), pacote);
            // ADD_FAILURE records the failure and goes on, so the second target is still tried;
            // FAIL would end the test here.
            ADD_FAILURE() << alvo;
        } catch (const common::Erro& e) {
            EXPECT_TRUE(e.texto().contains(QStringLiteral("ligação simbólica"))) << e.texto().toStdString();
        }
        EXPECT_EQ(le(fora.arquivo(QStringLiteral("dados.txt"))), "de fora") << alvo;
        // The good entry comes first in the package, so the old text here shows that the refusal
        // came before any file was replaced, or was undone.
        EXPECT_EQ(le(pasta.arquivo(QStringLiteral("tarvix-nfe"))), "antigo programa") << alvo;
        EXPECT_FALSE(QFile::exists(pasta.arquivo(atualizador::PastaTrabalho))) << alvo;
    }
}

TEST(Empacota, PastaDadaComoCaminhoRelativoOuAbsolutoDaOsMesmosCaminhos) {
    teste::PastaPrograma raiz;
    raiz.escreve(QStringLiteral("nova/tarvix-nfe"), "programa");
    QFile::setPermissions(raiz.arquivo(QStringLiteral("nova/tarvix-nfe")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    raiz.escreve(QStringLiteral("nova/lib/dados.txt"), "dados");
    const QString antes = QDir::currentPath();
    // Relative paths depend on the working directory, which belongs to the whole process; it is
    // set back at the end for the tests that follow.
    ASSERT_TRUE(QDir::setCurrent(raiz.caminho()));
    for (const QString& pasta : {QStringLiteral("nova"), QStringLiteral("nova/"), QStringLiteral("./nova"),
                                 raiz.arquivo(QStringLiteral("nova"))}) {
        const auto arquivos = atualizador::ArquivosDaPasta(pasta);
        ASSERT_EQ(arquivos.size(), 2u) << pasta.toStdString();
        // The paths are relative to the packed folder and sorted, so lib/dados.txt comes before
        // tarvix-nfe however the folder was spelt.
        EXPECT_EQ(arquivos[0].caminho, QStringLiteral("lib/dados.txt")) << pasta.toStdString();
        EXPECT_FALSE(arquivos[0].executavel);
        EXPECT_EQ(arquivos[1].caminho, QStringLiteral("tarvix-nfe")) << pasta.toStdString();
        EXPECT_TRUE(arquivos[1].executavel);
        EXPECT_EQ(arquivos[1].conteudo, "programa");
    }
    QDir::setCurrent(antes);
}

TEST_F(Instalacao, InstalacaoDeOutroProcessoQueAindaRodaNaoEDesfeita) {
    atualizador::OpcoesInstalacao o;
    o.interrompeApos = 2;
    ASSERT_FALSE(atualizador::InstalaPacote(pasta.caminho(), pacote, o));
    // The updater of another process is half-way: a program started meanwhile leaves its work alone.
    QProcess outro;
    // The sleeping child provides a process id that is really running while the recovery looks at
    // it.
    outro.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(outro.waitForStarted());
    escreve(pasta.arquivo(atualizador::PastaTrabalho + QStringLiteral("/processo")),
            QByteArray::number(outro.processId()));
    EXPECT_FALSE(atualizador::RecuperaAtualizacaoInterrompida(pasta.caminho()));
    // With a stop after two files, lib/dados.txt already has its new text; finding it unchanged
    // shows that the recovery kept its hands off.
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "novos dados");
    // It died there: the next start undoes it.
    outro.kill();
    // Waiting also collects the ended child, so its process id no longer stands for a process.
    outro.waitForFinished();
    EXPECT_TRUE(atualizador::RecuperaAtualizacaoInterrompida(pasta.caminho()));
    EXPECT_TRUE(antiga());
}
