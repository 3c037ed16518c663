/*
 * Supplies the SQL fragments, value conversions and lock rules that differ between SQL Server and
 * SQLite, so that the rest of a statement can be written once. DialectPara picks one of two
 * stateless objects by driver, and callers reach both through the same interface. Most methods
 * only build text and leave running it to the caller; gravaOuSubstitui runs statements itself, and
 * catalogo on SQLite first attaches a database file. Dates make a round trip: valorParametro turns
 * them into sortable text through TextoDataSqlite, and LeDataHora reads back that text as well as
 * native date values. ValidaNomeBanco checks database names before they are joined to a statement,
 * because a name cannot travel as a bound value.
 */
#include "data/dialect.h"

#include "common/erro.h"
#include "data/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <algorithm>

namespace tarvix::data {

namespace {

// SQL Server takes at most 2100 values in a statement; Qt binds long lists slowly.
constexpr int ValoresPorComandoSqlServer = 500;

class SqlServerDialect final : public Dialect {
public:
    QString driverQt() const override { return QStringLiteral("QODBC"); }
    const QString& escolhe(const SqlPar& par) const override { return par.sqlServer; }
    void gravaOuSubstitui(Database& db, const SqlGravaOuSubstitui& sql,
                          const ValoresNomeados& valores) const override {
        db.executa(sql.par.sqlServer, valores);
    }
    // The trailing space lets the column list follow directly: top(1) + "ID" gives "TOP 1 ID". The
    // cap stands after SELECT here, so limite is empty.
    QString top(int n) const override { return QStringLiteral("TOP %1 ").arg(n); }
    QString limite(int) const override { return {}; }
    QString agora() const override { return QStringLiteral("GETDATE()"); }
    // SCOPE_IDENTITY() is empty in a later batch of the same session; @@IDENTITY is not.
    QString sqlUltimoId() const override { return QStringLiteral("SELECT @@IDENTITY"); }
    QString nomeQualificado(const QString& banco, const QString& tabela) const override {
        // Without a database name the table is looked up in the connection's current database.
        if (banco.isEmpty()) return tabela;
        // "loja1" and "PRODUTO" give [loja1].[dbo].[PRODUTO].
        return quota(banco) + QStringLiteral(".[dbo].") + quota(tabela);
    }
    // The name goes into the statement without brackets, so it passes the name check first; the
    // connection is not needed.
    QString catalogo(Database&, const QString& banco) const override { return ValidaNomeBanco(banco); }
    // 1200 values give three parts of 500, 500 and 200 placeholders, each run as its own
    // statement. An empty list gives no parts, so a caller looping over them runs nothing.
    // Repeated values are kept.
    std::vector<ListaLigada> listaEm(const QStringList& valores) const override {
        std::vector<ListaLigada> r;
        for (qsizetype ini = 0; ini < valores.size(); ini += ValoresPorComandoSqlServer) {
            const qsizetype n = std::min<qsizetype>(ValoresPorComandoSqlServer, valores.size() - ini);
            ListaLigada parte;
            // Room for a "?" and a comma per value plus the two parentheses: three values need the
            // 7 characters of "(?,?,?)" and 8 are reserved.
            parte.filtro.reserve(n * 2 + 2);
            parte.filtro += QLatin1Char('(');
            parte.valores.reserve(n);
            for (qsizetype k = 0; k < n; ++k) {
                parte.filtro += k ? QStringLiteral(",?") : QStringLiteral("?");
                parte.valores << valores[ini + k];
            }
            parte.filtro += QLatin1Char(')');
            r.push_back(std::move(parte));
        }
        return r;
    }
    QString colunaIdentidade() const override {
        return QStringLiteral("int IDENTITY(1,1) NOT NULL PRIMARY KEY");
    }
    QString tipoTexto(int tamanho) const override { return QStringLiteral("VARCHAR(%1)").arg(tamanho); }
    QString tipoXml() const override { return QStringLiteral("XML"); }
    QString criaTabelaSeAusente(const QString& tabela, const QString& colunas) const override {
        // The table name is used twice, as text for OBJECT_ID and as the name to create. `colunas`
        // brings its own parentheses.
        return QStringLiteral("IF OBJECT_ID('%1') IS NULL CREATE TABLE %1 %2").arg(tabela, colunas);
    }
    QString criaIndiceSeAusente(bool unico, const QString& indice, const QString& tabela,
                                const QString& colunas) const override {
        // The check looks at the index name alone, whichever table holds it, so index names must
        // be unique across the whole database. The text for %2 carries its own trailing space, or
        // is empty.
        return QStringLiteral("IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = '%1') CREATE %2INDEX %1 "
                              "ON %3 %4")
            .arg(indice, unico ? QStringLiteral("UNIQUE ") : QString(), tabela, colunas);
    }
    QString traduzDDL(const QString& ddl) const override { return ddl; }
    QVariant valorParametro(const QVariant& v) const override { return v; }
    // Without it a session waits for a lock for ever.
    QString sqlEsperaBloqueio(int ms) const override { return QStringLiteral("SET LOCK_TIMEOUT %1").arg(ms); }
    // 1222: "Lock request time out period exceeded." The ODBC layer reports it by number or by text.
    bool esperaEsgotada(const QSqlError& e) const override {
        // The driver may join several codes with semicolons. Comparing whole pieces keeps a longer
        // number that merely contains 1222 from matching.
        return e.nativeErrorCode().split(QLatin1Char(';')).contains(QLatin1String("1222")) ||
               e.text().contains(QLatin1String("Lock request time out"), Qt::CaseInsensitive);
    }
    // UPDLOCK makes a second reader with the same hint wait, instead of both reading and then
    // blocking each other when they write. The leading space lets it follow the table name.
    QString travaAteOFim() const override { return QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)"); }
    bool escritaTravaOBanco() const override { return false; }

private:
    static QString quota(const QString& id) { return QLatin1Char('[') + id + QLatin1Char(']'); }
};

class SqliteDialect final : public Dialect {
public:
    QString driverQt() const override { return QStringLiteral("QSQLITE"); }
    const QString& escolhe(const SqlPar& par) const override { return par.sqlite; }
    void gravaOuSubstitui(Database& db, const SqlGravaOuSubstitui& sql,
                          const ValoresNomeados& valores) const override {
        // The write lock is taken first, so that two workstations storing the same key keep one row.
        Transaction t(db, Transaction::Modo::Imediato);
        // executa gives the number of rows changed. SQLite counts a matched row even when its
        // values stay the same, so zero means the key is absent and the insert is due. An
        // exception in either statement leaves before the commit.
        if (db.executa(sql.par.sqlite, valores) == 0) db.executa(sql.insereSqlite, valores);
        t.commit();
    }
    QString top(int) const override { return {}; }
    QString limite(int n) const override { return QStringLiteral(" LIMIT %1").arg(n); }
    QString agora() const override { return QStringLiteral("datetime('now','localtime')"); }
    QString sqlUltimoId() const override { return QStringLiteral("SELECT last_insert_rowid()"); }
    QString nomeQualificado(const QString& banco, const QString& tabela) const override {
        if (banco.isEmpty()) return tabela;
        // Only the database part is quoted; the table name is used as given.
        return quota(banco) + QLatin1Char('.') + tabela;
    }
    QString catalogo(Database& db, const QString& banco) const override {
        // Attaching comes first because the schema name returned below is of use only once the
        // file is attached to this connection.
        db.anexa(banco);
        // SQLite calls the connection's own file "main", whatever its name, so the current
        // database must not be addressed by its own name. Another name, such as LOJA2, becomes
        // "loja2" in double quotes.
        if (banco.compare(db.banco(), Qt::CaseInsensitive) == 0) return QStringLiteral("main");
        return quota(banco.toLower());
    }
    // The whole list travels as one bound JSON value.
    std::vector<ListaLigada> listaEm(const QStringList& valores) const override {
        if (valores.isEmpty()) return {};
        // json_each turns the array into rows, so there is one placeholder for two values or for
        // ten thousand, and no need to split the list.
        return {{QStringLiteral("(select value from json_each(?))"),
                 {QString::fromUtf8(
                     QJsonDocument(QJsonArray::fromStringList(valores)).toJson(QJsonDocument::Compact))}}};
    }
    QString colunaIdentidade() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
    QString tipoTexto(int tamanho) const override {
        // NOCASE makes comparisons and indexes on the column ignore case, but only for the 26
        // ASCII letters; accented capitals still differ from their small forms. SQLite does not
        // enforce the length.
        return QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(tamanho);
    }
    QString tipoXml() const override { return QStringLiteral("TEXT"); }
    QString criaTabelaSeAusente(const QString& tabela, const QString& colunas) const override {
        return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 %2").arg(tabela, colunas);
    }
    QString criaIndiceSeAusente(bool unico, const QString& indice, const QString& tabela,
                                const QString& colunas) const override {
        return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 %4")
            .arg(unico ? QStringLiteral("UNIQUE ") : QString(), indice, tabela, colunas);
    }
    // "X int IDENTITY(1,1) NOT NULL CONSTRAINT pk PRIMARY KEY" -> "X INTEGER NOT NULL CONSTRAINT pk PRIMARY
    // KEY AUTOINCREMENT": the rowid alias needs the exact type name INTEGER.
    QString traduzDDL(const QString& ddl) const override {
        // The text between IDENTITY and PRIMARY KEY may hold no comma, which keeps the match
        // within one column: an identity column without a key is not joined to the key of a later
        // column. Only seed 1 and step 1 match; other forms pass unchanged.
        static const QRegularExpression identidade(
            QStringLiteral(R"(\bint\s+IDENTITY\s*\(\s*1\s*,\s*1\s*\)([^,]*?PRIMARY\s+KEY))"),
            QRegularExpression::CaseInsensitiveOption);
        QString r = ddl;
        // Group 1 puts back all that stood between, PRIMARY KEY included, so AUTOINCREMENT lands
        // right after it, the place where SQLite accepts the word.
        r.replace(identidade, QStringLiteral("INTEGER\\1 AUTOINCREMENT"));
        return r;
    }
    // A null date becomes a null string, so the column still receives NULL. Types other than date
    // and date-time pass unchanged.
    QVariant valorParametro(const QVariant& v) const override {
        switch (v.typeId()) {
        case QMetaType::QDateTime:
            return v.isNull() ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(TextoDataSqlite(v.toDateTime()));
        case QMetaType::QDate:
            return v.isNull() ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(TextoDataSqlite(v.toDate()));
        default:
            return v;
        }
    }
    QString sqlEsperaBloqueio(int ms) const override {
        return QStringLiteral("PRAGMA busy_timeout = %1").arg(ms);
    }
    // SQLITE_BUSY (5), extended codes included.
    bool esperaEsgotada(const QSqlError& e) const override {
        bool ok = false;
        // The low eight bits of an extended code are the primary code: 261 and 517 both give 5.
        // The message text is consulted only when the code is not a number.
        const int codigo = e.nativeErrorCode().toInt(&ok) & 0xff;
        if (ok) return codigo == 5;
        return e.text().contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
    }
    QString travaAteOFim() const override { return {}; }
    bool escritaTravaOBanco() const override { return true; }

private:
    static QString quota(const QString& id) { return QLatin1Char('"') + id + QLatin1Char('"'); }
};

} // namespace

// Both objects are built on the first call and last until the program ends, so the reference may
// be kept. A driver other than SQLServer gets the SQLite dialect.
const Dialect& DialectPara(Driver driver) {
    static const SqliteDialect sqlite;
    static const SqlServerDialect sqlServer;
    if (driver == Driver::SQLServer) return sqlServer;
    return sqlite;
}

// Fixed width with the largest unit first makes text order equal date order, which comparisons and
// ORDER BY on SQLite rely on. Milliseconds and time zone are not written.
QString TextoDataSqlite(const QDateTime& data) {
    return data.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
QString TextoDataSqlite(const QDate& data) {
    return data.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {
// "yyyy-MM-dd[ HH:mm:ss]" as SQLite keeps it, read without the general parser (lists read many of them).
bool leIsoRapido(const QString& s, QDateTime& r) {
    const int n = int(s.size());
    // Only these two lengths go on, so the fixed positions read below exist. Text with
    // milliseconds or an offset is left to the general parser.
    if (n != 10 && n != 19) return false;
    auto dig = [&](int i) { return s[i].unicode() - '0'; };
    // Reads k digits from position i: in "2024-03-15", num(5, 2) gives 3.
    auto num = [&](int i, int k) {
        int v = 0;
        for (int j = i; j < i + k; ++j) {
            const int d = dig(j);
            if (d < 0 || d > 9) return -1;
            v = v * 10 + d;
        }
        return v;
    };
    if (s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-')) return false;
    const QDate d(num(0, 4), num(5, 2), num(8, 2));
    if (!d.isValid()) return false;
    if (n == 10) {
        // The first moment of the day, which is not midnight where a clock change skips that hour.
        r = d.startOfDay();
        return true;
    }
    if ((s[10] != QLatin1Char(' ') && s[10] != QLatin1Char('T')) || s[13] != QLatin1Char(':') ||
        s[16] != QLatin1Char(':'))
        return false;
    const QTime t(num(11, 2), num(14, 2), num(17, 2));
    if (!t.isValid()) return false;
    r = QDateTime(d, t);
    return true;
}
} // namespace

// Tries the cheapest reading first: native date values, then the fixed layout, then ISO text, then
// day-first text. When none fits, the result is an invalid date-time and not an exception.
QDateTime LeDataHora(const QVariant& valor) {
    if (valor.isNull() || !valor.isValid()) return {};
    if (valor.typeId() == QMetaType::QDateTime) return valor.toDateTime();
    if (valor.typeId() == QMetaType::QDate) return valor.toDate().startOfDay();
    QString s = valor.toString().trimmed();
    if (s.isEmpty()) return {};
    QDateTime rapido;
    if (leIsoRapido(s, rapido)) return rapido;
    // Puts T between date and time, the standard ISO form, before the general parser sees the
    // text.
    if (s.size() > 10 && s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(s, Qt::ISODate);
    if (!d.isValid()) {
        // Only the first ten characters count here: "15/03/2024 10:30" gives the start of 15 March
        // 2024.
        const QDate dia = QDate::fromString(s.left(10), QStringLiteral("dd/MM/yyyy"));
        if (dia.isValid()) d = dia.startOfDay();
    }
    return d;
}

bool NomeBancoValido(const QString& nome) {
    // One first character and up to 127 more make the limit of 128. Empty names and accented
    // letters are refused.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
    return re.match(nome).hasMatch();
}

// Throws rather than returning a flag, so that a call can stand inside the expression that builds
// a statement. The first text is the message, the second the detail.
QString ValidaNomeBanco(const QString& nome) {
    if (!NomeBancoValido(nome))
        throw common::ErroBanco(QStringLiteral("Nome de banco de dados inválido: \"%1\".").arg(nome),
                                QStringLiteral("nome de banco recusado: %1").arg(nome));
    return nome;
}

} // namespace tarvix::data
