#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace tarvix::service {

// Files of an update in the program's folder: the updater is fetched as "Trindel.ex" and renamed once it is
// complete and verified; the package waits under a partial name the same way. Each file's detached signature
// is published beside it, with ".sig" added to its name.
inline const QString NomeAtualizador = QStringLiteral("Trindel.exe");
inline const QString NomeAtualizadorBaixado = QStringLiteral("Trindel.ex");
inline const QString NomePacote = QStringLiteral("Pelunor.pak");
inline const QString NomePacoteParcial = QStringLiteral("Pelunor.pak.parcial");
inline const QString NomeInstrucoes = QStringLiteral("Trindel.ini");
inline const QString SecaoInstrucoes = QStringLiteral("Atualizacao");
inline const QString ExtensaoAssinatura = QStringLiteral(".sig");

// A package opens with one line naming its version, inside what the signature covers, then the tar.gz of
// the files: "TARVIX-PACOTE <versao>\n".
inline const QByteArray CabecalhoPacote = QByteArrayLiteral("TARVIX-PACOTE ");
// The version a package names (0: none, as a file of the format before versions or no package at all);
// `inicio` gets where the files begin.
int VersaoDoPacote(const QString& arquivo, qint64* inicio = nullptr);
// Empty when a package of version `pacote` may replace the running version `atual`, `anunciada` having
// been announced (0: not known); otherwise the user's message.
QString RecusaVersaoPacote(int pacote, int anunciada, int atual);

struct EnderecosAtualizacao {
    QString atualizador;
    QString pacote;
};
// The service's update address + the file names; without one, the update server + "/upd/" + the names.
EnderecosAtualizacao EnderecosDe(const QString& pakUrl, const QString& urlAtualizacao);

enum class SituacaoDownload {
    Concluido,     // both files in place, verified
    FalhaDownload, // server unreachable, HTTP error, file too large
    NaoVerificado, // a signature missing or not matching: the file was deleted
    FalhaRenomear, // the verified file could not take its final name
    Cancelado,
};

struct ResultadoDownload {
    SituacaoDownload situacao = SituacaoDownload::Cancelado;
    QString erro;                   // why, for the user; empty when concluded
    bool baixouAtualizador = false; // false when the present "Trindel.exe" verified
    bool ok() const { return situacao == SituacaoDownload::Concluido; }
};

// The text the user sees when an update is refused.
QString MensagemNaoVerificado(const QString& motivo);

// Fetches the updater (unless a "Trindel.exe" that verifies is present) and the package into `pasta`, each
// after its signature, and checks every file with the publisher's key before it takes its final name. A file
// that does not verify is deleted. Progress comes as the window's work events.
class BaixaAtualizacao : public QObject {
    Q_OBJECT
public:
    BaixaAtualizacao(const QString& pasta, EnderecosAtualizacao enderecos, QByteArray chavePublica,
                     QObject* pai = nullptr);
    ~BaixaAtualizacao() override;

    void DefineAgente(const QString& agente) { m_agente = agente; }
    // The version announced (0: not known) and the running one; a package of another version is refused.
    void DefineVersoes(int anunciada, int atual) {
        m_versaoAnunciada = anunciada;
        m_versaoAtual = atual;
    }
    void Inicia();
    void Cancela();
    bool Ativo() const { return m_ativo; }
    const ResultadoDownload& Resultado() const { return m_resultado; }
    // Inicia and waits in a local event loop (command line, tests).
    ResultadoDownload Executa();

signals:
    void arquivoIniciado(const QString& nome); // a file's download starts (its name as the window shows it)
    void progresso(qint64 recebidos, qint64 total); // total -1 when the server does not say
    void arquivoTerminado();
    void terminado();

private:
    using Conclusao = std::function<void(bool ok, int status, const QByteArray& corpo, const QString& erro)>;
    // GET of `url`: into `arquivo` (streamed, with the work events) or, when it is empty, into memory.
    void baixa(const QString& url, const QString& arquivo, const QString& nome, qint64 limite, Conclusao fim);
    void assinatura(const QString& url, const QString& nome, std::function<void(const QByteArray&)> seguir);
    // A download that failed or does not verify is deleted and ends the run; true when it may be used.
    bool confere(bool ok, const QString& erro, const QString& baixado, const QString& nome,
                 const QByteArray& assinatura);
    void baixaAtualizador(const QByteArray& assinatura);
    void baixaPacote();
    void termina(SituacaoDownload s, const QString& erro = {});
    QString caminho(const QString& nome) const;

    QString m_pasta;
    EnderecosAtualizacao m_enderecos;
    QByteArray m_chave;
    QString m_agente;
    int m_versaoAnunciada = 0;
    int m_versaoAtual;
    std::unique_ptr<QNetworkAccessManager> m_rede;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_destino;
    bool m_ativo = false;
    ResultadoDownload m_resultado;
};

// The instruction file "Trindel.ini" the updater reads: the three keys of the hand-over, and what it needs to
// wait for this program and start it again.
struct InstrucoesAtualizacao {
    QString Classe = QStringLiteral("TfmSorvane");
    QString Pacote = NomePacote;
    bool Ativo = true;
    qint64 Processo = 0;     // the program to wait for
    QString Programa;        // started again when the update ends
    QStringList Argumentos;  // its arguments
    int VersaoAnunciada = 0; // the package must be this version (0: not known)
    int VersaoAtual = 0;     // and newer than this one
};
// Writes a fresh instruction file into `pasta`; raises common::Erro when it cannot be written.
void GravaInstrucoes(const QString& pasta, const InstrucoesAtualizacao& i);
InstrucoesAtualizacao LeInstrucoes(const QString& pasta);
// This program as the instruction file names it: its process, file and arguments.
InstrucoesAtualizacao InstrucoesDesteProcesso();

// Starts pasta/Trindel.exe on its own, in `pasta`. False with `erro` when the system could not start it.
bool IniciaAtualizador(const QString& pasta, QString* erro = nullptr);

} // namespace tarvix::service
