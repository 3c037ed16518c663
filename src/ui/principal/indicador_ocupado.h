#pragma once

#include <QTimer>
#include <QWidget>

namespace tarvix::ui {

// The busy picture: a turning arc while a background request runs.
class IndicadorOcupado : public QWidget {
    Q_OBJECT
public:
    explicit IndicadorOcupado(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;

private:
    QTimer m_passo;
    int m_angulo = 0;
};

} // namespace tarvix::ui
