#include "data/database.h"
#include "data/leitor_linhas.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvix;
using namespace tarvix::data;

namespace {

class LeitorLinhasTeste : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Database db;
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ParametrosConexao p;
        p.servidor = dir.path();
        p.banco = QStringLiteral("Teste");
        p.criaSeAusente = true;
        db.abre(p);
        // V has no type: each row keeps the storage class it was given.
        db.executa(QStringLiteral("CREATE TABLE L (ID INTEGER PRIMARY KEY, V, N INTEGER)"));
    }
    void insere(const QString& valorSql) {
        db.executa(QStringLiteral("INSERT INTO L (V, N) VALUES (%1, 7)").arg(valorSql));
    }
};

} // namespace

// Every value reads as the Query reads it, whatever its storage class; the short texts shared with the row
// before must never leak into a row whose text differs.
TEST_F(LeitorLinhasTeste, LeComoAConsulta) {
    const char* valores[] = {
        "42",
        "3000000000",
        "-7.25",
        "0.1",
        "'Açúcar ção'",
        "NULL",
        "X'00FF41'",
        "'123'",
        "' 45 '",
        "'2026-03-04 10:11:12'",
        "'2026-03-04'",
        "'04/03/2026'",
        "''",
        "'T'",
        "'T'",
        "'F'",
        "'TT'",
        "'T'",
        "'T'",
        "'uma descrição bem mais longa do que sessenta e quatro bytes, para não ser guardada'",
        "'uma descrição bem mais longa do que sessenta e quatro bytes, para não ser guardada!'",
        "'12.5'",
        "'Ç'",
        "'C'",
        "NULL",
        "'C'"};
    for (const char* v : valores)
        insere(QString::fromUtf8(v));
    const QString sql = QStringLiteral("SELECT V, N, ID FROM L ORDER BY ID");
    Query referencia = db.consulta(sql);
    Query q = db.consulta(sql);
    LeitorLinhas l(q);
    int linha = 0;
    while (referencia.next()) {
        SCOPED_TRACE(valores[linha]);
        ASSERT_TRUE(l.proxima());
        EXPECT_EQ(l.valor(0), referencia.valor(0));
        EXPECT_EQ(l.valor(0).isNull(), referencia.valor(0).isNull());
        EXPECT_EQ(l.texto(0), referencia.texto(0));
        EXPECT_EQ(l.texto(0).isNull(), referencia.texto(0).isNull());
        EXPECT_EQ(l.inteiro(0), referencia.inteiro(0));
        EXPECT_EQ(l.inteiro64(0), referencia.valor(0).toLongLong());
        EXPECT_EQ(l.real(0), referencia.real(0));
        EXPECT_EQ(l.dataHora(0), LeDataHora(referencia.valor(0)));
        EXPECT_EQ(l.inteiro(1), 7);
        EXPECT_EQ(l.inteiro(2), linha + 1);
        // A column that is not there reads as null, as in the Query.
        EXPECT_EQ(l.texto(5), QString());
        EXPECT_EQ(l.inteiro(-1), 0);
        ++linha;
    }
    EXPECT_EQ(linha, int(std::size(valores)));
    EXPECT_FALSE(l.proxima());
    EXPECT_FALSE(l.proxima());
}

// No row, one row, and rows bound by parameter: the first row the driver read when the query ran is neither
// lost nor read twice.
TEST_F(LeitorLinhasTeste, PrimeiraLinhaEFim) {
    for (int i = 1; i <= 5; ++i)
        insere(QString::number(i * 10));
    struct Caso {
        int minimo;
        std::vector<int> esperados;
    } casos[] = {{60, {}}, {50, {50}}, {20, {20, 30, 40, 50}}};
    for (const Caso& c : casos) {
        Query q = db.consulta(QStringLiteral("SELECT V FROM L WHERE V >= ? ORDER BY V"), Valores{c.minimo});
        LeitorLinhas l(q);
        std::vector<int> lidos;
        while (l.proxima())
            lidos.push_back(l.inteiro(0));
        EXPECT_EQ(lidos, c.esperados) << c.minimo;
        EXPECT_FALSE(l.proxima());
    }
}
