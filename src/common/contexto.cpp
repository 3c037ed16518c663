/*
 * Fills the identity and settings records of a context, leaving its current invoice and clock
 * untouched.
 */
#include "common/contexto.h"

namespace tarvix::common {

void IniciaContexto(Contexto& ctx, const QString& pastaDocumentos) {
    InicializaAplicacao(ctx.Aplicacao);
    CarregaConfiguracao(ctx.ConfigSistema, pastaDocumentos);
}

} // namespace tarvix::common
