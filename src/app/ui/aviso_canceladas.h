#pragma once

#include <QPushButton>

namespace tarvix::app {
class ControleCanceladas;
class ControlePrincipal;
} // namespace tarvix::app

namespace tarvix::app::ui {

// The dashboard's notice "Canceladas após a entrada: N", shown while some posted entry rests on a
// cancelled invoice; a click opens the list. It reads again whenever the main list is read.
class AvisoCanceladas : public QPushButton {
    Q_OBJECT
public:
    explicit AvisoCanceladas(ControlePrincipal& principal, QWidget* pai = nullptr);
    ControleCanceladas& Controle() const { return *m_controle; }

private:
    void mostra();
    ControleCanceladas* m_controle;
};

} // namespace tarvix::app::ui
