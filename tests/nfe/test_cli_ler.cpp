#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using tarvix::teste::Dado;

namespace {
struct Resultado {
    int status = -1;
    QByteArray saida;
};

Resultado roda(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput()};
}
} // namespace

TEST(CliLer, OneFileGivesAnObjectSeveralAnArray) {
    const Resultado um = roda({QStringLiteral("ler"), Dado(QStringLiteral("nfe/nota_completa.xml"))});
    EXPECT_EQ(um.status, 0);
    const QJsonObject o = QJsonDocument::fromJson(um.saida).object();
    EXPECT_EQ(o[QStringLiteral("Chave")].toString(),
              QStringLiteral("35230511222333000181550010000007771123456787"));
    EXPECT_EQ(o[QStringLiteral("DataEmissao")].toString(), QStringLiteral("2023-05-17"));
    EXPECT_DOUBLE_EQ(o[QStringLiteral("ValorNF")].toDouble(), 421.10);
    EXPECT_EQ(o[QStringLiteral("Produtos")].toArray()[1].toObject()[QStringLiteral("FLG_CSOSN")].toString(),
              QStringLiteral("T"));
    EXPECT_EQ(o[QStringLiteral("Emitente")]
                  .toObject()[QStringLiteral("Endereco")]
                  .toObject()[QStringLiteral("Numero")]
                  .toInt(-1),
              0);
    EXPECT_EQ(o[QStringLiteral("Duplicatas")].toArray().size(), 3);

    const Resultado varios = roda({QStringLiteral("ler"), Dado(QStringLiteral("nfe/exemplo_trabalhado.xml")),
                                   Dado(QStringLiteral("xml_invalido/mal_formado.xml"))});
    EXPECT_EQ(varios.status, 1);
    const QJsonArray a = QJsonDocument::fromJson(varios.saida).array();
    ASSERT_EQ(a.size(), 2);
    EXPECT_TRUE(a[0].toObject()[QStringLiteral("DataSaida")].isNull());
    EXPECT_TRUE(a[1].toObject()[QStringLiteral("erro")].toString().contains(QStringLiteral("linha 6")));
    EXPECT_EQ(a[1].toObject()[QStringLiteral("arquivo")].toString(),
              Dado(QStringLiteral("xml_invalido/mal_formado.xml")));
}

TEST(CliLer, IniLinesAndHelp) {
    const Resultado ini = roda(
        {QStringLiteral("ler"), QStringLiteral("--ini"), Dado(QStringLiteral("nfe/exemplo_trabalhado.xml"))});
    EXPECT_EQ(ini.status, 0);
    EXPECT_TRUE(ini.saida.startsWith("\n[ide]\nnNF=1234\n")) << ini.saida.constData();
    const Resultado ajuda = roda({QStringLiteral("ler"), QStringLiteral("--help")});
    EXPECT_EQ(ajuda.status, 0);
    EXPECT_TRUE(ajuda.saida.contains("Uso: tarvix ler"));
    EXPECT_EQ(roda({QStringLiteral("ler")}).status, 1);
}
