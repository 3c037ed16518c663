#pragma once

#include <QDialog>
#include <QPushButton>

class QLabel;
class QTableView;

namespace tarvix::app {
class ControleCanceladas;
}

namespace tarvix::ui {

// "Canceladas após a entrada": the posted entries whose invoice was cancelled, by store; from a row the
// read-only preview of what reversing it would touch, and "Copiar Chave".
class JanelaCanceladas : public QDialog {
    Q_OBJECT
public:
    explicit JanelaCanceladas(app::ControleCanceladas& controle, QWidget* pai = nullptr);
    QTableView* Grade() const { return m_grade; }
    QPushButton* VerEntrada() const { return m_ver; }
    QPushButton* CopiarChave() const { return m_copiar; }

private:
    int linhaAtual() const;
    void mostraPrevia();

    app::ControleCanceladas& m_controle;
    QLabel* m_falhas;
    QTableView* m_grade;
    QPushButton* m_ver;
    QPushButton* m_copiar;
};

// The preview of the controller's open entry: its details and three read-only tables.
class JanelaPreviaEstorno : public QDialog {
    Q_OBJECT
public:
    explicit JanelaPreviaEstorno(app::ControleCanceladas& controle, QWidget* pai = nullptr);
};

// Puts a key on the clipboard.
void CopiaChave(const QString& chave);

} // namespace tarvix::ui
