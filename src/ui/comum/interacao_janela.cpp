/*
 * Answers the program's prompts with Qt's modal dialogs and the desktop's URL handler. The dialogs
 * take their parent from janela(), and message and question texts pass through ComQuebras first.
 */
#include "ui/comum/interacao_janela.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tarvix::ui {

namespace {
// Delphi-style "\r" line breaks of the engine's texts.
QString ComQuebras(QString texto) {
    // CRLF goes first: "a\r\nb" becomes "a\nb", while replacing the lone "\r" first would leave
    // two breaks.
    return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

QWidget* InteracaoJanela::janela() const {
    // The QPointer turns null when its window is destroyed, so a later prompt falls back to the
    // active window, which can itself be null.
    return m_janela ? m_janela.data() : QApplication::activeWindow();
}

void InteracaoJanela::Mensagem(const QString& texto, const QString& titulo, Tipo tipo) {
    const QString t = ComQuebras(texto);
    switch (tipo) {
    case Tipo::Informacao:
        QMessageBox::information(janela(), titulo, t);
        break;
    case Tipo::Aviso:
        QMessageBox::warning(janela(), titulo, t);
        break;
    case Tipo::Erro:
        QMessageBox::critical(janela(), titulo, t);
        break;
    }
}

bool InteracaoJanela::Pergunta(common::IdPergunta, const QString& texto, const QString& titulo) {
    // No is the default button, so a hasty Enter gives false.
    return QMessageBox::question(janela(), titulo, ComQuebras(texto), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString InteracaoJanela::EscolheArquivo(const QString& titulo, const QString& pasta, const QString& filtro) {
    return QFileDialog::getOpenFileName(janela(), titulo, pasta, filtro);
}

QString InteracaoJanela::EscolhePasta(const QString& titulo, const QString& pasta) {
    return QFileDialog::getExistingDirectory(janela(), titulo, pasta);
}

bool InteracaoJanela::AbreUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace tarvix::ui
