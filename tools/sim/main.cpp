/*
 * Command-line front end of the simulator: it turns the arguments into a configuration and a set
 * of faults, runs one sim::Simulador with them and blocks until SIGINT or SIGTERM. Signals are
 * blocked before the simulator exists; the signing key, the update files and the faults are handed
 * over before it listens. The service address goes to the ini and to stdout only after a
 * successful start, because the port may be chosen at that point. Bad options, an unreadable key
 * and a failed start end with exit code 1 and a message on stderr.
 */
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "nfe/chave_acesso.h"
#include "service/assinatura.h"
#include "service/config_servico.h"
#include "sim/simulador.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace tarvix;

namespace {

// The defaults quoted here (6 documents, 2 per answer) repeat the initialisers of ConfiguracaoSim,
// so change both together.
const char* Ajuda =
    "Uso: tarvix-sim [--pasta P] [--porta N] [opções]\n\n"
    "Simulador local (127.0.0.1) do serviço web do fabricante e do servidor fiscal ZelServer04, para testes\n"
    "e demonstração. Com --pasta, grava o endereço do serviço em P/VortaCon.ini ([SERVICO] UrlServico) e a\n"
    "distribuição insere os registros no banco de NF-e da pasta. Imprime o endereço UrlServico e atende até\n"
    "receber Ctrl+C.\n\n"
    "Opções:\n"
    "  --pasta P            pasta de demonstração (VortaCon.ini e dados/)\n"
    "  --porta N            porta em 127.0.0.1 (padrão: uma porta livre)\n"
    "  --versao N           versão publicada do aplicativo (padrão: a deste programa)\n"
    "  --documentos N       notas sintéticas oferecidas pela distribuição (padrão 6)\n"
    "  --lote N             documentos entregues por resposta \"138 -\" (padrão 2)\n"
    "  --xmls DIR           distribui os XMLs de NF-e desta pasta em vez das notas sintéticas\n"
    "  --getauth-vazio      \"getauth\" responde [] (o cliente usa o usuário e a senha padrão da "
    "instalação)\n"
    "  --localname HOST     nome local informado por \"serverconfig\"\n"
    "  --hostname HOST      host informado por \"serverconfig\" (padrão 127.0.0.1; https://HOST para https)\n"
    "  --atraso MS          atrasa as respostas\n"
    "  --erro500 N          as próximas N respostas são HTTP 500\n"
    "  --nao-json N         as próximas N respostas são uma página HTML (não JSON)\n"
    "  --quedas N           as próximas N conexões caem sem resposta\n"
    "  --cancelar CHAVE     a distribuição entrega o evento de cancelamento da nota CHAVE (repetível)\n"
    "  --sempre-138         a distribuição responde \"138 -\" sem fim, sem entregar documentos\n"
    "  --falha-funcao NOME  as falhas acima só valem para esta função\n"
    "  --atualizacao DIR    publica em /upd/ os arquivos de DIR (Trindel.ex, Pelunor.pak), cada um com a\n"
    "                       assinatura NOME.sig; com --pasta, grava a chave pública em VortaCon.ini\n"
    "                       ([SERVICO] ChaveAtualizacao)\n"
    "  --chave-atualizacao PEM  chave privada Ed25519 das assinaturas (padrão: uma nova a cada execução)\n"
    "  --sem-assinatura NOME    publica NOME sem assinatura\n"
    "  --adulterado NOME        publica NOME alterado depois de assinado\n"
    "  --verboso            mostra cada requisição em stderr\n";

// Leaves `i` on the value it consumed, so the loop's own ++i moves on to the next option: with
// "--lote 3" at i = 0 it returns 3 and leaves i = 1. With nothing after the option, `i` stays put
// and `ok` turns false; toInt also clears `ok` for text that is not a number or does not fit an
// int. Negative numbers pass, so ranges are the caller's business.
int inteiro(const QStringList& args, int& i, bool& ok) {
    if (i + 1 >= args.size()) {
        ok = false;
        return 0;
    }
    return args[++i].toInt(&ok);
}

} // namespace

int main(int argc, char** argv) {
    common::FixaFusoHorario();
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    common::DefineNomePrograma(QStringLiteral("tarvix-sim"));
    const QStringList args = app.arguments().mid(1);
    sim::ConfiguracaoSim cfg;
    sim::Falhas falhas;
    // 0 asks inicia for any free port.
    int porta = 0;
    bool verboso = false;
    QString pastaAtualizacao, chaveAtualizacao;
    QStringList semAssinatura, adulterados;
    for (int i = 0; i < args.size(); ++i) {
        // A reference to the element, not to the position: it still names the option after a
        // helper has advanced `i`, which the "Valor inválido" message relies on.
        const QString& a = args[i];
        bool ok = true;
        // Text counterpart of inteiro. The next argument is taken as it stands, even when it
        // begins with "--"; only a missing one clears `ok`.
        auto texto = [&]() -> QString {
            if (i + 1 >= args.size()) {
                ok = false;
                return {};
            }
            return args[++i];
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Ajuda, stdout);
            return 0;
        } else if (a == QLatin1String("--pasta"))
            cfg.pasta = texto();
        else if (a == QLatin1String("--porta"))
            porta = inteiro(args, i, ok);
        else if (a == QLatin1String("--versao"))
            cfg.versaoApp = inteiro(args, i, ok);
        else if (a == QLatin1String("--documentos"))
            cfg.documentos = inteiro(args, i, ok);
        else if (a == QLatin1String("--lote"))
            cfg.lote = inteiro(args, i, ok);
        else if (a == QLatin1String("--xmls"))
            cfg.pastaXmls = texto();
        else if (a == QLatin1String("--getauth-vazio"))
            cfg.getauthVazio = true;
        else if (a == QLatin1String("--localname"))
            cfg.localname = texto();
        else if (a == QLatin1String("--hostname"))
            cfg.hostname = texto();
        else if (a == QLatin1String("--atraso"))
            falhas.atrasoMs = inteiro(args, i, ok);
        else if (a == QLatin1String("--erro500"))
            falhas.erros500 = inteiro(args, i, ok);
        else if (a == QLatin1String("--nao-json"))
            falhas.naoJson = inteiro(args, i, ok);
        else if (a == QLatin1String("--quedas"))
            falhas.quedas = inteiro(args, i, ok);
        else if (a == QLatin1String("--cancelar")) {
            const QString chave = texto();
            // `ok` is tested first so that a missing value reaches the general check after the
            // chain instead of being reported as an invalid key.
            if (ok && !nfe::ChaveValida(chave)) {
                std::fprintf(stderr, "Chave de acesso inválida: %s\n", qPrintable(chave));
                return 1;
            }
            cfg.cancelar << chave;
        } else if (a == QLatin1String("--sempre-138"))
            cfg.sempre138 = true;
        else if (a == QLatin1String("--falha-funcao"))
            falhas.funcao = texto();
        else if (a == QLatin1String("--atualizacao"))
            pastaAtualizacao = texto();
        else if (a == QLatin1String("--chave-atualizacao"))
            chaveAtualizacao = texto();
        else if (a == QLatin1String("--sem-assinatura"))
            semAssinatura << texto();
        else if (a == QLatin1String("--adulterado"))
            adulterados << texto();
        else if (a == QLatin1String("--verboso"))
            verboso = true;
        else {
            std::fprintf(stderr, "Opção desconhecida: %s\n\n%s", qPrintable(a), Ajuda);
            return 1;
        }
        // One check for every branch: the helpers only clear `ok`, and it starts true again for
        // each option.
        if (!ok) {
            std::fprintf(stderr, "Valor inválido para %s\n", qPrintable(a));
            return 1;
        }
    }
    // Needed because inteiro accepts any int: 70000 or -1 parses well and is stopped only here.
    if (porta < 0 || porta > 65535) {
        std::fprintf(stderr, "Porta inválida: %d\n", porta);
        return 1;
    }
    if (!cfg.pasta.isEmpty()) {
        if (!QFileInfo(cfg.pasta).isDir()) {
            std::fprintf(stderr, "Pasta não encontrada: %s\n", qPrintable(cfg.pasta));
            return 1;
        }
        // Made absolute so that later uses of the folder do not depend on the working directory.
        cfg.pasta = QFileInfo(cfg.pasta).absoluteFilePath();
        // The fallback user and password the installation would use when "getauth" gives nothing.
        const service::TConfigServico instalacao = service::LeConfigServico(cfg.pasta);
        cfg.usuarioPadrao = instalacao.UsuarioPadrao;
        cfg.senhaPadrao = service::SenhaServicoPadrao(instalacao);
    }
    // Only a warning; the simulator still starts. Without --pasta both values stay empty, so
    // --getauth-vazio alone prints it too.
    if (cfg.getauthVazio && (cfg.usuarioPadrao.isEmpty() || cfg.senhaPadrao.isEmpty()))
        std::fputs("tarvix-sim: aviso: sem usuário/senha padrão da instalação ([SERVICO] UsuarioPadrao e "
                   "TARVIX_SENHA_SERVICO ou SenhaServicoArquivo); o servidor fiscal recusará todos.\n",
                   stderr);

    // Ctrl+C and SIGTERM are taken by this thread only, after the server threads start.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    // New threads inherit this mask, so it must be set before the server starts its own. Otherwise
    // a signal could reach one of them with the default action and end the process without para().
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    // The constructor takes `cfg` by value, so the options must be complete here; later changes to
    // the local one would not reach the simulator.
    sim::Simulador simulador(cfg);
    simulador.setVerboso(verboso);
    if (!chaveAtualizacao.isEmpty()) {
        QFile f(chaveAtualizacao);
        const QByteArray privada =
            f.open(QIODevice::ReadOnly) ? service::ChavePrivadaDePem(f.readAll()) : QByteArray();
        // A file that cannot be opened and one that yields no key both arrive here as an empty
        // array and share the message.
        if (privada.isEmpty()) {
            std::fprintf(stderr, "Chave Ed25519 ilegível: %s\n", qPrintable(chaveAtualizacao));
            return 1;
        }
        // Must come before the files are published, since their signatures are made with this key.
        simulador.defineChavePrivadaAtualizacao(privada);
    }
    if (!pastaAtualizacao.isEmpty()) {
        // Lists the folder's own files without descending into subfolders; a missing or empty
        // folder publishes nothing.
        QDirIterator it(pastaAtualizacao, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString nome = it.fileName();
            // Names are compared exactly, including case. A name given to both --sem-assinatura
            // and --adulterado is published unsigned, as that test comes first.
            simulador.publicaAtualizacao(nome, f.readAll(),
                                         semAssinatura.contains(nome) ? sim::Publicacao::SemAssinatura
                                         : adulterados.contains(nome) ? sim::Publicacao::Adulterado
                                                                      : sim::Publicacao::Assinado);
        }
    }
    // Set before listening starts, so even the first request meets the faults.
    simulador.defineFalhas(falhas);
    try {
        simulador.inicia(porta);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarvix-sim: %s\n", e.what());
        return 1;
    }
    if (!cfg.pasta.isEmpty()) {
        const QString ini = QDir(cfg.pasta).filePath(service::ArquivoInstalacao);
        // Written only after inicia succeeded: the address carries the port in use, and a failed
        // start leaves the ini untouched.
        common::GravaValorIni(ini, service::SecaoServico, QStringLiteral("UrlServico"),
                              simulador.urlServico());
        // Without --chave-atualizacao the key pair changes on each run, so the public key has to
        // be stored again every time files are published.
        if (!pastaAtualizacao.isEmpty())
            common::GravaValorIni(ini, service::SecaoServico, QStringLiteral("ChaveAtualizacao"),
                                  service::TextoChave(simulador.chavePublicaAtualizacao()));
    }
    std::printf("%s\n", qPrintable(simulador.urlServico()));
    // stdout is fully buffered when it is a pipe; without the flush a script reading the address
    // would wait while this process sits in sigwait.
    std::fflush(stdout);
    std::fprintf(stderr, "tarvix-sim: serviço em %s, servidor fiscal em %s (Ctrl+C encerra)\n",
                 qPrintable(simulador.urlServico()), qPrintable(simulador.enderecoFiscal()));

    int sinal = 0;
    // Works only because both signals are blocked above. Either one leads to the same orderly stop
    // and exit code 0.
    sigwait(&sinais, &sinal);
    simulador.para();
    return 0;
}
