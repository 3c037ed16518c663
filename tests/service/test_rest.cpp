/*
 * Runs the REST command layer against the simulated server and checks both what goes out on the
 * wire and what the caller gets back. A test typically gives the simulator a fixed reply or a set
 * of faults, sends a command through rest, and then looks at the answer, the log or the requests
 * the simulator recorded. Replies, faults and recorded requests stay in the fixture from one phase
 * of a test to the next, so a test that counts the same function again clears the record first.
 * Many limits in milliseconds depend on one another: a bound on elapsed time is chosen to fall
 * between two delays set elsewhere in the same test.
 */
#include "servico_fixture.h"

#include "service/json_funcoes.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

using namespace tarvix;
using namespace tarvix::service;
using tarvix::teste::ServicoTeste;

namespace {

// Both helpers use the same function name, "teste", which ties the reply set by responde to the
// call made by caminho. The fault settings and request counts in the tests have to name it too.
class ComandoRest : public ServicoTeste {
protected:
    // Path command "teste" on the vendor service.
    RestAnswer caminho(const QStringList& params = {}, int retry = -1) {
        // The 10000 is the longest wait in ms for a busy gate, and the 0 after nullptr sits where
        // another test passes a request limit of 300 ms. A retry of -1 keeps the default, which is
        // one repetition after a transport failure; 0 turns repetition off.
        return rest->ExecutaComandoRest(rest->Config().BaseFuncao(), QStringLiteral("teste"), params,
                                        QString(), QString(), 10000, nullptr, 0, retry);
    }
    void responde(const QString& corpo, int status = 200,
                  const QString& tipo = QStringLiteral("application/json")) {
        // The reply stays in force for later calls until another one is set, so one responde can
        // serve several requests.
        sim.defineResposta(QStringLiteral("teste"), {status, corpo, tipo});
    }
};

} // namespace

// Every kind of answer and the array the caller receives.
TEST_F(ComandoRest, RespostaNormalizada) {
    // json and resultado are kept apart because GetResult unwraps a row whose first member is
    // "result", while for other rows it gives back the whole array as text.
    struct Caso {
        const char* nome;
        QString corpo;
        int status;
        QString tipo;
        QString json;      // normalised answer as JSON text
        QString resultado; // GetResult
    };
    const QString jsonTipo = QStringLiteral("application/json");
    // The rows pin down the normalisation. An array is kept as it is, an array inside "result"
    // takes the place of the outer object, and texts inside "result" are joined with commas:
    // {"result":["a","b"]} becomes [{"result":"a,b"}], and GetResult gives "a,b". Any other object
    // becomes the single row of an array, and plain text becomes a "result" row. Text that starts
    // like JSON but never closes still yields its value, 777. An empty body, array or object gives
    // no rows, yet {"result":[]} keeps its row because the object has a member.
    const Caso casos[] = {
        {"array copiado, membros na ordem", QStringLiteral(R"([ {"b":1, "a":"x"}, {"c":null} ])"), 200,
         jsonTipo, QStringLiteral(R"([{"b":1,"a":"x"},{"c":null}])"),
         QStringLiteral(R"([{"b":1,"a":"x"},{"c":null}])")},
        {"result com array de arrays",
         QStringLiteral(R"({"result":[[{"id":1,"nome":"a"},{"id":2,"nome":"b"}]]})"), 200, jsonTipo,
         QStringLiteral(R"([{"id":1,"nome":"a"},{"id":2,"nome":"b"}])"),
         QStringLiteral(R"([{"id":1,"nome":"a"},{"id":2,"nome":"b"}])")},
        {"result com texto", QStringLiteral(R"({"result": ["138 - Documento localizado"]})"), 200, jsonTipo,
         QStringLiteral(R"([{"result":"138 - Documento localizado"}])"),
         QStringLiteral("138 - Documento localizado")},
        {"result com dois textos", QStringLiteral(R"({"result":["a","b"]})"), 200, jsonTipo,
         QStringLiteral(R"([{"result":"a,b"}])"), QStringLiteral("a,b")},
        {"outro objeto", QStringLiteral(R"({"erro":"Aplicativo inexistente","codigo":3})"), 200, jsonTipo,
         QStringLiteral(R"([{"erro":"Aplicativo inexistente","codigo":3}])"),
         QStringLiteral(R"([{"erro":"Aplicativo inexistente","codigo":3}])")},
        {"result vazio é outro objeto", QStringLiteral(R"({"result":[]})"), 200, jsonTipo,
         QStringLiteral(R"([{"result":[]}])"), QStringLiteral("[]")},
        {"texto puro", QStringLiteral("Servi\u00e7o fora do ar"), 200, QStringLiteral("text/plain"),
         QStringLiteral(R"([{"result":"Serviço fora do ar"}])"), QStringLiteral("Serviço fora do ar")},
        {"texto começado por chave", QStringLiteral(R"({"result":["777"] sem fechar)"), 200, jsonTipo,
         QStringLiteral(R"([{"result":"777"}])"), QStringLiteral("777")},
        {"corpo vazio", QString(), 200, jsonTipo, QStringLiteral("[]"), QString()},
        {"array vazio", QStringLiteral("[]"), 200, jsonTipo, QStringLiteral("[]"), QString()},
        {"objeto vazio", QStringLiteral(" { } "), 200, jsonTipo, QStringLiteral("[]"), QString()},
        {"HTTP 500 processado como resposta", QStringLiteral(R"({"error":"falha interna"})"), 500, jsonTipo,
         QStringLiteral(R"([{"error":"falha interna"}])"), QStringLiteral(R"([{"error":"falha interna"}])")},
        {"HTTP 404 com texto", QStringLiteral("Not Found"), 404, QStringLiteral("text/plain"),
         QStringLiteral(R"([{"result":"Not Found"}])"), QStringLiteral("Not Found")},
    };
    // One request serves both comparisons of a row, which is what lets the count after the loop
    // equal the number of rows.
    for (const Caso& c : casos) {
        responde(c.corpo, c.status, c.tipo);
        const RestAnswer r = caminho();
        EXPECT_EQ(r.json(), c.json) << c.nome;
        EXPECT_EQ(TRestPadrao::GetResult(r), c.resultado) << c.nome;
    }
    // The 13 rows must leave exactly 13 requests, those with status 500 and 404 included. A higher
    // count would mean that an HTTP error had been taken for a transport failure and sent again.
    EXPECT_EQ(sim.contagem(QStringLiteral("teste")), int(std::size(casos)))
        << "nenhuma resposta HTTP é repetida";
}

TEST_F(ComandoRest, FalhaDeTransporteTentaDuasVezesComIntervalo) {
    // The address is taken while the simulator is running; once it stops, the same address leads
    // to a port where nobody answers.
    const QString base = rest->Config().BaseFuncao();
    sim.para();
    QElapsedTimer t;
    t.start();
    const RestAnswer r =
        rest->ExecutaComandoRest(base, QStringLiteral("vortaversaoapp"), QStringList{QStringLiteral("KTV")},
                                 QString(), QString(), 10000);
    const qint64 ms = t.elapsed();
    ASSERT_EQ(r.size(), 1);
    const QString texto = TRestPadrao::GetResult(r);
    EXPECT_TRUE(texto.startsWith(QLatin1String("error: (vortaversaoapp) REST Request Failed: ")))
        << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QLatin1Char('|'))) << texto.toStdString();
    // The lower bound shows that the pause before the repetition was taken. The upper one is
    // loose, to allow for a slow connection failure while still catching a long series of
    // attempts.
    EXPECT_GE(ms, 1000) << "a segunda tentativa vem 1 s depois";
    EXPECT_LT(ms, 4000);
    EXPECT_FALSE(rest->IsValidResponse(r));
    EXPECT_TRUE(log().contains(QStringLiteral("Resposta inválida do servidor: (error: (vortaversaoapp)")));

    t.restart();
    rest->ExecutaComandoRest(base, QStringLiteral("x"), QStringList(), QString(), QString(), 10000, nullptr,
                             0, 0);
    // 900 ms is just under the 1 s pause, so this holds only if no repetition was waited for.
    EXPECT_LT(t.elapsed(), 900) << "sem novas tentativas quando pRetry = 0";
}

TEST_F(ComandoRest, ConexaoDerrubadaERepetidaUmaVez) {
    responde(QStringLiteral(R"({"result":["OK"]})"));
    // The last field is the number of connections to drop. With 1, the first request is cut off
    // and the repetition receives OK; the dropped request is counted as well, hence 2.
    sim.defineFalhas({QStringLiteral("teste"), 0, 0, 0, 1});
    const RestAnswer r = caminho();
    EXPECT_EQ(TRestPadrao::GetResult(r), QStringLiteral("OK"));
    EXPECT_EQ(sim.contagem(QStringLiteral("teste")), 2);

    // Without clearing, the two requests of the first phase would be added to the next count and
    // make it 4.
    sim.limpaRequisicoes();
    // Two drops use up the attempt and its single repetition, so the caller gets the error row.
    // The count stays at 2, which shows that no third request follows.
    sim.defineFalhas({QStringLiteral("teste"), 0, 0, 0, 2});
    const QString texto = TRestPadrao::GetResult(caminho());
    EXPECT_TRUE(texto.startsWith(QLatin1String("error: (teste) REST Request Failed: ")))
        << texto.toStdString();
    EXPECT_EQ(sim.contagem(QStringLiteral("teste")), 2) << "uma tentativa e uma repetição";

    // Without the pause (the tests' setting) the repetition still comes.
    rest->setPausaRepeticao(0);
    sim.limpaRequisicoes();
    sim.defineFalhas({QStringLiteral("teste"), 0, 0, 0, 1});
    EXPECT_EQ(TRestPadrao::GetResult(caminho()), QStringLiteral("OK"));
    EXPECT_EQ(sim.contagem(QStringLiteral("teste")), 2);
    // Puts the 1 s pause back, so the PUT below is repeated with the normal interval.
    rest->setPausaRepeticao(1000);

    // A retried PUT stays a PUT.
    sim.limpaRequisicoes();
    sim.defineFalhas({QStringLiteral("teste"), 0, 0, 0, 1});
    rest->ExecutaComandoRest(sim.enderecoFiscal(), QStringLiteral("teste"), QJsonValue(QJsonObject{}),
                             QString(), QString(), 10000, nullptr, 0, -1, QStringLiteral("PUT"));
    const auto reqs = requisicoes(QStringLiteral("teste"));
    // Stops the test here if the repetition is absent, because the next lines read index 1.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].metodo, QStringLiteral("PUT"));
    EXPECT_EQ(reqs[1].metodo, QStringLiteral("PUT"));
}

TEST_F(ComandoRest, TempoEsgotadoEhFalhaDeTransporte) {
    responde(QStringLiteral(R"({"result":["tarde"]})"));
    // The second field delays the reply, here by 1500 ms against a request limit of 300 ms.
    sim.defineFalhas({QStringLiteral("teste"), 1500});
    QElapsedTimer t;
    t.start();
    const RestAnswer r =
        rest->ExecutaComandoRest(rest->Config().BaseFuncao(), QStringLiteral("teste"), QStringList(),
                                 QString(), QString(), 10000, nullptr, 300, 0);
    // 1200 ms is less than the reply delay, so waiting for the answer would fail the test.
    // Repetition is off in the call because 300 ms, a 1 s pause and another 300 ms would also go
    // past the bound.
    EXPECT_LT(t.elapsed(), 1200);
    EXPECT_TRUE(TRestPadrao::GetResult(r).contains(
        QLatin1String("REST Request Failed: tempo de espera esgotado (300 ms)")))
        << TRestPadrao::GetResult(r).toStdString();
}

TEST_F(ComandoRest, EnvelopesNoFio) {
    // Path command: base ending in "/getdadosfuncao/", function and parameter as path segments.
    rest->ExecutaComandoRest(sim.urlServico() + QStringLiteral("/getdadosfuncao/"),
                             QStringLiteral("vortaversaoapp"), QStringList{QStringLiteral("KTV")}, QString(),
                             QString(), 10000);
    // requisicoes selects by function name, so the different commands in this test do not need the
    // record cleared between them.
    auto reqs = requisicoes(QStringLiteral("vortaversaoapp"));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].metodo, QStringLiteral("GET"));
    EXPECT_EQ(reqs[0].caminho, QStringLiteral("/servico/getdadosfuncao/vortaversaoapp/KTV"));
    EXPECT_EQ(QString::fromStdString(reqs[0].cabecalhos["User-Agent"]), app.AgentUser);
    EXPECT_EQ(QString::fromStdString(reqs[0].cabecalhos["Accept"]), AcceptPadrao);
    EXPECT_EQ(QString::fromStdString(reqs[0].cabecalhos["Accept-Charset"]), AcceptCharsetPadrao);
    EXPECT_EQ(reqs[0].cabecalhos.count("Authorization"), 0u) << "o serviço do fabricante vai sem credenciais";

    // A base without a scheme gets "http://".
    QString semEsquema = sim.urlServico();
    // This base also lacks its final slash while the function name carries one. The pieces must
    // still join into the same path as above, with neither a missing nor a doubled separator.
    semEsquema.remove(QStringLiteral("http://"));
    const RestAnswer v = rest->ExecutaComandoRest(
        semEsquema + QStringLiteral("/getdadosfuncao"), QStringLiteral("vortaversaoapp/"),
        QStringList{QStringLiteral("KTV")}, QString(), QString(), 10000);
    // VERSAO_APP is a member of the real version reply, so finding it shows that the request
    // reached the right function and not just some server.
    EXPECT_TRUE(v.objeto(0).contains(QLatin1String("VERSAO_APP"))) << v.json().toStdString();

    // JSON command: POSTed to the base followed by the function and a final "/".
    rest->ExecutaComandoRest(
        sim.urlServico() + QStringLiteral("/getdadosjson/"), QStringLiteral("serverconfig"),
        QJsonObject{{QStringLiteral("par1"), QStringLiteral("S04")}, {QStringLiteral("par2"), QString()}},
        QString(), QString(), 10000);
    reqs = requisicoes(QStringLiteral("serverconfig"));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].metodo, QStringLiteral("POST"));
    EXPECT_EQ(reqs[0].caminho, QStringLiteral("/servico/getdadosjson/serverconfig/"));
    EXPECT_TRUE(QString::fromStdString(reqs[0].cabecalhos["Content-Type"])
                    .startsWith(QLatin1String("application/json")));
    // Parsed objects are compared, so spacing and member order in the body do not matter. The
    // empty par2 must still be sent as a member and not be dropped.
    EXPECT_EQ(
        QJsonDocument::fromJson(reqs[0].corpo.toUtf8()).object(),
        (QJsonObject{{QStringLiteral("par1"), QStringLiteral("S04")}, {QStringLiteral("par2"), QString()}}));

    // Basic authentication in UTF-8; a parameter never changes the path it goes into.
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.usuario = QStringLiteral("usuário");
        c.senha = QStringLiteral("s\u00eanha:1");
    });
    // Unescaped, "?" would start the query and "#" the fragment, and the echo would come back as
    // "a". The colon in the password is allowed, since Basic authentication splits at the first
    // colon, and the accents reveal any encoding other than UTF-8.
    const RestAnswer eco = rest->ExecutaComandoRest(
        sim.enderecoFiscal(), QStringLiteral("EchoString"), QStringList{QStringLiteral("a?b=1#c d")},
        QStringLiteral("usuário"), QStringLiteral("s\u00eanha:1"), 10000);
    EXPECT_EQ(TRestPadrao::GetResult(eco), QStringLiteral("a?b=1#c d"));
    const RestAnswer negado = rest->ExecutaComandoRest(
        sim.enderecoFiscal(), QStringLiteral("EchoString"), QStringList{QStringLiteral("ONLINE")},
        QStringLiteral("usuário"), QStringLiteral("errada"), 10000);
    // Refused credentials come back as an ordinary row whose first member is "error", which is
    // what callers test for.
    EXPECT_EQ(negado.primeiraChave(0), QStringLiteral("error")) << negado.json().toStdString();
}

TEST_F(ComandoRest, PrimeiroMembroNaOrdemRecebida) {
    // Sorted, "codigo" would come first and the error would pass as valid.
    responde(QStringLiteral(R"([{"erro":"Cliente bloqueado","codigo":9}])"));
    const RestAnswer r = caminho();
    EXPECT_EQ(r.primeiraChave(0), QStringLiteral("erro"));
    // Validity is decided by the first member: "erro" rejects the answer, and its text is what the
    // log shows. QJsonObject sorts its keys, so passing the reply through one would lose this
    // order.
    EXPECT_FALSE(rest->IsValidResponse(r));
    EXPECT_TRUE(log().contains(QStringLiteral("Resposta inválida do servidor: (Cliente bloqueado)")));
    // The member after "result" must not leak into the value, so GetResult gives 777 alone.
    responde(QStringLiteral(R"({"result":"777","aviso":"x"})"));
    EXPECT_EQ(TRestPadrao::GetResult(caminho()), QStringLiteral("777"));
}

TEST_F(ComandoRest, RespostasComFalhasInjetadas) {
    responde(QStringLiteral(R"({"result":["OK"]})"));
    // The third and fourth fields are how many replies to replace with an HTTP 500 and with an
    // HTML page. They are used up in that order: the first call gets the 500, the second the page,
    // and the third the normal reply.
    sim.defineFalhas({QStringLiteral("teste"), 0, 1, 1, 0});
    const RestAnswer r500 = caminho();
    EXPECT_EQ(r500.primeiraChave(0), QStringLiteral("error"));
    EXPECT_FALSE(rest->IsValidResponse(r500));
    const RestAnswer html = caminho();
    // A body that is not JSON is passed on as text, so the page itself becomes the result and no
    // error is raised.
    EXPECT_EQ(TRestPadrao::GetResult(html),
              QStringLiteral("<html><body>Serviço em manutenção</body></html>"));
    EXPECT_EQ(TRestPadrao::GetResult(caminho()), QStringLiteral("OK"));
    EXPECT_EQ(sim.contagem(QStringLiteral("teste")), 3) << "HTTP 500 e corpo não JSON não são repetidos";
}

// Two threads share the module: the second waits at the gate, the requests never overlap.
TEST_F(ComandoRest, PortaoOcupadoComDuasThreads) {
    responde(QStringLiteral(R"({"result":["OK"]})"));
    // Each reply takes 400 ms, long enough for the second thread to find the gate busy and far
    // below the 10000 ms it is willing to wait.
    sim.defineFalhas({QStringLiteral("teste"), 400});
    QString a, b;
    // Each thread writes to its own string, which is read only after wait has returned, so no lock
    // is needed.
    QThread* t1 = QThread::create([&] { a = TRestPadrao::GetResult(caminho()); });
    QThread* t2 = QThread::create([&] { b = TRestPadrao::GetResult(caminho()); });
    QElapsedTimer t;
    t.start();
    t1->start();
    t2->start();
    t1->wait();
    t2->wait();
    delete t1;
    delete t2;
    EXPECT_EQ(a, QStringLiteral("OK"));
    EXPECT_EQ(b, QStringLiteral("OK"));
    EXPECT_EQ(sim.maxSimultaneas(), 1);
    // Two requests of 400 ms one after the other need at least 800 ms; overlapping ones would
    // finish in about half that.
    EXPECT_GE(t.elapsed(), 800);
    EXPECT_FALSE(rest->USING_REST());
}

TEST_F(ComandoRest, PortaoOcupadoAlemDoLimiteDaRespostaVazia) {
    responde(QStringLiteral(R"({"result":["OK"]})"));
    sim.defineFalhas({QStringLiteral("teste"), 1000});
    QString primeira;
    QThread* t1 = QThread::create([&] { primeira = TRestPadrao::GetResult(caminho()); });
    t1->start();
    QElapsedTimer espera;
    espera.start();
    // Waits until the first thread holds the gate; otherwise the second call could get in first
    // and the roles would swap. The 2 s limit keeps a failure from hanging the test.
    while (!rest->USING_REST() && espera.elapsed() < 2000)
        QThread::msleep(5);
    ASSERT_TRUE(rest->USING_REST());
    QElapsedTimer t;
    t.start();
    // The 200 ms gate limit runs out long before the first request's 1000 ms. The caller then gets
    // an answer with no rows, unlike a transport failure, which gives an error row.
    const RestAnswer segunda = rest->ExecutaComandoRest(rest->Config().BaseFuncao(), QStringLiteral("teste"),
                                                        QStringList(), QString(), QString(), 200);
    // 700 ms lies between the gate limit and the first request's duration, so it tells giving up
    // apart from waiting for the gate to open.
    EXPECT_LT(t.elapsed(), 700);
    EXPECT_TRUE(segunda.isEmpty());
    EXPECT_EQ(TRestPadrao::GetResult(segunda), QString());
    t1->wait();
    delete t1;
    EXPECT_EQ(primeira, QStringLiteral("OK"));
    EXPECT_EQ(sim.contagem(QStringLiteral("teste")), 1) << "a segunda nada enviou";
}

TEST_F(ComandoRest, CredenciaisNaoSeguemDesvioParaOutroServidor) {
    const QString versao = QStringLiteral("/servico/getdadosfuncao/vortaversaoapp/KTV");
    auto desvia = [&](const QString& host, const QString& caminho) {
        sim.defineResposta(QStringLiteral("desvio"),
                           {302, QString(), QStringLiteral("text/plain"),
                            QStringLiteral("http://%1:%2").arg(host).arg(sim.porta()) + caminho});
    };
    // Without credentials a redirect is followed wherever it goes.
    desvia(QStringLiteral("localhost"), versao);
    RestAnswer r = rest->ExecutaComandoRest(rest->Config().BaseFuncao(), QStringLiteral("desvio"),
                                            QStringList(), QString(), QString(), 10000);
    EXPECT_TRUE(r.objeto(0).contains(QLatin1String("VERSAO_APP"))) << r.json().toStdString();

    // With credentials: followed on the same server, refused towards another one.
    const sim::ConfiguracaoSim cfg = sim.configuracao();
    desvia(QStringLiteral("127.0.0.1"), QStringLiteral("/datasnap/rest/TBexorim/EchoString/ONLINE"));
    r = rest->ExecutaComandoRest(sim.enderecoFiscal(), QStringLiteral("desvio"), QStringList(), cfg.usuario,
                                 cfg.senha, 10000);
    EXPECT_EQ(TRestPadrao::GetResult(r), QStringLiteral("ONLINE"));

    // The first redirect already made a request to vortaversaoapp, which would spoil the zero
    // expected at the end.
    sim.limpaRequisicoes();
    desvia(QStringLiteral("localhost"), versao);
    // The refusal is reported as a transport failure, so repetition is turned off to avoid the
    // pause and a second try.
    r = rest->ExecutaComandoRest(sim.enderecoFiscal(), QStringLiteral("desvio"), QStringList(), cfg.usuario,
                                 cfg.senha, 10000, nullptr, 0, 0);
    EXPECT_TRUE(TRestPadrao::GetResult(r).startsWith(QLatin1String("error: (desvio) REST Request Failed: ")))
        << r.json().toStdString();
    EXPECT_EQ(sim.contagem(QStringLiteral("vortaversaoapp")), 0) << "a senha não foi levada a outro servidor";
}
