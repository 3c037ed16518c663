/*
 * Connects the entry window's order-link and blind-count requests to the windows serving them,
 * with parameters read at each request and the situation refreshed after the call returns.
 */
#include "orders/ui/entrada_pedidos.h"

#include "entry/ui/janela_entrada.h"
#include "orders/ui/janela_conferencia_cega.h"
#include "orders/ui/janela_vinculo_pedidos.h"

namespace tarvix::orders::ui {

void LigaEntrada(entry::ui::JanelaEntrada& entrada, app::Sessao& sessao) {
    using entry::ui::JanelaEntrada;
    // The entry is also the context object, so its destruction drops the connection; the captured
    // session must outlive it.
    QObject::connect(&entrada, &JanelaEntrada::vinculoPedidoSolicitado, &entrada, [&entrada, &sessao] {
        const app::ParametrosVinculoPedido p = entrada.Controlador().ParametrosPedido();
        AbreVinculoPedidos(sessao, &entrada, &p);
        entrada.AtualizaSituacao();
    });
    QObject::connect(&entrada, &JanelaEntrada::conferenciaSolicitada, &entrada, [&entrada, &sessao] {
        const app::ParametrosVinculoPedido p = entrada.Controlador().ParametrosPedido();
        AbreConferenciaCega(sessao, &entrada, &p);
        entrada.AtualizaSituacao();
    });
}

} // namespace tarvix::orders::ui
