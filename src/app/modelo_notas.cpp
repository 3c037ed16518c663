/*
 * Serves one read of the period's invoices as a two-level tree, stores over invoices, and filters
 * and sorts it into pages. Define groups invoice positions by store, and the tree is then
 * navigated through internalId: 0 marks a store row, another value names the store that owns the
 * invoice row. VisaoNotas fetches invoices from the tree through Nota, so it filters and compares
 * their stored values, not the displayed text. A view's indexes must be mapped to the source
 * before the tree can use them.
 */
#include "app/modelo_notas.h"

#include "common/currency.h"
#include "common/formatos.h"

#include <map>

namespace tarvix::app {

namespace {
// internalId of a store row; an invoice row carries its store's position + 1.
constexpr quintptr IdGrupo = 0;

// An empty QVariant leaves the cell blank, so an invoice without entry shows nothing instead of 0.
QVariant SeNaoZero(qint64 v) {
    return v ? QVariant(v) : QVariant();
}
} // namespace

ModeloNotas::ModeloNotas(QObject* parent)
    : QAbstractItemModel(parent), m_resumo(std::make_shared<ResumoNotas>()) {}

// The positions in m_grupos index m_resumo->notas, so both change inside one reset; a null summary
// becomes an empty one, because Resumo() dereferences m_resumo without a test.
void ModeloNotas::Define(std::shared_ptr<const ResumoNotas> resumo) {
    beginResetModel();
    m_resumo = resumo ? std::move(resumo) : std::make_shared<ResumoNotas>();
    // The map orders the stores by name while each store keeps its invoices in read order: rows of
    // stores B, A, B become A {1} and B {0, 2}.
    std::map<QString, std::vector<int>> porLoja;
    const auto& notas = m_resumo->notas;
    for (int i = 0; i < int(notas.size()); ++i)
        porLoja[NomeGrupoLoja(notas[size_t(i)])].push_back(i);
    m_grupos.clear();
    m_grupos.reserve(porLoja.size());
    for (auto& [loja, linhas] : porLoja)
        m_grupos.push_back({loja, std::move(linhas)});
    endResetModel();
}

// Besides store rows, an index of another model yields null: the internalId of a view's index does
// not follow this numbering.
const data::TNotaLista* ModeloNotas::Nota(const QModelIndex& indice) const {
    if (!indice.isValid() || indice.model() != this || indice.internalId() == IdGrupo) return nullptr;
    const GrupoLoja& g = m_grupos[indice.internalId() - 1];
    return &m_resumo->notas[size_t(g.linhas[size_t(indice.row())])];
}

QModelIndex ModeloNotas::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= NColunas) return {};
    if (!parent.isValid())
        return row < int(m_grupos.size()) ? createIndex(row, column, IdGrupo) : QModelIndex();
    if (parent.internalId() != IdGrupo || parent.row() >= int(m_grupos.size())) return {};
    if (row >= int(m_grupos[size_t(parent.row())].linhas.size())) return {};
    // Adding 1 keeps 0 free for store rows: invoices of the store at row 2 carry 3, and parent()
    // subtracts the 1 again.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex ModeloNotas::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == IdGrupo) return {};
    // Column 0 whatever the child's column, because rowCount gives children only to column 0 of a
    // store.
    return createIndex(int(child.internalId() - 1), 0, IdGrupo);
}

int ModeloNotas::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(m_grupos.size());
    if (parent.internalId() != IdGrupo || parent.column() != 0) return 0;
    return int(m_grupos[size_t(parent.row())].linhas.size());
}

int ModeloNotas::columnCount(const QModelIndex&) const {
    return NColunas;
}

QVariant ModeloNotas::data(const QModelIndex& indice, int role) const {
    if (!indice.isValid()) return {};
    if (indice.internalId() == IdGrupo) {
        if (role == PapelGrupo) return true;
        if (role == PapelLinha) return -1;
        if (role == Qt::DisplayRole && indice.column() == 0) return m_grupos[size_t(indice.row())].loja;
        return {};
    }
    const GrupoLoja& g = m_grupos[indice.internalId() - 1];
    const int linha = g.linhas[size_t(indice.row())];
    const data::TNotaLista& n = m_resumo->notas[size_t(linha)];
    // The row-wide roles are answered before the column is looked at, so a delegate can ask them
    // on any cell; only DisplayRole goes on to the column switch.
    switch (role) {
    case PapelSituacao:
        return int(n.situacao);
    case PapelGrupo:
        return false;
    case PapelLancada:
        return n.cod_entrada > 0;
    case PapelChave:
        return n.chnfe;
    case PapelLinha:
        return linha;
    case Qt::TextAlignmentRole:
        if (indice.column() == ArquivoXml) return int(Qt::AlignCenter);
        if (indice.column() == Valor || indice.column() == Nsu || indice.column() == Entrada)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (indice.column()) {
    case Data:
        return common::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), n.xml_data);
    case Fornecedor:
        return n.xml_nome;
    case Numero:
        return n.xml_numero;
    case Valor:
        return common::FormataMoeda(n.xml_valor);
    case Nsu:
        return n.nsu;
    case ArquivoXml:
        return n.xml_status;
    case Loja:
        return NomeGrupoLoja(n);
    case Entrada:
        return SeNaoZero(n.cod_entrada);
    case Chave:
        return n.chnfe;
    case Autonum:
        return SeNaoZero(n.autonum);
    default:
        return {};
    }
}

QVariant ModeloNotas::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Data:
        return QStringLiteral(" Data ");
    case Fornecedor:
        return QStringLiteral(" Fornecedor ");
    case Numero:
        return QStringLiteral(" Nº Nota ");
    case Valor:
        return QStringLiteral(" Valor ");
    case Nsu:
        return QStringLiteral(" NSU");
    case ArquivoXml:
        return QStringLiteral(" Arquivo XML ");
    case Loja:
        return QStringLiteral(" Loja ");
    case Entrada:
        return QStringLiteral(" Entrada ");
    case Chave:
        return QStringLiteral(" Chave");
    default:
        return {};
    }
}

Qt::ItemFlags ModeloNotas::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (indice.internalId() != IdGrupo) f |= Qt::ItemNeverHasChildren;
    return f;
}

// m_pagina and m_modelo are initialised before the body, since setting the source and sorting can
// call the filter and the comparison, which read them. The view keeps a reference to modelo, which
// must outlive it.
VisaoNotas::VisaoNotas(Pagina pagina, ModeloNotas& modelo, QObject* parent)
    : QSortFilterProxyModel(parent), m_pagina(pagina), m_modelo(modelo) {
    setRecursiveFilteringEnabled(true);
    setSourceModel(&modelo);
    sort(ModeloNotas::Data, Qt::DescendingOrder);
}

const data::TNotaLista* VisaoNotas::Nota(const QModelIndex& indice) const {
    if (!indice.isValid() || indice.model() != this) return nullptr;
    return m_modelo.Nota(mapToSource(indice));
}

// Adds up the children left under each store shown: stores with 3 and 2 rows on this page give 5.
int VisaoNotas::Notas() const {
    int n = 0;
    for (int g = 0, grupos = rowCount(); g < grupos; ++g)
        n += rowCount(index(g, 0));
    return n;
}

QVariant VisaoNotas::data(const QModelIndex& indice, int role) const {
    // rowCount here is the view's own, so the number counts the rows left by the filter, not the
    // whole store.
    if (indice.isValid() && !indice.parent().isValid() && indice.column() == 0 && role == Qt::DisplayRole)
        return QStringLiteral("%1 (%2)")
            .arg(QSortFilterProxyModel::data(indice, role).toString())
            .arg(rowCount(indice));
    // The key reads from the right on the posted page.
    if (m_pagina == Pagina::Lancadas && role == Qt::TextAlignmentRole &&
        indice.column() == ModeloNotas::Chave)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QSortFilterProxyModel::data(indice, role);
}

bool VisaoNotas::filterAcceptsRow(int linha, const QModelIndex& pai) const {
    // A store is taken when one of its rows is (recursive filtering).
    if (!pai.isValid()) return false;
    const data::TNotaLista* n = m_modelo.Nota(m_modelo.index(linha, 0, pai));
    if (!n) return false;
    // Both sides are booleans: cod_entrada 0 gives false and passes on Pendentes, 15 gives true
    // and passes on Lancadas.
    return (n->cod_entrada > 0) == (m_pagina == Pagina::Lancadas);
}

// Qt passes source indexes here, so m_modelo takes them without mapping. For a descending sort it
// swaps the two arguments instead of negating the result.
bool VisaoNotas::lessThan(const QModelIndex& esquerda, const QModelIndex& direita) const {
    const data::TNotaLista* a = m_modelo.Nota(esquerda);
    const data::TNotaLista* b = m_modelo.Nota(direita);
    if (!a || !b) {
        // Stores stay in name order whichever way the rows sort.
        const QString na = m_modelo.data(esquerda.siblingAtColumn(0)).toString();
        const QString nb = m_modelo.data(direita.siblingAtColumn(0)).toString();
        // Undoes that swap for stores: to place A before B in descending order Qt asks lessThan(B,
        // A), and nb < na answers true.
        return sortOrder() == Qt::AscendingOrder ? na < nb : nb < na;
    }
    switch (esquerda.column()) {
    case ModeloNotas::Data:
        return a->xml_data < b->xml_data;
    case ModeloNotas::Fornecedor:
        return a->xml_nome < b->xml_nome;
    case ModeloNotas::Numero:
        // Compared as numbers, so 9 comes before 10; text that is no number counts as 0.
        return a->xml_numero.toLongLong() < b->xml_numero.toLongLong();
    case ModeloNotas::Valor:
        return a->xml_valor < b->xml_valor;
    case ModeloNotas::Nsu:
        return a->nsu < b->nsu;
    case ModeloNotas::ArquivoXml:
        return a->xml_status < b->xml_status;
    case ModeloNotas::Loja:
        return a->loja_nome < b->loja_nome;
    case ModeloNotas::Entrada:
        return a->cod_entrada < b->cod_entrada;
    case ModeloNotas::Chave:
        return a->chnfe < b->chnfe;
    default:
        return a->autonum < b->autonum;
    }
}

} // namespace tarvix::app
