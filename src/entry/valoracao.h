#pragma once

#include "common/currency.h"
#include "entry/nota_entrada.h"

namespace tarvix::entry {

// Outcome of valuing the items of one document.
struct ResultadoValoracao {
    double TotalBonificado = 0;
    double ValorTotalItens = 0;       // running total of the items
    double ValorDiferencaNota = 0;    // running total - invoice total
    common::Currency nValorDiferenca; // difference checked before posting
};

// Costs of the items of a loaded document: own discount, share of the document's global discount,
// share of freight and insurance, other expenses, FCP-ST, ICMS-ST and IPI. Bonus items are valued apart.
// Writes VLR_DESCONTO_GLOBAL, Rateio, VLR_TOTAL and VLR_CUSTO_UN of the items and VLR_BONIFICACAO and the
// two pending flags of the header. Items must already hold CHK_BONIFICADO and QTDE_LANCADA.
ResultadoValoracao ValorizaItens(NotaEntrada& nota, ItensEntrada& itens);

// The header's bonus total and, for free goods only, its pending flags cleared, from the items' bonus marks.
void AplicaBonificacao(NotaEntrada& nota, const ItensEntrada& itens);

// Text of the "Diferença:" label.
QString TextoDiferenca(common::Currency diferenca);

} // namespace tarvix::entry
