#pragma once

#include "common/currency.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::editors {

// One product of the in-memory list the link search works on.
struct ProdutoConsulta {
    int COD_LOJA = 0;
    int COD_PROD = 0;
    QString CODIGO_BARRAS;
    QString DESCRICAO;
    QString CHK_ATIVO;
    QString FLG_UNIDADE_VENDA;
    QString FLG_UNIDADE_COMPRA;
    double VLR_FATOR_CONV_COMPRA = 0;
    common::Currency VLR_PRECO;
    common::Currency VLR_PRECO_PROMOCAO;
    QDateTime DATA_PROM_INICIAL;
    QDateTime DATA_PROM_FINAL;
    QString FLG_SITUACAO_TRIB;
    int COD_ICMS = 0;
    int COD_DEPART = 0;
    int COD_GRUPO_FINANC = 0;

    // Drawn grey in the grid.
    bool Inativo() const { return CHK_ATIVO == QLatin1String("F"); }
};

// The three orderings of the list.
enum class OrdemProdutos { Descricao, Codigo_Barras, Cod_Prod };

// The products held in memory with their orderings, so that every keystroke of the search is answered
// without the database: positioning is a binary search in an ordering, the description filter one pass
// over the folded descriptions laid end to end in description order (UTF-8 bytes, searched with memchr).
class ListaProdutos {
public:
    void Define(std::vector<ProdutoConsulta> produtos);

    const std::vector<ProdutoConsulta>& Produtos() const { return m_produtos; }
    int Quantidade() const { return int(m_produtos.size()); }
    // Indices into Produtos() in ordering `ordem`.
    const std::vector<int>& Ordem(OrdemProdutos ordem) const;

    // Position in `ordem` of the first product at or after `texto` (descriptions compare folded, codes as
    // numbers, barcodes as text); the last product when none is; -1 for an empty list.
    int Proximo(OrdemProdutos ordem, const QString& texto) const;

    // The products whose description is LIKE '%texto%' ("%" any run, "_" any one character), without regard
    // to case or accents, in description order. `dentro`, when given, is an earlier result that holds every
    // product this one can hold (a shorter text), and only it is searched.
    std::vector<int> Filtra(const QString& texto, const std::vector<int>* dentro = nullptr) const;

    // Upper case without accents: "Açúcar" -> "ACUCAR". Line breaks become blanks.
    static QString Dobra(const QString& texto);

private:
    // Folded description of the product at position `k` of the description ordering.
    std::string_view Chave(size_t k) const;

    std::vector<ProdutoConsulta> m_produtos;
    std::vector<int> m_porDescricao;
    std::vector<int> m_porBarras;
    std::vector<int> m_porCodigo;
    std::vector<int> m_posDescricao; // product index -> its position in the description ordering
    // Folded descriptions in description order, each ended by '\n'; m_inicio[k] is where position k starts.
    std::string m_texto;
    std::vector<size_t> m_inicio;
    std::array<size_t, 256> m_frequencia{}; // of each byte in m_texto
};

} // namespace tarvix::editors
