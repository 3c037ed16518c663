/*
 * Shows the invoices and items of a ControleConferencia in two grids and passes the user's choices
 * back to it. Pesquisar hands the header values over and starts the search; when the controller
 * emits alterado, mostra copies its state into the header, the tab caption, the current row and
 * the menu. Because mostra itself moves the current row, m_mostrando is up meanwhile so that the
 * move is not reported back as a choice of the user. The controller is held by reference and must
 * outlive the window.
 */
#include "ui/orders/janela_conferencia_cega.h"

#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "ui/comum/comando.h"
#include "ui/comum/moldura_janela.h"
#include "ui/orders/delegado_destaque.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvix::ui {

JanelaConferenciaCega::JanelaConferenciaCega(app::ControleConferencia& controle, QWidget* pai)
    : QDialog(pai), m_controle(controle) {
    setObjectName(QStringLiteral("FrmConferenciaCega"));
    QVBoxLayout* raiz = MontaMoldura(*this, QStringLiteral("Conferência Cega"));
    // Wide enough for the key without scrolling (fitted to smaller screens on showing).
    resize(1340, 700);

    m_cab = std::make_unique<Cabecalho>(
        MontaCabecalho(QStringLiteral("Situação:"), app::ControleConferencia::Filtros()));
    // The shared header names this box cbTipo; here it lists filters and gets a name to match.
    m_cab->tipo->setObjectName(QStringLiteral("cbFiltro"));
    m_cab->tipo->setToolTip(app::ControleConferencia::DicaFiltros());
    m_cab->lojas->addItems(controle.Lojas());
    raiz->addLayout(m_cab->layout);

    m_notas = Grade(controle.Notas(), "gridNotas");
    m_notas->setContextMenuPolicy(Qt::CustomContextMenu);
    m_itens = Grade(controle.Itens(), "gridItens");
    m_esquerda = new QTabWidget;
    m_esquerda->setObjectName(QStringLiteral("cxPageControl1"));
    m_esquerda->addTab(m_notas, controle.TituloPagina());
    auto* direita = new QTabWidget;
    direita->setObjectName(QStringLiteral("cxPageControl2"));
    direita->addTab(m_itens, QStringLiteral("Itens"));
    auto* meio = new QSplitter(Qt::Horizontal);
    meio->addWidget(m_esquerda);
    meio->addWidget(direita);
    // The sizes act as proportions, 60 to 40, once the splitter is laid out at its real width.
    meio->setSizes({780, 520});
    auto* corpo = new QVBoxLayout;
    corpo->setContentsMargins(12, 4, 12, 0);
    corpo->addWidget(meio, 1);
    auto* rodape = new QHBoxLayout;
    rodape->addWidget(new QLabel(app::ControleConferencia::Instrucao()));
    rodape->addStretch();
    m_aguarde = new QLabel(app::ControleConferencia::TextoAguarde());
    m_aguarde->setObjectName(QStringLiteral("lbAguarde"));
    m_aguarde->setVisible(false);
    rodape->addWidget(m_aguarde);
    corpo->addLayout(rodape);
    raiz->addLayout(corpo, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    // The order must follow the numeric values of ComandoConferencia, because Acao uses the
    // command's number as the index into m_acoes.
    const std::pair<orders::ComandoConferencia, const char*> comandos[] = {
        {orders::ComandoConferencia::Autorizar, "Autorizar Conferência"},
        {orders::ComandoConferencia::Reabrir, "Reabrir Conferência"},
        {orders::ComandoConferencia::Confirmar, "Confirmar Conferência"},
    };
    for (const auto& [comando, texto] : comandos) {
        QAction* a = m_menu->addAction(QString::fromUtf8(texto));
        // The init-capture copies the command, since the loop's binding is gone by the time the
        // action is triggered.
        connect(a, &QAction::triggered, &m_controle, [this, c = comando] { m_controle.Executa(c); });
        m_acoes.append(a);
    }
    // The enabled states are asked for again just before the menu appears, so they fit the invoice
    // focused at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &JanelaConferenciaCega::atualizaMenu);
    connect(m_notas, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The row under the mouse becomes the focused one before the menu asks what it offers.
        const QModelIndex i = m_notas->indexAt(p);
        // This fires currentRowChanged and so FocaNota, before aboutToShow asks for the commands.
        // A click below the last row leaves the earlier row focused.
        if (i.isValid()) m_notas->setCurrentIndex(i);
        // The position arrives in viewport coordinates; mapping it from the view itself would
        // shift the menu by the header's height.
        m_menu->popup(m_notas->viewport()->mapToGlobal(p));
    });

    connect(m_cab->pesquisar, &QPushButton::clicked, this, [this] {
        m_controle.DefineLoja(m_cab->lojas->currentText());
        m_controle.DefinePeriodo(m_cab->ini->date(), m_cab->fin->date());
        // The box index is cast straight to the enumeration, so the texts of Filtros must stand in
        // the order of its values.
        m_controle.DefineFiltro(orders::FiltroConferencia(m_cab->tipo->currentIndex()));
        Executa(m_controle.sessao().Interacao(), common::TituloAplicacao, [this] { m_controle.Pesquisa(); });
    });
    connect(m_notas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                // The index is invalid when the grid loses its current row, for example when its
                // model empties.
                if (!m_mostrando && atual.isValid()) m_controle.FocaNota(atual.row());
            });
    connect(&m_controle, &app::ControleConferencia::alterado, this, &JanelaConferenciaCega::mostra);
    connect(&m_controle, &app::ControleConferencia::ocupadoMudou, this, [this](bool ocupado) {
        m_aguarde->setVisible(ocupado);
        if (ocupado)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
        // The permitted commands are read again on both edges of the busy state, which also covers
        // a menu that is already open.
        atualizaMenu();
    });
    // Last in the constructor, because mostra needs the grids, the tab and the three actions to
    // exist.
    mostra();
}

// Defined here because the header only forward-declares Cabecalho, and unique_ptr needs the
// complete type to delete it. The widgets it points to belong to the window.
JanelaConferenciaCega::~JanelaConferenciaCega() = default;

QAction* JanelaConferenciaCega::Acao(orders::ComandoConferencia comando) const {
    // An index outside the list gives a null pointer; atualizaMenu dereferences the result and
    // relies on the constructor having added the three actions.
    return m_acoes.value(int(comando));
}

void JanelaConferenciaCega::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_cab->lojas->setFocus();
}

void JanelaConferenciaCega::atualizaMenu() {
    const orders::ComandosConferencia c = m_controle.Comandos();
    for (orders::ComandoConferencia comando :
         {orders::ComandoConferencia::Autorizar, orders::ComandoConferencia::Reabrir,
          orders::ComandoConferencia::Confirmar})
        Acao(comando)->setEnabled(c.permite(comando));
}

void JanelaConferenciaCega::mostra() {
    m_mostrando = true;
    // A store missing from the list gives -1, which leaves the box without a selection.
    m_cab->lojas->setCurrentIndex(m_cab->lojas->findText(m_controle.Loja()));
    m_cab->ini->setDate(m_controle.De());
    m_cab->fin->setDate(m_controle.Ate());
    // With Todas the box keeps the entry it has; other filters are selected by their number.
    if (m_controle.Filtro() != orders::FiltroConferencia::Todas)
        m_cab->tipo->setCurrentIndex(int(m_controle.Filtro()));
    m_esquerda->setTabText(0, m_controle.TituloPagina());
    const int atual = m_controle.NotaAtual();
    // Comparing rows first keeps the focused column when the row is already right; a negative
    // NotaAtual leaves the grid as it is.
    if (atual >= 0 && m_notas->currentIndex().row() != atual)
        m_notas->setCurrentIndex(m_notas->model()->index(atual, 0));
    atualizaMenu();
    m_mostrando = false;
}

void AbreConferenciaCega(app::Sessao& sessao, QWidget* pai, const app::ParametrosVinculoPedido* nota) {
    // The controller is declared before the window so that it is destroyed after it. The preset
    // runs once the window is connected, so signals emitted during it are shown.
    app::ControleConferencia controle(sessao);
    JanelaConferenciaCega janela(controle, pai);
    if (nota) controle.AbreParaNota(nota->NomeBanco, nota->De, nota->Ate, nota->Chave);
    janela.exec();
}

} // namespace tarvix::ui
