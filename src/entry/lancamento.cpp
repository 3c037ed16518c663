/*
 * Posts the loaded invoice as a goods entry and holds the item check, the column lists and the
 * statements this needs. Control runs from the refusals, which write nothing, to one transaction
 * that reserves the code, inserts the header, then the items with their product and accounting
 * rows, recalculates the ICMS and books the stock movement. The rows are built as lists of column
 * and value, and one statement is prepared per distinct list and kept for the posting. The
 * document's rows are changed on the way, so a copy taken beforehand is put back when the
 * transaction fails. The XML is filed only after the commit.
 */
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "data/pares_sql.h"
#include "entry/consultas_entrada.h"
#include "entry/documento_entrada.h"
#include "stock/movimento_estoque.h"

#include <cmath>
#include <set>

namespace tarvix::entry {

using common::Currency;
using common::Erro;
using data::Query;
using data::Valores;

namespace {

// Nulls carry their type: ODBC drivers want one for every bound value.
template <typename T> QVariant Nulo() {
    return QVariant(QMetaType::fromType<T>());
}

// An absent value is stored as NULL and not as 0, so "not informed" stays distinct from a real
// zero.
template <typename T> QVariant Opcional(const std::optional<T>& v) {
    return v ? QVariant::fromValue(*v) : Nulo<T>();
}

QVariant TextoOuNulo(const QString& s) {
    return s.isEmpty() ? Nulo<QString>() : QVariant(s);
}

} // namespace

// Stops at the first incomplete item, and within an item at the first failing test, so an item
// with neither product nor CFOP is reported as SemProduto. `indice` is written only on a failure;
// an empty list passes.
PendenciaItens VerificaItens(const ItensEntrada& itens, int* indice) {
    for (size_t i = 0; i < itens.size(); ++i) {
        const ItemEntrada& it = itens[i];
        PendenciaItens pendencia = PendenciaItens::Nenhuma;
        // The order decides which message the user gets. The fraction test applies to "UN" only
        // and tolerates less than 0.005: 2.004 passes as whole, 2.5 is refused, while 2.5 of
        // another unit is accepted. A quantity of 0 has no fraction, so it falls through to the
        // last test, which also catches negative ones.
        if (it.COD_PROD == 0)
            pendencia = PendenciaItens::SemProduto;
        else if (common::SoNumeros(it.CFOP).isEmpty())
            pendencia = PendenciaItens::SemCfop;
        else if (it.COD_TIPO == 0)
            pendencia = PendenciaItens::SemTipo;
        else if (it.FLG_UNIDADE_VENDA == QLatin1String("UN") &&
                 std::fabs(it.QTDE_LANCADA - std::trunc(it.QTDE_LANCADA)) >= 0.005)
            pendencia = PendenciaItens::FracionadoEmUnidade;
        else if (it.QTDE_LANCADA <= 0)
            pendencia = PendenciaItens::QuantidadeZero;
        if (pendencia != PendenciaItens::Nenhuma) {
            if (indice) *indice = int(i);
            return pendencia;
        }
    }
    return PendenciaItens::Nenhuma;
}

QString MensagemVerificaItens(PendenciaItens pendencia) {
    switch (pendencia) {
    case PendenciaItens::SemProduto:
        return QStringLiteral("Existem itens não vinculados nota!");
    case PendenciaItens::SemCfop:
        return QStringLiteral(
            "Informe o CFOP em todos os itens!\rUtilize o botão \"CFOP\" para informar em lote.");
    case PendenciaItens::SemTipo:
        return QStringLiteral(
            "Informe o tipo de entrada em todos os itens!\rUtilize o botão \"CFOP\" para informar em lote.");
    case PendenciaItens::FracionadoEmUnidade:
        return QStringLiteral("Existem produtos vendidos em unidade com quantidade fracionada!\rVerifique o "
                              "fator de conversão.");
    case PendenciaItens::QuantidadeZero:
        return QStringLiteral("Existem produtos lançados com quantidade zero. Favor verificar o fator de "
                              "conversão dos produtos.");
    case PendenciaItens::Nenhuma:
        // Without a default branch, a compiler that checks switches over enums can point out a
        // newly added value that has no text here.
        break;
    }
    return {};
}

double ArredondaContabil(double valor) {
    return common::ArredondaDuasCasas(valor);
}

// Builds the header columns except COD_LOJA, COD_ENTRADA and DATA_LANCAMENTO, which the posting
// puts in front. The names are sent to the database exactly as spelled, VLR_OUTAS_DESP included,
// and do not always match the field: VLR_ICMS_ST is fed from VLR_ICMS_SUB, and VLR_FCP goes to
// both VLR_FCP and VLR_FCP_DOCUMENTO.
DocumentoEntrada::Colunas DocumentoEntrada::MoveDadosNota() const {
    const NotaEntrada& n = cdsNota;
    Colunas c{
        {QStringLiteral("DATA_ENTRADA"), n.DATA_ENTRADA},
        {QStringLiteral("HORA"), n.HORA},
        {QStringLiteral("CHK_PEND_FIN"), TextoOuNulo(n.CHK_PEND_FIN)},
        {QStringLiteral("CHK_PEND_PCO"), TextoOuNulo(n.CHK_PEND_PCO)},
        {QStringLiteral("FLG_STATUS"), n.FLG_STATUS},
        {QStringLiteral("VLR_TOTAL"), n.VLR_TOTAL},
        {QStringLiteral("VLR_MERCADORIA"), n.VLR_MERCADORIA},
        {QStringLiteral("VLR_FRETE"), n.VLR_FRETE},
        {QStringLiteral("VLR_DESCONTO"), n.VLR_DESCONTO},
        {QStringLiteral("VLR_SEGURO"), n.VLR_SEGURO},
        {QStringLiteral("VLR_BASE_ICMS"), n.VLR_BASE_ICMS},
        {QStringLiteral("VLR_BASE_SUB"), n.VLR_BASE_SUB},
        {QStringLiteral("VLR_ICMS"), n.VLR_ICMS},
        {QStringLiteral("VLR_IPI"), n.VLR_IPI},
        {QStringLiteral("VLR_FCP"), n.VLR_FCP},
        {QStringLiteral("VLR_FCP_ST"), n.VLR_FCP_ST},
        {QStringLiteral("VLR_FCP_ST_RET"), n.VLR_FCP_ST_RET},
        {QStringLiteral("VLR_BONIFICACAO"), Opcional(n.VLR_BONIFICACAO)},
        {QStringLiteral("VLR_DAE"), Opcional(n.VLR_DAE)},
        {QStringLiteral("VLR_COFINS"), n.VLR_COFINS},
        {QStringLiteral("VLR_PIS"), n.VLR_PIS},
        {QStringLiteral("VLR_OUTAS_DESP"), n.VLR_OUTRAS_DESP},
        {QStringLiteral("VLR_ICMS_ST"), n.VLR_ICMS_SUB},
        {QStringLiteral("VLR_BASE_ICMS_DOCUMENTO"), n.VLR_BASE_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_BASE_ICMS_SUB_DOCUMENTO"), n.VLR_BASE_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_DOCUMENTO"), n.VLR_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_SUB_DOCUMENTO"), n.VLR_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_FCP_DOCUMENTO"), n.VLR_FCP},
        {QStringLiteral("VLR_FCPST_DOCUMENTO"), n.VLR_FCP_ST},
        {QStringLiteral("MODELO"), n.MODELO},
        {QStringLiteral("DOCUMENTO_NF"), n.DOCUMENTO_NF},
        {QStringLiteral("COD_FORN"), n.COD_FORN},
        {QStringLiteral("PRAZO"), Opcional(n.PRAZO)},
        {QStringLiteral("DATA_EMIS"), n.DATA_EMIS},
        {QStringLiteral("VERSAO_APP"), n.VERSAO_APP},
        {QStringLiteral("CHAVE_NFE"), n.CHAVE_ACESSO},
        {QStringLiteral("COD_MUNICIPIO"), sCodMunicipioEmit},
    };
    // The columns from here on are named only when they have something to say; otherwise the
    // insert leaves them out and the column's default applies.
    if (n.VLR_MERCADORIA == 0) c.emplace_back(QStringLiteral("FLG_STS_DANF"), QStringLiteral("11111"));
    if (!n.SERIE.isEmpty()) c.emplace_back(QStringLiteral("SERIE"), n.SERIE);
    if (!n.SUB_SERIE.isEmpty()) c.emplace_back(QStringLiteral("SUB_SERIE"), n.SUB_SERIE);
    return c;
}

// Builds the item's identity, quantity and cost columns. The entry code and date come from the
// header row, so cdsNota.COD_ENTRADA must be set before this runs. VLR_CUSTO is the cost of one
// stock unit: a total of 120 over 24 units gives 5; with no quantity the column is left out, which
// also avoids dividing by zero.
DocumentoEntrada::Colunas DocumentoEntrada::ColunasGravaItens(const ItemEntrada& it) const {
    Colunas c{
        {QStringLiteral("COD_LOJA"), 1},
        {QStringLiteral("COD_ENTRADA"), cdsNota.COD_ENTRADA},
        {QStringLiteral("COD_ITEM_ENTRADA"), it.COD_ITEM_ENTRADA},
        {QStringLiteral("COD_PROD"), it.COD_PROD},
        {QStringLiteral("DESCRICAO"), it.DESCRICAO},
        {QStringLiteral("COD_GRUPO_FINANC"), it.COD_GRUPO_FINANC},
        {QStringLiteral("DATA_ENTRADA"), cdsNota.DATA_ENTRADA},
        {QStringLiteral("QUANTIDADE"), it.QTDE_LANCADA},
        {QStringLiteral("VLR_TOTAL"), it.VLR_TOTAL},
        {QStringLiteral("VLR_TOTAL_BRUTO"), it.VLR_CUSTO_LIDO},
        {QStringLiteral("VLR_CUSTOANT"), it.VLR_CUSTOANT},
        {QStringLiteral("VLR_DESC_INDIVIDUAL"), it.VLR_DESC_INDIVIDUAL},
        {QStringLiteral("VLR_DESCONTO"), it.VLR_DESCONTO},
        {QStringLiteral("VLR_OUTRAS_DESPESAS"), it.VLR_OUTRAS_DESPESAS},
    };
    // Columns left unset stay out of the insert, so that the ERP's column defaults apply to them.
    if (it.QTDE_LANCADA > 0) c.emplace_back(QStringLiteral("VLR_CUSTO"), it.VLR_TOTAL / it.QTDE_LANCADA);
    if (it.COD_CFOP > 0) c.emplace_back(QStringLiteral("COD_CFOP"), it.COD_CFOP);
    if (it.FLG_CSOSN == QLatin1String("T")) c.emplace_back(QStringLiteral("FLG_CSOSN"), it.FLG_CSOSN);
    return c;
}

// Builds the fiscal columns by running the item through its movement type. What the invoice states
// goes to the _DOCUMENTO columns, and what the movement type decides goes to the plain ones, so
// both can be compared later. No column here may also be in ColunasGravaItens: the two lists are
// joined into one insert, and SQL Server refuses a column named twice.
DocumentoEntrada::Colunas DocumentoEntrada::MoveDadosItens(const ItemEntrada& it,
                                                           stock::TManTipoMov& rotina) {
    // This is both an input of the rules and the fallback for the CST column when the movement
    // type returns none.
    const QString cst3 = it.CstDocumento();
    m_tipos->TipoMovimentacao(rotina, it.COD_TIPO, cst3, it.FLG_CSOSN, Fornecedor.UF, it.VLR_BASE_ICMS,
                              it.VLR_TOTAL, it.VLR_ALIQ_ICMS, it.VLR_BASE_ICMS_DOCUMENTO,
                              it.VLR_ALIQ_ICMS_DOCUMENTO, it.VLR_ICMS_DOCUMENTO, it.VLR_RED_BASE_ICMS,
                              it.VLR_BASE_ICMS_SUB_DOCUMENTO, it.VLR_ALIQ_ICMS_SUB_DOCUMENTO,
                              it.VLR_ICMS_SUB_DOCUMENTO);
    // Valid only after TipoMovimentacao has run for this item, since `rotina` is shared by the
    // items of the entry; the same holds for Item_MovEst below.
    const stock::ResultadoTipoMov& r = rotina.Resultado();
    // Several results are stored under two names, such as Ret_BaseIcm in BASEICM and
    // VLR_BASE_ICMS. A change to one has to be made to its twin as well.
    Colunas c{
        {QStringLiteral("VLR_BASE_ICMS_DOCUMENTO"), it.VLR_BASE_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_ALIQ_ICMS_DOCUMENTO"), it.VLR_ALIQ_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_DOCUMENTO"), it.VLR_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_BASE_ICMS_SUB_DOCUMENTO"), it.VLR_BASE_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_ALIQ_ICMS_SUB_DOCUMENTO"), it.VLR_ALIQ_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_SUB_DOCUMENTO"), it.VLR_ICMS_SUB_DOCUMENTO},
        // The values the movement type records.
        {QStringLiteral("BASEICM"), r.Ret_BaseIcm},
        {QStringLiteral("ICMS"), r.Ret_Icms},
        {QStringLiteral("REDBASEICM"), r.Ret_RedBaseIcm},
        {QStringLiteral("VLR_BASE_ICMS"), r.Ret_BaseIcm},
        {QStringLiteral("VLR_ALIQ_ICMS"), r.Ret_Icms},
        {QStringLiteral("VLR_ICMS"), r.Ret_Vlr_icms},
        {QStringLiteral("VLR_RED_BASE_ICMS"), r.Ret_RedBaseIcm},
        {QStringLiteral("BASEICMSUB"), r.Ret_BaseIcmsst},
        {QStringLiteral("ICMSSUB"), r.Ret_Icmsst},
        {QStringLiteral("VLR_BASE_ICMS_SUB"), r.Ret_BaseIcmsst},
        {QStringLiteral("VLR_ALIQ_ICMS_SUB"), r.Ret_Icmsst},
        {QStringLiteral("VLR_ICMS_SUB"), r.Ret_Vlr_Icmsst},
        {QStringLiteral("VLR_RED_BASE_ICMS_SUB"), r.Ret_RedBaseIcm},
        {QStringLiteral("CST"), r.Ret_Cst.isEmpty() ? cst3 : r.Ret_Cst},
        {QStringLiteral("CHK_MOVE_EST"), rotina.Item_MovEst() ? QStringLiteral("T") : QStringLiteral("F")},
        {QStringLiteral("CHK_CAMPO_MODIFICADO"), Opcional(it.CHK_CAMPO_MODIFICADO)},
        {QStringLiteral("VLR_BASE_IPI"), it.VLR_BASE_IPI},
        {QStringLiteral("VLR_ALIQ_IPI"), it.VLR_ALIQ_IPI},
        {QStringLiteral("VLR_IPI"), it.VLR_IPI},
        {QStringLiteral("VLR_BASE_PIS"), it.VLR_BASE_PIS},
        {QStringLiteral("VLR_ALIQ_PIS"), it.VLR_ALIQ_PIS},
        {QStringLiteral("VLR_PIS"), it.VLR_PIS},
        {QStringLiteral("VLR_BASE_PISST"), it.VLR_BASE_PISST},
        {QStringLiteral("PERC_PISST"), it.PERC_PISST},
        {QStringLiteral("VLR_PISST"), it.VLR_PISST},
        {QStringLiteral("VLR_BASE_COFINS"), it.VLR_BASE_COFINS},
        {QStringLiteral("VLR_ALIQ_COFINS"), it.VLR_ALIQ_COFINS},
        {QStringLiteral("VLR_COFINS"), it.VLR_COFINS},
        {QStringLiteral("VLR_BASE_COFINSST"), it.VLR_BASE_COFINSST},
        {QStringLiteral("PERC_COFINSST"), it.PERC_COFINSST},
        {QStringLiteral("VLR_COFINSST"), it.VLR_COFINSST},
        {QStringLiteral("MOD_BC"), it.MOD_BC},
        {QStringLiteral("MOD_BCST"), it.MOD_BCST},
        {QStringLiteral("PERC_MVAST"), it.PERC_MVAST},
        {QStringLiteral("VLR_BASE_FCP"), it.VLR_BASE_FCP},
        {QStringLiteral("PERC_FCP"), it.PERC_FCP},
        {QStringLiteral("VLR_FCP"), it.VLR_FCP},
        {QStringLiteral("VLR_BASE_FCP_DOCUMENTO"), it.VLR_BASE_FCP_DOCUMENTO},
        {QStringLiteral("PERC_FCP_DOCUMENTO"), it.PERC_FCP_DOCUMENTO},
        {QStringLiteral("VLR_FCP_DOCUMENTO"), it.VLR_FCP_DOCUMENTO},
        {QStringLiteral("VLR_BASE_FCPST_DOCUMENTO"), it.VLR_BASE_FCPST_DOCUMENTO},
        {QStringLiteral("PERC_FCPST_DOCUMENTO"), it.PERC_FCPST_DOCUMENTO},
        {QStringLiteral("VLR_FCPST_DOCUMENTO"), it.VLR_FCPST_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_SUBSTITUTO_DOCUMENTO"), Opcional(it.VLR_ICMS_SUBSTITUTO_DOCUMENTO)},
        {QStringLiteral("VLR_BASE_ICMSST_RET_DOCUMENTO"), Opcional(it.VLR_BASE_ICMSST_RET_DOCUMENTO)},
        {QStringLiteral("VLR_ICMSST_RET_DOCUMENTO"), Opcional(it.VLR_ICMSST_RET_DOCUMENTO)},
        {QStringLiteral("PERC_PST_DOCUMENTO"), Opcional(it.PERC_PST_DOCUMENTO)},
        {QStringLiteral("COD_TIPO"), it.COD_TIPO},
        {QStringLiteral("CEST"), it.CEST},
        {QStringLiteral("COD_ESTOQUE"), it.COD_ESTOQUE},
        {QStringLiteral("vICMSOp"), it.vICMSOp},
        {QStringLiteral("vICMSDif"), it.vICMSDif},
        {QStringLiteral("pDif"), it.pDif},
        {QStringLiteral("CFOP"), it.CFOP},
        {QStringLiteral("CFOP_Danfe"), it.CFOP},
        {QStringLiteral("CFOP_DOCUMENTO"), it.CFOP_DOC},
        {QStringLiteral("CST_DOCUMENTO"), cst3},
        {QStringLiteral("NCM"), it.COD_NCM},
        {QStringLiteral("REGRA_VALIDACAO"), 1},
    };
    // An empty CST is left out of the insert instead of being stored as an empty text.
    if (!it.CST_IPI.isEmpty()) c.emplace_back(QStringLiteral("CST_IPI"), it.CST_IPI);
    if (!it.CST_PIS.isEmpty()) c.emplace_back(QStringLiteral("CST_PIS"), it.CST_PIS);
    if (!it.CST_COFINS.isEmpty()) c.emplace_back(QStringLiteral("CST_COFINS"), it.CST_COFINS);
    return c;
}

// Inserts one row, preparing the statement only the first time a set of columns is seen. Table and
// column names are pasted into the SQL, so they must be literals of the program; only the values
// are bound. A database error goes on to the caller, which is how a failed header or item undoes
// the posting.
void DocumentoEntrada::InsereComCache(const QString& tabela, const Colunas& colunas) {
    // Optional columns come and go from row to row: every name is part of the key.
    QString chave = tabela;
    // The key reads like "ITEMS_ENTRADA|COD_LOJA|COD_ENTRADA|...", so an item with COD_CFOP and
    // one without it get separate statements. The 24 characters per column are only a size
    // estimate that saves reallocations.
    chave.reserve(tabela.size() + qsizetype(colunas.size()) * 24);
    for (const auto& c : colunas)
        chave += QLatin1Char('|') + c.first;
    // Values are taken in the order of the list, the same order that names the columns below; that
    // is what pairs each placeholder with its column.
    Valores valores;
    valores.reserve(qsizetype(colunas.size()));
    for (const auto& c : colunas)
        valores << c.second;
    auto it = m_insercoes.find(chave);
    if (it == m_insercoes.end()) {
        QStringList nomes, marcas;
        for (const auto& c : colunas) {
            nomes << c.first;
            marcas << QStringLiteral("?");
        }
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(tabela, nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
        it = m_insercoes.emplace(chave, std::make_unique<Query>(m_dm.Conexao.prepara(sql))).first;
    }
    it->second->executa(valores);
}

// Updates the product's last-entry data; it does not touch the stock quantity, and `Quantidade`
// serves only as a guard. When a product appears in several items, the updates run in item order
// and the last one's cost remains.
void DocumentoEntrada::AtualizaProduto(int Produto, double Quantidade, double Custo, double CustoEmb,
                                       double RedBase, const QString& CodNCM, bool chk_bonificado,
                                       bool chk_movimentaEstoque) {
    if (m_dm.ConfigSistema.NaoAtualizarProduto || Quantidade <= 0) return;
    const QDate hoje = m_dm.Relogio.hoje();
    // The ERP's statement carries the numbers as literals of 15 significant digits; bound values keep that.
    auto numero = [](double valor) { return common::SQLNumero(valor).toDouble(); };
    // The text grows together with the value list: every added column must append its value at the
    // same step, with the product code last for the WHERE.
    QString sql = QStringLiteral("UPDATE PRODUTO SET DATA_ULT_ENTRADA=?, REDUCAO_BASE_ICMS=?");
    Valores v{hoje, numero(RedBase)};
    // An empty NCM means "leave the product's own"; GravaItens passes it empty unless the item has
    // GRAVA_NCM set.
    if (!CodNCM.isEmpty()) {
        sql += QStringLiteral(", COD_NCM=?");
        v << ComoLiteralErp(CodNCM);
    }
    // Bonus items and items that do not move stock leave the cost alone.
    if (!chk_bonificado && chk_movimentaEstoque) {
        sql += QStringLiteral(", DATA_MUDANCA=?, VLR_ULTIMO_CUSTO=?, CUSTO_EMB=?");
        v << hoje << numero(Custo) << numero(CustoEmb);
    }
    sql += QStringLiteral(" WHERE COD_PROD=?");
    v << Produto;
    // The SQL text is itself the cache key. It shares the map with the inserts without clashing,
    // because their keys start with a table name and these with "UPDATE". A database error here is
    // shown as a message and the posting goes on, unlike an error in the item's own row.
    try {
        auto it = m_insercoes.find(sql);
        if (it == m_insercoes.end())
            it = m_insercoes.emplace(sql, std::make_unique<Query>(m_dm.Conexao.prepara(sql))).first;
        it->second->executa(v);
    } catch (const Erro& e) {
        ExibeMensagem(e.texto());
    }
}

// Splits the item's total into the accounting columns: taxed base, exempt, IPI, ST and substituted
// amounts, with VLR_OUTROS taking the remainder. `cstGravado` must be the CST stored in the item's
// row, since it chooses the split.
void DocumentoEntrada::GravaItemContabil(const ItemEntrada& it, const QString& cstGravado) {
    const double contabil = it.VLR_TOTAL;
    const double base = it.VLR_BASE_ICMS;
    const double ipi = it.VLR_IPI;
    const double icmsst = it.VLR_ICMS_SUB;
    const QString cst = cstGravado.toUpper();
    double substituido = 0;
    // For CST 060 the withheld ST of the document comes first, then its ordinary ST value; if
    // neither is above zero the amount stays 0.
    if (cst == QLatin1String("060")) {
        const double retido = it.VLR_ICMSST_RET_DOCUMENTO.value_or(0);
        if (retido > 0)
            substituido = retido;
        else if (it.VLR_ICMS_SUB_DOCUMENTO > 0)
            substituido = it.VLR_ICMS_SUB_DOCUMENTO;
    }
    double isento = 0;
    if (cst == QLatin1String("030") || cst == QLatin1String("040") || cst == QLatin1String("041"))
        isento = ArredondaContabil(it.VLR_TOTAL - it.VLR_ICMS_SUB);
    else if (it.VLR_RED_BASE_ICMS > 0)
        isento = ArredondaContabil(it.VLR_BASE_ICMS / (it.VLR_RED_BASE_ICMS / 100));
    // With a total of 110, a base of 100 and IPI of 10 the remainder is 0. For CST 060 with a
    // total of 100, no base and 12 withheld, it is 88.
    const double outros = ArredondaContabil(contabil - base - isento - icmsst - ipi - substituido);
    // The statement is prepared at the first item and reused for the others; the posting drops it
    // before and after its transaction.
    try {
        if (!m_qContabil)
            m_qContabil = std::make_unique<Query>(m_dm.Conexao.prepara(
                QStringLiteral("INSERT INTO ITEMS_ENTRADA_CONTABIL (COD_ENTRADA, COD_ITEM_ENTRADA, "
                               "VLR_CONTABIL, VLR_BASE_ICMS, "
                               "VLR_ISENTO, VLR_OUTROS, VLR_IPI, VLR_ICMSST, VLR_ICMS_SUBSTITUIDO) VALUES "
                               "(?, ?, ?, ?, ?, ?, ?, ?, ?)")));
        m_qContabil->executa(Valores{cdsNota.COD_ENTRADA, it.COD_ITEM_ENTRADA, contabil, base, isento, outros,
                                     ipi, icmsst, substituido});
    } catch (const Erro& e) {
        // The accounting row is not worth losing the entry.
        common::RegistraFalha(m_dm.Aplicacao,
                              QStringLiteral("Linha contábil do item %1 da entrada %2")
                                  .arg(it.COD_ITEM_ENTRADA)
                                  .arg(cdsNota.COD_ENTRADA),
                              e);
    }
}

// Returns the highest code plus one, so 41 gives 42; a result without a value converts to 0 and
// gives 1. The code is not taken until the header row is inserted, so both must happen in the same
// transaction.
int DocumentoEntrada::ReservaCodigoEntrada() {
    // Inside the posting's transaction: SQLite holds the write lock since BEGIN IMMEDIATE; on SQL Server the
    // range lock keeps another workstation from reading the same maximum until we commit.
    return m_dm.Conexao.escalar(m_dm.Conexao.dialect().escolhe(data::SqlReservaCodigoEntrada)).toInt() + 1;
}

// Writes each item in three steps: its own row, the product's data, the accounting row. Only the
// first must succeed, since the other two catch database errors themselves. The new entry code is
// written into the document's items, which is why the caller keeps a copy to restore.
void DocumentoEntrada::GravaItens(int NumNota) {
    stock::TManTipoMov rotina(m_dm.Conexao);
    for (size_t i = 0; i < cdsItensEnt.size(); ++i) {
        ItemEntrada& it = cdsItensEnt[i];
        it.COD_ENTRADA = NumNota;
        Colunas colunas = ColunasGravaItens(it);
        Colunas fiscais = MoveDadosItens(it, rotina);
        // The CST is picked out of the finished list because the movement type may have replaced
        // the document's; the accounting row has to follow the one actually stored.
        QString cstGravado;
        for (const auto& c : fiscais)
            if (c.first == QLatin1String("CST")) cstGravado = c.second.toString();
        colunas.insert(colunas.end(), fiscais.begin(), fiscais.end());
        InsereComCache(QStringLiteral("ITEMS_ENTRADA"), colunas);

        // Cost goes in per stock unit and per package. A total of 120 for 24 units gives 5, and
        // with a factor of 12 the package cost is 60; a factor of 0 or less gives a package cost
        // of 0.
        if (it.QTDE_LANCADA > 0)
            AtualizaProduto(it.COD_PROD, it.QTDE_LANCADA, it.VLR_TOTAL / it.QTDE_LANCADA,
                            it.VLR_FATOR_CONV > 0 ? it.VLR_FATOR_CONV * it.VLR_TOTAL / it.QTDE_LANCADA : 0,
                            it.VLR_RED_BASE_ICMS, it.GRAVA_NCM ? it.COD_NCM : QString(), it.CHK_BONIFICADO,
                            it.CHK_MOVE_EST);
        GravaItemContabil(it, cstGravado);
        // Counts from 1, so the last item reports the full total. It runs inside the open
        // transaction, so a slow callback prolongs the locks.
        if (Progresso) Progresso(int(i) + 1, int(cdsItensEnt.size()));
    }
}

bool DocumentoEntrada::ConfiancaPermite() {
    if (!Estado.Confianca.recusada()) return true;
    // Both buttons go off, because no correction to the items can change the verdict on the XML.
    Estado.PodeGravar = Estado.PodeAtualizar = false;
    ExibeMensagem(QStringLiteral("A nota não passou na conferência de confiança e não pode ser lançada nem "
                                 "atualizada."));
    return false;
}

PendenciaItens DocumentoEntrada::ChecaItens(int& indice) {
    // The position stays -1 unless an item fails, so callers can tell "no item" from the first
    // item, which is 0.
    indice = -1;
    int falha = 0;
    const PendenciaItens pendencia = VerificaItens(cdsItensEnt, &falha);
    if (pendencia != PendenciaItens::Nenhuma) {
        indice = falha;
        ExibeMensagem(MensagemVerificaItens(pendencia));
    }
    return pendencia;
}

// Runs the checks first, each returning with the default Recusada, and then writes everything in
// one transaction. Estado.PodeGravar carries whether another attempt makes sense, so each new
// early return has to decide how to leave it.
ResultadoLancamento DocumentoEntrada::btnGravaNotaClick() {
    ResultadoLancamento resultado;
    common::TConfigSistema& cfg = m_dm.ConfigSistema;
    if (!ConfiancaPermite()) return resultado;

    // The store's requirements are read again: another desk may have linked or conferred the invoice since
    // it was loaded, or undone it.
    VerificaVinculoPedido();
    VerificaConferencia();
    if (Estado.Bloqueio.bloqueia()) {
        for (const QString& motivo : MotivosBloqueio(Estado.Bloqueio))
            ExibeMensagem(motivo);
        // The caller gets a copy of the missing requirements, so it need not read them back from
        // the messages.
        resultado.bloqueio = Estado.Bloqueio;
        Estado.PodeGravar = false;
        return resultado;
    }

    // Only a notice: the posting continues, and AtualizaProduto returns at once under this
    // setting.
    if (cfg.NaoAtualizarProduto)
        ExibeMensagem(
            QStringLiteral("Os dados do produto, incluindo estoque e custo, não serão atualizados!"));
    // The same day is accepted. The button is left as it was, so the date can be corrected and
    // posting tried again.
    if (cdsNota.DATA_ENTRADA < cdsNota.DATA_EMIS) {
        ExibeMensagem(QStringLiteral("A data de entrada não pode ser menor que a data de emissão!"));
        return resultado;
    }
    // This question is asked also during a batch import.
    if (Estado.nValorDiferenca > Currency() &&
        !m_interacao.Pergunta(
            common::IdPergunta::DiferencaTotal,
            QStringLiteral(
                "A nota apresenta uma diferença entre a totalização dos itens e o valor total informado na "
                "nota.\r\nCertifique-se que o DANFE está de acordo com os valores do pedido feito ao seu "
                "fornecedor. \r\nDeseja continuar a importação?"),
            QStringLiteral("NFE")))
        return resultado;

    // From here the button stays off unless a branch turns it on again. Those that do concern the
    // supplier, the items or a failed item write; an invoice already posted leaves it off, and so
    // does success.
    Estado.PodeGravar = false;
    if (cdsNota.COD_FORN == 0) {
        ExibeMensagem(QStringLiteral("Fornecedor não cadastrado!"));
        Estado.PodeGravar = true;
        return resultado;
    }
    // This looks the invoice up by supplier, number and series; the access key is checked again
    // inside the transaction, where another desk's posting made in the meantime is seen.
    if (VerificaNota(Fornecedor.CodForn, cdsNota.DOCUMENTO_NF, cdsNota.SERIE)) {
        ExibeMensagem(QStringLiteral("Nota já lançada no Sistema!"));
        return resultado;
    }
    resultado.pendencia = ChecaItens(resultado.itemPendente);
    if (resultado.pendencia != PendenciaItens::Nenhuma) {
        Estado.PodeGravar = true;
        return resultado;
    }

    // Item numbers key the entry's items; an XML outside the layout may repeat them.
    {
        // insert() reports false in `second` for a number already in the set, so items numbered 1,
        // 2, 2 stop at the third one.
        std::set<int> numeros;
        for (const auto& it : cdsItensEnt) {
            if (numeros.insert(it.COD_ITEM_ENTRADA).second) continue;
            ExibeMensagem(
                QStringLiteral("O XML tem mais de um item com o número %1 (nItem); a nota está fora do "
                               "leiaute da NF-e e não pode ser lançada.")
                    .arg(it.COD_ITEM_ENTRADA));
            Estado.PodeGravar = true;
            return resultado;
        }
    }

    data::Database& db = m_dm.Conexao;
    // The transaction restores only the database. These copies restore the document, whose header
    // and items receive the new entry code during posting.
    const NotaEntrada antes = cdsNota;
    const ItensEntrada itensAntes = cdsItensEnt;
    // Column upkeep of the movement-type rules: schema changes stay outside the posting's transaction.
    try {
        stock::TManTipoMov::Atualiza_Itens_Entrada(db);
    } catch (const Erro& e) {
        ExibeMensagem(QStringLiteral("Erro na estrutura do banco!\r") + e.texto());
        // Nothing has been written to the entry tables yet, so there is nothing to restore, but
        // the document is given up. erroExibido tells the caller not to show the same text again.
        resultado.fechaJanela = true;
        resultado.situacao = ResultadoLancamento::Situacao::Erro;
        resultado.erro = e.texto();
        resultado.erroExibido = true;
        return resultado;
    }

    // Records the step under way so that the catch block can tell which one failed. It starts at
    // Cabecalho, so a failure to open the transaction is reported as a header error.
    enum class Etapa { Estrutura, Cabecalho, Itens };
    Etapa etapa = Etapa::Cabecalho;
    // Prepared statements live for one posting only; starting empty makes each one be prepared
    // after the column upkeep above.
    m_insercoes.clear();
    m_qContabil.reset();
    try {
        data::Transaction transacao(db, data::Transaction::Modo::Imediato);
        etapa = Etapa::Estrutura;
        // Run for its errors only, the rows being ignored: a header column missing from the table
        // fails here and is reported as a structure problem, before any insert is tried.
        db.consulta(ColunasCabecalho + QStringLiteral(" WHERE COD_ENTRADA = 0;"));
        etapa = Etapa::Cabecalho;

        const int NumNota = ReservaCodigoEntrada();
        // The same invoice never enters twice, whatever its supplier code or number says.
        if (!cdsNota.CHAVE_ACESSO.isEmpty() &&
            db.escalar(QStringLiteral("SELECT COD_ENTRADA FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"),
                       Valores{cdsNota.CHAVE_ACESSO})
                .isValid()) {
            // No row was inserted, so the reserved code is not used up, and cdsNota has not been
            // changed yet, so the copies are not needed. The result stays Recusada because this is
            // a refusal and not an error.
            transacao.rollback();
            ExibeMensagem(QStringLiteral("Nota já lançada no Sistema!"));
            return resultado;
        }
        // Must come before the rows are built: the item and accounting rows take their entry code
        // from cdsNota.
        cdsNota.COD_ENTRADA = NumNota;
        cdsNota.COD_LOJA = 1;
        // DATA_LANCAMENTO is the day of posting by the session's clock, while DATA_ENTRADA, added
        // from the header, is the entry's own date and may differ.
        Colunas cab{{QStringLiteral("COD_LOJA"), 1},
                    {QStringLiteral("COD_ENTRADA"), NumNota},
                    {QStringLiteral("DATA_LANCAMENTO"), m_dm.Relogio.hoje()}};
        const Colunas dados = MoveDadosNota();
        cab.insert(cab.end(), dados.begin(), dados.end());
        InsereComCache(QStringLiteral("ENTRADA_ESTOQUE"), cab);
        // A failure after this point, including the recalculation and the stock booking, counts as
        // an item error and allows another attempt.
        etapa = Etapa::Itens;

        GravaItens(NumNota);
        // Runs once all items are stored and before the commit, so an error in it undoes the
        // entire entry.
        m_dm.RecalculaICMSNota(NumNota);
        // The stock booking is called in any case for this system, but its failure undoes the
        // entry only when MovimentaEstoque is on; otherwise it is passed over.
        if (cfg.Sistema == QLatin1String("VORTA")) {
            QString erro;
            if (!stock::BilhetaMovEstoque(m_dm.Aplicacao, QStringLiteral("ITEMS_ENTRADA"),
                                          stock::OrigemTelaEntrada, 1, {}, db, &erro) &&
                m_dm.Aplicacao.MovimentaEstoque)
                throw Erro(QStringLiteral("Erro ao bilhetar movimentação de estoque: ") + erro);
        }
        transacao.commit();
        m_insercoes.clear();
        m_qContabil.reset();
        // Set only after the commit has returned, so Lancada is not reported for an entry that was
        // undone.
        resultado.situacao = ResultadoLancamento::Situacao::Lancada;
        resultado.COD_ENTRADA = NumNota;
    } catch (const std::exception& e) {
        // All or nothing: the transaction is gone, and so is what the document took from it.
        m_insercoes.clear();
        m_qContabil.reset();
        cdsNota = antes;
        cdsItensEnt = itensAntes;
        resultado.situacao = ResultadoLancamento::Situacao::Erro;
        resultado.erro = common::TextoErro(e);
        // Structure and header errors are shown here and close the window; an item error is left
        // to the caller, with erroExibido still false.
        switch (etapa) {
        case Etapa::Estrutura:
            ExibeMensagem(QStringLiteral("Erro na estrutura do banco!\r") + resultado.erro);
            resultado.fechaJanela = true;
            resultado.erroExibido = true;
            break;
        case Etapa::Cabecalho:
            ExibeMensagem(QStringLiteral("Erro ao gravar a nota!\r") + resultado.erro);
            resultado.fechaJanela = true;
            resultado.erroExibido = true;
            break;
        case Etapa::Itens:
            // An item or its movement-type rules failed: the caller shows the error; nothing was kept, so
            // the document may be posted again once the cause is fixed.
            Estado.PodeGravar = true;
            break;
        }
        return resultado;
    }

    // The entry is committed from here on, so a failure to file the XML no longer changes the
    // result.
    ExibeMensagem(QStringLiteral("NF-e importada com sucesso!"));
    bRecarregaNotas = true;
    GravaTextoNFE();
    try {
        MoveArquivoXml(cdsNota.DATA_ENTRADA);
    } catch (const std::exception& e) {
        // Posted: the file stays where it is and the log says why.
        common::RegistraFalha(
            m_dm.Aplicacao, QStringLiteral("Arquivamento do XML da entrada %1").arg(cdsNota.COD_ENTRADA), e);
    }
    return resultado;
}

} // namespace tarvix::entry
