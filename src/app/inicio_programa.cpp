/*
 * Start-up helpers that look for or delete fixed file names directly under the folder they are
 * given, plus one information box. A file that is absent, or that cannot be deleted, is simply
 * left out of the returned list.
 */
#include "app/inicio_programa.h"

#include "common/interacao.h"
#include "service/atualizacao.h"
#include "updater/pacote.h"

#include <QDir>
#include <QFile>

namespace tarvix::app {

QStringList FontesInstalacao(const QString& pasta) {
    QStringList r;
    // The result holds paths joined to the folder, not bare names.
    for (const QString& nome : {QStringLiteral("Neo Sans Intel.ttf"), QStringLiteral("TW Cen MT.ttf")})
        if (QFile::exists(QDir(pasta).filePath(nome))) r << QDir(pasta).filePath(nome);
    return r;
}

QStringList RemoveSobrasAtualizador(const QString& pasta) {
    QStringList removidos;
    // An installation cut off half-way (power cut, killed updater) is undone before anything else runs.
    if (atualizador::RecuperaAtualizacaoInterrompida(pasta)) removidos << atualizador::PastaTrabalho;
    using namespace service;
    // QFile::remove returns false for a missing or locked file, so only names really deleted are
    // listed; the work folder is listed when the recovery above reports true.
    for (const QString& nome : {NomeAtualizador, NomeInstrucoes, QStringLiteral("Trindel.ver"), NomePacote,
                                NomeAtualizadorBaixado, NomePacoteParcial, NomePacote + ExtensaoAssinatura})
        if (QFile::remove(QDir(pasta).filePath(nome))) removidos << nome;
    return removidos;
}

void AvisaFuncaoIndisponivel(common::Interacao& interacao, const QString& funcao) {
    interacao.Mensagem(
        QStringLiteral("A função \"%1\" ainda não está disponível nesta versão do programa.").arg(funcao),
        common::TituloAplicacao, common::Interacao::Tipo::Informacao);
}

} // namespace tarvix::app
