/*
 * A notice button that takes its caption and visibility from a ControleCanceladas each time
 * `avisoMudou` arrives, and opens the list window when clicked.
 */
#include "ui/principal/aviso_canceladas.h"

#include "app/controle_canceladas.h"
#include "app/controle_principal.h"
#include "ui/principal/janela_canceladas.h"

namespace tarvix::ui {

AvisoCanceladas::AvisoCanceladas(app::ControlePrincipal& principal, QWidget* pai)
    : QPushButton(pai), m_controle(new app::ControleCanceladas(principal.sessao(), this)) {
    setObjectName(QStringLiteral("avisoCanceladas"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Entradas lançadas de notas canceladas pelo emitente: clique para ver"));
    setStyleSheet(QStringLiteral("QPushButton { background: #FFF1E6; color: #9A3412; font-weight: bold; "
                                 "border: 1px solid #F97316; border-radius: 6px; padding: 8px 14px; "
                                 "text-align: left; }"));
    // Stays hidden until a state received by mostra() says it is visible.
    hide();
    m_controle->Acompanha(principal);
    connect(m_controle, &app::ControleCanceladas::avisoMudou, this, &AvisoCanceladas::mostra);
    connect(this, &QPushButton::clicked, this, [this] {
        // Built anew for each click over the notice's own controller, so list and caption share
        // one state; the local window is gone once exec() returns.
        JanelaCanceladas janela(*m_controle, window());
        janela.exec();
    });
}

void AvisoCanceladas::mostra() {
    const app::EstadoCanceladas& a = m_controle->Aviso();
    setText(QStringLiteral("\u26A0  ") + a.Legenda());
    setVisible(a.Visivel());
}

} // namespace tarvix::ui
