/*
 * Does the rounding, multiplication, division and text output of Currency, whose raw value counts
 * ten-thousandths. Products and quotients are widened to 128 bits and share divideArredonda.
 */
#include "common/currency.h"

#include "common/formatos.h"

#include <cmath>

namespace tarvix::common {

namespace {
// Rounds n/d to the nearest integer, ties to even.
std::int64_t divideArredonda(__int128 n, __int128 d) {
    // Makes the divisor positive for the steps below; it must not be zero, which operator/ rules
    // out.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 q = n / d, r = n % d;
    // Turns truncation into floor: -7/2 gives q = -4, r = 1, a tie that stays at the even -4.
    if (r < 0) {
        r += d;
        q -= 1;
    }
    const __int128 dobro = 2 * r;
    if (dobro > d || (dobro == d && (q % 2 != 0))) q += 1;
    return std::int64_t(q);
}
} // namespace

Currency Currency::FromDouble(double valor) {
    // NaN and infinities become zero.
    if (!std::isfinite(valor)) return {};
    return FromRaw(std::int64_t(std::nearbyint(valor * 10000.0)));
}

Currency Currency::operator*(Currency o) const {
    // Both factors carry the scale, so one is divided out: 15000 * 20000 / 10000 = 30000, or 3.
    return FromRaw(divideArredonda(__int128(m_bruto) * o.m_bruto, 10000));
}

Currency Currency::operator/(Currency o) const {
    // Dividing by zero gives zero.
    if (o.m_bruto == 0) return {};
    return FromRaw(divideArredonda(__int128(m_bruto) * 10000, o.m_bruto));
}

QString Currency::ToString() const {
    const std::int64_t a = m_bruto < 0 ? -m_bruto : m_bruto;
    QString s = QString::number(a / 10000);
    std::int64_t frac = a % 10000;
    if (frac) {
        // Padding keeps leading zeros: raw 12340500 leaves 500, "0500", then "05", giving
        // "1234,05".
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += FormatosSistema().SeparadorDecimal + f;
    }
    return m_bruto < 0 ? QLatin1Char('-') + s : s;
}

QString Currency::FormataMoeda() const {
    return common::FormataMoeda(ToDouble());
}

QString FormataMoeda(double valor) {
    const Formatos& f = FormatosSistema();
    const QString n = FormataNumero(std::fabs(valor), f.CasasMoeda, true);
    // A value that rounds to zero loses its minus sign.
    const bool negativo = valor < 0 && n != FormataNumero(0.0, f.CasasMoeda, true);
    return (negativo ? QStringLiteral("-") : QString()) + f.SimboloMoeda + n;
}

} // namespace tarvix::common
