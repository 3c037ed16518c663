/*
 * Checks the Database class and its helpers: bound values, transactions, tables of another
 * database, lock waits, batch splitting and the text each Dialect produces. The BancoTemp tests
 * run on a SQLite file of their own with a fresh table T, so counts and ids start from nothing.
 * For SQL Server the tests compare generated strings, except for one that attempts a connection
 * meant to fail. Some tests open further connections to the same file, and there the order in
 * which transactions begin and end is what is being tested.
 */
#include "common/erro.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "data/odbc.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <vector>

using namespace tarvix;
using namespace tarvix::data;

namespace {

// Creation is switched on, so a test that needs a missing file to be an error has to turn
// criaSeAusente off again.
ParametrosConexao sqlite(const QString& pasta, const QString& banco = QStringLiteral("Teste")) {
    ParametrosConexao p;
    p.driver = Driver::SQLite;
    p.servidor = pasta;
    p.banco = banco;
    p.criaSeAusente = true;
    return p;
}

class BancoTemp : public ::testing::Test {
protected:
    // Declared before db so that db is destroyed first and its file is closed by the time the
    // folder is removed; Windows does not delete open files.
    QTemporaryDir dir;
    Database db;
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db.abre(sqlite(dir.path()));
        db.executa(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NOME VARCHAR(50), "
                                  "VALOR FLOAT, DATA DATETIME)"));
    }
};

} // namespace

TEST_F(BancoTemp, ValoresLigadosChegamIntactos) {
    // Quotes, commas and markers inside values never change the statement.
    const QStringList nomes = {QStringLiteral("D'Ávila, Ltda"), QStringLiteral("x'); DROP TABLE T; --"),
                               QStringLiteral(":p1 ? '%'")};
    for (const QString& n : nomes)
        db.executa(QStringLiteral("INSERT INTO T (NOME) VALUES (?)"), Valores{n});
    // The insert used ? and this read uses a named marker, so the same awkward texts pass through
    // both forms.
    for (const QString& n : nomes)
        EXPECT_EQ(db.escalar(QStringLiteral("SELECT NOME FROM T WHERE NOME = :n"), Valores{n}).toString(), n);
    // Three rows show that the table is still there and that the DROP TABLE text was stored as a
    // name.
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 3);
}

TEST_F(BancoTemp, MarcadorNomeadoRepetido) {
    db.executa(QStringLiteral("INSERT INTO T (NOME, VALOR) VALUES ('a', 1), ('b', 2), ('c', 3)"));
    // The single entry for v serves both places in the statement. With v = 2 the rows b and c pass
    // and a does not.
    Query q =
        db.consulta(QStringLiteral("SELECT COUNT(*) FROM T WHERE VALOR >= :v AND (NOME <> 'a' OR :v = 1)"),
                    ValoresNomeados{{QStringLiteral("v"), 2}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.inteiro(0), 2);
}

TEST_F(BancoTemp, DatasLigadasComparamEVoltam) {
    const QDateTime d1(QDate(2024, 3, 5), QTime(14, 30, 0));
    const QDateTime d2(QDate(2024, 3, 20), QTime(9, 0, 0));
    db.executa(QStringLiteral("INSERT INTO T (NOME, DATA) VALUES ('a', ?), ('b', ?)"), Valores{d1, d2});
    // The lower limit is a plain date and the stored values carry a time. SQLite has no date type
    // of its own, so the bound forms must sort correctly: March 5 without a time comes before
    // 14:30 of that day.
    Query q = db.consulta(QStringLiteral("SELECT NOME, DATA FROM T WHERE DATA BETWEEN ? AND ?"),
                          Valores{QDate(2024, 3, 5), QDateTime(QDate(2024, 3, 6), QTime(0, 0))});
    ASSERT_TRUE(q.next());
    // The column is found whatever the case of its name; the query says NOME.
    EXPECT_EQ(q.texto(QStringLiteral("nome")), QStringLiteral("a"));
    EXPECT_EQ(q.dataHora(QStringLiteral("DATA")), d1);
    EXPECT_FALSE(q.next());
    // A null value reads as an invalid date rather than raising an error.
    EXPECT_FALSE(LeDataHora(QVariant()).isValid());
}

TEST_F(BancoTemp, ErroTrazComandoETextoDoDriver) {
    try {
        db.executa(QStringLiteral("SELECT NADA FROM TABELA_INEXISTENTE"));
        FAIL();
    } catch (const common::ErroBanco& e) {
        EXPECT_TRUE(e.texto().contains(QStringLiteral("TABELA_INEXISTENTE")));
        EXPECT_TRUE(e.detalhe().contains(QStringLiteral("SELECT NADA FROM TABELA_INEXISTENTE")));
    }
}

TEST_F(BancoTemp, TransacaoDesfazSemCommitEConfirmaComCommit) {
    {
        // Leaving the block without commit undoes the insert, so only the row of the second block
        // is counted.
        Transaction t(db);
        db.executa(QStringLiteral("INSERT INTO T (NOME) VALUES ('perdido')"));
    }
    {
        Transaction t(db, Transaction::Modo::Imediato);
        db.executa(QStringLiteral("INSERT INTO T (NOME) VALUES ('gravado')"));
        t.commit();
    }
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
    EXPECT_FALSE(db.emTransacao());
}

TEST_F(BancoTemp, TransacaoInternaDesfeitaImpedeCommitExterno) {
    Transaction externa(db);
    db.executa(QStringLiteral("INSERT INTO T (NOME) VALUES ('x')"));
    {
        Transaction interna(db);
        db.executa(QStringLiteral("INSERT INTO T (NOME) VALUES ('y')"));
    } // left without commit
    // The nested transaction has no rollback of its own to fall back on: once it is abandoned, the
    // outer one can no longer commit. The count is read while externa is still in scope and is
    // already 0, so x is gone together with y.
    EXPECT_THROW(externa.commit(), common::ErroBanco);
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
}

TEST_F(BancoTemp, PreparadaRodaVariasVezes) {
    // Prepared once and run with new values each time; the transaction around the loop makes the
    // 50 inserts a single commit.
    Query ins = db.prepara(QStringLiteral("INSERT INTO T (NOME, VALOR) VALUES (?, ?)"));
    Transaction t(db);
    for (int i = 0; i < 50; ++i)
        ins.executa(Valores{QStringLiteral("n%1").arg(i), i * 1.5});
    t.commit();
    // The values are 1.5 times 0 to 49, so the sum is 1.5 * 1225 = 1837.5. Ids start at 1, which
    // makes the last one 50.
    EXPECT_DOUBLE_EQ(db.escalar(QStringLiteral("SELECT SUM(VALOR) FROM T")).toDouble(), 1.5 * 49 * 50 / 2);
    EXPECT_EQ(db.ultimoId(), 50);
}

TEST_F(BancoTemp, OutroBancoAnexadoPeloNome) {
    {
        Database outro(sqlite(dir.path(), QStringLiteral("Outro_1")));
        outro.executa(QStringLiteral("CREATE TABLE X (V INT)"));
        outro.executa(QStringLiteral("INSERT INTO X VALUES (7)"));
    }
    // A table of the connection's own database needs no prefix, so the name comes back unchanged.
    EXPECT_EQ(db.tabelaDe(QStringLiteral("Teste"), QStringLiteral("T")), QStringLiteral("T"));
    const QString x = db.tabelaDe(QStringLiteral("Outro_1"), QStringLiteral("X"));
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT V FROM ") + x).toInt(), 7);
    // The name ends up in statement text and stands for a file, so separators, paths, spaces, a
    // leading digit and an empty name are refused.
    for (const QString& ruim : {QStringLiteral("a;b"), QStringLiteral("../Outro_1"), QStringLiteral("x y"),
                                QStringLiteral("1abc"), QString()})
        EXPECT_THROW(db.tabelaDe(ruim, QStringLiteral("X")), common::ErroBanco) << ruim.toStdString();
    // The name is well formed but has no file. It must be an error even though db was opened with
    // creation switched on.
    EXPECT_THROW(db.tabelaDe(QStringLiteral("NaoExiste"), QStringLiteral("X")), common::ErroBanco);
}

TEST_F(BancoTemp, PerguntasDeCatalogo) {
    db.executa(QStringLiteral("CREATE VIEW V_T AS SELECT NOME AS APELIDO FROM T"));
    // Lookups ignore case and count views as tables; a view's columns are known by their alias.
    EXPECT_TRUE(db.existeTabela(QStringLiteral("t")));
    EXPECT_TRUE(db.existeTabela(QStringLiteral("V_T")));
    EXPECT_FALSE(db.existeTabela(QStringLiteral("U")));
    EXPECT_TRUE(db.existeColuna(QStringLiteral("T"), QStringLiteral("valor")));
    EXPECT_TRUE(db.existeColuna(QStringLiteral("V_T"), QStringLiteral("APELIDO")));
    EXPECT_FALSE(db.existeColuna(QStringLiteral("T"), QStringLiteral("OUTRA")));
}

TEST_F(BancoTemp, ConexaoPertenceASuaThread) {
    bool recusou = false;
    QThread* t = QThread::create([&] {
        // The error has to be caught inside the thread, because an exception that leaves a
        // thread's function ends the program.
        try {
            db.escalar(QStringLiteral("SELECT 1"));
        } catch (const common::ErroBanco&) {
            recusou = true;
        }
    });
    t->start();
    // Waiting comes before both the delete and the read of recusou: the thread must have finished
    // for either.
    t->wait();
    delete t;
    EXPECT_TRUE(recusou);
}

TEST(Database, ArquivoAusenteNaoECriadoSemPedido) {
    QTemporaryDir dir;
    ParametrosConexao p = sqlite(dir.path(), QStringLiteral("Nenhum"));
    p.criaSeAusente = false;
    Database db;
    try {
        db.abre(p);
        FAIL();
    } catch (const common::ErroBanco& e) {
        EXPECT_TRUE(e.texto().startsWith(QStringLiteral("Banco de dados não encontrado")));
    }
    // SQLite by default makes an empty file when it opens a missing one, so the refusal must leave
    // nothing behind.
    EXPECT_FALSE(QFileInfo::exists(p.arquivoSqlite()));
}

TEST(Database, FalhaDeConexaoNaoMostraSenha) {
    ParametrosConexao p;
    p.driver = Driver::SQLServer;
    // A local address where no server is expected, together with the two-second login timeout,
    // keeps the failure quick.
    p.servidor = QStringLiteral("127.0.0.1,9");
    p.banco = QStringLiteral("Loja");
    p.usuario = QStringLiteral("sa");
    p.senha = QStringLiteral("Segredo;123");
    p.timeoutLoginSegundos = 2;
    Database db;
    try {
        db.abre(p);
        FAIL() << "conectou?";
    } catch (const common::ErroBanco& e) {
        // Looking for the part before the semicolon also catches a password that was cut there,
        // not just the whole one.
        EXPECT_FALSE(e.texto().contains(QStringLiteral("Segredo")));
        EXPECT_FALSE(e.detalhe().contains(QStringLiteral("Segredo")));
        EXPECT_TRUE(e.detalhe().contains(QStringLiteral("127.0.0.1,9")));
    }
}

TEST(Database, SeparaComandosDoLote) {
    struct Caso {
        const char* lote;
        std::vector<const char*> esperado;
    };
    // A semicolon separates statements only outside strings, comments, brackets and quoted names.
    // A doubled quote stays inside its string, a line comment ends at the newline and is kept with
    // its statement, and blank pieces are dropped.
    const Caso casos[] = {
        {"A; B;", {"A", "B"}},
        {"INSERT INTO T VALUES ('a;b'); SELECT 2", {"INSERT INTO T VALUES ('a;b')", "SELECT 2"}},
        {"SELECT 'it''s; ok' -- fim; ainda\n; X", {"SELECT 'it''s; ok' -- fim; ainda", "X"}},
        {"SELECT [a;b], \"c;d\" /* ; */ FROM T", {"SELECT [a;b], \"c;d\" /* ; */ FROM T"}},
        {" ; ;", {}},
    };
    for (const Caso& c : casos) {
        QStringList esperado;
        for (const char* e : c.esperado)
            esperado << QString::fromUtf8(e);
        EXPECT_EQ(Database::SeparaComandos(QString::fromUtf8(c.lote)), esperado) << c.lote;
    }
}

TEST(Dialect, TraducoesDoSqlite) {
    const Dialect& d = DialectPara(Driver::SQLite);
    // SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY. So int IDENTITY(1,1) becomes
    // INTEGER, and the keyword moves behind PRIMARY KEY, past NOT NULL and the constraint name.
    EXPECT_EQ(
        d.traduzDDL(QStringLiteral("(UNICOD int IDENTITY(1,1) NOT NULL CONSTRAINT primarykey PRIMARY KEY, "
                                   "COD_FABRICANTE varchar(50) NULL)")),
        QStringLiteral("(UNICOD INTEGER NOT NULL CONSTRAINT primarykey PRIMARY KEY AUTOINCREMENT, "
                       "COD_FABRICANTE varchar(50) NULL)"));
    // A query can hold both top and limite, since each dialect fills in one and leaves the other
    // empty: SQLite gives "x LIMIT 1", SQL Server below gives "TOP 8 x".
    EXPECT_EQ(d.top(1) + QStringLiteral("x") + d.limite(1), QStringLiteral("x LIMIT 1"));
    const Dialect& s = DialectPara(Driver::SQLServer);
    EXPECT_EQ(s.top(8) + QStringLiteral("x") + s.limite(8), QStringLiteral("TOP 8 x"));
    EXPECT_EQ(s.nomeQualificado(QStringLiteral("Loja2"), QStringLiteral("entrada_estoque")),
              QStringLiteral("[Loja2].[dbo].[entrada_estoque]"));
}

TEST(Odbc, StringDeConexao) {
    ParametrosConexao p;
    p.driver = Driver::SQLServer;
    p.servidor = QStringLiteral("srv\\SQLEXPRESS,1433");
    p.banco = QStringLiteral("Loja1");
    p.usuario = QStringLiteral("sa");
    p.senha = QStringLiteral("a;b}c");
    p.odbcDriver = QStringLiteral("FreeTDS");
    // FreeTDS takes the port as a key of its own, so it is split from the server at the comma. The
    // password contains a semicolon and is put in braces, where a closing brace is doubled: a;b}c
    // becomes {a;b}}c}.
    EXPECT_EQ(StringOdbc(p),
              QStringLiteral("DRIVER={FreeTDS};SERVER=srv\\SQLEXPRESS;PORT=1433;TDS_Version=7.4;"
                             "ClientCharset=UTF-8;DATABASE=Loja1;UID=sa;PWD={a;b}}c};"));
    // This driver wants the port left in SERVER after the comma, and a password without special
    // characters needs no braces.
    p.odbcDriver = QStringLiteral("ODBC Driver 18 for SQL Server");
    p.senha = QStringLiteral("simples");
    EXPECT_EQ(StringOdbc(p),
              QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv\\SQLEXPRESS,1433;"
                             "TrustServerCertificate=yes;DATABASE=Loja1;UID=sa;PWD=simples;"));
}

TEST(EsquemaErp, CriacaoRepetidaNaoFalha) {
    QTemporaryDir dir;
    Database loja(sqlite(dir.path(), QStringLiteral("Loja")));
    CriaEsquemaLoja(loja);
    // The second call meets the tables of the first and must leave them as they are without an
    // error.
    CriaEsquemaLoja(loja);
    for (const char* t :
         {"ENTRADA_ESTOQUE", "ITEMS_ENTRADA", "PRODUTO", "FORNECEDOR", "TIPO_MOVIMENTACAO", "PROD_CST",
          "CFOP", "PRODUTO_MOVIMENTACAO", "CATALOGO_TABELAS", "EST_CFG_DEPARTAMENTO", "funcionario"})
        EXPECT_TRUE(loja.existeTabela(QString::fromLatin1(t))) << t;
    Database nfe(sqlite(dir.path(), QStringLiteral("BancoVortaNFE")));
    CriaEsquemaNFe(nfe);
    EXPECT_TRUE(nfe.existeColuna(QStringLiteral("xml_documento"), QStringLiteral("documento_xml")));
    EXPECT_TRUE(nfe.existeColuna(QStringLiteral("xml_nfedistribuicao"), QStringLiteral("tipo_manifestacao")));
    Database lojas(sqlite(dir.path(), QStringLiteral("Vorta_Lojas")));
    CriaEsquemaLojas(lojas);
    EXPECT_TRUE(lojas.existeColuna(QStringLiteral("LOJA"), QStringLiteral("CHK_PRINCIPAL")));
    // Identity of the entry items: the ledger and the last-decision lookup order by it.
    loja.executa(
        QStringLiteral("INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, COD_ITEM_ENTRADA) VALUES (1, 1), (1, 2)"));
    EXPECT_EQ(loja.escalar(QStringLiteral("SELECT MAX(ID_ENT_ITEM) FROM ITEMS_ENTRADA")).toInt(), 2);
    // The pair of entry and item number is unique, so repeating (1, 1) is refused.
    EXPECT_THROW(loja.executa(QStringLiteral(
                     "INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, COD_ITEM_ENTRADA) VALUES (1, 1)")),
                 common::ErroBanco);
}

// Another connection holds the database longer than ours waits: ours gives up after its bounded wait,
// names the busy database, and nothing it tried is left written.
TEST_F(BancoTemp, BancoOcupadoEsperaLimitadaENadaGravado) {
    // The wait is cut to one second so that the three cases stay short; the error text below
    // quotes that number.
    ParametrosConexao p = sqlite(dir.path());
    p.esperaBloqueioSegundos = 1;
    struct Caso {
        const char* nome;
        Transaction::Modo modoDoOutro; // Normal: the other one only reads, which still blocks our commit
        bool emTransacao;
    };
    const Caso casos[] = {
        {"comando avulso diante de uma escrita", Transaction::Modo::Imediato, false},
        {"transação diante de uma escrita", Transaction::Modo::Imediato, true},
        {"confirmação diante de uma leitura", Transaction::Modo::Normal, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Database outro(p);
        Database nosso(p);
        {
            Transaction t(outro, c.modoDoOutro);
            // In Normal mode SQLite takes no lock until the first statement, so this read is what
            // makes the other transaction hold one.
            outro.escalar(QStringLiteral("SELECT COUNT(*) FROM T"));
            QElapsedTimer relogio;
            relogio.start();
            try {
                // Lives inside the try, so when the insert or the commit throws, it is rolled back
                // before the catch block runs.
                std::optional<Transaction> nossa;
                if (c.emTransacao) nossa.emplace(nosso);
                nosso.executa(QStringLiteral("INSERT INTO T (NOME) VALUES ('nosso')"));
                if (nossa) nossa->commit();
                ADD_FAILURE() << "gravou com o banco ocupado";
            } catch (const ErroBancoOcupado& e) {
                // The limit is a little under the 1000 ms configured, to allow for timer rounding.
                // It proves that the connection waited and did not give up at once.
                EXPECT_GE(relogio.elapsed(), 900);
                EXPECT_TRUE(e.texto().startsWith(QStringLiteral("O banco de dados Teste está ocupado")))
                    << e.texto().toStdString();
                EXPECT_TRUE(e.texto().contains(QStringLiteral("1 segundos de espera. Nada foi gravado")));
                EXPECT_TRUE(e.detalhe().contains(QStringLiteral("database is locked")));
            }
        }
        // Read through a third connection, after the other transaction has ended with its block
        // and released its lock.
        EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE NOME = 'nosso'")).toInt(), 0);
        // Once the other one is done, the same connection writes.
        nosso.executa(QStringLiteral("INSERT INTO T (NOME) VALUES ('depois')"));
    }
    // Each of the three cases adds one such row, on the same connection that was turned away
    // before.
    EXPECT_EQ(db.escalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE NOME = 'depois'")).toInt(), 3);
}

TEST_F(BancoTemp, ReservaDeCodigoSoDentroDeTransacao) {
    // Outside a transaction nothing would hold the number until its row is inserted, and another
    // connection could get the same one.
    EXPECT_THROW(ReservaCodigo(db, QStringLiteral("T"), QStringLiteral("ID")), common::ErroBanco);
    Transaction t(db);
    // An empty table gives 1. Reserving inserts no row, and the next call goes by the highest
    // value present: after 41 it gives 42.
    EXPECT_EQ(ReservaCodigo(db, QStringLiteral("T"), QStringLiteral("ID")), 1);
    db.executa(QStringLiteral("INSERT INTO T (ID) VALUES (41)"));
    EXPECT_EQ(ReservaCodigo(db, QStringLiteral("T"), QStringLiteral("ID")), 42);
    // Table and column names go into the statement as text, so anything beyond a plain name is
    // refused.
    EXPECT_THROW(ReservaCodigo(db, QStringLiteral("T; DELETE FROM T"), QStringLiteral("ID")),
                 common::ErroBanco);
    t.commit();
}

TEST(Dialect, EsperaPorBloqueio) {
    const Dialect& s = DialectPara(Driver::SQLServer);
    EXPECT_EQ(s.sqlEsperaBloqueio(15000), QStringLiteral("SET LOCK_TIMEOUT 15000"));
    // The hint keeps the rows read locked until the transaction ends, so that two connections
    // cannot both read the same highest code.
    EXPECT_EQ(s.travaAteOFim(), QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)"));
    struct Caso {
        Driver driver;
        const char* texto;
        const char* codigo;
        bool esgotada;
    };
    // On SQL Server a lock timeout is recognised by its native number 1222 or by the ODBC state
    // HYT00, on SQLite by the busy code 5. Key violations must not count as timeouts, or a
    // duplicate would be reported as a busy database.
    const Caso casos[] = {
        {Driver::SQLServer, "[FreeTDS][SQL Server]Lock request time out period exceeded.", "1222", true},
        {Driver::SQLServer, "Lock request time out period exceeded.", "HYT00", true},
        {Driver::SQLServer, "Violation of PRIMARY KEY constraint", "2627", false},
        {Driver::SQLite, "database is locked", "5", true},
        {Driver::SQLite, "UNIQUE constraint failed: FORNECEDOR.COD_FORN", "19", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(DialectPara(c.driver).esperaEsgotada(QSqlError(QString(), QString::fromUtf8(c.texto),
                                                                 QSqlError::StatementError,
                                                                 QString::fromLatin1(c.codigo))),
                  c.esgotada)
            << c.texto;
}
