#include "common/formatos.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvix::common {

namespace {
Formatos criaFormatos() {
    Formatos f;
    // January must stay at index 0, because FormatDateTime looks the name up with month() - 1.
    f.MesesCurtos = {QStringLiteral("Jan"), QStringLiteral("Fev"), QStringLiteral("Mar"),
                     QStringLiteral("Abr"), QStringLiteral("Mai"), QStringLiteral("Jun"),
                     QStringLiteral("Jul"), QStringLiteral("Ago"), QStringLiteral("Set"),
                     QStringLiteral("Out"), QStringLiteral("Nov"), QStringLiteral("Dez")};
    f.MesesLongos = {QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Março"),
                     QStringLiteral("Abril"),   QStringLiteral("Maio"),      QStringLiteral("Junho"),
                     QStringLiteral("Julho"),   QStringLiteral("Agosto"),    QStringLiteral("Setembro"),
                     QStringLiteral("Outubro"), QStringLiteral("Novembro"),  QStringLiteral("Dezembro")};
    // Sunday must stay at index 0: Qt numbers Monday 1 to Sunday 7, and FormatDateTime takes
    // dayOfWeek() % 7.
    f.DiasCurtos = {QStringLiteral("Dom"), QStringLiteral("Seg"), QStringLiteral("Ter"),
                    QStringLiteral("Qua"), QStringLiteral("Qui"), QStringLiteral("Sex"),
                    QStringLiteral("Sáb")};
    f.DiasLongos = {QStringLiteral("Domingo"),      QStringLiteral("Segunda-feira"),
                    QStringLiteral("Terça-feira"),  QStringLiteral("Quarta-feira"),
                    QStringLiteral("Quinta-feira"), QStringLiteral("Sexta-feira"),
                    QStringLiteral("Sábado")};
    return f;
}
} // namespace

const Formatos& FormatosSistema() {
    // Built once, even when several threads make the first call together.
    static const Formatos f = criaFormatos();
    return f;
}

void FixaFusoHorario() {
    // Without TZ, glibc reads /etc/localtime again on every local time conversion (Qt asks for one per
    // QDateTime): a list of 100k dates spent a fifth of its load there. Naming the same zone file keeps the
    // zone and lets the C library read it once.
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

void ConfiguraFormatos() {
    FixaFusoHorario();
    QLocale loc(QLocale::Portuguese, QLocale::Brazil);
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(loc);
    (void)FormatosSistema();
}

// %.15G drops trailing zeros and binary noise, so 0.1 + 0.2 gives "0,3". It switches to an
// exponent from 1E15 upwards and below 0.0001. The texts for NaN and the infinities are ones that
// TextoParaDouble refuses.
QString FloatToStr(double valor) {
    if (std::isnan(valor)) return QStringLiteral("NAN");
    if (std::isinf(valor)) return valor > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", valor);
    QString s = QString::fromLatin1(buf);
    // "1.5E-05" -> "1,5E-5"
    int e = s.indexOf(QLatin1Char('E'));
    if (e >= 0) {
        QString mant = s.left(e);
        // toInt drops the plus sign and leading zeros, so "E+20" becomes "E20".
        int exp = s.mid(e + 1).toInt();
        s = mant + QLatin1Char('E') + QString::number(exp);
    }
    s.replace(QLatin1Char('.'), FormatosSistema().SeparadorDecimal);
    // Negative zero prints as "-0" and must not show a sign.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

// Checks each character while building an ASCII copy for strtod, with "," turned into ".". valor
// is written only on success, so the caller's value survives a failure. "-1,5E3" gives -1500,
// while "1.234,5" fails at the point.
bool TextoParaDouble(const QString& texto, double& valor) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return false;
    QByteArray b;
    b.reserve(t.size());
    bool digito = false, separador = false, expoente = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // isDigit also accepts digits of other scripts, which would not survive the cast to char.
        if (c.isDigit() && c.unicode() < 128) {
            digito = true;
            b.append(char(c.unicode()));
        } else if (c == FormatosSistema().SeparadorDecimal && !separador && !expoente) {
            separador = true;
            b.append('.');
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) &&
                   (i == 0 || t[i - 1] == QLatin1Char('E') || t[i - 1] == QLatin1Char('e'))) {
            // A sign counts only at the start or right after the exponent letter, so "1-2" is
            // refused.
            b.append(char(c.unicode()));
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && digito && !expoente) {
            expoente = true;
            b.append('E');
        } else {
            return false;
        }
    }
    // Refuses text without a digit, such as "-" or ",", and an exponent without its number, such
    // as "5E-".
    if (!digito || b.endsWith('E') || b.endsWith('+') || b.endsWith('-')) return false;
    char* fim = nullptr;
    const double v = std::strtod(b.constData(), &fim);
    // strtod must use up the whole copy, and the finite test turns an overflow such as "1E999"
    // into a failure.
    if (fim != b.constData() + b.size() || !std::isfinite(v)) return false;
    valor = v;
    return true;
}

double StrToFloatDef(const QString& texto, double padrao) {
    double v = 0;
    return TextoParaDouble(texto, v) ? v : padrao;
}

QString FormataNumero(double valor, int casas, bool milhar) {
    QString s = QString::number(std::fabs(valor), 'f', casas);
    // The sign comes back only if a nonzero digit survives the rounding: -0.004 with two decimals
    // gives "0,00", not "-0,00".
    const bool negativo = valor < 0 && s.contains(QRegularExpression(QStringLiteral("[1-9]")));
    QString inteiro = s, fracao;
    const int p = s.indexOf(QLatin1Char('.'));
    if (p >= 0) {
        inteiro = s.left(p);
        fracao = s.mid(p + 1);
    }
    if (milhar) {
        // Going from right to left keeps the remaining positions valid after each insertion:
        // "1234567" gets a separator at 4, then at 1. Stopping above 0 avoids a leading one in
        // "123".
        for (int i = inteiro.size() - 3; i > 0; i -= 3)
            inteiro.insert(i, FormatosSistema().SeparadorMilhar);
    }
    QString r = negativo ? QStringLiteral("-") + inteiro : inteiro;
    if (!fracao.isEmpty()) r += FormatosSistema().SeparadorDecimal + fracao;
    return r;
}

// Reads the pattern run by run: repeated letters, in either case, form one token whose length
// picks the short, padded or named form.
QString FormatDateTime(const QString& formato, const QDateTime& dt) {
    const Formatos& f = FormatosSistema();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString r;
    const int n = formato.size();
    auto conta = [&](int i, QChar c) {
        int k = i;
        while (k < n && formato[k].toLower() == c)
            ++k;
        return k - i;
    };
    bool aposHora = false; // Delphi: "mm" right after an hour token means minutes
    for (int i = 0; i < n;) {
        const QChar c = formato[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Only the same kind of quote closes the text; an unclosed one copies the rest of the
            // pattern.
            int k = formato.indexOf(c, i + 1);
            if (k < 0) k = n;
            r += formato.mid(i + 1, k - i - 1);
            i = k + 1;
            continue;
        }
        if (c == QLatin1Char('/')) {
            r += f.SeparadorData;
            ++i;
            continue;
        }
        // Separators skip the aposHora update at the end of the loop, so in "hh:mm" the hour is
        // still remembered when mm is reached.
        if (c == QLatin1Char(':')) {
            r += f.SeparadorHora;
            ++i;
            continue;
        }
        const int k = conta(i, lc);
        if (lc == QLatin1Char('d')) {
            if (k == 1)
                r += QString::number(d.day());
            else if (k == 2)
                r += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
            else if (k == 3)
                r += f.DiasCurtos.value(d.dayOfWeek() % 7);
            else
                r += f.DiasLongos.value(d.dayOfWeek() % 7);
        } else if (lc == QLatin1Char('m') && aposHora && k <= 2) {
            // In "hh:mm dd/mm" the first mm gives minutes and the second the month, because the
            // first one clears aposHora.
            r += k == 1 ? QString::number(t.minute())
                        : QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
        } else if (lc == QLatin1Char('m')) {
            if (k == 1)
                r += QString::number(d.month());
            else if (k == 2)
                r += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
            else if (k == 3)
                r += f.MesesCurtos.value(d.month() - 1);
            else
                r += f.MesesLongos.value(d.month() - 1);
        } else if (lc == QLatin1Char('y')) {
            if (k <= 2)
                r += QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'));
            else
                r += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        } else if (lc == QLatin1Char('h')) {
            r += k == 1 ? QString::number(t.hour())
                        : QString::number(t.hour()).rightJustified(2, QLatin1Char('0'));
        } else if (lc == QLatin1Char('n')) {
            r += k == 1 ? QString::number(t.minute())
                        : QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
        } else if (lc == QLatin1Char('s')) {
            r += k == 1 ? QString::number(t.second())
                        : QString::number(t.second()).rightJustified(2, QLatin1Char('0'));
        } else if (lc == QLatin1Char('z')) {
            r += k == 1 ? QString::number(t.msec())
                        : QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
        } else {
            // Characters without a meaning are copied from the pattern itself, which keeps their
            // case.
            r += formato.mid(i, k);
        }
        // Spaces and other non-letters leave the flag as it is, so "hh mm" still means minutes.
        if (lc == QLatin1Char('h'))
            aposHora = true;
        else if (lc.isLetter())
            aposHora = false;
        i += k;
    }
    return r;
}

QString FormatDate(const QString& formato, const QDate& d) {
    return FormatDateTime(formato, QDateTime(d, QTime(0, 0)));
}

// Needs exactly three parts, so empty text gives an invalid date.
QDate StrToDate(const QString& texto) {
    const QStringList p = texto.trimmed().split(FormatosSistema().SeparadorData);
    if (p.size() != 3) return {};
    bool ok1 = false, ok2 = false, ok3 = false;
    const int dia = p[0].toInt(&ok1), mes = p[1].toInt(&ok2);
    int ano = p[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || p[2].isEmpty() || p[2].size() > 4) return {};
    // One- and two-digit years belong to this century: "5/3/24" is 5 March 2024.
    if (p[2].size() <= 2) ano += 2000;
    // QDate checks month lengths and leap years, so "29/02/2023" comes back invalid.
    const QDate d(ano, mes, dia);
    return d.isValid() ? d : QDate();
}

} // namespace tarvix::common
