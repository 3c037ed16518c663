#pragma once

#include <QString>

namespace tarvix::nfe {

// IBGE code of a state ("SP" -> 35, in any case); 0 when unknown.
int CodigoUF(const QString& uf);
// The state of an IBGE code (35 -> "SP"); empty when unknown.
QString SiglaUF(int codigo);

} // namespace tarvix::nfe
