#pragma once

#include "service/config_servico.h"
#include "service/resposta_rest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarvix::common {
struct TAplicacao;
}

namespace tarvix::service {

inline const QString AcceptPadrao = QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
inline const QString AcceptCharsetPadrao = QStringLiteral("UTF-8, *;q=0.8");

// Generic command layer for the vendor service and the fiscal server. Every command is one HTTP
// request on a connection of its own; the answer comes back normalised as a JSON array and no command
// throws for transport or server failures. One command at a time runs on a module: callers on other
// threads wait at the busy gate for at most `waiting` ms and then get an empty answer.
class TRestPadrao {
public:
    explicit TRestPadrao(common::TAplicacao& aplicacao, TConfigServico config = {});
    virtual ~TRestPadrao();
    TRestPadrao(const TRestPadrao&) = delete;
    TRestPadrao& operator=(const TRestPadrao&) = delete;

    // Path form: GET base/funcao/p1/p2...
    RestAnswer ExecutaComandoRest(const QString& URL, const QString& funcao, const QStringList& params,
                                  const QString& username, const QString& password, int waiting,
                                  const QJsonObject* joHeader = nullptr, int pTimeout = 0, int pRetry = -1);
    // JSON form: POST (or "PUT"/"DELETE") base/funcao/ with the value as body.
    RestAnswer ExecutaComandoRest(const QString& URL, const QString& funcao, const QJsonValue& params,
                                  const QString& username, const QString& password, int waiting,
                                  const QJsonObject* joHeader = nullptr, int pTimeout = 0, int pRetry = -1,
                                  const QString& pMethod = QString());

    static QString GetResult(const RestAnswer& ja);
    bool IsValidResponse(const RestAnswer& ja);
    bool ServerOnline(const QString& url, const QString& user, const QString& password);
    // `motivo`, when given, gets why no address came out (Portuguese, for the user); empty otherwise.
    QString GetServerHost(const QString& sigla_app, const QString& servercnpj, QString* motivo = nullptr);
    void PostVersaoAppCliente(const QString& NomeDisp, const QString& TokenDisp, int id_reg);
    void VerificaLogWeb();
    void GravaLogWeb(const QString& msg);

    // "http://" in front when no scheme; one trailing "/" off.
    static QString NormalizaBase(const QString& base);
    // True for an http(s) address whose host is a plain host name or IP address, with no user part,
    // query or fragment and no ".." segment; the fiscal server address handed out by the service must pass.
    static bool EnderecoSeguro(const QString& endereco);
    // Fiscal server address from the parts "serverconfig" hands out. The host may carry its scheme
    // ("https://nome"); without one the address is http.
    static QString MontaEnderecoServidor(const QString& host, const QString& porta, const QString& contexto,
                                         const QString& restcontext, const QString& classe);

    // Settings and state shared by the commands (each accessor takes the module's lock).
    int Timeout() const { return m_timeout.load(); }
    void setTimeout(int ms) { m_timeout.store(ms); }
    int Retry() const { return m_retry.load(); }
    void setRetry(int n) { m_retry.store(n); }
    // Pause before a failed request is sent again.
    int PausaRepeticao() const { return m_pausaRepeticao.load(); }
    void setPausaRepeticao(int ms) { m_pausaRepeticao.store(ms); }
    QString HostOverride() const;
    void setHostOverride(const QString& host);
    QString RESTUser() const;
    QString RESTPass() const;
    void setCredenciais(const QString& user, const QString& pass);
    QString RESTClass() const;
    void setRESTClass(const QString& classe);
    TConfigServico Config() const;
    void setConfig(const TConfigServico& config);

    // True while a command is in progress on this module.
    bool USING_REST() const;

    common::TAplicacao& Aplicacao() const { return m_aplicacao; }

protected:
    // The last answer: the JSON text or raw body (or an error text), and the array made of it.
    QString STRRESP;
    QJsonArray JSONRESP;
    QList<OrdemJson> m_ordemResp;
    bool m_corpoJson = false; // the last body parsed as JSON
    QString REST_FUNCTION;

    void Log(const QString& texto) const;

private:
    struct Envio;
    RestAnswer executa(const Envio& envio);
    bool entraGate(int waiting);
    void saiGate();
    void RESTRequest1AfterExecute(const QByteArray& corpo, const QString& charset);
    RestAnswer normaliza() const;
    // A copy of / a new value for a field under the module's lock.
    template <typename T> T protegido(const T& campo) const;
    template <typename T> void grava(T& campo, const T& valor);

    common::TAplicacao& m_aplicacao;

    mutable std::mutex m_gateMutex;
    std::condition_variable m_gateLivre;
    bool m_ocupado = false;

    mutable QMutex m_dados;
    std::atomic<int> m_timeout{30000};
    std::atomic<int> m_retry{1};
    std::atomic<int> m_pausaRepeticao{1000};
    QString m_hostOverride;
    QString m_user;
    QString m_pass;
    QString m_classe;
    TConfigServico m_config;
};

} // namespace tarvix::service
