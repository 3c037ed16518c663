#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace tarvix::service {

// Field types of a data row, as the conversions below distinguish them.
enum class TTipoCampo { String, Integer, Word, Float, Currency, BCD, FMTBcd, Date, DateTime, Boolean, Other };

// Every double-quote character removed.
QString RemoveAspas(const QString& texto);

// JSON value to program value. "No value" is an absent optional or an undefined QJsonValue; a value whose
// JSON text (without double quotes) is "null" counts as none. Anything unreadable gives the zero value.
QString JSONValueToStr(const std::optional<QJsonValue>& valor);
int JSONValueToInt(const std::optional<QJsonValue>& valor);
double JSONValueToFloat(const std::optional<QJsonValue>& valor);
// dd/mm/yyyy or yyyy-mm-dd; anything else gives an invalid (null) date.
QDate JSONValueToDate(const std::optional<QJsonValue>& valor);
// As the date, with the time from the 12th character on; "hh:mm:ss" alone is a time of day 0.
QDateTime JSONValueToDateTime(const std::optional<QJsonValue>& valor);
// By field type: integer types -> int, float types -> double, Date -> QDate, DateTime -> QDateTime,
// anything else -> QString.
QVariant JSONValueToVariant(const std::optional<QJsonValue>& valor, TTipoCampo tipo);

// The JSON text of a value as these helpers see it: strings bare, other values in their JSON form.
QString TextoJSONValor(const QJsonValue& valor);

QString EscapeJSON(const QString& texto);
// An invalid date (or date-time) is the zero date: "null" with the null flag, else the zero day 1899-12-30.
QString DateToJSON(const QDate& data, bool nulo = false);
QString DateTimeToJSON(const QDateTime& data, bool nulo = false);
QString FloatToJSON(double valor, bool nulo = false);
QString StrToJSON(const QString& texto, bool nulo = false, bool duplicaBarras = false);

// A table of values (the rows of a query) handed to DataSetToJSONArray.
struct TCampoDados {
    QString nome;
    TTipoCampo tipo = TTipoCampo::String;
};
struct TDadosTabela {
    QList<TCampoDados> campos;
    QList<QVariantList> linhas; // one value per field; a null QVariant is a null field
};

// One object per row, one member per field, text values through EscapeJSON (float types through
// FloatToJSON). A null field becomes JSON null with the null flag and is left out otherwise.
// Throws common::Erro("Erro ao montar JSONArray: ...").
QJsonArray DataSetToJSONArray(const TDadosTabela& dados, bool nulo = false);

} // namespace tarvix::service
