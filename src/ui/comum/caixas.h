#pragma once

#include <QString>

class QDoubleSpinBox;
class QLineEdit;

namespace tarvix::ui {

// A box that shows a value the user does not change.
QLineEdit* CaixaLeitura(int caracteres = 0);
// A number box of `casas` decimals in the fixed formats, right-aligned.
QDoubleSpinBox* CaixaNumero(int casas, double maximo);

} // namespace tarvix::ui
