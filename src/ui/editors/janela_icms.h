#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;

namespace tarvix::app {
class ControleEntrada;
class ControleIcms;
} // namespace tarvix::app

namespace tarvix::ui {

// "Icms": base and rate of one entry item's ICMS, or of its ICMS-ST; the value follows. "Salvar" carries
// the change into the invoice's totals; "Cancelar" leaves everything.
class JanelaIcms : public QDialog {
    Q_OBJECT
public:
    JanelaIcms(app::ControleEntrada& entrada, int item, bool substituicao, QWidget* pai = nullptr);
    ~JanelaIcms() override;

    app::ControleIcms& Controle() { return *m_controle; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void Salvar();

    app::ControleIcms* m_controle;
    QDoubleSpinBox* m_base;
    QDoubleSpinBox* m_aliquota;
    QDoubleSpinBox* m_valor;
    QPushButton* m_salvar;
};

} // namespace tarvix::ui
