#pragma once

#include <QString>

namespace tarvix::entry {
class DocumentoEntrada;
}

namespace tarvix::editors {

// The unit and factor editor of one entry item: the product's own purchase unit and factor beside the
// item's, kept on the supplier's link for the item's code (its barcode, or its supplier code without one),
// and the item's stock quantity and unit cost recomputed from them.
class EditorFator {
public:
    enum class Resultado {
        Gravado,       // the link and the item changed; the window closes
        FatorInvalido, // no factor above 0: nothing written
        Erro           // the database refused: the item as it was; the window stays
    };

    EditorFator(entry::DocumentoEntrada& doc, int item);

    // Reads the product; false when the item has no product (the panel opens nothing then).
    bool Abre();

    // The product (read-only boxes).
    int COD_PROD = 0;
    QString DESCRICAO;
    QString FLG_UNIDADE_VENDA;
    QString UnidadeProduto;  // edUnidadeProd
    double FatorProduto = 0; // edFatorProd

    // The boxes the user edits: upper case and two characters; four decimals.
    const QString& Unidade() const { return m_unidade; }
    double Fator() const { return m_fator; }
    void DefineUnidade(const QString& unidade);
    void DefineFator(double fator);
    // "Usar Fator do Cadastro de Produto": the product's unit and factor, the boxes read-only.
    bool UsaFatorProduto() const { return m_usaFatorProduto; }
    void DefineUsaFatorProduto(bool usa);
    bool Editavel() const { return !m_usaFatorProduto; }

    // "Gravar". Messages go through the document's Interacao.
    Resultado Gravar();

private:
    entry::DocumentoEntrada& m_doc;
    int m_item;
    QString m_unidade;
    double m_fator = 0;
    bool m_usaFatorProduto = false;
};

} // namespace tarvix::editors
