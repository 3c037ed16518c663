/*
 * Presents the entry's items to a view as one row per item, with each field reached through a role
 * instead of a column. The model keeps only a reference to the item list, so the list must outlive
 * it, and whoever changes the items has to announce it: a reload goes between IniciaRecarga and
 * TerminaRecarga, an edit ends with ItemAlterado or ItensAlterados. data answers the flags itself
 * and passes the other roles to Texto or, for the tax reform, to TextoReforma, which reads a
 * second list matched by row. The filter proxy relies on the SemProduto flag alone.
 */
#include "app/modelo_itens_entrada.h"

#include "common/currency.h"
#include "common/formatos.h"
#include "common/funcoes.h"

#include <QMetaEnum>

namespace tarvix::app {

using entry::ItemEntrada;

namespace {
QString Moeda(double v) {
    return common::FormataMoeda(v);
}
QString Percentual(double v) {
    return common::FormataNumero(v, 2);
}
QString Numero(double v) {
    return common::FloatToStr(v);
}
} // namespace

ModeloItensEntrada::ModeloItensEntrada(const entry::ItensEntrada& itens, QObject* pai)
    : QAbstractListModel(pai), m_itens(itens) {}

int ModeloItensEntrada::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : int(m_itens.size());
}

// Only the digits count, so 8471.30.12 and 84713012 are the same NCM and leave the label in its
// normal colour.
bool ModeloItensEntrada::NcmDifere(const ItemEntrada& it) {
    // Nothing to compare before the item has a product.
    return it.COD_PROD != 0 && common::SoNumeros(it.COD_NCM) != common::SoNumeros(it.COD_NCM_PROD);
}

// Has no default branch: the roles without text are listed at the end, which lets a compiler warn
// when a new role is left out. They end in the empty string below.
QString ModeloItensEntrada::Texto(const ItemEntrada& it, int papel) {
    switch (Papel(papel)) {
    case COD_ITEM_ENTRADA:
        return QString::number(it.COD_ITEM_ENTRADA);
    case CODIGO_BARRAS:
        return it.CODIGO_BARRAS;
    case DESCRICAO_NOTA:
        return it.DESCRICAO_NOTA;
    case QUANTIDADE:
        return Numero(it.QUANTIDADE);
    case VLR_TOTAL:
        return Moeda(it.VLR_TOTAL);
    case VLR_CUSTO_LIDO:
        return Moeda(it.VLR_CUSTO_LIDO);
    case Rateio:
        return common::FormataNumero(it.Rateio, 3);
    case VLR_CUSTO_UN:
        return Moeda(it.VLR_CUSTO_UN);
    case CFOP_DOC:
        return it.CFOP_DOC;
    case UNIDADE:
        return it.UNIDADE;
    case CST:
        return it.CST;
    case VLR_OUTRAS_DESPESAS:
        return Moeda(it.VLR_OUTRAS_DESPESAS);
    case VLR_DESCONTO:
        return Moeda(it.VLR_DESCONTO);
    case VLR_FRETE:
        return Moeda(it.VLR_FRETE);
    case VLR_SEGURO:
        return Moeda(it.VLR_SEGURO);
    case VLR_BASE_ICMS:
        return Moeda(it.VLR_BASE_ICMS);
    case VLR_ALIQ_ICMS:
        return Percentual(it.VLR_ALIQ_ICMS);
    case VLR_ICMS:
        return Moeda(it.VLR_ICMS);
    case VLR_RED_BASE_ICMS:
        return Percentual(it.VLR_RED_BASE_ICMS);
    case VLR_BASE_ICMS_SUB:
        return Moeda(it.VLR_BASE_ICMS_SUB);
    case VLR_ALIQ_ICMS_SUB:
        return Percentual(it.VLR_ALIQ_ICMS_SUB);
    case VLR_ICMS_SUB:
        return Moeda(it.VLR_ICMS_SUB);
    case VLR_BASE_IPI:
        return Moeda(it.VLR_BASE_IPI);
    case VLR_ALIQ_IPI:
        return Percentual(it.VLR_ALIQ_IPI);
    case VLR_IPI:
        return Moeda(it.VLR_IPI);
    case COD_NCM:
        return it.COD_NCM;
    case COD_ESTOQUE:
        return QString::number(it.COD_ESTOQUE);
    case COD_PROD:
        // A code of 0 means no product and shows blank. The conversion factor and the posted
        // quantity follow this same test, so an unlinked item does not show numbers that belong to
        // a product.
        return it.COD_PROD ? QString::number(it.COD_PROD) : QString();
    case DESCRICAO:
        return it.DESCRICAO;
    case COD_NCM_PROD:
        return it.COD_NCM_PROD;
    case FLG_UNIDADE_COMPRA:
        return it.FLG_UNIDADE_COMPRA;
    case VLR_FATOR_CONV:
        return it.COD_PROD ? Numero(it.VLR_FATOR_CONV) : QString();
    case CFOP:
        return it.CFOP;
    case COD_TIPO:
        return it.COD_TIPO ? QString::number(it.COD_TIPO) : QString();
    case QTDE_LANCADA:
        return it.COD_PROD ? Numero(it.QTDE_LANCADA) : QString();
    case FLG_UNIDADE_VENDA:
        return it.FLG_UNIDADE_VENDA;
    case Participa:
    case SemProduto:
    case CorNcmProduto:
    // The reform's values are not in the entry row (TextoReforma).
    case IBSCBS_CST:
    case IBSCBS_CLASSE:
    case VLR_BASE_IBSCBS:
    case VLR_ALIQ_IBS_UF:
    case VLR_IBS:
    case VLR_ALIQ_CBS:
    case VLR_CBS:
    case VLR_IS:
        break;
    }
    return {};
}

QVariant ModeloItensEntrada::data(const QModelIndex& indice, int papel) const {
    // Rejects indexes of another model, child indexes and rows past the end, which keeps the
    // unchecked access to the list below within range.
    if (!checkIndex(indice, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ItemEntrada& it = m_itens[size_t(indice.row())];
    switch (papel) {
    case Qt::DisplayRole:
        return it.DESCRICAO_NOTA;
    case Participa:
        return it.INDICADOR_PARTICIPA == QLatin1String("1");
    case SemProduto:
        return it.COD_PROD == 0;
    case CorNcmProduto:
        return int(NcmDifere(it) ? CorNcm::Difere : CorNcm::Normal);
    case IBSCBS_CST:
    case IBSCBS_CLASSE:
    case VLR_BASE_IBSCBS:
    case VLR_ALIQ_IBS_UF:
    case VLR_IBS:
    case VLR_ALIQ_CBS:
    case VLR_CBS:
    case VLR_IS:
        return TextoReforma(indice.row(), papel);
    default:
        // The range test needs the text roles to stay contiguous in the enum, from
        // COD_ITEM_ENTRADA to FLG_UNIDADE_VENDA. A text role added after Participa would need a
        // case of its own here.
        if (papel >= COD_ITEM_ENTRADA && papel <= FLG_UNIDADE_VENDA) return Texto(it, papel);
    }
    return {};
}

QString ModeloItensEntrada::TextoReforma(int linha, int papel) const {
    // The reform list is set apart from the items and may be shorter or empty; a row beyond its
    // end reads as blank.
    if (linha < 0 || size_t(linha) >= m_reforma.size()) return {};
    const nfe::TReformaItem& r = m_reforma[size_t(linha)];
    const nfe::TIBSCBS& g = r.IBSCBS;
    // Tested before the IBS/CBS group because it has its own Informado flag: an item that brings
    // only this value still shows it.
    if (papel == VLR_IS) return r.IS.Informado ? Moeda(r.IS.Valor) : QString();
    if (!g.Informado) return {};
    switch (papel) {
    case IBSCBS_CST:
        return g.CST;
    case IBSCBS_CLASSE:
        return g.cClassTrib;
    case VLR_BASE_IBSCBS:
        return Moeda(g.ValorBC);
    case VLR_ALIQ_IBS_UF:
        return Percentual(g.IBSUF.Aliquota);
    case VLR_IBS:
        return Moeda(g.ValorIBS);
    case VLR_ALIQ_CBS:
        return Percentual(g.CBS.Aliquota);
    case VLR_CBS:
        return Moeda(g.CBS.Valor);
    default:
        return {};
    }
}

// The names are the enumerators' own spelling, so renaming one also renames the role for the views
// that ask for it by name. The values start above Qt::UserRole and do not collide with the
// inherited roles.
QHash<int, QByteArray> ModeloItensEntrada::roleNames() const {
    QHash<int, QByteArray> nomes = QAbstractListModel::roleNames();
    const QMetaEnum e = QMetaEnum::fromType<Papel>();
    for (int i = 0; i < e.keyCount(); ++i)
        nomes.insert(e.value(i), e.key(i));
    return nomes;
}

void ModeloItensEntrada::ItemAlterado(int linha) {
    if (linha < 0 || linha >= rowCount()) return;
    // No role list is given, so views refresh every role of the row. One edit can touch several: a
    // new COD_PROD also changes SemProduto, the NCM colour and the fields left blank without a
    // product.
    emit dataChanged(index(linha), index(linha));
}

void ModeloItensEntrada::ItensAlterados() {
    // With no rows, the last index would be row -1, hence the test.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

FiltroItensSemProduto::FiltroItensSemProduto(QObject* pai) : QSortFilterProxyModel(pai) {}

void FiltroItensSemProduto::DefineAtivo(bool ativo) {
    if (ativo == m_ativo) return;
    m_ativo = ativo;
    invalidateRowsFilter();
}

// Asks the source through its role. With the proxy's default dynamic filtering, a row leaves the
// filtered list once its item gets a product and ItemAlterado announces it.
bool FiltroItensSemProduto::filterAcceptsRow(int linha, const QModelIndex& pai) const {
    if (!m_ativo) return true;
    return sourceModel()->index(linha, 0, pai).data(ModeloItensEntrada::SemProduto).toBool();
}

} // namespace tarvix::app
