/*
 * Gathers NAME=value parts in a list and joins them with semicolons; the driver name decides how
 * the port is written and which extra attributes go in. Server, database and login values pass
 * through ValorOdbc, so a semicolon inside one does not end its attribute early.
 */
#include "data/odbc.h"

#include "data/database.h"

namespace tarvix::data {

QString ValorOdbc(const QString& valor) {
    const bool especial = valor.contains(QLatin1Char(';')) || valor.contains(QLatin1Char('{')) ||
                          valor.contains(QLatin1Char('}')) || valor.trimmed() != valor;
    if (!especial) return valor;
    QString v = valor;
    // Inside braces a closing brace is written twice: a;b}c becomes {a;b}}c}.
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString StringOdbc(const ParametrosConexao& p) {
    QString driver = p.odbcDriver.trimmed();
    if (driver.isEmpty()) {
#ifdef Q_OS_WIN
        driver = QStringLiteral("ODBC Driver 17 for SQL Server");
#else
        driver = QStringLiteral("FreeTDS");
#endif
    }
    const bool freeTds = driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive) ||
                         driver.contains(QLatin1String("libtdsodbc"), Qt::CaseInsensitive);
    QString host = p.servidor.trimmed();
    QString porta;
    const int virgula = host.indexOf(QLatin1Char(','));
    if (virgula >= 0) {
        // The port has to be read before host is cut: srv\inst,1433 gives porta 1433 and host
        // srv\inst.
        porta = host.mid(virgula + 1).trimmed();
        host = host.left(virgula).trimmed();
    }
    QStringList partes;
    partes << QStringLiteral("DRIVER={%1}").arg(driver);
    if (freeTds) {
        partes << QStringLiteral("SERVER=%1").arg(ValorOdbc(host));
        if (!porta.isEmpty()) partes << QStringLiteral("PORT=%1").arg(ValorOdbc(porta));
        partes << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    } else {
        partes << QStringLiteral("SERVER=%1")
                      .arg(ValorOdbc(porta.isEmpty() ? host : host + QLatin1Char(',') + porta));
        partes << QStringLiteral("TrustServerCertificate=yes");
    }
    if (!p.banco.isEmpty()) partes << QStringLiteral("DATABASE=%1").arg(ValorOdbc(p.banco));
    // Without a user name the login is that of the running process, and p.senha is left out.
    if (p.usuario.isEmpty()) {
        partes << QStringLiteral("Trusted_Connection=yes");
    } else {
        partes << QStringLiteral("UID=%1").arg(ValorOdbc(p.usuario));
        partes << QStringLiteral("PWD=%1").arg(ValorOdbc(p.senha));
    }
    return partes.join(QLatin1Char(';')) + QLatin1Char(';');
}

} // namespace tarvix::data
