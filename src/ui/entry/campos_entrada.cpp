/*
 * Lays out groups of labelled read-only boxes in rows and later refills them. The constructor
 * stores the boxes in the order it meets the fields, and Atualiza() matches texts to boxes by that
 * position alone. Both calls therefore need the same groups and fields in the same order.
 */
#include "ui/entry/campos_entrada.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvix::ui {

namespace {
constexpr int ColunasPorLinha = 100; // characters of boxes per row of a group
}

CamposEntrada::CamposEntrada(const QList<app::GrupoEntrada>& grupos, QWidget* pai) : QWidget(pai) {
    auto* v = new QVBoxLayout(this);
    for (const app::GrupoEntrada& g : grupos) {
        auto* grupo = new QGroupBox(g.titulo);
        auto* linhas = new QVBoxLayout(grupo);
        QHBoxLayout* linha = nullptr;
        // Starts full so that the first field opens a row.
        int usadas = ColunasPorLinha;
        for (const app::CampoEntrada& campo : g.campos) {
            // Widths 60, 30 and 20: the first two add up to 90 and share a row, the third would
            // make 110 and starts the next. A field wider than a whole row gets one to itself.
            if (usadas + campo.largura > ColunasPorLinha) {
                linha = new QHBoxLayout;
                linhas->addLayout(linha);
                usadas = 0;
            }
            usadas += campo.largura;
            auto* celula = new QVBoxLayout;
            celula->setSpacing(1);
            auto* caixa = new QLineEdit;
            caixa->setReadOnly(true);
            caixa->setMinimumWidth(caixa->fontMetrics().averageCharWidth() * campo.largura + 12);
            celula->addWidget(new QLabel(campo.rotulo));
            celula->addWidget(caixa);
            linha->addLayout(celula, campo.largura);
            m_caixas.push_back(caixa);
        }
        // Short last rows stay at the left.
        for (int i = 0; i < linhas->count(); ++i)
            if (auto* l = qobject_cast<QHBoxLayout*>(linhas->itemAt(i)->layout())) l->addStretch(1);
        v->addWidget(grupo);
    }
    v->addStretch(1);
}

// Surplus fields are ignored, and boxes without a field keep their old text.
void CamposEntrada::Atualiza(const QList<app::GrupoEntrada>& grupos) {
    size_t i = 0;
    for (const app::GrupoEntrada& g : grupos)
        for (const app::CampoEntrada& campo : g.campos)
            if (i < m_caixas.size()) m_caixas[i++]->setText(campo.texto);
}

} // namespace tarvix::ui
