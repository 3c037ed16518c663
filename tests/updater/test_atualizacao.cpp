/*
 * Runs the whole update path on a scratch installation: download, signature check, hand-over,
 * install and restart, with a simulator as the server and the built updater as a real process. The
 * download leaves the verified package and the updater in the program folder, the instructions
 * written there tell the updater what to wait for and restart, and the restarted program appends
 * its version to a marker file. The tests read that marker and lib/dados.txt to tell which version
 * is in place. Each refusal or failure must leave version 1 installed, and where the updater had
 * already taken over it must start version 1 again.
 */
#include "app/controle_atualizacao.h"
#include "app/sessao.h"
#include "common/ini.h"
#include "service/assinatura.h"
#include "service/atualizacao.h"
#include "service/config_servico.h"
#include "sim/simulador.h"
#include "updater/pacote.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// A file that is missing or can't be opened reads as empty; execucoes() relies on this while the
// marker does not exist yet.
QByteArray le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and replaces old content. The assertion inside leaves only this
// helper: the test is marked as failed but goes on.
void escreve(const QString& arquivo, const QByteArray& conteudo, bool executavel = false) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
    f.close();
    if (executavel) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The installation's "program": a script that appends its version to the file it is given.
QByteArray programa(int versao) {
    // `%1` becomes the version, while `$1` stays for the shell: programa(2) run with the marker's
    // path adds the line "2". Because it appends, a program started twice leaves two lines.
    return QStringLiteral("#!/bin/sh\necho %1 >> \"$1\"\n").arg(versao).toUtf8();
}

// A package built in a folder of its own: tests run in parallel processes, so no shared scratch name.
QByteArray pacoteDe(const std::vector<atualizador::ArquivoPacote>& entradas, int versao) {
    // The folder is deleted on return, so the package is handed back as bytes and not as a path.
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("pacote.pak"));
    atualizador::CriaPacote(arquivo, entradas, versao);
    return le(arquivo);
}

QString atualizadorConstruido() {
    return QStringLiteral(TARVIX_BIN_DIR) + QStringLiteral("/tarvix-atualizador");
}

// A scratch installation of version 1, the simulator publishing version 2 (the real updater and a package),
// and the installation trusting the simulator's key.
struct Atualizacao : ::testing::Test {
    teste::PastaPrograma pasta;
    sim::Simulador sim;
    QString marcador;
    QByteArray pacote;

    void SetUp() override {
        // The simulator starts first, since its address and its public key go into the
        // installation's settings below.
        sim.inicia();
        escreve(pasta.arquivo(QStringLiteral("tarvix-nfe")), programa(1), true);
        escreve(pasta.arquivo(QStringLiteral("lib/dados.txt")), "dados 1");
        common::GravaValorIni(pasta.arquivo(service::ArquivoInstalacao), service::SecaoServico,
                              QStringLiteral("UrlServico"), sim.urlServico());
        // baixa() gets the key as an argument, but the updater process is given only the folder,
        // so the key has to be stored there.
        common::GravaValorIni(pasta.arquivo(service::ArquivoInstalacao), service::SecaoServico,
                              QStringLiteral("ChaveAtualizacao"),
                              service::TextoChave(sim.chavePublicaAtualizacao()));
        marcador = pasta.arquivo(QStringLiteral("execucoes.txt"));
        pacote = pacoteDe({{QStringLiteral("tarvix-nfe"), programa(2), true},
                           {QStringLiteral("lib/dados.txt"), "dados 2", false},
                           {QStringLiteral("leiame.txt"), "versão 2", false}},
                          2001);
        // Comes after `pacote` is filled, because publica() sends whatever that field holds at the
        // time. A test that builds another package must publish again.
        publica();
    }
    // Replaces both files on the simulator. Called without arguments it also brings back the good
    // state after a case that tampered with one of them.
    void publica(sim::Publicacao atualizador = sim::Publicacao::Assinado,
                 sim::Publicacao pak = sim::Publicacao::Assinado) {
        sim.publicaAtualizacao(service::NomeAtualizadorBaixado, le(atualizadorConstruido()), atualizador);
        sim.publicaAtualizacao(service::NomePacote, pacote, pak);
    }
    // Downloads without a session or window and returns when done, so a test can look at the
    // folder right away.
    service::ResultadoDownload baixa() {
        service::BaixaAtualizacao b(pasta.caminho(), service::EnderecosDe(sim.urlAtualizacao(), {}),
                                    sim.chavePublicaAtualizacao());
        return b.Executa();
    }
    bool existe(const QString& nome) const { return QFileInfo::exists(pasta.arquivo(nome)); }
    // Waits for the restarted program to write its version.
    QByteArray execucoes(int ms = 20000) {
        // The restarted program writes on its own time, even after the updater has exited, so the
        // marker is polled every 50 ms. When the time runs out the result is empty and the
        // caller's comparison fails.
        QDeadlineTimer prazo(ms);
        while (le(marcador).isEmpty() && !prazo.hasExpired())
            QThread::msleep(50);
        // Leaves a moment for an unwanted second start to add its line before the text is
        // compared.
        QThread::msleep(100);
        return le(marcador);
    }
    // The updater as the desk program hands over to it, waiting for `processo`.
    int executaAtualizador(qint64 processo = 0) {
        // Needs a successful baixa() first, which puts the updater in the folder. The instructions
        // are written before the process starts, and the result is the updater's exit code; a
        // negative one from QProcess means it could not start or crashed.
        service::InstrucoesAtualizacao i;
        i.Processo = processo;
        i.Programa = pasta.arquivo(QStringLiteral("tarvix-nfe"));
        i.Argumentos = {marcador};
        service::GravaInstrucoes(pasta.caminho(), i);
        return QProcess::execute(pasta.arquivo(service::NomeAtualizador),
                                 {QStringLiteral("--pasta"), pasta.caminho()});
    }
};

} // namespace

TEST_F(Atualizacao, JanelaBaixaVerificaEntregaAoAtualizadorQueInstalaEReinicia) {
    common::InteracaoColetora interacao;
    app::OpcoesSessao o;
    o.interacao = &interacao;
    o.pastaPrograma = pasta.caminho();
    app::Sessao sessao(o);
    sessao.ctx.Aplicacao.PakURL = sim.urlAtualizacao(); // as the version check leaves it
    sessao.ctx.ConfigSistema.VersaoWeb = 2001;
    app::ControleAtualizacao c(sessao);
    EXPECT_EQ(c.VersaoDisponivel(), 2001);
    EXPECT_EQ(c.Enderecos().pacote, sim.urlAtualizacao() + QStringLiteral("Pelunor.pak"));

    // The desk program still runs while the updater starts: it waits for it to end.
    QProcess desk;
    // Only the process id matters to the updater, so a plain sleep plays the running program until
    // it is killed below.
    desk.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(desk.waitForStarted());
    c.Instrucoes.Processo = desk.processId();
    c.Instrucoes.Programa = pasta.arquivo(QStringLiteral("tarvix-nfe"));
    c.Instrucoes.Argumentos = {marcador};

    QStringList arquivos;
    QEventLoop loop;
    QObject::connect(&c, &app::ControleAtualizacao::arquivoMudou, [&](const QString& n) {
        if (!n.isEmpty()) arquivos << n;
    });
    // The loop has three ways out: the hand-over, a failure, or the 30 s limit. The assertion on
    // the state tells them apart, as only Encerrando passes.
    QObject::connect(&c, &app::ControleAtualizacao::encerraPrograma, &loop, &QEventLoop::quit);
    QObject::connect(&c, &app::ControleAtualizacao::estadoMudou, [&](app::EstadoAtualizacao e) {
        if (e == app::EstadoAtualizacao::Falhou) loop.quit();
    });
    // Also covers a failure reported inside IniciaDownload itself: a quit() sent before exec() has
    // no effect, and without this timer the loop would never end.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    c.IniciaDownload();
    loop.exec();
    ASSERT_EQ(c.Estado(), app::EstadoAtualizacao::Encerrando)
        << interacao.mensagens.join(QLatin1Char('|')).toStdString();
    // The order counts: the updater is fetched before the package.
    EXPECT_EQ(arquivos, (QStringList{QStringLiteral("Trindel.ex"), QStringLiteral("Pelunor.pak")}));
    EXPECT_EQ(interacao.mensagens,
              QStringList{QStringLiteral("Arquivo baixado com sucesso!\rTecle enter para fechar o aplicativo "
                                         "e iniciar a atualização...")});
    // The updater arrives as Trindel.ex and must end up under its final name with permission to
    // run, with the download name gone.
    EXPECT_TRUE(QFileInfo(pasta.arquivo(QStringLiteral("Trindel.exe"))).isExecutable());
    EXPECT_FALSE(existe(QStringLiteral("Trindel.ex")));
    EXPECT_EQ(common::LeValorIni(pasta.arquivo(QStringLiteral("Trindel.ini")), QStringLiteral("Atualizacao"),
                                 QStringLiteral("Classe"), {}),
              QStringLiteral("TfmSorvane"));

    // Gives an updater that failed to wait enough time to touch the files, so the old content here
    // means something.
    QThread::msleep(400);
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 1")
        << "nada muda com o programa aberto";
    desk.kill();
    // Also collects the ended child, so that its id no longer belongs to a process when the
    // updater looks for it.
    desk.waitForFinished();
    // Exactly one line: the new version was started, and only once. Waiting for it also means the
    // install is over before the files are compared.
    EXPECT_EQ(execucoes(), "2\n");
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 2");
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("leiame.txt"))), "versão 2");
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak")));
    EXPECT_FALSE(existe(QStringLiteral("Trindel.ini")));
}

TEST_F(Atualizacao, AtualizadorPresenteEPublicadoSoBaixaOPacote) {
    // Same bytes as the published updater, so only the package has to be fetched.
    escreve(pasta.arquivo(QStringLiteral("Trindel.exe")), le(atualizadorConstruido()), true);
    const service::ResultadoDownload r = baixa();
    ASSERT_TRUE(r.ok()) << r.erro.toStdString();
    EXPECT_FALSE(r.baixouAtualizador);
    EXPECT_EQ(sim.contagem(QStringLiteral("Trindel.ex")), 0);
    EXPECT_EQ(sim.contagem(QStringLiteral("Pelunor.pak")), 1);
    EXPECT_TRUE(existe(QStringLiteral("Pelunor.pak")));

    // An updater here that is not the published one is never used: it is fetched again.
    escreve(pasta.arquivo(QStringLiteral("Trindel.exe")), "#!/bin/sh\necho outro\n", true);
    // Clears the counts, so that the 1 below belongs to the second download alone.
    sim.limpaRequisicoes();
    ASSERT_TRUE(baixa().ok());
    EXPECT_EQ(sim.contagem(QStringLiteral("Trindel.ex")), 1);
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("Trindel.exe"))), le(atualizadorConstruido()));
}

TEST_F(Atualizacao, ArquivoAdulteradoOuSemAssinaturaERecusadoEApagado) {
    struct Caso {
        const char* nome;
        sim::Publicacao atualizador, pak;
        const char* motivo;
    } casos[] = {
        {"pacote adulterado", sim::Publicacao::Assinado, sim::Publicacao::Adulterado,
         "a assinatura de Pelunor.pak não confere"},
        {"pacote sem assinatura", sim::Publicacao::Assinado, sim::Publicacao::SemAssinatura,
         "a assinatura de Pelunor.pak não foi publicada"},
        {"atualizador adulterado", sim::Publicacao::Adulterado, sim::Publicacao::Assinado,
         "a assinatura de Trindel.ex não confere"},
        {"atualizador sem assinatura", sim::Publicacao::SemAssinatura, sim::Publicacao::Assinado,
         "a assinatura de Trindel.ex não foi publicada"},
    };
    for (const Caso& k : casos) {
        // Each case starts without files of the one before. A good updater left by the package
        // cases would otherwise make the check for a missing Trindel.exe fail in the updater
        // cases.
        for (const QString& n : {QStringLiteral("Trindel.exe"), QStringLiteral("Pelunor.pak"),
                                 QStringLiteral("Pelunor.pak.sig")})
            QFile::remove(pasta.arquivo(n));
        publica(k.atualizador, k.pak);
        sim.limpaRequisicoes();
        const service::ResultadoDownload r = baixa();
        EXPECT_EQ(r.situacao, service::SituacaoDownload::NaoVerificado) << k.nome;
        EXPECT_EQ(r.erro, service::MensagemNaoVerificado(QString::fromUtf8(k.motivo))) << k.nome;
        EXPECT_TRUE(r.erro.startsWith(QStringLiteral("A atualização não pôde ser verificada"))) << k.nome;
        // The partial file is checked too: a refused download must leave nothing under either its
        // final or its temporary names.
        for (const QString& n : {QStringLiteral("Pelunor.pak"), QStringLiteral("Pelunor.pak.parcial"),
                                 QStringLiteral("Trindel.ex")})
            EXPECT_FALSE(existe(n)) << k.nome << ": " << n.toStdString();
        // Checked only when the updater is the bad file; when the package is the bad one, a good
        // updater may already be in place.
        if (k.atualizador != sim::Publicacao::Assinado) {
            EXPECT_FALSE(existe(QStringLiteral("Trindel.exe"))) << k.nome;
        }
        // Without a signature the file itself is never fetched.
        if (k.pak == sim::Publicacao::SemAssinatura) {
            EXPECT_EQ(sim.contagem(QStringLiteral("Pelunor.pak")), 0);
        }
    }
    // Another publisher's key: nothing verifies.
    publica();
    // Both files are properly signed again, so the key is the only thing that can make this fail.
    // The last two cases left no Trindel.exe, so one found afterwards would come from this run.
    service::BaixaAtualizacao outraChave(pasta.caminho(), service::EnderecosDe(sim.urlAtualizacao(), {}),
                                         service::GeraParChaves().publica);
    EXPECT_EQ(outraChave.Executa().situacao, service::SituacaoDownload::NaoVerificado);
    EXPECT_FALSE(existe(QStringLiteral("Trindel.exe")));
}

TEST_F(Atualizacao, FalhaDeDownloadNaoDeixaArquivo) {
    sim.removeAtualizacao(service::NomePacote);
    // With the signature present the download gets as far as the package and fails there with a
    // 404. Without it the result would be NaoVerificado, as in the unsigned cases above.
    sim.publicaAtualizacao(service::NomePacote + service::ExtensaoAssinatura, "x"); // a signature, no package
    const service::ResultadoDownload r = baixa();
    EXPECT_EQ(r.situacao, service::SituacaoDownload::FalhaDownload);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("HTTP 404"))) << r.erro.toStdString();
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak")));
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak.parcial")));
    // A server that does not answer counts as a failed download too, not as a failed verification.
    sim.para();
    EXPECT_EQ(baixa().situacao, service::SituacaoDownload::FalhaDownload);
}

TEST_F(Atualizacao, PacoteTrocadoDepoisDoDownloadORecusadoPeloAtualizador) {
    ASSERT_TRUE(baixa().ok());
    // One extra byte after the download has already verified the file: the updater has to check
    // the signature again by itself.
    escreve(pasta.arquivo(QStringLiteral("Pelunor.pak")), pacote + "x");
    // Exit code 3 is a refused package, with nothing installed; an install that fails partway
    // gives 4, as tested further down.
    EXPECT_EQ(executaAtualizador(), 3);
    EXPECT_EQ(execucoes(), "1\n") << "o programa antigo volta";
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 1");
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak")));
}

// The updater checks the version the package's signature covers against what the program announced and
// runs: a package that verifies but is not newer is refused, and the program starts as it was.
TEST_F(Atualizacao, AtualizadorRecusaPacoteQueNaoEMaisNovo) {
    ASSERT_TRUE(baixa().ok());
    // Written by hand because executaAtualizador() leaves the versions unset. The package is 2001,
    // as announced, but 2001 is also what runs, so it is not newer.
    service::InstrucoesAtualizacao i;
    i.Programa = pasta.arquivo(QStringLiteral("tarvix-nfe"));
    i.Argumentos = {marcador};
    i.VersaoAnunciada = 2001;
    i.VersaoAtual = 2001;
    service::GravaInstrucoes(pasta.caminho(), i);
    EXPECT_EQ(QProcess::execute(pasta.arquivo(service::NomeAtualizador),
                                {QStringLiteral("--pasta"), pasta.caminho()}),
              3);
    EXPECT_EQ(execucoes(), "1\n") << "o programa antigo volta";
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 1");
    EXPECT_FALSE(existe(QStringLiteral("Pelunor.pak")));
}

TEST_F(Atualizacao, InstalacaoInterrompidaDeixaAAntigaFuncionando) {
    // The updater fails in the middle (a folder where the package has a file): the old files come back
    // and the old program starts.
    escreve(pasta.arquivo(QStringLiteral("zz/dentro.txt")), "x");
    pacote = pacoteDe(
        {{QStringLiteral("tarvix-nfe"), programa(2), true}, {QStringLiteral("zz"), "arquivo", false}}, 2001);
    publica();
    ASSERT_TRUE(baixa().ok());
    EXPECT_EQ(executaAtualizador(), 4);
    EXPECT_EQ(execucoes(), "1\n");
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("tarvix-nfe"))), programa(1));

    // Cut off after the program file was replaced (as a power cut would): the files are whole, and the
    // recovery puts the old installation back before anything else runs.
    QFile::remove(marcador);
    const QTemporaryDir pastaPacote;
    const QString arquivoPacote = pastaPacote.filePath(QStringLiteral("pacote-zz.pak"));
    atualizador::CriaPacote(arquivoPacote,
                            {{QStringLiteral("lib/dados.txt"), "dados 2", false},
                             {QStringLiteral("tarvix-nfe"), programa(2), true}},
                            2001);
    atualizador::OpcoesInstalacao o;
    // The package has two entries with the program second, so stopping after 2 leaves both
    // replaced and the install unfinished.
    o.interrompeApos = 2;
    EXPECT_FALSE(atualizador::InstalaPacote(pasta.caminho(), arquivoPacote, o));
    // Removed before the recovery, which therefore has to work from what the installation folder
    // holds.
    QFile::remove(arquivoPacote);
    // Runs the built updater directly, not the copy in the installation folder.
    EXPECT_EQ(QProcess::execute(atualizadorConstruido(),
                                {QStringLiteral("--recuperar"), QStringLiteral("--pasta"), pasta.caminho()}),
              0);
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 1");
    EXPECT_EQ(QProcess::execute(pasta.arquivo(QStringLiteral("tarvix-nfe")), {marcador}), 0);
    EXPECT_EQ(le(marcador), "1\n");
}

TEST_F(Atualizacao, SemEnderecoDoServicoUsaOServidorDeAtualizacao) {
    // With no service address the second one is used, with the `upd` folder added. When both are
    // given the first wins and gets no such folder. A slash is added only where the base lacks
    // one.
    const service::EnderecosAtualizacao e = service::EnderecosDe({}, QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(e.atualizador, QStringLiteral("http://127.0.0.1:9/upd/Trindel.ex"));
    EXPECT_EQ(e.pacote, QStringLiteral("http://127.0.0.1:9/upd/Pelunor.pak"));
    const service::EnderecosAtualizacao s =
        service::EnderecosDe(QStringLiteral("http://x/a"), QStringLiteral("http://y"));
    EXPECT_EQ(s.pacote, QStringLiteral("http://x/a/Pelunor.pak"));
}

TEST_F(Atualizacao, AtualizadorQueNaoIniciaOuNaoPodeSerRenomeadoAvisaEOProgramaContinua) {
    struct Caso {
        const char* nome;
        // Runs at the start of its own case and not when the table is built; otherwise both
        // obstacles would be in place at once.
        std::function<void()> prepara;
        const char* mensagem;
    } casos[] = {
        {"atualizador que o sistema não executa",
         [&] { sim.publicaAtualizacao(service::NomeAtualizadorBaixado, "isto não é um programa"); },
         "Falha ao atualizar o aplicativo!"},
        {"Trindel.exe ocupado por uma pasta",
         [&] { escreve(pasta.arquivo(QStringLiteral("Trindel.exe/dentro.txt")), "x"); },
         "Falha ao renomear arquivo!"},
    };
    for (const Caso& k : casos) {
        k.prepara();
        common::InteracaoColetora interacao;
        app::OpcoesSessao o;
        o.interacao = &interacao;
        o.pastaPrograma = pasta.caminho();
        app::Sessao sessao(o);
        sessao.ctx.Aplicacao.PakURL = sim.urlAtualizacao();
        app::ControleAtualizacao c(sessao);
        bool encerra = false;
        QObject::connect(&c, &app::ControleAtualizacao::encerraPrograma, [&] { encerra = true; });
        // Zero, as there is no running program for the updater to wait for.
        c.Instrucoes.Processo = 0;
        c.Instrucoes.Programa = pasta.arquivo(QStringLiteral("tarvix-nfe"));
        c.IniciaDownload();
        QDeadlineTimer prazo(20000);
        // Events are handled by hand here, since a failure sends no encerraPrograma to end a loop.
        // After 20 s the wait gives up and the checks below report the state reached.
        while (c.Estado() == app::EstadoAtualizacao::Baixando && !prazo.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // value() returns an empty string for index -1, so a case with no message fails the
        // comparison instead of reading outside the list.
        EXPECT_EQ(interacao.mensagens.value(interacao.mensagens.size() - 1), QString::fromUtf8(k.mensagem))
            << k.nome << ": " << interacao.mensagens.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(encerra) << k.nome;
        EXPECT_TRUE(c.PodeIniciar()) << k.nome << ": o botão volta";
        EXPECT_FALSE(existe(QStringLiteral("Trindel.ex"))) << k.nome;
        QThread::msleep(300);
        EXPECT_TRUE(le(marcador).isEmpty()) << k.nome << ": nada foi executado";
        EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 1") << k.nome;
        // Trindel.exe may be a folder or a file depending on the case, and each of these two calls
        // removes only its own kind. Publishing again then gives the next case the real updater.
        QDir(pasta.arquivo(QStringLiteral("Trindel.exe"))).removeRecursively();
        QFile::remove(pasta.arquivo(QStringLiteral("Trindel.exe")));
        publica();
    }
}
