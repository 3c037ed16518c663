#pragma once

#include <QWidget>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QPieSeries;

namespace tarvix::app {
class ControlePrincipal;
struct PainelLoja;
struct EstadoServidor;
} // namespace tarvix::app

namespace tarvix::ui {

// Page "Dashboard": the store panel (store combo, fiscal-server circle and caption, last NSU and
// distribution, the distribution and manifestation buttons) and the two charts of the period.
class Dashboard : public QWidget {
    Q_OBJECT
public:
    Dashboard(app::ControlePrincipal& controle, QWidget* parent = nullptr);

    QComboBox* Lojas() const { return m_lojas; }
    QPushButton* Distribuicao() const { return m_dist; }
    QPushButton* Manifestacao() const { return m_manifest; }
    QPushButton* Servidor() const { return m_servidor; }
    QChartView* GraficoSituacao() const { return m_pizza; }
    QChartView* GraficoFornecedores() const { return m_barras; }

    void MostraPainel(const app::PainelLoja& painel);
    void MostraServidor(const app::EstadoServidor& servidor);
    // Both charts from the controller's current list.
    void MostraGraficos();

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void aplicaPizza();

    app::ControlePrincipal& m_controle;
    QComboBox* m_lojas;
    QLabel* m_circulo;
    QPushButton* m_servidor;
    QLabel* m_nsu;
    QLabel* m_distribuicao;
    QLabel* m_cnpj;
    QPushButton* m_dist;
    QPushButton* m_manifest;
    QChartView* m_pizza;
    QChartView* m_barras;
    QPieSeries* m_serieSituacao = nullptr;
};

} // namespace tarvix::ui
