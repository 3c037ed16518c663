/*
 * Changes the CFOP and movement type of loaded items and records which own product a supplier's
 * code stands for. Each item edit follows the same chain: CFOP and type first, then the stock flag
 * and link priority that depend on the type, then the product lookup, and last the copy of the
 * found product into the item. The lookup leaves its result in the shared data module, so nothing
 * may come between it and the copy.
 */
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"

namespace tarvix::entry {

using common::Erro;
using data::Valores;

void DocumentoEntrada::EscolheCfopItem(int item, int indice) {
    if (item < 0 || item >= int(cdsItensEnt.size())) return;
    ItemEntrada& it = cdsItensEnt[size_t(item)];
    // `indice` counts from 0 while the CFOP routines count from 1, so the first line of the list
    // is passed as 1.
    it.CFOP = m_tipos->AchaCfop(indice + 1, Fornecedor.UF, it.CST);
    it.COD_TIPO = m_tipos->AchaCodTipoCfop(indice + 1);
    it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
    m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                         m_tipos->VerificaPrioridadeVinculo(it.COD_TIPO));
    AtualizaDadosProduto(it);
}

void DocumentoEntrada::AtualizaCfopItens() {
    for (ItemEntrada& it : cdsItensEnt) {
        m_tipos->AchaCfopCst(it.CFOP_DOC, it.CST, it.CFOP, it.COD_TIPO);
        it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
        m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                             m_tipos->VerificaPrioridadeVinculo(it.COD_TIPO));
        AtualizaDadosProduto(it);
    }
}

// Gives `codTipo` to items that have no type yet and returns how many changed. The CST/CFOP pairs
// are filled first because the item loop reads its answers from them through AchaCfopCst.
int DocumentoEntrada::AplicaTipoSemHistorico(int codTipo) {
    const int indice = m_tipos->AchaIndiceCfop(codTipo);
    if (indice <= 0) return 0;
    int alterados = 0;
    for (stock::CstCfop& par : m_tipos->cdsCstCfop) {
        bool semTipo = false;
        for (const ItemEntrada& it : cdsItensEnt)
            if (it.CST == par.CST && it.CFOP_DOC == par.CFOP_NOTA && it.COD_TIPO == 0) semTipo = true;
        if (!semTipo) continue;
        par.COD_TIPO = codTipo;
        par.CFOP_USU = m_tipos->AchaCfop(indice, Fornecedor.UF, par.CST);
    }
    // As the CFOP editor's "Atualizar", but items that found their type from history keep it.
    for (ItemEntrada& it : cdsItensEnt) {
        // A pair may be shared with items that already have a type; this test keeps those as they
        // are.
        if (it.COD_TIPO != 0) continue;
        m_tipos->AchaCfopCst(it.CFOP_DOC, it.CST, it.CFOP, it.COD_TIPO);
        if (it.COD_TIPO == 0) continue;
        it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
        m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                             m_tipos->VerificaPrioridadeVinculo(it.COD_TIPO));
        AtualizaDadosProduto(it);
        ++alterados;
    }
    return alterados;
}

void DocumentoEntrada::GravaVincItem(const QString& CNPJ, const QString& Barras, const QString& COD_PROD_FORN,
                                     int COD_PROD) {
    const QString digitos = common::SoNumeros(CNPJ);
    const QString pontuado = common::FormataCNPJCPF(digitos);
    // The barcode wins over the supplier's own code when both are given.
    const QString codigo = Barras.isEmpty() ? COD_PROD_FORN : Barras;
    if (COD_PROD == 0 || codigo.trimmed().isEmpty() || codigo.trimmed() == QLatin1String("0")) {
        ExibeMensagem(QStringLiteral("Vinculado não gravado. Código vazio!"));
        return;
    }
    try {
        // Rows may hold the CNPJ with or without punctuation, so both forms are searched. An
        // update leaves the digits-only form behind.
        const QString condicao = QStringLiteral("(COD_FABRICANTE = ? AND (CNPJ = ? OR  CNPJ = ?))");
        const bool existe =
            m_dm.Conexao
                .escalar(QStringLiteral("SELECT COD_FABRICANTE FROM PROD_ENT_NFE WHERE ") + condicao,
                         Valores{codigo, pontuado, digitos})
                .isValid();
        if (existe)
            m_dm.Conexao.executa(QStringLiteral("UPDATE PROD_ENT_NFE SET COD_INTERNO = ?, CNPJ = ? WHERE ") +
                                     condicao,
                                 Valores{COD_PROD, digitos, codigo, pontuado, digitos});
        else
            m_dm.Conexao.executa(
                QStringLiteral(
                    "INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES (?, ?, ?)"),
                Valores{ComoLiteralErp(codigo), ComoLiteralErp(digitos), COD_PROD});
        ExibeMensagem(QStringLiteral("Produto vinculado com sucesso!"));
    } catch (const Erro& e) {
        ExibeMensagem(QStringLiteral("Erro ao vincular produto!\r") + e.texto());
    }
}

} // namespace tarvix::entry
