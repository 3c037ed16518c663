#include "ui/comum/encaixe_janelas.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tarvix::ui {

namespace {
const char* const Encaixada = "tarvixEncaixada";

// Before the window manager has framed a window its frame is unknown: a usual title bar and border then.
QMargins Moldura(const QWidget& janela) {
    if (janela.windowFlags() & Qt::FramelessWindowHint) return {};
    if (const QWindow* w = janela.windowHandle()) {
        const QMargins m = w->frameMargins();
        if (!m.isNull()) return m;
    }
    return {6, 30, 6, 8};
}

QWidget* Ancora(const QWidget& janela) {
    if (QWidget* pai = janela.parentWidget()) return pai->window();
    QWidget* ativa = QApplication::activeWindow();
    return ativa != &janela ? ativa : nullptr;
}
} // namespace

void EncaixaJanela(QWidget& janela) {
    const bool primeira = !janela.property(Encaixada).toBool();
    janela.setProperty(Encaixada, true);
    QWidget* ancora = Ancora(janela);
    if (ancora && !ancora->isVisible()) ancora = nullptr;
    const QScreen* tela = ancora ? ancora->screen() : janela.screen();
    if (!tela) tela = QGuiApplication::primaryScreen();
    if (!tela) return;
    const QMargins m = Moldura(janela);
    const QRect area = tela->availableGeometry();
    const QSize livre = area.marginsRemoved(m).size();
    const QSize tamanho = janela.size().boundedTo(livre).expandedTo(janela.minimumSize());
    // Placed by its frame; set by its client area (where the window manager puts it, whatever frame it
    // draws).
    QRect r = QRect(janela.geometry().topLeft(), tamanho).marginsAdded(m);
    if (primeira) r.moveCenter(ancora ? ancora->frameGeometry().center() : area.center());
    // Wholly inside, the top-left corner first when it is larger than the area.
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() - r.width() + 1)));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() - r.height() + 1)));
    const QRect cliente = r.marginsRemoved(m);
    if (cliente != janela.geometry()) janela.setGeometry(cliente);
}

EncaixeJanelas::EncaixeJanelas(QObject* pai) : QObject(pai) {
    qApp->installEventFilter(this);
}

EncaixeJanelas::~EncaixeJanelas() {
    qApp->removeEventFilter(this);
}

bool EncaixeJanelas::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::Show && objeto->isWidgetType()) {
        auto* w = static_cast<QWidget*>(objeto);
        const Qt::WindowType tipo = w->windowType();
        if (w->isWindow() && (tipo == Qt::Window || tipo == Qt::Dialog)) EncaixaJanela(*w);
    }
    return QObject::eventFilter(objeto, evento);
}

} // namespace tarvix::ui
