#pragma once

#include <QString>
#include <QStringList>

namespace tarvix::common {
class Interacao;
}

namespace tarvix::app {

// Font files the installation may bring for the windows (registered for this run only).
QStringList FontesInstalacao(const QString& pasta);

// Removes what the updater leaves in the program's folder after replacing the program (its own files and
// the package); returns the names removed. Failures are ignored. The fonts stay: the windows use them.
QStringList RemoveSobrasAtualizador(const QString& pasta);

// The box of a function whose window this version does not have yet.
void AvisaFuncaoIndisponivel(common::Interacao& interacao, const QString& funcao);

} // namespace tarvix::app
