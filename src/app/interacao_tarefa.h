#pragma once

#include "app/segundo_plano.h"
#include "common/interacao.h"

namespace tarvix::app {

// The prompt seam of a background task: messages and questions go to the window's seam on the owner's
// thread (a question waits there for its answer, or for the window to close: then it is No); no file
// or folder picker opens from a task.
class InteracaoTarefa : public common::Interacao {
public:
    InteracaoTarefa(const AndamentoTarefa& andamento, common::Interacao* dono)
        : m_andamento(andamento), m_dono(dono) {}

    void Mensagem(const QString& texto, const QString& titulo, Tipo tipo) override;
    bool Pergunta(common::IdPergunta id, const QString& texto, const QString& titulo) override;
    QString EscolheArquivo(const QString&, const QString&, const QString&) override { return {}; }
    QString EscolhePasta(const QString&, const QString&) override { return {}; }
    bool AbreUrl(const QString& url) override;

private:
    const AndamentoTarefa& m_andamento;
    common::Interacao* m_dono;
};

} // namespace tarvix::app
