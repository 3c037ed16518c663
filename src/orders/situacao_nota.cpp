/*
 * Ties an invoice key to purchase orders and reads its blind-count rows through short SQL
 * statements on a store connection. The automatic link parses the order text, looks the order up,
 * inserts the pair through the same routine a manual link uses, and then queries the link table
 * for its answer.
 */
#include "orders/situacao_nota.h"

#include "common/erro.h"
#include "data/database.h"

namespace tarvix::orders {

using data::Valores;

bool VerificaVinculoPedido(data::Database& loja, const QString& chave) {
    return loja
        .escalar(QStringLiteral("select num_ped from pedido_compra_vinc_nfe where chave_nfe = ?"),
                 Valores{chave})
        .isValid();
}

bool VinculaPedidoAutomatico(data::Database& loja, const QString& pedido, const QString& chave) {
    // Order numbers are whole numbers: any other text names no order of the store.
    bool numero = false;
    const int numPed = pedido.trimmed().toInt(&numero);
    if (!numero) return false;
    try {
        if (loja.escalar(QStringLiteral("select num_ped from pedido_compra where num_ped = ?"),
                         Valores{numPed})
                .isValid())
            GravaVinculoPedido(loja, numPed, chave);
        // The table decides, not the insert's result: a pair already there adds no row, yet the
        // invoice is linked. A link to another order also gives true.
        return VerificaVinculoPedido(loja, chave);
    } catch (const common::Erro&) {
        return false;
    }
}

bool GravaVinculoPedido(data::Database& loja, int numPed, const QString& chave) {
    // The check and the insert under one write lock: two desks linking the same pair add one row.
    data::Transaction t(loja);
    const int n = loja.executa(QStringLiteral(R"(
        insert into pedido_compra_vinc_nfe (num_ped, chave_nfe)
        select ?, ?
         where not exists (select 1 from pedido_compra_vinc_nfe where num_ped = ? and chave_nfe = ?))"),
                               Valores{numPed, chave, numPed, chave});
    t.commit();
    return n > 0;
}

bool VerificaConferencia(data::Database& loja, const QString& chave) {
    data::Query q = loja.consulta(QStringLiteral(R"(
        select count(*) as total, sum(case when FLG_STATUS = 'C' then 1 else 0 end) as conferidos
          from NFE_CONFERENCIA_CEGA
         where CHAVE_NFE = ?)"),
                                  Valores{chave});
    if (!q.next()) return false;
    const int total = q.inteiro(0);
    // Without rows the count is 0, and an uncounted invoice must not pass as complete. Three rows
    // with two at 'C' give 3 against 2: false.
    return total > 0 && total == q.inteiro(1);
}

} // namespace tarvix::orders
