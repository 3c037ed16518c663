/*
 * Finds the program's folder and name, and reads and writes single values of INI files. Nothing is
 * cached: LeValorIni scans the file on each call, and GravaValorIni loads all of it, changes or
 * adds one line and writes the whole text back. Both share decodifica for the encoding and
 * nomeSecao for the headers, so they agree on where a section starts. A failed read gives the
 * default, while a failed write throws Erro.
 */
#include "common/ini.h"

#include "common/erro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringConverter>

namespace tarvix::common {

namespace {
// Guards g_nome, which DefineNomePrograma may change while another thread asks for the name.
QMutex g_mutex;
QString g_nome;

QString decodifica(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(bytes);
    if (utf8.hasError()) s = QString::fromLatin1(bytes); // old files written in the ANSI code page
    // A byte order mark left in place would keep a header on the first line from being recognised.
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    return s;
}

// [secao] header of a line, or a null string when the line is not a header.
QString nomeSecao(const QString& linha) {
    const QString t = linha.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}
} // namespace

QString PastaExecutavel() {
    if (QCoreApplication::instance()) return ComBarraFinal(QCoreApplication::applicationDirPath());
    return ComBarraFinal(QDir::currentPath());
}

QString PastaProgramaDe(const QString& pasta) {
    return pasta.isEmpty() ? PastaExecutavel() : ComBarraFinal(QFileInfo(pasta).absoluteFilePath());
}

QString NomePrograma() {
    QMutexLocker lock(&g_mutex);
    if (!g_nome.isEmpty()) return g_nome;
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("tarvix");
}

void DefineNomePrograma(const QString& nome) {
    QMutexLocker lock(&g_mutex);
    g_nome = nome;
}

QString ComBarraFinal(const QString& pasta) {
    QString p = QDir::fromNativeSeparators(pasta);
    // The explicit replace is needed because fromNativeSeparators leaves "\" alone outside
    // Windows: "dados\xml" becomes "dados/xml/".
    if (p.replace(QLatin1Char('\\'), QLatin1Char('/')); !p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}

QString LeValorIni(const QString& arquivo, const QString& secao, const QString& chave,
                   const QString& padrao) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return padrao;
    const QString texto = decodifica(f.readAll());
    bool naSecao = false;
    for (QStringView linha : QStringView(texto).split(QLatin1Char('\n'))) {
        const QString l = linha.toString();
        const QString s = nomeSecao(l);
        if (!s.isNull()) {
            naSecao = s.compare(secao, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!naSecao) continue;
        const int eq = l.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        // The first match wins, and a section that appears twice is searched in both places. Only
        // the first "=" splits the line, so a value may contain others; a key with nothing after
        // it gives an empty text, not padrao. Trimming also removes the "\r" of Windows line ends.
        if (l.left(eq).trimmed().compare(chave, Qt::CaseInsensitive) == 0) return l.mid(eq + 1).trimmed();
    }
    return padrao;
}

void GravaValorIni(const QString& arquivo, const QString& secao, const QString& chave, const QString& valor) {
    const QString& caminho = arquivo;
    QString texto;
    {
        // The block closes the file before it is replaced below; a missing file just leaves texto
        // empty.
        QFile f(caminho);
        if (f.open(QIODevice::ReadOnly)) texto = decodifica(f.readAll());
    }
    const QString fimLinha =
        texto.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList linhas = texto.split(QLatin1Char('\n'));
    for (QString& l : linhas)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // A final line break leaves an empty last element, which would add a blank line at every
    // write.
    if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();

    const QString nova = chave + QLatin1Char('=') + valor;
    int inicio = -1, fim = -1; // section body [inicio, fim)
    for (int i = 0; i < linhas.size(); ++i) {
        const QString s = nomeSecao(linhas[i]);
        if (s.isNull()) continue;
        if (inicio >= 0) {
            fim = i;
            break;
        }
        if (s.compare(secao, Qt::CaseInsensitive) == 0) inicio = i + 1;
    }
    if (inicio >= 0 && fim < 0) fim = linhas.size();
    bool gravado = false;
    if (inicio >= 0) {
        // Starts at the header, so a section without keys gets the new line right below it.
        // Otherwise the line goes after the last one with "=", ahead of any blank lines: with the
        // header at 0, keys at 1 and 2 and a blank at 3, it is inserted at 3.
        int ultimaChave = inicio - 1;
        for (int i = inicio; i < fim; ++i) {
            const int eq = linhas[i].indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            ultimaChave = i;
            if (linhas[i].left(eq).trimmed().compare(chave, Qt::CaseInsensitive) == 0) {
                linhas[i] = nova;
                gravado = true;
                break;
            }
        }
        if (!gravado) linhas.insert(ultimaChave + 1, nova);
    } else {
        if (!linhas.isEmpty() && !linhas.last().trimmed().isEmpty()) linhas.append(QString());
        linhas.append(QLatin1Char('[') + secao + QLatin1Char(']'));
        linhas.append(nova);
    }

    QFileInfo fi(caminho);
    QDir().mkpath(fi.absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the previous settings in place.
    QSaveFile out(caminho);
    if (!out.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("Não foi possível gravar o arquivo de configuração %1.").arg(caminho),
                   out.errorString());
    // The output is UTF-8 even when the file was read as Latin-1.
    out.write((linhas.join(fimLinha) + fimLinha).toUtf8());
    if (!out.commit())
        throw Erro(QStringLiteral("Não foi possível gravar o arquivo de configuração %1.").arg(caminho),
                   out.errorString());
}

bool FlagSim(const QString& valor) {
    return valor.toUpper() == QLatin1String("SIM");
}

} // namespace tarvix::common
