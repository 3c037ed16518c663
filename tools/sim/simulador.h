#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
} // namespace httplib

namespace tarvix::sim {

class BancoSim;

// Paths served: the vendor service under PrefixoServico, the fiscal server under PrefixoFiscal, the update
// server's files under PrefixoAtualizacao.
inline const QString PrefixoServico = QStringLiteral("/servico");
inline const QString PrefixoAtualizacao = QStringLiteral("/upd/");
inline const QString PrefixoFiscal = QStringLiteral("/datasnap/rest/TBexorim");

// Faults injected into the answers of one function (or of every request when `funcao` is empty).
struct Falhas {
    QString funcao;
    int atrasoMs = 0; // every matching answer waits this long
    int erros500 = 0; // the next N matching answers are HTTP 500
    int naoJson = 0;  // the next N matching answers are a plain-text body
    int quedas = 0;   // the next N matching connections are closed without an answer
};

// A fixed answer for one function, replacing its normal behaviour.
struct RespostaFixa {
    RespostaFixa(int status_ = 200, QString corpo_ = {}, QString tipo_ = QStringLiteral("application/json"),
                 QString local_ = {})
        : status(status_), corpo(std::move(corpo_)), tipo(std::move(tipo_)), local(std::move(local_)) {}
    int status;
    QString corpo;
    QString tipo;
    QString local; // Location header (redirects)
};

struct ConfiguracaoSim {
    QString pasta; // demo folder (database writes); empty: no database
    QString siglaApp = QStringLiteral("KTV");
    int versaoApp = 0;      // 0: the version of this build
    QString urlAtualizacao; // "URL_UPD" of the version check; empty: this simulator's "/upd/"
    // Credentials handed out by "getauth" and required by the fiscal server; empty: made up at start.
    QString usuario;
    QString senha;
    // "getauth" answers "[]"; the fiscal server then takes the installation's fallback user and password.
    bool getauthVazio = false;
    QString usuarioPadrao;
    QString senhaPadrao;
    int idCliente = 7;
    QString cnpjServidor = QStringLiteral("11222333000181");
    // "serverconfig": empty hostname/port mean this simulator.
    QString hostname;
    QString porta;
    QString context = QStringLiteral("datasnap/");
    QString restcontext = QStringLiteral("rest/");
    QString localname;
    bool weblogAtivo = false;
    bool logExtenso = false;
    // Distribution: documents handed out per answer, synthetic documents per run, or XML files instead.
    int lote = 2;
    int documentos = 6;
    QString pastaXmls;
    QDate hoje; // invalid: today
    // Answers given to the distribution calls before the documents (tests script the loop with it).
    QStringList roteiroDistribuicao;
    // Keys whose cancellation by the issuer the next distribution hands out (each once).
    QStringList cancelar;
    // Distribution answers "138 -" for ever without handing anything out (a server stuck in its loop).
    bool sempre138 = false;
};

// One request as received; requests outside the two services (another host through a proxy, an unknown
// path) are kept too, with an empty `funcao`.
struct Requisicao {
    QString metodo;
    QString caminho;
    QString funcao;
    QStringList parametros;
    QString corpo;
    std::map<std::string, std::string> cabecalhos;
};

// How a file of the update server is published.
enum class Publicacao {
    Assinado,      // with its signature "<name>.sig" made with the simulator's key
    SemAssinatura, // no signature beside it
    Adulterado,    // signed, then changed (a tampered file)
};

// The local stand-in for the vendor web service, the fiscal server and the update server, on 127.0.0.1 only.
class Simulador {
public:
    explicit Simulador(ConfiguracaoSim cfg = {});
    ~Simulador();
    Simulador(const Simulador&) = delete;
    Simulador& operator=(const Simulador&) = delete;

    // Starts listening on 127.0.0.1 (port 0: any free port); returns the port. Throws std::runtime_error.
    int inicia(int porta = 0);
    void para();
    int porta() const { return m_porta; }

    QString urlServico() const;     // UrlServico of VortaCon.ini
    QString enderecoFiscal() const; // fiscal server address as the client builds it

    // Changes the configuration while running.
    void configura(const std::function<void(ConfiguracaoSim&)>& f);
    ConfiguracaoSim configuracao() const;
    void defineFalhas(const Falhas& f);
    void defineResposta(const QString& funcao, const RespostaFixa& r);
    void limpaRespostas();

    std::vector<Requisicao> requisicoes() const;
    int contagem(const QString& funcao) const;
    void limpaRequisicoes();
    int maxSimultaneas() const { return m_maxSimultaneas.load(); }
    QStringList linhasWeblog() const;

    // The update server: files under "/upd/" (their requests are recorded with the file name as `funcao`).
    void publicaAtualizacao(const QString& nome, const QByteArray& conteudo,
                            Publicacao publicacao = Publicacao::Assinado);
    void removeAtualizacao(const QString& nome);
    QString urlAtualizacao() const; // "http://127.0.0.1:N/upd/"
    // The publishing key: made up for each simulator unless one is given (32 bytes each).
    QByteArray chavePublicaAtualizacao() const;
    void defineChavePrivadaAtualizacao(const QByteArray& privada);

    // Log of each request to stderr.
    void setVerboso(bool v) { m_verboso = v; }

private:
    struct Resposta {
        int status = 200;
        QString corpo;
        QString tipo = QStringLiteral("application/json");
        QString local;
        bool derrubar = false;
        QByteArray bruto; // a file's bytes (update server), sent instead of `corpo`
        bool temBruto = false;
    };
    static Requisicao requisicaoDe(const httplib::Request& req);
    void guarda(const Requisicao& r, bool recusada);
    Resposta atende(const Requisicao& r, bool fiscal);
    Resposta servico(const Requisicao& r);
    Resposta fiscal(const Requisicao& r);
    Resposta distribuicao(const QString& cnpj);
    Resposta manifestacao(const QString& cnpj);
    Resposta consultaChave(const QString& chave);
    Resposta conferencia(const Requisicao& r);
    Resposta atualizacao(const Requisicao& r);
    bool autorizado(const Requisicao& r) const;
    void espera(int ms);

    ConfiguracaoSim m_cfg;
    Falhas m_falhas;
    std::map<QString, RespostaFixa> m_fixas;
    std::map<QString, QByteArray> m_atualizacao; // files and signatures of "/upd/"
    QByteArray m_chavePrivada;
    QByteArray m_chavePublica;
    std::vector<Requisicao> m_requisicoes;
    QStringList m_weblog;
    mutable std::mutex m_mutex;

    std::unique_ptr<httplib::Server> m_servidor;
    std::unique_ptr<BancoSim> m_banco;
    std::thread m_thread;
    int m_porta = 0;
    std::atomic<int> m_simultaneas{0};
    std::atomic<int> m_maxSimultaneas{0};
    std::atomic<bool> m_parando{false};
    std::mutex m_esperaMutex;
    std::condition_variable m_esperaCv;
    bool m_verboso = false;
};

} // namespace tarvix::sim
