#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tarvix::common {

// Portuguese (Brazil) formats fixed for the whole process; never taken from the machine.
struct Formatos {
    QString SimboloMoeda = QStringLiteral("R$");
    int CasasMoeda = 2;
    QChar SeparadorData = QLatin1Char('/');
    QChar SeparadorHora = QLatin1Char(':');
    QString DataCurta = QStringLiteral("dd/mm/yyyy");
    QString DataLonga = QStringLiteral("dddd, d. MMMM yyyy");
    QString HoraCurta = QStringLiteral("hh:mm:ss");
    QString HoraLonga = QStringLiteral("hh:mm:ss");
    QChar SeparadorMilhar = QLatin1Char('.');
    QChar SeparadorDecimal = QLatin1Char(',');
    QStringList MesesCurtos;
    QStringList MesesLongos;
    QStringList DiasCurtos; // Sunday first
    QStringList DiasLongos;
};

const Formatos& FormatosSistema();

// Names the local zone file when TZ is unset. Call it first in main(): it changes the environment, which is
// safe only before Qt starts its threads. ConfiguraFormatos calls it too, for tests and tools.
void FixaFusoHorario();

// Fixes the process-wide formats (also Qt's default locale, so no widget shows the machine's).
void ConfiguraFormatos();

// Shortest text of a double (15 significant digits) with "," as decimal separator.
QString FloatToStr(double valor);
// Parses "1234,56" (also "-1,5E3"); no thousand separators. Returns false on malformed text.
bool TextoParaDouble(const QString& texto, double& valor);
double StrToFloatDef(const QString& texto, double padrao);
// Fixed decimals with thousand separators: 1234.5 -> "1.234,50".
QString FormataNumero(double valor, int casas, bool milhar = true);

// Delphi-style date/time pattern: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz, "/" and ":"
// become the separators, text in quotes is copied.
QString FormatDateTime(const QString& formato, const QDateTime& dt);
QString FormatDate(const QString& formato, const QDate& d);
// "dd/mm/yyyy" (day and month may have one digit); invalid QDate when malformed.
QDate StrToDate(const QString& texto);

} // namespace tarvix::common
