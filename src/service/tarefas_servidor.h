#pragma once

#include <QString>
#include <functional>

namespace tarvix::service {

class TDMRest;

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

// The task body, run on a worker thread (the window's background tasks) or straight (the command line).
// Distribution calls again while the answer holds "138 -", up to LimiteConsultasDistribuicao calls, and
// stops at the first failed call or when `parar` says so; `aoResponder`, when given, sees every answer as
// progress.
void ExecutaCorpoTarefa(TDMRest& rest, TTarefaServidor& t,
                        const std::function<void(const QString&)>& aoResponder = nullptr,
                        const std::function<bool()>& parar = nullptr);

// Computer name (empty when unknown) and a stable identifier of this machine for the server check.
QString NomeDispositivo();
QString IdentificadorDispositivo();

} // namespace tarvix::service
