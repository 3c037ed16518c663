#pragma once

#include <QString>
#include <QStringList>

namespace tarvix::editors {

// A product description as words that compare across suppliers: upper case without accents, stop words
// gone, and sizes in one spelling, so that "Café 500 g", "CAFE 500GR" and "CAFE 0,5KG" all hold "500G",
// "1,5 L" and "1500ML" both "1500ML", and "CX 12", "C/12" and "12X" all "X12".
struct DescricaoProduto {
    QStringList palavras; // in order, sizes and packs included in their one spelling
    QString medida;       // the weight or volume ("500G", "1500ML"); empty when none
    QString embalagem;    // the pack count ("X12"); empty when none

    static DescricaoProduto De(const QString& descricao);
    // The pack count of "X12": 12; 0 when none.
    int Unidades() const;
};

// The GTIN of an invoice or a product as digits: 8, 12, 13 or 14 of them with the right check digit.
// "SEM GTIN", other text and a wrong check digit are not GTINs.
bool GtinValido(const QString& codigo);
// The form two GTINs compare in: 14 digits, zeros in front ("7891234567895" and "07891234567895" agree).
// Empty when `codigo` is no valid GTIN.
QString GtinComparavel(const QString& codigo);

} // namespace tarvix::editors
