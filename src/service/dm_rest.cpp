/*
 * Connects the program with two servers: the vendor service, which gives version, credentials and
 * fiscal address, and the fiscal server, which runs the invoice commands. InicializaServico comes
 * first, because discovery needs the server class it sets. BuscarConfiguracoesServidor then stores
 * credentials and address; until it has run, the fiscal commands return an error text and send
 * nothing. They all pass through executaFiscal, which asks enderecoFiscal for the address and
 * turns failures into text. m_aplicacaoLock guards the discovery results and the stored address.
 */
#include "service/dm_rest.h"

#include "common/config_sistema.h"
#include "common/erro.h"
#include "service/json_funcoes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tarvix::service {

TDMRest::TDMRest(common::TAplicacao& aplicacao, TConfigServico config)
    : TRestPadrao(aplicacao, std::move(config)) {}

TDMRest::~TDMRest() {
    // The hook captures this object, so it must not outlive it. The flag keeps an object that
    // never ran InicializaServico from clearing a hook it did not set.
    if (m_ganchoLogWeb) Aplicacao().GravaLogWeb = nullptr;
}

void TDMRest::InicializaServico() {
    common::TAplicacao& a = Aplicacao();
    m_ganchoLogWeb = true;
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

QString TDMRest::cnpjAplicacao() const {
    QMutexLocker l(&m_aplicacaoLock);
    return Aplicacao().CNPJ;
}

namespace {
const QString ServicoFabricante = QStringLiteral("o serviço do fabricante");
const QString ServidorFiscal = QStringLiteral("o servidor fiscal");
} // namespace

int TDMRest::GetVersaoApp(QString* erro) {
    if (erro) erro->clear();
    const QString sigla = Aplicacao().SiglaApp;
    const RestAnswer ja = ExecutaComandoRest(Config().BaseFuncao(), QStringLiteral("vortaversaoapp"),
                                             QStringList{sigla}, QString(), QString(), 10000);
    // A page of a proxy or an error status is no version, whatever it holds.
    const QString falha = ja.descreveFalha(ServicoFabricante);
    // IsValidResponse has already logged an error member or error text, so the line below covers
    // answers that look valid but came with a failure, such as a 503 whose body is a JSON object.
    const bool valida = IsValidResponse(ja);
    if (valida && !falha.isEmpty())
        Log(QStringLiteral("Resposta inválida do servidor: (") + falha + QLatin1Char(')'));
    if (!valida || !falha.isEmpty()) {
        // The most exact reason wins: the recorded failure, then an empty answer, then the text of
        // the refusal.
        if (erro)
            *erro = !falha.isEmpty() ? falha
                    : ja.isEmpty()
                        ? ServicoFabricante + QStringLiteral(" não informou a versão")
                        : ServicoFabricante + QStringLiteral(" recusou o pedido da versão: ") + GetResult(ja);
        return -1;
    }
    const QJsonObject o = ja.objeto(0);
    const QString url = JSONValueToStr(o.value(QLatin1String("URL_UPD")));
    {
        QMutexLocker l(&m_aplicacaoLock);
        Aplicacao().PakURL = url;
    }
    // An answer without VERSAO_APP gives 0, not -1.
    return JSONValueToVariant(o.value(QLatin1String("VERSAO_APP")), TTipoCampo::Integer).toInt();
}

// Runs three steps in order: credentials, the server CNPJ, then the address. GetServerHost refuses
// to ask without user and password, so the credentials must be stored first. An exception is
// logged and leaves the address of an earlier discovery in place, since the results are written
// only at the end.
void TDMRest::BuscarConfiguracoesServidor() {
    try {
        const TConfigServico cfg = Config();
        const RestAnswer auth = ExecutaComandoRest(
            cfg.BaseJson(), QStringLiteral("getauth"),
            QJsonObject{{QStringLiteral("par1"), QStringLiteral("15")}}, QString(), QString(), 10000);
        // Empty means an empty body, "[]", "{}" or a busy module; the configured user and password
        // then apply.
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

        const RestAnswer id = ExecutaComandoRest(cfg.BaseFuncao(), QStringLiteral("intrestid"),
                                                 QStringList{cnpjAplicacao()}, QString(), QString(), 10000);
        QString servidorCnpj;
        {
            QMutexLocker l(&m_aplicacaoLock);
            common::TAplicacao& a = Aplicacao();
            if (!id.isEmpty()) {
                const QJsonObject o = id.objeto(0);
                a.IntRestId = JSONValueToInt(o.value(QLatin1String("id")));
                // A server CNPJ already set is kept; the service only fills a blank one.
                if (a.ServerCNPJ.isEmpty())
                    a.ServerCNPJ = JSONValueToStr(o.value(QLatin1String("cnpj_server")));
            }
            // Copied so the lock can go before GetServerHost, whose network calls would otherwise
            // hold up EnderecoServidor and the other readers.
            servidorCnpj = a.ServerCNPJ;
        }
        QString motivo;
        const QString endereco = GetServerHost(SiglaServidorFiscal, servidorCnpj, &motivo);
        // Written under one lock so enderecoFiscal never sees the new address beside the old
        // reason. An empty address is stored as well, so a discovery that fails without an
        // exception withdraws the earlier one.
        QMutexLocker l(&m_aplicacaoLock);
        Aplicacao().RESTServer = endereco;
        m_enderecoDescoberto = endereco;
        m_falhaDescoberta = motivo;
        m_descobertaFeita = true;
    } catch (const std::exception& e) {
        // whatever was set before the failure stays
        Log(QStringLiteral("Busca das configurações do servidor: ") + common::TextoErro(e));
    }
}

// Checks in order whether discovery has run, whether it gave an address, and whether RESTServer is
// still exactly that address. The last check refuses a value written to RESTServer by anything but
// discovery, because the credentials go to whatever address is returned here.
QString TDMRest::enderecoFiscal(QString* motivo) const {
    QMutexLocker l(&m_aplicacaoLock);
    const QString endereco = Aplicacao().RESTServer;
    QString porque;
    if (!m_descobertaFeita)
        porque =
            QStringLiteral("o endereço do servidor fiscal ainda não foi obtido do serviço do fabricante");
    else if (endereco.isEmpty())
        porque = QStringLiteral("o endereço do servidor fiscal não foi obtido: ") +
                 (m_falhaDescoberta.isEmpty() ? ServicoFabricante + QStringLiteral(" não o informou")
                                              : m_falhaDescoberta);
    else if (endereco != m_enderecoDescoberto || !EnderecoSeguro(endereco))
        porque = QStringLiteral("o endereço do servidor fiscal (%1) não é o que a busca do servidor obteve")
                     .arg(endereco);
    if (motivo) *motivo = porque;
    return porque.isEmpty() ? endereco : QString();
}

QString TDMRest::MotivoSemServidor() const {
    QString motivo;
    enderecoFiscal(&motivo);
    return motivo;
}

bool TDMRest::ServidorOnline() {
    try {
        const QString endereco = enderecoFiscal(nullptr);
        if (endereco.isEmpty()) return false;
        return ServerOnline(endereco, RESTUser(), RESTPass());
    } catch (const std::exception& e) {
        Log(QStringLiteral("Servidor fiscal fora do ar: ") + common::TextoErro(e));
        return false;
    }
}

// Common path of the fiscal commands. `envia` receives the checked address and sends the command
// in its own form; it is not called when there is no address.
template <class Envia> QString TDMRest::executaFiscal(const QString& funcao, QString* erro, Envia&& envia) {
    auto falhou = [&](const QString& motivo, const QString& recebido) {
        if (erro) *erro = motivo;
        Log(QStringLiteral("Falha em ") + funcao + QStringLiteral(": ") + motivo);
        // The error text of the command layer, when it made one, is kept as it is.
        if (recebido.startsWith(QLatin1String("error: ("))) return recebido;
        return QStringLiteral("error: (") + funcao + QStringLiteral(") ") + motivo + QLatin1Char('|') +
               recebido;
    };
    if (erro) erro->clear();
    QString motivo;
    const QString endereco = enderecoFiscal(&motivo);
    if (endereco.isEmpty()) return falhou(motivo + QStringLiteral(". Nada foi enviado"), QString());
    const RestAnswer ja = envia(endereco);
    const QString texto = GetResult(ja);
    // Asked before isEmpty: a busy module also gives an empty answer, and its recorded failure
    // says more than "no answer".
    const QString falha = ja.descreveFalha(ServidorFiscal);
    if (!falha.isEmpty()) return falhou(falha, texto);
    if (ja.isEmpty()) return falhou(ServidorFiscal + QStringLiteral(" não enviou resposta"), texto);
    // The first member as received decides, so {"erro":"x"} is a refusal while an "erro" further
    // on is data.
    const QString primeira = ja.primeiraChave(0).toLower();
    if (primeira == QLatin1String("erro") || primeira == QLatin1String("erros") ||
        primeira == QLatin1String("error"))
        return falhou(ServidorFiscal + QStringLiteral(" recusou o pedido: ") +
                          JSONValueToStr(ja.objeto(0).value(ja.primeiraChave(0))),
                      texto);
    return texto;
}

QString TDMRest::comandoFiscal(const QString& funcao, const QStringList& params, QString* erro) {
    // Parameters become path segments of a GET. User and password are read only after the address
    // check.
    return executaFiscal(funcao, erro, [&](const QString& endereco) {
        return ExecutaComandoRest(endereco, funcao, params, RESTUser(), RESTPass(), 10000);
    });
}

QString TDMRest::comandoConferencia(const QString& funcao, const QString& chnfe, const QString& banco,
                                    QString* erro) {
    // The body is an array holding one object, even for a single invoice; the explicit QJsonValue
    // below selects the overload that sends a JSON body.
    const QJsonArray corpo{
        QJsonObject{{QStringLiteral("chave_nfe"), chnfe}, {QStringLiteral("banco"), banco}}};
    return executaFiscal(funcao, erro, [&](const QString& endereco) {
        return ExecutaComandoRest(endereco, funcao, QJsonValue(corpo), RESTUser(), RESTPass(), 10000);
    });
}

// The fiscal server works for the application's CNPJ; the store CNPJ of the caller is not sent.
QString TDMRest::DistribuicaoNFe(const QString& /*cnpj*/, QString* erro) {
    return comandoFiscal(QStringLiteral("func_distribuicaoNFe"), {cnpjAplicacao()}, erro);
}

QString TDMRest::ManifestacaoDestCiencia(const QString& /*cnpj*/, QString* erro) {
    return comandoFiscal(QStringLiteral("func_ManifestacaoDestStatus"),
                         {cnpjAplicacao(), QStringLiteral("SIM")}, erro);
}

QString TDMRest::ConsultarChave(const QString& chnfe, QString* erro) {
    return comandoFiscal(QStringLiteral("func_ConsultarXMLChave"), {chnfe}, erro);
}

QString TDMRest::AutorizarConferencia(const QString& chnfe, const QString& banco, QString* erro) {
    return comandoConferencia(QStringLiteral("func_IniciarConferencia"), chnfe, banco, erro);
}

QString TDMRest::ConfirmarConferencia(const QString& chnfe, const QString& banco, QString* erro) {
    return comandoConferencia(QStringLiteral("func_ConfirmarConferencia"), chnfe, banco, erro);
}

QString TDMRest::ReabrirConferencia(const QString& chnfe, const QString& banco, QString* erro) {
    return comandoConferencia(QStringLiteral("func_ReabrirConferencia"), chnfe, banco, erro);
}

} // namespace tarvix::service
