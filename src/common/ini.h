#pragma once

#include <QString>

namespace tarvix::common {

// Folder of the running program's file with a trailing "/" (the working folder without an application
// object).
QString PastaExecutavel();
// The program folder a run works in: `pasta` made absolute with a trailing "/", or PastaExecutavel() when
// empty. Everything that lives "beside the program" is found from the folder the run carries.
QString PastaProgramaDe(const QString& pasta);

// Program file name without extension (the log folder is named after it).
QString NomePrograma();
void DefineNomePrograma(const QString& nome);

// Adds a trailing "/" (an empty text becomes "/"); "\" separators are accepted too.
QString ComBarraFinal(const QString& pasta);

// INI file access (`arquivo` is the file's path) with Windows rules: section and key names match without
// regard to case, values are trimmed, a missing file or key gives the default. Writing keeps the rest of the
// file untouched.
QString LeValorIni(const QString& arquivo, const QString& secao, const QString& chave, const QString& padrao);
void GravaValorIni(const QString& arquivo, const QString& secao, const QString& chave, const QString& valor);

// Settings flags: on exactly when the upper-cased text is "SIM".
bool FlagSim(const QString& valor);

} // namespace tarvix::common
