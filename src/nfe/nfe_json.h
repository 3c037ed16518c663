#pragma once

#include "nfe/nfe_model.h"

#include <QJsonObject>

namespace tarvix::nfe {

// Every field of the model by its own name; dates as "yyyy-mm-dd" or null.
QJsonObject NFeParaJson(const TNFe& nfe);

} // namespace tarvix::nfe
