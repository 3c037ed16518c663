#include "servico_fixture.h"

#include "common/arquivos.h"
#include "common/erro.h"
#include "service/config_servico.h"
#include "service/json_funcoes.h"
#include "service/rest_padrao.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvix;
using namespace tarvix::service;

namespace {

QJsonValue s(const char* t) {
    return QJsonValue(QString::fromUtf8(t));
}

} // namespace

TEST(JsonValores, DatasNosDoisFormatosEInvalidas) {
    const QDate esperado(2024, 3, 5);
    EXPECT_EQ(JSONValueToDate(s("2024-03-05")), esperado);
    EXPECT_EQ(JSONValueToDate(s("05/03/2024")), esperado);
    EXPECT_EQ(JSONValueToDate(s("2024-03-05T10:20:30")), esperado);
    struct Caso {
        std::optional<QJsonValue> valor;
        const char* nome;
    };
    const Caso invalidas[] = {{s("5/3/2024"), "um dígito"},       {s("31/02/2024"), "dia inexistente"},
                              {s("2024/03/05"), "outro formato"}, {QJsonValue(QJsonValue::Null), "null"},
                              {s("null"), "texto null"},          {std::nullopt, "sem valor"},
                              {QJsonValue(20240305), "número"}};
    for (const Caso& c : invalidas)
        EXPECT_FALSE(JSONValueToDate(c.valor).isValid()) << c.nome;
}

TEST(JsonValores, DataHoraLeAHoraDaPosicao12) {
    EXPECT_EQ(JSONValueToDateTime(s("2024-03-05T10:20:30")), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(JSONValueToDateTime(s("05/03/2024 10:20:30")), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(JSONValueToDateTime(s("2024-03-05")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(JSONValueToDateTime(s("10:20:30")), QDateTime(QDate(1899, 12, 30), QTime(10, 20, 30)));
    EXPECT_FALSE(JSONValueToDateTime(s("2024-03-05 25:00:00")).isValid());
    EXPECT_FALSE(JSONValueToDateTime(s("ontem")).isValid());
}

TEST(JsonValores, NumerosComQualquerSeparador) {
    EXPECT_DOUBLE_EQ(JSONValueToFloat(s("1.5")), 1.5); // decimal separator of the process is ","
    EXPECT_DOUBLE_EQ(JSONValueToFloat(s("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(JSONValueToFloat(QJsonValue(2.25)), 2.25);
    EXPECT_DOUBLE_EQ(JSONValueToFloat(s("abc")), 0);
    EXPECT_DOUBLE_EQ(JSONValueToFloat(QJsonValue(QJsonValue::Null)), 0);

    EXPECT_EQ(JSONValueToInt(s("12")), 12);
    EXPECT_EQ(JSONValueToInt(QJsonValue(1001)), 1001);
    EXPECT_EQ(JSONValueToInt(s("12.5")), 0);
    EXPECT_EQ(JSONValueToInt(s("x")), 0);
    EXPECT_EQ(JSONValueToInt(std::nullopt), 0);
}

TEST(JsonValores, TextoEVariantePorTipo) {
    EXPECT_EQ(JSONValueToStr(s("abc")), QStringLiteral("abc"));
    EXPECT_EQ(JSONValueToStr(QJsonValue(7)), QStringLiteral("7"));
    EXPECT_EQ(JSONValueToStr(QJsonValue(true)), QStringLiteral("true"));
    EXPECT_EQ(JSONValueToStr(s("null")), QString());
    EXPECT_EQ(JSONValueToStr(QJsonValue(QJsonValue::Null)), QString());
    EXPECT_EQ(JSONValueToStr(QJsonValue(QJsonObject{{QStringLiteral("a"), 1}})), QString());

    EXPECT_EQ(JSONValueToVariant(s("42"), TTipoCampo::Integer), QVariant(42));
    EXPECT_EQ(JSONValueToVariant(s("4.5"), TTipoCampo::Currency), QVariant(4.5));
    EXPECT_EQ(JSONValueToVariant(s("2024-03-05"), TTipoCampo::Date), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(JSONValueToVariant(QJsonValue(42), TTipoCampo::String), QVariant(QStringLiteral("42")));
    EXPECT_EQ(JSONValueToVariant(std::nullopt, TTipoCampo::Integer), QVariant(0));
}

TEST(JsonTextos, EscapesNaOrdemCerta) {
    EXPECT_EQ(EscapeJSON(QStringLiteral("a\\b\tc\r\nd \u2019x\u2018 \u201Cy\u201D")),
              QStringLiteral("a\\\\b\\tc\\r\\nd 'x' \"y\""));
    // The backslashes the escapes add are not doubled again; the apostrophe gets one of its own.
    EXPECT_EQ(StrToJSON(QStringLiteral("d'a \"b\" 50% c:\\x\n")),
              QStringLiteral("d\\'a \\\"b\\\" 50\\% c:\\\\x\\n"));
    EXPECT_EQ(StrToJSON(QStringLiteral("\u2019a\tb")), QStringLiteral("\\'a\\tb"));
    EXPECT_EQ(StrToJSON(QStringLiteral("a\nb"), false, true), QStringLiteral("a\\\\nb"));
    EXPECT_EQ(StrToJSON(QString(QChar(0)) + QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(StrToJSON(QString(), true), QStringLiteral("null"));
    EXPECT_EQ(StrToJSON(QString(), false), QString());
}

TEST(JsonTextos, NumerosEDatas) {
    EXPECT_EQ(FloatToJSON(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(FloatToJSON(0, true), QStringLiteral("null"));
    EXPECT_EQ(FloatToJSON(0, false), QStringLiteral("0"));
    EXPECT_EQ(DateToJSON(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateToJSON(QDate(), true), QStringLiteral("null"));
    EXPECT_EQ(DateTimeToJSON(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateTimeToJSON(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7))),
              QStringLiteral("2024-03-05 09:08:07"));
    EXPECT_EQ(DateTimeToJSON(QDateTime(), true), QStringLiteral("null"));
}

TEST(JsonTextos, TabelaParaArray) {
    TDadosTabela t;
    t.campos = {{QStringLiteral("nome"), TTipoCampo::String},
                {QStringLiteral("valor"), TTipoCampo::Float},
                {QStringLiteral("data"), TTipoCampo::Date}};
    t.linhas = {{QStringLiteral("linha\n1"), 2.5, QDate(2024, 3, 5)}, {QVariant(), 0.0, QVariant()}};
    const QJsonArray semNulos = DataSetToJSONArray(t);
    ASSERT_EQ(semNulos.size(), 2);
    EXPECT_EQ(semNulos[0].toObject(), (QJsonObject{{QStringLiteral("nome"), QStringLiteral("linha\\n1")},
                                                   {QStringLiteral("valor"), QStringLiteral("2.5")},
                                                   {QStringLiteral("data"), QStringLiteral("05/03/2024")}}));
    EXPECT_EQ(semNulos[1].toObject(), (QJsonObject{{QStringLiteral("valor"), QStringLiteral("0")}}));
    const QJsonArray comNulos = DataSetToJSONArray(t, true);
    EXPECT_TRUE(comNulos[1].toObject().value(QLatin1String("nome")).isNull());
    EXPECT_TRUE(comNulos[1].toObject().value(QLatin1String("data")).isNull());

    t.linhas.append(QVariantList{1});
    try {
        DataSetToJSONArray(t);
        FAIL() << "linha incompleta aceita";
    } catch (const common::Erro& e) {
        EXPECT_TRUE(e.texto().startsWith(QLatin1String("Erro ao montar JSONArray: ")))
            << e.texto().toStdString();
    }
}

TEST(JsonOrdem, MembrosNaOrdemRecebida) {
    const QByteArray texto = R"( { "zeta" : [ {"b":1, "a":"x\"y"} ], "erro" : "falha", "zeta": 3 } )";
    const OrdemJson o = LeOrdemJson(texto);
    EXPECT_EQ(o.chaves, (QStringList{QStringLiteral("zeta"), QStringLiteral("erro")}));
    ASSERT_EQ(o.filhos.size(), 2);
    ASSERT_EQ(o.filhos[0].filhos.size(), 1);
    EXPECT_EQ(o.filhos[0].filhos[0].chaves, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const QJsonDocument d = QJsonDocument::fromJson(R"({"z":{"y":1,"x":2},"a":[1,"t"]})");
    const OrdemJson od = LeOrdemJson(R"({"z":{"y":1,"x":2},"a":[1,"t"]})");
    EXPECT_EQ(JsonOrdenado(d.object(), &od), QByteArray(R"({"z":{"y":1,"x":2},"a":[1,"t"]})"));
    EXPECT_EQ(JsonOrdenado(d.object(), nullptr), QByteArray(R"({"a":[1,"t"],"z":{"x":2,"y":1}})"));
    const QByteArray escapada = R"({"\u00e9le":1,"b":2})";
    EXPECT_EQ(LeOrdemJson(escapada).chaves, (QStringList{QStringLiteral("\u00e9le"), QStringLiteral("b")}));
}

class RespostaSemServidor : public ::testing::Test {
protected:
    teste::PastaPrograma pasta;
    common::TAplicacao app = teste::AplicacaoEm(pasta.caminho());
    TRestPadrao rest{app};

    QString log() const {
        try {
            return common::LeLogDia(pasta.caminho(), QDate::currentDate());
        } catch (const common::Erro&) {
            return {};
        }
    }
};

TEST_F(RespostaSemServidor, GetResult) {
    const QJsonObject um{{QStringLiteral("a"), 1}};
    EXPECT_EQ(TRestPadrao::GetResult(RestAnswer()), QString());
    EXPECT_EQ(TRestPadrao::GetResult(RestAnswer::Resultado(QStringLiteral("138 - ok"))),
              QStringLiteral("138 - ok"));
    EXPECT_EQ(TRestPadrao::GetResult(RestAnswer(QJsonArray{QJsonObject{{QStringLiteral("result"), 777}}})),
              QStringLiteral("777"));
    // An empty text falls back to the value's JSON text.
    EXPECT_EQ(TRestPadrao::GetResult(RestAnswer::Resultado(QString())), QStringLiteral("\"\""));
    EXPECT_EQ(TRestPadrao::GetResult(
                  RestAnswer(QJsonArray{QJsonObject{{QStringLiteral("result"), QJsonArray{1, 2}}}})),
              QStringLiteral("[1,2]"));
    EXPECT_EQ(TRestPadrao::GetResult(RestAnswer(QJsonArray{um, um})),
              QStringLiteral("[{\"a\":1},{\"a\":1}]"));
    EXPECT_EQ(TRestPadrao::GetResult(RestAnswer(QJsonArray{um})), QStringLiteral("[{\"a\":1}]"));
}

TEST_F(RespostaSemServidor, IsValidResponseEOLog) {
    auto obj = [](const char* nome, const QJsonValue& v) {
        return RestAnswer(QJsonArray{QJsonObject{{QString::fromUtf8(nome), v}}});
    };
    struct Caso {
        RestAnswer resposta;
        bool valida;
        const char* linhaLog; // nullptr: nothing logged
    };
    const Caso casos[] = {
        {RestAnswer(), false, nullptr},
        {RestAnswer(QJsonArray{QJsonObject{{QStringLiteral("erro"), QStringLiteral("x")}}, 1}), true,
         nullptr},
        {RestAnswer(QJsonArray{QStringLiteral("texto")}), true, nullptr},
        {obj("erro", QStringLiteral("Aplicativo inexistente")), false,
         "Resposta inválida do servidor: (Aplicativo inexistente)"},
        {obj("ERROS", QStringLiteral("dois")), false, "Resposta inválida do servidor: (dois)"},
        {obj("Error", QStringLiteral("maiúsculas")), false, "Resposta inválida do servidor: (maiúsculas)"},
        {obj("VERSAO_APP", 1001), true, nullptr},
        {RestAnswer::Resultado(QStringLiteral("error: (f) REST Request Failed: recusada|")), false,
         "Resposta inválida do servidor: (error: (f) REST Request Failed: recusada|)"},
        {RestAnswer::Resultado(QStringLiteral("ERROR: maiúsculo")), false,
         "Resposta inválida do servidor: (ERROR: maiúsculo)"},
        {RestAnswer::Resultado(QString()), false, "Resposta inválida do servidor: ()"},
        {RestAnswer::Resultado(QStringLiteral("777")), true, nullptr},
    };
    for (const Caso& c : casos) {
        const QString antes = log();
        EXPECT_EQ(rest.IsValidResponse(c.resposta), c.valida) << c.resposta.json().toStdString();
        const QString novo = log().mid(antes.size());
        if (c.linhaLog)
            EXPECT_TRUE(novo.contains(QString::fromUtf8(c.linhaLog))) << novo.toStdString();
        else
            EXPECT_TRUE(novo.isEmpty()) << novo.toStdString();
    }
}

TEST(EnderecoFiscal, SoEnderecosSimples) {
    const char* aceitos[] = {
        "http://127.0.0.1:8080/datasnap/rest/TBexorim/", "https://fiscal.loja.com.br:443/TBexorim/",
        "http://servidor-04:211/datasnap/rest/TBexorim/", "http://[::1]:8080/x/", "http://host:/TBexorim/"};
    for (const char* a : aceitos)
        EXPECT_TRUE(TRestPadrao::EnderecoSeguro(QString::fromUtf8(a))) << a;
    const char* recusados[] = {"http://:/TBexorim/",
                               "ftp://host:21/TBexorim/",
                               "http://user:senha@host:80/TBexorim/",
                               "http://host/x?y=1:80/TBexorim/",
                               "http://host:80/../../etc/TBexorim/",
                               "http://ho st:80/TBexorim/",
                               "http://host:99999/TBexorim/",
                               "http://host:80/ctx#frag/TBexorim/",
                               "http://-host-:80/TBexorim/",
                               "http://host:80/a\\b/TBexorim/",
                               "file:///etc/passwd"};
    for (const char* r : recusados)
        EXPECT_FALSE(TRestPadrao::EnderecoSeguro(QString::fromUtf8(r))) << r;
}

TEST(EnderecoFiscal, NormalizacaoDaBase) {
    EXPECT_EQ(TRestPadrao::NormalizaBase(QStringLiteral("host:1/a/")), QStringLiteral("http://host:1/a"));
    EXPECT_EQ(TRestPadrao::NormalizaBase(QStringLiteral("https://h/a")), QStringLiteral("https://h/a"));
    EXPECT_EQ(TRestPadrao::NormalizaBase(QStringLiteral("HTTP://h/a//")), QStringLiteral("HTTP://h/a/"));
}

TEST(ConfigServico, SecaoServicoESenhaPadrao) {
    teste::PastaPrograma pasta;
    pasta.escreve(
        QStringLiteral("VortaCon.ini"),
        "[CONEXAO]\r\nDriver=SQLite\r\n[servico]\r\nUrlServico=http://127.0.0.1:9/servico/\r\n"
        "UrlAtualizacao=http://127.0.0.1:9/upd\r\nUsuarioPadrao=padrao\r\nSenhaServicoArquivo=senha.txt\r\n");
    const TConfigServico cfg = LeConfigServico(pasta.caminho());
    EXPECT_EQ(cfg.UrlServico, QStringLiteral("http://127.0.0.1:9/servico/"));
    EXPECT_EQ(cfg.BaseJson(), QStringLiteral("http://127.0.0.1:9/servico/getdadosjson/"));
    EXPECT_EQ(cfg.BaseFuncao(), QStringLiteral("http://127.0.0.1:9/servico/getdadosfuncao/"));
    EXPECT_EQ(cfg.UrlAtualizacao, QStringLiteral("http://127.0.0.1:9/upd"));
    EXPECT_EQ(cfg.UsuarioPadrao, QStringLiteral("padrao"));

    teste::Ambiente semVariavel(VariavelSenhaServico, QByteArray());
    QString problema;
    EXPECT_EQ(SenhaServicoPadrao(cfg, &problema), QString());
    EXPECT_TRUE(problema.contains(QStringLiteral("não encontrado"))) << problema.toStdString();

    pasta.escreve(QStringLiteral("senha.txt"), "s3gr3d0-do-arquivo\n");
    QFile f(pasta.arquivo(QStringLiteral("senha.txt")));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(SenhaServicoPadrao(cfg, &problema), QStringLiteral("s3gr3d0-do-arquivo"));
    EXPECT_TRUE(problema.isEmpty());

    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_EQ(SenhaServicoPadrao(cfg, &problema), QString());
    EXPECT_TRUE(problema.contains(QStringLiteral("outros usuários"))) << problema.toStdString();
    EXPECT_FALSE(problema.contains(QLatin1String("s3gr3d0")));

    teste::Ambiente comVariavel(VariavelSenhaServico, "da-variavel");
    EXPECT_EQ(SenhaServicoPadrao(cfg), QStringLiteral("da-variavel"));
}
