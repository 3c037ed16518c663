#pragma once

#include "app/controle_vinculo_pedidos.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;

namespace tarvix::app {
class Sessao;
struct ParametrosVinculoPedido;
} // namespace tarvix::app

namespace tarvix::ui {

struct Cabecalho;

// "Vínculo de Pedidos": received invoices and open purchase orders side by side, the marks, the link
// button and the item check. Everything it shows comes from its ControleVinculoPedidos.
class JanelaVinculoPedidos : public QDialog {
    Q_OBJECT
public:
    JanelaVinculoPedidos(app::ControleVinculoPedidos& controle, QWidget* pai = nullptr);
    ~JanelaVinculoPedidos() override;

    app::ControleVinculoPedidos& Controle() { return m_controle; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void lerCabecalho();
    void mostra();

    app::ControleVinculoPedidos& m_controle;
    std::unique_ptr<Cabecalho> m_cab;
    QTabWidget* m_esquerda;
    QTabWidget* m_direita;
    QSplitter* m_meio;
    QTableView* m_notas;
    QTableView* m_itensNota;
    QTableView* m_pedidos;
    QTableView* m_itensPedido;
    QPushButton* m_salvar;
    QCheckBox* m_filtro;
    bool m_mostrando = false;
    bool m_repartido = false;
};

// As the desk opens it: created, preset for the entry window's invoice when `nota` is given (its store,
// the period around it, its key, linked or not; the search runs once), shown modally and freed.
void AbreVinculoPedidos(app::Sessao& sessao, QWidget* pai,
                        const app::ParametrosVinculoPedido* nota = nullptr);

} // namespace tarvix::ui
