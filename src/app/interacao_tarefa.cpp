/*
 * Hands each prompt to the task's progress object as a closure that calls the owner. The closures
 * copy the owner pointer and the texts, so they keep no reference to this object.
 */
#include "app/interacao_tarefa.h"

namespace tarvix::app {

void InteracaoTarefa::Mensagem(const QString& texto, const QString& titulo, Tipo tipo) {
    m_andamento.Informa([dono = m_dono, texto, titulo, tipo] { dono->Mensagem(texto, titulo, tipo); });
}

bool InteracaoTarefa::Pergunta(common::IdPergunta id, const QString& texto, const QString& titulo) {
    return m_andamento
        .Pergunta([dono = m_dono, id, texto, titulo] { return dono->Pergunta(id, texto, titulo); })
        .value_or(false);
}

// True only means the request was handed over; the owner's own result is dropped.
bool InteracaoTarefa::AbreUrl(const QString& url) {
    m_andamento.Informa([dono = m_dono, url] { dono->AbreUrl(url); });
    return true;
}

} // namespace tarvix::app
