#pragma once

#include "app/modelo_tabela.h"

#include <QColor>
#include <QStyledItemDelegate>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QPushButton;
class QTableView;
class QWidget;

namespace tarvix::ui {

// The rows of the order and conference grids: green when the check matched, red when it differs.
class DelegadoDestaque : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QColor Cor(app::Destaque destaque); // invalid: the view's own
    void Prepara(QStyleOptionViewItem* opcao, const QModelIndex& indice) const {
        initStyleOption(opcao, indice);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override;
};

// A grid of the two windows over a controller's model: rows selected whole, columns fitted, the hidden
// columns hidden, the row colours of the delegate.
QTableView* Grade(app::ModeloTabela& modelo, const char* nome);

// The header both windows share: store list, the two dates, a list of kinds and the search button; Enter
// moves from one to the next as the desk's users expect.
struct Cabecalho {
    QComboBox* lojas;
    QDateEdit* ini;
    QDateEdit* fin;
    QComboBox* tipo;
    QPushButton* pesquisar;
    QHBoxLayout* layout;
};
Cabecalho MontaCabecalho(const QString& rotuloTipo, const QStringList& tipos);

} // namespace tarvix::ui
