/*
 * Finds fixtures and samples in folders fixed at compile time, turns exceptions into text, and
 * writes files into a temporary program folder.
 */
#include "support/test_support.h"

#include "common/erro.h"
#include "common/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvix::teste {

QString Dado(const QString& nome) {
    return QStringLiteral(TARVIX_TEST_DATA "/") + nome;
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray LeDado(const QString& nome) {
    QFile f(Dado(nome));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString PastaAmostras() {
    const QString p = QStringLiteral(TARVIX_SAMPLES);
    return QFileInfo(p).isDir() ? p + QLatin1Char('/') : QString();
}

QString Amostra(const QString& nome) {
    return PastaAmostras() + nome;
}

// Only exceptions derived from std::exception become text; others pass on to the caller.
QString ErroDe(const std::function<void()>& comando) {
    try {
        comando();
    } catch (const std::exception& e) {
        return common::TextoErro(e);
    }
    return {};
}

common::TAplicacao AplicacaoEm(const QString& pasta) {
    common::TAplicacao a;
    a.PastaPrograma = pasta;
    return a;
}

PastaPrograma::PastaPrograma() = default;
PastaPrograma::~PastaPrograma() = default;
QString PastaPrograma::caminho() const {
    return common::ComBarraFinal(m_dir.path());
}

void PastaPrograma::escreve(const QString& relativo, const QByteArray& conteudo) const {
    const QString p = arquivo(relativo);
    // QFile does not create folders, so the parents are made first. An existing file is replaced
    // whole.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(conteudo);
}

} // namespace tarvix::teste
