/*
 * Runs one server command described by a TTarefaServidor and turns its outcome into text for the
 * window. The body reads its inputs from the task, calls TDMRest and writes the answer, the call
 * count and the error back into the same task. The conclusion text is then chosen from those
 * fields, so it is meaningful only after the body has returned. Two helpers supply the device name
 * and identifier.
 */
#include "service/tarefas_servidor.h"

#include "service/dm_rest.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace tarvix::service {

QString TituloAvisoTarefa(TipoTarefaServidor tipo) {
    switch (tipo) {
    case TipoTarefaServidor::ConsultaChave:
        return QStringLiteral("Consulta de Nota");
    case TipoTarefaServidor::Distribuicao:
        return QStringLiteral("Distribuição de Notas");
    case TipoTarefaServidor::Manifestacao:
        return QStringLiteral("Manifestação de Notas");
    case TipoTarefaServidor::VerificaServidor:
        break;
    }
    return {};
}

// The server check goes by `online` alone, and its reason stays in t.erro. Distribution shows a
// fixed text on success because t.texto holds just the last of several answers.
QString TextoConclusaoTarefa(const TTarefaServidor& t) {
    switch (t.tipo) {
    case TipoTarefaServidor::VerificaServidor:
        return t.online ? ServidorDisponivel : ServidorIndisponivel;
    case TipoTarefaServidor::Distribuicao:
        return t.falhou() ? t.erro : DistribuicaoFinalizada;
    default:
        return t.falhou() ? t.erro : t.texto;
    }
}

void ExecutaCorpoTarefa(TDMRest& rest, TTarefaServidor& t,
                        const std::function<void(const QString&)>& aoResponder,
                        const std::function<bool()>& parar) {
    // One call; a failed one leaves its message in t.erro.
    auto chama = [&](const QString& falha, const std::function<QString(QString*)>& operacao) {
        // A non-empty erro is the sole sign of failure. The answer is stored, counted and reported
        // before that test, so a failed call also adds to t.chamadas and reaches aoResponder.
        QString erro;
        t.texto = operacao(&erro);
        ++t.chamadas;
        if (aoResponder) aoResponder(t.texto);
        if (!erro.isEmpty()) t.erro = falha + erro + QLatin1Char('.');
        return erro.isEmpty();
    };
    switch (t.tipo) {
    case TipoTarefaServidor::ConsultaChave:
        chama(QStringLiteral("Consulta não concluída: "),
              [&](QString* e) { return rest.ConsultarChave(t.chave, e); });
        break;
    case TipoTarefaServidor::Distribuicao:
        // Seeds the marker the loop tests for, so that the first call is made.
        t.texto = QStringLiteral("138 - ");
        while (t.texto.contains(QLatin1String("138 -"))) {
            // Tested before each call: with a limit of 200, the 200th answer may still end the run
            // normally, and only a further "138 -" stops it here.
            if (t.chamadas >= LimiteConsultasDistribuicao) {
                t.limiteAtingido = true;
                t.erro =
                    QStringLiteral("Distribuição interrompida após %1 consultas: o servidor fiscal continua "
                                   "respondendo \"138 -\".")
                        .arg(t.chamadas);
                break;
            }
            if (parar && parar()) break;
            if (!chama(QStringLiteral("Distribuição não concluída: "),
                       [&](QString* e) { return rest.DistribuicaoNFe(t.cnpj, e); }))
                break;
        }
        break;
    case TipoTarefaServidor::Manifestacao:
        chama(QStringLiteral("Manifestação não concluída: "),
              [&](QString* e) { return rest.ManifestacaoDestCiencia(t.cnpj, e); });
        break;
    case TipoTarefaServidor::VerificaServidor:
        rest.PostVersaoAppCliente(t.nomeDispositivo, t.tokenDispositivo, 0);
        rest.BuscarConfiguracoesServidor();
        t.online = rest.ServidorOnline();
        // These three operations bypass chama, so the count is set by hand.
        t.chamadas = 3;
        if (!t.online) {
            const QString motivo = rest.MotivoSemServidor();
            t.erro = QStringLiteral("Servidor fiscal indisponível: ") +
                     (motivo.isEmpty() ? QStringLiteral("o servidor fiscal não respondeu ao teste de conexão")
                                       : motivo) +
                     QLatin1Char('.');
        }
        break;
    }
}

QString NomeDispositivo() {
    return QSysInfo::machineHostName();
}

QString IdentificadorDispositivo() {
    QByteArray id = QSysInfo::machineUniqueId();
    // Without a machine id, the identifier depends on the host name and changes when the computer
    // is renamed.
    if (id.isEmpty()) id = QSysInfo::machineHostName().toUtf8() + QSysInfo::currentCpuArchitecture().toUtf8();
    // A digest, so the machine's own identifier does not leave it as is.
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32))
        .toUpper();
}

} // namespace tarvix::service
