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

QString TextoConclusaoTarefa(const TTarefaServidor& t) {
    switch (t.tipo) {
    case TipoTarefaServidor::Distribuicao:
        return DistribuicaoFinalizada;
    case TipoTarefaServidor::VerificaServidor:
        return t.online ? ServidorDisponivel : ServidorIndisponivel;
    default:
        return t.texto;
    }
}

void ExecutaCorpoTarefa(TDMRest& rest, TTarefaServidor& t,
                        const std::function<void(const QString&)>& aoResponder) {
    auto responde = [&](const QString& texto) {
        t.texto = texto;
        ++t.chamadas;
        if (aoResponder) aoResponder(texto);
    };
    switch (t.tipo) {
    case TipoTarefaServidor::ConsultaChave:
        responde(rest.ConsultarChave(t.chave));
        break;
    case TipoTarefaServidor::Distribuicao:
        t.texto = QStringLiteral("138 - ");
        while (t.texto.contains(QLatin1String("138 -")))
            responde(rest.DistribuicaoNFe(t.cnpj));
        break;
    case TipoTarefaServidor::Manifestacao:
        responde(rest.ManifestacaoDestCiencia(t.cnpj));
        break;
    case TipoTarefaServidor::VerificaServidor:
        rest.PostVersaoAppCliente(t.nomeDispositivo, t.tokenDispositivo, 0);
        rest.BuscarConfiguracoesServidor();
        t.online = rest.ServidorOnline();
        t.chamadas = 3;
        break;
    }
}

bool IniciaTarefaServidor(TDMRest& rest, TTarefaServidor t, QObject* contexto,
                          std::function<void(const TTarefaServidor&)> conclusao,
                          std::function<void(const QString&)> aoResponder) {
    TDMRest* r = &rest;
    return ExecutaEmSegundoPlano<TTarefaServidor>(
        contexto,
        [r, t, aoResponder]() mutable {
            ExecutaCorpoTarefa(*r, t, aoResponder);
            return t;
        },
        std::move(conclusao));
}

QString NomeDispositivo() {
    return QSysInfo::machineHostName();
}

QString IdentificadorDispositivo() {
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty()) id = QSysInfo::machineHostName().toUtf8() + QSysInfo::currentCpuArchitecture().toUtf8();
    // A digest, so the machine's own identifier does not leave it as is.
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32))
        .toUpper();
}

} // namespace tarvix::service
