/*
 * Runs the window in which one NF-e is examined, its items are completed, and the invoice is
 * recorded or updated. The controller holds the invoice and its rules: user actions go to it as
 * commands run through Executa, or leave as signals that ask for an editor. Its own signals come
 * back to refresh the screen, where AtualizaTela copies the current state into the widgets. The
 * items are painted by a delegate in one list, whose panels AjustaPaineis sizes to the viewport. A
 * load starts in one of the Abre functions and passes through Carrega, which shows the window
 * first and closes it again if the load fails.
 */
#include "ui/entry/janela_entrada.h"

#include "app/controle_sugestoes.h"
#include "app/sessao.h"
#include "common/erro.h"
#include "ui/comum/comando.h"
#include "ui/danfe/danfe_impressao.h"
#include "ui/editors/sugestoes_entrada.h"
#include "ui/entry/campos_entrada.h"
#include "ui/entry/delegado_item_entrada.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvix::ui {

using app::PaginaDados;

namespace {

// Title handed to the command runner. As window title it lasts only until AtualizaTela, called at
// the end of the constructor, puts the controller's own title there.
const QString Titulo = QStringLiteral("Tarvix NFE");

// Changes a copy of the widget's palette, so its other colours stay. Buttons draw their text with
// ButtonText and labels with WindowText; setting both lets one function serve either.
void Pinta(QWidget* w, const QColor& cor) {
    QPalette p = w->palette();
    p.setColor(QPalette::ButtonText, cor);
    p.setColor(QPalette::WindowText, cor);
    w->setPalette(p);
}

QColor CorIndicador(bool verde) {
    return verde ? QColor(0x1B, 0x7F, 0x2A) : QColor(0xC0, 0x1B, 0x1B);
}

} // namespace

// The controller, the delegate and the suggestions are children of the window, which deletes them.
// m_sugestoes is built from *m_controle, and members are initialised in the order the class
// declares them, so m_controle has to be declared first. The builders create the widgets that
// AtualizaTela writes to, which is why that call comes last.
JanelaEntrada::JanelaEntrada(app::Sessao& sessao, QWidget* pai)
    : QWidget(pai, Qt::Window), m_sessao(sessao), m_controle(new app::ControleEntrada(sessao, this)),
      m_delegado(new DelegadoItemEntrada(this)), m_sugestoes(new app::ControleSugestoes(*m_controle, this)) {
    setObjectName(QStringLiteral("fmGravaNFE"));
    setWindowTitle(Titulo);
    // The window is still hidden, and Qt holds back the resize event of a hidden widget until it
    // is shown. resizeEvent, which moves m_aguarde, therefore first runs when that panel exists.
    resize(1280, 820);

    auto* topo = new QHBoxLayout;
    m_loja = new QLabel;
    m_loja->setObjectName(QStringLiteral("lbEmpMulti"));
    QFont negrito = m_loja->font();
    negrito.setBold(true);
    negrito.setPointSizeF(negrito.pointSizeF() + 1);
    m_loja->setFont(negrito);
    auto* fechar = new QPushButton(QStringLiteral("Fechar"));
    fechar->setObjectName(QStringLiteral("SpeedButton2"));
    fechar->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(fechar, &QPushButton::clicked, this, &QWidget::close);
    topo->addWidget(m_loja, 1);
    topo->addWidget(fechar);

    m_paginas = new QTabWidget;
    m_paginas->setObjectName(QStringLiteral("cxPageControl1"));
    m_paginasDados = new QTabWidget;
    m_paginasDados->setObjectName(QStringLiteral("cxPageControl2"));
    m_paginasDados->addTab(MontaPaginaDados(PaginaDados::NotaFiscal), QStringLiteral("Nota Fiscal"));
    m_paginasDados->addTab(MontaPaginaDados(PaginaDados::Tributacao), QStringLiteral("Tributação"));
    m_paginasDados->addTab(MontaPaginaDados(PaginaDados::Transportadora), QStringLiteral("Transportadora"));
    m_paginas->addTab(m_paginasDados, QStringLiteral("Dados da Nota Fiscal"));
    m_paginas->addTab(MontaPaginaProdutos(), QStringLiteral("Dados dos Produtos"));
    // Connected after the pages are added: the first addTab already emits currentChanged, and
    // PaginaAlterada would then reach bar widgets that MontaBarra has not created yet.
    connect(m_paginas, &QTabWidget::currentChanged, this, &JanelaEntrada::PaginaAlterada);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(m_paginas, 1);
    layout->addWidget(MontaBarra());

    // The wait panel floats over the pages.
    m_aguarde = new QFrame(this);
    m_aguarde->setObjectName(QStringLiteral("pnAguarde"));
    m_aguarde->setFrameShape(QFrame::StyledPanel);
    m_aguarde->setFrameShadow(QFrame::Raised);
    m_aguarde->setAutoFillBackground(true);
    m_info = new QLabel;
    m_info->setObjectName(QStringLiteral("lbInfo"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setFont(negrito);
    m_gauge = new QProgressBar;
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    auto* aguarde = new QVBoxLayout(m_aguarde);
    aguarde->setContentsMargins(24, 18, 24, 18);
    aguarde->addWidget(m_info);
    aguarde->addWidget(m_gauge);
    // The panel is in no layout, so its size is set by hand here and its position in resizeEvent.
    m_aguarde->resize(420, 96);
    m_aguarde->hide();

    app::ControleEntrada* c = m_controle;
    connect(c, &app::ControleEntrada::estadoAlterado, this, &JanelaEntrada::AtualizaTela);
    connect(c, &app::ControleEntrada::documentoCarregado, this, [this] {
        // The panels are laid out again only when the new invoice differs from the previous one in
        // having the reform's row.
        if (m_delegado->Reforma() != m_controle->TemReforma()) {
            m_delegado->DefineReforma(m_controle->TemReforma());
            AjustaPaineis();
        }
        // Leaving the products page runs PaginaAlterada, which switches the filter off, so the
        // first row is taken below after that. An invoice without items gives an invalid index,
        // which leaves the list with no current row.
        m_paginas->setCurrentIndex(0);
        m_paginasDados->setCurrentIndex(0);
        m_lista->scrollToTop();
        m_lista->setCurrentIndex(m_controle->ItensVisiveis()->index(0, 0));
    });
    connect(c, &app::ControleEntrada::filtroAlterado, this, [this](bool ativo) {
        // setChecked does not emit clicked, the signal the box is connected by, so showing the
        // controller's state does not send the filter back to it.
        m_filtro->setChecked(ativo);
        m_lista->scrollToTop();
        m_lista->setCurrentIndex(m_controle->ItensVisiveis()->index(0, 0));
    });
    connect(c, &app::ControleEntrada::aguarde, this, [this](const QString& texto) {
        m_info->setText(texto);
        // An empty range makes the bar show a busy state until progresso brings a total.
        m_gauge->setRange(0, 0);
        // Remembers that a wait is in progress even while event() has the box hidden behind a
        // prompt.
        m_aguardando = true;
        m_aguarde->show();
        m_aguarde->raise();
        // Draws at once: an ordinary update would wait for the event loop, which does not run
        // while a command keeps this thread busy.
        m_aguarde->repaint();
    });
    connect(c, &app::ControleEntrada::progresso, this, [this](int feitos, int total) {
        // With 30 done of 120 the bar stands at 25%. A total of 0 would turn it back into the busy
        // state.
        m_gauge->setRange(0, total);
        m_gauge->setValue(feitos);
        m_aguarde->repaint();
    });
    connect(c, &app::ControleEntrada::aguardeFim, this, [this] {
        m_aguardando = false;
        m_aguarde->hide();
    });
    connect(c, &app::ControleEntrada::mostraItem, this, &JanelaEntrada::MostraItem);
    connect(c, &app::ControleEntrada::mostraPrimeiraPagina, this, [this] {
        m_paginas->setCurrentIndex(0);
        m_paginasDados->setCurrentIndex(0);
    });
    // Closed from inside a command: after it returns.
    connect(c, &app::ControleEntrada::fechaJanela, this, &QWidget::close, Qt::QueuedConnection);
    AtualizaTela();
}

JanelaEntrada::~JanelaEntrada() = default;

// Keeps the widget together with its page, so that AtualizaTela can ask the controller for the
// same page's groups again and refresh it. The tab widget that receives the result becomes its
// owner.
QWidget* JanelaEntrada::MontaPaginaDados(PaginaDados pagina) {
    auto* campos = new CamposEntrada(m_controle->Grupos(pagina));
    m_campos.emplace_back(pagina, campos);
    return campos;
}

QWidget* JanelaEntrada::MontaPaginaProdutos() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(2, 2, 2, 2);
    m_lista = new QListView;
    m_lista->setObjectName(QStringLiteral("DBCtrlGrid1"));
    m_lista->setModel(m_controle->ItensVisiveis());
    m_lista->setItemDelegate(m_delegado);
    // The delegate holds one size for every row, so the view may measure one item and use it for
    // the rest.
    m_lista->setUniformItemSizes(true);
    m_lista->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Kept visible so that the viewport's width, which AjustaPaineis gives to the panels, does not
    // change with the number of items.
    m_lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->viewport()->installEventFilter(this);
    // setModel creates the selection model, so this has to follow it; setting another model later
    // would need a new connection.
    connect(m_lista->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& atual) {
                // The current index is invalid when the list has no rows, for instance when the
                // filter leaves none. The controller then keeps the item it had.
                if (atual.isValid()) m_controle->DefineItemAtual(m_controle->LinhaItem(atual));
            });
    connect(m_delegado, &DelegadoItemEntrada::zonaClicada, this, &JanelaEntrada::ClicaZona);
    m_delegado->DefineFonteSugestao([this](const QModelIndex& indice) {
        const app::SugestaoVinculo* s = m_sugestoes->Primeira(m_controle->LinhaItem(indice));
        return s ? TextoSugestao(*s) : QString();
    });
    // The suggestion's text comes through the callback above and not from the list's model, so the
    // viewport is told to repaint when the suggestions change.
    connect(m_sugestoes, &app::ControleSugestoes::sugestoesAlteradas, m_lista->viewport(),
            qOverload<>(&QWidget::update));
    auto* f6 = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(f6, &QShortcut::activated, this, [this] {
        // The shortcut works across the whole window, so the page is checked: on the invoice's
        // data pages no item is in view and the key does nothing.
        if (m_paginas->currentIndex() == 1) AceitaSugestao(m_controle->ItemAtual());
    });
    m_barraSugestoes = new BarraSugestoes(*m_sugestoes, m_sessao.Interacao());
    v->addWidget(m_barraSugestoes);
    v->addWidget(m_lista, 1);
    return w;
}

QWidget* JanelaEntrada::MontaBarra() {
    auto* barra = new QFrame;
    barra->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(barra);
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(2);
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    v->addLayout(h);
    // Adds each button to the row as it is created, so the order of the calls is the order on
    // screen, from left to right.
    auto botao = [&](const QString& texto, const char* nome) {
        auto* b = new QPushButton(texto);
        b->setObjectName(QLatin1String(nome));
        h->addWidget(b);
        return b;
    };
    app::ControleEntrada* c = m_controle;
    m_danfe = botao(QStringLiteral("Imprimir Danfe"), "btDanfe");
    connect(m_danfe, &QPushButton::clicked, this, [this] {
        ImprimeDanfe(this, m_danfe, m_controle->TextoXml(), m_controle->PastaXml(), m_sessao.Interacao());
    });
    m_atualiza = botao(QStringLiteral("Atualizar NFe"), "btAtualizaNota");
    connect(m_atualiza, &QPushButton::clicked, this, [this, c] { Executa([c] { c->AtualizarNFe(); }); });
    m_grava = botao(QStringLiteral("Gravar NFe"), "btnGravaNota");
    connect(m_grava, &QPushButton::clicked, this, [this, c] { Executa([c] { c->GravarNFe(); }); });

    h->addSpacing(4);
    h->addWidget(new QLabel(QStringLiteral("Data  da Entrada:")));
    m_data = new QDateEdit;
    m_data->setObjectName(QStringLiteral("edDataEntrada"));
    m_data->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_data->setCalendarPopup(true);
    m_data->setDate(c->DataEntrada());
    // Connected after the first setDate, so that the controller's own date is not reported to it
    // as an edit.
    connect(m_data, &QDateEdit::dateChanged, c, &app::ControleEntrada::DefineDataEntrada);
    h->addWidget(m_data);

    h->addSpacing(4);
    m_vinculoPed = botao(QString(), "btVinculoPed");
    m_vinculoPed->setToolTip(QStringLiteral("Vínculo com o pedido de compra"));
    connect(m_vinculoPed, &QPushButton::clicked, this, &JanelaEntrada::vinculoPedidoSolicitado);
    m_conferencia = botao(QString(), "btConfPed");
    m_conferencia->setToolTip(QStringLiteral("Conferência cega"));
    // Wide enough for either caption: the bar does not jump when they change.
    for (QPushButton* b : {m_vinculoPed, m_conferencia})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("Não Conferido!")) + 12);
    connect(m_conferencia, &QPushButton::clicked, this, &JanelaEntrada::conferenciaSolicitada);

    h->addSpacing(4);
    m_cfop = botao(QStringLiteral("CFOP"), "btCfop");
    m_cfop->setFixedWidth(m_cfop->fontMetrics().horizontalAdvance(m_cfop->text()) + 24);
    connect(m_cfop, &QPushButton::clicked, this, &JanelaEntrada::cfopLoteSolicitado);
    m_semVinculo = new QFrame;
    m_semVinculo->setObjectName(QStringLiteral("pnVinc"));
    m_semVinculo->setToolTip(QStringLiteral("Itens sem produto vinculado / itens da nota"));
    auto* sv = new QHBoxLayout(m_semVinculo);
    sv->setContentsMargins(4, 0, 4, 0);
    auto* icone = new QLabel;
    icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(18, 18));
    m_qtdeSemVinculo = new QLabel;
    m_qtdeSemVinculo->setObjectName(QStringLiteral("lbProdSemVinc"));
    sv->addWidget(icone);
    sv->addWidget(m_qtdeSemVinculo);
    h->addWidget(m_semVinculo);
    m_expande = new QToolButton;
    m_expande->setObjectName(QStringLiteral("Image3"));
    m_expande->setCheckable(true);
    // Starts in step with the delegate, whose m_vinculo is true at first. The handler is connected
    // further down, so this call does not run it.
    m_expande->setChecked(true);
    m_expande->setAutoRaise(true);
    m_expande->setToolTip(QStringLiteral("Mostrar ou ocultar o vínculo dos produtos"));
    m_expande->setIcon(style()->standardIcon(QStyle::SP_TitleBarShadeButton));
    connect(m_expande, &QToolButton::toggled, this, [this](bool vinculo) {
        m_expande->setIcon(style()->standardIcon(vinculo ? QStyle::SP_TitleBarShadeButton
                                                         : QStyle::SP_TitleBarUnshadeButton));
        // Has to come before AjustaPaineis, which asks the delegate whether the link panel is
        // shown to choose the number of panels.
        m_delegado->DefineVinculo(vinculo);
        AjustaPaineis();
    });
    h->addWidget(m_expande);
    m_filtro = new QCheckBox(QStringLiteral("Filtrar produtos sem vínculo"));
    m_filtro->setObjectName(QStringLiteral("ckFilter"));
    // On the mouse's release, as the desk is used to.
    connect(m_filtro, &QCheckBox::clicked, c, &app::ControleEntrada::DefineFiltroSemProduto);
    h->addWidget(m_filtro);

    h->addStretch(1);
    m_entrada = new QLabel;
    m_entrada->setObjectName(QStringLiteral("lbEntrada"));
    h->addWidget(m_entrada);
    h->addSpacing(4);
    h->addWidget(new QLabel(QStringLiteral("Diferença:")));
    m_diferenca = new QLabel;
    m_diferenca->setObjectName(QStringLiteral("lbDif"));
    QFont negrito = m_diferenca->font();
    negrito.setBold(true);
    m_diferenca->setFont(negrito);
    // Measured in the bold font the label uses, so values up to this length do not move the bar. A
    // longer one can still widen the label.
    m_diferenca->setMinimumWidth(QFontMetrics(negrito).horizontalAdvance(QStringLiteral("R$0.000,00")));
    m_diferenca->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(m_diferenca);
    m_motivos = new QLabel;
    m_motivos->setObjectName(QStringLiteral("lbMotivosGravacao"));
    m_motivos->setWordWrap(true);
    m_motivos->setStyleSheet(QStringLiteral("color: #A01818;"));
    m_motivos->hide();
    v->addWidget(m_motivos);
    return barra;
}

// Rebuilds the screen from the controller and keeps nothing of its own, so it can be repeated
// after any change. It also handles the window before a load: the texts that depend on an invoice
// are left empty and the commands disabled.
void JanelaEntrada::AtualizaTela() {
    const app::ControleEntrada& c = *m_controle;
    const bool carregada = c.Carregada();
    const entry::LegendasEntrada l = c.Legendas();
    setWindowTitle(c.Titulo());
    m_loja->setText(carregada ? l.Loja : QString());
    for (auto& [pagina, campos] : m_campos)
        campos->Atualiza(c.Grupos(pagina));
    m_danfe->setEnabled(carregada);
    m_grava->setText(l.GravaNota);
    m_grava->setEnabled(carregada && c.Estado().PodeGravar);
    // Why it is off, on the button and under the bar.
    const QStringList motivos = c.MotivosSemGravacao();
    m_grava->setToolTip(motivos.join(QLatin1Char('\n')));
    m_motivos->setText(motivos.join(QLatin1Char(' ')));
    m_motivos->setVisible(!motivos.isEmpty());
    m_atualiza->setEnabled(carregada && c.Estado().PodeAtualizar);
    // The indicators say nothing before there is an invoice to say it about.
    m_vinculoPed->setText(carregada ? l.VinculoPedido.Texto : QString());
    Pinta(m_vinculoPed, CorIndicador(l.VinculoPedido.Verde));
    m_conferencia->setText(carregada ? l.Conferencia.Texto : QString());
    Pinta(m_conferencia, CorIndicador(l.Conferencia.Verde));
    m_vinculoPed->setEnabled(carregada);
    m_conferencia->setEnabled(carregada);
    m_qtdeSemVinculo->setText(l.ItensSemVinculo);
    // Page 1 is the products page by the order of the addTab calls in the constructor. The F6
    // shortcut, PaginaAlterada and MostraItem use the same number, so a page inserted before it
    // affects them all.
    const bool produtos = m_paginas->currentIndex() == 1;
    m_semVinculo->setVisible(produtos && l.MostraItensSemVinculo);
    m_filtro->setVisible(produtos);
    m_expande->setVisible(produtos);
    m_cfop->setVisible(produtos);
    m_cfop->setEnabled(carregada);
    m_entrada->setText(c.LegendaEntrada());
    {
        // Without the blocker, setDate would emit dateChanged and the refresh would reach the
        // controller as a user's edit. The block ends its effect here, so later edits are reported
        // again.
        const QSignalBlocker bloqueio(m_data);
        m_data->setDate(c.DataEntrada());
        m_data->setReadOnly(c.Lancada());
    }
    m_diferenca->setText(carregada ? l.Diferenca : QString());
}

void JanelaEntrada::PaginaAlterada(int pagina) {
    // The filter's check box is hidden on the other page, so the filter is switched off on leaving
    // and does not stay on unseen.
    if (pagina != 1) m_controle->DefineFiltroSemProduto(false);
    AtualizaTela();
    if (pagina == 1) AjustaPaineis();
}

void JanelaEntrada::AjustaPaineis() {
    // 3 panels a page with the link panel, 5 without.
    const QSize area = m_lista->viewport()->size();
    const int porPagina = m_delegado->Vinculo() ? 3 : 5;
    // A viewport 600 pixels high gives panels of 200 with the link panel and 120 without. The
    // division drops the remainder: 602 also gives 200 and leaves 2 pixels over.
    m_delegado->DefineTamanho(QSize(area.width(), area.height() / porPagina));
    // The view keeps the old row sizes until it is laid out again. The layout also recalculates
    // the scroll bar, so the page step is set after it; with scrolling per item, that step counts
    // items and not pixels.
    m_lista->doItemsLayout();
    m_lista->verticalScrollBar()->setPageStep(porPagina);
}

bool JanelaEntrada::eventFilter(QObject* objeto, QEvent* evento) {
    // Watches the viewport rather than the window, because its height also changes when the
    // reasons line or another widget around the list takes or frees space. The event is then
    // passed on as usual.
    if (objeto == m_lista->viewport() && evento->type() == QEvent::Resize) AjustaPaineis();
    return QWidget::eventFilter(objeto, evento);
}

bool JanelaEntrada::event(QEvent* evento) {
    // A prompt in the middle of a command ("NF-e importada com sucesso!", a question) is what the user reads:
    // the wait box leaves while it is up and comes back if the command goes on.
    if (evento->type() == QEvent::WindowBlocked) m_aguarde->hide();
    // The flag is tested because other dialogs unblock the window too, and the wait may have ended
    // while the prompt was up. Without it the box would appear with nothing left to hide it.
    if (evento->type() == QEvent::WindowUnblocked && m_aguardando) m_aguarde->show();
    return QWidget::event(evento);
}

void JanelaEntrada::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    // Centres the wait panel: at 1280 by 820, a panel of 420 by 96 goes to x 430, y 362.
    m_aguarde->move((width() - m_aguarde->width()) / 2, (height() - m_aguarde->height()) / 2);
}

// Changes the page before scrolling, so that when it comes from the other page, PaginaAlterada has
// already sized the panels. An item that is not in the visible list has no valid index; the page
// still changes, but the selection stays as it was.
void JanelaEntrada::MostraItem(int item) {
    m_paginas->setCurrentIndex(1);
    const QModelIndex indice = m_controle->IndiceVisivel(item);
    if (!indice.isValid()) return;
    m_lista->setCurrentIndex(indice);
    m_lista->scrollTo(indice, QAbstractItemView::PositionAtTop);
}

// Works with the item's number from here on, since rows can move with the filter while an editor
// or the menu is open. The clicked row is made current first, so the controller's current item is
// already this one when a signal or command goes out.
void JanelaEntrada::ClicaZona(const QModelIndex& indice, ZonaItem zona, const QRect& retangulo) {
    const int item = m_controle->LinhaItem(indice);
    if (item < 0) return;
    m_lista->setCurrentIndex(indice);
    switch (zona) {
    case ZonaItem::Produto:
        emit produtoSolicitado(item);
        break;
    case ZonaItem::Fator:
        // An item with no product linked ignores a click on its factor.
        if (m_controle->ItemTemProduto(item)) emit fatorSolicitado(item);
        break;
    case ZonaItem::Icms:
    case ZonaItem::IcmsSt:
        emit icmsSolicitado(item, zona == ZonaItem::IcmsSt);
        break;
    case ZonaItem::Cfop: {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("cxCBCfop"));
        // popup returns at once and the menu outlives this call, so it deletes itself on closing;
        // otherwise one menu per click would remain until the window is destroyed. For the same
        // reason the actions capture item and i by value. The controller receives the position in
        // ListaCfop, not the text.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QStringList tipos = m_controle->ListaCfop();
        for (int i = 0; i < tipos.size(); ++i)
            connect(menu->addAction(tipos[i]), &QAction::triggered, this,
                    [this, item, i] { Executa([this, item, i] { m_controle->EscolheCfopItem(item, i); }); });
        // The zone's rectangle is in viewport coordinates, so the viewport does the mapping. The
        // menu opens at the zone's lower left corner.
        menu->popup(m_lista->viewport()->mapToGlobal(retangulo.bottomLeft()));
        break;
    }
    case ZonaItem::Sugestao:
        AceitaSugestao(item);
        break;
    case ZonaItem::Nenhuma:
        break;
    }
}

// Serves both the panel's button and F6. The key can be pressed on an item with no suggestion, in
// which case no command is started.
void JanelaEntrada::AceitaSugestao(int item) {
    if (!m_sugestoes->Primeira(item)) return;
    Executa([this, item] { m_sugestoes->Aceita(item); });
}

void JanelaEntrada::Executa(const std::function<void()>& comando) {
    ui::Executa(m_sessao.Interacao(), Titulo, comando);
}

bool JanelaEntrada::Carrega(const std::function<bool()>& carga) {
    show();
    bool ok = false;
    // The load writes to the local ok by reference, so it has to finish inside Executa. If it
    // stops before returning a value, ok is still false and counts as a failure.
    Executa([&] { ok = carga(); });
    if (!ok) {
        hide();
        // The window disappears at once, but its closing is queued so that the caller gets its
        // false before closeEvent runs.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    // The invoice just opened is what the user works on next, over the main window.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // The keys work at once: the page tabs take Ctrl+Tab and the arrows when nothing inside has the focus.
    if (!isAncestorOf(focusWidget())) m_paginas->tabBar()->setFocus();
    return true;
}

bool JanelaEntrada::Abre(const QString& arquivoOuChave) {
    return Carrega([&] { return m_controle->Carrega(arquivoOuChave); });
}

bool JanelaEntrada::AbreXml(const QString& textoXml) {
    return Carrega([&] { return m_controle->CarregaXml(textoXml); });
}

// The invoice is captured by reference, which is enough because the load ends before Carrega
// returns.
bool JanelaEntrada::AbreNota(const nfe::TNFe& nota) {
    return Carrega([&] { return m_controle->CarregaModelo(nota); });
}

void JanelaEntrada::AtualizaSituacao() {
    Executa([this] { m_controle->AtualizaSituacao(); });
}

void JanelaEntrada::closeEvent(QCloseEvent* evento) {
    // The controller is asked at closing time, so the answer covers whatever was done while the
    // window was open. A failed load also passes here, through the close queued in Carrega.
    if (m_controle->RecarregaNotasAoFechar()) emit recarregaNotas();
    QWidget::closeEvent(evento);
}

} // namespace tarvix::ui
