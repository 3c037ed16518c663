#pragma once

#include <QMutex>
#include <QObject>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarvix::app {

namespace detalhe {
// What the owner and its running bodies share; it outlives both.
struct EstadoSegundoPlano {
    QMutex mutex;
    QWaitCondition mudou;        // an answer arrived or the owner cancelled
    QObject* receptor = nullptr; // null once the owner is gone
    std::atomic<quint64> geracao{0};
};
} // namespace detalhe

// What a running body sees of its owner: whether the owner cancelled it (the window closed, the controller
// went, a newer run replaced it), and a way to hand progress or a question to the owner's thread.
class AndamentoTarefa {
public:
    AndamentoTarefa(std::shared_ptr<detalhe::EstadoSegundoPlano> estado, quint64 geracao)
        : m_estado(std::move(estado)), m_geracao(geracao) {}

    bool Cancelada() const { return m_estado->geracao.load() != m_geracao; }
    // Runs `passo` later on the owner's thread unless the run was cancelled by then. Never waits.
    void Informa(std::function<void()> passo) const;
    // Asks on the owner's thread (a Yes/No box) and waits for the answer on this worker; empty when the run
    // is cancelled first, so closing the window never waits for a box nobody will answer.
    std::optional<bool> Pergunta(std::function<bool()> pergunta) const;

private:
    std::shared_ptr<detalhe::EstadoSegundoPlano> m_estado;
    quint64 m_geracao;
};

// Work off the window thread. A body gets its parameters (a struct, moved in) and returns its result (a
// struct); the result reaches the completion on the thread that made this object through a queued call to
// a receiver this object owns: nothing ever waits for the window thread, and a completion never runs once
// the owner cancelled or is gone. Every owner has its own pool, so a slow server can neither starve the
// painter nor another window. Bodies take no captures: whatever they use travels in the parameters.
class SegundoPlano {
public:
    explicit SegundoPlano(int threads = 1);
    // Cancels, drops what has not started and waits for the running bodies (their results are dropped).
    ~SegundoPlano();
    SegundoPlano(const SegundoPlano&) = delete;
    SegundoPlano& operator=(const SegundoPlano&) = delete;

    // Starts `corpo(parametros, andamento)` on the pool; `conclusao(resultado)` runs on this object's thread.
    // False (and nothing runs) when the pool refuses the task.
    template <class P, class Corpo, class Conclusao>
    bool Executa(P parametros, Corpo corpo, Conclusao conclusao);

    // Drops the runs not started yet and tells the running ones to stop; none of them concludes.
    void Cancela();
    // Started and neither concluded nor cancelled yet.
    int EmAndamento() const { return *m_emAndamento; }

private:
    bool inicia(std::function<void()> trabalho);
    static void entrega(const std::shared_ptr<detalhe::EstadoSegundoPlano>& estado, quint64 geracao,
                        std::function<void()> conclusao);

    std::shared_ptr<detalhe::EstadoSegundoPlano> m_estado;
    std::shared_ptr<std::atomic<int>> m_emAndamento;
    std::unique_ptr<QObject> m_receptor;
    QThreadPool m_pool;
};

template <class P, class Corpo, class Conclusao>
bool SegundoPlano::Executa(P parametros, Corpo corpo, Conclusao conclusao) {
    static_assert(std::is_empty_v<Corpo> || std::is_pointer_v<Corpo>,
                  "the body takes everything it uses through its parameters");
    using R = std::invoke_result_t<Corpo, P&, const AndamentoTarefa&>;
    const quint64 geracao = m_estado->geracao.load();
    auto p = std::make_shared<P>(std::move(parametros));
    auto estado = m_estado;
    auto emAndamento = m_emAndamento;
    auto fim = std::make_shared<Conclusao>(std::move(conclusao));
    ++*emAndamento;
    const bool iniciou = inicia([p = std::move(p), corpo, estado, geracao, emAndamento, fim]() mutable {
        const AndamentoTarefa andamento(estado, geracao);
        auto r = std::make_shared<R>(corpo(*p, andamento));
        p.reset(); // the parameters (a worker's connections) end on this thread
        entrega(estado, geracao, [r, fim, emAndamento] {
            --*emAndamento;
            (*fim)(std::move(*r));
        });
    });
    if (!iniciou) --*emAndamento;
    return iniciou;
}

} // namespace tarvix::app
