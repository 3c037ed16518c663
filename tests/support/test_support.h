#pragma once

#include "common/config_sistema.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tarvix::teste {

// Fixture file under tests/fixtures.
QString Dado(const QString& nome);
QByteArray LeDado(const QString& nome);
// Folder of the public third-party samples, or empty when absent (tests then skip).
QString PastaAmostras();
QString Amostra(const QString& nome);

// The user's text of the error `comando` raises; empty when it raises none.
QString ErroDe(const std::function<void()>& comando);

// A temporary program folder for the test's life; whatever runs in it is given caminho().
class PastaPrograma {
public:
    PastaPrograma();
    ~PastaPrograma();
    QString caminho() const; // with trailing "/"
    QString arquivo(const QString& relativo) const { return caminho() + relativo; }
    void escreve(const QString& relativo, const QByteArray& conteudo) const;

private:
    QTemporaryDir m_dir;
};

// The program's identity records working in the program folder `pasta` (its day log goes there).
common::TAplicacao AplicacaoEm(const QString& pasta);

} // namespace tarvix::teste

#define SKIP_SEM_AMOSTRAS()                                                                                  \
    do {                                                                                                     \
        if (tarvix::teste::PastaAmostras().isEmpty()) GTEST_SKIP() << "pasta de amostras ausente";           \
    } while (0)
