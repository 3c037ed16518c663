/*
 * Shows the invoice's CST/CFOP pairs in a grid and lets the user pick an entry type for each from
 * a combo box. DelegadoTipoEntrada writes a picked code into the controller's model at once;
 * "Atualizar" then has the controller apply the choices and closes the dialog if no error is
 * raised. The controller is a child of the dialog and is deleted with it.
 */
#include "ui/editors/janela_cfop_cst.h"

#include "app/controle_cfop_cst.h"
#include "ui/comum/comando.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvix::ui {

namespace {

const QString Titulo = QStringLiteral("Atualização de CFOP");

// The "Tipo de Entrada" column: highlighted, and edited with the list of entry types; a type picked
// applies at once.
class DelegadoTipoEntrada : public QStyledItemDelegate {
public:
    DelegadoTipoEntrada(QList<app::TipoEntrada> tipos, QObject* pai)
        : QStyledItemDelegate(pai), m_tipos(std::move(tipos)) {}

    QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* lista = new QComboBox(pai);
        lista->setObjectName(QStringLiteral("cbTipoEntrada"));
        for (const app::TipoEntrada& t : m_tipos)
            lista->addItem(t.descricao, t.codigo);
        // activated comes from a pick by the user, even of the current entry, and not from
        // setCurrentIndex, so loading the editor in setEditorData commits nothing.
        connect(lista, &QComboBox::activated, this, [this, lista] {
            // createEditor is const but the signals are not, hence the cast.
            auto* self = const_cast<DelegadoTipoEntrada*>(this);
            // This makes the view call setModelData, so it has to come before closeEditor, which
            // takes the combo box away.
            emit self->commitData(lista);
            emit self->closeEditor(lista);
        });
        return lista;
    }
    void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
        auto* lista = static_cast<QComboBox*>(editor);
        // A code that is not among the types gives index -1, which leaves the box blank.
        lista->setCurrentIndex(lista->findData(indice.data(Qt::EditRole).toInt()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override {
        auto* lista = static_cast<QComboBox*>(editor);
        // With nothing chosen the cell keeps its value instead of receiving an invalid one.
        if (lista->currentIndex() >= 0) modelo->setData(indice, lista->currentData(), Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override {
        QStyledItemDelegate::initStyleOption(opcao, indice);
        // The tint marks the cells the model reports as editable; a selected row keeps the
        // selection colour.
        if (indice.data(app::ModeloCstCfop::Editavel).toBool() && !(opcao->state & QStyle::State_Selected))
            opcao->backgroundBrush = QColor(0xFF, 0xF4, 0xC8);
    }

private:
    QList<app::TipoEntrada> m_tipos;
};

} // namespace

JanelaCfopCst::JanelaCfopCst(app::ControleEntrada& entrada, common::Interacao& interacao, QWidget* pai)
    : QDialog(pai), m_interacao(interacao), m_controle(new app::ControleCfopCst(entrada, this)) {
    setObjectName(QStringLiteral("fmCfopCst"));
    setWindowTitle(Titulo);
    setModal(true);
    resize(720, 360);

    m_grade = new QTableView;
    m_grade->setObjectName(QStringLiteral("cxGrid1"));
    m_grade->setModel(&m_controle->Modelo());
    // The view does not take ownership of a delegate, so the grid is also its parent. The delegate
    // keeps its own copy of the type list, taken here once.
    m_grade->setItemDelegate(new DelegadoTipoEntrada(m_controle->Modelo().Tipos(), m_grade));
    m_grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grade->setSelectionMode(QAbstractItemView::SingleSelection);
    // One click or key press is enough to open the combo box; the model's item flags still decide
    // which cells can be edited.
    m_grade->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_grade->verticalHeader()->hide();
    QHeaderView* colunas = m_grade->horizontalHeader();
    // Columns below TipoDeEntrada fit their contents, and that column takes the width left over.
    for (int c = 0; c < app::ModeloCstCfop::TipoDeEntrada; ++c)
        colunas->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    colunas->setSectionResizeMode(app::ModeloCstCfop::TipoDeEntrada, QHeaderView::Stretch);

    m_atualizar = new QPushButton(QStringLiteral("Atualizar"));
    m_atualizar->setObjectName(QStringLiteral("btGravar"));
    m_atualizar->setAutoDefault(false);
    connect(m_atualizar, &QPushButton::clicked, this, &JanelaCfopCst::Atualizar);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(m_atualizar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grade, 1);
    layout->addLayout(botoes);
}

JanelaCfopCst::~JanelaCfopCst() = default;

void JanelaCfopCst::Atualizar() {
    // Disabled first so that a second click cannot run the command again. It is enabled just after
    // an error, for another try, since success closes the dialog.
    m_atualizar->setEnabled(false);
    if (Executa(m_interacao, Titulo, [this] { m_controle->Atualizar(); }))
        accept();
    else
        m_atualizar->setEnabled(true);
}

} // namespace tarvix::ui
