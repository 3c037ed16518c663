#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

class QSqlError;

namespace tarvix::data {

enum class Driver { SQLite, SQLServer };

// What differs between the embedded database and SQL Server; every other statement is written once.
class Dialect {
public:
    virtual ~Dialect() = default;

    virtual Driver driver() const = 0;
    bool sqlite() const { return driver() == Driver::SQLite; }
    bool sqlServer() const { return driver() == Driver::SQLServer; }
    // Qt plugin name ("QSQLITE", "QODBC").
    virtual QString driverQt() const = 0;

    // "SELECT " + top(1) + "..." + limite(1): one of them is empty.
    virtual QString top(int n) const = 0;
    virtual QString limite(int n) const = 0;
    // Current date-time of the server.
    virtual QString agora() const = 0;
    // Literals for statements that are sent as text (bound values are always preferred).
    virtual QString literalData(const QDate& data) const = 0;
    virtual QString literalDataHora(const QDateTime& data) const = 0;
    // Identity column declaration: "<name> <this>".
    virtual QString colunaIdentidade() const = 0;
    // Statement giving the id of the last row inserted on this connection.
    virtual QString sqlUltimoId() const = 0;
    // Quoted identifier (the name must already be valid).
    virtual QString quota(const QString& identificador) const = 0;
    // Name of a table of another database (catalog). On SQLite the catalog is an attached file.
    virtual QString nomeQualificado(const QString& banco, const QString& tabela) const = 0;
    // Case- and accent-insensitive comparison of two expressions.
    virtual QString comparaSemCaixa(const QString& a, const QString& b) const = 0;
    // Digits of the access key that make the invoice number, without leading zeros.
    virtual QString numeroDaChave(const QString& coluna) const = 0;
    // Statement text of the ERP's column-type language for this database (IDENTITY and friends).
    virtual QString traduzDDL(const QString& ddl) const = 0;
    // Value as the driver should receive it (SQLite keeps dates as sortable text).
    virtual QVariant valorParametro(const QVariant& valor) const = 0;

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
