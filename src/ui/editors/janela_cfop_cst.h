#pragma once

#include <QDialog>

class QPushButton;
class QTableView;

namespace tarvix::app {
class ControleEntrada;
class ControleCfopCst;
} // namespace tarvix::app
namespace tarvix::common {
class Interacao;
}

namespace tarvix::ui {

// "Atualização de CFOP": the invoice's pairs (CST, CFOP of the invoice) with the entry type chosen for
// each; "Atualizar" gives every item the CFOP and type of its pair.
class JanelaCfopCst : public QDialog {
    Q_OBJECT
public:
    JanelaCfopCst(app::ControleEntrada& entrada, common::Interacao& interacao, QWidget* pai = nullptr);
    ~JanelaCfopCst() override;

    app::ControleCfopCst& Controle() { return *m_controle; }

private:
    void Atualizar();

    common::Interacao& m_interacao;
    app::ControleCfopCst* m_controle;
    QTableView* m_grade;
    QPushButton* m_atualizar;
};

} // namespace tarvix::ui
