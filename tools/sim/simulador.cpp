#include "sim/simulador.h"

#include "common/cnpj.h"
#include "common/funcoes.h"
#include "nfe/chave_acesso.h"
#include "service/assinatura.h"
#include "sim/banco_sim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cstdio>
#include <httplib.h>
#include <stdexcept>

namespace tarvix::sim {

namespace {

// Gives the shape {"result":["text"]}. Building it through QJsonDocument escapes quotes and line
// breaks in the text, so exception messages and echoed parameters still yield valid JSON.
QString resultado(const QString& texto) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("result"), QJsonArray{texto}}})
                                 .toJson(QJsonDocument::Compact));
}

// The vendor service answers with an array even for a single record, so callers wrap their one
// object in a list before passing it here.
QString json(const QJsonArray& a) {
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QString aleatorio(int tamanho) {
    // sizeof counts the terminating NUL, and bounded() excludes its upper limit, so the "- 1"
    // makes the last letter reachable and the NUL not. I, O, l, o, 0 and 1 are absent from the
    // set.
    static const char letras[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString r;
    for (int i = 0; i < tamanho; ++i)
        r += QLatin1Char(letras[QRandomGenerator::system()->bounded(int(sizeof(letras) - 1))]);
    return r;
}

// The JSON body as an object: the object itself or the first element of an array.
QJsonObject corpoObjeto(const QString& corpo) {
    // Text that does not parse gives a null document, which is neither object nor array, so a bad
    // or empty body ends as an empty object and its fields read as empty values.
    const QJsonDocument d = QJsonDocument::fromJson(corpo.toUtf8());
    if (d.isObject()) return d.object();
    if (d.isArray() && !d.array().isEmpty()) return d.array().at(0).toObject();
    return {};
}

// The index is zero-based while the body names are one-based: i = 3 looks for "par4". A body field
// wins over the path segment at the same position, which lets one function be called by GET or by
// POST. A parameter found in neither place is an empty string.
QString parametro(const Requisicao& r, int i) {
    const QJsonObject o = corpoObjeto(r.corpo);
    const QString nome = QStringLiteral("par%1").arg(i + 1);
    // Going through QVariant turns a JSON number into text; QJsonValue::toString() alone would
    // give an empty string for it.
    if (o.contains(nome)) return o.value(nome).toVariant().toString();
    return i < r.parametros.size() ? r.parametros[i] : QString();
}

// The documents the simulated tax authority holds for the stores of `cnpj` ("" for every store): made up for
// the configured "today", or read from the XML folder when one is set.
QList<DocumentoSim> documentosSefaz(BancoSim& banco, const ConfiguracaoSim& cfg, const QString& cnpj) {
    // The list is worked out again on each call, so a change made through configura() to the date,
    // the document count or the XML folder shows up in the next query.
    const QList<LojaSim> lojas = banco.lojas(cnpj);
    const QDate hoje = cfg.hoje.isValid() ? cfg.hoje : QDate::currentDate();
    return cfg.pastaXmls.isEmpty() ? GeraDocumentos(lojas, cfg.documentos, hoje)
                                   : LeDocumentosPasta(cfg.pastaXmls, lojas);
}

} // namespace

// Leaves funcao and parametros empty, because splitting them needs the route's prefix. The
// catch-all handler records the request in this state.
Requisicao Simulador::requisicaoDe(const httplib::Request& req) {
    Requisicao r;
    r.metodo = QString::fromStdString(req.method);
    r.caminho = QString::fromStdString(req.path);
    r.corpo = QString::fromStdString(req.body);
    // httplib can hold several values for one header name; assigning through the key keeps just
    // the last of them.
    for (const auto& [k, v] : req.headers)
        r.cabecalhos[k] = v;
    return r;
}

// The lock covers the append alone, so writing to stderr does not hold up other requests.
void Simulador::guarda(const Requisicao& r, bool recusada) {
    {
        std::lock_guard l(m_mutex);
        m_requisicoes.push_back(r);
    }
    if (m_verboso)
        std::fprintf(stderr, "tarvix-sim: %s %s%s\n", qPrintable(r.metodo), qPrintable(r.caminho),
                     recusada ? " (recusada)" : "");
}

// The key pair exists from construction, so files can be signed and published before inicia() is
// called.
Simulador::Simulador(ConfiguracaoSim cfg) : m_cfg(std::move(cfg)) {
    const service::ParChaves par = service::GeraParChaves();
    m_chavePrivada = par.privada;
    m_chavePublica = par.publica;
}

// The server thread must be joined before the members go away: its handlers use them, and
// destroying a joinable std::thread ends the process.
Simulador::~Simulador() {
    para();
}

// Call para() before starting a second time, because assigning to m_thread while it is still
// joinable terminates the process. Setup goes database, routes, bind, thread, so no handler can
// run before what it uses is ready.
int Simulador::inicia(int porta) {
    {
        std::lock_guard l(m_mutex);
        // Made-up credentials are written back into m_cfg, so "getauth" hands out the same pair
        // that autorizado() checks, and a restart keeps them.
        if (m_cfg.usuario.isEmpty()) m_cfg.usuario = QStringLiteral("fiscal-") + aleatorio(6);
        if (m_cfg.senha.isEmpty()) m_cfg.senha = aleatorio(24);
    }
    if (!m_cfg.pasta.isEmpty()) {
        m_banco = std::make_unique<BancoSim>(m_cfg.pasta);
        m_banco->garanteTabelasNFe();
    }
    m_servidor = std::make_unique<httplib::Server>();
    // Builds the handler for one route. `prefixo` is what is cut from the path before splitting,
    // and `ehFiscal` tells atende() which service should answer.
    auto rota = [this](bool ehFiscal, const QString& prefixo) {
        return [this, ehFiscal, prefixo](const httplib::Request& req, httplib::Response& res) {
            Requisicao r = requisicaoDe(req);
            // With the fiscal prefix, "/datasnap/rest/TBexorim/EchoString/abc/" leaves
            // "/EchoString/abc/", which splits into "", "EchoString", "abc", "". Dropping the
            // empty ends gives the function "EchoString" and the single parameter "abc". Empty
            // segments in the middle stay, so later parameters keep their positions.
            QStringList partes = r.caminho.mid(prefixo.size()).split(QLatin1Char('/'));
            if (!partes.isEmpty() && partes.first().isEmpty()) partes.removeFirst();
            if (!partes.isEmpty() && partes.last().isEmpty()) partes.removeLast();
            r.funcao = partes.isEmpty() ? QString() : partes.takeFirst();
            r.parametros = partes;
            // Recorded before the answer is worked out, so delayed, dropped and failing requests
            // are counted too.
            guarda(r, false);
            const int agora = ++m_simultaneas;
            int maximo = m_maxSimultaneas.load();
            // Raises the maximum without a lock. A failed exchange reloads `maximo` with the
            // current value, and the loop ends once this thread has stored its count or another
            // has stored one at least as high.
            while (agora > maximo && !m_maxSimultaneas.compare_exchange_weak(maximo, agora)) {
            }
            Resposta resposta;
            // Catching here turns an error into a 500 answer and lets control reach the decrement
            // below; otherwise m_simultaneas would stay too high.
            try {
                resposta = atende(r, ehFiscal);
            } catch (const std::exception& e) {
                resposta.status = 500;
                resposta.corpo =
                    resultado(QStringLiteral("Erro no simulador: ") + QString::fromUtf8(e.what()));
            }
            --m_simultaneas;
            if (resposta.derrubar) {
                // Headers go out, the body never comes: the connection is closed mid-answer.
                res.set_content_provider(64, "application/json",
                                         [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            res.status = resposta.status;
            // File bytes are sent as they are. Passing them through QString would alter binary
            // content and break the match with the signature.
            if (resposta.temBruto) {
                res.set_content(resposta.bruto.toStdString(), "application/octet-stream");
                return;
            }
            if (resposta.status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"ZelServer04\"");
            if (!resposta.local.isEmpty()) res.set_header("Location", resposta.local.toStdString());
            res.set_content(resposta.corpo.toStdString(),
                            (resposta.tipo + QStringLiteral("; charset=utf-8")).toStdString());
        };
    };
    const std::string servico = PrefixoServico.toStdString();
    const std::string fiscal = PrefixoFiscal.toStdString();
    // httplib tries handlers in the order they were registered, so these specific routes must come
    // before the ".*" ones below, which would otherwise take their requests.
    m_servidor->Get(servico + "/getdadosfuncao/.*",
                    rota(false, PrefixoServico + QStringLiteral("/getdadosfuncao")));
    m_servidor->Post(servico + "/getdadosjson/.*",
                     rota(false, PrefixoServico + QStringLiteral("/getdadosjson")));
    m_servidor->Get(fiscal + "/.*", rota(true, PrefixoFiscal));
    m_servidor->Post(fiscal + "/.*", rota(true, PrefixoFiscal));
    m_servidor->Put(fiscal + "/.*", rota(true, PrefixoFiscal));
    const std::string atualizacao = PrefixoAtualizacao.toStdString();
    // ".+" asks for at least one character after the prefix, so a bare "/upd/" falls to the
    // catch-all and gets 404.
    m_servidor->Get(atualizacao + ".+", rota(false, PrefixoAtualizacao));
    // A control route of the simulator itself: it bypasses guarda() and atende(), so it leaves no
    // trace in requisicoes() and no injected fault applies to it.
    m_servidor->Post("/sim/contar/?", [this](const httplib::Request& req, httplib::Response& res) {
        const QJsonObject o = corpoObjeto(QString::fromStdString(req.body));
        const QString texto = m_banco
                                  ? m_banco->contaConferencia(o.value(QLatin1String("banco")).toString(),
                                                              o.value(QLatin1String("chave_nfe")).toString(),
                                                              o.value(QLatin1String("diferenca")).toBool())
                                  : QStringLiteral("Simulador sem pasta de demonstração.");
        res.set_content(resultado(texto).toStdString(), "application/json; charset=utf-8");
    });
    // Anything else (a request for another host sent through this server as a proxy, an unknown path) is
    // recorded and refused.
    auto outra = [this](const httplib::Request& req, httplib::Response& res) {
        guarda(requisicaoDe(req), true);
        res.status = 404;
    };
    m_servidor->Get(".*", outra);
    m_servidor->Post(".*", outra);
    m_servidor->Put(".*", outra);
    m_servidor->Delete(".*", outra);

    // Binding happens on the caller's thread, so a port failure reaches the caller as an exception
    // and m_porta is set before a handler can read it. The new thread only runs the accept loop.
    if (porta == 0) {
        m_porta = m_servidor->bind_to_any_port("127.0.0.1");
        if (m_porta <= 0) throw std::runtime_error("não foi possível abrir uma porta em 127.0.0.1");
    } else {
        if (!m_servidor->bind_to_port("127.0.0.1", porta))
            throw std::runtime_error("a porta " + std::to_string(porta) +
                                     " de 127.0.0.1 não está disponível");
        m_porta = porta;
    }
    // Cleared before the thread starts; left true by an earlier para(), it would make espera()
    // return at once and cancel the configured delays.
    m_parando = false;
    m_thread = std::thread([this] { m_servidor->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so a quick stop would leave it running.
    while (!m_servidor->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_porta;
}

// The order matters: the flag and the notification release handlers sleeping in espera(), stop()
// ends the accept loop, and only after the join may the server object be destroyed. A second call
// finds no server and returns. The recorded requests, configuration and published files remain.
void Simulador::para() {
    if (!m_servidor) return;
    m_parando = true;
    m_esperaCv.notify_all();
    m_servidor->stop();
    if (m_thread.joinable()) m_thread.join();
    m_servidor.reset();
}

QString Simulador::urlServico() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_porta) + PrefixoServico;
}

QString Simulador::urlAtualizacao() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_porta) + PrefixoAtualizacao;
}

// Publishing again under the same name replaces the file.
void Simulador::publicaAtualizacao(const QString& nome, const QByteArray& conteudo, Publicacao publicacao) {
    std::lock_guard l(m_mutex);
    const QString sig = nome + QStringLiteral(".sig");
    m_atualizacao[nome] = conteudo;
    // The old signature goes first, so a file republished with SemAssinatura is not left beside
    // the signature of its previous content.
    m_atualizacao.erase(sig);
    if (publicacao == Publicacao::SemAssinatura) return;
    m_atualizacao[sig] = service::Assina(conteudo, m_chavePrivada);
    // The bytes are appended after signing, so the stored signature covers the original content
    // and no longer matches what is served.
    if (publicacao == Publicacao::Adulterado) m_atualizacao[nome].append("\n# alterado depois de assinado\n");
}

void Simulador::removeAtualizacao(const QString& nome) {
    std::lock_guard l(m_mutex);
    m_atualizacao.erase(nome);
    m_atualizacao.erase(nome + QStringLiteral(".sig"));
}

QByteArray Simulador::chavePublicaAtualizacao() const {
    std::lock_guard l(m_mutex);
    return m_chavePublica;
}

// The public key is derived from the private one so the two stay a pair. Files already published
// keep the signatures made with the earlier key; publish them again to sign with the new one.
void Simulador::defineChavePrivadaAtualizacao(const QByteArray& privada) {
    std::lock_guard l(m_mutex);
    m_chavePrivada = privada;
    m_chavePublica = service::ChavePublicaDaPrivada(privada);
}

// The file name arrives in r.funcao, the first path segment after the prefix. Signatures are
// entries of the same map, so "<name>.sig" is fetched in the same way. The bytes are copied while
// the lock is held, so a later publication cannot change an answer in progress.
Simulador::Resposta Simulador::atualizacao(const Requisicao& r) {
    Resposta res;
    std::lock_guard l(m_mutex);
    const auto it = m_atualizacao.find(r.funcao);
    if (it == m_atualizacao.end()) {
        res.status = 404;
        res.tipo = QStringLiteral("text/plain");
        res.corpo = QStringLiteral("Arquivo não encontrado: ") + r.funcao;
        return res;
    }
    res.bruto = it->second;
    res.temBruto = true;
    return res;
}

QString Simulador::enderecoFiscal() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_porta) + PrefixoFiscal + QLatin1Char('/');
}

// `f` runs with m_mutex held and the mutex is not recursive: calling configuracao() or another
// locking method of this object from inside it would deadlock.
void Simulador::configura(const std::function<void(ConfiguracaoSim&)>& f) {
    std::lock_guard l(m_mutex);
    f(m_cfg);
}

// Returns a copy, so a handler works on one consistent set of values even if configura() runs
// meanwhile.
ConfiguracaoSim Simulador::configuracao() const {
    std::lock_guard l(m_mutex);
    return m_cfg;
}

void Simulador::defineFalhas(const Falhas& f) {
    std::lock_guard l(m_mutex);
    m_falhas = f;
}

// Stays in force until limpaRespostas() or another definition for the same function. Since
// atende() looks it up before choosing a service, it also works for update file names and for
// functions no service knows.
void Simulador::defineResposta(const QString& funcao, const RespostaFixa& r) {
    std::lock_guard l(m_mutex);
    m_fixas[funcao] = r;
}

void Simulador::limpaRespostas() {
    std::lock_guard l(m_mutex);
    m_fixas.clear();
}

std::vector<Requisicao> Simulador::requisicoes() const {
    std::lock_guard l(m_mutex);
    return m_requisicoes;
}

// Requests answered by a fault or a fixed answer count as well. An empty name counts those
// recorded without a function, including the refused ones.
int Simulador::contagem(const QString& funcao) const {
    std::lock_guard l(m_mutex);
    int n = 0;
    for (const Requisicao& r : m_requisicoes)
        if (r.funcao == funcao) ++n;
    return n;
}

// Clears the list only; the peak reported by maxSimultaneas() is kept.
void Simulador::limpaRequisicoes() {
    std::lock_guard l(m_mutex);
    m_requisicoes.clear();
}

QStringList Simulador::linhasWeblog() const {
    std::lock_guard l(m_mutex);
    return m_weblog;
}

// Waits on its own mutex, which wait_for releases while sleeping, so several delayed requests can
// wait at the same time. Setting m_parando and notifying ends the wait early.
void Simulador::espera(int ms) {
    if (ms <= 0) return;
    std::unique_lock l(m_esperaMutex);
    m_esperaCv.wait_for(l, std::chrono::milliseconds(ms), [this] { return m_parando.load(); });
}

// Precedence is dropped connection, HTTP 500, non-JSON body, fixed answer, normal behaviour. Each
// request uses up at most one fault: with quedas = 1 and erros500 = 2, the first matching request
// is dropped, the next two get 500 and the fourth is answered normally. Faults and fixed answers
// come before the credential check in fiscal().
Simulador::Resposta Simulador::atende(const Requisicao& r, bool ehFiscal) {
    int atraso = 0;
    Resposta falha;
    bool temFalha = false;
    {
        std::lock_guard l(m_mutex);
        if (m_falhas.funcao.isEmpty() || m_falhas.funcao == r.funcao) {
            // Read apart from the counters, so the delay goes on after they reach zero and also
            // applies to fixed and normal answers.
            atraso = m_falhas.atrasoMs;
            if (m_falhas.quedas > 0) {
                --m_falhas.quedas;
                falha.derrubar = true;
                temFalha = true;
            } else if (m_falhas.erros500 > 0) {
                --m_falhas.erros500;
                falha.status = 500;
                falha.corpo = QStringLiteral("{\"error\":\"Erro interno do servidor (simulado)\"}");
                temFalha = true;
            } else if (m_falhas.naoJson > 0) {
                --m_falhas.naoJson;
                falha.tipo = QStringLiteral("text/html");
                falha.corpo =
                    QStringLiteral("<html><body>Servi\u00e7o em manuten\u00e7\u00e3o</body></html>");
                temFalha = true;
            }
        }
        if (!temFalha) {
            auto it = m_fixas.find(r.funcao);
            if (it != m_fixas.end()) {
                falha.status = it->second.status;
                falha.corpo = it->second.corpo;
                falha.tipo = it->second.tipo;
                falha.local = it->second.local;
                temFalha = true;
            }
        }
    }
    // Done after the lock is released; sleeping with m_mutex held would stall the other requests
    // and the owner's calls.
    espera(atraso);
    if (temFalha) return falha;
    // Update routes are registered with ehFiscal false, so the path has to be tested first or they
    // would end in servico().
    if (r.caminho.startsWith(PrefixoAtualizacao)) return atualizacao(r);
    return ehFiscal ? fiscal(r) : servico(r);
}

Simulador::Resposta Simulador::servico(const Requisicao& r) {
    const ConfiguracaoSim cfg = configuracao();
    Resposta res;
    const QString& f = r.funcao;
    if (f == QLatin1String("vortaversaoapp")) {
        const QString sigla = parametro(r, 0);
        // The comparison is exact, including case. The refusal is a normal 200 answer carrying an
        // "erro" field, so a client has to look at the body.
        if (sigla != cfg.siglaApp) {
            res.corpo = json({QJsonObject{
                {QStringLiteral("erro"), QStringLiteral("Aplicativo não cadastrado: ") + sigla}}});
            return res;
        }
        const int versao = cfg.versaoApp > 0 ? cfg.versaoApp : common::VersaoAppNumero();
        const QString base = cfg.urlAtualizacao.isEmpty() ? urlAtualizacao() : cfg.urlAtualizacao;
        res.corpo =
            json({QJsonObject{{QStringLiteral("URL_UPD"), base}, {QStringLiteral("VERSAO_APP"), versao}}});
    } else if (f == QLatin1String("intrestid")) {
        const QString cnpj = common::LimpaCNPJ(parametro(r, 0));
        // Only the length is checked after cleaning; any 14-character value gets the same
        // configured client id.
        if (cnpj.size() != 14)
            res.corpo =
                json({QJsonObject{{QStringLiteral("erro"), QStringLiteral("CNPJ não cadastrado: ") + cnpj}}});
        else
            res.corpo = json({QJsonObject{{QStringLiteral("id"), cfg.idCliente},
                                          {QStringLiteral("cnpj_server"), cfg.cnpjServidor}}});
    } else if (f == QLatin1String("getauth")) {
        // The empty list goes together with the getauthVazio branch in autorizado(): no
        // credentials are handed out, and the fiscal server expects the fallback pair instead.
        if (cfg.getauthVazio)
            res.corpo = QStringLiteral("[]");
        else
            res.corpo = json({QJsonObject{{QStringLiteral("username"), cfg.usuario},
                                          {QStringLiteral("password"), cfg.senha},
                                          {QStringLiteral("rolename"), QStringLiteral("fiscal")},
                                          {QStringLiteral("flg_cripto"), QStringLiteral("F")}}});
    } else if (f == QLatin1String("serverconfig")) {
        // The empty defaults point the client back at this simulator, using the port bound by
        // inicia(). The port is sent as a string in both cases.
        res.corpo = json({QJsonObject{
            {QStringLiteral("hostname"), cfg.hostname.isEmpty() ? QStringLiteral("127.0.0.1") : cfg.hostname},
            {QStringLiteral("port"), cfg.porta.isEmpty() ? QString::number(m_porta) : cfg.porta},
            {QStringLiteral("context"), cfg.context},
            {QStringLiteral("restcontext"), cfg.restcontext},
            {QStringLiteral("localname"), cfg.localname}}});
    } else if (f == QLatin1String("postVersaoAppCliente")) {
        res.corpo = resultado(QStringLiteral("OK"));
    } else if (f == QLatin1String("weblogconfig")) {
        res.corpo = json({QJsonObject{
            {QStringLiteral("chk_ativo"), cfg.weblogAtivo ? QStringLiteral("T") : QStringLiteral("F")},
            {QStringLiteral("chk_log_ext"), cfg.logExtenso ? QStringLiteral("T") : QStringLiteral("F")}}});
    } else if (f == QLatin1String("weblog")) {
        {
            std::lock_guard l(m_mutex);
            // Keeps only the fourth parameter, "par4" in a JSON body.
            m_weblog.append(parametro(r, 3));
        }
        res.corpo = resultado(QStringLiteral("OK"));
    } else {
        res.status = 404;
        res.corpo =
            json({QJsonObject{{QStringLiteral("erro"), QStringLiteral("Função não encontrada: ") + f}}});
    }
    return res;
}

// Decodes the Basic header and compares the whole "user:password" text, so a colon inside the
// password needs no special care. The configuration is read on each request, so credentials
// changed through configura() apply from the next one.
bool Simulador::autorizado(const Requisicao& r) const {
    auto it = r.cabecalhos.find("Authorization");
    if (it == r.cabecalhos.end()) return false;
    const QString valor = QString::fromStdString(it->second);
    if (!valor.startsWith(QLatin1String("Basic "))) return false;
    const QString par = QString::fromUtf8(QByteArray::fromBase64(valor.mid(6).toLatin1()));
    const ConfiguracaoSim cfg = configuracao();
    // Both fallback values must be filled in; otherwise an empty pair, sent as ":", would be
    // accepted.
    if (cfg.getauthVazio)
        return !cfg.usuarioPadrao.isEmpty() && !cfg.senhaPadrao.isEmpty() &&
               par == cfg.usuarioPadrao + QLatin1Char(':') + cfg.senhaPadrao;
    return par == cfg.usuario + QLatin1Char(':') + cfg.senha;
}

// Credentials are checked before the function name, so an unknown function called without them
// gets 401, not 404. value(0) gives an empty string when the path has no parameter, and each
// method then decides what that means.
Simulador::Resposta Simulador::fiscal(const Requisicao& r) {
    Resposta res;
    if (!autorizado(r)) {
        res.status = 401;
        res.corpo = QStringLiteral("{\"error\":\"Usuário ou senha inválidos.\"}");
        return res;
    }
    const QString& f = r.funcao;
    if (f == QLatin1String("EchoString"))
        res.corpo = resultado(r.parametros.value(0));
    else if (f == QLatin1String("func_distribuicaoNFe"))
        return distribuicao(r.parametros.value(0));
    else if (f == QLatin1String("func_ManifestacaoDestStatus"))
        return manifestacao(r.parametros.value(0));
    else if (f == QLatin1String("func_ConsultarXMLChave"))
        return consultaChave(r.parametros.value(0));
    else if (f == QLatin1String("func_IniciarConferencia") ||
             f == QLatin1String("func_ConfirmarConferencia") || f == QLatin1String("func_ReabrirConferencia"))
        return conferencia(r);
    else {
        res.status = 404;
        res.corpo = QStringLiteral("{\"error\":\"Método não encontrado: %1\"}").arg(f);
    }
    return res;
}

// Answers from the first source that applies: the scripted list, the endless 138 mode, then the
// documents. The first two ignore the CNPJ and touch no database.
Simulador::Resposta Simulador::distribuicao(const QString& cnpjPedido) {
    Resposta res;
    {
        std::lock_guard l(m_mutex);
        if (!m_cfg.roteiroDistribuicao.isEmpty()) {
            // Checked and removed under one lock, so two simultaneous calls cannot receive the
            // same scripted answer. When the list runs out, the following calls go on to the other
            // sources.
            res.corpo = resultado(m_cfg.roteiroDistribuicao.takeFirst());
            return res;
        }
        if (m_cfg.sempre138) {
            res.corpo = resultado(QStringLiteral("138 - Documento localizado."));
            return res;
        }
    }
    const QString cnpj = common::LimpaCNPJ(cnpjPedido);
    if (cnpj.size() != 14) {
        res.corpo = resultado(QStringLiteral("CNPJ do destinatário inválido: ") + cnpjPedido);
        return res;
    }
    if (!m_banco) {
        res.corpo = resultado(QStringLiteral("137 - Nenhum documento localizado para o destinatário."));
        return res;
    }
    try {
        const ConfiguracaoSim cfg = configuracao();
        const QList<DocumentoSim> docs = documentosSefaz(*m_banco, cfg, cnpj);
        int entregues = 0;
        // Starting at 0 gives each store of the CNPJ an entry, so registraDistribuicao() is called
        // even for a store that received nothing.
        std::map<QString, qint64> ultimoNsu; // per store CNPJ
        for (const LojaSim& l : m_banco->lojas(cnpj))
            ultimoNsu[l.cnpj] = 0;
        // Cancellation events go out with the first answer, whatever the store: the fiscal server hands the
        // business every event of its invoices.
        const QDateTime agora =
            cfg.hoje.isValid() ? QDateTime(cfg.hoje, QTime::currentTime()) : QDateTime::currentDateTime();
        // Cancellations are not limited by the batch size but do use it up: with lote = 2, two
        // inserted cancellations leave no room for documents in this answer.
        for (const QString& chave : cfg.cancelar)
            if (m_banco->insereCancelamento(chave, agora)) ++entregues;
        for (const DocumentoSim& d : docs) {
            // A batch size of zero or less is treated as 1, so a call can still make progress.
            if (entregues >= qMax(cfg.lote, 1)) break;
            // A document is handed out in two stages: its summary first, and its XML in a later
            // call once it is manifested. With lote = 2 and six new documents, three calls bring
            // two summaries each and the fourth answers 137, until a manifestation makes the XMLs
            // available.
            const BancoSim::Situacao s = m_banco->situacao(d.chave);
            if (!s.resumo) {
                ultimoNsu[d.cnpjDestinatario] = m_banco->insereResumo(d);
                ++entregues;
            } else if (s.manifestada && !s.xml) {
                m_banco->insereXml(d.chave, d.xml);
                ++entregues;
            }
        }
        for (const auto& [loja, nsu] : ultimoNsu)
            m_banco->registraDistribuicao(loja, nsu);
        if (entregues > 0)
            res.corpo = resultado(
                QStringLiteral("138 - Documento localizado. %1 documento(s) recebido(s).").arg(entregues));
        else
            res.corpo = resultado(QStringLiteral("137 - Nenhum documento localizado para o destinatário."));
    } catch (const std::exception& e) {
        // The error is reported as result text with status 200, so it does not reach the handler's
        // catch, which would answer 500.
        res.corpo = resultado(QStringLiteral("Erro na distribuição: ") + QString::fromUtf8(e.what()));
    }
    return res;
}

// Unlike distribuicao(), this does not require 14 digits: it acts on whatever stores lojas()
// returns for the cleaned CNPJ. Its effect is seen in the next distribution, where manifested
// documents without XML get theirs.
Simulador::Resposta Simulador::manifestacao(const QString& cnpjPedido) {
    Resposta res;
    if (!m_banco) {
        res.corpo = resultado(QStringLiteral("Nenhuma nota pendente de manifestação."));
        return res;
    }
    try {
        QStringList cnpjs;
        for (const LojaSim& l : m_banco->lojas(common::LimpaCNPJ(cnpjPedido)))
            cnpjs.append(l.cnpj);
        const int n = m_banco->manifesta(cnpjs);
        res.corpo = resultado(n > 0 ? QStringLiteral("135 - Evento registrado e vinculado a NF-e. %1 nota(s) "
                                                     "manifestada(s) com Ciência da Operação.")
                                          .arg(n)
                                    : QStringLiteral("Nenhuma nota pendente de manifestação."));
    } catch (const std::exception& e) {
        res.corpo = resultado(QStringLiteral("Erro na manifestação: ") + QString::fromUtf8(e.what()));
    }
    return res;
}

Simulador::Resposta Simulador::consultaChave(const QString& chave) {
    Resposta res;
    if (!nfe::ChaveValida(chave)) {
        res.corpo = resultado(QStringLiteral("Chave de acesso inválida: ") + chave);
        return res;
    }
    if (!m_banco) {
        res.corpo = resultado(QStringLiteral("217 - Rejeição: NF-e não consta na base de dados da SEFAZ"));
        return res;
    }
    try {
        // The empty CNPJ searches the documents of all stores, since the request carries only the
        // key.
        const QList<DocumentoSim> docs = documentosSefaz(*m_banco, configuracao(), QString());
        for (const DocumentoSim& d : docs) {
            if (d.chave != chave) continue;
            const BancoSim::Situacao s = m_banco->situacao(chave);
            // The summary is added first when missing, so the XML is not stored for a document
            // without one. Manifestation is not required here, unlike in distribuicao().
            if (!s.resumo) m_banco->insereResumo(d);
            m_banco->insereXml(chave, d.xml);
            res.corpo = resultado(
                QStringLiteral("138 - Documento localizado. XML da chave %1 armazenado.").arg(chave));
            return res;
        }
        res.corpo = resultado(QStringLiteral("217 - Rejeição: NF-e não consta na base de dados da SEFAZ"));
    } catch (const std::exception& e) {
        res.corpo = resultado(QStringLiteral("Erro na consulta: ") + QString::fromUtf8(e.what()));
    }
    return res;
}

// Reads the key and the database name from the JSON body; path parameters are ignored. There is no
// try block, so an exception from the database reaches the route handler and becomes a 500 answer.
Simulador::Resposta Simulador::conferencia(const Requisicao& r) {
    Resposta res;
    const QJsonObject o = corpoObjeto(r.corpo);
    const QString chave = o.value(QLatin1String("chave_nfe")).toString();
    const QString banco = o.value(QLatin1String("banco")).toString();
    if (!m_banco) {
        res.corpo = resultado(QStringLiteral("Servidor fiscal sem banco de dados."));
        return res;
    }
    QString texto;
    if (r.funcao == QLatin1String("func_IniciarConferencia"))
        texto = m_banco->iniciaConferencia(banco, chave);
    else if (r.funcao == QLatin1String("func_ReabrirConferencia"))
        texto = m_banco->reabreConferencia(banco, chave);
    else
        texto = m_banco->confirmaConferencia(banco, chave);
    res.corpo = resultado(texto);
    return res;
}

} // namespace tarvix::sim
