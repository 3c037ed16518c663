/*
 * Carries steps and questions from pool threads to the thread of a receiver object, and drops
 * steps whose run was cancelled. Tasks and owner share EstadoSegundoPlano: its mutex guards
 * receptor, and raising geracao makes earlier runs stale.
 */
#include "app/segundo_plano.h"

#include <QMetaObject>

namespace tarvix::app {

void AndamentoTarefa::Informa(std::function<void()> passo) const {
    // The lock keeps receptor alive while the step is posted, since the destructor clears it under
    // the same mutex.
    QMutexLocker l(&m_estado->mutex);
    if (!m_estado->receptor || Cancelada()) return;
    auto estado = m_estado;
    const quint64 geracao = m_geracao;
    QMetaObject::invokeMethod(
        m_estado->receptor,
        [estado, geracao, passo = std::move(passo)] {
            // Checked again on arrival: a cancel may fall between posting and running.
            if (estado->geracao.load() == geracao) passo();
        },
        Qt::QueuedConnection);
}

std::optional<bool> AndamentoTarefa::Pergunta(std::function<bool()> pergunta) const {
    struct Resposta {
        std::optional<bool> valor;
    };
    // Shared, because a cancelled task may leave before the answer is written.
    auto resposta = std::make_shared<Resposta>();
    auto estado = m_estado;
    QMutexLocker l(&m_estado->mutex);
    if (!m_estado->receptor || Cancelada()) return std::nullopt;
    QMetaObject::invokeMethod(
        m_estado->receptor,
        [estado, resposta, pergunta = std::move(pergunta)] {
            // Asked without the mutex, so Cancela can take it while the question is open.
            const bool sim = pergunta();
            QMutexLocker l(&estado->mutex);
            resposta->valor = sim;
            estado->mudou.wakeAll();
        },
        Qt::QueuedConnection);
    while (!resposta->valor && !Cancelada())
        m_estado->mudou.wait(&m_estado->mutex);
    return resposta->valor;
}

SegundoPlano::SegundoPlano(int threads)
    : m_estado(std::make_shared<detalhe::EstadoSegundoPlano>()),
      m_emAndamento(std::make_shared<std::atomic<int>>(0)), m_receptor(std::make_unique<QObject>()) {
    m_pool.setMaxThreadCount(threads);
    QMutexLocker l(&m_estado->mutex);
    m_estado->receptor = m_receptor.get();
}

// The order matters: first no new posts, then Cancela wakes tasks waiting in Pergunta, then the
// wait for the pool, which could otherwise block on an unanswered question.
SegundoPlano::~SegundoPlano() {
    {
        QMutexLocker l(&m_estado->mutex);
        m_estado->receptor = nullptr;
    }
    Cancela();
    m_pool.waitForDone();
}

void SegundoPlano::Cancela() {
    {
        QMutexLocker l(&m_estado->mutex);
        ++m_estado->geracao;
        m_estado->mudou.wakeAll();
    }
    // Drops only work still queued; a task already running goes on until it ends by itself.
    m_pool.clear();
    // Runs cancelled now never conclude: they count on a counter nobody reads any more.
    m_emAndamento = std::make_shared<std::atomic<int>>(0);
}

bool SegundoPlano::inicia(std::function<void()> trabalho) {
    try {
        m_pool.start(std::move(trabalho));
        return true;
    } catch (...) {
        return false;
    }
}

void SegundoPlano::entrega(const std::shared_ptr<detalhe::EstadoSegundoPlano>& estado, quint64 geracao,
                           std::function<void()> conclusao) {
    AndamentoTarefa(estado, geracao).Informa(std::move(conclusao));
}

} // namespace tarvix::app
