/*
 * Plain data of one invoice on its way from loading to posting: a header and a vector of items,
 * with no database access of their own. Both are ordinary copyable values, and posting relies on
 * that to keep a copy and put it back on failure. The defaults matter, since a field nobody fills
 * reaches the insert with the value given here.
 */
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tarvix::entry {

// Header row of the entry being prepared (cdsNota). Fields the load leaves empty are optional:
// they reach the database as NULL, as the ERP expects.
struct NotaEntrada {
    // Stored as CHAVE_NFE. Posting refuses a key that another entry already has; with an empty key
    // that lookup is skipped.
    QString CHAVE_ACESSO;
    int COD_ENTRADA = 0; // 0: not posted yet
    int COD_FORN = 0;
    std::optional<QString> PLACA_NFE;
    std::optional<QString> UF_VEICULO_NFE;
    std::optional<QString> UNIDADE_VOLUME_NFE;
    std::optional<double> QTDE_VOLUME_NFE;
    std::optional<double> PESO_LIQUIDO_NFE;
    std::optional<double> PESO_BRUTO_NFE;
    std::optional<int> COD_NFE_ENTRADA_TRANS;
    std::optional<int> COD_CFOP;
    // Of the optional fields in this struct, the header insert writes only PRAZO, VLR_DAE and
    // VLR_BONIFICACAO.
    std::optional<int> PRAZO;
    std::optional<QString> TIPO;
    std::optional<int> PRAZOPAG;
    std::optional<QString> CHK_RESP_FRETE;
    std::optional<double> VLR_ENCARGOS;
    std::optional<double> VLR_VAL_ICMS;
    std::optional<double> VLR_FRETE_AVULSO;
    std::optional<double> VLR_DAE;
    std::optional<double> VLR_TOTAL_BRUTO;
    std::optional<QString> CFOP;
    std::optional<double> VLR_FCP_DOCUMENTO;
    std::optional<double> VLR_FCPST_DOCUMENTO;
    int COD_LOJA = 0; // 1 at posting
    QString MODELO = QStringLiteral("55");
    QString SERIE;
    // Written unless it is empty, so the starting "1" is stored when the load sets nothing else.
    QString SUB_SERIE = QStringLiteral("1");
    QString DOCUMENTO_NF;
    QString FLG_STATUS = QStringLiteral("A");
    QDate DATA_EMIS;
    // Posting refuses a date earlier than DATA_EMIS.
    QDate DATA_ENTRADA;
    QDateTime HORA;
    double VLR_TOTAL = 0;
    double VLR_MERCADORIA = 0;
    double VLR_DESCONTO = 0;
    std::optional<double> VLR_BONIFICACAO;
    double VLR_BASE_ICMS = 0;
    double VLR_BASE_ICMS_DOCUMENTO = 0;
    double VLR_ICMS = 0;
    double VLR_ICMS_DOCUMENTO = 0;
    double VLR_BASE_SUB = 0;
    double VLR_BASE_ICMS_SUB_DOCUMENTO = 0;
    double VLR_ICMS_SUB = 0;
    double VLR_ICMS_SUB_DOCUMENTO = 0;
    double VLR_IPI = 0;
    double VLR_FRETE = 0;
    double VLR_SEGURO = 0;
    double VLR_OUTRAS_DESP = 0;
    double VLR_PIS = 0;
    double VLR_COFINS = 0;
    double VLR_FCP = 0;
    double VLR_FCP_ST = 0;
    double VLR_FCP_ST_RET = 0;
    double VLR_ICMS_DESON = 0;
    // Clearing this or CHK_PEND_PCO stores NULL, not empty text.
    QString CHK_PEND_FIN = QStringLiteral("T");
    QString CHK_PEND_PCO = QStringLiteral("T");
    int VERSAO_APP = 0;
    QString PEDIDO;
};

// One item row of the entry (cdsItensEnt).
struct ItemEntrada {
    // Must be unique within the invoice, as posting refuses repeated numbers.
    int COD_ITEM_ENTRADA = 0;
    int COD_ENTRADA = 0;
    QString CFOP_DOC; // CFOP printed on the invoice
    QString ORIGEM_CST;
    QString CST;
    QString FLG_CSOSN = QStringLiteral("F");
    // Not the quantity that is posted: checks, costs and the stored QUANTIDADE column use
    // QTDE_LANCADA.
    double QUANTIDADE = 0;
    QString UNIDADE;
    // Stored in the VLR_TOTAL_BRUTO column.
    double VLR_CUSTO_LIDO = 0;
    double VLR_DESC_INDIVIDUAL = 0;
    double VLR_DESCONTO = 0;
    double VLR_FRETE = 0;
    double VLR_SEGURO = 0;
    double VLR_OUTRAS_DESPESAS = 0;
    QString CODIGO_PROD_FORNECE;
    QString COD_NCM;
    QString CEST;
    // Base and rate exist twice, here and with _DOCUMENTO. The movement-type rule receives both,
    // so changing one does not change the other.
    double VLR_BASE_ICMS = 0;
    double VLR_BASE_ICMS_DOCUMENTO = 0;
    double VLR_ALIQ_ICMS = 0;
    double VLR_ALIQ_ICMS_DOCUMENTO = 0;
    double VLR_ICMS = 0;
    double VLR_ICMS_DOCUMENTO = 0;
    double VLR_RED_BASE_ICMS = 0;
    double VLR_BASE_ICMS_SUB = 0;
    double VLR_BASE_ICMS_SUB_DOCUMENTO = 0;
    double VLR_ALIQ_ICMS_SUB = 0;
    double VLR_ALIQ_ICMS_SUB_DOCUMENTO = 0;
    double VLR_ICMS_SUB = 0;
    double VLR_ICMS_SUB_DOCUMENTO = 0;
    double VLR_RED_BASE_ICMS_SUB = 0;
    double vICMSOp = 0;
    double vICMSDif = 0;
    double pDif = 0;
    double VLR_BASE_PIS = 0;
    double VLR_ALIQ_PIS = 0;
    double VLR_PIS = 0;
    QString CST_PIS;
    double VLR_BASE_PISST = 0;
    double PERC_PISST = 0;
    double VLR_PISST = 0;
    double VLR_BASE_COFINS = 0;
    double VLR_ALIQ_COFINS = 0;
    double VLR_COFINS = 0;
    QString CST_COFINS;
    double VLR_BASE_COFINSST = 0;
    double PERC_COFINSST = 0;
    double VLR_COFINSST = 0;
    QString CST_IPI;
    double VLR_BASE_IPI = 0;
    double VLR_ALIQ_IPI = 0;
    double VLR_IPI = 0;
    QString DESCRICAO_NOTA;
    QString INDICADOR_PARTICIPA = QStringLiteral("1");
    int MOD_BC = 0;
    int MOD_BCST = 0;
    double PERC_MVAST = 0;
    double VLR_BASE_FCP = 0;
    double PERC_FCP = 0;
    double VLR_FCP = 0;
    double VLR_BASE_FCP_DOCUMENTO = 0;
    double PERC_FCP_DOCUMENTO = 0;
    double VLR_FCP_DOCUMENTO = 0;
    double VLR_BASE_FCPST_DOCUMENTO = 0;
    double PERC_FCPST_DOCUMENTO = 0;
    double VLR_FCPST_DOCUMENTO = 0;
    QString CODIGO_BARRAS;
    QString CODIGO_BARRAS_TRIB; // cEANTrib as the invoice has it (the suggestions try it too)

    // Entry CFOP and movement type of the item.
    QString CFOP;
    // 0 means not chosen yet and stops the posting, as does a CFOP without digits.
    int COD_TIPO = 0;
    // When false, the product's cost is left untouched.
    bool CHK_MOVE_EST = true;

    // Own product (AtualizaDadosProduto).
    int COD_PROD = 0;
    QString DESCRICAO;
    // Units per package: multiplies the unit cost into the package cost, which is 0 without a
    // factor.
    double VLR_FATOR_CONV = 0;
    QString FLG_UNIDADE_COMPRA;
    QString FLG_UNIDADE_VENDA;
    double VLR_CUSTOANT = 0;
    QString COD_NCM_PROD;
    QString FLG_SITUACAO_TRIB;
    int COD_DEPART = 0;
    int COD_SUB_DEPART = 0;
    int COD_SECAO = 0;
    int COD_GRUPO_FINANC = 0;
    int COD_CFOP = 0;
    int COD_CST = 0;
    bool CHK_BONIFICADO = false;
    // Lets posting replace the product's NCM with COD_NCM; otherwise the product keeps its own.
    bool GRAVA_NCM = false;
    int COD_ESTOQUE = 1;
    // Must be above zero, and whole for items sold in "UN", before the entry can be posted.
    double QTDE_LANCADA = 0;
    double VLR_CUSTO_UN = 0;

    // Valuation.
    std::optional<double> VLR_DESCONTO_GLOBAL;
    double Rateio = 0;
    // Total of the line, not of one unit; divided by QTDE_LANCADA it gives the recorded cost.
    double VLR_TOTAL = 0;

    // Declared by the dataset and left empty by the load; posting copies some of them as they are.
    std::optional<QString> CHK_CAMPO_MODIFICADO;
    std::optional<double> VLR_ICMS_DESON;
    std::optional<double> VLR_ICMS_SUBSTITUTO_DOCUMENTO;
    std::optional<double> VLR_BASE_ICMSST_RET_DOCUMENTO;
    // When the recorded CST is "060", a positive value here is the substituted tax of the
    // accounting row; if empty or 0, VLR_ICMS_SUB_DOCUMENTO is tried instead.
    std::optional<double> VLR_ICMSST_RET_DOCUMENTO;
    std::optional<double> PERC_PST_DOCUMENTO;

    // The CST with its origin, three characters, as the entry records it.
    QString CstDocumento() const { return CST.size() > 2 ? CST : ORIGEM_CST + CST; }
};

using ItensEntrada = std::vector<ItemEntrada>;

} // namespace tarvix::entry
