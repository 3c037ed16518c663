#include "entry/valoracao.h"

#include <cmath>

namespace tarvix::entry {

using common::Currency;

ResultadoValoracao ValorizaItens(NotaEntrada& nota, ItensEntrada& itens) {
    ResultadoValoracao r;

    const double Desc = nota.VLR_DESCONTO;
    const Currency vlrDespesas = Currency::FromDouble(nota.VLR_FRETE + nota.VLR_SEGURO);
    double Base = nota.VLR_MERCADORIA;
    bool TodosBonificados = true;
    double SomaDescItens = 0;

    // First pass: bonus items leave the apportionment base.
    for (const ItemEntrada& item : itens) {
        if (item.CHK_BONIFICADO) {
            Base -= item.VLR_CUSTO_LIDO;
            r.TotalBonificado += item.VLR_CUSTO_LIDO;
        } else {
            TodosBonificados = false;
        }
        SomaDescItens += item.VLR_DESC_INDIVIDUAL;
    }

    const double DescGlobal = SomaDescItens < Desc ? Desc - SomaDescItens : 0;
    // A document of free goods only is apportioned over everything.
    if (TodosBonificados) Base = nota.VLR_MERCADORIA;

    double total = 0;
    for (ItemEntrada& item : itens) {
        double Parte = 0;
        if (Base > 0) {
            item.VLR_DESCONTO_GLOBAL = item.VLR_CUSTO_LIDO / Base * DescGlobal;
            Parte = item.VLR_CUSTO_LIDO / Base * vlrDespesas.ToDouble();
        } else {
            item.VLR_DESCONTO_GLOBAL.reset();
        }
        const bool pago = !item.CHK_BONIFICADO || TodosBonificados;
        const bool participa = item.INDICADOR_PARTICIPA == QLatin1String("1");
        item.Rateio = pago && participa ? Parte : 0;

        // CST 60: the tax was already retained by substitution and is not part of the cost.
        const double ST = item.CST == QLatin1String("60") ? 0 : item.VLR_ICMS_SUB;
        const double IPI = item.VLR_IPI;
        // IBS, CBS and IS never enter the cost: in 2026 they are test rates (0.9% CBS, 0.1% IBS), not
        // collected and compensable, and later they are recoverable credit, like PIS/COFINS here.
        if (pago)
            item.VLR_TOTAL = item.VLR_CUSTO_LIDO + item.VLR_FCPST_DOCUMENTO + item.VLR_OUTRAS_DESPESAS -
                             item.VLR_DESCONTO_GLOBAL.value_or(0) + ST + IPI - item.VLR_DESC_INDIVIDUAL +
                             item.Rateio;
        else
            item.VLR_TOTAL = item.VLR_CUSTO_LIDO;

        if (item.QTDE_LANCADA > 0) item.VLR_CUSTO_UN = item.VLR_TOTAL / item.QTDE_LANCADA;

        if (!participa)
            total += ST + IPI;
        else
            total += item.VLR_TOTAL;
    }

    AplicaBonificacao(nota, itens);

    r.ValorTotalItens = total;
    r.ValorDiferencaNota = total - nota.VLR_TOTAL;
    r.nValorDiferenca = Currency::FromDouble(std::fabs(total - nota.VLR_TOTAL));
    if (r.nValorDiferenca > Currency::FromDouble(0.03) && nota.VLR_ICMS_DESON > 0)
        r.nValorDiferenca -= Currency::FromDouble(nota.VLR_ICMS_DESON);
    return r;
}

void AplicaBonificacao(NotaEntrada& nota, const ItensEntrada& itens) {
    double total = 0;
    bool todos = true;
    for (const ItemEntrada& item : itens) {
        if (item.CHK_BONIFICADO)
            total += item.VLR_CUSTO_LIDO;
        else
            todos = false;
    }
    if (total <= 0) return;
    if (todos) {
        // Free goods: no payable and no price update.
        nota.VLR_BONIFICACAO = nota.VLR_TOTAL;
        nota.CHK_PEND_FIN.clear();
        nota.CHK_PEND_PCO.clear();
    } else {
        nota.VLR_BONIFICACAO = total;
    }
}

QString TextoDiferenca(Currency diferenca) {
    return diferenca.FormataMoeda();
}

} // namespace tarvix::entry
