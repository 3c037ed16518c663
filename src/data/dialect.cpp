#include "data/dialect.h"

#include "common/erro.h"

#include <QRegularExpression>
#include <QSqlError>

namespace tarvix::data {

namespace {

class SqlServerDialect final : public Dialect {
public:
    Driver driver() const override { return Driver::SQLServer; }
    QString driverQt() const override { return QStringLiteral("QODBC"); }
    QString top(int n) const override { return QStringLiteral("TOP %1 ").arg(n); }
    QString limite(int) const override { return {}; }
    QString agora() const override { return QStringLiteral("GETDATE()"); }
    // yyyymmdd is read the same way whatever the session's date format.
    QString literalData(const QDate& d) const override {
        if (!d.isValid()) return QStringLiteral("Null");
        return QLatin1Char('\'') + d.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('\'');
    }
    QString literalDataHora(const QDateTime& d) const override {
        if (!d.isValid()) return QStringLiteral("Null");
        return QLatin1Char('\'') + d.toString(QStringLiteral("yyyyMMdd HH:mm:ss")) + QLatin1Char('\'');
    }
    QString colunaIdentidade() const override {
        return QStringLiteral("int IDENTITY(1,1) NOT NULL PRIMARY KEY");
    }
    // SCOPE_IDENTITY() is empty in a later batch of the same session; @@IDENTITY is not.
    QString sqlUltimoId() const override { return QStringLiteral("SELECT @@IDENTITY"); }
    QString quota(const QString& id) const override { return QLatin1Char('[') + id + QLatin1Char(']'); }
    QString nomeQualificado(const QString& banco, const QString& tabela) const override {
        if (banco.isEmpty()) return tabela;
        return quota(banco) + QStringLiteral(".[dbo].") + quota(tabela);
    }
    QString comparaSemCaixa(const QString& a, const QString& b) const override {
        return a + QStringLiteral(" Collate Latin1_General_CI_AI = ") + b +
               QStringLiteral(" Collate Latin1_General_CI_AI");
    }
    QString numeroDaChave(const QString& c) const override {
        return QStringLiteral("substring(substring(%1, 26, 9), patindex('%[^0]%',substring(%1, 26, 9)), 9)")
            .arg(c);
    }
    QString traduzDDL(const QString& ddl) const override { return ddl; }
    QVariant valorParametro(const QVariant& v) const override { return v; }
    // Without it a session waits for a lock for ever.
    QString sqlEsperaBloqueio(int ms) const override { return QStringLiteral("SET LOCK_TIMEOUT %1").arg(ms); }
    // 1222: "Lock request time out period exceeded." The ODBC layer reports it by number or by text.
    bool esperaEsgotada(const QSqlError& e) const override {
        return e.nativeErrorCode().split(QLatin1Char(';')).contains(QLatin1String("1222")) ||
               e.text().contains(QLatin1String("Lock request time out"), Qt::CaseInsensitive);
    }
    QString travaAteOFim() const override { return QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)"); }
    bool escritaTravaOBanco() const override { return false; }
};

class SqliteDialect final : public Dialect {
public:
    Driver driver() const override { return Driver::SQLite; }
    QString driverQt() const override { return QStringLiteral("QSQLITE"); }
    QString top(int) const override { return {}; }
    QString limite(int n) const override { return QStringLiteral(" LIMIT %1").arg(n); }
    QString agora() const override { return QStringLiteral("datetime('now','localtime')"); }
    QString literalData(const QDate& d) const override {
        if (!d.isValid()) return QStringLiteral("Null");
        return QLatin1Char('\'') + TextoDataSqlite(d) + QLatin1Char('\'');
    }
    QString literalDataHora(const QDateTime& d) const override {
        if (!d.isValid()) return QStringLiteral("Null");
        return QLatin1Char('\'') + TextoDataSqlite(d) + QLatin1Char('\'');
    }
    QString colunaIdentidade() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
    QString sqlUltimoId() const override { return QStringLiteral("SELECT last_insert_rowid()"); }
    QString quota(const QString& id) const override { return QLatin1Char('"') + id + QLatin1Char('"'); }
    QString nomeQualificado(const QString& banco, const QString& tabela) const override {
        if (banco.isEmpty()) return tabela;
        return quota(banco) + QLatin1Char('.') + tabela;
    }
    QString comparaSemCaixa(const QString& a, const QString& b) const override {
        return a + QStringLiteral(" = ") + b + QStringLiteral(" COLLATE NOCASE");
    }
    QString numeroDaChave(const QString& c) const override {
        return QStringLiteral("ltrim(substr(%1, 26, 9), '0')").arg(c);
    }
    // "X int IDENTITY(1,1) NOT NULL CONSTRAINT pk PRIMARY KEY" -> "X INTEGER NOT NULL CONSTRAINT pk PRIMARY
    // KEY AUTOINCREMENT": the rowid alias needs the exact type name INTEGER.
    QString traduzDDL(const QString& ddl) const override {
        static const QRegularExpression identidade(
            QStringLiteral(R"(\bint\s+IDENTITY\s*\(\s*1\s*,\s*1\s*\)([^,]*?PRIMARY\s+KEY))"),
            QRegularExpression::CaseInsensitiveOption);
        QString r = ddl;
        r.replace(identidade, QStringLiteral("INTEGER\\1 AUTOINCREMENT"));
        return r;
    }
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
        const int codigo = e.nativeErrorCode().toInt(&ok) & 0xff;
        if (ok) return codigo == 5;
        return e.text().contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
    }
    QString travaAteOFim() const override { return {}; }
    bool escritaTravaOBanco() const override { return true; }
};

} // namespace

const Dialect& DialectPara(Driver driver) {
    static const SqliteDialect sqlite;
    static const SqlServerDialect sqlServer;
    if (driver == Driver::SQLServer) return sqlServer;
    return sqlite;
}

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
    if (n != 10 && n != 19) return false;
    auto dig = [&](int i) { return s[i].unicode() - '0'; };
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

QDateTime LeDataHora(const QVariant& valor) {
    if (valor.isNull() || !valor.isValid()) return {};
    if (valor.typeId() == QMetaType::QDateTime) return valor.toDateTime();
    if (valor.typeId() == QMetaType::QDate) return valor.toDate().startOfDay();
    QString s = valor.toString().trimmed();
    if (s.isEmpty()) return {};
    QDateTime rapido;
    if (leIsoRapido(s, rapido)) return rapido;
    if (s.size() > 10 && s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(s, Qt::ISODate);
    if (!d.isValid()) {
        const QDate dia = QDate::fromString(s.left(10), QStringLiteral("dd/MM/yyyy"));
        if (dia.isValid()) d = dia.startOfDay();
    }
    return d;
}

bool NomeBancoValido(const QString& nome) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
    return re.match(nome).hasMatch();
}

QString ValidaNomeBanco(const QString& nome) {
    if (!NomeBancoValido(nome))
        throw common::ErroBanco(QStringLiteral("Nome de banco de dados inválido: \"%1\".").arg(nome),
                                QStringLiteral("nome de banco recusado: %1").arg(nome));
    return nome;
}

} // namespace tarvix::data
