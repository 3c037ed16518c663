#pragma once

#include "stock/regra_tipo_mov.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSqlRecord;

namespace tarvix::data {
class Database;
class Query;
} // namespace tarvix::data

namespace tarvix::stock {

// Applies the movement-type rules to one entry item at a time. It works on the connection it is given
// (the posting's, inside its transaction) and reuses its prepared statements for every item of a posting;
// the item-column upkeep runs once per database and process.
class TManTipoMov {
public:
    explicit TManTipoMov(data::Database& conexao);
    ~TManTipoMov();
    TManTipoMov(const TManTipoMov&) = delete;
    TManTipoMov& operator=(const TManTipoMov&) = delete;

    // Always true in this system: the object works for the ERP.
    bool Vorta = true;

    // Item input.
    QString Item_Cst;
    QString Item_Csosn = QStringLiteral("F");
    int Item_CodTipo = 0;
    QString Item_EstadoForn;
    QString Item_EstadoEmp;
    double Item_BaseIcm = 0;
    double Item_Total = 0;
    double Item_Icms = 0;
    double Item_VLR_BASE_ICMS_DOCUMENTO = 0;
    double Item_VLR_ALIQ_ICMS_DOCUMENTO = 0;
    double Item_VLR_ICMS_DOCUMENTO = 0;
    double Item_VLR_RED_BASE_ICMS_DOCUMENTO = 0;
    double Item_VLR_BASE_ICMS_SUB_DOCUMENTO = 0;
    double Item_VLR_ALIQ_ICMS_SUB_DOCUMENTO = 0;
    double Item_VLR_ICMS_SUB_DOCUMENTO = 0;

    // Every result from the item's input (Ret_*, Item_MovEst).
    void Busca_Tipo_Mov();
    // The CFOP of the current type (Item_CodTipo; cod_tipo is not consulted) for a supplier state and CST.
    QString cfop_real(int cod_tipo, const QString& estado_forn, const QString& cst_it,
                      const QString& FLG_csosn);
    // "T" when the CST carries tax substitution for that regime, "F" otherwise.
    QString Verifica_chk_icms_st(const QString& sCst, const QString& FLG_csosn);

    const ResultadoTipoMov& Resultado() const { return m_ret; }
    bool Item_MovEst() const { return m_ret.MovimentaEst; }
    const QString& Item_Chk_Mov_Est() const { return m_ret.Item_Chk_Mov_Est; }

    // Runs the item-column upkeep on a database unless it already ran there in this process.
    static void Atualiza_Itens_Entrada(data::Database& conexao);

private:
    void Conecta_Banco();
    void Carrega_Tipo_Mov();
    const std::vector<LinhaProdCst>& LinhasCst(const QString& cst);

    data::Database& m_conexao;
    bool m_conectado = false;
    std::optional<QString> m_ufLoja;
    std::map<int, std::optional<LinhaTipoMov>> m_tipos;
    std::map<QString, std::vector<LinhaProdCst>> m_csts;
    std::optional<LinhaTipoMov> m_tipo;
    std::unique_ptr<data::Query> m_qTipo;
    std::unique_ptr<data::Query> m_qCst;
    ResultadoTipoMov m_ret;
};

// Reads a TIPO_MOVIMENTACAO row from a query positioned on it; a rule column missing from the ERP's table
// is an error, as the rules cannot be applied without it.
LinhaTipoMov LeLinhaTipoMov(const data::Query& q);
void VerificaColunasTipoMov(const QSqlRecord& registro);

} // namespace tarvix::stock
