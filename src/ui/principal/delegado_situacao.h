#pragma once

#include "app/resumo_notas.h"

#include <QColor>
#include <QStyledItemDelegate>

namespace tarvix::ui {

// The status cell of the invoice grids: available green and bold, waiting olive, anything else red.
class DelegadoSituacao : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QColor Cor(app::SituacaoXml situacao);
    // The option a cell is painted with (public for the tests).
    void Prepara(QStyleOptionViewItem* opcao, const QModelIndex& indice) const {
        initStyleOption(opcao, indice);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override;
};

} // namespace tarvix::ui
