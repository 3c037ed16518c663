#include "common/contexto.h"

namespace tarvix::common {

void IniciaContexto(Contexto& ctx, const QString& pastaPrograma, const QString& pastaDocumentos) {
    InicializaAplicacao(ctx.Aplicacao, pastaPrograma);
    CarregaConfiguracao(ctx.ConfigSistema, ctx.Aplicacao.PastaPrograma, pastaDocumentos);
}

} // namespace tarvix::common
