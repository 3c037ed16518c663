#include "ui/principal/pagina_notas.h"

#include "app/modelo_notas.h"
#include "ui/principal/delegado_situacao.h"

#include <algorithm>

#include <QButtonGroup>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace tarvix::ui {

namespace {
const QColor CorSelecao(0x2B, 0x5F, 0xA8);
const QColor CorTextoSelecao(Qt::white);

QDateEdit* EdicaoData(QWidget* pai, const QString& nome) {
    auto* d = new QDateEdit(pai);
    d->setObjectName(nome);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    d->setMinimumWidth(110);
    return d;
}
} // namespace

PaginaNotas::PaginaNotas(app::VisaoNotas& visao, QWidget* parent) : QWidget(parent), m_visao(visao) {
    const bool pendentes = visao.pagina() == app::VisaoNotas::Pagina::Pendentes;
    const QString sufixo = pendentes ? QStringLiteral("Pend") : QStringLiteral("Imp");

    auto* grupo = new QGroupBox(QStringLiteral(" Período "), this);
    grupo->setObjectName(pendentes ? QStringLiteral("RadioGroup1") : QStringLiteral("RadioGroup2"));
    auto* lr = new QHBoxLayout(grupo);
    m_periodo = new QButtonGroup(grupo);
    const char* itens[] = {"1 semana", "1 mês", "3 meses", "6 meses", "12 meses"};
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(itens[i]), grupo);
        m_periodo->addButton(r, i);
        lr->addWidget(r);
    }
    connect(m_periodo, &QButtonGroup::idClicked, this, &PaginaNotas::periodoEscolhido);

    auto* datas = new QGroupBox(QStringLiteral(" Período "), this);
    auto* ld = new QHBoxLayout(datas);
    m_inicio = EdicaoData(datas, QStringLiteral("dtIni") + sufixo);
    m_fim = EdicaoData(datas, QStringLiteral("dtFin") + sufixo);
    m_pesquisar = new QPushButton(QStringLiteral("Pesquisar"), datas);
    m_pesquisar->setObjectName(QStringLiteral("btPesquisar") + sufixo);
    m_pesquisar->setDefault(true); // drawn as the one Enter presses
    ld->addWidget(m_inicio);
    ld->addWidget(new QLabel(QStringLiteral("até"), datas));
    ld->addWidget(m_fim);
    ld->addWidget(m_pesquisar);
    for (QWidget* w : std::initializer_list<QWidget*>{m_inicio, m_fim, m_pesquisar})
        w->installEventFilter(this);
    connect(m_inicio, &QDateEdit::editingFinished, this, [this] { emit inicioEditado(m_inicio->date()); });
    connect(m_fim, &QDateEdit::editingFinished, this, [this] { emit fimEditado(m_fim->date()); });
    connect(m_pesquisar, &QPushButton::clicked, this, [this] {
        // The twin page gets these dates first, as leaving the edits would do.
        emit inicioEditado(m_inicio->date());
        emit fimEditado(m_fim->date());
        emit pesquisa(m_inicio->date(), m_fim->date());
    });

    m_grade = new QTreeView(this);
    m_grade->setObjectName(pendentes ? QStringLiteral("cxGrid1") : QStringLiteral("cxGrid2"));
    m_grade->setModel(&visao);
    m_grade->setUniformRowHeights(true);
    m_grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grade->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grade->setExpandsOnDoubleClick(true);
    m_grade->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grade->setSortingEnabled(true);
    m_grade->sortByColumn(app::ModeloNotas::Data, Qt::DescendingOrder);
    m_grade->header()->setMinimumHeight(25);
    m_grade->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_grade->setItemDelegateForColumn(app::ModeloNotas::ArquivoXml, new DelegadoSituacao(m_grade));
    // An item rule of a style sheet drops the style's own selection drawing: the selected row names its
    // colours.
    m_grade->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid #E3E6EC; }"
                                          "QTreeView::item:selected { background: %1; color: %2; }")
                               .arg(CorSelecao.name(), CorTextoSelecao.name()));
    m_grade->hideColumn(app::ModeloNotas::Loja); // the grouping column
    m_grade->hideColumn(app::ModeloNotas::Autonum);
    m_grade->hideColumn(pendentes ? app::ModeloNotas::Entrada : app::ModeloNotas::Nsu);
    // A group opened shows names the fit of the collapsed list never saw.
    connect(m_grade, &QTreeView::expanded, this, &PaginaNotas::AjustaColunas);
    connect(m_grade, &QTreeView::doubleClicked, this, &PaginaNotas::notaEscolhida);
    m_grade->installEventFilter(this);

    auto* topo = new QHBoxLayout;
    topo->addWidget(grupo, 3);
    topo->addWidget(datas, 2);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(8, 8, 8, 8);
    l->addLayout(topo);
    l->addWidget(m_grade, 1);
}

// An item without a button leaves the radio choice as it was. Setting the dates does not emit
// editingFinished, so nothing goes back to the owner.
void PaginaNotas::MostraPeriodo(int item, const QDate& de, const QDate& ate) {
    if (QAbstractButton* b = m_periodo->button(item)) b->setChecked(true);
    m_inicio->setDate(de);
    m_fim->setDate(ate);
}

void PaginaNotas::AjustaGrade(bool chaveVisivel, bool expande) {
    m_grade->setColumnHidden(app::ModeloNotas::Chave, !chaveVisivel);
    // A store row reads across the whole grid.
    for (int i = 0, n = m_visao.rowCount(); i < n; ++i)
        m_grade->setFirstColumnSpanned(i, QModelIndex(), true);
    if (expande) m_grade->expandAll();
    AjustaColunas();
}

void PaginaNotas::AjustaColunas() {
    // Best fit, then a little air (little: with the side menu open whole supplier names must fit). Collapsed
    // store groups show no invoice to fit, so each column is at least as wide as a typical value of its own
    // (the date under its group's indentation and branch mark).
    const QFontMetrics fm = m_grade->fontMetrics();
    auto tipico = [&](int c) {
        switch (c) {
        case app::ModeloNotas::Data:
            return fm.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + m_grade->indentation() + 12;
        case app::ModeloNotas::Fornecedor:
            return fm.horizontalAdvance(QLatin1Char('M')) * 17;
        case app::ModeloNotas::Numero:
        case app::ModeloNotas::Nsu:
            return fm.horizontalAdvance(QStringLiteral("0000000"));
        case app::ModeloNotas::Valor:
            return fm.horizontalAdvance(QStringLiteral("R$000.000,00"));
        case app::ModeloNotas::ArquivoXml:
            return fm.horizontalAdvance(QStringLiteral("Indisponível"));
        case app::ModeloNotas::Chave:
            return fm.horizontalAdvance(QString(44, QLatin1Char('0')));
        default:
            return 0;
        }
    };
    for (int c = 0; c < app::ModeloNotas::NColunas; ++c) {
        if (m_grade->isColumnHidden(c)) continue;
        m_grade->resizeColumnToContents(c);
        m_grade->setColumnWidth(c, std::max(m_grade->columnWidth(c), tipico(c)) + 8);
    }
}

bool PaginaNotas::eventFilter(QObject* alvo, QEvent* evento) {
    // Enter moves on: start date to end date, end date to "Pesquisar".
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // Enter on the grid opens its row, as the double-click does.
            if (alvo == m_grade) {
                if (m_grade->currentIndex().isValid()) emit notaEscolhida(m_grade->currentIndex());
                return true;
            }
            if (alvo == m_inicio) m_fim->setFocus();
            if (alvo == m_fim) m_pesquisar->setFocus();
            // A page is no dialog: its button does not take Enter by itself.
            if (alvo == m_pesquisar) m_pesquisar->click();
            return alvo == m_inicio || alvo == m_fim || alvo == m_pesquisar;
        }
    }
    return QWidget::eventFilter(alvo, evento);
}

} // namespace tarvix::ui
