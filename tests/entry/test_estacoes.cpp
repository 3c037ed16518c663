// Several workstations on one database: real `tarvix` processes started together on one installation.
#include "common/erro.h"
#include "data/database.h"
#include "support/estacoes.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tarvix;
using namespace tarvix::teste;

namespace {

QString juntas(const std::vector<Estacoes::Execucao>& execucoes) {
    QString t;
    for (const auto& e : execucoes)
        t += QStringLiteral("--- status %1\n%2").arg(e.status).arg(e.saida);
    return t;
}

class VariasEstacoes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        estacoes.criaDemo();
    }
    int conta(const QString& sql, const data::Valores& valores = {}) {
        data::Database db(estacoes.parametrosLoja());
        return db.escalar(sql, valores).toInt();
    }

    QTemporaryDir dir;
    Estacoes estacoes{QStringLiteral(TARVIX_BIN_DIR "/tarvix"), dir.path()};
};

// Digits of the access key in a file name.
QString chave(const QString& arquivo) {
    return QRegularExpression(QStringLiteral("(\\d{44})-procNFe")).match(arquivo).captured(1);
}

} // namespace

// Four desks post invoices of suppliers the store does not know, two invoices per supplier on different
// desks: every supplier is registered once under its own code and every invoice is posted once.
TEST_F(VariasEstacoes, FornecedoresNovosLancadosUmaVezCada) {
    const QStringList notas = estacoes.notasDeFornecedoresNovos(32, 2);
    const auto execucoes = estacoes.lancaJuntos(Reparte(notas, 4));
    const QString saida = juntas(execucoes);
    for (const auto& e : execucoes)
        EXPECT_EQ(e.status, 0) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("não gravado"))) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("Erro"))) << saida.toStdString();
    EXPECT_EQ(saida.count(QStringLiteral(": lançada, COD_ENTRADA ")), notas.size());

    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE NOME LIKE 'FORNECEDOR NOVO %'")),
              16);
    EXPECT_EQ(conta(QStringLiteral(
                  "SELECT COUNT(DISTINCT CPF) FROM FORNECEDOR WHERE NOME LIKE 'FORNECEDOR NOVO %'")),
              16);
    for (const QString& arquivo : notas) {
        const QString c = chave(arquivo);
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"), {c}), 1)
            << c.toStdString();
        // The entry names the supplier of its issuer (the CNPJ is digits 7 to 20 of the key).
        EXPECT_EQ(
            conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE e JOIN FORNECEDOR f ON f.COD_FORN = "
                                 "e.COD_FORN WHERE e.CHAVE_NFE = ? AND f.CPF = ?"),
                  {c, c.mid(6, 14)}),
            1)
            << c.toStdString();
    }
}

// The same invoice on four desks at once: one posts it, the others are told it is posted.
TEST_F(VariasEstacoes, MesmaNotaLancadaUmaSoVez) {
    const QString nota = estacoes.notasDeFornecedoresNovos(1).front();
    const auto execucoes = estacoes.lancaJuntos({{nota}, {nota}, {nota}, {nota}});
    const QString saida = juntas(execucoes);
    int lancaram = 0;
    for (const auto& e : execucoes) {
        if (e.status == 0) {
            ++lancaram;
            continue;
        }
        EXPECT_EQ(e.status, 2);
        EXPECT_TRUE(e.saida.contains(QStringLiteral("já lançada")) ||
                    e.saida.contains(QStringLiteral("Nota já lançada no Sistema!")))
            << saida.toStdString();
    }
    EXPECT_EQ(lancaram, 1) << saida.toStdString();
    EXPECT_EQ(
        conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"), {chave(nota)}), 1);
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE NOME LIKE 'FORNECEDOR NOVO %'")),
              1);
}

// Programs starting together on a database that lacks columns, tables and the default movement types:
// each change is made once, by one of them, and none reports a failure.
TEST_F(VariasEstacoes, ManutencaoAoMesmoTempo) {
    {
        data::Database db(estacoes.parametrosLoja());
        for (const char* sql :
             {"DROP TABLE APP_VERSAO", "DROP TABLE NFE_CONFERENCIA_CEGA",
              "ALTER TABLE ITEMS_ENTRADA DROP COLUMN pDif", "ALTER TABLE ITEMS_ENTRADA DROP COLUMN vICMSDif",
              "ALTER TABLE ENTRADA_ESTOQUE DROP COLUMN COD_MUNICIPIO",
              "ALTER TABLE CONFIGURACAO DROP COLUMN ENT_CHK_EXIGIR_CONF", "DELETE FROM TIPO_MOVIMENTACAO"})
            db.executa(QString::fromLatin1(sql));
    }
    const QStringList atualizar{QStringLiteral("banco"), QStringLiteral("atualizar"),
                                QStringLiteral("--pasta"), dir.path()};
    const auto execucoes = estacoes.rodaJuntos({atualizar, atualizar, atualizar, atualizar});
    const QString saida = juntas(execucoes);
    for (const auto& e : execucoes)
        EXPECT_EQ(e.status, 0) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("FALHA"))) << saida.toStdString();
    for (const char* mudanca :
         {"tabela APP_VERSAO criada", "tabela NFE_CONFERENCIA_CEGA criada",
          "coluna ITEMS_ENTRADA.pDif criada", "coluna ITEMS_ENTRADA.vICMSDif criada",
          "coluna ENTRADA_ESTOQUE.COD_MUNICIPIO criada", "coluna CONFIGURACAO.ENT_CHK_EXIGIR_CONF criada",
          "7 tipos de movimentação padrão inseridos"})
        EXPECT_EQ(saida.count(QString::fromUtf8(mudanca)), 1) << mudanca << "\n" << saida.toStdString();
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM TIPO_MOVIMENTACAO")), 7);
}

// Another program keeps the store database locked for longer than the wait: the posting gives up with a
// Portuguese message naming the database, and nothing of the invoice is written.
TEST_F(VariasEstacoes, BancoOcupadoPorOutroPrograma) {
    const QStringList notas = estacoes.notasDeFornecedoresNovos(2, 2);
    // The supplier is registered by the first invoice; the second one then only needs the posting.
    ASSERT_EQ(estacoes.lancaJuntos({{notas[0]}}).front().status, 0);

    data::Database trava(estacoes.parametrosLoja());
    data::Transaction escrita(trava);
    const auto e = estacoes.lancaJuntos({{notas[1]}}).front();
    escrita.rollback();
    EXPECT_EQ(e.status, 2) << e.saida.toStdString();
    EXPECT_TRUE(e.saida.contains(QStringLiteral("Erro ao gravar a nota!"))) << e.saida.toStdString();
    EXPECT_TRUE(e.saida.contains(QStringLiteral("O banco de dados %1 está ocupado").arg(trava.banco())))
        << e.saida.toStdString();
    EXPECT_TRUE(e.saida.contains(QStringLiteral("Nada foi gravado"))) << e.saida.toStdString();
    EXPECT_FALSE(e.saida.contains(QStringLiteral("database is locked"))) << e.saida.toStdString();
    EXPECT_EQ(
        conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"), {chave(notas[1])}),
        0);
}
