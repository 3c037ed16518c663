#pragma once

#include <QString>

class QDialog;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tarvix::ui {

// The frame of the program's borderless windows: white body, thin border, a dark title bar with the caption
// and a close button. Returns the window's layout with the bar in place; the close button ends the window
// with accept() or reject().
QVBoxLayout* MontaMoldura(QDialog& janela, const QString& titulo, bool fecharAceita = false,
                          QToolButton** fechar = nullptr);

// A bold caption a little larger than the body text.
QLabel* Titulo(const QString& texto);

} // namespace tarvix::ui
