#pragma once

#include <QWidget>

class QProgressBar;

namespace tarvix::ui {

// The wait window: borderless, centred, "Aguarde . . ." over a gradient, with a gauge for long batches.
// While shown it blocks the other windows' input.
class JanelaEspera : public QWidget {
    Q_OBJECT
public:
    explicit JanelaEspera(QWidget* parent = nullptr);

    // Shows it and lets it paint before the caller goes on working.
    void Mostra();
    void Fecha();
    void MostraMedidor(int maximo);
    void Progresso(int posicao, int maximo);
    void EscondeMedidor();
    QProgressBar* Medidor() const { return m_medidor; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QProgressBar* m_medidor;
};

} // namespace tarvix::ui
