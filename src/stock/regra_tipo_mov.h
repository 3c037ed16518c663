#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace tarvix::stock {

// The columns of a TIPO_MOVIMENTACAO row the rules read. A code without row reads as all empty.
struct LinhaTipoMov {
    int COD_TIPO = 0;
    QString DESC_TIPO;
    QString CFOP_NORMAL;
    QString CFOP_ST;
    QString CFOP_FORA_EST;
    QString CFOP_ST_FORA_EST;
    QString FLG_TIPO;
    QString CHK_CRED_ICMS401;
    QString CHK_MOVE_EST;
    QString chk_CredIcms;
    QString chk_IcmsDif;
    double RedBase = 0;
    double Alq_Icms = 0;
    QString chk_prioriza_vinculo_entrada;
};

// A PROD_CST row.
struct LinhaProdCst {
    QString CST;
    QString CHK_SIMPLES_NACIONAL;
    QString cst_cred;
    QString cst_n_cred;
    QString CHK_ICMS_ST;
    QString CHK_CALC_BASE;
    QString CHK_CALC_SUBST;
};

// What the rules know of an item and of its invoice ICMS values.
struct ItemTipoMov {
    QString Cst;
    QString Csosn = QStringLiteral("F");
    int CodTipo = 0;
    QString EstadoForn;
    QString EstadoEmp;
    double BaseIcm = 0;
    double Total = 0;
    double Icms = 0;
    double VLR_BASE_ICMS_DOCUMENTO = 0;
    double VLR_ALIQ_ICMS_DOCUMENTO = 0;
    double VLR_ICMS_DOCUMENTO = 0;
    double VLR_RED_BASE_ICMS_DOCUMENTO = 0;
    double VLR_BASE_ICMS_SUB_DOCUMENTO = 0;
    double VLR_ALIQ_ICMS_SUB_DOCUMENTO = 0;
    double VLR_ICMS_SUB_DOCUMENTO = 0;
};

// What the entry records for the item under its movement type.
struct ResultadoTipoMov {
    QString Ret_Cst;
    QString Ret_CfopReal;
    double Ret_BaseIcm = 0;
    double Ret_Icms = 0;
    double Ret_Vlr_icms = 0;
    double Ret_RedBaseIcm = 0;
    double Ret_BaseIcmsst = 0;
    double Ret_Icmsst = 0;
    double Ret_Vlr_Icmsst = 0;
    bool MovimentaEst = false; // the type's CHK_MOVE_EST is "T"
    QString Item_Chk_Mov_Est;  // CHK_MOVE_EST as read
};

// "T" when a CST/Simples row says the CST carries tax substitution; "F" when there is none.
QString ChkIcmsSt(const std::vector<LinhaProdCst>& linhas, const QString& cst, const QString& flgCsosn);

// The CFOP of a type for an item: outside or inside the store's state, with or without substitution.
QString CfopReal(const LinhaTipoMov& tipo, const QString& ufLoja, const QString& estadoForn,
                 const QString& st);

// The CST the entry records: the credit or no-credit CST of the item's PROD_CST row, else the item's.
QString CstEntrada(bool naoCredita, const std::vector<LinhaProdCst>& linhas, const QString& cst,
                   const QString& flgCsosn);

// Every result of the movement-type rules, from the rows the rules read: the type (absent: empty),
// the store's state and the PROD_CST rows whose CST is the item's.
ResultadoTipoMov AplicaRegraTipoMov(const ItemTipoMov& item, const std::optional<LinhaTipoMov>& tipo,
                                    const QString& ufLoja, const std::vector<LinhaProdCst>& linhasCst);

// Substitution CSTs of the CFOP choice of the entry screen (whole texts only).
bool CstSubstituicao(const QString& cst);

// CFOP of an entry type row for a supplier state and item CST (AchaCfop).
QString CfopDoTipo(const LinhaTipoMov& tipo, const QString& estadoForn, const QString& ufEmpresa,
                   const QString& cst);

// "0102" -> "102", "60" -> "060", "5" -> "".
QString CstTresCaracteres(const QString& cst);

} // namespace tarvix::stock
