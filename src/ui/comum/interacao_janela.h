#pragma once

#include "common/interacao.h"

#include <QPointer>

class QWidget;

namespace tarvix::ui {

// The prompt seam of the desk program: message boxes, Yes/No questions, file and folder pickers and the
// browser, over the window given (or the active one).
class InteracaoJanela : public common::Interacao {
public:
    explicit InteracaoJanela(QWidget* janela = nullptr) : m_janela(janela) {}
    void DefineJanela(QWidget* janela) { m_janela = janela; }

    void Mensagem(const QString& texto, const QString& titulo, Tipo tipo) override;
    bool Pergunta(common::IdPergunta id, const QString& texto, const QString& titulo) override;
    QString EscolheArquivo(const QString& titulo, const QString& pasta, const QString& filtro) override;
    QString EscolhePasta(const QString& titulo, const QString& pasta) override;
    bool AbreUrl(const QString& url) override;

private:
    QWidget* janela() const;
    QWidget* Lembra(QWidget* janela) const;
    QPointer<QWidget> m_janela;
    mutable QPointer<QWidget> m_ultima; // the window the last prompt belonged to
};

} // namespace tarvix::ui
