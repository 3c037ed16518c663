/*
 * Computes the check digits of Brazilian fiscal numbers and of product codes. The digit functions
 * walk the text from its right end, and the two completing functions share one helper that appends
 * two digits to a body.
 */
#include "nfe/digitos.h"

namespace tarvix::nfe {

// A letter (alphanumeric CNPJ, 2026 on) is worth its ASCII code minus 48, like a digit.
int DigitoModulo11(const QString& digitos, int pesoMaximo) {
    int soma = 0;
    int peso = 2;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        soma += (digitos[i].unicode() - '0') * peso;
        peso = peso == pesoMaximo ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

int DigitoGtin(const QString& corpo) {
    int soma = 0;
    int peso = 3;
    for (qsizetype i = corpo.size() - 1; i >= 0; --i) {
        const QChar c = corpo[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        soma += (c.unicode() - '0') * peso;
        peso = peso == 3 ? 1 : 3;
    }
    // The outer remainder turns a 10 into 0: the body 1234567 sums to 60, so 10 - 0 is 10 and the
    // digit is 0.
    return (10 - soma % 10) % 10;
}

namespace {
QString completa(QString numero, int pesoMaximo) {
    // The second digit also weighs the first, so each round needs the text the round before left.
    for (int k = 0; k < 2; ++k)
        numero += QString::number(DigitoModulo11(numero, pesoMaximo));
    return numero;
}
} // namespace

QString CompletaCNPJ(const QString& doze) {
    return completa(doze, 9);
}

QString CompletaCPF(const QString& nove) {
    return completa(nove, 11);
}

} // namespace tarvix::nfe
