#pragma once

#include <QAbstractTableModel>

namespace tarvix::editors {
class ConsultaProdutos;
}

namespace tarvix::app {

// How a product row is drawn: the view's delegate maps it to a colour (inactive products grey).
enum class SituacaoProduto { Ativo, Inativo };

// The grid of the product search: the products the search shows (Visiveis), in its current ordering. It
// reads the search's list in place; Recarrega after the list, the ordering or the filter changed.
class ModeloProdutos : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { Codigo, CodigoBarras, Descricao, Unidade, Compra, Fator, Ativo, Colunas };
    enum Papel { Situacao = Qt::UserRole + 1 }; // int: SituacaoProduto

    explicit ModeloProdutos(const editors::ConsultaProdutos& consulta, QObject* pai = nullptr);

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;

    void Recarrega();

private:
    const editors::ConsultaProdutos& m_consulta;
    int m_linhas = 0; // what the view was told, until the next reset
};

} // namespace tarvix::app
