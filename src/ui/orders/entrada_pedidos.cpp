/*
 * Answers the entry window's two request signals: each handler reads the invoice's parameters at
 * that moment, stays inside the modal dialog until it closes and only then refreshes the entry.
 */
#include "ui/orders/entrada_pedidos.h"

#include "ui/entry/janela_entrada.h"
#include "ui/orders/janela_conferencia_cega.h"
#include "ui/orders/janela_vinculo_pedidos.h"

namespace tarvix::ui {

// The handlers hold `sessao` by reference, so it must outlive `entrada`.
void LigaEntrada(JanelaEntrada& entrada, app::Sessao& sessao) {
    QObject::connect(&entrada, &JanelaEntrada::vinculoPedidoSolicitado, &entrada, [&entrada, &sessao] {
        const app::ParametrosVinculoPedido p = entrada.Controle().ParametrosPedido();
        AbreVinculoPedidos(sessao, &entrada, &p);
        entrada.AtualizaSituacao();
    });
    QObject::connect(&entrada, &JanelaEntrada::conferenciaSolicitada, &entrada, [&entrada, &sessao] {
        const app::ParametrosVinculoPedido p = entrada.Controle().ParametrosPedido();
        AbreConferenciaCega(sessao, &entrada, &p);
        entrada.AtualizaSituacao();
    });
}

} // namespace tarvix::ui
