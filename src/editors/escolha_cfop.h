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
    // The mapping editor's "Atualizar": every item takes the CFOP and type of its pair.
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
