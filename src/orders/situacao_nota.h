#pragma once

#include <QString>

namespace tarvix::data {
class Database;
}

namespace tarvix::orders {

// The order-link and blind-count situation of one invoice on its store database, as the entry reads it
// before posting and the order and conference windows change it.

// An invoice is linked when some row of pedido_compra_vinc_nfe holds its key.
bool VerificaVinculoPedido(data::Database& loja, const QString& chave);

// Links the invoice to the order it names (its xPed) when the store has that order; true when the invoice
// is linked afterwards. Any failure counts as not linked.
bool VinculaPedidoAutomatico(data::Database& loja, const QString& pedido, const QString& chave);

// Records the pair (order, invoice) unless it is there already; true when a row was added. Database
// errors are raised.
bool GravaVinculoPedido(data::Database& loja, int numPed, const QString& chave);

// The blind count is complete: the invoice has conference rows and every one of them is confirmed ("C").
bool VerificaConferencia(data::Database& loja, const QString& chave);

} // namespace tarvix::orders
