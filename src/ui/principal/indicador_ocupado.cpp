/*
 * Paints a faint full ring with a brighter arc over it; the timer advances the angle and runs just
 * while the widget is shown.
 */
#include "ui/principal/indicador_ocupado.h"

#include <QPainter>

namespace tarvix::ui {

IndicadorOcupado::IndicadorOcupado(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    setToolTip(QStringLiteral("Aguardando resposta do servidor..."));
    m_passo.setInterval(80);
    connect(&m_passo, &QTimer::timeout, this, [this] {
        m_angulo = (m_angulo + 30) % 360;
        update();
    });
}

void IndicadorOcupado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(QColor(255, 255, 255, 60), 4));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(0xF5, 0xA6, 0x23), 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc() takes sixteenths of a degree, counter-clockwise; the minus turns the arc
    // clockwise: m_angulo 30 starts it at -480.
    p.drawArc(r, -m_angulo * 16, 100 * 16);
}

void IndicadorOcupado::showEvent(QShowEvent*) {
    m_passo.start();
}

void IndicadorOcupado::hideEvent(QHideEvent*) {
    m_passo.stop();
}

} // namespace tarvix::ui
