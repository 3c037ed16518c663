#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace tarvix::service {

class TDMRest;

// Runs `corpo` on the shared thread pool and hands its result to `conclusao` on the thread of `contexto`
// (normally the UI thread) with a blocking queued call: the worker waits until the completion has run.
// Inputs must be captured by `corpo` before the call. Returns false when the task could not be started.
template <class R>
bool ExecutaEmSegundoPlano(QObject* contexto, std::function<R()> corpo,
                           std::function<void(const R&)> conclusao) {
    try {
        QPointer<QObject> alvo(contexto);
        QThreadPool::globalInstance()->start(
            [alvo, corpo = std::move(corpo), conclusao = std::move(conclusao)] {
                R resultado = corpo();
                if (!alvo) return;
                QMetaObject::invokeMethod(
                    alvo.data(), [&] { conclusao(resultado); }, Qt::BlockingQueuedConnection);
            });
        return true;
    } catch (...) {
        return false;
    }
}

enum class TipoTarefaServidor { ConsultaChave, Distribuicao, Manifestacao, VerificaServidor };

// One background command: its inputs, read on the UI thread before it starts, and its result.
struct TTarefaServidor {
    TipoTarefaServidor tipo = TipoTarefaServidor::VerificaServidor;
    QString chave;            // key consultation: the access key
    QString cnpj;             // distribution, manifestation: digits of the store CNPJ
    QString nomeDispositivo;  // server check
    QString tokenDispositivo; // server check
    // results
    QString texto;       // last answer of the fiscal server
    bool online = false; // server check
    int chamadas = 0;    // remote operations run by the body
    // Why the command failed, as the window shows it; empty when the fiscal server answered. Server check:
    // why the server is unavailable.
    QString erro;
    bool limiteAtingido = false; // distribution stopped at LimiteConsultasDistribuicao
    bool falhou() const { return !erro.isEmpty(); }
};

// Distribution calls at most this many times in one run: a server that keeps answering "138 -" must not
// keep the task (and the service object) busy for ever.
inline constexpr int LimiteConsultasDistribuicao = 200;

inline const QString TextoAguardandoServidor = QStringLiteral("Aguardando resposta do servidor...");
inline const QString ServidorDisponivel = QStringLiteral("ZelServer04 - Servidor Fiscal disponível");
inline const QString ServidorIndisponivel = QStringLiteral("ZelServer04 - Servidor Fiscal indisponível");
inline const QString DistribuicaoFinalizada = QStringLiteral("Distribuição finalizada.");

// Notice title of the command ("Consulta de Nota", ...); empty for the server check.
QString TituloAvisoTarefa(TipoTarefaServidor tipo);
// What the window shows when the command ends: the answer, "Distribuição finalizada." or the server
// caption; the failure message when the command failed.
QString TextoConclusaoTarefa(const TTarefaServidor& t);

// The task body, run on the worker thread. Distribution calls again while the answer holds "138 -", up to
// LimiteConsultasDistribuicao calls, and stops at the first failed call; `aoResponder`, when given, sees
// every answer (on the worker thread) as progress.
void ExecutaCorpoTarefa(TDMRest& rest, TTarefaServidor& t,
                        const std::function<void(const QString&)>& aoResponder = nullptr);

// The whole pattern: body on the pool, `conclusao` on the thread of `contexto`. `rest` lives for the whole
// run (the program's one service object) and so outlives the task.
bool IniciaTarefaServidor(TDMRest& rest, TTarefaServidor t, QObject* contexto,
                          std::function<void(const TTarefaServidor&)> conclusao,
                          std::function<void(const QString&)> aoResponder = nullptr);

// Computer name (empty when unknown) and a stable identifier of this machine for the server check.
QString NomeDispositivo();
QString IdentificadorDispositivo();

} // namespace tarvix::service
