/*
 * Builds the main window and wires it to a ControlePrincipal. The constructor makes the tabs,
 * menus, bars and timers first and calls ligaControle last, because that connects widgets which
 * must already exist. User actions go to the controller, and its signals come back to refresh the
 * pages, dashboard, busy mark and wait window. Other windows are requested through abre, which
 * emits a signal or, when nothing is connected, has the controller say so. Whether the side menu
 * is open is shared state: it decides the key column of the grids and the anchor of the notice
 * balloon.
 */
#include "ui/principal/janela_principal.h"

#include "app/sessao.h"
#include "ui/comum/balao_aviso.h"
#include "ui/comum/comando.h"
#include "ui/comum/janela_espera.h"
#include "ui/principal/dashboard.h"
#include "ui/principal/indicador_ocupado.h"
#include "ui/principal/pagina_notas.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

namespace tarvix::ui {

namespace {
const QString Escuro = QStringLiteral("#2B3856"); // the side menu's colour of the desk's theme

QPushButton* BotaoMenu(QWidget* pai, const QString& texto, const QString& nome) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    return b;
}
} // namespace

// The controller is kept by reference and must outlive the window. Qt::Window keeps this a
// top-level window even with a parent, and without a frame the top bar takes over closing and
// moving.
JanelaPrincipal::JanelaPrincipal(app::ControlePrincipal& controle, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_controle(controle) {
    setObjectName(QStringLiteral("fmTarvixNFE"));
    setWindowTitle(QStringLiteral("Bexorim Danfe"));
    resize(1024, 703);
    if (QFontDatabase::hasFamily(QStringLiteral("Tw Cen MT")))
        setFont(QFont(QStringLiteral("Tw Cen MT"), 10));

    m_espera = new JanelaEspera(this);
    m_balao = new BalaoAviso(this);
    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("cxPageControl1"));
    m_paginas->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 150px; min-height: 40px; }"));
    m_dashboard = new Dashboard(controle, m_paginas);
    m_pendentes = new PaginaNotas(controle.Pendentes(), m_paginas);
    m_importados = new PaginaNotas(controle.Importados(), m_paginas);
    // The tab order must match the values of PaginaPrincipal, since MostraPagina and PaginaAtual
    // cast straight between enum and tab index.
    m_paginas->addTab(m_dashboard, QStringLiteral("Dashboard"));
    m_paginas->addTab(m_pendentes, QStringLiteral("XMLs Pendentes"));
    m_paginas->addTab(m_importados, QStringLiteral("XMLs Importados"));

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_atualizar = m_menu->addAction(QStringLiteral("Atualizar"));
    m_copiarChave = m_menu->addAction(QStringLiteral("Copiar Chave"));
    m_consultarChave = m_menu->addAction(QStringLiteral("Consultar Chave"));
    m_importarXml = m_menu->addAction(QStringLiteral("Importar XML"));
    m_importarTodos = m_menu->addAction(QStringLiteral("Importar Todos"));
    m_consultarChave->setVisible(false);

    auto* meio = new QHBoxLayout;
    meio->setContentsMargins(0, 0, 0, 0);
    meio->setSpacing(0);
    // This call also sets m_imgBalao, which the timer connection below needs; criaBarraInferior
    // sets m_ocupado for ligaControle in the same way.
    meio->addWidget(criaMenuLateral());
    meio->addWidget(m_paginas, 1);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(criaBarraSuperior());
    l->addLayout(meio, 1);
    l->addWidget(criaBarraInferior());

    m_timerImagem = new QTimer(this);
    m_timerImagem->setObjectName(QStringLiteral("Timer1"));
    m_timerImagem->setSingleShot(true);
    m_timerImagem->setInterval(6000);
    connect(m_timerImagem, &QTimer::timeout, m_imgBalao, &QWidget::hide);
    m_timerBoasVindas = new QTimer(this);
    m_timerBoasVindas->setObjectName(QStringLiteral("Timer2"));
    m_timerBoasVindas->setSingleShot(true);
    m_timerBoasVindas->setInterval(2000);
    connect(m_timerBoasVindas, &QTimer::timeout, this, [this] {
        // A balloon floats over every window: not over the entry window opened meanwhile.
        if (QWidget* ativa = QApplication::activeWindow(); ativa && ativa != this) return;
        MostraAviso(QStringLiteral("Bem-vindo"), QStringLiteral("Aqui está o resumo de suas entradas."));
    });
    ligaControle();
}

JanelaPrincipal::~JanelaPrincipal() = default;

QWidget* JanelaPrincipal::criaBarraSuperior() {
    auto* barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("pnTopo"));
    barra->setFixedHeight(85);
    barra->setStyleSheet(QStringLiteral("#pnTopo { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                        "stop:0 %1, stop:1 #46679B); } QLabel { color: white; } "
                                        "QPushButton { color: white; border: none; font-size: 22px; }")
                             .arg(Escuro));
    auto* menu = new QPushButton(QStringLiteral("≡"), barra);
    menu->setObjectName(QStringLiteral("SpeedButton1"));
    auto* fecha = new QPushButton(QStringLiteral("×"), barra);
    fecha->setObjectName(QStringLiteral("SpeedButton2"));
    for (QPushButton* b : {menu, fecha}) {
        b->setFixedSize(44, 44);
        b->setCursor(Qt::PointingHandCursor);
    }
    auto* nome = new QLabel(QStringLiteral("Bexorim Danfe"), barra);
    QFont f = nome->font();
    f.setPointSize(20);
    f.setBold(true);
    nome->setFont(f);
    auto* sub = new QLabel(QStringLiteral("Entrada de notas fiscais eletrônicas"), barra);
    auto* textos = new QVBoxLayout;
    textos->addStretch();
    textos->addWidget(nome);
    textos->addWidget(sub);
    textos->addStretch();
    auto* l = new QHBoxLayout(barra);
    l->setContentsMargins(12, 0, 12, 0);
    l->addWidget(menu);
    l->addSpacing(12);
    l->addLayout(textos);
    l->addStretch();
    l->addWidget(fecha);
    connect(menu, &QPushButton::clicked, this, &JanelaPrincipal::AlternaMenuLateral);
    connect(fecha, &QPushButton::clicked, this, &QWidget::close);
    // A borderless window moves by its top bar.
    barra->installEventFilter(this);
    return barra;
}

QWidget* JanelaPrincipal::criaMenuLateral() {
    m_menuLateral = new QFrame(this);
    m_menuLateral->setObjectName(QStringLiteral("SplitView1"));
    m_menuLateral->setFixedWidth(200);
    m_menuLateral->setStyleSheet(
        QStringLiteral("#SplitView1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                       "stop:1 #1B2438); } QPushButton { color: white; text-align: left; padding-left: 18px; "
                       "border: none; font-size: 14px; } QPushButton:hover { background: #3E5A8A; } "
                       "QLabel { color: #C9D3E6; }")
            .arg(Escuro));
    auto* l = new QVBoxLayout(m_menuLateral);
    l->setContentsMargins(0, 12, 0, 12);
    l->setSpacing(2);
    struct Item {
        const char* texto;
        const char* nome;
    };
    // The order is fixed by the code below: botoes[5] carries the new-version mark, and the
    // connections pick each button by its position. A new entry in the middle shifts those after
    // it.
    const Item itens[] = {{"Início", "btInicio"},
                          {"Produtos", "btProdutos"},
                          {"Pedidos", "btPedidos"},
                          {"Conferência Cega", "btConferencia"},
                          {"Importar XML", "btImportarXML"},
                          {"Atualizações", "btAtualizacoes"},
                          {"Configurações", "btConfiguracoes"}};
    QList<QPushButton*> botoes;
    for (const Item& i : itens) {
        botoes << BotaoMenu(m_menuLateral, QString::fromUtf8(i.texto), QString::fromLatin1(i.nome));
        l->addWidget(botoes.last());
    }
    // The new-version mark sits on "Atualizações".
    m_novaVersao = new QLabel(QStringLiteral("!"), botoes[5]);
    m_novaVersao->setObjectName(QStringLiteral("imgNovaVersao"));
    m_novaVersao->setToolTip(QStringLiteral("Nova versão disponível"));
    m_novaVersao->setAlignment(Qt::AlignCenter);
    m_novaVersao->setFixedSize(18, 18);
    m_novaVersao->setStyleSheet(
        QStringLiteral("background: #E8A317; color: #1B2438; border-radius: 9px; font-weight: bold;"));
    // The button is 200 wide and at least 44 high. At x 160 the 18-pixel mark ends at 178, 22
    // short of the right edge, and y 13 centres it, as (44 - 18) / 2 = 13.
    m_novaVersao->move(160, 13);
    m_novaVersao->setVisible(m_controle.MostraNovaVersao());
    l->addStretch();
    m_imgBalao = new QLabel(QStringLiteral("i"), m_menuLateral);
    m_imgBalao->setObjectName(QStringLiteral("imgBaloon"));
    m_imgBalao->setAlignment(Qt::AlignCenter);
    m_imgBalao->setFixedSize(22, 22);
    m_imgBalao->setStyleSheet(
        QStringLiteral("background: #FFFFE1; color: #2B3856; border-radius: 11px; font-weight: bold;"));
    m_imgBalao->hide();
    // Has no text: it gives MostraAviso a widget to place the balloon by while the side menu is
    // open.
    m_ancora = new QLabel(m_menuLateral);
    m_ancora->setObjectName(QStringLiteral("lbHint"));
    auto* aviso = new QHBoxLayout;
    aviso->setContentsMargins(18, 0, 0, 0);
    aviso->addWidget(m_imgBalao);
    aviso->addWidget(m_ancora, 1);
    l->addLayout(aviso);
    auto* marca = new QLabel(QStringLiteral("Tarvix NF-e"), m_menuLateral);
    marca->setAlignment(Qt::AlignCenter);
    l->addWidget(marca);

    connect(botoes[0], &QPushButton::clicked, this,
            [this] { MostraPagina(app::PaginaPrincipal::Dashboard); });
    connect(botoes[1], &QPushButton::clicked, this, [this] {
        if (m_controle.PreparaProdutos()) abre(&JanelaPrincipal::abreProdutos, QStringLiteral("Produtos"));
    });
    connect(botoes[2], &QPushButton::clicked, this,
            [this] { abre(&JanelaPrincipal::abrePedidos, QStringLiteral("Pedidos")); });
    connect(botoes[3], &QPushButton::clicked, this, [this] {
        m_controle.AvisaConferencia();
        abre(&JanelaPrincipal::abreConferencia, QStringLiteral("Conferência Cega"));
    });
    connect(botoes[4], &QPushButton::clicked, this,
            [this] { abre(&JanelaPrincipal::abreImportacaoXml, QStringLiteral("Importar XML")); });
    connect(botoes[5], &QPushButton::clicked, this,
            [this] { abre(&JanelaPrincipal::abreAtualizacoes, QStringLiteral("Atualizações")); });
    connect(botoes[6], &QPushButton::clicked, this,
            [this] { abre(&JanelaPrincipal::abreConfiguracoes, QStringLiteral("Configurações")); });
    return m_menuLateral;
}

QWidget* JanelaPrincipal::criaBarraInferior() {
    auto* barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("pnRodape"));
    barra->setFixedHeight(45);
    barra->setStyleSheet(
        QStringLiteral("#pnRodape { background: %1; } QLabel { color: #C9D3E6; }").arg(Escuro));
    auto* versao = new QLabel(m_controle.sessao().ctx.Aplicacao.AgentUser, barra);
    m_ocupado = new IndicadorOcupado(barra);
    m_ocupado->setObjectName(QStringLiteral("imgRefresh"));
    m_ocupado->hide();
    auto* l = new QHBoxLayout(barra);
    l->setContentsMargins(14, 0, 14, 0);
    l->addWidget(versao);
    l->addStretch();
    l->addWidget(m_ocupado);
    return barra;
}

void JanelaPrincipal::ligaControle() {
    app::ControlePrincipal& c = m_controle;
    for (PaginaNotas* p : {m_pendentes, m_importados}) {
        // Each page passes its edited dates to its twin. The pages emit these signals from
        // editingFinished or the search button, and setDate triggers neither, so the two do not
        // answer each other endlessly.
        PaginaNotas* gemea = p == m_pendentes ? m_importados : m_pendentes;
        connect(p, &PaginaNotas::periodoEscolhido, &c, &app::ControlePrincipal::EscolhePeriodo);
        connect(p, &PaginaNotas::pesquisa, &c, &app::ControlePrincipal::Pesquisa);
        connect(p, &PaginaNotas::inicioEditado, gemea->Inicio(), &QDateEdit::setDate);
        connect(p, &PaginaNotas::fimEditado, gemea->Fim(), &QDateEdit::setDate);
        QTreeView* g = p->Grade();
        connect(p, &PaginaNotas::notaEscolhida, this, [this](const QModelIndex& i) {
            // The inner lambda holds i by reference, so it relies on Executa running it before
            // returning.
            Executa(m_controle.sessao().Interacao(), common::TituloAplicacao,
                    [&] { m_controle.AbreNota(i); });
        });
        // A scroll area reports this position in viewport coordinates; mapping from the grid
        // itself would misplace the menu by the header and frame. Both grids share one menu, and
        // linhaAtual finds the row from the current tab.
        connect(g, &QTreeView::customContextMenuRequested, this,
                [this, g](const QPoint& pos) { m_menu->popup(g->viewport()->mapToGlobal(pos)); });
    }
    // The states are worked out at each opening, so they follow the tab then in front.
    connect(m_menu, &QMenu::aboutToShow, this, &JanelaPrincipal::preparaMenu);
    connect(m_atualizar, &QAction::triggered, &c, &app::ControlePrincipal::Recarrega);
    connect(m_copiarChave, &QAction::triggered, this, [this] {
        // Without a current row the index is invalid and the key empty; the return then comes
        // before clear(), so the clipboard keeps its content.
        const QString chave = linhaAtual().data(app::ModeloNotas::PapelChave).toString();
        if (chave.isEmpty()) return;
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(chave);
    });
    connect(m_consultarChave, &QAction::triggered, this, [this] { m_controle.ConsultaChave(linhaAtual()); });
    connect(m_importarXml, &QAction::triggered, this, [this] {
        Executa(m_controle.sessao().Interacao(), common::TituloAplicacao,
                [this] { m_controle.AbreNota(linhaAtual()); });
    });
    connect(m_importarTodos, &QAction::triggered, this, [this] {
        Executa(m_controle.sessao().Interacao(), common::TituloAplicacao,
                [this] { m_controle.ImportaTodos(); });
    });

    // Both pages take the controller's period, whichever one asked for it. MostraPeriodo sets
    // values in a way that does not raise the pages' own period signals, so no loop arises.
    connect(&c, &app::ControlePrincipal::periodoMudou, this, [this] {
        for (PaginaNotas* p : {m_pendentes, m_importados})
            p->MostraPeriodo(m_controle.ItemPeriodo(), m_controle.De(), m_controle.Ate());
    });
    connect(&c, &app::ControlePrincipal::carregamentoMudou, this, [this](bool carregando) {
        if (carregando)
            m_espera->Mostra();
        else
            m_espera->Fecha();
    });
    // A load can bring new store rows, so spanning, expansion and column widths are applied again.
    connect(&c, &app::ControlePrincipal::listaCarregada, this, [this] {
        ajustaGrades();
        m_dashboard->MostraGraficos();
    });
    connect(&c, &app::ControlePrincipal::painelMudou, this,
            [this] { m_dashboard->MostraPainel(m_controle.Painel()); });
    connect(&c, &app::ControlePrincipal::servidorMudou, this, [this] {
        m_dashboard->MostraServidor(m_controle.Servidor());
        m_consultarChave->setVisible(m_controle.Servidor().online);
    });
    connect(&c, &app::ControlePrincipal::ocupadoMudou, m_ocupado, &QWidget::setVisible);
    connect(&c, &app::ControlePrincipal::comandoMudou, this,
            [this](service::TipoTarefaServidor tipo, bool livre) {
                switch (tipo) {
                case service::TipoTarefaServidor::ConsultaChave:
                    // preparaMenu sets this again at the next opening, so here it counts for a
                    // menu already open.
                    m_consultarChave->setEnabled(livre);
                    break;
                case service::TipoTarefaServidor::Distribuicao:
                    m_dashboard->Distribuicao()->setEnabled(livre);
                    break;
                case service::TipoTarefaServidor::Manifestacao:
                    m_dashboard->Manifestacao()->setEnabled(livre);
                    break;
                case service::TipoTarefaServidor::VerificaServidor:
                    break;
                }
            });
    connect(&c, &app::ControlePrincipal::aviso, this, &JanelaPrincipal::MostraAviso);
    connect(&c, &app::ControlePrincipal::importacaoIniciada, this, [this](int total) {
        // The total is handed over before the window shows; progressoImportacao then feeds it and
        // importacaoTerminada closes the same wait window that loading uses.
        m_espera->MostraMedidor(total);
        m_espera->Mostra();
    });
    connect(&c, &app::ControlePrincipal::progressoImportacao, m_espera, &JanelaEspera::Progresso);
    connect(&c, &app::ControlePrincipal::importacaoTerminada, m_espera, &JanelaEspera::Fecha);
    connect(&c, &app::ControlePrincipal::logImportacao, this, [this](const QStringList& linhas) {
        // The same test as in abre, written out because abre takes only signals without arguments.
        // With no connection the lines go into one message box, joined by line breaks.
        if (isSignalConnected(QMetaMethod::fromSignal(&JanelaPrincipal::abreLog)))
            emit abreLog(linhas);
        else
            m_controle.sessao().Interacao().Mensagem(linhas.join(QLatin1Char('\n')),
                                                     QStringLiteral("Log de Mensagens"),
                                                     common::Interacao::Tipo::Informacao);
    });
}

// Dashboard has no PaginaNotas, so it falls to the pending page, as does every value but
// Importados.
PaginaNotas& JanelaPrincipal::Pagina(app::PaginaPrincipal pagina) {
    return pagina == app::PaginaPrincipal::Importados ? *m_importados : *m_pendentes;
}

app::PaginaPrincipal JanelaPrincipal::PaginaAtual() const {
    return app::PaginaPrincipal(m_paginas->currentIndex());
}

void JanelaPrincipal::MostraPagina(app::PaginaPrincipal pagina) {
    m_paginas->setCurrentIndex(int(pagina));
}

bool JanelaPrincipal::MenuLateralAberto() const {
    // isHidden() tells whether the menu itself was hidden; isVisible() would also be false before
    // the window is shown.
    return !m_menuLateral->isHidden();
}

void JanelaPrincipal::AlternaMenuLateral() {
    // The visibility must change first, because ajustaGrades reads it to decide on the key column.
    m_menuLateral->setVisible(!MenuLateralAberto());
    ajustaGrades();
}

void JanelaPrincipal::ajustaGrades() {
    // The key column only while the side menu is closed; the store groups open in single-store mode.
    const bool expande = !m_controle.MultiLoja();
    // With expande false the groups stay as they are: AjustaGrade opens groups but does not close
    // them.
    m_pendentes->AjustaGrade(!MenuLateralAberto(), expande);
    m_importados->AjustaGrade(!MenuLateralAberto(), expande);
}

// The controller decides what is allowed for the tab in front; this copies its answer to the
// actions.
void JanelaPrincipal::preparaMenu() {
    const app::MenuNotas m = m_controle.Menu(PaginaAtual());
    m_atualizar->setEnabled(m.atualizar);
    m_copiarChave->setEnabled(m.copiarChave);
    m_consultarChave->setVisible(m.consultarVisivel);
    m_consultarChave->setEnabled(m.consultarChave);
    m_importarXml->setEnabled(m.importarXml);
    m_importarTodos->setEnabled(m.importarTodos);
}

// On the dashboard this reads the pending grid. The index belongs to the page's own view model and
// is invalid when no row is current, so a caller must allow for that.
QModelIndex JanelaPrincipal::linhaAtual() const {
    const PaginaNotas* p = PaginaAtual() == app::PaginaPrincipal::Importados ? m_importados : m_pendentes;
    return p->Grade()->currentIndex();
}

// `sinal` must be a signal of this class, since fromSignal looks it up among the signals. One
// connection is enough to emit it; with none, funcao is the name the controller is given for its
// notice.
void JanelaPrincipal::abre(void (JanelaPrincipal::*sinal)(), const QString& funcao) {
    if (isSignalConnected(QMetaMethod::fromSignal(sinal)))
        emit(this->*sinal)();
    else
        m_controle.AvisaIndisponivel(funcao);
}

void JanelaPrincipal::MostraAviso(const QString& titulo, const QString& texto) {
    // start() restarts a running timer: a second notice 4 seconds after the first keeps the
    // picture until 10 seconds after the first, not 6.
    m_timerImagem->start();
    m_imgBalao->show();
    // The balloon needs a widget that is on screen, so with the side menu closed, which hides
    // m_ancora too, the bottom bar stands in.
    m_balao->Mostra(titulo, texto,
                    MenuLateralAberto() ? static_cast<QWidget*>(m_ancora) : m_ocupado->parentWidget());
}

void JanelaPrincipal::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Spontaneous events come from the window system, as when the window is restored after being
    // minimised; they must not recentre it or change the tab.
    if (evento->spontaneous()) return;
    // Subtracting the window's own centre gives its top-left corner: an available area of 1920 by
    // 1040 at (0, 0) has centre (959, 519), a 1024 by 703 window has (511, 351), so it moves to
    // (448, 168).
    if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    MostraPagina(app::PaginaPrincipal::Dashboard);
    m_timerBoasVindas->start();
}

// Drags the window by its top bar. alvo is not tested because the bar is the only object this
// class gives the filter to, and events go on to their target afterwards.
bool JanelaPrincipal::eventFilter(QObject* alvo, QEvent* evento) {
    if (evento->type() == QEvent::MouseButtonPress) {
        // Keeps the distance from the window's corner to the pointer: window at (100, 50), press
        // at (130, 60) gives (30, 10). A move to (200, 90) then puts the window at (170, 80), so
        // the grabbed point stays under the pointer.
        m_arrasto = static_cast<QMouseEvent*>(evento)->globalPosition().toPoint() - frameGeometry().topLeft();
    } else if (evento->type() == QEvent::MouseMove) {
        auto* m = static_cast<QMouseEvent*>(evento);
        if (m->buttons() & Qt::LeftButton) move(m->globalPosition().toPoint() - m_arrasto);
    }
    return QWidget::eventFilter(alvo, evento);
}

} // namespace tarvix::ui
