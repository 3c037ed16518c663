/*
 * Draws the dashboard: a panel with store, server and distribution state, the notice of cancelled
 * invoices, and a pie and a bar chart. The constructor fills the panel at once, while the charts
 * stay empty until MostraGraficos is called, which rebuilds both from the controller's Resumo. The
 * pie's rotation and zoom are kept in the controller's EstadoPizza, not in the chart, so
 * aplicaPizza can restore them after a rebuild. Buttons and the store box call the controller
 * directly, and new panel or server state enters through the Mostra methods.
 */
#include "ui/principal/dashboard.h"

#include "app/controle_principal.h"
#include "ui/principal/aviso_canceladas.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QValueAxis>

namespace tarvix::ui {

namespace {
// The view takes ownership of the chart and pai owns the view, so the returned pointer needs no
// deleting.
QChartView* Grafico(QWidget* pai, const QString& nome, const QString& titulo) {
    auto* c = new QChart;
    c->setTitle(titulo);
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->setAlignment(Qt::AlignTop);
    c->setBackgroundRoundness(6);
    auto* v = new QChartView(c, pai);
    v->setObjectName(nome);
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumHeight(300);
    return v;
}

// The radius of 8 is half of the label's fixed 16 pixels, which turns the square into a circle;
// the two sizes must change together.
void Circulo(QLabel* l, bool verde) {
    l->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #555; border-radius: 8px;")
                         .arg(verde ? QStringLiteral("#1FA33A") : QStringLiteral("#D62828")));
}
} // namespace

Dashboard::Dashboard(app::ControlePrincipal& controle, QWidget* parent)
    : QWidget(parent), m_controle(controle) {
    auto* painel = new QFrame(this);
    painel->setObjectName(QStringLiteral("Panel6"));
    painel->setStyleSheet(
        QStringLiteral("#Panel6 { background: white; border: 1px solid #D5DAE3; border-radius: 6px; }"));
    auto* rotuloLoja = new QLabel(QStringLiteral("Loja"), painel);
    m_lojas = new QComboBox(painel);
    m_lojas->setObjectName(QStringLiteral("cbLojas"));
    m_lojas->setMinimumWidth(160);
    const bool multi = controle.MultiLoja();
    // Filling an empty box selects its first entry and emits currentTextChanged; EscolheLoja is
    // connected further down, so this does not count as a choice of store.
    m_lojas->addItems(controle.Lojas());
    // With a single store the box is still filled but hidden along with its caption.
    rotuloLoja->setVisible(multi);
    m_lojas->setVisible(multi);
    m_circulo = new QLabel(painel);
    m_circulo->setObjectName(QStringLiteral("Shape2"));
    m_circulo->setFixedSize(16, 16);
    m_servidor = new QPushButton(painel);
    m_servidor->setObjectName(QStringLiteral("btProcurarServidor"));
    m_servidor->setFlat(true);
    m_servidor->setCursor(Qt::PointingHandCursor);
    m_nsu = new QLabel(painel);
    m_nsu->setObjectName(QStringLiteral("lbNSU"));
    m_distribuicao = new QLabel(painel);
    m_distribuicao->setObjectName(QStringLiteral("lbDist"));
    m_cnpj = new QLabel(painel);
    m_cnpj->setObjectName(QStringLiteral("lbCNPJ"));
    m_cnpj->hide();
    m_dist = new QPushButton(QStringLiteral("Realizar Distribuição"), painel);
    m_dist->setObjectName(QStringLiteral("btDist"));
    m_manifest = new QPushButton(QStringLiteral("Manifestar Ciência"), painel);
    m_manifest->setObjectName(QStringLiteral("btManifest"));

    auto* lp = new QGridLayout(painel);
    lp->setContentsMargins(14, 10, 14, 10);
    lp->setHorizontalSpacing(14);
    lp->addWidget(rotuloLoja, 0, 0);
    lp->addWidget(m_lojas, 0, 1);
    auto* servidor = new QHBoxLayout;
    servidor->addWidget(m_circulo);
    servidor->addWidget(m_servidor);
    servidor->addStretch();
    lp->addLayout(servidor, 0, 2, 1, 2);
    lp->addWidget(m_nsu, 1, 0, 1, 2);
    lp->addWidget(m_distribuicao, 1, 2);
    lp->addWidget(m_dist, 0, 4);
    lp->addWidget(m_manifest, 1, 4);
    // Column 3 takes the spare width and so pushes the two buttons in column 4 to the right edge.
    lp->setColumnStretch(3, 1);

    m_pizza = Grafico(this, QStringLiteral("Chart2"), QStringLiteral("Status das Notas de Entrada"));
    m_barras = Grafico(this, QStringLiteral("Chart1"), QStringLiteral("Principais Fornecedores"));
    // Mouse events of a chart view arrive at its viewport, so a filter on the view itself would
    // miss the clicks.
    m_pizza->viewport()->installEventFilter(this);
    m_pizza->setToolTip(QStringLiteral("Clique: gira o gráfico; botão direito: aproxima ou afasta"));
    auto* graficos = new QHBoxLayout;
    graficos->addWidget(m_pizza, 1);
    graficos->addWidget(m_barras, 1);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(10, 10, 10, 10);
    l->addWidget(painel);
    l->addWidget(new AvisoCanceladas(controle, this));
    l->addLayout(graficos, 1);

    MostraPainel(controle.Painel());
    MostraServidor(controle.Servidor());
    connect(m_lojas, &QComboBox::currentTextChanged, &controle, &app::ControlePrincipal::EscolheLoja);
    connect(m_dist, &QPushButton::clicked, &controle, &app::ControlePrincipal::RealizaDistribuicao);
    connect(m_manifest, &QPushButton::clicked, &controle, &app::ControlePrincipal::ManifestaCiencia);
    // The lambda supplies the argument; connected directly, the slot would receive the clicked
    // signal's checked flag, which is false for this button.
    connect(m_servidor, &QPushButton::clicked, &controle, [&controle] { controle.VerificaServidor(true); });
}

void Dashboard::MostraPainel(const app::PainelLoja& painel) {
    m_nsu->setText(painel.LegendaNsu());
    m_distribuicao->setText(painel.LegendaDistribuicao());
    m_cnpj->setText(painel.cnpj);
}

void Dashboard::MostraServidor(const app::EstadoServidor& servidor) {
    Circulo(m_circulo, servidor.online);
    m_servidor->setText(servidor.Legenda());
}

void Dashboard::MostraGraficos() {
    const app::ResumoNotas& r = m_controle.Resumo();
    QChart* pizza = m_pizza->chart();
    // This deletes the old series, so m_serieSituacao dangles until the next line replaces it.
    pizza->removeAllSeries();
    m_serieSituacao = new QPieSeries;
    const std::vector<app::FatiaResumo> fatias = r.FatiasSituacao();
    for (const app::FatiaResumo& f : fatias) {
        // The count on the slice, the name in the legend.
        QPieSlice* fatia = m_serieSituacao->append(QString::number(f.valor), f.valor);
        // An empty slice has no area, and its "0" would lie over its neighbours; its name still
        // appears in the legend.
        fatia->setLabelVisible(f.valor > 0);
        fatia->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        fatia->setLabelColor(Qt::white);
        QFont fonte = fatia->labelFont();
        fonte.setBold(true);
        fatia->setLabelFont(fonte);
    }
    pizza->addSeries(m_serieSituacao);
    // The markers exist only after addSeries and take the slice labels, here the counts, so the
    // names must be written over them at this point. Markers follow the slice order, which lets
    // one index serve both lists.
    const QList<QLegendMarker*> marcas = pizza->legend()->markers(m_serieSituacao);
    for (int i = 0; i < int(marcas.size()) && i < int(fatias.size()); ++i)
        marcas[i]->setLabel(fatias[size_t(i)].nome);
    pizza->setTitle(r.TituloSituacao());
    // A new series starts with default angles and size; this brings back the user's rotation and
    // zoom.
    aplicaPizza();

    QChart* barras = m_barras->chart();
    barras->removeAllSeries();
    // removeAllSeries leaves the axes in place, and another pair would pile up at each refresh.
    // The loop runs over a copy of the list, so removing inside it is fine.
    for (QAbstractAxis* eixo : barras->axes()) {
        barras->removeAxis(eixo);
        // removeAxis hands ownership back to the caller, hence the delete.
        delete eixo;
    }
    // One set per issuer: one colour per bar, the names in the legend.
    auto* serie = new QBarSeries;
    // Tracks the tallest bar for the axis range; it stays 0 when there are no suppliers.
    int maior = 0;
    for (const data::TContagemForn& f : r.fornecedores) {
        auto* barra = new QBarSet(app::RotuloFornecedor(f.xml_nome));
        *barra << f.contagem;
        barra->setLabelColor(QColor(0x20, 0x20, 0x20));
        serie->append(barra);
        maior = qMax(maior, f.contagem);
    }
    serie->setLabelsVisible(true);
    // One category holds every bar: they take the plot's width instead of half of it.
    serie->setBarWidth(0.92);
    serie->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    barras->addSeries(serie);
    auto* x = new QBarCategoryAxis;
    // Each set holds one value, so a single category is enough; its text is empty because the
    // legend carries the names.
    x->append(QString());
    x->setLabelsVisible(false);
    // An axis has to belong to the chart before a series can be attached to it.
    barras->addAxis(x, Qt::AlignBottom);
    serie->attachAxis(x);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("Qtde Notas"));
    y->setLabelFormat(QStringLiteral("%d"));
    barras->addAxis(y, Qt::AlignLeft);
    serie->attachAxis(y);
    // After attaching: attaching takes the series' own range. Room above the tallest bar for its value.
    const int topo = qMax(2, maior + 1 + maior / 6);
    // A highest count of 5 gives 6 and one of 12 gives 12 + 1 + 2 = 15; with no invoices the floor
    // of 2 keeps the axis from collapsing.
    y->setRange(0, topo);
    // Up to 10, topo + 1 ticks put the step at exactly 1, so the "%d" labels do not repeat: a top
    // of 6 has 7 ticks, 0 to 6. Above that, applyNiceNumbers may widen the range and change the
    // tick count.
    if (topo <= 10)
        y->setTickCount(topo + 1); // one tick per invoice
    else
        y->applyNiceNumbers();
    barras->legend()->setVisible(true);
    barras->legend()->setAlignment(Qt::AlignRight);
    QFont fonteLegenda = m_barras->font();
    fonteLegenda.setPointSizeF(fonteLegenda.pointSizeF() * 0.8);
    barras->legend()->setFont(fonteLegenda);
    // Room for the longest name (20 characters at most), so the legend does not cut it.
    int largura = 0;
    // Measured with the reduced font the legend really uses; the view's own font would give too
    // wide a result.
    const QFontMetrics medidas(fonteLegenda);
    for (QBarSet* b : serie->barSets())
        largura = qMax(largura, medidas.horizontalAdvance(b->label()));
    // The extra 40 pixels leave space for the colour marker and margins beside the text.
    barras->legend()->setMinimumWidth(largura + 40);
    barras->setTitle(r.TituloFornecedores());
}

void Dashboard::aplicaPizza() {
    // Without a series there is nothing to turn; a click that comes before the first
    // MostraGraficos ends here.
    if (!m_serieSituacao) return;
    const app::EstadoPizza& p = m_controle.Pizza();
    m_serieSituacao->setPieStartAngle(p.rotacao);
    // The end stays a full turn after the start, so a rotation of 30 runs from 30 to 430 - 40 =
    // 390 and the pie remains closed.
    m_serieSituacao->setPieEndAngle(p.rotacao + 360);
    // The size is a share of the plot area: zoom 100 gives 0.7, and zoom 150 would give 1.05 and
    // is cut to 1.0, the largest that fits.
    m_serieSituacao->setPieSize(qMin(1.0, 0.7 * p.zoom / 100.0));
}

bool Dashboard::eventFilter(QObject* alvo, QEvent* evento) {
    if (alvo == m_pizza->viewport() && evento->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton botao = static_cast<QMouseEvent*>(evento)->button();
        // The click changes the controller's state first; aplicaPizza then reads it back, so the
        // chart and the stored state agree.
        if (botao == Qt::LeftButton) m_controle.Pizza().Gira();
        if (botao == Qt::RightButton) m_controle.Pizza().MudaZoom();
        aplicaPizza();
        // Left and right presses are consumed here; other buttons go on to the chart view.
        return botao == Qt::LeftButton || botao == Qt::RightButton;
    }
    return QWidget::eventFilter(alvo, evento);
}

} // namespace tarvix::ui
