/*
 * Builds Qt input boxes with common settings and no parent, so the caller's layout or parent has
 * to take ownership.
 */
#include "ui/comum/caixas.h"

#include <QDoubleSpinBox>
#include <QLineEdit>

namespace tarvix::ui {

QLineEdit* CaixaLeitura(int caracteres) {
    auto* c = new QLineEdit;
    c->setReadOnly(true);
    c->setFocusPolicy(Qt::NoFocus);
    // For 8 characters the minimum is the width of eight zeros plus 12 pixels; 0 keeps Qt's own
    // minimum.
    if (caracteres > 0)
        c->setMinimumWidth(c->fontMetrics().horizontalAdvance(QString(caracteres, QLatin1Char('0'))) + 12);
    return c;
}

QDoubleSpinBox* CaixaNumero(int casas, double maximo) {
    auto* c = new QDoubleSpinBox;
    c->setDecimals(casas);
    c->setRange(0, maximo);
    c->setButtonSymbols(QAbstractSpinBox::NoButtons);
    c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c->setKeyboardTracking(false);
    return c;
}

} // namespace tarvix::ui
