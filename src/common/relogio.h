#pragma once

#include <QDateTime>

namespace tarvix::common {

// The time the program stamps on entries and takes as "today"; tests fix it instead of asserting against
// the machine's date.
class Relogio {
public:
    QDateTime agora() const { return m_fixo.isValid() ? m_fixo : QDateTime::currentDateTime(); }
    QDate hoje() const { return agora().date(); }
    void fixa(const QDateTime& momento) { m_fixo = momento; }

private:
    QDateTime m_fixo;
};

} // namespace tarvix::common
