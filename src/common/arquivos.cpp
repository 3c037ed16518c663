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
#include <cerrno>
#include <sys/stat.h>

namespace tarvix::common {

namespace {
QMutex g_lockLog;

bool temBarra(const QString& s) {
    return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\'));
}
} // namespace

QString PastaLogs() {
    return NomePrograma() + QStringLiteral("/Logs/");
}

void GravaLogArquivo(const QString& mensagem) {
    const QDateTime agora = QDateTime::currentDateTime();
    GravaLinhaLog(FormatDate(QStringLiteral("ddmmyy"), agora.date()) + QStringLiteral(".log"), mensagem,
                  PastaLogs(), agora);
}

void GravaLinhaLog(const QString& nomeArquivo, const QString& mensagem, const QString& pasta) {
    GravaLinhaLog(nomeArquivo, mensagem, pasta, QDateTime::currentDateTime());
}

void GravaLinhaLog(const QString& nomeArquivo, const QString& mensagem, const QString& pasta,
                   const QDateTime& agora) {
    QMutexLocker lock(&g_lockLog);
    try {
        QString dir = PastaAplicacao() + (pasta.isEmpty() ? QStringLiteral("LOG/") : ComBarraFinal(pasta));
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

QString LeArquivoLog(const QString& nomeArquivo, const QString& pasta) {
    const QString caminho = temBarra(nomeArquivo)
                                ? nomeArquivo
                                : PastaAplicacao() +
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

QString LeLogDia(const QDate& dia) {
    return LeArquivoLog(FormatDate(QStringLiteral("ddmmyy"), dia) + QStringLiteral(".log"),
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
    lista.append(nomes);
}

bool CriaDiretorio(const QString& pasta) {
    if (QFileInfo(pasta).isDir()) return true;
    if (QDir().mkpath(pasta)) return true;
    // mkpath hides the reason; ask the system once more for the error number.
    errno = 0;
    int codigo = ::mkdir(QFile::encodeName(pasta).constData(), 0777) == 0 ? 0 : errno;
    if (codigo == 0 || QFileInfo(pasta).isDir()) return true;
    InteracaoPadrao().Mensagem(QStringLiteral("Erro ao criar diretório: ") + QString::number(codigo),
                               TituloAplicacao, Interacao::Tipo::Erro);
    return false;
}

} // namespace tarvix::common
