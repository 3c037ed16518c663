#pragma once

#include "entry/nota_entrada.h"
#include "nfe/grupos_reforma.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

namespace tarvix::app {

// Colour of the product's NCM label: the view maps the role to a colour.
enum class CorNcm { Normal, Difere };

// The items of the entry being prepared, one row per item in item order. Every field the item panel shows
// is a role holding its text as shown (money as currency, Rateio with three decimals); flags are booleans.
class ModeloItensEntrada : public QAbstractListModel {
    Q_OBJECT
public:
    enum Papel {
        COD_ITEM_ENTRADA = Qt::UserRole + 1,
        CODIGO_BARRAS,
        DESCRICAO_NOTA,
        QUANTIDADE,
        VLR_TOTAL,
        VLR_CUSTO_LIDO,
        Rateio,
        VLR_CUSTO_UN,
        CFOP_DOC,
        UNIDADE,
        CST,
        VLR_OUTRAS_DESPESAS,
        VLR_DESCONTO,
        VLR_FRETE,
        VLR_SEGURO,
        VLR_BASE_ICMS,
        VLR_ALIQ_ICMS,
        VLR_ICMS,
        VLR_RED_BASE_ICMS,
        VLR_BASE_ICMS_SUB,
        VLR_ALIQ_ICMS_SUB,
        VLR_ICMS_SUB,
        VLR_BASE_IPI,
        VLR_ALIQ_IPI,
        VLR_IPI,
        COD_NCM,
        COD_ESTOQUE,
        // The link panel.
        COD_PROD,
        DESCRICAO,
        COD_NCM_PROD,
        FLG_UNIDADE_COMPRA,
        VLR_FATOR_CONV,
        CFOP,
        COD_TIPO,
        QTDE_LANCADA,
        FLG_UNIDADE_VENDA,
        Participa,     // bool: "Participação" (INDICADOR_PARTICIPA "1")
        SemProduto,    // bool: no own product yet
        CorNcmProduto, // int: CorNcm of the product's NCM label
        // The tax reform's values of the item (2026 on); empty when the invoice has none.
        IBSCBS_CST,
        IBSCBS_CLASSE,
        VLR_BASE_IBSCBS,
        VLR_ALIQ_IBS_UF,
        VLR_IBS,
        VLR_ALIQ_CBS,
        VLR_CBS,
        VLR_IS,
    };
    Q_ENUM(Papel)

    explicit ModeloItensEntrada(const entry::ItensEntrada& itens, QObject* pai = nullptr);

    int rowCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const entry::ItemEntrada& Item(int linha) const { return m_itens[size_t(linha)]; }

    // The reform's groups of the invoice's items, in item order (set with each load).
    void DefineReforma(std::vector<nfe::TReformaItem> itens) { m_reforma = std::move(itens); }
    QString TextoReforma(int linha, int papel) const;

    // Around a load, which empties and refills the items.
    void IniciaRecarga() { beginResetModel(); }
    void TerminaRecarga() { endResetModel(); }
    // After an editor changed one item, or all of them.
    void ItemAlterado(int linha);
    void ItensAlterados();

    // The text of a field of an item as the panel shows it (empty for the flag roles).
    static QString Texto(const entry::ItemEntrada& item, int papel);
    // Whether the item's NCM differs from its product's (compared by digits: the ERP keeps either form).
    static bool NcmDifere(const entry::ItemEntrada& item);

private:
    const entry::ItensEntrada& m_itens;
    std::vector<nfe::TReformaItem> m_reforma;
};

// The filter "Filtrar produtos sem vínculo": only the items without own product while it is on.
class FiltroItensSemProduto : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FiltroItensSemProduto(QObject* pai = nullptr);
    bool Ativo() const { return m_ativo; }
    void DefineAtivo(bool ativo);

protected:
    bool filterAcceptsRow(int linha, const QModelIndex& pai) const override;

private:
    bool m_ativo = false;
};

} // namespace tarvix::app
