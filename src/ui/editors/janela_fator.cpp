/*
 * Edits the purchase unit and conversion factor of one entry item through a controller that holds
 * the values. Abre must succeed before the window is shown, as it loads the product and fills the
 * boxes. Unit edits go to the controller as they are typed, while this window hands over the
 * factor in Gravar; the controller's change signal brings its values back through MostraValores.
 * Errors in loading and recording are shown by Executa.
 */
#include "ui/editors/janela_fator.h"

#include "app/controle_fator.h"
#include "ui/comum/caixas.h"
#include "ui/comum/comando.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvix::ui {

namespace {
const QString Titulo = QStringLiteral("Fator de Conversão");
}

// The controller is a child of the window and is freed with it. Qt::Tool also gives a window type
// other than Window or Dialog, so the EncaixeJanelas filter does not place this window.
JanelaFator::JanelaFator(app::ControleEntrada& entrada, int item, common::Interacao& interacao, QWidget* pai)
    : QDialog(pai, Qt::Tool), m_interacao(interacao),
      m_controle(new app::ControleFator(entrada, item, this)) {
    setObjectName(QStringLiteral("fmFator"));
    setWindowTitle(Titulo);
    setModal(true);

    m_codigo = CaixaLeitura(8);
    m_descricao = CaixaLeitura(36);
    m_unidadeVenda = CaixaLeitura(3);
    auto* produto = new QGroupBox(QStringLiteral("Produto"));
    auto* fp = new QFormLayout(produto);
    fp->addRow(QStringLiteral("Código:"), m_codigo);
    fp->addRow(QStringLiteral("Descrição:"), m_descricao);
    fp->addRow(QStringLiteral("Unidade de Venda:"), m_unidadeVenda);

    m_unidadeProduto = CaixaLeitura(3);
    m_unidadeProduto->setObjectName(QStringLiteral("edUnidadeProd"));
    m_fatorProduto = CaixaLeitura(10);
    m_fatorProduto->setObjectName(QStringLiteral("edFatorProd"));
    m_fatorProduto->setAlignment(Qt::AlignRight);
    m_unidade = new QLineEdit;
    m_unidade->setObjectName(QStringLiteral("edUnidade"));
    m_unidade->setMaxLength(app::ControleFator::TamanhoUnidade);
    m_unidade->setMaximumWidth(m_unidade->fontMetrics().horizontalAdvance(QStringLiteral("WWW")) + 16);
    m_unidadeProduto->setMaximumWidth(m_unidade->maximumWidth());
    // textEdited fires for the user's typing but not for setText, so writing the controller's
    // version back cannot loop. Comparing first avoids a needless setText, which would move the
    // cursor to the end.
    connect(m_unidade, &QLineEdit::textEdited, this, [this](const QString& texto) {
        m_controle->DefineUnidade(texto);
        if (m_unidade->text() != m_controle->Unidade()) m_unidade->setText(m_controle->Unidade());
    });
    m_fator = CaixaNumero(app::ControleFator::CasasFator, 1e6);
    m_fator->setObjectName(QStringLiteral("edFator"));
    m_unidade->installEventFilter(this);
    m_fator->installEventFilter(this);

    auto* conversao = new QGroupBox(QStringLiteral("Conversão"));
    auto* g = new QFormLayout(conversao);
    auto linha = [](QWidget* a, QWidget* b) {
        auto* h = new QHBoxLayout;
        h->addWidget(a);
        h->addWidget(b, 1);
        return h;
    };
    g->addRow(QStringLiteral("Cadastro do Produto:"), linha(m_unidadeProduto, m_fatorProduto));
    g->addRow(QStringLiteral("Unidade de Compra:"), linha(m_unidade, m_fator));
    m_usaProduto = new QCheckBox(QStringLiteral("Usar Fator do Cadastro de Produto"));
    m_usaProduto->setObjectName(QStringLiteral("chkUsaFatorProd"));
    // Ticking the box goes only to the controller; the unit and factor boxes follow when it emits
    // alterado.
    connect(m_usaProduto, &QCheckBox::toggled, m_controle, &app::ControleFator::DefineUsaFatorProduto);
    connect(m_controle, &app::ControleFator::alterado, this, &JanelaFator::MostraValores);
    g->addRow(m_usaProduto);

    m_gravar = new QPushButton(QStringLiteral("Gravar"));
    m_gravar->setObjectName(QStringLiteral("btSalvar"));
    m_gravar->setDefault(true); // Enter on it, or off the boxes that walk to it, records
    connect(m_gravar, &QPushButton::clicked, this, &JanelaFator::Gravar);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("BitBtn2"));
    // Without this, Cancelar would become the default button when focused, and Enter would cancel.
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(m_gravar);
    botoes->addWidget(cancelar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(produto);
    layout->addWidget(conversao);
    layout->addLayout(botoes);
}

JanelaFator::~JanelaFator() = default;

bool JanelaFator::Abre() {
    bool aberto = false;
    // When the command throws, Executa shows the error and aberto keeps its false, so an error and
    // a plain refusal both end in the return below.
    Executa(m_interacao, Titulo, [&] { aberto = m_controle->Abre(); });
    if (!aberto) return false;
    const app::ProdutoFator p = m_controle->Produto();
    m_codigo->setText(p.COD_PROD);
    m_descricao->setText(p.DESCRICAO);
    m_unidadeVenda->setText(p.FLG_UNIDADE_VENDA);
    m_unidadeProduto->setText(p.Unidade);
    m_fatorProduto->setText(p.Fator);
    MostraValores();
    return true;
}

void JanelaFator::MostraValores() {
    m_unidade->setText(m_controle->Unidade());
    m_fator->setValue(m_controle->Fator());
    // Read-only instead of disabled: the boxes can still take focus, so showEvent and the Enter
    // walk work in both states.
    m_unidade->setReadOnly(!m_controle->Editavel());
    m_fator->setReadOnly(!m_controle->Editavel());
}

void JanelaFator::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_unidade->setFocus();
}

void JanelaFator::Gravar() {
    // Turns text still being typed into the box's value, as value() could otherwise return the
    // number from before the edit.
    m_fator->interpretText();
    // When the fields are not editable the controller's own unit and factor stand, and the boxes
    // are not copied back.
    if (m_controle->Editavel()) {
        m_controle->DefineUnidade(m_unidade->text());
        m_controle->DefineFator(m_fator->value());
    }
    bool gravado = false;
    Executa(m_interacao, Titulo, [&] { gravado = m_controle->Gravar(); });
    // A refusal or an error leaves the window open with what the user typed.
    if (gravado) accept();
}

bool JanelaFator::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // Enter walks unit, factor, "Gravar".
            if (objeto == m_unidade) m_fator->setFocus();
            if (objeto == m_fator) {
                // The typed factor is settled before the focus moves on to the button.
                m_fator->interpretText();
                m_gravar->setFocus();
            }
            // Consuming Enter keeps it from reaching the dialog, where it would press the default
            // button and record from the unit box.
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

} // namespace tarvix::ui
