#pragma once

#include "app/controle_sugestoes.h"

#include <QFrame>
#include <QTreeWidget>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;

namespace tarvix::common {
class Interacao;
}

namespace tarvix::ui {

// The text of a suggestion in one line: product, description, confidence, factor and its reasons.
QString TextoSugestao(const app::SugestaoVinculo& s);

// The strip above the entry's item panels: how many items have a suggestion, the F6 hint, and "Aceitar
// Sugestões" for every item whose first suggestion reaches the confidence set beside it (the controller
// asks first, listing them). Hidden while no item has one, unless the store's products are still being read.
class BarraSugestoes : public QFrame {
    Q_OBJECT
public:
    BarraSugestoes(app::ControleSugestoes& sugestoes, common::Interacao& interacao, QWidget* pai = nullptr);

    // Counted again after a load or a link.
    void Atualiza();
    double Minimo() const; // 0..1

private:
    app::ControleSugestoes& m_sugestoes;
    common::Interacao& m_interacao;
    QLabel* m_resumo;
    QSpinBox* m_minimo;
    QPushButton* m_aceita;
};

// The product search's list of the item's suggestions, on top of the grid: a double-click, Enter or F6
// links the item to the chosen one.
class ListaSugestoes : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListaSugestoes(QWidget* pai = nullptr);

    // Hidden without suggestions.
    void Define(const std::vector<app::SugestaoVinculo>& sugestoes);
    // The chosen row; the first when none is.
    int Escolhida() const;

signals:
    void aceita(int indice);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
};

} // namespace tarvix::ui
