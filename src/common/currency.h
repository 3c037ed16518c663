#pragma once

#include <QString>
#include <compare>
#include <cstdint>

namespace tarvix::common {

// Fixed point with four decimals, as the ERP's money columns. Conversions from double round to the
// nearest ten-thousandth, ties to even; products and quotients round the same way.
class Currency {
public:
    constexpr Currency() = default;
    static Currency FromDouble(double valor);
    static constexpr Currency FromRaw(std::int64_t bruto) {
        Currency c;
        c.m_bruto = bruto;
        return c;
    }
    double ToDouble() const { return double(m_bruto) / 10000.0; }
    std::int64_t Raw() const { return m_bruto; }

    Currency operator+(Currency o) const { return FromRaw(m_bruto + o.m_bruto); }
    Currency operator-(Currency o) const { return FromRaw(m_bruto - o.m_bruto); }
    Currency operator-() const { return FromRaw(-m_bruto); }
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;
    Currency& operator+=(Currency o) {
        m_bruto += o.m_bruto;
        return *this;
    }
    Currency& operator-=(Currency o) {
        m_bruto -= o.m_bruto;
        return *this;
    }
    auto operator<=>(const Currency&) const = default;

    // "1234,5" (shortest, no thousand separators), as the ERP's CurrToStr.
    QString ToString() const;
    // "R$1.234,50": money text with the process formats.
    QString FormataMoeda() const;

private:
    std::int64_t m_bruto = 0;
};

// Money text of a double: "R$0,05".
QString FormataMoeda(double valor);

} // namespace tarvix::common
