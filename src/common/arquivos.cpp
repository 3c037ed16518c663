#include "common/arquivos.h"

#include "common/erro.h"
#include "common/formatos.h"
#include "common/ini.h"
#include "common/interacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvix::common {

namespace {
// Covers threads of this process only, not other processes. It is not recursive, so code running
// under it must not write to the log.
QMutex g_lockLog;

// A name with a slash of either kind counts as a path and is used as given, without the folder
// argument.
bool temBarra(const QString& s) {
    return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\'));
}
} // namespace

QString PastaLogs() {
    return NomePrograma() + QStringLiteral("/Logs/");
}

void GravaLogArquivo(const QString& pastaPrograma, const QString& mensagem) {
    const QDateTime agora = QDateTime::currentDateTime();
    GravaLinhaLog(pastaPrograma, FormatDate(QStringLiteral("ddmmyy"), agora.date()) + QStringLiteral(".log"),
                  mensagem, PastaLogs(), agora);
}

void GravaLinhaLog(const QString& pastaPrograma, const QString& nomeArquivo, const QString& mensagem,
                   const QString& pasta) {
    GravaLinhaLog(pastaPrograma, nomeArquivo, mensagem, pasta, QDateTime::currentDateTime());
}

void GravaLinhaLog(const QString& pastaPrograma, const QString& nomeArquivo, const QString& mensagem,
                   const QString& pasta, const QDateTime& agora) {
    if (pastaPrograma.isEmpty()) return; // a run without a program folder keeps no log
    QMutexLocker lock(&g_lockLog);
    try {
        QString dir =
            ComBarraFinal(pastaPrograma) + (pasta.isEmpty() ? QStringLiteral("LOG/") : ComBarraFinal(pasta));
        if (!QFileInfo::exists(dir) && !CriaDiretorio(dir)) return;
        dir += FormatDate(QStringLiteral("yyyymm"), agora.date()).toUpper() + QLatin1Char('/');
        if (!QFileInfo::exists(dir) && !CriaDiretorio(dir)) return;
        const QString caminho = temBarra(nomeArquivo) ? nomeArquivo : dir + nomeArquivo;
        QFile f(caminho);
        if (!f.open(QIODevice::Append | QIODevice::WriteOnly)) return;
        const QString linha =
            FormatDateTime(QStringLiteral("dd/mm/yy hh:nn:ss"), agora) + QStringLiteral(" - ") + mensagem;
        f.write(linha.toUtf8());
        f.write("\r\n");
    } catch (...) {
        // logging never fails its caller
    }
}

QString LeArquivoLog(const QString& pastaPrograma, const QString& nomeArquivo, const QString& pasta) {
    const QString caminho = temBarra(nomeArquivo)
                                ? nomeArquivo
                                : ComBarraFinal(pastaPrograma) +
                                      (pasta.isEmpty() ? QStringLiteral("LOG/") : ComBarraFinal(pasta)) +
                                      nomeArquivo;
    QFile f(caminho);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Arquivo .log não encontrado."), caminho);
    QString r;
    QMutexLocker lock(&g_lockLog);
    const QString texto = QString::fromUtf8(f.readAll());
    lock.unlock();
    const QStringList linhas = texto.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (int i = 0; i < linhas.size(); ++i) {
        if (i == linhas.size() - 1 && linhas[i].isEmpty()) break;
        r += linhas[i] + QStringLiteral("\r\n");
    }
    return r;
}

QString LeLogDia(const QString& pastaPrograma, const QDate& dia) {
    return LeArquivoLog(pastaPrograma, FormatDate(QStringLiteral("ddmmyy"), dia) + QStringLiteral(".log"),
                        PastaLogs() + FormatDate(QStringLiteral("yyyymm"), dia) + QLatin1Char('/'));
}

void ListaArquivos(const QString& caminhoMascara, QStringList& lista) {
    const QString p = QDir::fromNativeSeparators(caminhoMascara);
    const int barra = p.lastIndexOf(QLatin1Char('/'));
    const QString pasta = barra >= 0 ? p.left(barra + 1) : QStringLiteral("./");
    const QString mascara = barra >= 0 ? p.mid(barra + 1) : p;
    QDir dir(pasta);
    const QStringList nomes =
        dir.entryList(QStringList{mascara.isEmpty() ? QStringLiteral("*") : mascara},
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Names are added after what lista already holds, and folders and hidden entries count too.
    lista.append(nomes);
}

bool CriaDiretorio(const QString& pasta, Interacao* interacao) {
    if (QFileInfo(pasta).isDir()) return true;
    if (QDir().mkpath(pasta)) return true;
    // mkpath hides the reason; ask the system once more for the error number.
    errno = 0;
    int codigo = ::mkdir(QFile::encodeName(pasta).constData(), 0777) == 0 ? 0 : errno;
    if (codigo == 0 || QFileInfo(pasta).isDir()) return true;
    (interacao ? *interacao : InteracaoConsole())
        .Mensagem(QStringLiteral("Erro ao criar diretório: ") + QString::number(codigo), TituloAplicacao,
                  Interacao::Tipo::Erro);
    return false;
}

namespace {
[[noreturn]] void naoRegular(const QString& arquivo, bool pasta) {
    throw ErroLeitura(pasta ? QStringLiteral("%1: é uma pasta, não um arquivo.").arg(arquivo)
                            : QStringLiteral("%1: não é um arquivo comum (dispositivo, pipe ou socket); "
                                             "só arquivos gravados em disco podem ser lidos.")
                                  .arg(arquivo));
}

// A size equal to the limit passes. The MB figure is a whole-number division, so 1572864 bytes
// shows as 1 MB.
void confereTamanho(const QString& arquivo, qint64 tamanho, qint64 limite) {
    if (tamanho > limite)
        throw ErroLeitura(QStringLiteral("%1: o arquivo tem %2 bytes, mais que o limite de %3 bytes (%4 MB).")
                              .arg(arquivo)
                              .arg(tamanho)
                              .arg(limite)
                              .arg(limite / (1024 * 1024)));
}
} // namespace

QByteArray LeArquivoRegular(const QString& arquivo, qint64 limite) {
    QFile f(arquivo);
    auto falhaAbrir = [&](const QString& motivo) {
        return ErroLeitura(QStringLiteral("%1: não foi possível abrir o arquivo (%2).").arg(arquivo, motivo));
    };
#ifdef Q_OS_UNIX
    // Opened without blocking and checked on the open handle: a pipe put in the file's place between a
    // check and the open can neither hang nor slip through.
    struct Descritor {
        // Owns the descriptor until the QFile takes it over, so every throw in between still
        // closes it.
        int fd;
        ~Descritor() {
            if (fd >= 0) ::close(fd);
        }
    } d{::open(QFile::encodeName(arquivo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (d.fd < 0) throw falhaAbrir(qt_error_string(errno));
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) throw falhaAbrir(qt_error_string(errno));
    if (!S_ISREG(st.st_mode)) naoRegular(arquivo, S_ISDIR(st.st_mode));
    const qint64 tamanho = qint64(st.st_size);
    confereTamanho(arquivo, tamanho, limite);
    if (!f.open(d.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) throw falhaAbrir(f.errorString());
    // Without this the descriptor would be closed twice, and its number might by then belong to
    // another open file.
    d.fd = -1; // the QFile closes it now
#else
    const QFileInfo info(arquivo);
    // A missing file passes here and fails in open(), which supplies the reason for the message.
    if (info.exists() && !info.isFile()) naoRegular(arquivo, info.isDir());
    if (!f.open(QIODevice::ReadOnly)) throw falhaAbrir(f.errorString());
    if (f.isSequential()) naoRegular(arquivo, false);
    const qint64 tamanho = f.size();
    confereTamanho(arquivo, tamanho, limite);
#endif
    // One byte more than stated tells a file that grows while it is read; nothing past the limit is read.
    const QByteArray dados = f.read(std::min(tamanho, limite) + 1);
    // With limit and stated size both 100, up to 101 bytes are read; getting 101 means the file
    // grew past the limit, and it is refused.
    confereTamanho(arquivo, dados.size(), limite);
    return dados;
}

} // namespace tarvix::common
