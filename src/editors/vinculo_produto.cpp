#include "editors/vinculo_produto.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"

namespace tarvix::editors {

using data::Valores;

bool VinculoProduto::GravaVincItem(const QString& CNPJ, const QString& Barras, const QString& COD_PROD_FORN,
                                   int COD_PROD) {
    const QString digitos = common::SoNumeros(CNPJ);
    const QString pontuado = common::FormataCNPJCPF(digitos);
    // Looked up and written in the one form the table keeps, so that the link is found again.
    const QString codigo = data::CodigoFabricante(Barras.isEmpty() ? COD_PROD_FORN : Barras);
    if (COD_PROD == 0 || codigo.trimmed().isEmpty() || codigo.trimmed() == QLatin1String("0")) {
        m_doc.ExibeMensagem(QStringLiteral("Vinculado não gravado. Código vazio!"));
        return false;
    }
    data::Database& db = m_doc.dm().Conexao;
    try {
        // Links written earlier may hold the punctuated CNPJ: both forms find the pair.
        const QString condicao = QStringLiteral("(COD_FABRICANTE = ? AND (CNPJ = ? OR  CNPJ = ?))");
        const bool existe =
            db.escalar(QStringLiteral("SELECT COD_FABRICANTE FROM PROD_ENT_NFE WHERE ") + condicao,
                       Valores{codigo, pontuado, digitos})
                .isValid();
        if (existe)
            db.executa(QStringLiteral("UPDATE PROD_ENT_NFE SET COD_INTERNO = ?, CNPJ = ? WHERE ") + condicao,
                       Valores{COD_PROD, digitos, codigo, pontuado, digitos});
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

} // namespace tarvix::editors
