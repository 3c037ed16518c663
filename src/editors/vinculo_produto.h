#pragma once

#include <QString>

namespace tarvix::entry {
class DocumentoEntrada;
}

namespace tarvix::editors {

// The supplier-product link (PROD_ENT_NFE) recorded when the user picks the own product of an invoice item,
// so that later invoices of the supplier find it. Works on the document's store connection and reports
// through its ExibeMensagem.
class VinculoProduto {
public:
    explicit VinculoProduto(entry::DocumentoEntrada& doc) : m_doc(doc) {}

    // Links the supplier item (COD_FABRICANTE = Barras, or COD_PROD_FORN when there is no barcode) of
    // supplier CNPJ (any punctuation) to own product COD_PROD: repoints an existing link of the pair, or
    // inserts one. True when the link was written.
    bool GravaVincItem(const QString& CNPJ, const QString& Barras, const QString& COD_PROD_FORN,
                       int COD_PROD);

private:
    entry::DocumentoEntrada& m_doc;
};

} // namespace tarvix::editors
