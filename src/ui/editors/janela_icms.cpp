/*
 * Edits the base and rate of one item's ICMS, or of its substitution variant, and shows the
 * resulting value. Each change of base or rate goes to the controller, whose valorAlterado signal
 * updates the read-only value box; no arithmetic is done here. Salvar settles both boxes, lets the
 * controller save and closes the window.
 */
#include "ui/editors/janela_icms.h"

#include "app/controle_icms.h"
#include "ui/comum/caixas.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvix::ui {

JanelaIcms::JanelaIcms(app::ControleEntrada& entrada, int item, bool substituicao, QWidget* pai)
    : QDialog(pai), m_controle(new app::ControleIcms(entrada, item, substituicao, this)) {
    setObjectName(QStringLiteral("fmIcms"));
    setWindowTitle(QStringLiteral("Icms"));
    setModal(true);

    auto* titulo = new QLabel(m_controle->Titulo());
    titulo->setObjectName(QStringLiteral("lbTitulo"));
    QFont negrito = titulo->font();
    negrito.setBold(true);
    negrito.setPointSizeF(negrito.pointSizeF() + 2);
    titulo->setFont(negrito);
    titulo->setAlignment(Qt::AlignCenter);

    constexpr int casas = app::ControleIcms::Casas;
    m_base = CaixaNumero(casas, 1e12);
    m_base->setObjectName(QStringLiteral("dbBase"));
    // The boxes are filled before the signals below are connected, so loading does not call
    // DefineBase or DefineAliquota.
    m_base->setValue(m_controle->Base());
    m_aliquota = CaixaNumero(casas, 100);
    m_aliquota->setObjectName(QStringLiteral("dbAliq"));
    // The suffix is only display: a box reading 18 % passes the plain number 18 to the controller.
    m_aliquota->setSuffix(QStringLiteral(" %"));
    m_aliquota->setValue(m_controle->Aliquota());
    m_valor = CaixaNumero(casas, 1e12);
    m_valor->setObjectName(QStringLiteral("dbValor"));
    m_valor->setReadOnly(true);
    // Keeps the computed value out of the Tab order and of mouse focus, so only base and rate are
    // visited.
    m_valor->setFocusPolicy(Qt::NoFocus);
    m_valor->setValue(m_controle->Valor());
    // Leaving a box (or Enter) recomputes the value: without keyboard tracking the value changes only then.
    connect(m_base, &QDoubleSpinBox::valueChanged, m_controle, &app::ControleIcms::DefineBase);
    connect(m_aliquota, &QDoubleSpinBox::valueChanged, m_controle, &app::ControleIcms::DefineAliquota);
    connect(m_controle, &app::ControleIcms::valorAlterado, m_valor, &QDoubleSpinBox::setValue);
    m_base->installEventFilter(this);
    m_aliquota->installEventFilter(this);

    auto* campos = new QFormLayout;
    campos->addRow(QStringLiteral("Base:"), m_base);
    campos->addRow(QStringLiteral("Alíquota:"), m_aliquota);
    campos->addRow(QStringLiteral("Valor:"), m_valor);

    m_salvar = new QPushButton(QStringLiteral("Salvar"));
    m_salvar->setObjectName(QStringLiteral("btSalvar"));
    m_salvar->setDefault(true);
    connect(m_salvar, &QPushButton::clicked, this, &JanelaIcms::Salvar);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("BitBtn1"));
    // Keeps Enter from choosing Cancelar when it has the focus, leaving Salvar as the default.
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(m_salvar);
    botoes->addWidget(cancelar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titulo);
    layout->addLayout(campos);
    layout->addLayout(botoes);
    setMinimumWidth(320);
}

JanelaIcms::~JanelaIcms() = default;

void JanelaIcms::Salvar() {
    // A box still being typed in counts.
    m_base->interpretText();
    // If this changes a value, valueChanged calls the controller directly, so it has both numbers
    // before Salvar runs.
    m_aliquota->interpretText();
    m_controle->Salvar();
    // No result is checked; the window closes whenever the controller's Salvar returns.
    accept();
}

bool JanelaIcms::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // The cast holds because the filter is installed only on the two number boxes;
            // installing it on another kind of widget would break it.
            auto* caixa = static_cast<QDoubleSpinBox*>(objeto);
            caixa->interpretText();
            // Enter walks base, rate, "Salvar".
            (objeto == m_base ? static_cast<QWidget*>(m_aliquota) : m_salvar)->setFocus();
            // Consumed here, or the dialog would also press the default button and save while the
            // user is still moving from base to rate.
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

} // namespace tarvix::ui
