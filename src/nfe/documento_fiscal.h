#pragma once

#include <QString>

namespace tarvix::nfe {

// Since July 2026 a CNPJ may be alphanumeric: 12 characters [A-Z0-9] and two numeric check digits, each
// character worth its ASCII code minus 48 in the usual modulo 11 (DigitoModulo11 counts it so). The access
// key carries the issuer's CNPJ and thus may hold letters in characters 7 to 18.

// True for 14 characters, the first 12 digits or upper-case letters and the last two their check digits.
// A row of one repeated digit is never a real number.
bool CNPJValido(const QString& cnpj);
// True for 11 digits whose last two are their check digits (a repeated digit is refused).
bool CPFValido(const QString& cpf);
// 44 characters of an access key, right check digit or not: digits, letters only where the CNPJ base
// stands. What a key field may hold (also as part of a file name).
bool FormaDeChave(const QString& chave);

} // namespace tarvix::nfe
