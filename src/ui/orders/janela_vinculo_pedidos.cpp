/*
 * Puts invoices and orders side by side, each with a page of items, over the models of a
 * ControleVinculoPedidos. The header is read into the controller just before a search, and after
 * each alterado signal mostra writes the controller's state back to the widgets. Two guards stop
 * that write-back from returning as user input: m_mostrando for the invoice row and a signal
 * blocker for the CNPJ box. The first showing also divides the splitter, which needs the window's
 * final width and so cannot be done in the constructor.
 */
#include "ui/orders/janela_vinculo_pedidos.h"

#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "ui/comum/comando.h"
#include "ui/comum/moldura_janela.h"
#include "ui/orders/delegado_destaque.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvix::ui {

// The controller is kept by reference and its models feed the four grids, so it must live longer
// than the window.
JanelaVinculoPedidos::JanelaVinculoPedidos(app::ControleVinculoPedidos& controle, QWidget* pai)
    : QDialog(pai), m_controle(controle) {
    setObjectName(QStringLiteral("FrmVinculoPedidos"));
    QVBoxLayout* raiz = MontaMoldura(*this, QStringLiteral("Vínculo de Pedidos"));
    // Wide enough for the key and the order number without scrolling, the whole width of a 1366 screen
    // (fitted to smaller screens on showing).
    resize(1366, 700);

    m_cab = std::make_unique<Cabecalho>(
        MontaCabecalho(QStringLiteral("Tipo:"), app::ControleVinculoPedidos::TiposNotas()));
    m_cab->lojas->addItems(controle.Lojas());
    raiz->addLayout(m_cab->layout);

    m_notas = Grade(controle.Notas(), "gridNotas");
    m_itensNota = Grade(controle.ItensNota(), "gridItensNota");
    m_pedidos = Grade(controle.Pedidos(), "gridPedidos");
    m_itensPedido = Grade(controle.ItensPedido(), "gridItensPedido");
    m_esquerda = new QTabWidget;
    m_esquerda->setObjectName(QStringLiteral("cxPageControl1"));
    m_esquerda->addTab(m_notas, QStringLiteral("Notas"));
    m_esquerda->addTab(m_itensNota, QStringLiteral("Itens"));
    m_direita = new QTabWidget;
    m_direita->setObjectName(QStringLiteral("cxPageControl2"));
    m_direita->addTab(m_pedidos, QStringLiteral("Pedidos"));
    m_direita->addTab(m_itensPedido, QStringLiteral("Itens"));
    m_meio = new QSplitter(Qt::Horizontal);
    m_meio->addWidget(m_esquerda);
    m_meio->addWidget(m_direita);
    // A provisional split; showEvent replaces it once the real widths are known.
    m_meio->setSizes({810, 490});
    auto* corpo = new QVBoxLayout;
    corpo->setContentsMargins(12, 4, 12, 0);
    corpo->addWidget(m_meio, 1);

    auto* rodape = new QHBoxLayout;
    m_salvar = new QPushButton(QStringLiteral("Vincular"));
    m_salvar->setObjectName(QStringLiteral("btSalvar"));
    // Buttons in a dialog are auto-default unless told otherwise; switching it off keeps a stray
    // Enter from linking orders.
    m_salvar->setAutoDefault(false);
    m_filtro = new QCheckBox(QStringLiteral("Filtrar por CNPJ"));
    m_filtro->setObjectName(QStringLiteral("chkFiltro"));
    rodape->addWidget(m_salvar);
    rodape->addSpacing(12);
    rodape->addWidget(m_filtro);
    rodape->addStretch();
    corpo->addLayout(rodape);
    raiz->addLayout(corpo, 1);

    connect(m_cab->pesquisar, &QPushButton::clicked, this, [this] {
        // The header goes first, so that Pesquisa works with what the boxes show now and not with
        // the values of the previous search.
        lerCabecalho();
        Executa(m_controle.sessao().Interacao(), common::TituloAplicacao, [this] { m_controle.Pesquisa(); });
    });
    connect(m_notas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                // A reset of the grid is not the user's focus change.
                if (!m_mostrando && atual.isValid()) m_controle.FocaNota(atual.row());
            });
    connect(m_esquerda, &QTabWidget::currentChanged, this, [this](int pagina) {
        // Page 1 is "Itens", by the order of the addTab calls. The invoice's items are asked for
        // when that page opens, not at each move through the invoices.
        if (pagina == 1) m_controle.MostraItensNota();
    });
    connect(m_filtro, &QCheckBox::toggled, &m_controle, &app::ControleVinculoPedidos::DefineFiltroCnpj);
    connect(m_salvar, &QPushButton::clicked, &m_controle, &app::ControleVinculoPedidos::Vincula);
    connect(&m_controle, &app::ControleVinculoPedidos::alterado, this, &JanelaVinculoPedidos::mostra);
    // Runs after the connections, so the first fill passes through the same guards as later ones.
    mostra();
}

// Placed where Cabecalho is complete, as the unique_ptr member requires.
JanelaVinculoPedidos::~JanelaVinculoPedidos() = default;

namespace {
// What a grid needs besides its filling column: the other shown columns, its frame and a scroll bar.
int LarguraFixa(const QTableView& grade, const QWidget& pagina) {
    const QHeaderView* h = grade.horizontalHeader();
    // The page's width less the grid's is the tab widget's own border. With a page of 600, a grid
    // of 596, a frame of 1 and a scroll bar of 16, this starts at 4 + 2 + 16 = 22. The scroll bar
    // counts even while hidden, so its appearance later does not squeeze the columns.
    int largura = pagina.width() - grade.width() + 2 * grade.frameWidth() +
                  grade.verticalScrollBar()->sizeHint().width();
    // A stretched column is left out because its present size is just the result of the current
    // split.
    for (int c = 0; c < h->count(); ++c)
        if (!h->isSectionHidden(c) && h->sectionResizeMode(c) != QHeaderView::Stretch)
            largura += h->sectionSize(c);
    return largura;
}
} // namespace

void JanelaVinculoPedidos::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!m_repartido) {
        // Once the window has its size on this screen: both "Fornecedor" columns get an equal share of the
        // room the fixed columns leave, rather than the left one what a fixed split leaves it.
        m_repartido = true;
        // Layout requests may still be pending at this point; activating the layout makes the
        // widths read below the final ones.
        layout()->activate();
        const int total = m_meio->width() - m_meio->handleWidth();
        // Measured on the first page of both tab widgets, the ones on view at the first showing.
        const int esquerda = LarguraFixa(*m_notas, *m_esquerda);
        const int direita = LarguraFixa(*m_pedidos, *m_direita);
        // With a total of 1330 and needs of 800 and 400, 130 is left over and the sides get 865
        // and 465. When the needs exceed the total, the left side gets its full need and the right
        // side the remainder.
        const int sobra = std::max(0, total - esquerda - direita);
        m_meio->setSizes({esquerda + sobra / 2, total - esquerda - sobra / 2});
    }
    m_cab->lojas->setFocus();
}

void JanelaVinculoPedidos::lerCabecalho() {
    m_controle.DefineLoja(m_cab->lojas->currentText());
    m_controle.DefinePeriodo(m_cab->ini->date(), m_cab->fin->date());
    // The index becomes the enumeration value directly, so TiposNotas must list the kinds in the
    // order of TipoNotas, as mostra also assumes when it selects by number.
    m_controle.DefineTipo(orders::TipoNotas(m_cab->tipo->currentIndex()));
}

void JanelaVinculoPedidos::mostra() {
    m_mostrando = true;
    const app::EstadoVinculoPedidos e = m_controle.Estado();
    m_cab->lojas->setCurrentIndex(m_cab->lojas->findText(m_controle.Loja()));
    m_cab->ini->setDate(m_controle.De());
    m_cab->fin->setDate(m_controle.Ate());
    m_cab->tipo->setCurrentIndex(int(e.tipo));
    m_salvar->setEnabled(e.podeVincular);
    {
        // setChecked would emit toggled and call DefineFiltroCnpj from inside the controller's own
        // notification; the block's end lets the signals through again.
        const QSignalBlocker quieto(m_filtro);
        m_filtro->setChecked(e.filtrarPorCnpj);
    }
    // Skipped when the row is already current, which keeps the user's column; otherwise the focus
    // lands in column 1 while the whole row is selected.
    if (e.notaAtual >= 0 && m_notas->currentIndex().row() != e.notaAtual)
        m_notas->setCurrentIndex(m_notas->model()->index(e.notaAtual, 1));
    m_mostrando = false;
}

void AbreVinculoPedidos(app::Sessao& sessao, QWidget* pai, const app::ParametrosVinculoPedido* nota) {
    // Locals die in reverse order, so the window goes before the controller it refers to; the
    // preset comes after both, when the window is already listening.
    app::ControleVinculoPedidos controle(sessao);
    JanelaVinculoPedidos janela(controle, pai);
    if (nota) controle.AbreParaNota(nota->NomeBanco, nota->De, nota->Ate, nota->Chave, nota->Vinculado);
    janela.exec();
}

} // namespace tarvix::ui
