/*
 * Lays out the settings as Sim/Não pairs and links them to the controller by position: m_sim and
 * m_nao share one index, 0 to 2 for the workstation rows and 3 to 8 for the store rows. A change
 * in the first two rows goes to the controller at once, while the store rows are disabled and
 * refilled by carregaLoja() when another store is picked. The order of the linha() calls must
 * therefore match the flag arrays.
 */
#include "ui/principal/janela_configuracoes.h"

#include "app/controle_configuracoes.h"
#include "common/erro.h"
#include "common/interacao.h"
#include "ui/comum/moldura_janela.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvix::ui {

JanelaConfiguracoes::JanelaConfiguracoes(app::ControleConfiguracoes& controle, common::Interacao& interacao,
                                         QWidget* pai)
    : QDialog(pai), m_controle(controle), m_interacao(interacao) {
    setFixedWidth(520);
    setObjectName(QStringLiteral("FrmConfiguracoes"));
    auto* raiz = MontaMoldura(*this, QStringLiteral("Configurações"), true);

    auto* corpo = new QGridLayout;
    corpo->setContentsMargins(18, 10, 18, 0);
    corpo->setColumnStretch(0, 1);
    int linhaGrade = 0;
    auto linha = [&](const QString& legenda) {
        auto* sim = new QRadioButton(QStringLiteral("Sim"));
        auto* nao = new QRadioButton(QStringLiteral("Não"));
        // Radio buttons under one parent exclude each other, so without a group for each row only
        // one button in the whole window could be checked.
        auto* grupo = new QButtonGroup(this);
        grupo->addButton(sim);
        grupo->addButton(nao);
        auto* rotulo = new QLabel(legenda);
        corpo->addWidget(rotulo, linhaGrade, 0);
        corpo->addWidget(sim, linhaGrade, 1);
        corpo->addWidget(nao, linhaGrade, 2);
        ++linhaGrade;
        // The call order gives the row its index. linhaGrade also counts titles, spacer and combo,
        // so the two numbers differ: store index 3 sits in grid row 7.
        m_sim << sim;
        m_nao << nao;
        return rotulo;
    };
    corpo->addWidget(Titulo(QStringLiteral("Configurações Gerais")), linhaGrade++, 0, 1, 3);
    linha(QStringLiteral("Recarregar notas ao gravar uma entrada"));
    linha(QStringLiteral("Notificar novas atualizações"));
    // Kept as the original has it: read at close, never shown, writes nothing.
    QLabel* distribuicao = linha(QStringLiteral("Realizar distribuição ao iniciar o programa"));
    distribuicao->hide();
    // last() is the pair just added. Hidden, it still holds index 2, which is why the store rows
    // begin at 3.
    m_sim.last()->hide();
    m_nao.last()->hide();
    corpo->setRowMinimumHeight(linhaGrade++, 14);
    corpo->addWidget(Titulo(QStringLiteral("Configurações de Loja")), linhaGrade++, 0, 1, 3);
    m_lojas = new QComboBox;
    m_lojas->addItems(m_controle.Lojas());
    corpo->addWidget(m_lojas, linhaGrade++, 0, 1, 3);
    for (const char* legenda :
         {"Exigir vínculo de pedidos ao gravar entrada", "Exigir conferência de pedidos ao gravar entrada",
          "Exigir autorização para iniciar conferência", "Realizar vínculo automático de pedidos",
          "Sincronizar fornecedores gerados para demais bancos",
          "Priorizar Vínculo de Produtos na Entrada"}) {
        linha(QString::fromUtf8(legenda));
        // Disabled buttons can still be checked from code, which is how carregaLoja() fills them.
        m_sim.last()->setEnabled(false);
        m_nao.last()->setEnabled(false);
    }
    raiz->addLayout(corpo);
    // As tall as its rows: no empty band under them.
    setFixedHeight(sizeHint().height());

    // The workstation rows show the running flags; opening writes the first two as they are.
    const bool flags[] = {m_controle.RecarregaNotas(), m_controle.NotificaVersao(),
                          m_controle.RealizaDistribuicao()};
    // Done before the toggled connections below, so showing the flags does not call the setters.
    for (int i = 0; i < 3; ++i)
        (flags[i] ? m_sim[i] : m_nao[i])->setChecked(true);
    m_controle.Abre();
    // Listening to Sim is enough: choosing Não unchecks it, and toggled then brings false.
    connect(m_sim[0], &QRadioButton::toggled, this,
            [this](bool sim) { m_controle.DefineRecarregaNotas(sim); });
    connect(m_sim[1], &QRadioButton::toggled, this,
            [this](bool sim) { m_controle.DefineNotificaVersao(sim); });

    // Connected after the combo was filled, because adding the first item already changes the
    // index; the direct call below loads that first store once.
    connect(m_lojas, &QComboBox::currentIndexChanged, this, [this] { carregaLoja(); });
    carregaLoja();
}

QRadioButton* JanelaConfiguracoes::Sim(int linha) const {
    // value() gives a null pointer for a row out of range, where operator[] would not check.
    return m_sim.value(linha);
}

QRadioButton* JanelaConfiguracoes::Nao(int linha) const {
    return m_nao.value(linha);
}

void JanelaConfiguracoes::carregaLoja() {
    // With no stores the combo index is -1 and the store rows stay unchecked.
    if (m_lojas->currentIndex() < 0) return;
    try {
        const app::OpcoesLoja o = m_controle.CarregaConfigLoja(m_lojas->currentText());
        // Same order as the captions in the constructor; moving one means moving the other.
        const bool valores[] = {o.exigeVinculo,      o.exigeConferencia,  o.exigeAutorizacao,
                                o.vinculoAutomatico, o.replicaFornecedor, o.priorizaVinculo};
        // Offset 3 skips the workstation rows: replicaFornecedor, at i = 4, sets the pair at index
        // 7.
        for (int i = 0; i < 6; ++i)
            (valores[i] ? m_sim[3 + i] : m_nao[3 + i])->setChecked(true);
    } catch (const common::Erro& e) {
        m_interacao.Mensagem(e.texto(), windowTitle(), common::Interacao::Tipo::Erro);
    }
}

// Accepting, rejecting and closing the window all end here. The controller is told first, so
// whoever listens to finished() finds it already closed.
void JanelaConfiguracoes::done(int resultado) {
    m_controle.Fecha();
    QDialog::done(resultado);
}

} // namespace tarvix::ui
