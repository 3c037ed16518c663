#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace tarvix::ui {

// "Log de Mensagens": what a batch import collected, read-only, both scroll bars.
class JanelaLog : public QDialog {
    Q_OBJECT
public:
    explicit JanelaLog(const QStringList& linhas, QWidget* pai = nullptr);
    QPlainTextEdit* Texto() const { return m_texto; }

private:
    QPlainTextEdit* m_texto;
};

// Shows the lines modally over `pai`.
void MostraLogMensagens(const QStringList& linhas, QWidget* pai);

} // namespace tarvix::ui
