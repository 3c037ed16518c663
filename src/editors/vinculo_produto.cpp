#include "editors/vinculo_produto.h"

#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"

namespace tarvix::editors {

using data::Valores;

namespace {

// The pair in both CNPJ forms; its values: code (in the form the table keeps), punctuated CNPJ, digits.
const QString CondicaoPar = QStringLiteral("(COD_FABRICANTE = ? AND (CNPJ = ? OR  CNPJ = ?))");

Valores Par(const QString& codigo, const QString& CNPJ) {
    const QString digitos = common::LimpaCNPJ(CNPJ);
    return Valores{data::CodigoFabricante(codigo), common::FormataCNPJCPF(digitos), digitos};
}

} // namespace

bool VinculoProduto::GravaVincItem(const QString& CNPJ, const QString& Barras, const QString& COD_PROD_FORN,
                                   int COD_PROD) {
    const QString digitos = common::LimpaCNPJ(CNPJ);
    // Looked up and written in the one form the table keeps, so that the link is found again.
    const QString codigo = data::CodigoFabricante(Barras.isEmpty() ? COD_PROD_FORN : Barras);
    if (COD_PROD == 0 || codigo.trimmed().isEmpty() || codigo.trimmed() == QLatin1String("0")) {
        m_doc.ExibeMensagem(QStringLiteral("Vinculado não gravado. Código vazio!"));
        return false;
    }
    data::Database& db = m_doc.dm().Conexao;
    try {
        const Valores par = Par(codigo, CNPJ);
        const bool existe =
            db.escalar(QStringLiteral("SELECT COD_FABRICANTE FROM PROD_ENT_NFE WHERE ") + CondicaoPar, par)
                .isValid();
        if (existe)
            db.executa(QStringLiteral("UPDATE PROD_ENT_NFE SET COD_INTERNO = ?, CNPJ = ? WHERE ") +
                           CondicaoPar,
                       Valores{COD_PROD, digitos} + par);
        else
            db.executa(QStringLiteral(
                           "INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES (?, ?, ?)"),
                       Valores{codigo, entry::ComoLiteralErp(digitos), COD_PROD});
    } catch (const common::Erro& e) {
        m_doc.ExibeMensagem(QStringLiteral("Erro ao vincular produto!\r") + e.texto());
        return false;
    }
    m_doc.ExibeMensagem(QStringLiteral("Produto vinculado com sucesso!"));
    return true;
}

int VinculoProduto::ProdutoVinculado(const QString& CNPJ, const QString& codigo) {
    return m_doc.dm()
        .Conexao
        .escalar(QStringLiteral("SELECT COD_INTERNO FROM PROD_ENT_NFE WHERE ") + CondicaoPar,
                 Par(codigo, CNPJ))
        .toInt();
}

void VinculoProduto::GravaFator(const QString& CNPJ, const QString& codigo, int COD_PROD,
                                const QString& unidade, double fator) {
    data::Database& db = m_doc.dm().Conexao;
    const Valores par = Par(codigo, CNPJ);
    // One pair, one row: a second workstation waits for this one instead of inserting the pair again.
    data::Transaction transacao(db);
    if (db.escalar(QStringLiteral("SELECT COD_FABRICANTE FROM PROD_ENT_NFE WHERE ") + CondicaoPar, par)
            .isValid())
        db.executa(QStringLiteral(
                       "UPDATE PROD_ENT_NFE SET VLR_FATOR_CONV_COMPRA = ?, FLG_UNIDADE_COMPRA = ?, CNPJ = ? "
                       "WHERE ") +
                       CondicaoPar,
                   Valores{fator, entry::ComoLiteralErp(unidade), par[2]} + par);
    else
        db.executa(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO, "
                                  "VLR_FATOR_CONV_COMPRA, FLG_UNIDADE_COMPRA) VALUES (?, ?, ?, ?, ?)"),
                   Valores{par[0], par[2], COD_PROD, fator, entry::ComoLiteralErp(unidade)});
    transacao.commit();
}

bool VinculoProduto::LimpaFator(const QString& CNPJ, const QString& codigo) {
    return m_doc.dm().Conexao.executa(
               QStringLiteral(
                   "UPDATE PROD_ENT_NFE SET VLR_FATOR_CONV_COMPRA = NULL, FLG_UNIDADE_COMPRA = NULL, "
                   "CNPJ = ? WHERE ") +
                   CondicaoPar,
               Valores{common::LimpaCNPJ(CNPJ)} + Par(codigo, CNPJ)) > 0;
}

void VinculaItem(entry::DocumentoEntrada& doc, int item, int codProd) {
    entry::ItemEntrada& it = doc.cdsItensEnt[size_t(item)];
    doc.dm().LocalizaProduto(codProd);
    doc.AtualizaDadosProduto(it);
    try {
        VinculoProduto(doc).GravaVincItem(doc.Fornecedor.CNPJ, it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE,
                                          it.COD_PROD);
    } catch (const std::exception&) {
        // The item keeps its product even when the link could not be recorded.
    }
    // Counted again: a product gone since the list was read leaves the item without one.
    doc.ContaItensSemProduto();
}

void AplicaFator(entry::ItemEntrada& item, const QString& unidade, double fator) {
    item.QTDE_LANCADA = entry::QuantidadeLancada(item.QUANTIDADE, fator, item.FLG_UNIDADE_VENDA);
    item.VLR_FATOR_CONV = fator;
    item.FLG_UNIDADE_COMPRA = unidade;
    // A stock quantity of 0 (a fraction of a unit) has no unit cost; the item check stops it later.
    item.VLR_CUSTO_UN = item.QTDE_LANCADA > 0 ? item.VLR_TOTAL / item.QTDE_LANCADA : 0;
}

} // namespace tarvix::editors
