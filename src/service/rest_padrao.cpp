/*
 * Sends commands to the REST services over HTTP and turns whatever comes back into a RestAnswer.
 * Both ExecutaComandoRest forms fill an Envio and hand it to executa, which sends it, lets
 * RESTRequest1AfterExecute parse the body and normaliza build the answer. Those steps share
 * STRRESP, JSONRESP and m_ordemResp, so one command runs at a time behind entraGate and saiGate.
 * Settings and credentials have a lock of their own, m_dados. Server discovery, the online probe,
 * the version post and the web log are built on these commands.
 */
#include "service/rest_padrao.h"

#include "common/config_sistema.h"
#include "common/formatos.h"
#include "service/json_funcoes.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace tarvix::service {

namespace {

QString semBarraFinal(const QString& s) {
    return s.endsWith(QLatin1Char('/')) ? s.left(s.size() - 1) : s;
}

// The answer text between the first ":[" and the last "]", without double quotes.
QString extraiResultado(const QString& t) {
    // In {"result":["OK"]} the ":[" is at 9 and the last "]" at 15, so the four characters from 11
    // are taken and their quotes dropped, leaving OK. A text without that pattern returns
    // unchanged.
    const qsizetype i = t.indexOf(QLatin1String(":["));
    const qsizetype j = t.lastIndexOf(QLatin1Char(']'));
    if (i < 0 || j < i + 2) return t;
    return RemoveAspas(t.mid(i + 2, j - i - 2));
}

// Errors of the network itself (no usable HTTP answer came back), as opposed to HTTP status errors.
bool falhaTransporte(QNetworkReply::NetworkError e) {
    // Qt numbers connection and proxy errors from 1 to 199 and protocol errors in the 300s. Codes
    // in the 200s and 400s stand for an HTTP status, such as 203 for a 404, and go on to body
    // processing.
    const int c = int(e);
    return (c >= 1 && c < 200) || (c >= 300 && c < 400);
}

QList<QPair<QByteArray, QByteArray>> cabecalhosDe(const QJsonObject* jo) {
    QList<QPair<QByteArray, QByteArray>> r;
    if (!jo) return r;
    for (auto it = jo->begin(); it != jo->end(); ++it)
        r.append({it.key().toUtf8(), TextoJSONValor(it.value()).toUtf8()});
    return r;
}

} // namespace

// One request: what both command forms share is set here, the address, method and body by each form.
struct TRestPadrao::Envio {
    Envio(const QString& funcao_, const QString& user_, const QString& pass_, int waiting_,
          const QJsonObject* joHeader, int timeout_, int retry_)
        : funcao(funcao_), user(user_), pass(pass_), waiting(waiting_), timeout(timeout_), retry(retry_),
          cabecalhos(cabecalhosDe(joHeader)) {}

    QString url;
    QString funcao;
    QByteArray metodo;
    QByteArray corpo;
    bool temCorpo = false;
    QString user;
    QString pass;
    int waiting = 0;
    // 0 or less takes the object's Timeout().
    int timeout = 0;
    // Negative takes the object's Retry(); 0 forbids repeating. executa counts it down.
    int retry = -1;
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
};

TRestPadrao::TRestPadrao(common::TAplicacao& aplicacao, TConfigServico config)
    : m_aplicacao(aplicacao), m_config(std::move(config)) {
    // Starts from the settings but can be changed on its own through setHostOverride.
    m_hostOverride = m_config.HostOverride;
}

TRestPadrao::~TRestPadrao() = default;

QString TRestPadrao::NormalizaBase(const QString& base) {
    QString b = base;
    if (!b.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !b.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        b = QStringLiteral("http://") + b;
    return semBarraFinal(b);
}

// User info, query, fragment and percent escapes fall outside the pattern. The host must then be a
// bracketed IPv6 address, another IP address, or a name whose labels have 1 to 63 characters and
// neither start nor end with a hyphen.
bool TRestPadrao::EnderecoSeguro(const QString& endereco) {
    static const QRegularExpression formato(
        QStringLiteral(
            "^(https?)://([A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{0,5})?(/[A-Za-z0-9._~\\-/]*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nomeHost(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9\\-]{0,61}[A-"
                       "Za-z0-9])?)*$"));
    const auto m = formato.match(endereco);
    if (!m.hasMatch()) return false;
    const QString host = m.captured(2);
    // Drops the colon. A bare "host:" passes with an empty port, while 70000 matches the pattern
    // but fails the range.
    const QString porta = m.captured(3).mid(1);
    const QString caminho = m.captured(4);
    if (!porta.isEmpty()) {
        const int p = porta.toInt();
        if (p < 1 || p > 65535) return false;
    }
    // Compares whole segments: "/a/../b" is refused, "/a..b" is not.
    if (caminho.split(QLatin1Char('/')).contains(QLatin1String(".."))) return false;
    if (host.startsWith(QLatin1Char('['))) return !QHostAddress(host.mid(1, host.size() - 2)).isNull();
    if (!QHostAddress(host).isNull()) return true;
    return nomeHost.match(host).hasMatch();
}

// Returns a copy made while the lock is held, so the caller can go on using it after another
// thread has changed the field.
template <typename T> T TRestPadrao::protegido(const T& campo) const {
    QMutexLocker l(&m_dados);
    return campo;
}
template <typename T> void TRestPadrao::grava(T& campo, const T& valor) {
    QMutexLocker l(&m_dados);
    campo = valor;
}

QString TRestPadrao::HostOverride() const {
    return protegido(m_hostOverride);
}
void TRestPadrao::setHostOverride(const QString& host) {
    grava(m_hostOverride, host);
}
QString TRestPadrao::RESTUser() const {
    return protegido(m_user);
}
QString TRestPadrao::RESTPass() const {
    return protegido(m_pass);
}
void TRestPadrao::setCredenciais(const QString& user, const QString& pass) {
    QMutexLocker l(&m_dados);
    m_user = user;
    m_pass = pass;
}
QString TRestPadrao::RESTClass() const {
    return protegido(m_classe);
}
void TRestPadrao::setRESTClass(const QString& classe) {
    grava(m_classe, classe);
}
TConfigServico TRestPadrao::Config() const {
    return protegido(m_config);
}
// Also discards a value given to setHostOverride earlier.
void TRestPadrao::setConfig(const TConfigServico& config) {
    QMutexLocker l(&m_dados);
    m_config = config;
    m_hostOverride = config.HostOverride;
}

bool TRestPadrao::USING_REST() const {
    std::lock_guard l(m_gateMutex);
    return m_ocupado;
}

void TRestPadrao::Log(const QString& texto) const {
    common::RegistraLog(m_aplicacao, texto, 0);
}

// Waits up to `waiting` ms for the running command; 0 or a negative value gives up at once when
// busy. The gate belongs to no thread, so a command started by the thread already inside one waits
// out the whole time and fails, as the outer command cannot go on meanwhile. Each true must be
// matched by one saiGate.
bool TRestPadrao::entraGate(int waiting) {
    std::unique_lock l(m_gateMutex);
    if (!m_gateLivre.wait_for(l, std::chrono::milliseconds(qMax(waiting, 0)), [this] { return !m_ocupado; }))
        return false;
    m_ocupado = true;
    return true;
}

void TRestPadrao::saiGate() {
    {
        std::lock_guard l(m_gateMutex);
        m_ocupado = false;
    }
    m_gateLivre.notify_one();
}

RestAnswer TRestPadrao::ExecutaComandoRest(const QString& URL, const QString& funcao,
                                           const QStringList& params, const QString& username,
                                           const QString& password, int waiting, const QJsonObject* joHeader,
                                           int pTimeout, int pRetry) {
    Envio e(funcao, username, password, waiting, joHeader, pTimeout, pRetry);
    // Parameters travel as path segments; encoding keeps a value from changing the path it is put into.
    QStringList segmentos;
    for (const QString& p : params)
        segmentos.append(QString::fromLatin1(QUrl::toPercentEncoding(p)));
    // Base "srv/api/", function EchoString and parameter ONLINE give "srv/api/EchoString/ONLINE"
    // behind the scheme. Without parameters the address ends in a slash.
    e.url = NormalizaBase(URL) + QLatin1Char('/') + semBarraFinal(funcao) + QLatin1Char('/') +
            segmentos.join(QLatin1Char('/'));
    e.metodo = "GET";
    return executa(e);
}

RestAnswer TRestPadrao::ExecutaComandoRest(const QString& URL, const QString& funcao,
                                           const QJsonValue& params, const QString& username,
                                           const QString& password, int waiting, const QJsonObject* joHeader,
                                           int pTimeout, int pRetry, const QString& pMethod) {
    Envio e(funcao, username, password, waiting, joHeader, pTimeout, pRetry);
    e.url = NormalizaBase(URL) + QLatin1Char('/') + semBarraFinal(funcao) + QLatin1Char('/');
    const QString metodo = pMethod.toUpper();
    // Case does not matter, and a name other than PUT or DELETE is sent as POST.
    e.metodo = metodo == QLatin1String("PUT") ? "PUT" : metodo == QLatin1String("DELETE") ? "DELETE" : "POST";
    e.corpo = JsonOrdenado(params, nullptr);
    e.temCorpo = true;
    return executa(e);
}

// Sends one request and waits for it on the calling thread. The shared response members are
// touched only between entraGate and saiGate. Remote failures come back as a mark on the
// RestAnswer, not as an exception.
RestAnswer TRestPadrao::executa(const Envio& envio) {
    if (!entraGate(envio.waiting)) {
        RestAnswer vazia;
        vazia.marcaFalha(FalhaRest::Ocupado, {}, 0);
        return vazia;
    }

    FalhaRest falha = FalhaRest::Nenhuma;
    QString detalhe;
    int status = 0;
    // Left over from the command before, this text would end up after the "|" of an error or be
    // returned as this command's answer.
    STRRESP.clear();
    JSONRESP = QJsonArray();
    m_ordemResp.clear();
    REST_FUNCTION = envio.funcao;
    const int timeout = envio.timeout > 0 ? envio.timeout : Timeout();
    try {
        // Created here so that it lives on the calling thread; Qt network objects may only be used
        // from the thread they belong to.
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl::fromEncoded(envio.url.toUtf8(), QUrl::TolerantMode));
        req.setHeader(QNetworkRequest::UserAgentHeader, m_aplicacao.AgentUser);
        req.setRawHeader("Accept", AcceptPadrao.toLatin1());
        req.setRawHeader("Accept-Charset", AcceptCharsetPadrao.toLatin1());
        const bool comCredenciais = !envio.user.isEmpty() || !envio.pass.isEmpty();
        // Set by hand: Qt would encode the credentials as Latin-1.
        if (comCredenciais)
            req.setRawHeader("Authorization",
                             "Basic " + (envio.user + QLatin1Char(':') + envio.pass).toUtf8().toBase64());
        // Credentials never follow a redirect to another server.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         comCredenciais ? QNetworkRequest::SameOriginRedirectPolicy
                                        : QNetworkRequest::NoLessSafeRedirectPolicy);
        // Set after the standard headers, so a caller's header of the same name replaces them. The
        // content type below comes last and wins for a command with a body.
        for (const auto& [nome, valor] : envio.cabecalhos)
            req.setRawHeader(nome, valor);
        if (envio.temCorpo)
            req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

        QNetworkReply* reply = nullptr;
        if (envio.metodo == "GET")
            reply = nam.get(req);
        else if (envio.metodo == "POST")
            reply = nam.post(req, envio.corpo);
        else if (envio.metodo == "PUT")
            reply = nam.put(req, envio.corpo);
        else
            reply = nam.sendCustomRequest(req, envio.metodo, envio.corpo);

        bool expirou = false;
        QEventLoop loop;
        QTimer relogio;
        relogio.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&relogio, &QTimer::timeout, &loop, [&] {
            // Set before abort(), which itself emits finished and leaves a cancel error; the flag
            // lets the code below report a timeout instead.
            expirou = true;
            reply->abort();
        });
        if (timeout > 0) relogio.start(timeout);
        // A reply that has already finished will not emit the signal again, and the loop would
        // wait for it. User input is held back, so a click cannot start another action while a
        // command waits.
        if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        relogio.stop();
        reply->disconnect();

        if (expirou || falhaTransporte(reply->error())) {
            const QString motivo = expirou ? QStringLiteral("tempo de espera esgotado (%1 ms)").arg(timeout)
                                           : reply->errorString();
            // The words "REST Request Failed:" are what the retry test further down looks for;
            // changing them here alone ends the retries.
            STRRESP = QStringLiteral("error: (") + envio.funcao + QStringLiteral(") REST Request Failed: ") +
                      motivo + QLatin1Char('|') + STRRESP;
            falha = expirou ? FalhaRest::TempoEsgotado : FalhaRest::Transporte;
            detalhe = expirou ? QStringLiteral("%1 ms").arg(timeout) : reply->errorString();
        } else {
            QString charset;
            const QString tipo = reply->header(QNetworkRequest::ContentTypeHeader).toString();
            // From text/html; charset="ISO-8859-1"; x=y this takes ISO-8859-1: past the 8
            // characters of "charset=", up to the next semicolon, without quotes.
            const qsizetype pos = tipo.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
            if (pos >= 0)
                charset =
                    tipo.mid(pos + 8).section(QLatin1Char(';'), 0, 0).trimmed().remove(QLatin1Char('"'));
            const QByteArray corpo = reply->readAll();
            RESTRequest1AfterExecute(corpo, charset);
            // The body is processed whatever the status; whether it is the server's word is told apart.
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Anything outside 200 to 299 counts, so a 304 does too. The body has already been
            // parsed, and the server's own error text stays available in the answer.
            if (status < 200 || status >= 300) {
                falha = FalhaRest::StatusHttp;
            } else if (!m_corpoJson && !corpo.trimmed().isEmpty()) {
                // An empty body with a 2xx status does not get here; normaliza returns it as an
                // empty answer without a mark.
                falha = FalhaRest::NaoJson;
                detalhe = tipo.section(QLatin1Char(';'), 0, 0).trimmed();
                if (detalhe.isEmpty()) detalhe = QStringLiteral("sem tipo de conteúdo");
            }
        }
        delete reply;
    } catch (const std::exception& ex) {
        // This text does not add "REST Request Failed:", so the exception alone causes no retry.
        // Catching it here also lets the code go on to saiGate.
        STRRESP = QStringLiteral("error: (") + envio.funcao + QStringLiteral(") ") +
                  QString::fromUtf8(ex.what()) + QLatin1Char('|') + STRRESP;
        JSONRESP = QJsonArray();
        falha = FalhaRest::Transporte;
        detalhe = QString::fromUtf8(ex.what());
    }

    // Built before saiGate, because the next command clears the members it reads.
    RestAnswer resposta = normaliza();
    resposta.marcaFalha(falha, detalhe, status);
    saiGate();

    // With 1 configured, the first run sees -1 and takes 1, and the repeat carries 0 and stops:
    // two sends at most. Timeouts and transport errors write the text tested below; an HTTP error
    // status does not.
    const int retry = envio.retry >= 0 ? envio.retry : qMax(Retry(), 0);
    if (retry > 0 && resposta.json().contains(QLatin1String("REST Request Failed:"), Qt::CaseInsensitive)) {
        // The gate is already free, so other commands may run during the pause. The repeat has to
        // enter it again and can come back as Ocupado.
        if (const int pausa = PausaRepeticao(); pausa > 0) QThread::msleep(unsigned(pausa));
        Envio outra = envio;
        outra.retry = retry - 1;
        return executa(outra);
    }
    return resposta;
}

// Reduces the body to rows in JSONRESP with their member order in m_ordemResp: an array as it is,
// {"result":[[rows]]} as its inner array, another object as a single row. A result whose first
// element is a string, or a body that is no JSON array or object, leaves JSONRESP empty, and
// normaliza then works from STRRESP.
void TRestPadrao::RESTRequest1AfterExecute(const QByteArray& bruto, const QString& charset) {
    m_corpoJson = false;
    try {
        QByteArray corpo = bruto;
        if (corpo.startsWith("\xEF\xBB\xBF")) corpo.remove(0, 3);
        QJsonParseError erro;
        const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
        if (erro.error == QJsonParseError::NoError && (doc.isArray() || doc.isObject())) {
            m_corpoJson = true;
            const OrdemJson ordem = LeOrdemJson(corpo);
            if (doc.isArray()) {
                STRRESP = QString::fromUtf8(JsonOrdenado(doc.array(), &ordem));
                JSONRESP = doc.array();
                m_ordemResp = ordem.filhos;
                return;
            }
            const QJsonObject o = doc.object();
            STRRESP = QString::fromUtf8(JsonOrdenado(o, &ordem));
            const QJsonValue resultado = o.value(QLatin1String("result"));
            if (o.size() == 1 && resultado.isArray() && !resultado.toArray().isEmpty()) {
                const QJsonValue primeiro = resultado.toArray().at(0);
                if (primeiro.isArray()) {
                    JSONRESP = primeiro.toArray();
                    // The order tree is followed along the same path as the values: member result,
                    // its first element, then the rows of that array.
                    const OrdemJson* r = ordem.filhos.isEmpty() ? nullptr : &ordem.filhos[0];
                    if (r && !r->filhos.isEmpty()) m_ordemResp = r->filhos[0].filhos;
                    return;
                }
                if (primeiro.isString()) return; // the text is taken from STRRESP
            }
            JSONRESP = QJsonArray{o};
            m_ordemResp = {ordem};
            return;
        }
        auto decoder = QStringDecoder(charset.isEmpty() ? "UTF-8" : charset.toLatin1().constData());
        STRRESP = decoder.isValid() ? QString(decoder(bruto)) : QString::fromUtf8(bruto);
    } catch (const std::exception& ex) {
        STRRESP = QStringLiteral("error: (") + REST_FUNCTION + QStringLiteral(") ") +
                  QString::fromUtf8(ex.what()) + QLatin1Char('|') + STRRESP;
        JSONRESP = QJsonArray();
    }
}

// Text becomes one object with the member result, so callers handle a single form.
// {"result":["OK"]} has left JSONRESP empty and starts with "{", so it ends up as result OK; plain
// text is wrapped whole.
RestAnswer TRestPadrao::normaliza() const {
    if (STRRESP.isEmpty() || STRRESP == QLatin1String("[]") || STRRESP == QLatin1String("{}"))
        return RestAnswer();
    if (!JSONRESP.isEmpty()) return RestAnswer(JSONRESP, m_ordemResp);
    return RestAnswer::Resultado(STRRESP.startsWith(QLatin1Char('{')) ? extraiResultado(STRRESP) : STRRESP);
}

// Gives the bare value for a lone object whose first member is result, else the whole JSON text. A
// result that converts to an empty text is returned in its JSON form.
QString TRestPadrao::GetResult(const RestAnswer& ja) {
    try {
        if (ja.isEmpty()) return {};
        if (ja.size() == 1 && ja.at(0).isObject() && ja.primeiraChave(0) == QLatin1String("result")) {
            const QString s = JSONValueToStr(ja.objeto(0).value(QLatin1String("result")));
            return s.isEmpty() ? ja.jsonMembro(0, QStringLiteral("result")) : s;
        }
        return ja.json();
    } catch (...) {
        return {};
    }
}

// Several elements or a lone non-object are taken as data. For one object the first member
// decides: {"erro":"x"} and {"result":""} are invalid, as is a result starting with "error:", the
// form in which executa reports its own failures. The error names match in any case, "result" only
// in lower case. The HTTP status is not looked at here, so a caller that cares must ask the answer
// for its failure.
bool TRestPadrao::IsValidResponse(const RestAnswer& ja) {
    try {
        if (ja.isEmpty()) return false;
        if (ja.size() > 1) return true;
        if (!ja.at(0).isObject()) return true;
        const QString primeira = ja.primeiraChave(0);
        if (primeira.isEmpty()) {
            Log(QStringLiteral("Erro ao validar resposta do servidor: objeto vazio"));
            return false;
        }
        const QString valor = JSONValueToStr(ja.objeto(0).value(primeira));
        const QString minuscula = primeira.toLower();
        bool valido = true;
        if (minuscula == QLatin1String("erro") || minuscula == QLatin1String("erros") ||
            minuscula == QLatin1String("error"))
            valido = false;
        else if (primeira != QLatin1String("result"))
            valido = true;
        else if (valor.isEmpty() || valor.toLower().startsWith(QLatin1String("error:")))
            valido = false;
        if (!valido) Log(QStringLiteral("Resposta inválida do servidor: (") + valor + QLatin1Char(')'));
        return valido;
    } catch (const std::exception& e) {
        Log(QStringLiteral("Erro ao validar resposta do servidor: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Sends ONLINE as the parameter and looks for it in the answer; an error text or a page without
// that word counts as offline.
bool TRestPadrao::ServerOnline(const QString& url, const QString& user, const QString& password) {
    if (url.isEmpty()) return false;
    try {
        const RestAnswer ja = ExecutaComandoRest(
            url, QStringLiteral("EchoString"), QStringList{QStringLiteral("ONLINE")}, user, password, 10000);
        if (GetResult(ja).contains(QLatin1String("ONLINE"))) return true;
        Log(QStringLiteral("Não foi possível se conectar ao servidor. Resposta: ") + ja.json());
        return false;
    } catch (const std::exception& e) {
        Log(QStringLiteral("Erro ao conectar-se no servidor: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// contexto, restcontext and classe are joined without separators, so the first two must bring
// their own slashes: "ctx/", "rest/" and TBexorim give "/ctx/rest/TBexorim/". A scheme in the host
// is kept, else http is used. The host must carry no port, because porta is added in any case.
QString TRestPadrao::MontaEnderecoServidor(const QString& host, const QString& porta, const QString& contexto,
                                           const QString& restcontext, const QString& classe) {
    QString esquema = QStringLiteral("http://");
    QString nome = host;
    for (const QString& e : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        if (nome.startsWith(e, Qt::CaseInsensitive)) {
            esquema = e;
            nome = nome.mid(e.size());
            break;
        }
    }
    return esquema + nome + QLatin1Char(':') + porta + QLatin1Char('/') + contexto + restcontext + classe +
           QLatin1Char('/');
}

// Asks the vendor service where the fiscal server is and returns its address, or an empty text
// with the reason logged and put in `motivo`. User, password and class must be set beforehand: the
// class ends the address and the credentials serve the probe.
QString TRestPadrao::GetServerHost(const QString& sigla_app, const QString& servercnpj, QString* motivo) {
    const QString prefixo = QStringLiteral("Erro ao obter endereço do servidor: ");
    if (motivo) motivo->clear();
    auto falha = [&](const QString& log, const QString& paraUsuario) {
        Log(prefixo + log);
        if (motivo) *motivo = paraUsuario;
        return QString();
    };
    try {
        const QString user = RESTUser(), pass = RESTPass(), classe = RESTClass(), override_ = HostOverride();
        if (user.isEmpty() || pass.isEmpty() || classe.isEmpty())
            return falha(
                QStringLiteral("Credenciais não informadas."),
                QStringLiteral("o serviço do fabricante não forneceu o usuário e a senha do servidor "
                               "fiscal"));
        const RestAnswer ja = ExecutaComandoRest(
            Config().BaseJson(), QStringLiteral("serverconfig"),
            QJsonObject{{QStringLiteral("par1"), sigla_app}, {QStringLiteral("par2"), servercnpj}}, QString(),
            QString(), 10000);
        // Only a proper answer of the service says where the credentials may go.
        if (ja.falha() != FalhaRest::Nenhuma) {
            const QString texto = ja.descreveFalha(QStringLiteral("o serviço do fabricante")) +
                                  QStringLiteral(" ao pedido \"serverconfig\"");
            return falha(texto, texto);
        }
        if (ja.isEmpty())
            return falha(QStringLiteral("resposta vazia"),
                         QStringLiteral("o serviço do fabricante não informou o servidor fiscal"));
        const QJsonObject o = ja.objeto(0);
        auto membro = [&](const char* nome) { return JSONValueToStr(o.value(QLatin1String(nome))); };
        const QString hostname = membro("hostname"), porta = membro("port"), contexto = membro("context"),
                      restcontext = membro("restcontext"), localname = membro("localname");
        auto monta = [&](const QString& host) {
            return MontaEnderecoServidor(host, porta, contexto, restcontext, classe);
        };
        QString endereco = monta(override_.isEmpty() ? hostname : override_);
        // The service hands out the address; only a plain http(s) address is used.
        if (!EnderecoSeguro(endereco))
            return falha(QStringLiteral("endereço recusado (") + endereco + QLatin1Char(')'),
                         QStringLiteral("o endereço informado pelo serviço do fabricante foi recusado (") +
                             endereco + QLatin1Char(')'));
        // The address is checked before this step because the probe sends the credentials to it.
        // When it does not answer, the local name is taken without a probe of its own; if that
        // name fails the check, the outside address stays. A configured override skips the step.
        if (!localname.isEmpty() && override_.isEmpty()) {
            try {
                if (!ServerOnline(endereco, user, pass)) {
                    const QString local = monta(localname);
                    if (EnderecoSeguro(local)) {
                        endereco = local;
                        Log(QStringLiteral(
                            "Servidor: falha ao conectar externamente. Usando endereço local..."));
                    } else {
                        Log(prefixo + QStringLiteral("endereço local recusado (") + local + QLatin1Char(')'));
                    }
                }
            } catch (...) {
            }
        }
        return endereco;
    } catch (const std::exception& e) {
        return falha(QString::fromUtf8(e.what()), QString::fromUtf8(e.what()));
    }
}

void TRestPadrao::PostVersaoAppCliente(const QString& NomeDisp, const QString& TokenDisp, int id_reg) {
    const common::TAplicacao& a = m_aplicacao;
    if (a.CNPJ.isEmpty() || a.SiglaApp.isEmpty() || a.VerApp <= 0) return;
    try {
        const QJsonObject corpo{{QStringLiteral("par1"), a.CNPJ},
                                {QStringLiteral("par2"), a.SiglaApp},
                                {QStringLiteral("par3"), TokenDisp},
                                {QStringLiteral("par4"), QString::number(a.VerApp)},
                                {QStringLiteral("par5"), QString::number(id_reg)},
                                {QStringLiteral("par6"), NomeDisp}};
        ExecutaComandoRest(Config().BaseJson(), QStringLiteral("postVersaoAppCliente"), corpo, QString(),
                           QString(), 10000);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Erro ao atualizar VersaoApp: ") + QString::fromUtf8(e.what()));
    }
}

void TRestPadrao::VerificaLogWeb() {
    // Off until the service answers "T", so a failed or empty answer leaves both off. GravaLogWeb
    // also sends nothing while this command is under way.
    m_aplicacao.Weblog = false;
    m_aplicacao.LogExtenso = false;
    try {
        const RestAnswer ja = ExecutaComandoRest(Config().BaseJson(), QStringLiteral("weblogconfig"),
                                                 QJsonObject{{QStringLiteral("par1"), m_aplicacao.CNPJ},
                                                             {QStringLiteral("par2"), m_aplicacao.SiglaApp}},
                                                 QString(), QString(), 10000);
        if (ja.isEmpty()) return;
        const QJsonObject o = ja.objeto(0);
        m_aplicacao.Weblog = JSONValueToStr(o.value(QLatin1String("chk_ativo"))) == QLatin1String("T");
        m_aplicacao.LogExtenso = JSONValueToStr(o.value(QLatin1String("chk_log_ext"))) == QLatin1String("T");
    } catch (...) {
    }
}

void TRestPadrao::GravaLogWeb(const QString& msg) {
    if (!m_aplicacao.Weblog) return;
    try {
        const QDateTime agora = QDateTime::currentDateTime();
        const QString linha = common::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), agora) +
                              QStringLiteral(" - ") + msg + QStringLiteral("\r\n");
        const QJsonObject corpo{{QStringLiteral("par1"), m_aplicacao.CNPJ},
                                {QStringLiteral("par2"), m_aplicacao.SiglaApp},
                                {QStringLiteral("par3"), DateTimeToJSON(agora)},
                                {QStringLiteral("par4"), StrToJSON(linha, false, true)}};
        // A wait of 0 drops the line when another command is running instead of holding up whoever
        // logs. executa does not call Log, so a failed send does not produce a further log line
        // from here.
        ExecutaComandoRest(Config().BaseJson(), QStringLiteral("weblog"), corpo, QString(), QString(), 0);
    } catch (...) {
    }
}

} // namespace tarvix::service
