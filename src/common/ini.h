#pragma once

#include <QString>

namespace tarvix::common {

// Folder of the running program with a trailing "/". Tests and the command line (--pasta) point it
// at another folder; everything that lives "beside the program" follows it.
QString PastaAplicacao();
void DefinePastaAplicacao(const QString& pasta);

// Program file name without extension (the log folder is named after it).
QString NomePrograma();
void DefineNomePrograma(const QString& nome);

// Adds a trailing "/" (an empty text becomes "/"); "\" separators are accepted too.
QString ComBarraFinal(const QString& pasta);

// Full path of a settings file: the program folder + name, or the name itself when it has a folder part.
QString CaminhoIni(const QString& arquivo);

// INI file access with Windows rules: section and key names match without regard to case, values
// are trimmed, a missing file or key gives the default. Writing keeps the rest of the file untouched.
QString LeValorIni(const QString& arquivo, const QString& secao, const QString& chave, const QString& padrao);
void GravaValorIni(const QString& arquivo, const QString& secao, const QString& chave, const QString& valor);

// Settings flags: on exactly when the upper-cased text is "SIM".
bool FlagSim(const QString& valor);

} // namespace tarvix::common
