#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace tarvix::app {
class ControleEntrada;
class ControleFator;
} // namespace tarvix::app
namespace tarvix::common {
class Interacao;
}

namespace tarvix::ui {

// "Fator de Conversão": the purchase unit and factor of one entry item, kept on the supplier's link.
class JanelaFator : public QDialog {
    Q_OBJECT
public:
    // Abre() reads the product; the window is shown only when it returns true.
    JanelaFator(app::ControleEntrada& entrada, int item, common::Interacao& interacao,
                QWidget* pai = nullptr);
    ~JanelaFator() override;

    bool Abre();
    app::ControleFator& Controle() { return *m_controle; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void MostraValores();
    void Gravar();

    common::Interacao& m_interacao;
    app::ControleFator* m_controle;
    QLineEdit* m_codigo;
    QLineEdit* m_descricao;
    QLineEdit* m_unidadeVenda;
    QLineEdit* m_unidadeProduto;
    QLineEdit* m_fatorProduto;
    QLineEdit* m_unidade;
    QDoubleSpinBox* m_fator;
    QCheckBox* m_usaProduto;
    QPushButton* m_gravar;
};

} // namespace tarvix::ui
