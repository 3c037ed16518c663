#pragma once

#include <QObject>

class QWidget;

namespace tarvix::ui {

// Places a window as it first shows: never larger than the screen's free area (its frame included), centred
// over the window it belongs to (its parent's, or else the active one), wholly on that screen. Later shows
// only bring it back inside the screen, so a window the user moved stays where he left it.
void EncaixaJanela(QWidget& janela);

// Does EncaixaJanela for every window and dialog of the program as it shows (installed on the application).
class EncaixeJanelas : public QObject {
    Q_OBJECT
public:
    explicit EncaixeJanelas(QObject* pai = nullptr);
    ~EncaixeJanelas() override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

} // namespace tarvix::ui
