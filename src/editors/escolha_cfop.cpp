/*
 * Gives items their entry CFOP and movement type, either directly for one item or through the
 * CFOP/CST pairs held by the document's Tipos(). Choosing a type for a pair changes just the pair;
 * the items follow in a separate pass. Wherever an item gets a type, AplicaTipo runs last to bring
 * the stock flag and product data in line with it.
 */
#include "editors/escolha_cfop.h"

#include "data/dm_dados.h"
#include "entry/documento_entrada.h"

namespace tarvix::editors {

using entry::ItemEntrada;

// COD_TIPO must already be set, since the stock flag and the link priority are both asked for by
// it. The lookup comes before AtualizaDadosProduto, which receives just the item.
void EscolhaCfop::AplicaTipo(ItemEntrada& it) {
    stock::MovementTypes& tipos = m_doc.Tipos();
    it.CHK_MOVE_EST = tipos.VerificaMovimentaEstoque(it.COD_TIPO);
    m_doc.dm().LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, m_doc.Fornecedor.CNPJ,
                               tipos.VerificaPrioridadeVinculo(it.COD_TIPO));
    m_doc.AtualizaDadosProduto(it);
}

void EscolhaCfop::EscolheCfopItem(int item, int indice) {
    if (item < 0 || item >= int(m_doc.cdsItensEnt.size())) return;
    ItemEntrada& it = m_doc.cdsItensEnt[size_t(item)];
    // The pick list counts from 0 and Tipos() from 1, so entry 0 asks for index 1.
    it.CFOP = m_doc.Tipos().AchaCfop(indice + 1, m_doc.Fornecedor.UF, it.CST);
    it.COD_TIPO = m_doc.Tipos().AchaCodTipoCfop(indice + 1);
    AplicaTipo(it);
}

void EscolhaCfop::EscolheTipoPar(int par, int codTipo) {
    stock::MovementTypes& tipos = m_doc.Tipos();
    if (par < 0 || par >= int(tipos.cdsCstCfop.size())) return;
    stock::CstCfop& linha = tipos.cdsCstCfop[size_t(par)];
    try {
        const int indice = tipos.AchaIndiceCfop(codTipo);
        linha.COD_TIPO = codTipo;
        // A type without a list index leaves the pair's CFOP as it is.
        if (indice > 0) linha.CFOP_USU = tipos.AchaCfop(indice, m_doc.Fornecedor.UF, linha.CST);
    } catch (const std::exception&) {
    }
}

void EscolhaCfop::AtualizaCfopItens() {
    for (ItemEntrada& it : m_doc.cdsItensEnt) {
        QString cfop;
        int tipo = 0;
        // The answer goes into locals so that the item is untouched when its pair has no type.
        m_doc.Tipos().AchaCfopCst(it.CFOP_DOC, it.CST, cfop, tipo);
        // A pair nobody gave a type to would wipe what history found for its items.
        if (tipo == 0) continue;
        it.CFOP = cfop;
        it.COD_TIPO = tipo;
        AplicaTipo(it);
    }
}

// Works in two passes: pairs first, then items, which read their type back from the pairs. The
// order matters because the first pass looks for items whose type is still 0, and the second fills
// them in.
int EscolhaCfop::AplicaTipoSemHistorico(int codTipo) {
    stock::MovementTypes& tipos = m_doc.Tipos();
    const int indice = tipos.AchaIndiceCfop(codTipo);
    if (indice <= 0) return 0;
    int alterados = 0;
    for (stock::CstCfop& par : tipos.cdsCstCfop) {
        bool semTipo = false;
        // One item without a type is enough to change the pair, even when other items of that pair
        // have theirs.
        for (const ItemEntrada& it : m_doc.cdsItensEnt)
            if (it.CST == par.CST && it.CFOP_DOC == par.CFOP_NOTA && it.COD_TIPO == 0) semTipo = true;
        if (!semTipo) continue;
        par.COD_TIPO = codTipo;
        par.CFOP_USU = tipos.AchaCfop(indice, m_doc.Fornecedor.UF, par.CST);
    }
    // As the mapping editor's "Atualizar", but items that found their type from history keep it.
    for (ItemEntrada& it : m_doc.cdsItensEnt) {
        if (it.COD_TIPO != 0) continue;
        tipos.AchaCfopCst(it.CFOP_DOC, it.CST, it.CFOP, it.COD_TIPO);
        // Items still without a type are not counted: of three items in a pair, one typed before,
        // the result is 2.
        if (it.COD_TIPO == 0) continue;
        AplicaTipo(it);
        ++alterados;
    }
    return alterados;
}

} // namespace tarvix::editors
