// Against a real SQL Server, only when asked:
// TARVIX_TESTE_SQLSERVER="servidor[\instancia][,porta];banco;usuario" (an empty database of its own) and
// TARVIX_SENHA_BANCO. Optionally TARVIX_TESTE_ODBC names the ODBC driver.
#include "common/erro.h"
#include "data/consultas.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "data/manutencao.h"
#include "support/test_support.h"

using namespace tarvix;
using namespace tarvix::data;

namespace {
// Returns null when fewer than three parts are given, which the test turns into a skip. An unset
// variable splits into a single empty part, so it takes that path too.
std::unique_ptr<Database> servidor() {
    const QStringList partes = qEnvironmentVariable("TARVIX_TESTE_SQLSERVER").split(QLatin1Char(';'));
    if (partes.size() < 3) return nullptr;
    ParametrosConexao p;
    p.driver = Driver::SQLServer;
    p.servidor = partes[0];
    p.banco = partes[1];
    p.usuario = partes[2];
    p.senha = qEnvironmentVariable("TARVIX_SENHA_BANCO");
    p.odbcDriver = qEnvironmentVariable("TARVIX_TESTE_ODBC");
    return std::make_unique<Database>(p);
}
} // namespace

TEST(SqlServerReal, EsquemaManutencaoEConsultas) {
    auto db = servidor();
    if (!db) GTEST_SKIP() << "TARVIX_TESTE_SQLSERVER não definido";
    CriaEsquemaLoja(*db);
    CriaEsquemaNFe(*db);
    const ResultadoManutencao r1 = VerificaEstruturaBanco(*db);
    EXPECT_TRUE(r1.falhas.isEmpty()) << r1.falhas.join(QLatin1Char('\n')).toStdString();
    const ResultadoManutencao r2 = VerificaEstruturaBanco(*db);
    EXPECT_FALSE(r2.alterou()) << r2.alteracoes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r2.falhas.isEmpty()) << r2.falhas.join(QLatin1Char('\n')).toStdString();
    const QString chave = QStringLiteral("35240611222333000181550010000012341000012349");
    // The server's database outlives the run, so rows left under this key by an earlier run are
    // removed before the counts below.
    db->executa(QStringLiteral("DELETE FROM xml_documento WHERE chave_nfe = ?"), Valores{chave});
    qrImportarXML(*db, chave, QStringLiteral("<a/>"));
    // A second import under the same key must replace the document: the count stays at 1 and the
    // later text is read back, with its accent intact.
    qrImportarXML(*db, chave, QStringLiteral("<b>Pão</b>"));
    EXPECT_EQ(
        db->escalar(QStringLiteral("SELECT COUNT(*) FROM xml_documento WHERE chave_nfe = ?"), Valores{chave})
            .toInt(),
        1);
    const auto doc = qrExportarXML(*db, chave);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->documento_xml, QStringLiteral("<b>Pão</b>"));
    db->executa(QStringLiteral("DELETE FROM xml_nfedistribuicao WHERE chnfe = ?"), Valores{chave});
    db->executa(
        QStringLiteral(
            "INSERT INTO xml_nfedistribuicao (nsu, data, descricao, chnfe, valor_nf, cnpj, cnpj_loja, "
            "tipo_operacao, schema_str) VALUES (1, ?, 'X', ?, 10, '1', '2', 'Saida', 'resNFe')"),
        Valores{QDateTime(QDate(2024, 6, 5), QTime(10, 0)), chave});
    // A statement past its time limit stops with an error instead of holding the connection.
    db->defineTempoLimite(1);
    // The server would wait four seconds against a limit of one, so the statement must be cut off.
    EXPECT_THROW(db->consulta(QStringLiteral("WAITFOR DELAY '00:00:04'")), common::ErroBanco);
    // Put back so that the list query below is not held to one second.
    db->defineTempoLimite(0);
    const auto notas =
        qrNotas(*db, QDateTime(QDate(2024, 6, 1), QTime()), QDateTime(QDate(2024, 6, 10), QTime()));
    // Stops here on an empty list, since the next lines read its first element.
    ASSERT_FALSE(notas.empty());
    EXPECT_EQ(notas[0].xml_status, StatusDisponivel);
    // Neither the inserted row nor the stored XML holds a number. Digits 26 to 34 of the access
    // key are 000001234, which reads as 1234.
    EXPECT_EQ(notas[0].xml_numero, QStringLiteral("1234"));
}
