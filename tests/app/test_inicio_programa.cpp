/*
 * Runs the start-up cleanup on a program folder prepared by each test and checks both the list it
 * returns and what remains on disk. One test puts leftover files beside user data; the other stops
 * a package installation partway and expects the cleanup to bring the old files back.
 */
#include "app/inicio_programa.h"
#include "updater/pacote.h"

#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// A file that cannot be opened reads as "(ausente)", so a missing file never compares equal to an
// empty one.
QByteArray le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ausente)");
}

} // namespace

TEST(InicioPrograma, SobrasDoAtualizadorEDoDownloadSaemAsFontesEOsDadosFicam) {
    teste::PastaPrograma pasta;
    const QStringList sobras{QStringLiteral("Trindel.exe"),    QStringLiteral("Trindel.ini"),
                             QStringLiteral("Trindel.ver"),    QStringLiteral("Pelunor.pak"),
                             QStringLiteral("Trindel.ex"),     QStringLiteral("Pelunor.pak.parcial"),
                             QStringLiteral("Pelunor.pak.sig")};
    const QStringList ficam{QStringLiteral("TW Cen MT.ttf"), QStringLiteral("VortaNFE.ini"),
                            QStringLiteral("XMLs/nota.xml")};
    for (const QString& s : sobras + ficam)
        pasta.escreve(s, "x");
    QStringList removidos = app::RemoveSobrasAtualizador(pasta.caminho());
    // Both lists are sorted because the order in which names are returned is not part of the
    // check.
    removidos.sort();
    QStringList esperados = sobras;
    esperados.sort();
    EXPECT_EQ(removidos, esperados);
    for (const QString& s : ficam)
        EXPECT_TRUE(QFile::exists(pasta.arquivo(s))) << s.toStdString();
    // A second run must find nothing, which shows that the names reported above were really
    // removed.
    EXPECT_TRUE(app::RemoveSobrasAtualizador(pasta.caminho()).isEmpty());
}

TEST(InicioPrograma, AtualizacaoInterrompidaEDesfeitaAntesDeOProgramaSeguir) {
    teste::PastaPrograma pasta;
    pasta.escreve(QStringLiteral("tarvix-nfe"), "programa 1");
    pasta.escreve(QStringLiteral("lib/dados.txt"), "dados 1");
    const QString pacote = pasta.arquivo(QStringLiteral("Pelunor.pak"));
    atualizador::CriaPacote(pacote,
                            {{QStringLiteral("lib/dados.txt"), "dados 2", false},
                             {QStringLiteral("novo.txt"), "novo", false},
                             {QStringLiteral("tarvix-nfe"), "programa 2", true}},
                            2001);
    // Cut off after two files (as a power cut would leave it): new data beside the old program.
    atualizador::OpcoesInstalacao o;
    o.interrompeApos = 2;
    // The installation has to fail with the new data already in place; otherwise the checks below
    // would pass with nothing to undo.
    ASSERT_FALSE(atualizador::InstalaPacote(pasta.caminho(), pacote, o));
    ASSERT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 2");

    const QStringList removidos = app::RemoveSobrasAtualizador(pasta.caminho());
    EXPECT_TRUE(removidos.contains(atualizador::PastaTrabalho))
        << removidos.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("lib/dados.txt"))), "dados 1");
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("tarvix-nfe"))), "programa 1");
    // This file did not exist before the package, so undoing its installation means deleting it.
    EXPECT_FALSE(QFile::exists(pasta.arquivo(QStringLiteral("novo.txt"))));
    EXPECT_FALSE(QFileInfo::exists(pasta.arquivo(atualizador::PastaTrabalho)));
}
