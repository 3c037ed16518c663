/*
 * Shows link suggestions in two places: a strip that counts the items having one and accepts in
 * bulk from a chosen confidence, and a list of one item's suggestions. The strip recounts when the
 * suggestion controller signals a change and passes the bulk acceptance to it. The list links
 * nothing itself: it emits the index of the chosen row, which is the position in the vector last
 * given to Define, so the receiver must still hold the same order.
 */
#include "ui/editors/sugestoes_entrada.h"

#include "common/formatos.h"
#include "common/interacao.h"
#include "ui/comum/comando.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

namespace tarvix::ui {

namespace {

const QString Titulo = QStringLiteral("Tarvix NFE");

// Takes a fraction and rounds it to a whole percentage: 0.874 becomes "87 %".
QString Percentual(double confianca) {
    return QStringLiteral("%1 %").arg(std::lround(confianca * 100));
}

} // namespace

QString TextoSugestao(const app::SugestaoVinculo& s) {
    // The description and the percentage go in with a single arg call, so a "%3" inside a
    // product's description is not mistaken for a placeholder.
    QString texto = QStringLiteral("%1 %2 · %3").arg(s.produto).arg(s.descricao, Percentual(s.confianca));
    // A factor this close to 1 counts as 1 and is left out: 1.00003 is not shown, 1.001 is.
    if (std::abs(s.fator - 1) > 0.00005) texto += QStringLiteral(" · fator ") + common::FloatToStr(s.fator);
    if (!s.motivo.isEmpty()) texto += QStringLiteral(" · ") + s.motivo;
    return texto;
}

BarraSugestoes::BarraSugestoes(app::ControleSugestoes& sugestoes, common::Interacao& interacao, QWidget* pai)
    : QFrame(pai), m_sugestoes(sugestoes), m_interacao(interacao) {
    setObjectName(QStringLiteral("pnSugestoes"));
    setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 2, 6, 2);
    m_resumo = new QLabel;
    m_resumo->setObjectName(QStringLiteral("lbSugestoes"));
    h->addWidget(m_resumo, 1);
    auto* rotulo = new QLabel(QStringLiteral("Confiança mínima:"));
    m_minimo = new QSpinBox;
    m_minimo->setObjectName(QStringLiteral("edConfiancaMinima"));
    m_minimo->setRange(1, 100);
    m_minimo->setValue(90);
    m_minimo->setSuffix(QStringLiteral(" %"));
    rotulo->setBuddy(m_minimo);
    h->addWidget(rotulo);
    h->addWidget(m_minimo);
    m_aceita = new QPushButton(QStringLiteral("Aceitar Sugestões"));
    m_aceita->setObjectName(QStringLiteral("btAceitaSugestoes"));
    m_aceita->setToolTip(
        QStringLiteral("Vincula cada item à sua primeira sugestão com essa confiança ou mais"));
    h->addWidget(m_aceita);
    connect(m_aceita, &QPushButton::clicked, this, [this] {
        // Read once, so the test for an empty result, the message and the acceptance use the same
        // minimum.
        const double minimo = Minimo();
        if (m_sugestoes.AcimaDe(minimo).empty()) {
            m_interacao.Mensagem(QStringLiteral("Nenhum item tem sugestão com confiança de %1 ou mais.")
                                     .arg(Percentual(minimo)),
                                 Titulo, common::Interacao::Tipo::Informacao);
            return;
        }
        Executa(m_interacao, Titulo, [&] { m_sugestoes.AceitaAcimaDe(minimo); });
    });
    connect(&m_sugestoes, &app::ControleSugestoes::sugestoesAlteradas, this, &BarraSugestoes::Atualiza);
    // The signal reports only later changes, so the first state is set here.
    Atualiza();
}

double BarraSugestoes::Minimo() const {
    return m_minimo->value() / 100.0;
}

void BarraSugestoes::Atualiza() {
    const int itens = int(m_sugestoes.AcimaDe(0).size());
    // Most invoices come linked: the panels keep the room.
    setVisible(itens > 0 || m_sugestoes.Lendo());
    m_aceita->setEnabled(itens > 0);
    // The text for zero items is seen only while the products are being read, since the strip is
    // hidden otherwise.
    m_resumo->setText(
        itens == 0 ? QStringLiteral("Lendo os produtos da loja para as sugestões de vínculo…")
                   : QStringLiteral("Sugestões de vínculo para %1 %2 sem produto. F6 aceita a do item atual.")
                         .arg(itens)
                         .arg(itens == 1 ? QStringLiteral("item") : QStringLiteral("itens")));
}

ListaSugestoes::ListaSugestoes(QWidget* pai) : QTreeWidget(pai) {
    setObjectName(QStringLiteral("lvSugestoes"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHeaderLabels({QStringLiteral("Sugestão"), QStringLiteral("Produto"), QStringLiteral("Descrição"),
                     QStringLiteral("Fator"), QStringLiteral("Confiança"), QStringLiteral("Motivo")});
    header()->setStretchLastSection(true);
    setToolTip(QStringLiteral("Duplo clique, Enter ou F6 vincula o item à sugestão"));
    connect(this, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { emit aceita(indexOfTopLevelItem(item)); });
}

void ListaSugestoes::Define(const std::vector<app::SugestaoVinculo>& sugestoes) {
    clear();
    int n = 0;
    for (const app::SugestaoVinculo& s : sugestoes)
        addTopLevelItem(
            new QTreeWidgetItem(QStringList{QString::number(++n), QString::number(s.produto), s.descricao,
                                            common::FloatToStr(s.fator), Percentual(s.confianca), s.motivo}));
    // The last column is left out because the header stretches it.
    for (int c = 0; c < columnCount() - 1; ++c)
        resizeColumnToContents(c);
    // Three rows and the header, no scrolling.
    const int linha = sugestoes.empty() ? 0 : sizeHintForRow(0);
    setFixedHeight(header()->sizeHint().height() + 3 * linha + 2 * frameWidth() + 2);
    setVisible(!sugestoes.empty());
    // With the first row current, Enter or F6 has a target at once.
    if (!sugestoes.empty()) setCurrentItem(topLevelItem(0));
}

// Gives 0 for an empty list too, so whoever uses the index must know that there are suggestions.
int ListaSugestoes::Escolhida() const {
    const int i = currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
    return i < 0 ? 0 : i;
}

// F6 does not activate an item in Qt, so it is handled here; Enter goes on to the base class and
// comes back as itemActivated.
void ListaSugestoes::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_F6) {
        emit aceita(Escolhida());
        return;
    }
    QTreeWidget::keyPressEvent(evento);
}

} // namespace tarvix::ui
