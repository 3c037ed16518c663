#pragma once

#include "editors/descricao_produto.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace tarvix::data {
class TDMDados;
}
namespace tarvix::entry {
class DocumentoEntrada;
}

namespace tarvix::editors {

// A product of the store as the suggestions see it.
struct ProdutoSugestao {
    int COD_PROD = 0;
    QString CODIGO_BARRAS;
    QString BARRAS_EMBALAGEM;
    QString DESCRICAO;
    QString COD_NCM;
    QString FLG_UNIDADE_VENDA;
    QString FLG_UNIDADE_COMPRA;
    double VLR_FATOR_CONV_COMPRA = 0;
};

// A supplier-product link of this store or of another one.
struct VinculoConhecido {
    QString codigo; // COD_FABRICANTE
    QString cnpj;   // digits
    int produto = 0;
    QString unidade;  // the supplier's purchase unit; empty when not set
    double fator = 0; // the supplier's factor; 0 when not set
    QString loja;     // the other store's name; empty for this store
};

// An item of a posted entry of the supplier: its code and description on that invoice, and the product
// it was entered as.
struct ItemHistorico {
    QString codigo;
    QString ean;
    QString descricao;
    int produto = 0;
    int entrada = 0; // COD_ENTRADA
};

// An invoice item waiting for its product.
struct ItemSugestao {
    int item = 0;      // number on the invoice
    QString codigo;    // the supplier's code (cProd)
    QString ean;       // cEAN as the entry keeps it
    QString eanTrib;   // cEANTrib
    QString descricao; // xProd
    QString ncm;
    QString unidade; // uCom
};

// Why a product is suggested, strongest first.
struct Sugestao {
    int produto = 0;
    QString descricao;
    double fator = 1;     // sales units per invoiced unit
    double confianca = 0; // 0..1
    QStringList motivos;  // in words: "mesmo GTIN 7891234567895", "vinculado pelo fornecedor X"
    QString motivo() const { return motivos.join(QStringLiteral("; ")); }
};

struct SugestoesItem {
    ItemSugestao item;
    std::vector<Sugestao> sugestoes; // best first, at most three
};

// Ranked own products for the supplier items no link or barcode found, each with its reasons: the item's
// GTIN on a product, the same GTIN or code linked by another supplier or in another store, this supplier's
// history (a link under the item's other code, an earlier entry of the code, a changed code with the same
// description), and description likeness with the NCM agreeing. The store's data is read once into memory;
// a suggestion then costs no query.
class SugestoesVinculo {
public:
    // The store's products, the links of every store and the suppliers' names, as given (tests, benchmarks).
    void Define(std::vector<ProdutoSugestao> produtos, std::vector<VinculoConhecido> vinculos,
                std::map<QString, QString> fornecedores = {});
    // The same read from the connected store (active products), the links of the other stores too. A store
    // that cannot be read is left out.
    void Carrega(data::TDMDados& dm);
    bool Carregado() const { return m_carregado; }
    int Quantidade() const { return int(m_produtos.size()); }

    // The items of the supplier's last posted entries, read from their invoices in the NF-e database.
    static std::vector<ItemHistorico> Historico(data::TDMDados& dm, int codFornecedor, int entradas = 20);

    // Up to `maximo` products for an item of supplier `cnpj`, best first.
    std::vector<Sugestao> Sugere(const QString& cnpj, const ItemSugestao& item,
                                 const std::vector<ItemHistorico>& historico = {}, int maximo = 3) const;

    // Every item of the loaded entry without a product, with its suggestions (the supplier's history read
    // once for all).
    std::vector<SugestoesItem> SugereDocumento(entry::DocumentoEntrada& doc, int maximo = 3) const;

    const ProdutoSugestao* Produto(int codProd) const;

private:
    struct Palavras {
        std::vector<int> ids; // distinct word ids
        QString medida, embalagem;
        int unidades = 0;
    };
    Palavras Indexa(const DescricaoProduto& d) const;
    double Peso(int id) const { return m_pesos[size_t(id)]; }
    // Weighted likeness of two descriptions, 0..1.
    double Semelhanca(const Palavras& a, const std::vector<int>& expandidas, const Palavras& b) const;
    double Fator(const QString& cnpj, const ItemSugestao& item, const Palavras& palavras,
                 const ProdutoSugestao& p) const;
    QString NomeFornecedor(const QString& cnpj) const;

    bool m_carregado = false;
    std::vector<ProdutoSugestao> m_produtos;
    std::vector<Palavras> m_palavras;                // per product
    QHash<int, int> m_porCodigo;                     // COD_PROD -> index
    QHash<QString, std::vector<int>> m_porGtin;      // comparable GTIN of CODIGO_BARRAS -> indexes
    QHash<QString, std::vector<int>> m_porEmbalagem; // of BARRAS_EMBALAGEM
    std::vector<VinculoConhecido> m_vinculos;
    QHash<QString, std::vector<int>> m_vinculosPorCodigo; // link code -> link indexes
    QHash<int, std::vector<int>> m_vinculosPorProduto;
    std::map<QString, QString> m_fornecedores; // CNPJ digits -> name
    // Words: id by text, the products holding each, and its weight (rarer words weigh more).
    QHash<QString, int> m_ids;
    std::vector<QString> m_textos;             // by id
    std::vector<std::vector<int>> m_postagens; // by id
    std::vector<double> m_pesos;               // by id
    std::vector<int> m_ordemAlfabetica;        // ids by text, for abbreviations
};

// Links the entry's item to `codProd` as the product search does (the product's data into the item, the
// link written, the items without product counted again), then keeps the suggested factor on the link when
// it is not the one the item got. True when the item got the product. Messages go through the document.
bool AceitaSugestao(entry::DocumentoEntrada& doc, int item, const Sugestao& sugestao);

} // namespace tarvix::editors
