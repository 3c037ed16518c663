#pragma once

#include <QString>

namespace tarvix::common {

// A CNPJ or CPF without its punctuation: the digits and letters of the text, letters upper-cased. Since
// July 2026 a CNPJ may hold letters ("12.ABC.345/01DE-35" is "12ABC34501DE35"); numbers of digits only come
// out as SoNumeros gives them.
QString LimpaCNPJ(const QString& texto);

} // namespace tarvix::common
