/*
 * Runs as a process apart from the program, so that the program's files can be replaced once it
 * has ended. The main function turns the arguments into one of three modes: build a package, undo
 * an interrupted installation, or update. An update follows a fixed order: read the instructions,
 * wait for the program's process, undo leftovers, check the signature, check the version, install,
 * clean up and restart. The instructions are read once at the start and serve until the restart,
 * even after their file is deleted. Failures come back as the exit statuses listed in the help
 * text.
 */
#include "common/arquivos.h"
#include "common/erro.h"
#include "common/ini.h"
#include "service/assinatura.h"
#include "service/atualizacao.h"
#include "service/config_servico.h"
#include "updater/pacote.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>

using namespace tarvix;

namespace {

const char* const Ajuda =
    "Uso: tarvix-atualizador [--pasta P] [--espera S]\n"
    "     tarvix-atualizador --recuperar [--pasta P]\n"
    "     tarvix-atualizador --empacota PASTA PACOTE --versao N\n\n"
    "Aplica a atualização que o Tarvix NF-e baixou e verificou: lê Trindel.ini ([Atualizacao]) na pasta do\n"
    "programa P (padrão: a pasta deste executável), espera o programa terminar, confere de novo a "
    "assinatura\n"
    "do pacote (Pelunor.pak.sig, chave de VortaCon.ini [SERVICO] ChaveAtualizacao), instala os arquivos e\n"
    "inicia o programa outra vez. Uma instalação que falha ou é interrompida deixa a anterior "
    "funcionando.\n\n"
    "Opções:\n"
    "  --pasta P               pasta do programa\n"
    "  --espera S              segundos de espera pelo fim do programa (padrão 120)\n"
    "  --recuperar             só desfaz uma instalação interrompida\n"
    "  --empacota PASTA PACOTE cria o pacote da versão N (--versao N, obrigatório) com os arquivos de\n"
    "                          PASTA; assine-o com\n"
    "                          openssl pkeyutl -sign -rawin -inkey CHAVE.pem -in PACOTE -out PACOTE.sig\n\n"
    "Status: 0 atualizado; 1 uso ou Trindel.ini inválido; 2 o programa não terminou; 3 pacote recusado\n"
    "(assinatura, ou versão que não é a anunciada ou não é mais nova que a instalada); 4 falha ao instalar\n"
    "(instalação anterior mantida).\n";

void registra(const QString& pasta, const QString& texto) {
    std::fprintf(stderr, "tarvix-atualizador: %s\n", qPrintable(texto));
    common::GravaLogArquivo(pasta, QStringLiteral("Atualizador: ") + texto);
}

// An empty Programa means there is nothing to restart and is no error. The start is detached so
// that the program outlives this process; a failed start is only logged and leaves the exit status
// as it was.
void iniciaPrograma(const service::InstrucoesAtualizacao& i, const QString& pasta) {
    if (i.Programa.isEmpty()) return;
    if (!QProcess::startDetached(i.Programa, i.Argumentos, pasta))
        registra(pasta, QStringLiteral("não foi possível iniciar %1").arg(i.Programa));
}

// Returns the exit status. `pasta` must end with a separator, because file names are appended to
// it directly. The program is started again for 0, 3 and 4, but not for 1 and 2.
int atualiza(const QString& pasta, int espera) {
    const service::InstrucoesAtualizacao i = service::LeInstrucoes(pasta);
    if (!i.Ativo) {
        registra(pasta, QStringLiteral("%1 ausente ou inativo; nada a fazer").arg(service::NomeInstrucoes));
        return 1;
    }
    const QString nomePacote = i.Pacote.isEmpty() ? service::NomePacote : i.Pacote;
    // The name is joined to the folder below, so it has to be a plain file name: "Pelunor.pak"
    // passes, while "sub/x.pak" and "..\x.pak" end with status 1.
    if (nomePacote.contains(QLatin1Char('/')) || nomePacote.contains(QLatin1Char('\\')) ||
        nomePacote.startsWith(QLatin1Char('.'))) {
        registra(pasta, QStringLiteral("nome de pacote não permitido: %1").arg(nomePacote));
        return 1;
    }
    // Widened before multiplying: 3000000 seconds are 3000000000 ms, more than a 32-bit int holds.
    QDeadlineTimer prazo(qint64(espera) * 1000);
    // The process is tested before the deadline, so a wait of 0 still goes ahead when the program
    // has already ended, and gives status 2 at once when it has not.
    while (atualizador::ProcessoAtivo(i.Processo)) {
        if (prazo.hasExpired()) {
            registra(pasta,
                     QStringLiteral("o programa (processo %1) não terminou; a atualização não foi aplicada")
                         .arg(i.Processo));
            // Package and instructions are left in place here, so the same update can be run
            // again.
            return 2;
        }
        QThread::msleep(100);
    }
    // Must follow the wait, or old files would be put back under a running program.
    if (atualizador::RecuperaAtualizacaoInterrompida(pasta))
        registra(pasta, QStringLiteral("instalação interrompida desfeita"));

    const QString pacote = pasta + nomePacote;
    QString motivo;
    const QByteArray chave = service::ChavePublicaAtualizacao(service::LeConfigServico(pasta));
    if (!service::VerificaArquivoAssinado(pacote, pacote + service::ExtensaoAssinatura, chave, &motivo)) {
        registra(pasta, QStringLiteral("pacote recusado: %1").arg(motivo));
        // A refused package goes together with its signature, and the installed version is started
        // again. The instructions file is kept on this path.
        QFile::remove(pacote);
        QFile::remove(pacote + service::ExtensaoAssinatura);
        iniciaPrograma(i, pasta);
        return 3;
    }
    // The signature holds for every package ever published: only the announced, newer one is installed.
    const QString recusa =
        service::RecusaVersaoPacote(service::VersaoDoPacote(pacote), i.VersaoAnunciada, i.VersaoAtual);
    // An empty text means the version is accepted. It is read from the package itself, so this
    // check is only worth something after the signature check.
    if (!recusa.isEmpty()) {
        registra(pasta, QStringLiteral("pacote recusado: %1").arg(recusa));
        QFile::remove(pacote);
        QFile::remove(pacote + service::ExtensaoAssinatura);
        iniciaPrograma(i, pasta);
        return 3;
    }
    int status = 0;
    // A failed installation has already put the old files back when it raises, so the handler only
    // notes status 4 and goes on to the same clean-up and restart as a success.
    try {
        QStringList substituidos;
        atualizador::InstalaPacote(pasta, pacote, {}, &substituidos);
        registra(pasta, QStringLiteral("%1 arquivo(s) atualizado(s): %2")
                            .arg(substituidos.size())
                            .arg(substituidos.join(QStringLiteral(", "))));
    } catch (const common::Erro& e) {
        registra(pasta, e.texto());
        status = 4;
    }
    // Done after success and failure alike, so a package that failed to install is not tried again
    // from the same instructions.
    QFile::remove(pacote);
    QFile::remove(pacote + service::ExtensaoAssinatura);
    QFile::remove(pasta + service::NomeInstrucoes);
    iniciaPrograma(i, pasta);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString pasta;
    int espera = 120;
    bool recuperar = false;
    QStringList empacota; // folder, package
    int versao = 0;
    // An option that lacks its value fails the size test and ends up as an unknown argument. With
    // three arguments, "--empacota A B" passes since 0 + 2 < 3, and n then skips both values.
    for (int n = 0; n < args.size(); ++n) {
        const QString& a = args[n];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Ajuda, stdout);
            return 0;
        } else if (a == QLatin1String("--pasta") && n + 1 < args.size()) {
            pasta = args[++n];
        } else if (a == QLatin1String("--espera") && n + 1 < args.size()) {
            bool ok = false;
            espera = args[++n].toInt(&ok);
            // toInt gives 0 for unreadable text, and 0 is a valid wait, so `ok` has to be tested
            // as well.
            if (!ok || espera < 0) {
                std::fprintf(stderr, "Valor inválido para --espera: %s\n", qPrintable(args[n]));
                return 1;
            }
        } else if (a == QLatin1String("--recuperar")) {
            recuperar = true;
        } else if (a == QLatin1String("--empacota") && n + 2 < args.size()) {
            empacota = {args[n + 1], args[n + 2]};
            n += 2;
        } else if (a == QLatin1String("--versao") && n + 1 < args.size()) {
            bool ok = false;
            versao = args[++n].toInt(&ok);
            if (!ok || versao <= 0) {
                std::fprintf(stderr, "Versão inválida: %s\n", qPrintable(args[n]));
                return 1;
            }
        } else {
            std::fprintf(stderr, "Argumento desconhecido: %s\n\n%s", qPrintable(a), Ajuda);
            return 1;
        }
    }
    // Packaging takes precedence over --recuperar and ignores --pasta. A version still at 0 was
    // not given, since the loop rejects 0 and below.
    if (!empacota.isEmpty()) {
        if (versao <= 0) {
            std::fprintf(stderr, "Informe a versão do pacote: --versao N.\n\n%s", Ajuda);
            return 1;
        }
        try {
            atualizador::CriaPacote(empacota[1], atualizador::ArquivosDaPasta(empacota[0]), versao);
            return 0;
        } catch (const common::Erro& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.texto()));
            return 1;
        }
    }
    if (pasta.isEmpty()) pasta = QCoreApplication::applicationDirPath();
    if (!QFileInfo(pasta).isDir()) {
        std::fprintf(stderr, "Pasta não encontrada: %s\n", qPrintable(pasta));
        return 1;
    }
    // Gives the absolute path and the final separator that atualiza relies on.
    pasta = common::ComBarraFinal(QFileInfo(pasta).absoluteFilePath());
    common::DefineNomePrograma(QStringLiteral("tarvix-atualizador"));
    if (recuperar) {
        // Status 0 whether or not there was something to undo. This mode neither waits for the
        // program nor starts it.
        if (atualizador::RecuperaAtualizacaoInterrompida(pasta))
            registra(pasta, QStringLiteral("instalação interrompida desfeita"));
        return 0;
    }
    return atualiza(pasta, espera);
}
