/*
 * Downloads an updater program and an update package, checks each against its detached signature,
 * and starts the updater. A BaixaAtualizacao run is a chain of callbacks: updater signature,
 * updater when the one on disk is absent or differs, package signature, package. The steps share
 * one reply and one destination file, so transfers run one after another, and m_ativo tells a late
 * callback that the run is over. Apart from that chain, GravaInstrucoes and LeInstrucoes pass the
 * details of the hand-over through an INI file, and IniciaAtualizador launches the program
 * detached.
 */
#include "service/atualizacao.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "service/assinatura.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrl>

namespace tarvix::service {

namespace {
// A signature is 64 bytes; anything much larger is not one.
constexpr qint64 LimiteAssinatura = 4096;
// A stalled transfer gives up after this long without data.
constexpr int TempoSemDados = 60000;

QString comBarra(const QString& url) {
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}
} // namespace

// A non-blank `pakUrl` is already the folder of both files; otherwise they are looked for in
// "upd/" below `urlAtualizacao`. For example, an update address ending in "app" gives "app/upd/"
// before each name, with or without a final slash.
EnderecosAtualizacao EnderecosDe(const QString& pakUrl, const QString& urlAtualizacao) {
    const QString base = !pakUrl.trimmed().isEmpty()
                             ? comBarra(pakUrl.trimmed())
                             : comBarra(urlAtualizacao.trimmed()) + QStringLiteral("upd/");
    return {base + NomeAtualizadorBaixado, base + NomePacote};
}

// The version is the positive number after the header on the first line, so a header followed by "
// 120" and a newline gives 120. At most 64 bytes are read, and a line without its newline within
// them is refused. `inicio` receives the length of that line, the offset of the first byte after
// it, and is left untouched when the result is 0.
int VersaoDoPacote(const QString& arquivo, qint64* inicio) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray linha = f.readLine(64);
    if (!linha.startsWith(CabecalhoPacote) || !linha.endsWith('\n')) return 0;
    bool ok = false;
    const int v = linha.mid(CabecalhoPacote.size()).trimmed().toInt(&ok);
    if (!ok || v <= 0) return 0;
    if (inicio) *inicio = linha.size();
    return v;
}

// Returns the reason to refuse a package, or an empty text to accept it. With version 120
// installed and 125 announced, packages 119 and 120 are refused as older or equal, 124 as not the
// announced one, and 125 passes. An announced version of 0 or less means none is known and skips
// the last test.
QString RecusaVersaoPacote(int pacote, int anunciada, int atual) {
    const QString fim = QStringLiteral(": o arquivo foi apagado e nada foi executado.");
    if (pacote <= 0) return QStringLiteral("A atualização não informa a sua versão") + fim;
    if (pacote <= atual)
        return QStringLiteral("A atualização é de uma versão anterior (%1) ou igual à instalada (%2)")
                   .arg(pacote)
                   .arg(atual) +
               fim;
    if (anunciada > 0 && pacote != anunciada)
        return QStringLiteral("A atualização não é a versão anunciada (pacote %1, anunciada %2)")
                   .arg(pacote)
                   .arg(anunciada) +
               fim;
    return {};
}

QString MensagemNaoVerificado(const QString& motivo) {
    return QStringLiteral(
               "A atualização não pôde ser verificada: %1.\rO arquivo foi apagado e nada foi executado.")
        .arg(motivo);
}

BaixaAtualizacao::BaixaAtualizacao(const QString& pasta, EnderecosAtualizacao enderecos,
                                   QByteArray chavePublica, QObject* pai)
    : QObject(pai), m_pasta(common::ComBarraFinal(pasta)), m_enderecos(std::move(enderecos)),
      m_chave(std::move(chavePublica)), m_versaoAtual(common::VersaoAppNumero()) {}

// Ends a run still in progress here, while the members that the reply's handlers use still exist;
// terminado is emitted for it as well.
BaixaAtualizacao::~BaixaAtualizacao() {
    Cancela();
}

QString BaixaAtualizacao::caminho(const QString& nome) const {
    return m_pasta + nome;
}

// A call during a run is ignored, so two chains never share the reply and the destination file.
// The network manager is created at the first start and kept for later runs.
void BaixaAtualizacao::Inicia() {
    if (m_ativo) return;
    m_ativo = true;
    m_resultado = {};
    if (!m_rede) m_rede = std::make_unique<QNetworkAccessManager>();
    // The empty signature tells baixaAtualizador that it has to fetch the signature itself before
    // the program.
    if (!QFileInfo(caminho(NomeAtualizador)).isFile()) {
        baixaAtualizador({});
        return;
    }
    // An updater already here is used only when it is the one published now.
    assinatura(m_enderecos.atualizador, NomeAtualizadorBaixado, [this](const QByteArray& sig) {
        // The signature just fetched is the published one, so it also serves as the version test
        // for the copy on disk. When that copy fails, the same bytes are handed on and are not
        // downloaded twice.
        if (VerificaArquivo(caminho(NomeAtualizador), sig, m_chave)) {
            baixaPacote();
        } else {
            QFile::remove(caminho(NomeAtualizador));
            baixaAtualizador(sig);
        }
    });
}

// Fetches a signature into memory and calls `seguir` with it when it is not empty. Otherwise the
// run ends here and `seguir` is not called, so the callers need no failure branch of their own.
void BaixaAtualizacao::assinatura(const QString& url, const QString& nome,
                                  std::function<void(const QByteArray&)> seguir) {
    baixa(url + ExtensaoAssinatura, {}, {}, LimiteAssinatura,
          [this, nome, seguir = std::move(seguir)](bool ok, int status, const QByteArray& corpo,
                                                   const QString& erro) {
              if (ok && !corpo.isEmpty()) return seguir(corpo);
              // An empty answer, 404 or 410 means that no signature exists, which counts as not
              // verified; other failures, such as a timeout or HTTP 500, say nothing about the
              // signature and are reported as a failed download.
              if (ok || status == 404 || status == 410)
                  return termina(SituacaoDownload::NaoVerificado,
                                 MensagemNaoVerificado(
                                     QStringLiteral("a assinatura de %1 não foi publicada").arg(nome)));
              termina(SituacaoDownload::FalhaDownload, erro);
          });
}

// True lets the caller go on. False means that termina has already ended the run, so the caller
// must return without starting another step.
bool BaixaAtualizacao::confere(bool ok, const QString& erro, const QString& baixado, const QString& nome,
                               const QByteArray& assinatura) {
    QString motivo;
    if (ok && VerificaArquivo(baixado, assinatura, m_chave, &motivo)) return true;
    // Whatever did not arrive whole or does not verify is never left behind.
    QFile::remove(baixado);
    // A transfer error takes precedence, as an incomplete file has no meaningful signature result.
    // VerificaArquivo names the file as it is on disk, which for the package is its partial name,
    // so the text is changed to the published one.
    if (!ok)
        termina(SituacaoDownload::FalhaDownload, erro);
    else
        termina(SituacaoDownload::NaoVerificado,
                MensagemNaoVerificado(motivo.replace(QFileInfo(baixado).fileName(), nome)));
    return false;
}

// The program is downloaded and verified under its own download name and takes the name
// NomeAtualizador after that, so a half-written file is never found under the name that
// IniciaAtualizador runs.
void BaixaAtualizacao::baixaAtualizador(const QByteArray& sigConhecida) {
    auto baixaArquivo = [this](const QByteArray& sig) {
        baixa(m_enderecos.atualizador, caminho(NomeAtualizadorBaixado), NomeAtualizadorBaixado,
              TamanhoMaximoAssinado, [this, sig](bool ok, int, const QByteArray&, const QString& erro) {
                  const QString baixado = caminho(NomeAtualizadorBaixado);
                  if (!confere(ok, erro, baixado, NomeAtualizadorBaixado, sig)) return;
                  const QString final = caminho(NomeAtualizador);
                  // QFile::rename does not overwrite an existing file, so the old updater has to
                  // go first.
                  QFile::remove(final);
                  if (!QFile::rename(baixado, final)) {
                      QFile::remove(baixado);
                      return termina(SituacaoDownload::FalhaRenomear,
                                     QStringLiteral("Falha ao renomear arquivo!"));
                  }
                  // A newly created file has no execute permission on Unix systems, and starting
                  // the updater would fail without it; the permissions it already has are kept.
                  QFile::setPermissions(final, QFile::permissions(final) | QFileDevice::ExeOwner |
                                                   QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                                   QFileDevice::ExeOther);
                  m_resultado.baixouAtualizador = true;
                  baixaPacote();
              });
    };
    if (!sigConhecida.isEmpty())
        baixaArquivo(sigConhecida);
    else
        assinatura(m_enderecos.atualizador, NomeAtualizadorBaixado, baixaArquivo);
}

// Last part of the chain: signature, package under its partial name, signature check, version
// check, then the final names. The version is read after the signature has matched, so the number
// compared is covered by the signature.
void BaixaAtualizacao::baixaPacote() {
    assinatura(m_enderecos.pacote, NomePacote, [this](const QByteArray& sig) {
        baixa(m_enderecos.pacote, caminho(NomePacoteParcial), NomePacote, TamanhoMaximoAssinado,
              [this, sig](bool ok, int, const QByteArray&, const QString& erro) {
                  const QString parcial = caminho(NomePacoteParcial);
                  if (!confere(ok, erro, parcial, NomePacote, sig)) return;
                  // The signature holds for any package ever published: an older one is no update.
                  const QString recusa =
                      RecusaVersaoPacote(VersaoDoPacote(parcial), m_versaoAnunciada, m_versaoAtual);
                  if (!recusa.isEmpty()) {
                      QFile::remove(parcial);
                      return termina(SituacaoDownload::NaoVerificado, recusa);
                  }
                  // The signature stays beside the package: the updater checks it again before applying.
                  const QString final = caminho(NomePacote);
                  const QString sigFinal = final + ExtensaoAssinatura;
                  // The old pair is removed before the new signature is written, so the new
                  // signature does not stand beside the old package. The rename comes last: once
                  // the package has its final name, its signature is already on disk.
                  QFile::remove(final);
                  QFile::remove(sigFinal);
                  QFile f(sigFinal);
                  const bool sigGravada = f.open(QIODevice::WriteOnly) && f.write(sig) == sig.size();
                  f.close();
                  // On failure both files go, so that neither a package without its signature nor
                  // a signature without its package remains.
                  if (!sigGravada || !QFile::rename(parcial, final)) {
                      QFile::remove(parcial);
                      QFile::remove(sigFinal);
                      return termina(SituacaoDownload::FalhaRenomear,
                                     QStringLiteral("Falha ao renomear arquivo!"));
                  }
                  termina(SituacaoDownload::Concluido);
              });
    });
}

// Runs one transfer and reports it through `fim`. With an empty `arquivo` the body is collected in
// memory and handed to `fim`; otherwise it is written to that file as it arrives, `fim` gets an
// empty body, and the progress signals are emitted. `nome` is just the name shown in
// arquivoIniciado.
void BaixaAtualizacao::baixa(const QString& url, const QString& arquivo, const QString& nome, qint64 limite,
                             Conclusao fim) {
    QNetworkRequest req{QUrl(url)};
    // Follows redirects, except from HTTPS down to HTTP.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setTransferTimeout(TempoSemDados);
    if (!m_agente.isEmpty()) req.setHeader(QNetworkRequest::UserAgentHeader, m_agente);
    // The failure is queued so that `fim` runs from the event loop, as it does after a network
    // answer, and not inside the call to baixa.
    auto falhaLocal = [&](const QString& erro) {
        QMetaObject::invokeMethod(
            this, [fim, erro] { fim(false, 0, {}, erro); }, Qt::QueuedConnection);
    };
    if (!arquivo.isEmpty()) {
        m_destino = std::make_unique<QFile>(arquivo);
        if (!m_destino->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QString erro = QStringLiteral("Não foi possível criar o arquivo %1: %2")
                                     .arg(arquivo, m_destino->errorString());
            m_destino.reset();
            return falhaLocal(erro);
        }
        emit arquivoIniciado(nome);
    }
    QNetworkReply* r = m_rede->get(req);
    m_reply = r;
    // Both values are shared pointers because the handlers below use them after this function has
    // returned.
    auto memoria = std::make_shared<QByteArray>();
    auto excedeu = std::make_shared<bool>(false);
    connect(r, &QNetworkReply::readyRead, this, [this, r, memoria, excedeu, limite] {
        const QByteArray parte = r->readAll();
        const qint64 total = (m_destino ? m_destino->size() : memoria->size()) + parte.size();
        // The limit is tested before the new part is stored: with a limit of 4096, 4000 bytes held
        // and a part of 200 make 4200, and the transfer is aborted.
        if (total > limite) {
            *excedeu = true;
            // abort() emits finished before it returns, so the flag must already be set. By then
            // that handler has also closed and released m_destino, hence the immediate return.
            r->abort();
            return;
        }
        if (m_destino)
            m_destino->write(parte);
        else
            memoria->append(parte);
    });
    if (!arquivo.isEmpty()) connect(r, &QNetworkReply::downloadProgress, this, &BaixaAtualizacao::progresso);
    connect(r, &QNetworkReply::finished, this, [this, r, url, memoria, excedeu, fim = std::move(fim)] {
        r->deleteLater();
        // The file is closed before `fim` runs, because `fim` verifies, renames or removes it.
        // What is still unread in the reply is stored first, or the end of the body could be lost.
        if (m_destino) {
            if (r->error() == QNetworkReply::NoError) m_destino->write(r->readAll());
            m_destino->close();
            m_destino.reset();
            emit arquivoTerminado();
        } else if (r->error() == QNetworkReply::NoError) {
            memoria->append(r->readAll());
        }
        if (!m_ativo) return; // cancelled: the caller already ended
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Tested before the reply's own error, since the abort leaves a cancellation error there
        // that would hide the real reason.
        if (*excedeu)
            return fim(false, status, {},
                       QStringLiteral("Erro ao baixar %1: arquivo grande demais.").arg(url));
        if (r->error() != QNetworkReply::NoError) {
            // The status is 0 when no HTTP answer arrived, for example after a timeout, and Qt's
            // own text is used; otherwise the text reads like "HTTP 404 Not Found".
            const QString motivo =
                status > 0 ? QStringLiteral("HTTP %1 %2")
                                 .arg(status)
                                 .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                                 .trimmed()
                           : r->errorString();
            return fim(false, status, {}, QStringLiteral("Erro ao baixar %1: %2").arg(url, motivo));
        }
        fim(true, status, *memoria, {});
    });
}

// The first call ends the run and later ones do nothing, so terminado is emitted once for it. The
// state and the result are set before the signal, so a slot can read the result or call Inicia
// again.
void BaixaAtualizacao::termina(SituacaoDownload s, const QString& erro) {
    if (!m_ativo) return;
    m_ativo = false;
    m_resultado.situacao = s;
    m_resultado.erro = erro;
    emit terminado();
}

void BaixaAtualizacao::Cancela() {
    if (!m_ativo) return;
    // Cleared before the abort, because abort() emits finished at once and that handler must see
    // the run as over and not call `fim`.
    m_ativo = false;
    if (m_reply) m_reply->abort();
    if (m_destino) {
        const QString nome = m_destino->fileName();
        m_destino->close();
        m_destino.reset();
        QFile::remove(nome);
    }
    m_resultado.situacao = SituacaoDownload::Cancelado;
    m_resultado.erro.clear();
    emit terminado();
}

// Blocks the caller in a local event loop until terminado. If a run is already under way, Inicia
// does nothing and this waits for that run.
ResultadoDownload BaixaAtualizacao::Executa() {
    QEventLoop loop;
    connect(this, &BaixaAtualizacao::terminado, &loop, &QEventLoop::quit);
    Inicia();
    // A run that ended inside Inicia has already emitted terminado, and a quit before exec() has
    // no effect, so entering the loop then would wait forever.
    if (m_ativo) loop.exec();
    return m_resultado;
}

namespace {
QString chave(const char* nome) {
    return QString::fromLatin1(nome);
}
} // namespace

void GravaInstrucoes(const QString& pasta, const InstrucoesAtualizacao& i) {
    const QString arquivo = common::ComBarraFinal(pasta) + NomeInstrucoes;
    // A fresh file: no argument of an earlier hand-over may stay behind.
    if (QFileInfo::exists(arquivo) && !QFile::remove(arquivo))
        throw common::Erro(QStringLiteral("Não foi possível substituir o arquivo %1.").arg(arquivo));
    auto grava = [&](const QString& k, const QString& v) {
        common::GravaValorIni(arquivo, SecaoInstrucoes, k, v);
    };
    grava(chave("Classe"), i.Classe);
    grava(chave("Pacote"), i.Pacote);
    grava(chave("Ativo"), i.Ativo ? QStringLiteral("Sim") : QStringLiteral("Nao"));
    grava(chave("Processo"), QString::number(i.Processo));
    grava(chave("Programa"), i.Programa);
    grava(chave("Versao"), QString::number(i.VersaoAnunciada));
    grava(chave("VersaoAtual"), QString::number(i.VersaoAtual));
    // The count goes before numbered keys starting at 1: two arguments give Argumentos=2,
    // Argumento1 and Argumento2. LeInstrucoes relies on this count to know how many keys to read.
    grava(chave("Argumentos"), QString::number(i.Argumentos.size()));
    for (int n = 0; n < i.Argumentos.size(); ++n)
        grava(QStringLiteral("Argumento%1").arg(n + 1), i.Argumentos[n]);
    // Reading the file back shows whether it was really written: Programa must return exactly as
    // given, or the hand-over stops with an error.
    if (LeInstrucoes(pasta).Programa != i.Programa)
        throw common::Erro(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(arquivo));
}

// Counterpart of GravaInstrucoes, with the same key names, which must change together. A number
// that is empty or unreadable becomes 0, so without a valid count no arguments are read.
InstrucoesAtualizacao LeInstrucoes(const QString& pasta) {
    const QString arquivo = common::ComBarraFinal(pasta) + NomeInstrucoes;
    auto le = [&](const QString& k) { return common::LeValorIni(arquivo, SecaoInstrucoes, k, QString()); };
    InstrucoesAtualizacao i;
    i.Classe = le(chave("Classe"));
    i.Pacote = le(chave("Pacote"));
    i.Ativo = common::FlagSim(le(chave("Ativo")));
    i.Processo = le(chave("Processo")).toLongLong();
    i.Programa = le(chave("Programa"));
    i.VersaoAnunciada = le(chave("Versao")).toInt();
    i.VersaoAtual = le(chave("VersaoAtual")).toInt();
    const int n = le(chave("Argumentos")).toInt();
    // The bound of 64 keeps a damaged count from causing a huge number of reads.
    for (int k = 1; k <= n && k <= 64; ++k)
        i.Argumentos << le(QStringLiteral("Argumento%1").arg(k));
    return i;
}

// Fills in what the running process knows about itself; Classe, Pacote, Ativo and VersaoAnunciada
// keep their defaults for the caller to set. The first argument is dropped because it is the
// program's own path, already held in Programa.
InstrucoesAtualizacao InstrucoesDesteProcesso() {
    InstrucoesAtualizacao i;
    i.Processo = QCoreApplication::applicationPid();
    i.Programa = QCoreApplication::applicationFilePath();
    i.Argumentos = QCoreApplication::arguments().mid(1);
    i.VersaoAtual = common::VersaoAppNumero();
    return i;
}

// Starts the updater as an independent process, which goes on after this one exits. True says just
// that it was started, not that the update was applied. `erro` is cleared first, so it holds text
// only after a failure.
bool IniciaAtualizador(const QString& pasta, QString* erro) {
    const QString dir = common::ComBarraFinal(pasta);
    const QString programa = dir + NomeAtualizador;
    if (erro) erro->clear();
    if (!QFileInfo(programa).isFile()) {
        if (erro) *erro = QStringLiteral("%1 não encontrado.").arg(programa);
        return false;
    }
    QProcess p;
    p.setProgram(programa);
    p.setArguments({QStringLiteral("--pasta"), QDir::toNativeSeparators(dir)});
    p.setWorkingDirectory(dir);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!p.startDetached()) {
        if (erro) *erro = p.errorString();
        return false;
    }
    return true;
}

} // namespace tarvix::service
