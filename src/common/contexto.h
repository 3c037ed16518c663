#pragma once

#include "common/config_sistema.h"
#include "common/relogio.h"

namespace tarvix::common {

// The program-wide records, created by main() (or a test) and handed to whoever needs them.
struct Contexto {
    TConfigSistema ConfigSistema;
    TAplicacao Aplicacao;
    common::Relogio Relogio;
};

// First half of the start-up: the program's identity and folder (common::PastaProgramaDe(pastaPrograma)),
// and the settings file with its folders. pastaDocumentos is the user's Documents folder.
void IniciaContexto(Contexto& ctx, const QString& pastaPrograma, const QString& pastaDocumentos);

} // namespace tarvix::common
