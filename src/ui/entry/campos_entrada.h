#pragma once

#include "app/controle_entrada.h"

#include <QWidget>
#include <vector>

class QLineEdit;

namespace tarvix::ui {

// A header page of the entry window: its groups of read-only boxes, laid out once from the controller's
// groups and refilled from them.
class CamposEntrada : public QWidget {
    Q_OBJECT
public:
    explicit CamposEntrada(const QList<app::GrupoEntrada>& grupos, QWidget* pai = nullptr);
    // The same groups with the current texts.
    void Atualiza(const QList<app::GrupoEntrada>& grupos);

private:
    std::vector<QLineEdit*> m_caixas;
};

} // namespace tarvix::ui
