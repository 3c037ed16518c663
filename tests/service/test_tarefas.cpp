/*
 * Runs the server tasks' common body against the simulator and checks what the user would be told
 * at the end. A task is filled by tarefa(), executed by roda() and read back from the copy kept in
 * Execucao, where the call count, the failure state and the closing text are found. The simulator
 * is scripted before each run with replies or faults, and its request log shows how often it was
 * really called. Tests discover the server first, except the server check, whose own discovery
 * calls are under test.
 */
#include "servico_fixture.h"

#include "service/tarefas_servidor.h"

#include <optional>

using namespace tarvix;
using namespace tarvix::service;
using tarvix::teste::ServicoTeste;

namespace {

// What one run leaves behind: the final state of the task and the replies in the order they
// arrived. The result stays empty until the body has returned.
struct Execucao {
    std::optional<TTarefaServidor> resultado;
    QStringList respostas;
};

// The body as the window's background task and the command line run it.
Execucao roda(TDMRest& rest, TTarefaServidor t) {
    // The task came in by value, so the body changes this copy and the caller's object stays as it
    // was.
    Execucao e;
    ExecutaCorpoTarefa(rest, t, [&](const QString& resposta) { e.respostas << resposta; });
    // Copied only after the body has returned, because the body writes its counters and error into
    // the task while it runs.
    e.resultado = t;
    return e;
}

// Fills the CNPJ, the key and the device fields whatever the type, so one builder serves all the
// tasks tested here.
TTarefaServidor tarefa(TipoTarefaServidor tipo) {
    TTarefaServidor t;
    t.tipo = tipo;
    t.cnpj = teste::CnpjLoja;
    t.chave = QStringLiteral("35240311222333000181550010001234561123456780");
    t.nomeDispositivo = QStringLiteral("CAIXA-01");
    t.tokenDispositivo = IdentificadorDispositivo();
    return t;
}

} // namespace

// The loop goes on while a reply contains "138 -", wherever it stands: the second reply has it
// after "Lote 2: ". The third has none, so the run ends with three calls.
TEST_F(ServicoTeste, DistribuicaoRepeteEnquantoHa138) {
    descobreServidor();
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.roteiroDistribuicao = {QStringLiteral("138 - Documento localizado"),
                                 QStringLiteral("Lote 2: 138 - mais"),
                                 QStringLiteral("137 - Nenhum documento localizado")};
    });
    const Execucao e = roda(*rest, tarefa(TipoTarefaServidor::Distribuicao));
    ASSERT_TRUE(e.resultado);
    EXPECT_EQ(e.resultado->chamadas, 3);
    EXPECT_EQ(e.respostas.last(), QStringLiteral("137 - Nenhum documento localizado"));
    // The closing text is a fixed sentence; the last reply reaches the caller through the callback
    // only.
    EXPECT_EQ(TextoConclusaoTarefa(*e.resultado), QStringLiteral("Distribuição finalizada."));
    EXPECT_EQ(sim.contagem(QStringLiteral("func_distribuicaoNFe")), 3);
}

// Each case must end the run after a single call. They differ in whether that end counts as a
// normal finish or as a failure, and in the reason shown.
TEST_F(ServicoTeste, DistribuicaoTerminaNaPrimeiraRespostaSem138) {
    descobreServidor();
    const QString naoConcluida = QStringLiteral("Distribuição não concluída: ");
    // One row of the table: prepara sets up the simulator just before the run, and requisicoes is
    // what the server sees, which can be more than the task's one call when the client repeats a
    // request.
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        int requisicoes;
        QString conclusao; // what the window shows
    };
    // A plain text without "138 -" is a normal end, even if it speaks of an error. An HTTP error,
    // a reply in the wrong format or a lost connection is a failure.
    const Caso casos[] = {
        {"texto de erro do servidor",
         [&] {
             sim.configura(
                 [](sim::ConfiguracaoSim& c) { c.roteiroDistribuicao = {QStringLiteral("Falha na SEFAZ")}; });
         },
         1, QStringLiteral("Distribuição finalizada.")},
        // A failed call ends the run as a failure, even when its body holds "138 -".
        {"HTTP 500",
         [&] {
             sim.defineFalhas({QStringLiteral("func_distribuicaoNFe"), 0, 1});
         },
         1, naoConcluida + QStringLiteral("o servidor fiscal respondeu com erro HTTP 500.")},
        {"HTTP 500 com 138 no corpo",
         [&] {
             // The body alone would ask for another round; the status 500 has to be looked at
             // first.
             sim.defineResposta(QStringLiteral("func_distribuicaoNFe"),
                                {500, QStringLiteral(R"({"result":["138 - Documento localizado"]})")});
         },
         1, naoConcluida + QStringLiteral("o servidor fiscal respondeu com erro HTTP 500.")},
        {"página HTML com 138",
         [&] {
             // The status is 200 here, so the content type is what rules the reply out before its
             // text is searched.
             sim.defineResposta(QStringLiteral("func_distribuicaoNFe"),
                                {200, QStringLiteral("<html><body>138 - Documento localizado</body></html>"),
                                 QStringLiteral("text/html")});
         },
         1,
         naoConcluida +
             QStringLiteral("o servidor fiscal enviou uma resposta fora do formato esperado (text/html).")},
        {"sem conexão (repetida uma vez)",
         [&] {
             // Two connections are dropped so that the client's one repeat fails as well; the
             // server then logs two requests for one call of the task.
             sim.defineFalhas({QStringLiteral("func_distribuicaoNFe"), 0, 0, 0, 2});
         },
         2, naoConcluida + QStringLiteral("sem comunicação com o servidor fiscal (Connection closed).")},
    };
    for (const Caso& c : casos) {
        // Empties the request log, or the count below would include the requests of earlier cases.
        sim.limpaRequisicoes();
        c.prepara();
        const Execucao e = roda(*rest, tarefa(TipoTarefaServidor::Distribuicao));
        ASSERT_TRUE(e.resultado) << c.nome;
        EXPECT_EQ(e.resultado->chamadas, 1) << c.nome;
        EXPECT_EQ(sim.contagem(QStringLiteral("func_distribuicaoNFe")), c.requisicoes) << c.nome;
        EXPECT_EQ(TextoConclusaoTarefa(*e.resultado), c.conclusao) << c.nome;
        // The expected failure state is derived from the text: any conclusion other than the
        // normal one must come with falhou().
        EXPECT_EQ(e.resultado->falhou(), c.conclusao != DistribuicaoFinalizada) << c.nome;
        // A fixed reply would otherwise stay in place and answer the next case too.
        sim.limpaRespostas();
    }
}

// A server that answers "138 -" forever must not keep the task running: it stops after
// LimiteConsultasDistribuicao calls and says so.
TEST_F(ServicoTeste, DistribuicaoSemFimParaNoLimite) {
    descobreServidor();
    sim.configura([](sim::ConfiguracaoSim& c) { c.sempre138 = true; });
    const Execucao e = roda(*rest, tarefa(TipoTarefaServidor::Distribuicao));
    ASSERT_TRUE(e.resultado);
    EXPECT_EQ(sim.contagem(QStringLiteral("func_distribuicaoNFe")), LimiteConsultasDistribuicao);
    EXPECT_EQ(e.resultado->chamadas, LimiteConsultasDistribuicao);
    EXPECT_TRUE(e.resultado->limiteAtingido);
    // The number is written out in the expected text, so a change of the limit has to be made here
    // as well.
    EXPECT_EQ(TextoConclusaoTarefa(*e.resultado),
              QStringLiteral("Distribuição interrompida após 200 consultas: o servidor fiscal continua "
                             "respondendo \"138 -\"."));

    // A run that ends just below the limit is a complete one.
    sim.limpaRequisicoes();
    // The loop starts at 1 and stops before the limit, so with a limit of 200 it adds 199 replies
    // with "138 -"; the 137 is then call number 200.
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.sempre138 = false;
        for (int i = 1; i < LimiteConsultasDistribuicao; ++i)
            c.roteiroDistribuicao << QStringLiteral("138 - Documento localizado");
        c.roteiroDistribuicao << QStringLiteral("137 - Nenhum documento localizado");
    });
    const Execucao ok = roda(*rest, tarefa(TipoTarefaServidor::Distribuicao));
    ASSERT_TRUE(ok.resultado);
    // The count equals the limit, yet the last reply asked for no further call, so the run is
    // complete and not interrupted.
    EXPECT_EQ(ok.resultado->chamadas, LimiteConsultasDistribuicao);
    EXPECT_FALSE(ok.resultado->falhou());
    EXPECT_EQ(TextoConclusaoTarefa(*ok.resultado), DistribuicaoFinalizada);
}

// For these two tasks the closing text is the server's reply, word for word, unlike the fixed
// sentence of a distribution.
TEST_F(ServicoTeste, ConsultaEManifestacaoMostramARespostaSemMudanca) {
    descobreServidor();
    sim.defineResposta(QStringLiteral("func_ConsultarXMLChave"),
                       {200, QStringLiteral(R"({"result":["217 - Rejeição: NF-e não consta"]})"),
                        QStringLiteral("application/json")});
    const Execucao c = roda(*rest, tarefa(TipoTarefaServidor::ConsultaChave));
    ASSERT_TRUE(c.resultado);
    EXPECT_EQ(TextoConclusaoTarefa(*c.resultado), QStringLiteral("217 - Rejeição: NF-e não consta"));
    EXPECT_EQ(TituloAvisoTarefa(TipoTarefaServidor::ConsultaChave), QStringLiteral("Consulta de Nota"));

    const Execucao m = roda(*rest, tarefa(TipoTarefaServidor::Manifestacao));
    ASSERT_TRUE(m.resultado);
    EXPECT_EQ(TextoConclusaoTarefa(*m.resultado), QStringLiteral("Nenhuma nota pendente de manifestação."));
    EXPECT_EQ(TituloAvisoTarefa(TipoTarefaServidor::Manifestacao), QStringLiteral("Manifestação de Notas"));
    // A rejection such as 217 is a proper answer from the server. Only a call that brought no
    // usable answer counts as a failure.
    EXPECT_FALSE(c.resultado->falhou());
    EXPECT_FALSE(m.resultado->falhou());
}

// The same fault in both tasks must give the same reason, introduced by the name of the operation
// that did not finish.
TEST_F(ServicoTeste, ConsultaEManifestacaoComFalhaSaoFalhas) {
    descobreServidor();
    const struct {
        TipoTarefaServidor tipo;
        const char* funcao;
        const char* conclusao;
    } casos[] = {
        {TipoTarefaServidor::ConsultaChave, "func_ConsultarXMLChave",
         "Consulta não concluída: o servidor fiscal enviou uma resposta fora do formato esperado "
         "(text/html)."},
        {TipoTarefaServidor::Manifestacao, "func_ManifestacaoDestStatus",
         "Manifestação não concluída: o servidor fiscal enviou uma resposta fora do formato esperado "
         "(text/html)."},
    };
    for (const auto& c : casos) {
        // Sets up one faulty reply for the function of this case; the expected texts show that it
        // arrives as text/html.
        sim.defineFalhas({QString::fromUtf8(c.funcao), 0, 0, 1});
        const Execucao e = roda(*rest, tarefa(c.tipo));
        ASSERT_TRUE(e.resultado) << c.funcao;
        EXPECT_TRUE(e.resultado->falhou()) << c.funcao;
        EXPECT_EQ(TextoConclusaoTarefa(*e.resultado), QString::fromUtf8(c.conclusao));
    }
}

// Covers three outcomes: server available, server found but refusing the connection test, and
// address not obtained. The last two both report offline, so erro has to tell them apart.
TEST_F(ServicoTeste, VerificacaoDoServidor) {
    const Execucao ok = roda(*rest, tarefa(TipoTarefaServidor::VerificaServidor));
    ASSERT_TRUE(ok.resultado);
    EXPECT_TRUE(ok.resultado->online);
    EXPECT_EQ(TextoConclusaoTarefa(*ok.resultado),
              QStringLiteral("ZelServer04 - Servidor Fiscal disponível"));
    // Order of the calls: version report, discovery, echo.
    QStringList ordem;
    // Nothing was called before this run, so the log holds exactly its requests, in order.
    for (const auto& r : sim.requisicoes())
        ordem << r.funcao;
    EXPECT_EQ(ordem, (QStringList{QStringLiteral("postVersaoAppCliente"), QStringLiteral("getauth"),
                                  QStringLiteral("intrestid"), QStringLiteral("serverconfig"),
                                  QStringLiteral("EchoString")}));

    // The server's password changes while getauth is pinned to an old one. Discovery therefore
    // still gets its answers, and the failure falls on the connection test after it.
    sim.configura([](sim::ConfiguracaoSim& c) { c.senha = QStringLiteral("trocada"); });
    sim.defineResposta(QStringLiteral("getauth"),
                       {200, QStringLiteral(R"([{"username":"x","password":"velha"}])"),
                        QStringLiteral("application/json")});
    const Execucao falha = roda(*rest, tarefa(TipoTarefaServidor::VerificaServidor));
    ASSERT_TRUE(falha.resultado);
    EXPECT_FALSE(falha.resultado->online);
    EXPECT_EQ(TextoConclusaoTarefa(*falha.resultado),
              QStringLiteral("ZelServer04 - Servidor Fiscal indisponível"));
    EXPECT_TRUE(
        log().contains(QStringLiteral("Não foi possível se conectar ao servidor. Resposta: [{\"error\":")));
    EXPECT_EQ(falha.resultado->erro, QStringLiteral("Servidor fiscal indisponível: o servidor fiscal não "
                                                    "respondeu ao teste de conexão."));

    // Discovery that fails says why.
    sim.defineFalhas({QStringLiteral("serverconfig"), 0, 1});
    // With the address lookup failing, the error names the request that broke and its HTTP status
    // instead of the connection test.
    const Execucao semEndereco = roda(*rest, tarefa(TipoTarefaServidor::VerificaServidor));
    ASSERT_TRUE(semEndereco.resultado);
    EXPECT_FALSE(semEndereco.resultado->online);
    EXPECT_EQ(
        semEndereco.resultado->erro,
        QStringLiteral("Servidor fiscal indisponível: o endereço do servidor fiscal não foi obtido: o "
                       "serviço do fabricante respondeu com erro HTTP 500 ao pedido \"serverconfig\"."));
}

// Two calls must agree, since the identifier stands for the device; it has 32 characters.
TEST(Dispositivo, IdentificadorEstavel) {
    EXPECT_EQ(IdentificadorDispositivo(), IdentificadorDispositivo());
    EXPECT_EQ(IdentificadorDispositivo().size(), 32);
}
