#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

namespace tarvix::ui {

// The notice balloon: a title and a text beside an anchor widget, gone after a few seconds.
class BalaoAviso : public QFrame {
    Q_OBJECT
public:
    explicit BalaoAviso(QWidget* parent = nullptr);
    void Mostra(const QString& titulo, const QString& texto, QWidget* ancora);
    QString Titulo() const;
    QString Texto() const;
    static constexpr int DuracaoMs = 5000;

private:
    QLabel* m_titulo;
    QLabel* m_texto;
    QTimer m_some;
};

} // namespace tarvix::ui
