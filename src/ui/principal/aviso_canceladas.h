#pragma once

#include <QPushButton>

namespace tarvix::app {
class ControleCanceladas;
class ControlePrincipal;
} // namespace tarvix::app

namespace tarvix::ui {

// The dashboard's notice "Canceladas após a entrada: N", shown while some posted entry rests on a
// cancelled invoice; a click opens the list. It reads again whenever the main list is read.
class AvisoCanceladas : public QPushButton {
    Q_OBJECT
public:
    explicit AvisoCanceladas(app::ControlePrincipal& principal, QWidget* pai = nullptr);
    app::ControleCanceladas& Controle() const { return *m_controle; }

private:
    void mostra();
    app::ControleCanceladas* m_controle;
};

} // namespace tarvix::ui
