#pragma once

#include "entry/nota_entrada.h"

namespace tarvix::entry {
class DocumentoEntrada;
}

namespace tarvix::editors {

// The entry CFOP and movement type of the items of the loaded document: the item pick list of the entry
// window and the CFOP/CST mapping editor, whose pairs (the document's cdsCstCfop) decide for every item.
// A changed type may change the product too: the link priority follows the type.
class EscolhaCfop {
public:
    explicit EscolhaCfop(entry::DocumentoEntrada& doc) : m_doc(doc) {}

    // The item pick list: entry `indice` (from 0) of the document's ListaCfop chosen for item `item`.
    void EscolheCfopItem(int item, int indice);
    // The mapping editor's "Tipo de Entrada" of pair `par` (a row of the document's cdsCstCfop): the pair
    // takes the type and the type's own CFOP for the supplier's state and the pair's CST. Failures leave
    // the pair as it was.
    void EscolheTipoPar(int par, int codTipo);
    // The mapping editor's "Atualizar": every item of a pair given a type takes the CFOP and type of its
    // pair; items of pairs left without a type keep what they have (found from history, or chosen).
    void AtualizaCfopItens();
    // Sets movement type `codTipo` on every pair that has items without a type, and on those items.
    // Returns the number of items changed; 0 when the type is not an entry type.
    int AplicaTipoSemHistorico(int codTipo);

private:
    // After a new type: whether it moves stock, and the product looked up again with its link priority.
    void AplicaTipo(entry::ItemEntrada& item);

    entry::DocumentoEntrada& m_doc;
};

} // namespace tarvix::editors
