/*
 * Shows the product search as a read-only grid without copying its products. Each cell is read
 * from the search when the view asks for it, so the search must outlive the model. Only the row
 * count is kept here, and Recarrega brings it up to date.
 */
#include "app/modelo_produtos.h"

#include "common/formatos.h"
#include "editors/consulta_produtos.h"

namespace tarvix::app {

ModeloProdutos::ModeloProdutos(const editors::ConsultaProdutos& consulta, QObject* pai)
    : QAbstractTableModel(pai), m_consulta(consulta), m_linhas(int(consulta.Visiveis().size())) {}

int ModeloProdutos::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : m_linhas;
}

int ModeloProdutos::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : Colunas;
}

// The new count is taken between the two reset calls, so views never see it change outside a
// reset.
void ModeloProdutos::Recarrega() {
    beginResetModel();
    m_linhas = int(m_consulta.Visiveis().size());
    endResetModel();
}

QVariant ModeloProdutos::data(const QModelIndex& indice, int papel) const {
    const auto visiveis = m_consulta.Visiveis();
    // The search may have shrunk since the last reset: with 10 rows announced and 6 now visible,
    // row 8 passes the first limit and is stopped by the second.
    if (!indice.isValid() || indice.row() >= m_linhas || indice.row() >= int(visiveis.size())) return {};
    // Visiveis holds positions in Produtos. If it is 4, 1, then row 0 shows product 4 and row 1
    // shows product 1.
    const editors::ProdutoConsulta& p = m_consulta.Produtos()[size_t(visiveis[size_t(indice.row())])];
    switch (papel) {
    case Qt::DisplayRole:
        switch (indice.column()) {
        case Codigo:
            return QString::number(p.COD_PROD);
        case CodigoBarras:
            return p.CODIGO_BARRAS;
        case Descricao:
            return p.DESCRICAO;
        case Unidade:
            return p.FLG_UNIDADE_VENDA;
        case Compra:
            return p.FLG_UNIDADE_COMPRA;
        case Fator:
            return common::FloatToStr(p.VLR_FATOR_CONV_COMPRA);
        case Ativo:
            return p.CHK_ATIVO;
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        if (indice.column() == Codigo || indice.column() == Fator)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (indice.column() == Ativo) return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Situacao:
        return int(p.Inativo() ? SituacaoProduto::Inativo : SituacaoProduto::Ativo);
    default:
        return {};
    }
}

QVariant ModeloProdutos::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole) return {};
    // The titles are picked by position and must keep the order of Coluna.
    static const char* const Titulos[] = {"Código", "Código Barras", "Descrição", "UN",
                                          "Compra", "Fator",         "Ativo"};
    return secao >= 0 && secao < Colunas ? QString::fromUtf8(Titulos[secao]) : QVariant();
}

} // namespace tarvix::app
