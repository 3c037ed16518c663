/*
 * Edits the purchase unit and conversion factor of one entry item. Abre must return true first: it
 * reads the product and fills the boxes from the item. The Define methods change just the editor's
 * own copies, and Gravar writes the link through VinculoProduto before it touches the item.
 */
#include "editors/editor_fator.h"

#include "common/erro.h"
#include "data/dm_dados.h"
#include "editors/vinculo_produto.h"
#include "entry/documento_entrada.h"

#include <cmath>

namespace tarvix::editors {

using common::Interacao;

EditorFator::EditorFator(entry::DocumentoEntrada& doc, int item) : m_doc(doc), m_item(item) {}

// A bad index, an item with product code 0 and a product not found in the table all give false,
// before any member changes.
bool EditorFator::Abre() {
    if (m_item < 0 || m_item >= int(m_doc.cdsItensEnt.size())) return false;
    const entry::ItemEntrada& it = m_doc.cdsItensEnt[size_t(m_item)];
    if (it.COD_PROD == 0) return false;
    data::Query q = m_doc.dm().Conexao.consulta(
        QStringLiteral("SELECT COD_PROD, DESCRICAO, FLG_UNIDADE_VENDA, FLG_UNIDADE_COMPRA, "
                       "VLR_FATOR_CONV_COMPRA FROM PRODUTO WHERE COD_PROD = ?"),
        data::Valores{it.COD_PROD});
    if (!q.next()) return false;
    COD_PROD = q.inteiro(0);
    DESCRICAO = q.texto(1);
    FLG_UNIDADE_VENDA = q.texto(2);
    UnidadeProduto = q.texto(3);
    FatorProduto = q.real(4);
    m_usaFatorProduto = false;
    // The item's values pass through the same setters as typed ones, so they get the same cut and
    // rounding.
    DefineUnidade(it.FLG_UNIDADE_COMPRA);
    DefineFator(it.VLR_FATOR_CONV);
    return true;
}

// Longer text is cut, not refused: "caixa" becomes "CA".
void EditorFator::DefineUnidade(const QString& unidade) {
    m_unidade = unidade.left(2).toUpper();
}

// 0.083333 becomes 0.0833. A factor such as 0.00004 becomes 0, which Gravar then refuses.
void EditorFator::DefineFator(double fator) {
    m_fator = std::round(fator * 10000) / 10000;
}

// Switching it off doesn't bring the item's values back; the boxes keep the product's until they
// are edited.
void EditorFator::DefineUsaFatorProduto(bool usa) {
    m_usaFatorProduto = usa;
    if (!usa) return; // the boxes open again with what they hold
    DefineUnidade(UnidadeProduto);
    DefineFator(FatorProduto);
}

EditorFator::Resultado EditorFator::Gravar() {
    Interacao& interacao = m_doc.Interacao();
    if (m_fator <= 0) {
        interacao.Mensagem(QStringLiteral("Informe o valor do fator de conversão!"), QStringLiteral("Fator"),
                           Interacao::Tipo::Aviso);
        return Resultado::FatorInvalido;
    }
    // The index is not checked here, so the item Abre found must still be in the list.
    entry::ItemEntrada& it = m_doc.cdsItensEnt[size_t(m_item)];
    const QString codigo = it.CODIGO_BARRAS.isEmpty() ? it.CODIGO_PROD_FORNECE : it.CODIGO_BARRAS;
    VinculoProduto vinculo(m_doc);
    try {
        // With the product's factor in use, the link is cleared instead of given a copy of it.
        if (m_usaFatorProduto)
            vinculo.LimpaFator(m_doc.Fornecedor.CNPJ, codigo);
        else
            vinculo.GravaFator(m_doc.Fornecedor.CNPJ, codigo, COD_PROD, m_unidade, m_fator);
    } catch (const common::Erro& e) {
        interacao.Mensagem(e.texto(), QStringLiteral("Atenção"), Interacao::Tipo::Aviso);
        return Resultado::Erro;
    }
    interacao.Mensagem(QStringLiteral("Dados atualizados com sucesso!"), QStringLiteral("Atualização"),
                       Interacao::Tipo::Informacao);
    // Reached only when the link was written, so a refused write leaves the item as it was.
    AplicaFator(it, m_unidade, m_fator);
    return Resultado::Gravado;
}

} // namespace tarvix::editors
