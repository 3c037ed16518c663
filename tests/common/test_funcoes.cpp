/*
 * Checks the common rounding, text, SQL, number and date formatting and fixed-point money
 * routines, by comparing fixed inputs with exact results. The tests share no state and can run in
 * any order. Two number styles are kept apart: texts for people use a decimal comma and thousands
 * points, while SQL literals use a plain decimal point. Several tests pin what happens at the
 * edges, such as empty text, invalid dates, negative amounts that round to zero and division by
 * zero.
 */
#include "common/cnpj.h"
#include "common/currency.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "support/test_support.h"

#include <cmath>

using namespace tarvix::common;

// The tie is judged on the decimal digits, since a double cannot hold 2.345 exactly. A lone 5
// after the last kept digit leaves an even digit alone (2.345 gives 2.34) and raises an odd one
// (2.355 gives 2.36). Any further nonzero digit, as in 2.3451, is past the tie and rounds up.
// Negative values mirror the positive ones.
TEST(Arredonda, AbntRoundsByParityOfTheLastKeptDigit) {
    struct Caso {
        double entrada, esperado;
    } casos[] = {
        {2.345, 2.34},   {2.355, 2.36},   {2.346, 2.35},   {2.34, 2.34},    {2.3451, 2.35},
        {2.34501, 2.35}, {-2.345, -2.34}, {-2.355, -2.36}, {12.345, 12.34}, {1234.565, 1234.56},
        {0.125, 0.12},   {0.135, 0.14},   {100.0, 100.0},  {19.999, 20.0},  {7.1, 7.1},
    };
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(Arredonda(c.entrada, 2), c.esperado) << c.entrada;
}

TEST(Arredonda, ValuesWithTwoDecimalsComeBackUnchanged) {
    // 0.1 + 0.2 is not exactly 0.3, but its text has no more than two decimals: untouched.
    const double v = 0.1 + 0.2;
    // EXPECT_EQ is deliberate: EXPECT_DOUBLE_EQ tolerates a few units in the last place and would
    // also pass if the value had been rounded to 0.3.
    EXPECT_EQ(Arredonda(v, 2), v);
}

// Signs are dropped first, so -10.00 and 10.004 differ by 0.004 and count as equal. The added 1e-9
// puts the last case just past the 0.005 limit, away from the inexact boundary itself.
TEST(ValoresIguais, ComparesAbsoluteValuesWithinHalfACent) {
    EXPECT_TRUE(ValoresIguais(-10.00, 10.004));
    EXPECT_TRUE(ValoresIguais(1.0, 1.0049));
    EXPECT_FALSE(ValoresIguais(1.0, 1.005 + 1e-9));
}

// Since 2026 a CNPJ may hold letters; numbers of digits only keep their old forms.
TEST(Texto, CnpjAlfanumerico) {
    const struct {
        const char* entrada;
        const char* limpo;
        const char* pontuado;
    } casos[] = {
        {"12ABC34501DE35", "12ABC34501DE35", "12.ABC.345/01DE-35"},
        {"12.abc.345/01de-35", "12ABC34501DE35", "12.ABC.345/01DE-35"},
        {"12.ABC.345/01DE-35", "12ABC34501DE35", "12.ABC.345/01DE-35"},
        {"11.222.333/0001-81", "11222333000181", "11.222.333/0001-81"},
        {"529.982.247-25", "52998224725", "529.982.247-25"},
        // Eleven characters with a letter are no CPF.
        {"5299822472A", "5299822472A", "5299822472A"},
        {"", "", ""},
    };
    for (const auto& c : casos) {
        const QString e = QString::fromUtf8(c.entrada);
        // Cleaning drops punctuation and raises letters to capitals, so the first three entries
        // end in the same fourteen characters.
        EXPECT_EQ(LimpaCNPJ(e), QString::fromUtf8(c.limpo)) << c.entrada;
        EXPECT_EQ(FormataCNPJCPF(e), QString::fromUtf8(c.pontuado)) << c.entrada;
    }
}

TEST(Texto, FormattingRoutines) {
    EXPECT_EQ(FormataCNPJCPF(QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81"));
    // The mask goes by length and does not verify check digits: those of 123.456.789 would be 09,
    // yet 01 is formatted all the same.
    EXPECT_EQ(FormataCNPJCPF(QStringLiteral("12345678901")), QStringLiteral("123.456.789-01"));
    EXPECT_EQ(FormataCNPJCPF(QStringLiteral("1122233300018")), QStringLiteral("1122233300018"));
    // Twelve digits fit neither mask, so the text comes back with its own punctuation instead of
    // the cleaned digits.
    EXPECT_EQ(FormataCNPJCPF(QStringLiteral("11.222.333/0001")), QStringLiteral("11.222.333/0001"));

    EXPECT_EQ(FormataTelefone(QStringLiteral("1133334444")), QStringLiteral("(11)3333-4444"));
    // With eleven digits the leading 9 is dropped and the last ten are formatted: 11, 3333, 4444.
    EXPECT_EQ(FormataTelefone(QStringLiteral("91133334444")), QStringLiteral("(11)3333-4444"));
    EXPECT_EQ(FormataTelefone(QStringLiteral("33334444")), QStringLiteral("3333-4444"));
    // A zero right after the area code is dropped too, which leaves seven digits, split as 333 and
    // 4444.
    EXPECT_EQ(FormataTelefone(QStringLiteral("(11) 0333-4444")), QStringLiteral("(11)333-4444"));

    EXPECT_EQ(SoNumeros(QStringLiteral("a1-2.3"), 6), QStringLiteral("000123"));
    EXPECT_EQ(TextoEntre(QStringLiteral("<a>"), QStringLiteral("</a>"), QStringLiteral("x<a>meio</a>")),
              QStringLiteral("meio"));
    // Both marks must be present; without the closing one the result is empty, not the rest of the
    // text.
    EXPECT_EQ(TextoEntre(QStringLiteral("<a>"), QStringLiteral("</b>"), QStringLiteral("<a>x</a>")),
              QString());
    EXPECT_EQ(RemoveZerosEsquerda(QStringLiteral("000123")), QStringLiteral("123"));
    // A text of zeros loses them all, and no single "0" is kept.
    EXPECT_EQ(RemoveZerosEsquerda(QStringLiteral("000")), QString());
}

TEST(Sql, LiteralsDropQuotesAndCommasAndUseDayFirstDates) {
    EXPECT_EQ(SQLTexto(QStringLiteral("D'Avila, Irmãos")), QStringLiteral("'DAvila Irmãos'"));
    EXPECT_EQ(SQLTexto(QString()), QStringLiteral("' '"));
    // Once quotes and commas are gone nothing is left, so this ends like the null text above: a
    // literal holding one blank.
    EXPECT_EQ(SQLTexto(QStringLiteral("','")), QStringLiteral("' '"));
    // An invalid date becomes the bare word Null, without quotes, so the database sees a null and
    // not a text.
    EXPECT_EQ(SQLData(QDate()), QStringLiteral("Null"));
    EXPECT_EQ(SQLData(QDate(2026, 3, 5)), QStringLiteral("'05/03/2026'"));
    EXPECT_EQ(SQLNumero(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(SQLNumero(-0.25), QStringLiteral("-0.25"));
    EXPECT_EQ(SQLNumero(10), QStringLiteral("10"));
    EXPECT_EQ(SQLInteiro(-42), QStringLiteral("-42"));
}

TEST(Formatos, NumbersUsePortugueseSeparatorsWhateverTheMachineLocale) {
    EXPECT_EQ(FloatToStr(2.5), QStringLiteral("2,5"));
    EXPECT_EQ(FloatToStr(0.1 + 0.2), QStringLiteral("0,3"));
    EXPECT_EQ(FloatToStr(1e20), QStringLiteral("1E20"));
    double v = 0;
    EXPECT_TRUE(TextoParaDouble(QStringLiteral(" 2,5 "), v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_TRUE(TextoParaDouble(QStringLiteral("-1,5E3"), v));
    EXPECT_DOUBLE_EQ(v, -1500);
    // A point is refused both as decimal mark and as thousands separator, so text made by
    // FormataNumero with grouping cannot be read back here.
    for (const char* ruim : {"2.5", "1.234,5", "", "abc", "1,2,3", "1E", "--1"})
        EXPECT_FALSE(TextoParaDouble(QString::fromLatin1(ruim), v)) << ruim;
    EXPECT_EQ(FormataNumero(1234567.891, 2), QStringLiteral("1.234.567,89"));
    // The sign is dropped when the rounded value is zero.
    EXPECT_EQ(FormataNumero(-0.001, 2), QStringLiteral("0,00"));
}

TEST(Formatos, DatePatternsWithPortugueseNames) {
    const QDateTime dt(QDate(2026, 3, 5), QTime(14, 7, 9));
    // "mm" means the month after the day but minutes after "hh": 03 first, then 07.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yy hh:mm:ss"), dt), QStringLiteral("05/03/26 14:07:09"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("mmmyyyy"), dt), QStringLiteral("Mar2026"));
    // Text between single quotes is copied as it stands; unquoted, its "d" would be taken as the
    // day.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddd, d 'de' mmmm"), dt),
              QStringLiteral("Quinta-feira, 5 de Março"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyymm"), dt), QStringLiteral("202603"));
    EXPECT_EQ(StrToDate(QStringLiteral("17/05/2023")), QDate(2023, 5, 17));
    EXPECT_FALSE(StrToDate(QStringLiteral("31/02/2023")).isValid());
    EXPECT_FALSE(StrToDate(QStringLiteral("2023-05-17")).isValid());
}

TEST(Currency, FixedPointWithFourDecimals) {
    const Currency a = Currency::FromDouble(0.1), b = Currency::FromDouble(0.2);
    // Raw holds ten-thousandths as an integer: 1000 + 2000 is exactly 3000, with none of the error
    // of 0.1 + 0.2 in doubles.
    EXPECT_EQ((a + b).Raw(), 3000);
    EXPECT_EQ(Currency::FromDouble(1.00004).Raw(), 10000);
    EXPECT_EQ(Currency::FromDouble(-1.00006).Raw(), -10001);
    // The raw product has to be scaled back: 33333 * 30000 / 10000 = 99999. Division scales the
    // other way: 100000 * 10000 / 30000 = 33333.
    EXPECT_EQ((Currency::FromDouble(3.3333) * Currency::FromDouble(3)).Raw(), 99999);
    EXPECT_EQ((Currency::FromDouble(10) / Currency::FromDouble(3)).Raw(), 33333);
    // Dividing by zero yields zero instead of failing.
    EXPECT_EQ((Currency::FromDouble(1) / Currency()).Raw(), 0);
    EXPECT_EQ(Currency::FromDouble(0.05).FormataMoeda(), QStringLiteral("R$0,05"));
    EXPECT_EQ(Currency::FromDouble(-1234.5).FormataMoeda(), QStringLiteral("-R$1.234,50"));
    EXPECT_EQ(Currency::FromDouble(1234.5).ToString(), QStringLiteral("1234,5"));
    EXPECT_EQ(FormataMoeda(-0.001), QStringLiteral("R$0,00"));
}
