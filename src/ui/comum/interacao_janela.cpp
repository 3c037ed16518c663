#include "ui/comum/interacao_janela.h"

#include <QAbstractButton>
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
    // CRLF goes first: "a\r\nb" becomes "a\nb", while replacing the lone "\r" first would leave
    // two breaks.
    return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

QWidget* InteracaoJanela::janela() const {
    // A prompt belongs to the window the user is in: a box over the main window would raise it above the
    // entry window and its editors.
    if (QWidget* modal = QApplication::activeModalWidget()) return Lembra(modal);
    if (QWidget* ativa = QApplication::activeWindow(); ativa && ativa->isVisible()) return Lembra(ativa);
    // Just after a box closes the window manager has not given the focus back yet: the window the last
    // prompt belonged to (or the one it sits on), while it is still shown.
    for (QWidget* w = m_ultima; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->isVisible()) return w;
    return m_janela ? m_janela.data() : nullptr;
}

QWidget* InteracaoJanela::Lembra(QWidget* janela) const {
    // A box itself is gone by the next prompt: what it sat on is remembered.
    if (qobject_cast<QMessageBox*>(janela) && janela->parentWidget())
        janela = janela->parentWidget()->window();
    m_ultima = janela;
    return janela;
}

namespace {
// The box's buttons in Portuguese whatever translation is loaded.
void TextosBotoes(QMessageBox& caixa) {
    const struct {
        QMessageBox::StandardButton botao;
        const char* texto;
    } textos[] = {{QMessageBox::Yes, "Sim"},
                  {QMessageBox::No, "Não"},
                  {QMessageBox::Cancel, "Cancelar"},
                  {QMessageBox::Open, "Abrir"},
                  {QMessageBox::Ok, "OK"}};
    for (const auto& t : textos)
        if (QAbstractButton* b = caixa.button(t.botao)) b->setText(QString::fromUtf8(t.texto));
}

QMessageBox::StandardButton MostraCaixa(QWidget* pai, QMessageBox::Icon icone, const QString& titulo,
                                        const QString& texto, QMessageBox::StandardButtons botoes,
                                        QMessageBox::StandardButton padrao) {
    QMessageBox caixa(icone, titulo, texto, botoes, pai);
    caixa.setDefaultButton(padrao);
    TextosBotoes(caixa);
    return static_cast<QMessageBox::StandardButton>(caixa.exec());
}

void Caixa(QWidget* pai, const QString& texto, const QString& titulo, common::Interacao::Tipo tipo) {
    const QString t = ComQuebras(texto);
    QMessageBox::Icon icone = QMessageBox::Information;
    switch (tipo) {
    case common::Interacao::Tipo::Informacao:
        break;
    case common::Interacao::Tipo::Aviso:
        icone = QMessageBox::Warning;
        break;
    case common::Interacao::Tipo::Erro:
        icone = QMessageBox::Critical;
        break;
    }
    MostraCaixa(pai, icone, titulo, t, QMessageBox::Ok, QMessageBox::Ok);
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
    return MostraCaixa(janela(), QMessageBox::Question, titulo, ComQuebras(texto),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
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
