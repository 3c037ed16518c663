#include "servico_fixture.h"

#include "service/json_funcoes.h"

#include <QJsonDocument>

using namespace tarvix;
using namespace tarvix::service;
using tarvix::teste::ServicoTeste;

namespace {
const QString ChaveTeste = QStringLiteral("35240311222333000181550010001234561123456780");
}

TEST_F(ServicoTeste, VersaoDoAplicativo) {
    sim.configura([](sim::ConfiguracaoSim& c) {
        c.versaoApp = 3301;
        c.urlAtualizacao = QStringLiteral("http://127.0.0.1:1/upd");
    });
    EXPECT_EQ(rest->GetVersaoApp(), 3301);
    EXPECT_EQ(app.PakURL, QStringLiteral("http://127.0.0.1:1/upd/tarvix-nfe-3301.pak"));
    auto reqs = requisicoes(QStringLiteral("vortaversaoapp"));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].parametros, QStringList{QStringLiteral("KTV")});

    // An answer whose first member is "erro": -1, the update address stays.
    app.SiglaApp = QStringLiteral("XYZ");
    EXPECT_EQ(rest->GetVersaoApp(), -1);
    EXPECT_EQ(app.PakURL, QStringLiteral("http://127.0.0.1:1/upd/tarvix-nfe-3301.pak"));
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
    TConfigServico cfg = LeConfigServico();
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
        QString (TDMRest::*metodo)(const QString&, const QString&);
    } conferencias[] = {{"func_IniciarConferencia", &TDMRest::AutorizarConferencia},
                        {"func_ConfirmarConferencia", &TDMRest::ConfirmarConferencia},
                        {"func_ReabrirConferencia", &TDMRest::ReabrirConferencia}};
    for (const auto& c : conferencias) {
        const QString funcao = QString::fromUtf8(c.funcao);
        sim.defineResposta(
            funcao, {200, QStringLiteral(R"({"result":["777"]})"), QStringLiteral("application/json")});
        EXPECT_EQ(((*rest).*c.metodo)(ChaveTeste, QStringLiteral("loja01")), RespostaConferenciaOk)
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
