/*
 * Reduces a document number to plain ASCII letters and digits in one pass, so that differently
 * typed forms compare equal.
 */
#include "common/cnpj.h"

namespace tarvix::common {

QString LimpaCNPJ(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        // Only a to z are raised; accented letters fail both ranges below and are dropped.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            r += c;
    }
    return r;
}

} // namespace tarvix::common
