#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tarvix::atualizador {

// The update package "Pelunor.pak" is one line naming its version ("TARVIX-PACOTE <versao>", so that the
// signature covers it) followed by a gzip-compressed tar of the installation's files, paths relative to
// the program folder; only regular files and folders, the execute bit kept. Anything that could land
// outside the folder (absolute paths, "..", links, devices) makes the whole package invalid, and so does a
// package without its version line.
struct ArquivoPacote {
    QString caminho; // relative, "/"-separated
    QByteArray conteudo;
    bool executavel = false;
};

// Writes a package of version `versao` (> 0) with the given files; raises common::Erro.
void CriaPacote(const QString& arquivoPacote, const std::vector<ArquivoPacote>& arquivos, int versao);
// Every regular file under `pasta`, for CriaPacote.
std::vector<ArquivoPacote> ArquivosDaPasta(const QString& pasta);
// The files of a package; raises common::Erro for an unreadable or invalid one.
std::vector<ArquivoPacote> LePacote(const QString& arquivoPacote);

// Work folder of an installation in progress, inside the program folder (so renames stay on one disk).
inline const QString PastaTrabalho = QStringLiteral(".tarvix-atualizacao");

struct OpcoesInstalacao {
    // Tests: stops after this many files were replaced, leaving everything as a crash would.
    int interrompeApos = -1;
};

// Installs a package into `pasta`: the files are unpacked into the work folder first, the old ones kept
// there, and a journal written before the first file is replaced; each file is then replaced by a rename,
// so at every moment every file is whole, old or new. A failure puts the old files back and raises
// common::Erro; the installation is as it was. A path that would pass through a symbolic link inside the
// folder (to anywhere) is refused before anything is replaced. Returns the files replaced (false when
// interrupted by the test option).
bool InstalaPacote(const QString& pasta, const QString& arquivoPacote, const OpcoesInstalacao& opcoes = {},
                   QStringList* substituidos = nullptr);

// After an installation that did not finish (power cut, killed), puts the old files back from the work
// folder and removes it. True when there was one to undo. Run before the program starts and before every
// installation; never raises. An installation whose process still runs is left alone.
bool RecuperaAtualizacaoInterrompida(const QString& pasta);

// True while process `pid` runs (always false where this cannot be told).
bool ProcessoAtivo(qint64 pid);

} // namespace tarvix::atualizador
