/*
 * Runs the database structure upkeep, VerificaEstruturaBanco, on throwaway SQLite databases and
 * checks the SQL Server statements as plain text. The database tests share one path: open a file
 * in a temporary folder, create some tables, run the upkeep, then compare the reported alteracoes
 * and falhas with what queries find. The schema has to exist before the upkeep runs, because the
 * result depends on which tables, columns and rows are already there. Repeated runs, missing
 * tables and a database locked by a second connection are covered, as is GaranteColuna, which adds
 * a single column.
 */
#include "common/erro.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "data/manutencao.h"
#include "data/pares_sql.h"
#include "support/test_support.h"

#include <QTemporaryDir>

using namespace tarvix;
using namespace tarvix::data;

namespace {
// Leaves the driver at its default, which these tests rely on being SQLite; servidor is then the
// folder that holds the database.
ParametrosConexao sqlite(const QString& pasta, const QString& banco) {
    ParametrosConexao p;
    p.servidor = pasta;
    p.banco = banco;
    // The temporary folder starts empty, so there is no database to open until the connection
    // creates one.
    p.criaSeAusente = true;
    return p;
}
} // namespace

TEST(Manutencao, SegundaExecucaoNaoMudaNada) {
    // Declared before the Database so that it is destroyed after it: the connection closes first
    // and the folder can then be removed.
    QTemporaryDir dir;
    Database db(sqlite(dir.path(), QStringLiteral("Loja")));
    CriaEsquemaLoja(db);
    const ResultadoManutencao r1 = VerificaEstruturaBanco(db);
    EXPECT_TRUE(r1.falhas.isEmpty()) << r1.falhas.join(QLatin1Char('\n')).toStdString();
    // The list is searched for whole entries, so the exact wording of the report is part of what
    // is checked, accents included.
    for (const char* esperado :
         {"coluna ITEMS_ENTRADA.CFOP_DOCUMENTO criada", "coluna ENTRADA_ESTOQUE.COD_MUNICIPIO criada",
          "tabela PROD_ENT_NFE criada", "tabela ITEMS_ENTRADA_CONTABIL criada",
          "tabela NFE_CONFERENCIA_CEGA criada", "coluna TIPO_MOVIMENTACAO.CHK_MOVE_EST criada",
          "7 tipos de movimentação padrão inseridos",
          "coluna CONFIGURACAO.ENT_CHK_EXIGIR_CONF_AUTORIZACAO criada"})
        EXPECT_TRUE(r1.alteracoes.contains(QString::fromUtf8(esperado))) << esperado;
    // CriaEsquemaLoja already made this table, so the upkeep may only add columns and rows to it.
    EXPECT_FALSE(r1.alteracoes.contains(QStringLiteral("tabela TIPO_MOVIMENTACAO criada")));
    const ResultadoManutencao r2 = VerificaEstruturaBanco(db);
    EXPECT_FALSE(r2.alterou()) << r2.alteracoes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r2.falhas.isEmpty());
    // A second seeding would have doubled the rows to 14.
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM TIPO_MOVIMENTACAO")).toInt(), 7);
    // The new flags take their defaults on the seeded rows.
    EXPECT_EQ(
        db.escalar(QStringLiteral("SELECT CHK_MOVE_EST || CHK_CRED_ICMS401 FROM TIPO_MOVIMENTACAO WHERE "
                                  "CFOP_NORMAL = '1910'"))
            .toString(),
        QStringLiteral("TF"));
}

TEST(Manutencao, TiposExistentesNaoRecebemPadroes) {
    QTemporaryDir dir;
    Database db(sqlite(dir.path(), QStringLiteral("Loja")));
    CriaEsquemaLoja(db);
    // One row of the shop's own is enough to keep the defaults out. The count must stay at 1; with
    // the 7 defaults added it would be 8.
    db.executa(QStringLiteral("INSERT INTO TIPO_MOVIMENTACAO (DESC_TIPO, FLG_TIPO) VALUES ('Própria', 'E')"));
    VerificaEstruturaBanco(db);
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM TIPO_MOVIMENTACAO")).toInt(), 1);
}

TEST(Manutencao, CadaPassoFalhaSozinho) {
    // A database with only PRODUTO: the ERP columns cannot be added, our tables still are.
    QTemporaryDir dir;
    Database db(sqlite(dir.path(), QStringLiteral("Vazio")));
    db.executa(QStringLiteral("CREATE TABLE PRODUTO (COD_PROD INTEGER PRIMARY KEY)"));
    // SQLite cannot add a column to a view, so an upkeep that failed to see CHK_BONIFICA here
    // would try and report a failure for CFOP.
    db.executa(QStringLiteral("CREATE VIEW CFOP AS SELECT 1 AS CHK_BONIFICA"));
    const ResultadoManutencao r = VerificaEstruturaBanco(db);
    EXPECT_TRUE(r.alteracoes.contains(QStringLiteral("tabela TIPO_MOVIMENTACAO criada")));
    EXPECT_TRUE(r.alteracoes.contains(QStringLiteral("tabela PROD_ENT_NFE criada")));
    EXPECT_TRUE(r.alteracoes.contains(QStringLiteral("tabela PEDIDO_COMPRA_VINC_NFE criada")));
    // filter keeps the entries that contain the text. NATUREZA_OPERACAO does not exist in this
    // database, so its column must be reported as a failure while the later steps still run.
    EXPECT_FALSE(r.falhas.filter(QStringLiteral("NATUREZA_OPERACAO.CHK_BONIFICA")).isEmpty());
    // A view's column of the same name counts as present.
    EXPECT_TRUE(r.falhas.filter(QStringLiteral("CFOP.CHK_BONIFICA")).isEmpty());
    // The upkeep created this table itself and seeds it in the same run; 4 of the default rows are
    // of type 'E'.
    EXPECT_EQ(
        db.escalar(QStringLiteral("SELECT COUNT(*) FROM TIPO_MOVIMENTACAO WHERE FLG_TIPO = 'E'")).toInt(), 4);
    // The product has to exist before the link that names it, or the foreign key would refuse the
    // insert below.
    db.executa(QStringLiteral("INSERT INTO PRODUTO VALUES (10)"));
    db.executa(
        QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, COD_INTERNO, CNPJ) VALUES ('x', 10, '1')"));
    // UNICOD is not given in the insert, so the table must number the first row 1 by itself.
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT UNICOD FROM PROD_ENT_NFE")).toInt(), 1);
    // The link points at an existing product, as on the server.
    EXPECT_THROW(
        db.executa(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, COD_INTERNO) VALUES ('y', 99)")),
        common::ErroBanco);
}

TEST(Manutencao, ItensContabeisSaemComOItem) {
    QTemporaryDir dir;
    Database db(sqlite(dir.path(), QStringLiteral("Loja")));
    CriaEsquemaLoja(db);
    VerificaEstruturaBanco(db);
    // The parent items go in first because the accounting rows reference the pair COD_ENTRADA and
    // COD_ITEM_ENTRADA.
    db.executa(
        QStringLiteral("INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, COD_ITEM_ENTRADA) VALUES (5, 1), (5, 2)"));
    db.executa(
        QStringLiteral("INSERT INTO ITEMS_ENTRADA_CONTABIL (COD_ENTRADA, COD_ITEM_ENTRADA, VLR_CONTABIL) "
                       "VALUES (5, 1, 10), (5, 2, 20)"));
    // Only the parent rows are deleted; both accounting rows have to disappear through the
    // cascade. SQLite by default enforces foreign keys only on connections that switch them on, so
    // this also depends on how Database opens the file.
    db.executa(QStringLiteral("DELETE FROM ITEMS_ENTRADA WHERE COD_ENTRADA = 5"));
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA_CONTABIL")).toInt(), 0);
    // Entry 6 has no item 1, so the row would be an orphan and must be refused.
    EXPECT_THROW(
        db.executa(QStringLiteral("INSERT INTO ITEMS_ENTRADA_CONTABIL (COD_ENTRADA, COD_ITEM_ENTRADA) "
                                  "VALUES (6, 1)")),
        common::ErroBanco);
}

TEST(Manutencao, ComandosDoSqlServer) {
    // Only the text of the statements is inspected, so no server is needed.
    const Dialect& s = DialectPara(Driver::SQLServer);
    // The guarded creations in the order they run.
    const QStringList c{s.escolhe(SqlCriaItemsEntradaContabil), s.escolhe(SqlChaveItemsEntradaContabil),
                        s.escolhe(SqlCriaPedidoCompraVincNfe), s.escolhe(SqlCriaNfeConferenciaCega)};
    ASSERT_EQ(c.size(), 4);
    const QString opcoes =
        QStringLiteral("WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, "
                       "ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY]");
    // Index 1 is left out because it adds a foreign key to an existing table and is guarded by its
    // own lookup, checked further down.
    for (int i : {0, 2, 3}) {
        EXPECT_TRUE(c[i].startsWith(QStringLiteral("IF OBJECT_ID('["))) << c[i].toStdString();
        EXPECT_TRUE(c[i].endsWith(QStringLiteral(") ON [PRIMARY] END")));
        // Each table creation carries the same index options twice, so changing just one of the
        // two breaks the count.
        EXPECT_EQ(c[i].count(opcoes), 2);
    }
    EXPECT_TRUE(c[0].contains(
        QStringLiteral("CREATE TABLE [dbo].[ITEMS_ENTRADA_CONTABIL]([ID] [int] IDENTITY(1,1) NOT NULL")));
    EXPECT_TRUE(c[0].contains(QStringLiteral("CONSTRAINT [IX_ITEMS_ENTRADA_CONTABIL] UNIQUE NONCLUSTERED "
                                             "([COD_ENTRADA] ASC, [COD_ITEM_ENTRADA] ASC)")));
    EXPECT_TRUE(c[1].contains(QStringLiteral("INFORMATION_SCHEMA.TABLE_CONSTRAINTS")));
    // WITH CHECK makes SQL Server validate the rows already in the table when the key is added.
    EXPECT_TRUE(
        c[1].contains(QStringLiteral("WITH CHECK ADD CONSTRAINT [FK_ITEMS_ENTRADA_CONTABIL_ITEMS_ENTRADA]")));
    EXPECT_TRUE(c[1].contains(QStringLiteral("ON UPDATE CASCADE ON DELETE CASCADE")));
    EXPECT_TRUE(
        c[3].contains(QStringLiteral("CONSTRAINT [UK_NFE_CONFERENCIA_CEGA] UNIQUE NONCLUSTERED ([CHAVE_NFE] "
                                     "ASC, [NUM_ITEM] ASC)")));
}

// Start-up while another workstation holds the database: a database with everything is upkept without
// waiting for it; one with work to do waits once, then leaves the work to the next start.
TEST(Manutencao, BancoOcupadoPorOutraEstacao) {
    QTemporaryDir dir;
    ParametrosConexao p = sqlite(dir.path(), QStringLiteral("Loja"));
    // Keeps the test short: the blocked upkeep gives up after about one second.
    p.esperaBloqueioSegundos = 1;
    Database db(p);
    CriaEsquemaLoja(db);
    VerificaEstruturaBanco(db);
    // A second connection to the same database plays the other workstation.
    Database outra(p);
    {
        // The transaction lives as long as this block, so its lock is gone before the ALTER TABLE
        // on the first connection.
        Transaction escrita(outra);
        outra.executa(QStringLiteral("UPDATE CONFIGURACAO SET ESTOQUE = 'T'"));
        const ResultadoManutencao r = VerificaEstruturaBanco(db);
        EXPECT_FALSE(r.alterou());
        EXPECT_TRUE(r.falhas.isEmpty()) << r.falhas.join(QLatin1Char('\n')).toStdString();
    }
    // Removing one column leaves exactly one piece of work for the next upkeep.
    db.executa(QStringLiteral("ALTER TABLE CONFIGURACAO DROP COLUMN ENT_CHK_EXIGIR_CONF"));
    {
        Transaction escrita(outra);
        outra.executa(QStringLiteral("UPDATE CONFIGURACAO SET ESTOQUE = 'F'"));
        const ResultadoManutencao r = VerificaEstruturaBanco(db);
        EXPECT_FALSE(r.alterou());
        // One failure for the whole run shows that the upkeep stops at the transaction instead of
        // waiting again at each step.
        ASSERT_EQ(r.falhas.size(), 1) << r.falhas.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(r.falhas[0].startsWith(QStringLiteral("transação: O banco de dados Loja está ocupado")));
    }
    const ResultadoManutencao r = VerificaEstruturaBanco(db);
    // Comparing the whole list shows that the dropped column was the only thing pending.
    EXPECT_EQ(r.alteracoes, QStringList{QStringLiteral("coluna CONFIGURACAO.ENT_CHK_EXIGIR_CONF criada")});
}

// The column upkeep of the posting raises only when the column is still missing afterwards.
TEST(Manutencao, GaranteColuna) {
    QTemporaryDir dir;
    Database db(sqlite(dir.path(), QStringLiteral("Loja")));
    db.executa(QStringLiteral("CREATE TABLE ITEMS_ENTRADA (COD_ENTRADA INT)"));
    GaranteColuna(db, QStringLiteral("ITEMS_ENTRADA"), QStringLiteral("cst_documento"),
                  QStringLiteral("varchar(3)"));
    // The same column in other letter case must count as present. SQLite compares column names
    // without regard to case, so adding it again would fail as a duplicate.
    GaranteColuna(db, QStringLiteral("ITEMS_ENTRADA"), QStringLiteral("CST_DOCUMENTO"),
                  QStringLiteral("varchar(3)"));
    EXPECT_TRUE(db.existeColuna(QStringLiteral("ITEMS_ENTRADA"), QStringLiteral("cst_documento")));
    // The table does not exist, so the column is still missing after the attempt and the error
    // must reach the caller.
    EXPECT_THROW(GaranteColuna(db, QStringLiteral("NAO_EXISTE"), QStringLiteral("X"), QStringLiteral("int")),
                 common::ErroBanco);
}
