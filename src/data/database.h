#pragma once

#include "common/erro.h"
#include "data/dialect.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <set>

class QThread;

namespace tarvix::data {

// Where and how to connect. The password lives only here, in memory; it is never part of a text
// that reaches a log, a message or an error.
struct ParametrosConexao {
    Driver driver = Driver::SQLite;
    // SQLite: the folder holding one file "<catalog>.db" per database.
    // SQL Server: host[\instance][,port].
    QString servidor;
    QString banco; // catalog
    QString usuario;
    QString senha;
    // SQL Server: the ODBC driver ("FreeTDS", "ODBC Driver 18 for SQL Server"); empty: the platform's usual
    // one.
    QString odbcDriver;
    int timeoutLoginSegundos = 15;
    // How long a statement waits for a lock held by another program (SQLite busy timeout, SQL Server
    // LOCK_TIMEOUT) before it gives up with ErroBancoOcupado.
    int esperaBloqueioSegundos = 15;
    // SQLite: create the file when missing (demo and tests); otherwise a missing file is an error.
    bool criaSeAusente = false;

    QString arquivoSqlite() const; // SQLite: the file of `banco`
    QString descricao() const;     // for messages: driver, server and catalog, never the password
};

// Positional values ("?" or ":name" in order of appearance) or named values.
using Valores = QVariantList;
using ValoresNomeados = QList<QPair<QString, QVariant>>;

class Database;

// The database stayed locked by another program for longer than the connection waits: the statement did
// not run, and a Transaction it belonged to rolls back as the error leaves it.
class ErroBancoOcupado : public common::ErroBanco {
public:
    using ErroBanco::ErroBanco;
};

// A statement and its result rows. Copies share the same cursor. Values are read by column name
// (case-insensitive) or position; null and missing read as empty/0.
class Query {
public:
    bool next() { return m_q.next(); }
    bool ativa() const { return m_q.isActive(); }
    bool temLinha() const { return m_q.isValid(); }
    QVariant valor(int coluna) const { return m_q.value(coluna); }
    QVariant valor(const QString& coluna) const;
    QString texto(const QString& coluna) const { return valor(coluna).toString(); }
    QString texto(int coluna) const { return valor(coluna).toString(); }
    int inteiro(const QString& coluna) const { return valor(coluna).toInt(); }
    int inteiro(int coluna) const { return valor(coluna).toInt(); }
    qint64 inteiro64(const QString& coluna) const { return valor(coluna).toLongLong(); }
    double real(const QString& coluna) const { return valor(coluna).toDouble(); }
    double real(int coluna) const { return valor(coluna).toDouble(); }
    QDateTime dataHora(const QString& coluna) const { return LeDataHora(valor(coluna)); }
    bool nulo(const QString& coluna) const { return valor(coluna).isNull(); }
    QSqlRecord registro() const { return m_q.record(); }
    int linhasAfetadas() const { return m_q.numRowsAffected(); }

    // Runs a prepared statement again with new values (prepare once, run many).
    void executa(const Valores& valores = {});
    void executa(const ValoresNomeados& valores);

    QSqlQuery& qt() { return m_q; }

private:
    friend class Database;
    Query(Database* db, QSqlQuery q, QString sql) : m_db(db), m_q(std::move(q)), m_sql(std::move(sql)) {}
    int indice(const QString& coluna) const;
    Database* m_db;
    QSqlQuery m_q;
    QString m_sql;
    // Column positions by lower-case name, built on the first read by name.
    mutable std::shared_ptr<QHash<QString, int>> m_indices;
};

// One connection over QtSql that throws common::ErroBanco (statement + driver text) on any failure.
// A connection belongs to the thread that opened it.
class Database {
public:
    Database();
    explicit Database(const ParametrosConexao& parametros);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (closing first when open). Throws common::ErroBanco.
    void abre(const ParametrosConexao& parametros);
    // Sets where to connect without opening; the first statement opens it.
    void define(const ParametrosConexao& parametros);
    void abre();
    void fecha();
    bool aberto() const;
    bool definido() const { return m_definido; }

    const ParametrosConexao& parametros() const { return m_param; }
    const Dialect& dialect() const { return DialectPara(m_param.driver); }
    QString banco() const { return m_param.banco; }

    // How long one statement may run before the server stops it with an error (seconds; 0: no limit).
    // SQL Server only: SQLite works on a local file, and its lock waits are bounded by the busy timeout.
    void defineTempoLimite(int segundos) { m_tempoLimite = segundos; }
    int tempoLimite() const { return m_tempoLimite; }

    // Runs a statement; the result is positioned before its first row.
    Query consulta(const QString& sql, const Valores& valores = {});
    Query consulta(const QString& sql, const ValoresNomeados& valores);
    // Prepares a statement to be run many times with Query::executa.
    Query prepara(const QString& sql);
    // Runs a statement and returns the number of rows it changed.
    int executa(const QString& sql, const Valores& valores = {});
    int executa(const QString& sql, const ValoresNomeados& valores);
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant escalar(const QString& sql, const Valores& valores = {});
    // Several statements in one text. SQL Server: one batch. SQLite: split at ";" outside quotes.
    void executaLote(const QString& sql);
    // Id given to the last row inserted on this connection.
    qint64 ultimoId();

    // Name of `tabela` in database `banco` for a statement on this connection: the plain name for this
    // connection's own catalog, a three-part name on SQL Server, the attached file on SQLite
    // (attaching it when needed; not possible inside a transaction). Throws for invalid names.
    QString tabelaDe(const QString& banco, const QString& tabela);
    // Makes another database of the same server reachable by name (SQLite: ATTACH; SQL Server: nothing).
    void anexa(const QString& banco);

    // Catalog questions, through the dialect.
    bool existeTabela(const QString& tabela);
    bool existeColuna(const QString& tabela, const QString& coluna);

    bool emTransacao() const { return m_nivelTransacao > 0; }
    QSqlDatabase qt() const;

    // Splits a batch for SQLite: statements end at ";" outside quotes, brackets and comments.
    static QStringList SeparaComandos(const QString& lote);

private:
    friend class Query;
    friend class Transaction;
    void garanteAberto();
    void verificaThread() const;
    [[noreturn]] void falha(const QString& sql, const QSqlError& erro) const;
    QString limpa(const QString& texto) const;
    void liga(QSqlQuery& q, const Valores& valores) const;
    void liga(QSqlQuery& q, const ValoresNomeados& valores) const;
    void configuraSqlite();
    void aplicaTempoLimite(QSqlQuery& q) const;

    ParametrosConexao m_param;
    QString m_nomeConexao;
    bool m_definido = false;
    QThread* m_thread = nullptr;
    int m_nivelTransacao = 0;
    int m_tempoLimite = 0;
    bool m_somenteRollback = false;
    std::set<QString> m_anexados;
};

// RAII transaction: rolls back unless commit() ran. Nested transactions join the outer one; a nested
// one left without commit makes the outer commit fail. Immediate (SQLite BEGIN IMMEDIATE) takes the
// write lock at once, so that a max+1 read inside it cannot race another writer; it is the default
// because SQLite does not wait when a deferred transaction that has read meets another writer: it fails
// at once. Normal (deferred) is for transactions that only read.
class Transaction {
public:
    enum class Modo { Normal, Imediato };
    explicit Transaction(Database& db, Modo modo = Modo::Imediato);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Database& m_db;
    bool m_externa = false;
    bool m_fechada = false;
};

// The next code of `coluna` in `tabela`: the highest + 1 (1 for an empty table), read so that no other
// program can read the same highest code until this transaction ends. Call it inside an immediate
// Transaction and insert the row under that code before committing.
int ReservaCodigo(Database& db, const QString& tabela, const QString& coluna);

} // namespace tarvix::data
