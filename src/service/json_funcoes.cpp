/*
 * Converts JSON values to program values and back, as stateless functions. On the way in, a value
 * is first tested for "no value", then reduced to its text without quotes and parsed by strict
 * digit readers; failure ends in the zero value and not in an exception. On the way out, dates,
 * numbers and texts become strings in the form the services exchange, and the table conversion
 * builds one object per row from the same helpers. The decimal separator of the system formats is
 * the one outside setting that the reading side asks for.
 */
#include "service/json_funcoes.h"

#include "common/erro.h"
#include "common/formatos.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

namespace tarvix::service {

using common::FormatosSistema;

namespace {

// Text of a value without double quotes; empty for no value.
QString textoSemAspas(const std::optional<QJsonValue>& valor) {
    if (!valor || valor->isUndefined()) return {};
    return RemoveAspas(TextoJSONValor(*valor));
}

// The text "null" in a string counts as no value just like a real JSON null. An empty string does
// not.
bool ehNulo(const std::optional<QJsonValue>& valor) {
    return !valor || valor->isUndefined() || textoSemAspas(valor) == QLatin1String("null");
}

// Digits only: signs and spaces, which toInt alone would accept, are refused. A number too large
// for int fails through `ok`.
bool numero(QStringView t, int& v) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (!c.isDigit()) return false;
    bool ok = false;
    v = t.toInt(&ok);
    return ok;
}

// The third or fifth character picks the layout, and the parts are then cut at fixed positions:
// "09/03/2024" gives day 9, month 3, year 2024. Text after the tenth character is ignored, so a
// date with a time behind it can be passed whole.
QDate lerData(const QString& t) {
    int d = 0, m = 0, a = 0;
    if (t.size() >= 3 && t[2] == QLatin1Char('/')) {
        if (!numero(QStringView(t).mid(0, 2), d) || !numero(QStringView(t).mid(3, 2), m) ||
            !numero(QStringView(t).mid(6, 4), a))
            return {};
    } else if (t.size() >= 5 && t[4] == QLatin1Char('-')) {
        if (!numero(QStringView(t).mid(0, 4), a) || !numero(QStringView(t).mid(5, 2), m) ||
            !numero(QStringView(t).mid(8, 2), d))
            return {};
    } else {
        return {};
    }
    return QDate(a, m, d); // invalid when the day does not exist
}

// "h:m", "h:m:s" or "h:m:s.zzz"; an empty text is midnight.
std::optional<QTime> lerHora(const QString& t) {
    const QString s = t.trimmed();
    if (s.isEmpty()) return QTime(0, 0);
    const QStringList partes = s.split(QLatin1Char(':'));
    // Hour and minute are required, so "14" is refused while "14:05" is read as 14:05:00.
    if (partes.size() < 2 || partes.size() > 3) return std::nullopt;
    int h = 0, m = 0, seg = 0, ms = 0;
    if (!numero(partes[0], h) || !numero(partes[1], m)) return std::nullopt;
    if (partes.size() == 3) {
        const QStringList sm = partes[2].split(QLatin1Char('.'));
        if (sm.size() > 2 || !numero(sm[0], seg)) return std::nullopt;
        if (sm.size() == 2 && (!numero(sm[1], ms) || sm[1].size() > 3)) return std::nullopt;
    }
    const QTime hora(h, m, seg, ms);
    if (!hora.isValid()) return std::nullopt;
    return hora;
}

// Day that carries a time of day without a date, and that stands for an invalid date in
// DateToJSON.
const QDate DataZero(1899, 12, 30);

QString textoCampo(const QVariant& v, TTipoCampo tipo) {
    switch (tipo) {
    case TTipoCampo::Date:
        return common::FormatDate(QStringLiteral("dd/mm/yyyy"), v.toDate());
    case TTipoCampo::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight is treated as "no time", so the text is the date alone. In these patterns mm is
        // the month and nn the minutes.
        if (dt.time() == QTime(0, 0)) return common::FormatDate(QStringLiteral("dd/mm/yyyy"), dt.date());
        return common::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), dt);
    }
    case TTipoCampo::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    // Reached by floating-point values in columns that are not declared as a float type; declared
    // ones go through FloatToJSON.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return common::FloatToStr(v.toDouble());
    return v.toString();
}

bool tipoFloat(TTipoCampo t) {
    return t == TTipoCampo::Float || t == TTipoCampo::Currency || t == TTipoCampo::BCD ||
           t == TTipoCampo::FMTBcd;
}

} // namespace

QString RemoveAspas(const QString& texto) {
    QString r = texto;
    r.remove(QLatin1Char('"'));
    return r;
}

QString TextoJSONValor(const QJsonValue& valor) {
    if (valor.isString()) return valor.toString();
    if (valor.isUndefined()) return {};
    // QJsonDocument holds only an array or an object at its top, so the value is wrapped in an
    // array and the brackets are cut off: [1.5] becomes 1.5.
    QByteArray t = QJsonDocument(QJsonArray{valor}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(t.mid(1, t.size() - 2));
}

QString JSONValueToStr(const std::optional<QJsonValue>& valor) {
    if (ehNulo(valor)) return {};
    const QJsonValue& v = *valor;
    if (v.isString()) return v.toString();
    if (v.isDouble() || v.isBool()) return TextoJSONValor(v);
    return {}; // objects and arrays have no plain value
}

int JSONValueToInt(const std::optional<QJsonValue>& valor) {
    if (ehNulo(valor)) return 0;
    bool ok = false;
    // The whole text must be an integer: 12.5 gives 0 and is not truncated to 12.
    const int r = textoSemAspas(valor).toInt(&ok);
    return ok ? r : 0;
}

double JSONValueToFloat(const std::optional<QJsonValue>& valor) {
    if (ehNulo(valor)) return 0;
    QString t = textoSemAspas(valor);
    const QChar sep = FormatosSistema().SeparadorDecimal;
    // Either decimal mark is accepted by turning it into the system's own. Grouped numbers are not
    // understood: with a dot as separator "1.234,56" becomes "1.234.56", which fails and gives 0.
    if (sep == QLatin1Char(',') && t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    else if (sep == QLatin1Char('.') && t.contains(QLatin1Char(',')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    double r = 0;
    if (sep == QLatin1Char(',')) return common::TextoParaDouble(t, r) ? r : 0;
    bool ok = false;
    r = t.toDouble(&ok);
    return ok ? r : 0;
}

QDate JSONValueToDate(const std::optional<QJsonValue>& valor) {
    if (ehNulo(valor)) return {};
    return lerData(textoSemAspas(valor));
}

QDateTime JSONValueToDateTime(const std::optional<QJsonValue>& valor) {
    if (ehNulo(valor)) return {};
    const QString t = textoSemAspas(valor);
    // A colon in third place means a time alone, so the hour needs two digits here.
    if (t.size() >= 3 && t[2] == QLatin1Char(':')) {
        const auto h = lerHora(t);
        return h ? QDateTime(DataZero, *h) : QDateTime();
    }
    const QDate d = lerData(t);
    if (!d.isValid()) return {};
    // Skips the ten characters of the date and one separator, whichever it is:
    // "2024-03-09T14:05:00" leaves "14:05:00". A date alone leaves nothing and means midnight,
    // while an unreadable time makes the whole result invalid.
    const auto h = lerHora(t.mid(11));
    return h ? QDateTime(d, *h) : QDateTime();
}

// "No value" comes back as the zero value of the type, such as 0 for integers, not as a null
// QVariant. Booleans take the default branch and come back as text.
QVariant JSONValueToVariant(const std::optional<QJsonValue>& valor, TTipoCampo tipo) {
    switch (tipo) {
    case TTipoCampo::Integer:
    case TTipoCampo::Word:
        return JSONValueToInt(valor);
    case TTipoCampo::Float:
    case TTipoCampo::Currency:
    case TTipoCampo::BCD:
    case TTipoCampo::FMTBcd:
        return JSONValueToFloat(valor);
    case TTipoCampo::Date:
        return JSONValueToDate(valor);
    case TTipoCampo::DateTime:
        return JSONValueToDateTime(valor);
    default:
        return JSONValueToStr(valor);
    }
}

QString EscapeJSON(const QString& texto) {
    QString r = texto;
    // Backslashes go first; later they would also double the ones added for tab, carriage return
    // and line feed.
    r.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    r.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    r.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    r.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    r.replace(QChar(0x2019), QLatin1Char('\''));
    r.replace(QChar(0x2018), QLatin1Char('\''));
    r.replace(QChar(0x201C), QLatin1Char('"'));
    r.replace(QChar(0x201D), QLatin1Char('"'));
    return r;
}

QString DateToJSON(const QDate& data, bool nulo) {
    if (!data.isValid())
        return nulo ? QStringLiteral("null") : DataZero.toString(QStringLiteral("yyyy-MM-dd"));
    return data.toString(QStringLiteral("yyyy-MM-dd"));
}

QString DateTimeToJSON(const QDateTime& data, bool nulo) {
    if (!data.isValid()) return DateToJSON(QDate(), nulo);
    QString r = data.date().toString(QStringLiteral("yyyy-MM-dd"));
    // The time is left out at midnight, which JSONValueToDateTime reads back as midnight.
    // Milliseconds are dropped.
    if (data.time() != QTime(0, 0)) r += QLatin1Char(' ') + data.time().toString(QStringLiteral("HH:mm:ss"));
    return r;
}

QString FloatToJSON(double valor, bool nulo) {
    if (nulo && valor == 0) return QStringLiteral("null");
    return common::FloatToStr(valor).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString StrToJSON(const QString& texto, bool nulo, bool duplicaBarras) {
    if (nulo && texto.isEmpty()) return QStringLiteral("null");
    QString r = texto;
    // Typographic quotes become plain ones before the escaping below, so that they are escaped
    // too.
    r.replace(QChar(0x2019), QLatin1Char('\''));
    r.replace(QChar(0x2018), QLatin1Char('\''));
    r.replace(QChar(0x201C), QLatin1Char('"'));
    r.replace(QChar(0x201D), QLatin1Char('"'));
    r.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    r.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    r.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    r.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    r.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    r.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    r.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    r.remove(QChar(0));
    // Runs last so that it doubles the backslashes added above as well: a tab first becomes \t and
    // then \\t.
    if (duplicaBarras) r.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return r;
}

QJsonArray DataSetToJSONArray(const TDadosTabela& dados, bool nulo) {
    QJsonArray r;
    for (int i = 0; i < dados.linhas.size(); ++i) {
        const QVariantList& linha = dados.linhas[i];
        // A row must match the field list exactly, since values are paired by position. The
        // message counts rows from 1, and the exception discards the rows already converted.
        if (linha.size() != dados.campos.size())
            throw common::Erro(
                QStringLiteral("Erro ao montar JSONArray: a linha %1 tem %2 valores para %3 campos")
                    .arg(i + 1)
                    .arg(linha.size())
                    .arg(dados.campos.size()));
        QJsonObject o;
        for (int c = 0; c < dados.campos.size(); ++c) {
            const TCampoDados& campo = dados.campos[c];
            const QVariant& v = linha[c];
            if (v.isNull()) {
                if (nulo) o.insert(campo.nome, QJsonValue::Null);
                continue;
            }
            // Numbers are stored as JSON strings too, since FloatToJSON returns text.
            o.insert(campo.nome, tipoFloat(campo.tipo) ? FloatToJSON(v.toDouble())
                                                       : EscapeJSON(textoCampo(v, campo.tipo)));
        }
        r.append(o);
    }
    return r;
}

} // namespace tarvix::service
