/*
 * Shows collected message lines in a read-only text box; MostraLogMensagens builds the dialog on
 * the stack and returns once the user closes it.
 */
#include "ui/comum/janela_log.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarvix::ui {

JanelaLog::JanelaLog(const QStringList& linhas, QWidget* pai) : QDialog(pai), m_texto(new QPlainTextEdit) {
    setWindowTitle(QStringLiteral("Log de Mensagens"));
    resize(744, 421);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_texto->setReadOnly(true);
    m_texto->setLineWrapMode(QPlainTextEdit::NoWrap); // long lines scroll sideways
    m_texto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_texto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QString texto = linhas.join(QLatin1Char('\n'));
    // A collected line can hold breaks of its own. CRLF is folded before the lone CR, or it would
    // show an extra empty line.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_texto->setPlainText(texto);
    layout->addWidget(m_texto);
}

void MostraLogMensagens(const QStringList& linhas, QWidget* pai) {
    JanelaLog janela(linhas, pai);
    janela.exec();
}

} // namespace tarvix::ui
