#include "ui/comum/interacao_janela.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

namespace tarvix::ui {

namespace {
// Delphi-style "\r" line breaks of the engine's texts.
QString ComQuebras(QString texto) {
    return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

QWidget* InteracaoJanela::janela() const {
    return m_janela ? m_janela.data() : QApplication::activeWindow();
}

namespace {
void Caixa(QWidget* pai, const QString& texto, const QString& titulo, common::Interacao::Tipo tipo) {
    const QString t = ComQuebras(texto);
    switch (tipo) {
    case common::Interacao::Tipo::Informacao:
        QMessageBox::information(pai, titulo, t);
        break;
    case common::Interacao::Tipo::Aviso:
        QMessageBox::warning(pai, titulo, t);
        break;
    case common::Interacao::Tipo::Erro:
        QMessageBox::critical(pai, titulo, t);
        break;
    }
}
} // namespace

void InteracaoJanela::Mensagem(const QString& texto, const QString& titulo, Tipo tipo) {
    // A box belongs to the window thread: from a worker the message goes there and the worker goes on.
    if (QThread::currentThread() != qApp->thread()) {
        QMetaObject::invokeMethod(
            qApp, [texto, titulo, tipo] { Caixa(nullptr, texto, titulo, tipo); }, Qt::QueuedConnection);
        return;
    }
    Caixa(janela(), texto, titulo, tipo);
}

bool InteracaoJanela::Pergunta(common::IdPergunta, const QString& texto, const QString& titulo) {
    // A worker's questions go through its task's seam; one that reaches here gets the safe answer.
    if (QThread::currentThread() != qApp->thread()) return false;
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
