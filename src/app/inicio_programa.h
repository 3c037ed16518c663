#pragma once

#include <QString>
#include <QStringList>

namespace tarvix::common {
class Interacao;
}

namespace tarvix::app {

// Font files the installation may bring for the windows (registered for this run only).
QStringList FontesInstalacao(const QString& pasta);

// Puts back the old files of an update that was cut off half-way, then removes what the updater and the
// download leave in the program's folder (its own files, the package, their partial and signature files);
// returns the names removed. Failures are ignored. The fonts stay: the windows use them.
QStringList RemoveSobrasAtualizador(const QString& pasta);

// The box of a function whose window this version does not have yet.
void AvisaFuncaoIndisponivel(common::Interacao& interacao, const QString& funcao);

} // namespace tarvix::app
