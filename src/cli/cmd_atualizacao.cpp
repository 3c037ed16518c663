/*
 * Asks the service for the published version, prints it beside the running program's and, on
 * request, downloads the update. It needs only the program's folder and its service settings; no
 * session or database is opened. Results go through Saida, while errors and download progress go
 * through SaidaErro. The exit status separates a failed query or download (1) from files that were
 * refused (2).
 */
#include "cli/comando.h"
#include "common/config_sistema.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "service/atualizacao.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"

#include <QCoreApplication>

namespace tarvix::cli {

namespace {

// Must stay above `registro`: objects of one source file are initialised in order of definition,
// and the registration uses this text.
const QString Ajuda = QStringLiteral(
    "Uso: tarvix atualizacao [--pasta P] [--baixar]\n\n"
    "Consulta a versão publicada pelo serviço do fabricante e a compara com a deste programa.\n"
    "Com --baixar, baixa o atualizador (Trindel.exe, quando o presente não for o publicado) e o pacote\n"
    "(Pelunor.pak) para a pasta do programa e confere a assinatura Ed25519 de cada um (NOME.sig, chave\n"
    "de VortaCon.ini [SERVICO] ChaveAtualizacao). Um arquivo que não confere é apagado. Nada é executado.\n\n"
    "Opções:\n"
    "  --pasta P   pasta do programa (VortaCon.ini, destino dos arquivos)\n"
    "  --baixar    baixa e verifica os arquivos da atualização\n\n"
    "Status: 0 consulta feita (e arquivos baixados e verificados); 1 versão não obtida ou falha ao baixar;\n"
    "2 atualização recusada (assinatura ausente ou que não confere, ou versão que não é a anunciada ou\n"
    "não é mais nova que a deste programa).\n");

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")}, {QStringLiteral("--baixar")});
    if (!a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Argumento inesperado: %1\n\n").arg(a.posicionais().first()) + Ajuda);
        return 1;
    }
    const QString pasta = PastaDaLinha(a);
    common::TAplicacao app;
    common::InicializaAplicacao(app, pasta);
    const service::TConfigServico cfg = service::LeConfigServico(pasta);
    service::TDMRest rest(app, cfg);
    rest.InicializaServico();

    const int atual = common::VersaoArquivo(QCoreApplication::applicationFilePath());
    QString erro;
    // A negative number means the version was not obtained, and `erro` then holds the reason.
    const int disponivel = rest.GetVersaoApp(&erro);
    Saida(QStringLiteral("Versão atual: %1\nVersão disponível: %2\n").arg(atual).arg(disponivel));
    if (disponivel < 0) {
        SaidaErro(QStringLiteral("Versão não obtida: %1.\n").arg(erro));
        return 1;
    }
    // An equal or lower published version counts as up to date: 105 against 105 prints the second
    // text. Without --baixar the status is 0 either way, so a script must read the text to know.
    Saida(disponivel > atual ? QStringLiteral("Há uma versão nova.\n")
                             : QStringLiteral("O programa está atualizado.\n"));
    if (!a.tem(QStringLiteral("--baixar"))) return 0;

    // The comparison above does not stop a download when the published version is no newer; the
    // outcome rests on what Executa returns.
    service::BaixaAtualizacao baixa(pasta, service::EnderecosDe(app.PakURL, cfg.UrlAtualizacao),
                                    service::ChavePublicaAtualizacao(cfg));
    baixa.DefineAgente(app.AgentUser);
    // The announced version and the program's own must be given before Executa, which takes no
    // arguments of its own.
    baixa.DefineVersoes(disponivel, common::VersaoAppNumero());
    QObject::connect(&baixa, &service::BaixaAtualizacao::arquivoIniciado,
                     [](const QString& nome) { SaidaErro(QStringLiteral("Baixando %1...\n").arg(nome)); });
    const service::ResultadoDownload r = baixa.Executa();
    if (!r.ok()) {
        // Carriage returns inside the message become line feeds, so each part prints on its own
        // line.
        SaidaErro(QString(r.erro).replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n'));
        // Only files that failed verification give 2; a network or disk failure falls under 1.
        return r.situacao == service::SituacaoDownload::NaoVerificado ? 2 : 1;
    }
    // Folder and file name are joined with no separator, so `pasta` has to end with one. The
    // package line has a single wording, while the updater's depends on whether it was fetched in
    // this run.
    Saida(QStringLiteral("%1%2: %3\n%4: baixado e verificado\n")
              .arg(pasta, service::NomeAtualizador,
                   r.baixouAtualizador ? QStringLiteral("baixado e verificado")
                                       : QStringLiteral("já presente, confere com o publicado"))
              .arg(pasta + service::NomePacote));
    return 0;
}

RegistraComando registro(
    {QStringLiteral("atualizacao"),
     QStringLiteral("versão publicada e, com --baixar, download verificado da atualização"), Ajuda, executa});

} // namespace

} // namespace tarvix::cli
