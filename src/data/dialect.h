#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class QSqlError;

namespace tarvix::data {

enum class Driver { SQLite, SQLServer };

// The driver keeps each database as a file in a folder (SQLite): the "server" is that folder and there is no
// password to read.
constexpr bool BancoEmArquivo(Driver d) {
    return d == Driver::SQLite;
}

class Database;

// One statement written for each database, side by side (the named pairs are in pares_sql.h). The SQL
// Server text is the ERP's own, byte for byte; the SQLite text does the same work on the embedded database.
// Both take the same %1, %2... arguments. An empty text: nothing to run on that database.
struct SqlPar {
    const char* nome; // the statement's name (its golden file in the tests)
    QString sqlServer;
    QString sqlite;
};

// Stores a row or replaces the one with the same key. SQL Server runs the pair's one statement; SQLite runs
// the pair's update and, when it changed no row, `insereSqlite`, under the write lock taken first.
struct SqlGravaOuSubstitui {
    SqlPar par;
    QString insereSqlite;
};

// One statement's share of a long "in" list of bound values: the text after "in" and its values.
struct ListaLigada {
    QString filtro;
    QVariantList valores;
};

// What differs between the embedded database and SQL Server; every other statement is written once.
class Dialect {
public:
    virtual ~Dialect() = default;

    // Qt plugin name ("QSQLITE", "QODBC").
    virtual QString driverQt() const = 0;

    // -- Named pairs
    // This database's text of a pair.
    virtual const QString& escolhe(const SqlPar& par) const = 0;
    // Runs an insert-or-replace with its named values.
    virtual void gravaOuSubstitui(Database& db, const SqlGravaOuSubstitui& sql,
                                  const QList<QPair<QString, QVariant>>& valores) const = 0;

    // -- Fragments
    // "SELECT " + top(1) + "..." + limite(1): one of them is empty.
    virtual QString top(int n) const = 0;
    virtual QString limite(int n) const = 0;
    // Current date-time of the server.
    virtual QString agora() const = 0;
    // Statement giving the id of the last row inserted on this connection.
    virtual QString sqlUltimoId() const = 0;
    // Name of a table of another database (catalog). On SQLite the catalog is an attached file.
    virtual QString nomeQualificado(const QString& banco, const QString& tabela) const = 0;
    // How a statement on `db` names the database `banco` before a table: SQL Server the validated name (the
    // pair's text adds the schema); SQLite the schema of the attached file, attaching it when needed (not
    // possible inside a transaction). Throws common::ErroBanco for an invalid name.
    virtual QString catalogo(Database& db, const QString& banco) const = 0;
    // A long "in" list split into the statements that take it.
    virtual std::vector<ListaLigada> listaEm(const QStringList& valores) const = 0;

    // -- Schema
    // Identity column declaration: "<name> <this>".
    virtual QString colunaIdentidade() const = 0;
    // Text column of `tamanho` characters, compared as the ERP's collation does (case-insensitive).
    virtual QString tipoTexto(int tamanho) const = 0;
    // Column holding an XML document.
    virtual QString tipoXml() const = 0;
    // "CREATE TABLE" of `tabela` with `colunas` ("(...)") when the table is missing.
    virtual QString criaTabelaSeAusente(const QString& tabela, const QString& colunas) const = 0;
    // "CREATE [UNIQUE] INDEX" when no index of that name exists; `colunas` is "(...)".
    virtual QString criaIndiceSeAusente(bool unico, const QString& indice, const QString& tabela,
                                        const QString& colunas) const = 0;
    // Statement text of the ERP's column-type language for this database (IDENTITY and friends).
    virtual QString traduzDDL(const QString& ddl) const = 0;

    // Value as the driver should receive it (SQLite keeps dates as sortable text).
    virtual QVariant valorParametro(const QVariant& valor) const = 0;

    // -- Locks
    // Statement that bounds how long this connection waits for a lock another program holds.
    virtual QString sqlEsperaBloqueio(int milissegundos) const = 0;
    // The failure is that wait running out (the database stayed busy), not a fault of the statement.
    virtual bool esperaEsgotada(const QSqlError& erro) const = 0;
    // Table hint for a read whose rows (and the gaps between them) stay locked against other writers
    // until the transaction ends. SQLite has none: its immediate transaction holds the whole database.
    virtual QString travaAteOFim() const = 0;
    // A write transaction locks the whole database (SQLite: one writer at a time), not rows and pages.
    virtual bool escritaTravaOBanco() const = 0;
};

const Dialect& DialectPara(Driver driver);

// Dates as stored on SQLite: "yyyy-MM-dd HH:mm:ss" (date only: "yyyy-MM-dd").
QString TextoDataSqlite(const QDateTime& data);
QString TextoDataSqlite(const QDate& data);
// Reads a date-time column of either database; invalid when null or unreadable.
QDateTime LeDataHora(const QVariant& valor);

// Database (catalog) names reach statements and file names: letters, digits and "_", not starting
// with a digit, at most 128 characters.
bool NomeBancoValido(const QString& nome);
// The name itself, or common::ErroBanco when it is not valid.
QString ValidaNomeBanco(const QString& nome);

} // namespace tarvix::data
