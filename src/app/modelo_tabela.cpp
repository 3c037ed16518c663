/*
 * Shows rows that a controller keeps elsewhere, through the functions set on the columns and on
 * the model. Two numberings meet here: row is the place in the grid, linha the position in the
 * controller's list, and m_linhas turns the first into the second. The functions receive linha, so
 * those positions must still exist whenever a view reads the grid; after the list changes size or
 * order, DefineLinhas has to run again.
 */
#include "app/modelo_tabela.h"

#include "common/formatos.h"

#include <algorithm>

namespace tarvix::app {

QString TextoData(const QDateTime& d) {
    return d.isValid() ? common::FormatDateTime(QStringLiteral("dd/mm/yyyy"), d) : QString();
}

QString TextoNumero(double valor, int casas) {
    return common::FormataNumero(valor, casas, false);
}

ModeloTabela::ModeloTabela(QList<Coluna> colunas, QObject* pai)
    : QAbstractTableModel(pai), m_colunas(std::move(colunas)) {}

void ModeloTabela::DefineLinhas(std::vector<int> linhas) {
    beginResetModel();
    m_linhas = std::move(linhas);
    endResetModel();
}

// A total of 3 gives the positions 0, 1, 2.
void ModeloTabela::DefineLinhas(size_t total) {
    std::vector<int> linhas(total);
    for (size_t i = 0; i < total; ++i)
        linhas[i] = int(i);
    DefineLinhas(std::move(linhas));
}

int ModeloTabela::Linha(int row) const {
    return row >= 0 && row < int(m_linhas.size()) ? m_linhas[size_t(row)] : -1;
}

// A linear search, -1 when the position is not among the rows shown; LinhaAlterada relies on that
// to ignore such rows.
int ModeloTabela::Row(int linha) const {
    const auto it = std::find(m_linhas.begin(), m_linhas.end(), linha);
    return it == m_linhas.end() ? -1 : int(it - m_linhas.begin());
}

void ModeloTabela::LinhaAlterada(int linha) {
    const int row = Row(linha);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ModeloTabela::TudoAlterado() {
    // With no rows the last corner would be row -1, an invalid index to announce.
    if (!m_linhas.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int ModeloTabela::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : int(m_linhas.size());
}

int ModeloTabela::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : int(m_colunas.size());
}

QVariant ModeloTabela::data(const QModelIndex& indice, int role) const {
    if (!checkIndex(indice, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int linha = m_linhas[size_t(indice.row())];
    const Coluna& c = m_colunas[indice.column()];
    switch (role) {
    case Qt::DisplayRole:
        // texto is unset on a mark column, and calling an empty std::function throws.
        return c.texto ? c.texto(linha) : QString();
    case Qt::CheckStateRole:
        // Without marcada the boxes read unticked.
        if (c.marca) return marcada && marcada(linha) ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::ToolTipRole:
        if (c.dica) return c.dica(linha);
        break;
    case Qt::TextAlignmentRole:
        return int(c.alinhamento);
    case PapelDestaque:
        return int(destaque ? destaque(linha) : Destaque::Nenhum);
    case PapelLinha:
        return linha;
    default:
        break;
    }
    return {};
}

QVariant ModeloTabela::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_colunas.size()) return {};
    if (role == Qt::DisplayRole) return m_colunas[section].titulo;
    return {};
}

Qt::ItemFlags ModeloTabela::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The box can be ticked only if a handler is set, the same condition setData tests.
    if (m_colunas[indice.column()].marca && marca) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ModeloTabela::setData(const QModelIndex& indice, const QVariant& valor, int role) {
    if (role != Qt::CheckStateRole || !indice.isValid() || !m_colunas[indice.column()].marca || !marca)
        return false;
    // The position is taken before marca runs; marca must update what marcada reads, since the
    // views fetch the state again on the dataChanged that follows.
    const int linha = m_linhas[size_t(indice.row())];
    // The controller may reset other grids, never this one, while it marks.
    marca(linha, valor.toInt() == Qt::Checked);
    emit dataChanged(indice, indice, {Qt::CheckStateRole});
    return true;
}

} // namespace tarvix::app
