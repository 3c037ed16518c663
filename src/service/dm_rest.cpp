#include "service/dm_rest.h"

#include "common/config_sistema.h"
#include "service/json_funcoes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tarvix::service {

TDMRest::TDMRest(common::TAplicacao& aplicacao, TConfigServico config)
    : TRestPadrao(aplicacao, std::move(config)) {}

TDMRest::~TDMRest() {
    common::TAplicacao& a = Aplicacao();
    if (a.REST == this) {
        a.REST = nullptr;
        a.GravaLogWeb = nullptr;
    }
}

void TDMRest::InicializaServico() {
    common::TAplicacao& a = Aplicacao();
    a.REST = this;
    a.GravaLogWeb = [this](const QString& msg) { GravaLogWeb(msg); };
    setCredenciais(QString(), QString());
    setRESTClass(ClasseServidorFiscal);
    setTimeout(5000);
    setRetry(1);
}

QString TDMRest::EnderecoServidor() const {
    QMutexLocker l(&m_aplicacaoLock);
    return Aplicacao().RESTServer;
}

int TDMRest::GetVersaoApp() {
    const QString sigla = Aplicacao().SiglaApp;
    const RestAnswer ja = ExecutaComandoRest(Config().BaseFuncao(), QStringLiteral("vortaversaoapp"),
                                             QStringList{sigla}, QString(), QString(), 10000);
    if (!IsValidResponse(ja)) return -1;
    const QJsonObject o = ja.objeto(0);
    const QString url = JSONValueToStr(o.value(QLatin1String("URL_UPD")));
    {
        QMutexLocker l(&m_aplicacaoLock);
        Aplicacao().PakURL = url;
    }
    return JSONValueToVariant(o.value(QLatin1String("VERSAO_APP")), TTipoCampo::Integer).toInt();
}

void TDMRest::BuscarConfiguracoesServidor() {
    try {
        const TConfigServico cfg = Config();
        const RestAnswer auth = ExecutaComandoRest(
            cfg.BaseJson(), QStringLiteral("getauth"),
            QJsonObject{{QStringLiteral("par1"), QStringLiteral("15")}}, QString(), QString(), 10000);
        if (auth.isEmpty()) {
            QString problema;
            const QString senha = SenhaServicoPadrao(cfg, &problema);
            if (!problema.isEmpty()) Log(problema);
            setCredenciais(cfg.UsuarioPadrao, senha);
        } else {
            const QJsonObject o = auth.objeto(0);
            setCredenciais(JSONValueToStr(o.value(QLatin1String("username"))),
                           JSONValueToStr(o.value(QLatin1String("password"))));
        }

        QString cnpj;
        {
            QMutexLocker l(&m_aplicacaoLock);
            cnpj = Aplicacao().CNPJ;
        }
        const RestAnswer id = ExecutaComandoRest(cfg.BaseFuncao(), QStringLiteral("intrestid"),
                                                 QStringList{cnpj}, QString(), QString(), 10000);
        QString servidorCnpj;
        {
            QMutexLocker l(&m_aplicacaoLock);
            common::TAplicacao& a = Aplicacao();
            if (!id.isEmpty()) {
                const QJsonObject o = id.objeto(0);
                a.IntRestId = JSONValueToInt(o.value(QLatin1String("id")));
                if (a.ServerCNPJ.isEmpty())
                    a.ServerCNPJ = JSONValueToStr(o.value(QLatin1String("cnpj_server")));
            }
            servidorCnpj = a.ServerCNPJ;
        }
        const QString endereco = GetServerHost(SiglaServidorFiscal, servidorCnpj);
        QMutexLocker l(&m_aplicacaoLock);
        Aplicacao().RESTServer = endereco;
    } catch (...) {
        // whatever was set before the failure stays
    }
}

bool TDMRest::ServidorOnline() {
    try {
        const QString endereco = EnderecoServidor();
        if (endereco.isEmpty()) return false;
        return ServerOnline(endereco, RESTUser(), RESTPass());
    } catch (...) {
        return false;
    }
}

QString TDMRest::comandoFiscal(const QString& funcao, const QStringList& params) {
    return GetResult(ExecutaComandoRest(EnderecoServidor(), funcao, params, RESTUser(), RESTPass(), 10000));
}

QString TDMRest::comandoConferencia(const QString& funcao, const QString& chnfe, const QString& banco) {
    const QJsonArray corpo{
        QJsonObject{{QStringLiteral("chave_nfe"), chnfe}, {QStringLiteral("banco"), banco}}};
    return GetResult(
        ExecutaComandoRest(EnderecoServidor(), funcao, QJsonValue(corpo), RESTUser(), RESTPass(), 10000));
}

// The fiscal server works for the application's CNPJ; the store CNPJ of the caller is not sent.
QString TDMRest::DistribuicaoNFe(const QString& /*cnpj*/) {
    QString cnpj;
    {
        QMutexLocker l(&m_aplicacaoLock);
        cnpj = Aplicacao().CNPJ;
    }
    return comandoFiscal(QStringLiteral("func_distribuicaoNFe"), {cnpj});
}

QString TDMRest::ManifestacaoDestCiencia(const QString& /*cnpj*/) {
    QString cnpj;
    {
        QMutexLocker l(&m_aplicacaoLock);
        cnpj = Aplicacao().CNPJ;
    }
    return comandoFiscal(QStringLiteral("func_ManifestacaoDestStatus"), {cnpj, QStringLiteral("SIM")});
}

QString TDMRest::ConsultarChave(const QString& chnfe) {
    return comandoFiscal(QStringLiteral("func_ConsultarXMLChave"), {chnfe});
}

QString TDMRest::AutorizarConferencia(const QString& chnfe, const QString& banco) {
    return comandoConferencia(QStringLiteral("func_IniciarConferencia"), chnfe, banco);
}

QString TDMRest::ConfirmarConferencia(const QString& chnfe, const QString& banco) {
    return comandoConferencia(QStringLiteral("func_ConfirmarConferencia"), chnfe, banco);
}

QString TDMRest::ReabrirConferencia(const QString& chnfe, const QString& banco) {
    return comandoConferencia(QStringLiteral("func_ReabrirConferencia"), chnfe, banco);
}

} // namespace tarvix::service
