/*
 * Builds the product window and turns its keys, clicks and wheel turns into calls on a product
 * controller, which holds the search text, the mode, the current row and the model shown in the
 * grid. Searches, links and reloads run through Comando; the controller answers by signals that
 * select the row, set the mode buttons, show or hide the waiting text and close the window.
 * AbreVinculo and AbreNavegacao first settle the suggestion state and then share Abre, because the
 * same window object is opened again and must not keep the previous item's suggestions.
 */
#include "ui/editors/janela_produtos.h"

#include "app/controle_produtos.h"
#include "app/controle_sugestoes.h"
#include "app/sessao.h"
#include "ui/comum/caixas.h"
#include "ui/comum/comando.h"
#include "ui/editors/sugestoes_entrada.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tarvix::ui {

namespace {

// Serves as the window title and as the title handed to Executa with each command.
const QString Titulo = QStringLiteral("Produtos");

// Inactive products grey, unless selected.
class DelegadoProdutos : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills the option from the model, so the grey has to be set after it. Only the
    // Text role changes, and a selected row is left as the style has it.
    void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override {
        QStyledItemDelegate::initStyleOption(opcao, indice);
        if (indice.data(app::ModeloProdutos::Situacao).toInt() == int(app::SituacaoProduto::Inativo) &&
            !(opcao->state & QStyle::State_Selected))
            opcao->palette.setColor(QPalette::Text, QColor(143, 143, 143));
    }
};

} // namespace

JanelaProdutos::JanelaProdutos(app::Sessao& sessao, QWidget* pai)
    : QDialog(pai), m_sessao(sessao), m_controle(new app::ControleProdutos(sessao, this)) {
    setObjectName(QStringLiteral("fmVincula"));
    setWindowTitle(Titulo);
    setModal(true);
    resize(980, 640);

    // Panel8: the entry item being linked.
    m_item = new QFrame;
    m_item->setObjectName(QStringLiteral("Panel8"));
    m_item->setFrameShape(QFrame::StyledPanel);
    auto* item = new QHBoxLayout(m_item);
    m_barras = CaixaLeitura(14);
    m_descricao = CaixaLeitura(0);
    m_custo = CaixaLeitura(12);
    m_qtde = CaixaLeitura(8);
    // The last value of each tuple is the stretch: with 1, the description takes the spare width,
    // while the other three boxes stay at 0.
    for (auto [rotulo, caixa, estica] : {std::tuple{"Código", m_barras, 0},
                                         {"Descrição", m_descricao, 1},
                                         {"Custo Total", m_custo, 0},
                                         {"Qtde", m_qtde, 0}}) {
        auto* v = new QVBoxLayout;
        v->setSpacing(1);
        v->addWidget(new QLabel(QString::fromUtf8(rotulo)));
        v->addWidget(caixa);
        item->addLayout(v, estica);
    }

    // Starts hidden; from then on Define shows or hides it according to the suggestions it
    // receives.
    m_listaSugestoes = new ListaSugestoes;
    m_listaSugestoes->hide();
    connect(m_listaSugestoes, &ListaSugestoes::aceita, this, &JanelaProdutos::AceitaSugestao);

    m_pesquisa = new QLineEdit;
    m_pesquisa->setObjectName(QStringLiteral("edSeek"));
    m_pesquisa->setClearButtonEnabled(true);
    QFont grande = m_pesquisa->font();
    grande.setPointSizeF(grande.pointSizeF() + 2);
    m_pesquisa->setFont(grande);
    m_pesquisa->installEventFilter(this);
    // A text the controller already holds is not sent again, so setting the box to the
    // controller's own text starts no new search.
    connect(m_pesquisa, &QLineEdit::textChanged, this, [this](const QString& texto) {
        if (texto != m_controle->Texto()) Comando([&] { m_controle->DefineTexto(texto); });
    });

    auto* modo = new QGroupBox(QStringLiteral("Tipo de consulta"));
    modo->setObjectName(QStringLiteral("rgPesq"));
    auto* grupo = new QButtonGroup(modo);
    m_inicio = new QRadioButton(QStringLiteral("Início"));
    m_qualquerParte = new QRadioButton(QStringLiteral("Qualquer Parte"));
    m_inicio->setChecked(true);
    // The button id carries the mode: 0 for the start of the text, 1 for any part, which the
    // handler turns into a bool.
    grupo->addButton(m_inicio, 0);
    grupo->addButton(m_qualquerParte, 1);
    auto* hm = new QHBoxLayout(modo);
    hm->addWidget(m_inicio);
    hm->addWidget(m_qualquerParte);
    // idClicked, like the check box's clicked below, comes from the user and not from setChecked.
    // That lets Abre and modoAlterado mirror the controller's state in these buttons without
    // calling the controller back.
    connect(grupo, &QButtonGroup::idClicked, this,
            [this](int id) { Comando([&] { m_controle->DefineQualquerParte(id == 1); }); });
    m_inativos = new QCheckBox(QStringLiteral("Mostrar produtos inativos "));
    m_inativos->setObjectName(QStringLiteral("ckAtivo"));
    connect(m_inativos, &QCheckBox::clicked, this,
            [this](bool mostra) { Comando([&] { m_controle->MostraInativos(mostra); }); });

    auto* busca = new QHBoxLayout;
    auto* rotuloBusca = new QLabel(QStringLiteral("Pesquisar:"));
    rotuloBusca->setBuddy(m_pesquisa);
    busca->addWidget(rotuloBusca);
    busca->addWidget(m_pesquisa, 1);
    busca->addWidget(modo);
    busca->addWidget(m_inativos);

    m_grade = new QTableView;
    m_grade->setObjectName(QStringLiteral("dbgCons"));
    m_grade->setModel(&m_controle->Modelo());
    m_grade->setItemDelegate(new DelegadoProdutos(m_grade));
    m_grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grade->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grade->setAlternatingRowColors(true);
    m_grade->setWordWrap(false);
    m_grade->verticalHeader()->hide();
    // 200k rows: fixed heights and widths, nothing measured per row.
    m_grade->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grade->verticalHeader()->setDefaultSectionSize(m_grade->fontMetrics().height() + 6);
    QHeaderView* colunas = m_grade->horizontalHeader();
    colunas->setSectionResizeMode(QHeaderView::Interactive);
    const int digito = m_grade->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in digits, one entry per model column, so a new column needs an entry here too. With
    // a digit 7 pixels wide, 15 gives 15 * 7 + 16 = 121 pixels; 0 leaves the column's width alone.
    const int larguras[] = {8, 15, 0, 4, 6, 7, 5};
    for (int c = 0; c < app::ModeloProdutos::Colunas; ++c)
        if (larguras[c] > 0) colunas->resizeSection(c, larguras[c] * digito + 16);
    // Has to follow the call that sets all columns to Interactive, which would otherwise undo the
    // stretch.
    colunas->setSectionResizeMode(app::ModeloProdutos::Descricao, QHeaderView::Stretch);
    // Wheel and resize events arrive at the table's viewport but key events at the table itself,
    // so both objects are filtered.
    m_grade->viewport()->installEventFilter(this);
    m_grade->installEventFilter(this);
    // The selection model is the one setModel created, so this connection must come after setModel
    // and would have to be made again if the model were replaced.
    connect(m_grade->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& atual) {
                if (atual.isValid()) m_controle->DefineAtual(atual.row());
            });
    connect(m_grade, &QTableView::doubleClicked, this,
            [this] { Comando([this] { m_controle->Vincular(); }); });

    auto* botoes = new QHBoxLayout;
    auto botao = [&](const QString& texto, const char* nome) {
        auto* b = new QPushButton(texto);
        b->setObjectName(QLatin1String(nome));
        b->setAutoDefault(false); // Enter belongs to the search box and the grid
        botoes->addWidget(b);
        return b;
    };
    m_vincular = botao(QStringLiteral("Vincular"), "btVincular");
    connect(m_vincular, &QPushButton::clicked, this, [this] { Comando([this] { m_controle->Vincular(); }); });
    QPushButton* recarrega = botao(QStringLiteral("Recarregar Produtos"), "btAtualizar");
    connect(recarrega, &QPushButton::clicked, this,
            [this] { Comando([this] { m_controle->RecarregaProdutos(); }); });
    botoes->addStretch(1);
    QPushButton* sair = botao(QStringLiteral("Sair"), "btSair");
    connect(sair, &QPushButton::clicked, this, &QDialog::reject);

    auto* status = new QLabel(app::ControleProdutos::TextoStatus());
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setFrameShape(QFrame::StyledPanel);
    status->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_item);
    layout->addWidget(m_listaSugestoes);
    layout->addLayout(busca);
    layout->addWidget(m_grade, 1);
    layout->addLayout(botoes);
    layout->addWidget(status);

    // A child outside the layout, so it floats over the other widgets; the handler of aguarde
    // sizes and centres it.
    m_aguarde = new QLabel(this);
    m_aguarde->setObjectName(QStringLiteral("pnAguarde"));
    m_aguarde->setFrameShape(QFrame::StyledPanel);
    m_aguarde->setAutoFillBackground(true);
    m_aguarde->setAlignment(Qt::AlignCenter);
    m_aguarde->setMargin(18);
    m_aguarde->hide();

    app::ControleProdutos* c = m_controle;
    connect(c, &app::ControleProdutos::atualAlterado, this, &JanelaProdutos::MostraAtual);
    connect(c, &app::ControleProdutos::modoAlterado, this,
            [this](bool qualquerParte) { (qualquerParte ? m_qualquerParte : m_inicio)->setChecked(true); });
    // adjustSize comes before move because the centring uses the new size: a text 200 pixels wide
    // in a window of 980 starts at (980 - 200) / 2 = 390. repaint draws at once, where update
    // would wait for an event loop that may get no turn until the announced work is done.
    connect(c, &app::ControleProdutos::aguarde, this, [this](const QString& texto) {
        m_aguarde->setText(texto);
        m_aguarde->adjustSize();
        m_aguarde->move((width() - m_aguarde->width()) / 2, (height() - m_aguarde->height()) / 2);
        m_aguarde->show();
        m_aguarde->raise();
        m_aguarde->repaint();
    });
    connect(c, &app::ControleProdutos::aguardeFim, m_aguarde, &QWidget::hide);
    connect(c, &app::ControleProdutos::fecha, this, &QDialog::accept);
}

JanelaProdutos::~JanelaProdutos() = default;

// Callers capture locals by reference, and AceitaSugestao reads its result on the next line, so
// the step has to finish before Executa returns. Moves of the current row call the controller
// directly instead.
void JanelaProdutos::Comando(const std::function<void()>& comando) {
    Executa(m_sessao.Interacao(), Titulo, comando);
}

// The order matters: the window is shown first, then the controller opens, then the boxes are
// filled from what the controller now holds. show() does not wait for the window to close, so the
// steps after it run straight away.
void JanelaProdutos::Abre(bool vinculo, const std::function<void()>& abre, QWidget* dono) {
    m_item->setVisible(vinculo);
    m_vincular->setVisible(vinculo);
    // It belongs to the window it is opened from (the entry window when linking): kept above that one, and
    // closing it does not bring the main window over the entry window.
    if (!dono) dono = QApplication::activeWindow();
    // Dialogs and popups have another window type and are not taken as owner. Changing the parent
    // hides a widget, hence only while it is not visible; passing the flags keeps it a window,
    // since setParent without them would embed it in the new parent.
    if (dono && dono != this && dono != parentWidget() && dono->windowType() == Qt::Window && !isVisible())
        setParent(dono, windowFlags());
    show();
    raise();
    activateWindow();
    // Runs with the window already shown, so a waiting text signalled during the opening has
    // somewhere to appear.
    Comando(abre);
    const app::ItemVinculo it = m_controle->Item();
    m_barras->setText(it.CODIGO_BARRAS);
    m_descricao->setText(it.DESCRICAO_NOTA);
    m_custo->setText(it.CustoTotal);
    m_qtde->setText(it.Qtde);
    {
        // Without the blocker, clearing the box could send the empty text to DefineTexto as a
        // further search right after the opening.
        const QSignalBlocker bloqueio(m_pesquisa);
        m_pesquisa->clear();
    }
    m_inativos->setChecked(m_controle->Inativos());
    (m_controle->QualquerParte() ? m_qualquerParte : m_inicio)->setChecked(true);
    // Selects the row explicitly, whether or not the opening signalled one; a negative row is
    // ignored.
    MostraAtual(m_controle->Atual());
    m_pesquisa->setFocus();
}

void JanelaProdutos::AbreVinculo(app::ControleEntrada& entrada, int item, app::ControleSugestoes* sugestoes,
                                 QWidget* dono) {
    const std::vector<app::SugestaoVinculo> lista =
        sugestoes ? sugestoes->DoItem(item) : std::vector<app::SugestaoVinculo>{};
    // Null both when no controller was given and when the item has no suggestion, which makes
    // AceitaSugestao do nothing. It is set before Abre so that the keys already act on the new
    // item.
    m_sugestoes = lista.empty() ? nullptr : sugestoes;
    m_itemSugestoes = item;
    m_listaSugestoes->Define(lista);
    Abre(
        true, [&] { m_controle->AbreVinculo(entrada, item); }, dono);
}

void JanelaProdutos::AbreNavegacao() {
    // Drops what an earlier link left behind; otherwise F6 while browsing would accept a
    // suggestion for that old item.
    m_sugestoes = nullptr;
    m_listaSugestoes->Define({});
    Abre(false, [&] { m_controle->AbreNavegacao(); });
}

// Escolhida gives 0 even for an empty list, so the null test is what stops F6 when there is
// nothing to accept. If the command ends without linking, `ligado` stays false and the window
// remains open.
void JanelaProdutos::AceitaSugestao(int indice) {
    if (!m_sugestoes) return;
    bool ligado = false;
    Comando([&] { ligado = m_sugestoes->Aceita(m_itemSugestoes, indice); });
    if (ligado) accept();
}

// Counts whole rows only: a viewport of 410 pixels with rows of 22 gives 18. The minimum of 1
// keeps a page key moving when the viewport is lower than one row.
int JanelaProdutos::LinhasPorPagina() const {
    return std::max(1, m_grade->viewport()->height() / m_grade->verticalHeader()->defaultSectionSize());
}

// Setting the current index sends the row back to DefineAtual through currentChanged. Setting the
// same index again does not emit that signal, so the exchange with the controller ends there.
void JanelaProdutos::MostraAtual(int linha) {
    if (linha < 0) return;
    const QModelIndex indice = m_controle->Modelo().index(linha, app::ModeloProdutos::Descricao);
    m_grade->selectionModel()->setCurrentIndex(indice, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    m_grade->scrollTo(indice, QAbstractItemView::PositionAtCenter);
}

// Returns true when the key is used up and must not reach the widget. From the search box, the
// arrows and page keys move the grid's row through the controller while the focus stays in the
// box; in the grid they return false, and the table's own move is reported through currentChanged.
bool JanelaProdutos::Tecla(QKeyEvent* evento, bool naPesquisa) {
    switch (evento->key()) {
    case Qt::Key_F6:
        AceitaSugestao(m_listaSugestoes->Escolhida());
        return true;
    case Qt::Key_F3:
        Comando([this] { m_controle->AlternaModo(); });
        return true;
    case Qt::Key_F5:
        Comando([this] { m_controle->AtualizaConsulta(); });
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Comando([this, naPesquisa] {
            if (naPesquisa)
                m_controle->EnterPesquisa();
            else
                m_controle->Vincular();
        });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!naPesquisa) return false; // the grid moves itself
        m_controle->Move(evento->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!naPesquisa) return false;
        m_controle->Move(evento->key() == Qt::Key_PageUp ? -LinhasPorPagina() : LinhasPorPagina());
        return true;
    default:
        return false;
    }
}

bool JanelaProdutos::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress && (objeto == m_pesquisa || objeto == m_grade)) {
        if (Tecla(static_cast<QKeyEvent*>(evento), objeto == m_pesquisa)) return true;
    } else if (evento->type() == QEvent::Wheel && objeto == m_grade->viewport()) {
        // A wheel notch is a page, as Page Up and Page Down.
        m_controle->Roda(static_cast<QWheelEvent*>(evento)->angleDelta().y(), LinhasPorPagina());
        return true;
    } else if (evento->type() == QEvent::Resize && objeto == m_grade->viewport()) {
        // Found before the grid had its size (the window opening): centred again once its scroll range
        // follows the new size.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QModelIndex atual = m_grade->currentIndex();
                if (atual.isValid()) m_grade->scrollTo(atual, QAbstractItemView::PositionAtCenter);
            },
            Qt::QueuedConnection);
    }
    return QDialog::eventFilter(objeto, evento);
}

// Receives the function keys when the focus is on a widget without the filter, such as a button
// that ignores them. For these three keys Tecla does not look at `naPesquisa`, so false is as good
// as true; the rest, Escape among them, keeps QDialog's behaviour.
void JanelaProdutos::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_F3 || evento->key() == Qt::Key_F5 || evento->key() == Qt::Key_F6) {
        Tecla(evento, false);
        return;
    }
    QDialog::keyPressEvent(evento);
}

} // namespace tarvix::ui
