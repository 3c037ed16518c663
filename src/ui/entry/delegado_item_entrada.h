#pragma once

#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace tarvix::ui {

// The parts of an item panel that change the item: the product image, the unit/factor panel, the CFOP pick
// list, the two ICMS images and the button accepting the suggested product. Every other box is read-only.
enum class ZonaItem { Nenhuma, Produto, Fator, Cfop, Icms, IcmsSt, Sugestao };

// Paints one entry item as a panel of read-only boxes from the roles of the item model, with or without the
// link panel (own product, factor, CFOP), and reports clicks on the zones that open the item's editors.
// An item without product that has a suggested one shows it in its link panel, where the unit and factor
// would be, with a button accepting it. One delegate for every row: a 1,000-item invoice has no widget per
// item.
class DelegadoItemEntrada : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DelegadoItemEntrada(QObject* pai = nullptr);

    bool Vinculo() const { return m_vinculo; }
    void DefineVinculo(bool visivel);
    // The tax reform's row (IBS/CBS/IS): only for invoices that carry the groups.
    bool Reforma() const { return m_reforma; }
    void DefineReforma(bool visivel);
    // The suggestion text of a row (of the view's model); empty when it has none.
    using FonteSugestao = std::function<QString(const QModelIndex&)>;
    void DefineFonteSugestao(FonteSugestao fonte) { m_fonteSugestao = std::move(fonte); }
    // The panel size the view gives every row (its viewport's width, a share of its height).
    void DefineTamanho(const QSize& tamanho) { m_tamanho = tamanho; }
    // Height below which the boxes would not fit.
    int AlturaMinima() const;

    void paint(QPainter* p, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override;

    // The zone under `ponto` of the item drawn in `item` (the view's rectangle of the row), and where a zone
    // lies. `comSugestao`: the row shows a suggestion instead of its unit and factor.
    ZonaItem Zona(const QRect& item, const QPoint& ponto, bool comSugestao = false) const;
    QRect RetanguloZona(const QRect& item, ZonaItem zona) const;

signals:
    // `retangulo`: the zone, in the coordinates of the view's viewport.
    void zonaClicada(const QModelIndex& indice, tarvix::ui::ZonaItem zona, const QRect& retangulo);

protected:
    bool editorEvent(QEvent* evento, QAbstractItemModel* modelo, const QStyleOptionViewItem& opcao,
                     const QModelIndex& indice) override;
    bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcao,
                   const QModelIndex& indice) override;

private:
    enum class Tipo { Caixa, Lista, Marca, Botao };
    struct Celula {
        QString rotulo;
        int papel = 0;
        int largura = 0; // box width in characters; 0: takes what is left of the row
        Tipo tipo = Tipo::Caixa;
        ZonaItem zona = ZonaItem::Nenhuma;
        bool direita = false; // numbers align right
        QStaticText estatico; // the label, laid out once
    };
    struct Posta {
        const Celula* celula;
        QRect rotulo; // relative to the panel
        QRect caixa;
    };
    struct Disposicao {
        int largura = -1;
        bool vinculo = true;
        bool reforma = true;
        std::vector<Posta> celulas;
        size_t inicioFator = 0;      // the link panel's unit/factor row: celulas from here on
        std::vector<Posta> sugestao; // laid out where that row is
        QRect item;                  // the invoice's side
        QRect painelVinc;            // pnVincula
        QRect fator;                 // Panel7: unit and factor
    };
    static QRect Painel(const QRect& item); // the panel inside the row's rectangle
    const Disposicao& Dispoe(int largura) const;
    void PintaCelula(QPainter* p, const Posta& c, const QPoint& origem, const QModelIndex& indice,
                     bool ncmDifere, const QString& sugestao = {}) const;
    QString Sugestao(const QModelIndex& indice) const;

    bool m_vinculo = true;
    bool m_reforma = true;
    FonteSugestao m_fonteSugestao;
    QSize m_tamanho;
    QFont m_fonteRotulo;
    std::vector<std::vector<Celula>> m_linhasItem;
    std::vector<std::vector<Celula>> m_linhasVinculo;
    std::vector<std::vector<Celula>> m_linhaSugestao; // one row
    mutable Disposicao m_disposicao;
};

} // namespace tarvix::ui
