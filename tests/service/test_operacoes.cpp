#include "servico_fixture.h"

#include "service/json_funcoes.h"

#include <QJsonDocument>
#include <QNetworkProxy>

using namespace tarvix;
using namespace tarvix::service;
using tarvix::teste::ServicoTeste;

namespace {
const QString ChaveTeste = QStringLiteral("35240311222333000181550010001234561123456780");

// Every request for a host other than loopback goes to `porta` on 127.0.0.1 while the object lives, as if
// a resolver answered any name with the simulator.
class ProxyParaSimulador {
public:
    explicit ProxyParaSimulador(int porta) {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(porta)));
    }
    ~ProxyParaSimulador() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
};

// A fault of the simulator and the reason the client gives for it.
struct CasoFalha {
    const char* nome;
    std::function<void()> prepara;
    const char* motivo;
};
} // namespace

TEST_F(ServicoTeste, VersaoDoAplicativo) {
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.versaoApp = 3301;
        c.urlAtualizacao = QStringLiteral("http://127.0.0.1:1/upd");
    });
    EXPECT_EQ(rest->GetVersaoApp(), 3301);
    EXPECT_EQ(app.PakURL, QStringLiteral("http://127.0.0.1:1/upd"));
    auto reqs = requisicoes(QStringLiteral("vortaversaoapp"));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].parametros, QStringList{QStringLiteral("KTV")});

    // An answer whose first member is "erro": -1, the update address stays.
    app.SiglaApp = QStringLiteral("XYZ");
    EXPECT_EQ(rest->GetVersaoApp(), -1);
    EXPECT_EQ(app.PakURL, QStringLiteral("http://127.0.0.1:1/upd"));
    EXPECT_TRUE(
        log().contains(QStringLiteral("Resposta inválida do servidor: (Aplicativo não cadastrado: XYZ)")));

    // A non-numeric version is 0, still a valid answer.
    sim.defineResposta(
        QStringLiteral("vortaversaoapp"),
        {200, QStringLiteral(R"([{"URL_UPD":"u","VERSAO_APP":"3.3"}])"), QStringLiteral("application/json")});
    EXPECT_EQ(rest->GetVersaoApp(), 0);
    EXPECT_EQ(app.PakURL, QStringLiteral("u"));

    sim.para();
    EXPECT_EQ(rest->GetVersaoApp(), -1);
    EXPECT_EQ(app.PakURL, QStringLiteral("u"));
}

TEST_F(ServicoTeste, VersaoSemRespostaDoServicoEhMenosUm) {
    sim.configura(
        [](sim::ConfiguracaoSim& c) { c.urlAtualizacao = QStringLiteral("http://127.0.0.1:1/upd"); });
    ASSERT_GT(rest->GetVersaoApp(), 0);
    const QString pak = app.PakURL;
    const QString versaoValida = QStringLiteral(R"([{"URL_UPD":"http://x/p.pak","VERSAO_APP":9999}])");
    const CasoFalha casos[] = {
        {"página HTML",
         [&] {
             sim.defineFalhas({QStringLiteral("vortaversaoapp"), 0, 0, 1});
         },
         "o serviço do fabricante enviou uma resposta fora do formato esperado (text/html)"},
        {"HTTP 500 com corpo de versão",
         [&] {
             sim.defineResposta(QStringLiteral("vortaversaoapp"), {500, versaoValida});
         },
         "o serviço do fabricante respondeu com erro HTTP 500"},
        {"HTTP 404 com corpo de versão",
         [&] {
             sim.defineResposta(QStringLiteral("vortaversaoapp"), {404, versaoValida});
         },
         "o serviço do fabricante respondeu com erro HTTP 404"},
        {"texto puro",
         [&] {
             sim.defineResposta(QStringLiteral("vortaversaoapp"),
                                {200, QStringLiteral("3301"), QStringLiteral("text/plain")});
         },
         "o serviço do fabricante enviou uma resposta fora do formato esperado (text/plain)"},
    };
    for (const CasoFalha& c : casos) {
        c.prepara();
        QString erro;
        EXPECT_EQ(rest->GetVersaoApp(&erro), -1) << c.nome;
        EXPECT_EQ(erro, QString::fromUtf8(c.motivo)) << c.nome;
        EXPECT_EQ(app.PakURL, pak) << c.nome << ": o endereço de atualização fica";
        sim.limpaRespostas();
    }
}

TEST_F(ServicoTeste, DescobertaECredenciaisDoServico) {
    const sim::ConfiguracaoSim cfg = sim.configuracao();
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(rest->RESTUser(), cfg.usuario);
    EXPECT_EQ(rest->RESTPass(), cfg.senha);
    EXPECT_EQ(app.IntRestId, 7);
    EXPECT_EQ(app.ServerCNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(app.RESTServer, sim.enderecoFiscal());
    EXPECT_TRUE(rest->ServidorOnline());

    const auto auth = requisicoes(QStringLiteral("getauth"));
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(auth[0].corpo.toUtf8()).object(),
              (QJsonObject{{QStringLiteral("par1"), QStringLiteral("15")}}));
    EXPECT_EQ(requisicoes(QStringLiteral("intrestid"))[0].parametros, QStringList{teste::CnpjLoja});
    EXPECT_EQ(QJsonDocument::fromJson(requisicoes(QStringLiteral("serverconfig"))[0].corpo.toUtf8()).object(),
              (QJsonObject{{QStringLiteral("par1"), QStringLiteral("S04")},
                           {QStringLiteral("par2"), QStringLiteral("11222333000181")}}));
    const auto eco = requisicoes(QStringLiteral("EchoString"));
    ASSERT_EQ(eco.size(), 1u);
    EXPECT_EQ(eco[0].caminho, QStringLiteral("/datasnap/rest/TBexorim/EchoString/ONLINE"));

    // The fiscal server CNPJ, once known, stays; the client id follows every answer.
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.idCliente = 8;
        c.cnpjServidor = QStringLiteral("99888777000166");
    });
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(app.IntRestId, 8);
    EXPECT_EQ(app.ServerCNPJ, QStringLiteral("11222333000181"));

    // Credentials handed out by the service never reach the log.
    EXPECT_FALSE(log().contains(cfg.senha));
}

TEST_F(ServicoTeste, GetauthVazioUsaUsuarioESenhaPadrao) {
    pasta.escreve(QStringLiteral("VortaCon.ini"), "[SERVICO]\r\nUsuarioPadrao=instalacao\r\n");
    teste::Ambiente senha(VariavelSenhaServico, "senha-da-instalacao");
    TConfigServico cfg = LeConfigServico(pasta.caminho());
    cfg.UrlServico = sim.urlServico();
    rest->setConfig(cfg);
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.getauthVazio = true;
        c.usuarioPadrao = QStringLiteral("instalacao");
        c.senhaPadrao = QStringLiteral("senha-da-instalacao");
    });
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(rest->RESTUser(), QStringLiteral("instalacao"));
    EXPECT_EQ(rest->RESTPass(), QStringLiteral("senha-da-instalacao"));
    EXPECT_TRUE(rest->ServidorOnline());
    EXPECT_FALSE(log().contains(QStringLiteral("senha-da-instalacao")));
}

TEST_F(ServicoTeste, GetauthSemTransporteDeixaCredenciaisVazias) {
    rest->setCredenciais(QStringLiteral("antigo"), QStringLiteral("antiga"));
    sim.defineFalhas({QStringLiteral("getauth"), 0, 0, 0, 2});
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(rest->RESTUser(), QString());
    EXPECT_EQ(rest->RESTPass(), QString());
    EXPECT_EQ(app.RESTServer, QString());
    EXPECT_TRUE(
        log().contains(QStringLiteral("Erro ao obter endereço do servidor: Credenciais não informadas.")));
    EXPECT_FALSE(rest->ServidorOnline());
    EXPECT_EQ(sim.contagem(QStringLiteral("serverconfig")), 0);
    EXPECT_EQ(sim.contagem(QStringLiteral("EchoString")), 0);
}

TEST_F(ServicoTeste, NomeLocalQuandoOExternoNaoResponde) {
    // 127.0.0.2 is loopback but nothing listens there: the external address fails.
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.hostname = QStringLiteral("127.0.0.2");
        c.localname = QStringLiteral("127.0.0.1");
    });
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(app.RESTServer, sim.enderecoFiscal());
    EXPECT_TRUE(
        log().contains(QStringLiteral("Servidor: falha ao conectar externamente. Usando endereço local...")));
    EXPECT_TRUE(rest->ServidorOnline());

    // HostOverride replaces the host and turns the local name off.
    sim.limpaRequisicoes();
    rest->setHostOverride(QStringLiteral("localhost"));
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(app.RESTServer, QStringLiteral("http://localhost:%1/datasnap/rest/TBexorim/").arg(sim.porta()));
    EXPECT_EQ(sim.contagem(QStringLiteral("EchoString")), 0);
}

TEST_F(ServicoTeste, EnderecoDoServidorFiscalSoNaFormaSegura) {
    struct Caso {
        const char* hostname;
        const char* porta;
        const char* context;
    };
    const Caso casos[] = {{"", "", "datasnap/"},
                          {"atacante@127.0.0.1", "", "datasnap/"},
                          {"https://atacante@127.0.0.1", "", "datasnap/"},
                          {"ftp://127.0.0.1", "", "datasnap/"},
                          {"127.0.0.1/outro?x=", "", "datasnap/"},
                          {"127.0.0.1", "80 ", "datasnap/"},
                          {"127.0.0.1", "", "../../admin/"},
                          {"127.0.0.1", "", "datasnap/#"}};
    for (const Caso& c : casos) {
        app.RESTServer = QStringLiteral("http://127.0.0.1:1/antigo/");
        sim.configura([&](sim::ConfiguracaoSim& s) {
            s.hostname = QString::fromUtf8(c.hostname);
            s.porta = QString::fromUtf8(c.porta);
            s.context = QString::fromUtf8(c.context);
        });
        if (!*c.hostname)
            sim.defineResposta(
                QStringLiteral("serverconfig"),
                {200, QStringLiteral(R"([{"erro":"sem servidor"}])"), QStringLiteral("application/json")});
        const QString antes = log();
        rest->BuscarConfiguracoesServidor();
        EXPECT_EQ(app.RESTServer, QString()) << c.hostname << c.context;
        EXPECT_TRUE(log()
                        .mid(antes.size())
                        .contains(QStringLiteral("Erro ao obter endereço do servidor: endereço recusado")))
            << c.hostname << c.context;
        EXPECT_FALSE(rest->ServidorOnline());
        sim.limpaRespostas();
    }
}

TEST_F(ServicoTeste, EnderecoHttpsDoServidorFiscal) {
    sim.configura([](sim::ConfiguracaoSim& c) { c.hostname = QStringLiteral("https://127.0.0.1"); });
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(app.RESTServer,
              QStringLiteral("https://127.0.0.1:%1/datasnap/rest/TBexorim/").arg(sim.porta()));
    EXPECT_EQ(rest->MotivoSemServidor(), QString());

    rest->setHostOverride(QStringLiteral("HTTPS://localhost"));
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(app.RESTServer,
              QStringLiteral("https://localhost:%1/datasnap/rest/TBexorim/").arg(sim.porta()));

    rest->setHostOverride(QStringLiteral("http://localhost"));
    rest->BuscarConfiguracoesServidor();
    EXPECT_EQ(app.RESTServer, QStringLiteral("http://localhost:%1/datasnap/rest/TBexorim/").arg(sim.porta()));
    EXPECT_TRUE(rest->ServidorOnline());
}

// "serverconfig" fails: no fiscal command goes anywhere, least of all with the credentials, and the caller
// learns why.
TEST_F(ServicoTeste, SemEnderecoDescobertoNadaEhEnviado) {
    const ProxyParaSimulador proxy(sim.porta());
    const QString enderecoValido =
        QStringLiteral(
            R"([{"hostname":"127.0.0.1","port":"%1","context":"datasnap/","restcontext":"rest/"}])")
            .arg(sim.porta());
    const CasoFalha casos[] = {
        {"HTTP 500",
         [&] {
             sim.defineFalhas({QStringLiteral("serverconfig"), 0, 1});
         },
         "o serviço do fabricante respondeu com erro HTTP 500 ao pedido \"serverconfig\""},
        {"HTTP 500 com um endereço no corpo",
         [&] {
             sim.defineResposta(QStringLiteral("serverconfig"), {500, enderecoValido});
         },
         "o serviço do fabricante respondeu com erro HTTP 500 ao pedido \"serverconfig\""},
        {"página HTML",
         [&] {
             sim.defineFalhas({QStringLiteral("serverconfig"), 0, 0, 1});
         },
         "o serviço do fabricante enviou uma resposta fora do formato esperado (text/html) ao pedido "
         "\"serverconfig\""},
        {"resposta lenta",
         [&] {
             rest->setTimeout(200);
             sim.defineFalhas({QStringLiteral("serverconfig"), 600});
         },
         "o serviço do fabricante não respondeu em 200 ms ao pedido \"serverconfig\""},
        {"conexão derrubada",
         [&] {
             sim.defineFalhas({QStringLiteral("serverconfig"), 0, 0, 0, 2});
         },
         "sem comunicação com o serviço do fabricante (Connection closed) ao pedido \"serverconfig\""},
    };
    for (const CasoFalha& c : casos) {
        descobreServidor(); // a good address first: a failed discovery must not leave it in use
        c.prepara();
        rest->BuscarConfiguracoesServidor();
        sim.defineFalhas({});
        rest->setTimeout(5000);
        EXPECT_EQ(app.RESTServer, QString()) << c.nome;
        const QString motivo =
            QStringLiteral("o endereço do servidor fiscal não foi obtido: ") + QString::fromUtf8(c.motivo);
        EXPECT_EQ(rest->MotivoSemServidor(), motivo) << c.nome;
        EXPECT_TRUE(log().contains(QStringLiteral("Erro ao obter endereço do servidor: ") +
                                   QString::fromUtf8(c.motivo)))
            << c.nome;

        sim.limpaRequisicoes();
        const struct {
            const char* funcao;
            std::function<QString(QString*)> chama;
        } operacoes[] = {
            {"func_distribuicaoNFe", [&](QString* e) { return rest->DistribuicaoNFe(teste::CnpjLoja, e); }},
            {"func_ManifestacaoDestStatus",
             [&](QString* e) { return rest->ManifestacaoDestCiencia(teste::CnpjLoja, e); }},
            {"func_ConsultarXMLChave", [&](QString* e) { return rest->ConsultarChave(ChaveTeste, e); }},
            {"func_IniciarConferencia",
             [&](QString* e) { return rest->AutorizarConferencia(ChaveTeste, QStringLiteral("loja01"), e); }},
        };
        for (const auto& o : operacoes) {
            QString erro;
            const QString texto = o.chama(&erro);
            EXPECT_EQ(erro, motivo + QStringLiteral(". Nada foi enviado")) << c.nome << o.funcao;
            EXPECT_EQ(texto, QStringLiteral("error: (") + QString::fromUtf8(o.funcao) + QStringLiteral(") ") +
                                 erro + QLatin1Char('|'))
                << c.nome;
        }
        EXPECT_FALSE(rest->ServidorOnline()) << c.nome;
        for (const auto& r : sim.requisicoes())
            ADD_FAILURE() << c.nome << ": requisição enviada a " << r.cabecalhos.at("Host") << " "
                          << r.caminho.toStdString()
                          << (r.cabecalhos.count("Authorization") ? " com credenciais" : "");
        sim.limpaRespostas();
    }
}

TEST_F(ServicoTeste, OperacoesFiscaisNoFio) {
    descobreServidor();
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.roteiroDistribuicao = {QStringLiteral("137 - Nenhum documento localizado")};
    });
    // The store CNPJ argument is not sent: the fiscal server works for the application's CNPJ.
    EXPECT_EQ(rest->DistribuicaoNFe(QStringLiteral("99999999000191")),
              QStringLiteral("137 - Nenhum documento localizado"));
    auto d = requisicoes(QStringLiteral("func_distribuicaoNFe"));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].caminho,
              QStringLiteral("/datasnap/rest/TBexorim/func_distribuicaoNFe/") + teste::CnpjLoja);
    EXPECT_EQ(d[0].metodo, QStringLiteral("GET"));
    EXPECT_TRUE(QString::fromStdString(d[0].cabecalhos["Authorization"]).startsWith(QLatin1String("Basic ")));

    rest->ManifestacaoDestCiencia(QStringLiteral("99999999000191"));
    EXPECT_EQ(requisicoes(QStringLiteral("func_ManifestacaoDestStatus"))[0].parametros,
              (QStringList{teste::CnpjLoja, QStringLiteral("SIM")}));

    EXPECT_EQ(rest->ConsultarChave(QStringLiteral("123")), QStringLiteral("Chave de acesso inválida: 123"));
    EXPECT_EQ(requisicoes(QStringLiteral("func_ConsultarXMLChave"))[0].caminho,
              QStringLiteral("/datasnap/rest/TBexorim/func_ConsultarXMLChave/123"));

    const struct {
        const char* funcao;
        QString (TDMRest::*metodo)(const QString&, const QString&, QString*);
    } conferencias[] = {{"func_IniciarConferencia", &TDMRest::AutorizarConferencia},
                        {"func_ConfirmarConferencia", &TDMRest::ConfirmarConferencia},
                        {"func_ReabrirConferencia", &TDMRest::ReabrirConferencia}};
    for (const auto& c : conferencias) {
        const QString funcao = QString::fromUtf8(c.funcao);
        sim.defineResposta(
            funcao, {200, QStringLiteral(R"({"result":["777"]})"), QStringLiteral("application/json")});
        EXPECT_EQ(((*rest).*c.metodo)(ChaveTeste, QStringLiteral("loja01"), nullptr), RespostaConferenciaOk)
            << c.funcao;
        const auto r = requisicoes(funcao);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].metodo, QStringLiteral("POST"));
        EXPECT_EQ(r[0].caminho, QStringLiteral("/datasnap/rest/TBexorim/") + funcao + QLatin1Char('/'));
        EXPECT_EQ(QJsonDocument::fromJson(r[0].corpo.toUtf8()).array(),
                  (QJsonArray{QJsonObject{{QStringLiteral("chave_nfe"), ChaveTeste},
                                          {QStringLiteral("banco"), QStringLiteral("loja01")}}}));
    }
    // Success is exactly "777": a trailing blank is an error text shown to the user.
    sim.defineResposta(QStringLiteral("func_IniciarConferencia"),
                       {200, QStringLiteral(R"({"result":["777 "]})"), QStringLiteral("application/json")});
    const QString comBranco = rest->AutorizarConferencia(ChaveTeste, QStringLiteral("loja01"));
    EXPECT_EQ(comBranco, QStringLiteral("777 "));
    EXPECT_NE(comBranco, RespostaConferenciaOk);
}

TEST_F(ServicoTeste, OperacaoFiscalSemEnderecoDevolveErro) {
    ASSERT_EQ(app.RESTServer, QString());
    const QString t = rest->DistribuicaoNFe(teste::CnpjLoja);
    EXPECT_TRUE(t.startsWith(QLatin1String("error: (func_distribuicaoNFe) "))) << t.toStdString();
    EXPECT_FALSE(rest->ServidorOnline());

    // An address put in the global record by anyone but the discovery is not used either.
    descobreServidor();
    const ProxyParaSimulador proxy(sim.porta());
    app.RESTServer = QStringLiteral("http://outro.exemplo:8080/datasnap/rest/TBexorim/");
    sim.limpaRequisicoes();
    QString erro;
    rest->DistribuicaoNFe(teste::CnpjLoja, &erro);
    EXPECT_EQ(erro, QStringLiteral("o endereço do servidor fiscal (http://outro.exemplo:8080/datasnap/rest/"
                                   "TBexorim/) não é o que a busca do servidor obteve. Nada foi enviado"));
    EXPECT_FALSE(rest->ServidorOnline());
    EXPECT_TRUE(sim.requisicoes().empty());
}

// An answer that is not the fiscal server's word is a failure, with its reason.
TEST_F(ServicoTeste, RespostaQueNaoEhDoServidorFiscalEhFalha) {
    descobreServidor();
    const QString funcao = QStringLiteral("func_ConsultarXMLChave");
    struct Caso {
        const char* nome;
        sim::RespostaFixa resposta;
        const char* motivo;
        const char* texto;
    };
    const Caso casos[] = {
        {"HTTP 500",
         {500, QStringLiteral(R"({"error":"falha interna"})")},
         "o servidor fiscal respondeu com erro HTTP 500",
         R"([{"error":"falha interna"}])"},
        {"página HTML",
         {200, QStringLiteral("<html>138 - ok</html>"), QStringLiteral("text/html")},
         "o servidor fiscal enviou uma resposta fora do formato esperado (text/html)",
         "<html>138 - ok</html>"},
        {"corpo vazio", {200, QString()}, "o servidor fiscal não enviou resposta", ""},
        {"recusa em JSON",
         {200, QStringLiteral(R"([{"erro":"Cliente bloqueado"}])")},
         "o servidor fiscal recusou o pedido: Cliente bloqueado",
         R"([{"erro":"Cliente bloqueado"}])"},
    };
    for (const Caso& c : casos) {
        sim.defineResposta(funcao, c.resposta);
        QString erro;
        const QString texto = rest->ConsultarChave(ChaveTeste, &erro);
        EXPECT_EQ(erro, QString::fromUtf8(c.motivo)) << c.nome;
        EXPECT_EQ(texto, QStringLiteral("error: (func_ConsultarXMLChave) ") + erro + QLatin1Char('|') +
                             QString::fromUtf8(c.texto))
            << c.nome;
        EXPECT_TRUE(log().contains(QStringLiteral("Falha em func_ConsultarXMLChave: ") + erro)) << c.nome;
    }
    // The server's own message, whatever it says, is its answer.
    sim.defineResposta(funcao, {200, QStringLiteral(R"({"result":["217 - Rejeição: NF-e não consta"]})")});
    QString erro = QStringLiteral("x");
    EXPECT_EQ(rest->ConsultarChave(ChaveTeste, &erro), QStringLiteral("217 - Rejeição: NF-e não consta"));
    EXPECT_EQ(erro, QString());
}

TEST_F(ServicoTeste, VersaoDoClienteELogWeb) {
    rest->PostVersaoAppCliente(QStringLiteral("CAIXA-01"), QStringLiteral("ABC123"), 0);
    const auto v = requisicoes(QStringLiteral("postVersaoAppCliente"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(v[0].corpo.toUtf8()).object(),
              (QJsonObject{{QStringLiteral("par1"), teste::CnpjLoja},
                           {QStringLiteral("par2"), QStringLiteral("KTV")},
                           {QStringLiteral("par3"), QStringLiteral("ABC123")},
                           {QStringLiteral("par4"), QString::number(app.VerApp)},
                           {QStringLiteral("par5"), QStringLiteral("0")},
                           {QStringLiteral("par6"), QStringLiteral("CAIXA-01")}}));
    app.CNPJ.clear();
    rest->PostVersaoAppCliente(QStringLiteral("CAIXA-01"), QStringLiteral("ABC123"), 0);
    EXPECT_EQ(sim.contagem(QStringLiteral("postVersaoAppCliente")), 1) << "sem CNPJ nada é enviado";
    app.CNPJ = teste::CnpjLoja;

    // Web log off: RegistraLog writes only the file.
    common::RegistraLog(app, QStringLiteral("antes"), 0);
    EXPECT_TRUE(sim.linhasWeblog().isEmpty());
    sim.configura([](sim::ConfiguracaoSim& c) { c.weblogAtivo = true; });
    rest->VerificaLogWeb();
    EXPECT_TRUE(app.Weblog);
    EXPECT_FALSE(app.LogExtenso);
    common::RegistraLog(app, QStringLiteral("Falha em \"C:\\xml\""), 0);
    const QStringList linhas = sim.linhasWeblog();
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_TRUE(linhas[0].endsWith(QStringLiteral(" - Falha em \\\\\"C:\\\\\\\\xml\\\\\"\\\\r\\\\n")))
        << linhas[0].toStdString();

    // The service unreachable: both flags off again.
    sim.para();
    rest->VerificaLogWeb();
    EXPECT_FALSE(app.Weblog);
}
