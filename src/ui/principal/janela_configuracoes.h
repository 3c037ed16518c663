#pragma once

#include <QDialog>

class QComboBox;
class QRadioButton;

namespace tarvix::common {
class Interacao;
}

namespace tarvix::app {
class ControleConfiguracoes;
}

namespace tarvix::ui {

// "Configurações": the workstation flags (written at once) and the chosen store's entry options (shown only).
class JanelaConfiguracoes : public QDialog {
    Q_OBJECT
public:
    JanelaConfiguracoes(app::ControleConfiguracoes& controle, common::Interacao& interacao,
                        QWidget* pai = nullptr);

    // The "Sim" button of each row, top to bottom: the three workstation rows, then the six store rows.
    QRadioButton* Sim(int linha) const;
    QRadioButton* Nao(int linha) const;
    QComboBox* Lojas() const { return m_lojas; }

protected:
    void done(int resultado) override;

private:
    void carregaLoja();

    app::ControleConfiguracoes& m_controle;
    common::Interacao& m_interacao;
    QComboBox* m_lojas = nullptr;
    QList<QRadioButton*> m_sim, m_nao;
};

} // namespace tarvix::ui
