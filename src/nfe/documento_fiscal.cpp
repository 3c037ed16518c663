/*
 * Checks the form of CNPJ, CPF and access key texts. For the first two it also rebuilds the number
 * from its body with the completing functions and compares the whole.
 */
#include "nfe/documento_fiscal.h"

#include "nfe/digitos.h"

namespace tarvix::nfe {

namespace {
bool digito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool letra(QChar c) {
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}
// The arithmetic alone would accept some of these: nine digits 1 complete to eleven digits 1.
bool repetido(const QString& s) {
    return !s.isEmpty() && s.count(s[0]) == s.size();
}
} // namespace

bool CNPJValido(const QString& cnpj) {
    if (cnpj.size() != 14 || repetido(cnpj)) return false;
    // The characters are checked before CompletaCNPJ runs, because the modulo 11 weighs a
    // character of any kind by its code.
    for (qsizetype i = 0; i < 14; ++i)
        if (!digito(cnpj[i]) && (i >= 12 || !letra(cnpj[i]))) return false;
    return CompletaCNPJ(cnpj.left(12)) == cnpj;
}

bool CPFValido(const QString& cpf) {
    if (cpf.size() != 11 || repetido(cpf)) return false;
    for (QChar c : cpf)
        if (!digito(c)) return false;
    return CompletaCPF(cpf.left(9)) == cpf;
}

bool FormaDeChave(const QString& chave) {
    if (chave.size() != 44) return false;
    for (qsizetype i = 0; i < chave.size(); ++i)
        if (!digito(chave[i]) && !(i >= 6 && i < 18 && letra(chave[i]))) return false;
    return true;
}

} // namespace tarvix::nfe
