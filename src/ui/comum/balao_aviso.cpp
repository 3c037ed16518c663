/*
 * Shows a tooltip-style frame with a bold title over a text, places it above an anchor widget and
 * hides it again by a single-shot timer. The constructor builds the labels and the timer once, and
 * Mostra refills them, so one balloon serves any number of notices.
 */
#include "ui/comum/balao_aviso.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvix::ui {

BalaoAviso::BalaoAviso(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("BalloonHint1"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(
        QStringLiteral("#BalloonHint1 { background: #FFFFE1; border: 1px solid #7A7A7A; "
                       "border-radius: 6px; } QLabel { background: transparent; color: #202020; }"));
    m_titulo = new QLabel(this);
    QFont f = m_titulo->font();
    f.setBold(true);
    m_titulo->setFont(f);
    m_texto = new QLabel(this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 8, 12, 10);
    l->addWidget(m_titulo);
    l->addWidget(m_texto);
    m_some.setSingleShot(true);
    m_some.setInterval(DuracaoMs);
    connect(&m_some, &QTimer::timeout, this, &QWidget::hide);
}

QString BalaoAviso::Titulo() const {
    return m_titulo->text();
}

QString BalaoAviso::Texto() const {
    return m_texto->text();
}

void BalaoAviso::Mostra(const QString& titulo, const QString& texto, QWidget* ancora) {
    m_titulo->setText(titulo);
    m_texto->setText(texto);
    // The size has to follow the new texts first, since the height() used for the position reads
    // it.
    adjustSize();
    // Above the anchor, its left edge on the anchor's middle.
    if (ancora) {
        const QPoint p = ancora->mapToGlobal(QPoint(ancora->width() / 2, 0));
        move(p.x(), p.y() - height() - 4);
    }
    show();
    raise();
    // Starting a running timer restarts it, so a second notice also gets its full 5000 ms.
    m_some.start();
}

} // namespace tarvix::ui
