/*
 * Builds the parts that the grids and search headers of the order windows are made of. Grade gives
 * a table view its own DelegadoDestaque, which reads the check state from the model whenever a
 * cell's style is prepared, so the colours follow the model's data and no copy is held here.
 * MontaCabecalho returns plain pointers in a Cabecalho; the caller must add its layout to a
 * window, which then owns the widgets. The Enter walk through the header runs on event filters
 * that live as long as the boxes they watch.
 */
#include "ui/orders/delegado_destaque.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace tarvix::ui {

// Nenhum, and a number outside the enumeration, end in a default QColor, which is invalid;
// initStyleOption takes that as the sign to leave the view's colours alone.
QColor DelegadoDestaque::Cor(app::Destaque destaque) {
    switch (destaque) {
    case app::Destaque::Valido:
        return QColor(153, 198, 142);
    case app::Destaque::Divergente:
        return QColor(231, 116, 113);
    case app::Destaque::Nenhum:
        break;
    }
    return {};
}

void DelegadoDestaque::initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const {
    // The base call comes first because it fills the background brush from the model and would
    // overwrite a colour set earlier.
    QStyledItemDelegate::initStyleOption(opcao, indice);
    const QColor cor = Cor(app::Destaque(indice.data(app::ModeloTabela::PapelDestaque).toInt()));
    if (!cor.isValid()) return;
    opcao->backgroundBrush = cor;
    // The focused row keeps its state's colour, a shade darker.
    opcao->palette.setColor(QPalette::Highlight, cor.darker(140));
    // White goes with the darkened highlight: darker(140) divides the brightness by 1.4, so the
    // green's 198 drops to 141.
    opcao->palette.setColor(QPalette::HighlightedText, Qt::white);
}

// The view has no parent yet and does not own the model, which must outlive it. Columns are read
// once here, so later changes to Colunas do not reach the view.
QTableView* Grade(app::ModeloTabela& modelo, const char* nome) {
    auto* g = new QTableView;
    g->setObjectName(QLatin1String(nome));
    g->setModel(&modelo);
    // setItemDelegate takes no ownership; the parent g is what frees the delegate.
    g->setItemDelegate(new DelegadoDestaque(g));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setAlternatingRowColors(false);
    g->setWordWrap(false);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 8);
    g->horizontalHeader()->setHighlightSections(false);
    g->horizontalHeader()->setStretchLastSection(true);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < modelo.Colunas().size(); ++c) {
        const app::ModeloTabela::Coluna& col = modelo.Colunas()[c];
        g->setColumnHidden(c, col.oculta);
        // Room for the caption and a typical value; the user may widen any column.
        const QFontMetrics fm = g->fontMetrics();
        // A column with largura 10 gets the width of ten zeros plus 12 pixels, or its caption plus
        // 14 if that is wider; a marca column is fixed at 40.
        const int largura = col.marca
                                ? 40
                                : std::max(fm.horizontalAdvance(col.titulo) + 14,
                                           fm.horizontalAdvance(QString(col.largura, QLatin1Char('0'))) + 12);
        g->setColumnWidth(c, largura);
        if (col.preenche) {
            // A filling column takes over the spare width, so the last column must stop stretching
            // or both would compete for it.
            g->horizontalHeader()->setStretchLastSection(false);
            g->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    return g;
}

namespace {

// Enter in one header box moves to the next.
class AvancaComEnter : public QObject {
public:
    // Being a child of the watched box, the filter needs no other owner; m_para is merely
    // borrowed.
    AvancaComEnter(QWidget* de, QWidget* para) : QObject(de), m_para(para) { de->installEventFilter(this); }

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(e)->key();
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
                m_para->setFocus(Qt::TabFocusReason);
                // Consuming the key keeps Enter from also pressing the dialog's default button.
                return true;
            }
        }
        return QObject::eventFilter(alvo, e);
    }

private:
    QWidget* m_para;
};

QDateEdit* CaixaData(const char* nome) {
    auto* d = new QDateEdit;
    d->setObjectName(QLatin1String(nome));
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    return d;
}

} // namespace

Cabecalho MontaCabecalho(const QString& rotuloTipo, const QStringList& tipos) {
    Cabecalho c;
    c.layout = new QHBoxLayout;
    c.layout->setContentsMargins(12, 8, 12, 4);
    c.lojas = new QComboBox;
    c.lojas->setObjectName(QStringLiteral("cbLojas"));
    c.lojas->setMinimumWidth(160);
    c.ini = CaixaData("dataIni");
    c.fin = CaixaData("dataFin");
    c.tipo = new QComboBox;
    c.tipo->setObjectName(QStringLiteral("cbTipo"));
    c.tipo->addItems(tipos);
    c.pesquisar = new QPushButton(QStringLiteral("Pesquisar"));
    c.pesquisar->setObjectName(QStringLiteral("btPesquisar"));
    // The end of the Enter walk: Enter on it searches (the window's default only while it has the focus).
    c.pesquisar->setAutoDefault(true);
    c.layout->addWidget(new QLabel(QStringLiteral("Loja:")));
    c.layout->addWidget(c.lojas);
    c.layout->addSpacing(12);
    c.layout->addWidget(new QLabel(QStringLiteral("Período:")));
    c.layout->addWidget(c.ini);
    c.layout->addWidget(new QLabel(QStringLiteral("a")));
    c.layout->addWidget(c.fin);
    c.layout->addSpacing(12);
    c.layout->addWidget(new QLabel(rotuloTipo));
    c.layout->addWidget(c.tipo);
    c.layout->addSpacing(12);
    c.layout->addWidget(c.pesquisar);
    c.layout->addStretch();
    // The chain ends at pesquisar, which gets no filter, so Enter there reaches the button itself.
    new AvancaComEnter(c.lojas, c.ini);
    new AvancaComEnter(c.ini, c.fin);
    new AvancaComEnter(c.fin, c.tipo);
    new AvancaComEnter(c.tipo, c.pesquisar);
    return c;
}

} // namespace tarvix::ui
