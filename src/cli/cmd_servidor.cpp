/*
 * Runs the fiscal-server tasks from the command line and returns a status a script can test. The
 * command line is checked in full before the service is set up, so a usage error costs no
 * connection. The versao command needs nothing but the service object and returns early. The other
 * commands first read the store's CNPJ, run the server check, and then, except for verificar, run
 * their own task on the same TDMRest. The result text goes to stdout, while progress, warnings and
 * failure reasons go to stderr.
 */
#include "cli/comando.h"
#include "common/cnpj.h"
#include "common/config_sistema.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/conexao_adm.h"
#include "data/database.h"
#include "data/loja.h"
#include "nfe/chave_acesso.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"
#include "service/tarefas_servidor.h"

#include <QObject>
#include <optional>

namespace tarvix::cli {

namespace {

// The %1 is a placeholder for QString::arg, filled in when Ajuda is built. A percent sign followed
// by a digit anywhere else in this text would be taken as a placeholder too.
const char* const TextoAjuda = R"(Uso: tarvix servidor [--pasta P] COMANDO [CHAVE]

Fala com o serviço web do fabricante e com o servidor fiscal ZelServer04 como a janela principal,
e imprime o texto que a janela mostraria. O endereço do serviço vem de P/VortaCon.ini, seção [SERVICO]
(UrlServico); o CNPJ da loja vem da tabela loja do banco principal ([CONEXAO]).

Comandos:
  verificar        informa a versão do cliente, busca o servidor fiscal e testa a conexão:
                   "ZelServer04 - Servidor Fiscal disponível" (status 0) ou "... indisponível" (1)
  versao           a versão publicada do aplicativo; -1 (status 1) sem resposta válida
  distribuicao     pede as notas novas enquanto o servidor responder "138 -" (no máximo %1
                   vezes); cada resposta e o último NSU da loja vão para stderr; imprime
                   "Distribuição finalizada."
  manifestacao     registra a ciência da operação das notas recebidas; imprime a resposta
  consultar CHAVE  busca a nota da chave de acesso (44 dígitos); imprime a resposta

Quando a chamada falha (servidor fiscal não localizado, sem comunicação, erro HTTP, resposta fora
do formato, distribuição sem fim), o motivo vai para stderr e o status é 1. Sem o endereço do
servidor fiscal obtido do serviço do fabricante nada é enviado.

Opções:
  --pasta P   pasta do programa (VortaCon.ini, banco de dados, logs)
)";
// Must stay above registro: objects of one source file are initialized in the order they are
// defined, and registro copies this string.
const QString Ajuda = QString::fromUtf8(TextoAjuda).arg(service::LimiteConsultasDistribuicao);

struct LojaPrincipal {
    QString cnpj;
    qint64 ultimoNsu = 0;
};

// The row of the main database's table loja: the application CNPJ and the distribution counter the store
// panel shows.
LojaPrincipal leLoja(const QString& pasta) {
    LojaPrincipal l;
    try {
        // Each call opens the database anew, so the call made after a distribution reads the
        // counter as the table holds it by then, not the value seen before the run.
        data::Database db;
        db.abre(data::ParametrosDaString(data::StringConexaoAdm(pasta), pasta));
        const data::LinhaLoja linha = data::LeLoja(db);
        l.cnpj = common::LimpaCNPJ(linha.CNPJ);
        l.ultimoNsu = linha.UltimoNsu;
    } catch (const common::Erro& e) {
        // The database's own message is kept after the general one. Nothing in this file catches
        // the error, so it ends in main, which prints it and returns 1.
        throw common::Erro(QStringLiteral("Não foi possível conectar ao banco de dados!\n") + e.texto());
    }
    // Tested outside the try block, so that a store without a CNPJ is not reported as a failed
    // connection.
    if (l.cnpj.isEmpty())
        throw common::Erro(QStringLiteral("A tabela loja do banco principal não informa o CNPJ."));
    return l;
}

// The main window's command body, run straight: the command line has no window to keep painting.
service::TTarefaServidor roda(service::TDMRest& rest, service::TTarefaServidor t) {
    // The window's notice; the server check's is the one of its button.
    QString titulo = service::TituloAvisoTarefa(t.tipo);
    // An empty title means the server check, whose notice belongs to its button.
    if (titulo.isEmpty()) titulo = QStringLiteral("Buscando Servidor");
    SaidaErro(titulo + QStringLiteral(": ") + service::TextoAguardandoServidor + QLatin1Char('\n'));
    const bool distribuicao = t.tipo == service::TipoTarefaServidor::Distribuicao;
    // The task is this function's own copy. The outcome is read from the returned value, and the
    // caller's object stays as it was built. The callback prints a reply as it arrives, and only
    // for a distribution, which can bring several before it ends.
    service::ExecutaCorpoTarefa(rest, t, [distribuicao](const QString& resposta) {
        if (distribuicao) SaidaErro(QStringLiteral("  %1\n").arg(resposta));
    });
    return t;
}

// Copies the CNPJ out of app at the time of the call, so app.CNPJ has to be filled in first. The
// access key is left empty here; executa sets it for consultar.
service::TTarefaServidor tarefa(service::TipoTarefaServidor tipo, const common::TAplicacao& app) {
    service::TTarefaServidor t;
    t.tipo = tipo;
    t.cnpj = app.CNPJ;
    t.nomeDispositivo = service::NomeDispositivo();
    t.tokenDispositivo = service::IdentificadorDispositivo();
    return t;
}

// Returns 0 on success and 1 for everything else. Errors thrown by Argumentos or leLoja pass
// through to main.
int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")}, {});
    const QString pasta = PastaDaLinha(a);
    const QStringList pos = a.posicionais();
    // value(0) gives an empty string for an empty list, so a call without a command reaches the
    // "Informe o comando" message instead of indexing past the end.
    const QString comando = pos.value(0);
    static const QStringList comandos = {QStringLiteral("verificar"), QStringLiteral("versao"),
                                         QStringLiteral("distribuicao"), QStringLiteral("manifestacao"),
                                         QStringLiteral("consultar")};
    if (!comandos.contains(comando)) {
        SaidaErro((comando.isEmpty() ? QStringLiteral("Informe o comando.\n\n")
                                     : QStringLiteral("Comando desconhecido: %1\n\n").arg(comando)) +
                  Ajuda);
        return 1;
    }
    // The count includes the command word itself: "consultar CHAVE" makes 2, "verificar" makes 1.
    // Too many arguments after consultar get the same message as a missing key.
    const int esperados = comando == QLatin1String("consultar") ? 2 : 1;
    if (pos.size() != esperados) {
        SaidaErro(comando == QLatin1String("consultar")
                      ? QStringLiteral("Informe uma chave de acesso.\n")
                      : QStringLiteral("Argumentos demais para %1.\n").arg(comando));
        return 1;
    }
    QString chave;
    if (comando == QLatin1String("consultar")) {
        // Spaces around the key are dropped before the check, and the trimmed key is what is sent.
        // The error message shows the argument as it was typed.
        chave = pos[1].trimmed();
        if (!nfe::ChaveValida(chave)) {
            SaidaErro(
                QStringLiteral("Chave de acesso inválida: %1 (são 44 dígitos, o último é o verificador).\n")
                    .arg(pos[1]));
            return 1;
        }
    }

    common::TAplicacao app;
    common::InicializaAplicacao(app, pasta);
    const service::TConfigServico cfg = service::LeConfigServico(pasta);
    // A missing address is only a warning. The run goes on, and the command's own result decides
    // the status.
    if (cfg.UrlServico.isEmpty())
        SaidaErro(QStringLiteral("Aviso: o endereço do serviço não está configurado (%1, [%2] UrlServico).\n")
                      .arg(service::ArquivoInstalacao, service::SecaoServico));
    service::TDMRest rest(app, cfg);
    rest.InicializaServico();

    if (comando == QLatin1String("versao")) {
        QString erro;
        const int versao = rest.GetVersaoApp(&erro);
        // The number goes to stdout even on failure, so a script reads a negative value there
        // together with status 1. The reason goes to stderr.
        Saida(QString::number(versao) + QLatin1Char('\n'));
        if (versao < 0) SaidaErro(QStringLiteral("Versão não obtida: %1.\n").arg(erro));
        return versao < 0 ? 1 : 0;
    }

    // Comes after the versao branch, which therefore works without a readable loja table, and
    // before the first call to tarefa, which copies the CNPJ.
    app.CNPJ = leLoja(pasta).cnpj;
    // The check comes before each remaining command. Its outcome sets the status for verificar
    // alone; for the others it is reported and the chosen task still goes to roda.
    const service::TTarefaServidor verificacao =
        roda(rest, tarefa(service::TipoTarefaServidor::VerificaServidor, app));
    const QString legenda = service::TextoConclusaoTarefa(verificacao);
    if (verificacao.falhou()) SaidaErro(verificacao.erro + QLatin1Char('\n'));
    if (comando == QLatin1String("verificar")) {
        Saida(legenda + QLatin1Char('\n'));
        return verificacao.online ? 0 : 1;
    }
    // For the other commands the check's text is progress, so it goes to stderr and stdout holds
    // just the task's own answer.
    SaidaErro(legenda + QLatin1Char('\n'));

    service::TTarefaServidor t;
    if (comando == QLatin1String("distribuicao")) {
        t = tarefa(service::TipoTarefaServidor::Distribuicao, app);
    } else if (comando == QLatin1String("manifestacao")) {
        t = tarefa(service::TipoTarefaServidor::Manifestacao, app);
    } else {
        // Only consultar can get here: unknown names were refused above, and versao and verificar
        // have already returned.
        t = tarefa(service::TipoTarefaServidor::ConsultaChave, app);
        t.chave = chave;
    }
    // The last NSU is reported before the result is tested, so a distribution that fails partway
    // still shows how far the store got.
    const service::TTarefaServidor r = roda(rest, t);
    // How far the distribution got, as the store panel shows it after the run.
    if (t.tipo == service::TipoTarefaServidor::Distribuicao)
        SaidaErro(QStringLiteral("Último NSU: %1\n").arg(leLoja(pasta).ultimoNsu));
    if (r.falhou()) {
        SaidaErro(service::TextoConclusaoTarefa(r) + QLatin1Char('\n'));
        return 1;
    }
    Saida(service::TextoConclusaoTarefa(r) + QLatin1Char('\n'));
    return 0;
}

RegistraComando
    registro({QStringLiteral("servidor"),
              QStringLiteral("fala com o serviço do fabricante e o servidor fiscal (verificar, versao, "
                             "distribuicao, manifestacao, consultar)"),
              Ajuda, executa});

} // namespace

} // namespace tarvix::cli
