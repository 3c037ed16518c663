#pragma once

#include <QString>

namespace tarvix::nfe {

// Modulo-11 check digit of a text of digits: weights 2, 3, ... from the right, back to 2 after
// `pesoMaximo`; a remainder of 0 or 1 gives 0. The access key, the CNPJ and the DANFE's contingency data
// weigh up to 9; the CPF's weights never wrap.
int DigitoModulo11(const QString& digitos, int pesoMaximo = 9);
// Check digit of a GTIN (EAN-8/12/13/14) body; -1 when it holds anything but digits.
int DigitoGtin(const QString& corpo);
// The whole number from its body: a CNPJ from 12 digits, a CPF from 9.
QString CompletaCNPJ(const QString& doze);
QString CompletaCPF(const QString& nove);

} // namespace tarvix::nfe
