#pragma once

#include <QDate>
#include <QWidget>

class QButtonGroup;
class QDateEdit;
class QPushButton;
class QModelIndex;
class QTreeView;

namespace tarvix::app {
class VisaoNotas;
}

namespace tarvix::ui {

// One page of invoices ("XMLs Pendentes" or "XMLs Importados"): the period radio group, the two date
// edits with "Pesquisar", and the grid over the page's view grouped by store.
class PaginaNotas : public QWidget {
    Q_OBJECT
public:
    PaginaNotas(app::VisaoNotas& visao, QWidget* parent = nullptr);

    QTreeView* Grade() const { return m_grade; }
    QButtonGroup* Periodo() const { return m_periodo; }
    QDateEdit* Inicio() const { return m_inicio; }
    QDateEdit* Fim() const { return m_fim; }
    QPushButton* Pesquisar() const { return m_pesquisar; }

    // The period the controller holds: radio item and both dates.
    void MostraPeriodo(int item, const QDate& de, const QDate& ate);
    // After each read: the key column, the widths, the store groups open in single-store mode.
    void AjustaGrade(bool chaveVisivel, bool expande);
    // Best fit of the shown rows, at least a typical value of each column.
    void AjustaColunas();

signals:
    void periodoEscolhido(int item);
    void pesquisa(const QDate& de, const QDate& ate);
    void inicioEditado(const QDate& data);
    void fimEditado(const QDate& data);
    // A row double-clicked or Enter pressed on it: open that invoice (store rows are the controller's to
    // skip).
    void notaEscolhida(const QModelIndex& linha);

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    app::VisaoNotas& m_visao;
    QTreeView* m_grade;
    QButtonGroup* m_periodo;
    QDateEdit* m_inicio;
    QDateEdit* m_fim;
    QPushButton* m_pesquisar;
};

} // namespace tarvix::ui
