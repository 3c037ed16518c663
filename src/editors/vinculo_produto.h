#pragma once

#include <QString>

namespace tarvix::entry {
class DocumentoEntrada;
struct ItemEntrada;
} // namespace tarvix::entry

namespace tarvix::editors {

// The supplier-product link (PROD_ENT_NFE) recorded when the user picks the own product of an invoice item,
// so that later invoices of the supplier find it, and the supplier's own purchase unit and factor kept on
// it. Works on the document's store connection; GravaVincItem reports through its ExibeMensagem. A link is
// the pair (code, CNPJ) with the CNPJ in digits or, when written long ago, punctuated: both forms find it.
class VinculoProduto {
public:
    explicit VinculoProduto(entry::DocumentoEntrada& doc) : m_doc(doc) {}

    // Links the supplier item (COD_FABRICANTE = Barras, or COD_PROD_FORN when there is no barcode) of
    // supplier CNPJ (any punctuation) to own product COD_PROD: repoints an existing link of the pair, or
    // inserts one. True when the link was written.
    bool GravaVincItem(const QString& CNPJ, const QString& Barras, const QString& COD_PROD_FORN,
                       int COD_PROD);

    // The own product the link of (CNPJ, codigo) points to; 0 when there is no link.
    int ProdutoVinculado(const QString& CNPJ, const QString& codigo);
    // Keeps `unidade` and `fator` on the link of (CNPJ, codigo), its CNPJ then in digits; without a link,
    // inserts one to COD_PROD. Throws common::Erro.
    void GravaFator(const QString& CNPJ, const QString& codigo, int COD_PROD, const QString& unidade,
                    double fator);
    // Clears the link's unit and factor, so that the product's own apply again. False when there is no link
    // (nothing written). Throws common::Erro.
    bool LimpaFator(const QString& CNPJ, const QString& codigo);

private:
    entry::DocumentoEntrada& m_doc;
};

// Gives the entry's item `item` the product `codProd` and records the supplier's link to it: the product's
// data into the item, the link written (its refusal reported, the item keeping the product), the items
// without a product counted again. The step after the user's choice in the product search.
void VinculaItem(entry::DocumentoEntrada& doc, int item, int codProd);

// The item's purchase unit and factor, its stock quantity and unit cost following them.
void AplicaFator(entry::ItemEntrada& item, const QString& unidade, double fator);

} // namespace tarvix::editors
