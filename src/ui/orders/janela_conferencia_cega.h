#pragma once

#include "app/controle_conferencia.h"

#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;

namespace tarvix::app {
class Sessao;
struct ParametrosVinculoPedido;
} // namespace tarvix::app

namespace tarvix::ui {

struct Cabecalho;

// "Conferência Cega": the received invoices of a store by conference state, the items with invoiced and
// counted quantities, and the supervisor's commands on the invoice grid's context menu. Everything it
// shows comes from its ControleConferencia.
class JanelaConferenciaCega : public QDialog {
    Q_OBJECT
public:
    JanelaConferenciaCega(app::ControleConferencia& controle, QWidget* pai = nullptr);
    ~JanelaConferenciaCega() override;

    app::ControleConferencia& Controle() { return m_controle; }
    // The context menu and its commands, in the order of orders::ComandoConferencia.
    QMenu* Menu() const { return m_menu; }
    QAction* Acao(orders::ComandoConferencia comando) const;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void mostra();
    void atualizaMenu();

    app::ControleConferencia& m_controle;
    std::unique_ptr<Cabecalho> m_cab;
    QTabWidget* m_esquerda;
    QTableView* m_notas;
    QTableView* m_itens;
    QMenu* m_menu;
    QList<QAction*> m_acoes;
    QLabel* m_aguarde;
    bool m_mostrando = false;
};

// As the desk opens it: created, preset for the entry window's invoice when `nota` is given (its store, the
// period around it, its key; the search runs once), shown modally and freed.
void AbreConferenciaCega(app::Sessao& sessao, QWidget* pai,
                         const app::ParametrosVinculoPedido* nota = nullptr);

} // namespace tarvix::ui
