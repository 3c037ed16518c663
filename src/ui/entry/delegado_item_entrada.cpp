/*
 * Paints each invoice item as a panel of labelled boxes and turns clicks on its active parts into
 * a signal with the zone and its rectangle. The constructor fills tables of cells; Dispoe turns
 * them into rectangles relative to the panel and keeps the result for the next call. Painting, hit
 * testing and tool tips all use that layout and the same Sugestao test, so what is clicked matches
 * what is drawn. When a row has a suggestion, the suggestion line takes the place of the unit and
 * factor line.
 */
#include "ui/entry/delegado_item_entrada.h"

#include "app/modelo_itens_entrada.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace tarvix::ui {

using M = app::ModeloItensEntrada;

namespace {

constexpr int Margem = 6;      // inside the panel
constexpr int Espaco = 6;      // between boxes
constexpr int EntreLinhas = 4; // between rows of boxes
// Taken off each of the four sides of the view's rectangle by Painel, and added back in
// AlturaMinima.
constexpr int EntrePaineis = 3;

const QColor CorBorda(0xB8, 0xC0, 0xCC);
const QColor CorTexto(0x1F, 0x29, 0x33);
const QColor CorRotulo(0x4A, 0x55, 0x68);
const QColor CorFundoVinculo(0xEE, 0xF3, 0xFA);
const QColor CorSemProduto(0xE6, 0x7E, 0x22);
const QColor CorNcmNormal(133, 21, 199); // the label colour the desk knows
const QColor CorNcmDifere(Qt::red);
const QColor CorSugestao(0x0B, 0x5C, 0xAD);
// Negative, so it cannot be a model role; PintaCelula takes this box's text from its argument and
// not from the model.
constexpr int PapelSugestao = -1; // the box shows the row's suggestion

// Uses the application's font, as paint and the prepared labels do, so measured and drawn sizes
// agree.
QFontMetrics Metricas() {
    return QFontMetrics(QApplication::font());
}
int AlturaRotulo() {
    return Metricas().height();
}
int AlturaCaixa() {
    return Metricas().height() + 6;
}
// Label, one pixel, box and the gap below: with a font 16 pixels high, 16 + 1 + 22 + 4 = 43.
int AlturaLinha() {
    return AlturaRotulo() + 1 + AlturaCaixa() + EntreLinhas;
}

} // namespace

DelegadoItemEntrada::DelegadoItemEntrada(QObject* pai) : QStyledItemDelegate(pai) {
    using T = Tipo;
    using Z = ZonaItem;
    // The width is in digits; 0 makes the box elastic, sharing what its row has left over.
    auto caixa = [](const char* rotulo, int papel, int largura, bool direita = false) {
        return Celula{QString::fromUtf8(rotulo), papel, largura, T::Caixa, Z::Nenhuma, direita, {}};
    };
    // Has no label and its role 0 is not read: a button is recognised by its zone alone.
    auto botao = [](Z zona) { return Celula{QString(), 0, 0, T::Botao, zona, false, {}}; };
    m_linhasItem = {
        {caixa("Item", M::COD_ITEM_ENTRADA, 4, true), caixa("Código", M::CODIGO_BARRAS, 14),
         caixa("Descrição", M::DESCRICAO_NOTA, 0), caixa("NCM", M::COD_NCM, 10), caixa("CST", M::CST, 4),
         caixa("CFOP", M::CFOP_DOC, 5), caixa("UN", M::UNIDADE, 4)},
        {caixa("Qtde na Nota", M::QUANTIDADE, 9, true), caixa("Custo", M::VLR_CUSTO_LIDO, 11, true),
         caixa("Desconto", M::VLR_DESCONTO, 10, true),
         caixa("Outras Desp.", M::VLR_OUTRAS_DESPESAS, 10, true), caixa("Frete", M::VLR_FRETE, 10, true),
         caixa("Seguro", M::VLR_SEGURO, 10, true), caixa("Rateio", M::Rateio, 8, true),
         caixa("Custo Total", M::VLR_TOTAL, 11, true), caixa("Custo UN", M::VLR_CUSTO_UN, 11, true),
         caixa("Cod Est", M::COD_ESTOQUE, 4, true)},
        {caixa("Base ICMS", M::VLR_BASE_ICMS, 10, true), caixa("Alíq. ICMS", M::VLR_ALIQ_ICMS, 6, true),
         caixa("Valor ICMS", M::VLR_ICMS, 10, true), caixa("Red. Base", M::VLR_RED_BASE_ICMS, 6, true),
         botao(Z::Icms), caixa("Base ICMS ST", M::VLR_BASE_ICMS_SUB, 10, true),
         caixa("Alíq. ST", M::VLR_ALIQ_ICMS_SUB, 6, true), caixa("Valor ICMS ST", M::VLR_ICMS_SUB, 10, true),
         botao(Z::IcmsSt), caixa("Base IPI", M::VLR_BASE_IPI, 10, true),
         caixa("Alíq. IPI", M::VLR_ALIQ_IPI, 6, true), caixa("Valor IPI", M::VLR_IPI, 10, true)},
        {caixa("CST IBS/CBS", M::IBSCBS_CST, 4), caixa("cClassTrib", M::IBSCBS_CLASSE, 7),
         caixa("Base IBS/CBS", M::VLR_BASE_IBSCBS, 10, true), caixa("Alíq. IBS", M::VLR_ALIQ_IBS_UF, 6, true),
         caixa("Valor IBS", M::VLR_IBS, 10, true), caixa("Alíq. CBS", M::VLR_ALIQ_CBS, 6, true),
         caixa("Valor CBS", M::VLR_CBS, 10, true), caixa("Valor IS", M::VLR_IS, 10, true)},
    };
    // Both boxes carry the factor's zone, like the button beside them, so Dispoe can gather the
    // three into one clickable group.
    Celula unidade = caixa("Unid. Compra", M::FLG_UNIDADE_COMPRA, 5);
    unidade.zona = Z::Fator;
    Celula fator = caixa("Fator:", M::VLR_FATOR_CONV, 7, true);
    fator.zona = Z::Fator;
    Celula cfop{QStringLiteral("CFOP"), M::CFOP, 9, T::Lista, Z::Cfop, false, {}};
    m_linhasVinculo = {
        {caixa("Produto", M::COD_PROD, 7, true), caixa("Descrição do Produto", M::DESCRICAO, 0),
         botao(Z::Produto), caixa("NCM", M::COD_NCM_PROD, 10), cfop},
        {unidade, fator, botao(Z::Fator), caixa("Qtde Gravar:", M::QTDE_LANCADA, 9, true),
         caixa("UN Venda", M::FLG_UNIDADE_VENDA, 5),
         Celula{QStringLiteral("Participação"), M::Participa, 0, T::Marca, Z::Nenhuma, false, {}}},
    };
    m_linhaSugestao = {{caixa("Sugestão (F6 aceita)", PapelSugestao, 0), botao(Z::Sugestao)}};
    // Labels are laid out once here and reused for each row painted. Plain text keeps a label from
    // being read as markup.
    auto prepara = [](Celula& c) {
        c.estatico.setText(c.rotulo);
        c.estatico.setTextFormat(Qt::PlainText);
        c.estatico.prepare(QTransform(), QApplication::font());
    };
    // Works on the cells in their final tables, because copies would leave those unprepared.
    // Dispoe keeps pointers to these cells, so the tables must not grow or be replaced while a
    // layout is held.
    for (auto* grupo : {&m_linhasItem, &m_linhasVinculo, &m_linhaSugestao})
        for (auto& linha : *grupo)
            for (Celula& c : linha)
                prepara(c);
}

void DelegadoItemEntrada::DefineVinculo(bool visivel) {
    m_vinculo = visivel;
    // No panel has this width, so the next Dispoe builds the layout anew.
    m_disposicao.largura = -1;
}

void DelegadoItemEntrada::DefineReforma(bool visivel) {
    m_reforma = visivel;
    m_disposicao.largura = -1;
}

// An empty text means that the row shows its unit and factor line: the link panel is hidden, no
// source is set, the item already has a product, or the source has nothing for it. Painting,
// clicks and tips all ask here, which keeps them on the same choice.
QString DelegadoItemEntrada::Sugestao(const QModelIndex& indice) const {
    if (!m_vinculo || !m_fonteSugestao || !indice.data(M::SemProduto).toBool()) return {};
    return m_fonteSugestao(indice);
}

// Must cover what Dispoe stacks up. With lines of 43 pixels, three item lines and the link panel:
// 3 * 43 + 12 = 141, plus 2 * 43 + 8 = 94, plus 6 around the panel, 241 in all.
int DelegadoItemEntrada::AlturaMinima() const {
    // The reform's row is the last of the item's.
    const int linhasItem = int(m_linhasItem.size()) - (m_reforma ? 0 : 1);
    const int itens = linhasItem * AlturaLinha() + 2 * Margem;
    const int vinculo = int(m_linhasVinculo.size()) * AlturaLinha() + 2 * Margem - EntreLinhas;
    return itens + (m_vinculo ? vinculo : 0) + 2 * EntrePaineis;
}

// A size set from outside may enlarge the panel but not push it below the height its lines need.
QSize DelegadoItemEntrada::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(m_tamanho.width(), std::max(m_tamanho.height(), AlturaMinima()));
}

// Keeps a single layout, which suits rows of equal width: it is rebuilt only when the width or one
// of the two flags changes. The returned reference is to that one object, so a later call with
// another width overwrites what the caller holds.
const DelegadoItemEntrada::Disposicao& DelegadoItemEntrada::Dispoe(int largura) const {
    Disposicao& d = m_disposicao;
    if (d.largura == largura && d.vinculo == m_vinculo && d.reforma == m_reforma) return d;
    d = Disposicao{};
    d.largura = largura;
    d.vinculo = m_vinculo;
    d.reforma = m_reforma;
    const QFontMetrics fm = Metricas();
    // Boxes hold mostly digits, wider than the average character.
    const int media = fm.horizontalAdvance(QLatin1Char('0'));
    const int hCaixa = AlturaCaixa();
    const int hRotulo = AlturaRotulo();

    // A box is never narrower than its label. With digits of 7 pixels and boxes 22 high, the CFOP
    // list of 9 digits needs 9 * 7 + 8 + 22 = 93, the last 22 being its arrow.
    auto larguraDe = [&](const Celula& c) {
        const int rotulo = fm.horizontalAdvance(c.rotulo);
        switch (c.tipo) {
        case Tipo::Botao:
            return hCaixa;
        case Tipo::Marca:
            return std::max(rotulo, hCaixa);
        case Tipo::Caixa:
        case Tipo::Lista:
            break;
        }
        return std::max(rotulo, c.largura * media + 8 + (c.tipo == Tipo::Lista ? hCaixa : 0));
    };
    // Rows [de, ate) of `grupo`, from `topo` down.
    auto linhas = [&](const std::vector<std::vector<Celula>>& grupo, size_t de, size_t ate, int esquerda,
                      int direita, int topo, std::vector<Posta>& postas) {
        for (size_t l = de; l < ate; ++l) {
            const std::vector<Celula>& linha = grupo[l];
            int fixo = 0, elasticas = 0;
            for (const Celula& c : linha) {
                // Buttons and marks also have width 0 in the tables but a size of their own, so
                // the type has to be tested as well.
                const bool elastica = c.largura == 0 && c.tipo != Tipo::Botao && c.tipo != Tipo::Marca;
                if (elastica)
                    ++elasticas;
                else
                    fixo += larguraDe(c);
            }
            fixo += Espaco * int(linha.size() - 1);
            // From 10 to 994 with 484 pixels fixed, one elastic box gets 984 - 484 = 500. The
            // inner max avoids dividing by zero in a row without elastic boxes, and 60 keeps such
            // a box visible in a narrow window, even if the row then runs past the right edge.
            const int sobra = std::max(60, (direita - esquerda - fixo) / std::max(1, elasticas));
            int x = esquerda;
            for (const Celula& c : linha) {
                const bool elastica = c.largura == 0 && c.tipo != Tipo::Botao && c.tipo != Tipo::Marca;
                const int w = elastica ? sobra : larguraDe(c);
                postas.push_back({&c, QRect(x, topo, w, hRotulo), QRect(x, topo + hRotulo + 1, w, hCaixa)});
                x += w + Espaco;
            }
            topo += AlturaLinha();
        }
        return topo;
    };

    const int h = AlturaLinha();
    const size_t linhasItem = m_linhasItem.size() - (m_reforma ? 0 : 1);
    // Each line's height includes the gap below it, so the gap after the last line is taken off
    // again.
    d.item = QRect(0, 0, largura, int(linhasItem) * h + 2 * Margem - EntreLinhas);
    // The 4 extra pixels on the left leave room for the stripe that paint draws on items without
    // product.
    linhas(m_linhasItem, 0, linhasItem, Margem + 4, largura - Margem, Margem, d.celulas);
    if (m_vinculo) {
        d.painelVinc = QRect(Margem, d.item.bottom() + 1, largura - 2 * Margem,
                             int(m_linhasVinculo.size()) * h + 2 * Margem - EntreLinhas);
        const int esquerda = d.painelVinc.left() + Margem, direita = d.painelVinc.right() - Margem;
        // The top returned after the first link line serves both the factor line and the
        // suggestion line, which lie in the same place and are never drawn together.
        const int topo =
            linhas(m_linhasVinculo, 0, 1, esquerda, direita, d.painelVinc.top() + Margem, d.celulas);
        // Index of the first cell of the factor line. Without the reform's line there are 7 + 10 +
        // 12 = 29 item cells and 5 in the first link line, so it is 34; with a suggestion, paint
        // and Zona stop there.
        d.inicioFator = d.celulas.size();
        linhas(m_linhasVinculo, 1, m_linhasVinculo.size(), esquerda, direita, topo, d.celulas);
        linhas(m_linhaSugestao, 0, 1, esquerda, direita, topo, d.sugestao);
        for (const Posta& p : d.celulas)
            if (p.celula->zona == ZonaItem::Fator) d.fator |= p.rotulo.united(p.caixa);
        // Grown a little so that the dashed frame does not touch the boxes; the margin is
        // clickable too.
        d.fator.adjust(-3, -2, 3, 2);
    }
    return d;
}

// The one place that goes from the view's rectangle to the panel; painting and hit testing both
// start from it, and the layout's width is this panel's width.
QRect DelegadoItemEntrada::Painel(const QRect& item) {
    return item.adjusted(EntrePaineis, EntrePaineis, -EntrePaineis, -EntrePaineis);
}

// The suggestion and factor lines overlap, so only the one being shown is tested, and before the
// other cells. The factor group answers as a whole, gaps included, and its rectangle is null while
// the link panel is hidden. Elsewhere a label counts as part of its box.
ZonaItem DelegadoItemEntrada::Zona(const QRect& item, const QPoint& ponto, bool comSugestao) const {
    const QRect painel = Painel(item);
    const Disposicao& d = Dispoe(painel.width());
    const QPoint rel = ponto - painel.topLeft();
    if (comSugestao) {
        for (const Posta& p : d.sugestao)
            if (p.celula->zona != ZonaItem::Nenhuma && p.rotulo.united(p.caixa).contains(rel))
                return p.celula->zona;
    } else if (!d.fator.isNull() && d.fator.contains(rel)) {
        return ZonaItem::Fator;
    }
    const size_t ate = comSugestao ? d.inicioFator : d.celulas.size();
    for (size_t k = 0; k < ate; ++k) {
        const Posta& p = d.celulas[k];
        if (p.celula->zona != ZonaItem::Nenhuma && p.rotulo.united(p.caixa).contains(rel))
            return p.celula->zona;
    }
    return ZonaItem::Nenhuma;
}

// Gives the rectangle in the coordinates of `item`, as an anchor for whatever the click opens: the
// whole group for the factor, otherwise the first box with that zone, without its label. A zone
// that is not laid out gives an empty rectangle.
QRect DelegadoItemEntrada::RetanguloZona(const QRect& item, ZonaItem zona) const {
    const QRect painel = Painel(item);
    const Disposicao& d = Dispoe(painel.width());
    if (zona == ZonaItem::Fator) return d.fator.translated(painel.topLeft());
    for (const auto* postas : {&d.celulas, &d.sugestao})
        for (const Posta& p : *postas)
            if (p.celula->zona == zona) return p.caixa.translated(painel.topLeft());
    return {};
}

bool DelegadoItemEntrada::helpEvent(QHelpEvent* evento, QAbstractItemView* vista,
                                    const QStyleOptionViewItem& opcao, const QModelIndex& indice) {
    // The suggestion's reasons run long: the whole text in the tip.
    const QString sugestao = evento->type() == QEvent::ToolTip ? Sugestao(indice) : QString();
    if (!sugestao.isEmpty()) {
        const QRect painel = Painel(opcao.rect);
        const QPoint rel = evento->pos() - painel.topLeft();
        for (const Posta& p : Dispoe(painel.width()).sugestao)
            if (p.celula->papel == PapelSugestao && p.caixa.contains(rel)) {
                QToolTip::showText(evento->globalPos(), sugestao, vista);
                return true;
            }
    }
    return QStyledItemDelegate::helpEvent(evento, vista, opcao, indice);
}

bool DelegadoItemEntrada::editorEvent(QEvent* evento, QAbstractItemModel* modelo,
                                      const QStyleOptionViewItem& opcao, const QModelIndex& indice) {
    if (evento->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(evento);
        if (m->button() == Qt::LeftButton) {
            // Acts on the release of the left button. Whether the row has a suggestion is passed
            // along because it decides which of the two overlapping lines was under the mouse.
            const ZonaItem zona = Zona(opcao.rect, m->position().toPoint(), !Sugestao(indice).isEmpty());
            if (zona != ZonaItem::Nenhuma) {
                emit zonaClicada(indice, zona, RetanguloZona(opcao.rect, zona));
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(evento, modelo, opcao, indice);
}

// `o` is the panel's top left corner, which moves the stored rectangles to where the row is drawn.
// `sugestao` is needed only for the suggestion's box; the other boxes read their value from the
// model by role.
void DelegadoItemEntrada::PintaCelula(QPainter* p, const Posta& c, const QPoint& o, const QModelIndex& indice,
                                      bool ncmDifere, const QString& sugestao) const {
    const Celula& cel = *c.celula;
    const QRect rotulo = c.rotulo.translated(o);
    const QRect caixa = c.caixa.translated(o);
    if (!cel.rotulo.isEmpty()) {
        QColor cor = CorRotulo;
        if (cel.papel == M::COD_NCM_PROD) cor = ncmDifere ? CorNcmDifere : CorNcmNormal;
        if (cel.papel == PapelSugestao) cor = CorSugestao;
        p->setPen(cor);
        p->drawStaticText(rotulo.left(),
                          rotulo.top() + (rotulo.height() - int(cel.estatico.size().height())) / 2,
                          cel.estatico);
    }
    switch (cel.tipo) {
    case Tipo::Marca: {
        QStyleOptionButton marca;
        // A square of 14 pixels, centred on the height of the box.
        marca.rect = QRect(caixa.left(), caixa.center().y() - 7, 14, 14);
        marca.state =
            QStyle::State_ReadOnly | (indice.data(cel.papel).toBool() ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &marca, p);
        return;
    }
    case Tipo::Botao: {
        QPainterPath forma;
        forma.addRoundedRect(QRectF(caixa).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p->fillPath(forma, QColor(0xE4, 0xEA, 0xF2));
        p->setPen(CorBorda);
        p->drawPath(forma);
        p->setPen(QPen(CorTexto, 1.6));
        if (cel.zona == ZonaItem::Produto) {
            // A magnifier: the product search.
            const QPointF c0 = QPointF(caixa.center()) + QPointF(-2, -2);
            const qreal r = caixa.height() / 5.0;
            p->drawEllipse(c0, r, r);
            p->drawLine(c0 + QPointF(r * 0.7, r * 0.7), c0 + QPointF(r * 1.9, r * 1.9));
        } else if (cel.zona == ZonaItem::Sugestao) {
            // A tick: accept.
            const QRectF r = QRectF(caixa).adjusted(caixa.width() * 0.28, caixa.height() * 0.3,
                                                    -caixa.width() * 0.28, -caixa.height() * 0.3);
            p->setPen(QPen(CorSugestao, 2));
            p->drawPolyline(QPolygonF{
                {r.left(), r.center().y()}, {r.left() + r.width() * 0.4, r.bottom()}, {r.right(), r.top()}});
        } else {
            p->drawText(caixa, Qt::AlignCenter, QStringLiteral("…"));
        }
        return;
    }
    case Tipo::Caixa:
    case Tipo::Lista:
        break;
    }
    p->fillRect(caixa, Qt::white);
    p->setPen(CorBorda);
    // A one-pixel outline is drawn one pixel beyond the rectangle's right and bottom, so both are
    // pulled in by one.
    p->drawRect(caixa.adjusted(0, 0, -1, -1));
    QRect texto = caixa.adjusted(4, 0, -4, 0);
    if (cel.tipo == Tipo::Lista) {
        // A square at the right end: for a box ending at pixel 109 and 22 high it covers 88 to
        // 109, and the text is then cut off before it.
        const QRect seta(caixa.right() - caixa.height() + 1, caixa.top(), caixa.height(), caixa.height());
        p->fillRect(seta.adjusted(1, 1, -1, -1), QColor(0xE4, 0xEA, 0xF2));
        QStyleOption o;
        o.rect = seta.adjusted(4, 4, -4, -4);
        o.palette.setColor(QPalette::ButtonText, CorTexto);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, p);
        texto.setRight(seta.left() - 2);
    }
    p->setPen(cel.papel == PapelSugestao ? CorSugestao : CorTexto);
    const QString valor = cel.papel == PapelSugestao ? sugestao : indice.data(cel.papel).toString();
    // Only the descriptions run long; other boxes clip (eliding lays the text out twice).
    p->drawText(texto, (cel.direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                cel.largura == 0 ? p->fontMetrics().elidedText(valor, Qt::ElideRight, texto.width()) : valor);
}

// The order is what keeps everything visible: backgrounds, then cells, then the outline, and last
// the stripe. The view shares one painter among its rows, so its state is saved and restored
// around them.
void DelegadoItemEntrada::paint(QPainter* p, const QStyleOptionViewItem& opcao,
                                const QModelIndex& indice) const {
    const QRect painel = Painel(opcao.rect);
    const Disposicao& d = Dispoe(painel.width());
    const QPoint o = painel.topLeft();
    p->save();
    p->setFont(QApplication::font());
    p->fillRect(painel, Qt::white);
    if (m_vinculo) {
        p->fillRect(d.painelVinc.translated(o), CorFundoVinculo);
        p->setPen(CorBorda);
        p->drawRect(d.painelVinc.translated(o).adjusted(0, 0, -1, -1));
    }
    const bool ncmDifere = indice.data(M::CorNcmProduto).toInt() == int(app::CorNcm::Difere);
    // Without product the unit and factor are empty: the suggestion takes their row.
    const QString sugestao = Sugestao(indice);
    const size_t ate = sugestao.isEmpty() ? d.celulas.size() : d.inicioFator;
    // The dashed frame belongs to the factor line and is left out when the suggestion covers that
    // line.
    if (m_vinculo && sugestao.isEmpty()) {
        p->setPen(QPen(CorBorda, 1, Qt::DashLine));
        p->drawRoundedRect(d.fator.translated(o), 3, 3);
    }
    for (size_t k = 0; k < ate; ++k)
        PintaCelula(p, d.celulas[k], o, indice, ncmDifere);
    if (!sugestao.isEmpty())
        for (const Posta& c : d.sugestao)
            PintaCelula(p, c, o, indice, ncmDifere, sugestao);
    const bool selecionado = opcao.state & QStyle::State_Selected;
    p->setPen(QPen(selecionado ? opcao.palette.color(QPalette::Highlight) : CorBorda, selecionado ? 2 : 1));
    p->drawRect(QRectF(painel).adjusted(0.5, 0.5, -0.5, -0.5));
    // Items still without product are marked along their left edge.
    if (indice.data(M::SemProduto).toBool())
        p->fillRect(QRect(o + QPoint(2, 2), QSize(4, painel.height() - 4)), CorSemProduto);
    p->restore();
}

} // namespace tarvix::ui
