#pragma once

#include <QString>

namespace tarvix::data {

struct ParametrosConexao;

// ODBC connection string for SQL Server through QODBC: FreeTDS on Linux, Microsoft's driver on Windows
// (or the driver the settings name). Servidor is host[\instance][,port].
QString StringOdbc(const ParametrosConexao& p);
// A value as an ODBC attribute: braces when it holds ";", "{", "}" or blanks at its ends.
QString ValorOdbc(const QString& valor);

} // namespace tarvix::data
