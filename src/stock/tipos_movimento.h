#pragma once

#include "stock/man_tipo_mov.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tarvix::data {
class Database;
}

namespace tarvix::stock {

// One entry movement type of the pick lists, as text.
struct TipoMovEntrada {
    QString COD_TIPO;
    QString DESC_TIPO;
    QString CFOP_NORMAL;
    QString CFOP_ST;
    QString CFOP_FORA_EST;
    QString CFOP_ST_FORA_EST;
};

// One distinct pair (CST, invoice CFOP) of the loaded invoice and the choice made for it.
struct CstCfop {
    QString CST;
    QString CFOP_NOTA;
    int QTDE_ITENS = 0;
    QString CFOP_USU;
    int COD_TIPO = 0;
    QString DESCRICAO;
};

// Movement-type and CFOP lookups of the store database, with the in-memory list of entry types and the
// CST/CFOP tally of the invoice being worked on.
class MovementTypes {
public:
    explicit MovementTypes(data::Database& conexao);

    // The state of the recipient of the invoice being worked on: the CFOP choice and the movement-type rules
    // compare the supplier's state with it.
    QString UF_Empresa;

    // Rows from 1 (TiposMovEntrada[k - 1] is row k).
    std::vector<TipoMovEntrada> TiposMovEntrada;
    std::vector<CstCfop> cdsCstCfop;

    // Fills the description list and TiposMovEntrada with the entry types.
    void CarregaCFOP(QStringList& lista);
    int AchaIndiceCfop(int COD_TIPO) const;
    int AchaCodTipoCfop(int Indice) const;
    QString AchaCfop(int Indice, const QString& Estado_Forn, const QString& Cst_It) const;
    // Outputs change only when the pair is in the tally.
    void AchaCfopCst(const QString& CFOP, const QString& CST, QString& varCfop, int& varCodTipo) const;
    // Counts one item of a pair in the tally.
    void ContaCstCfop(const QString& CST, const QString& CFOP_NOTA);

    // CFOP and type last used for the same product, invoice CFOP and CST (origin + code).
    void AchaCfopEntrada(int Produto, const QString& CFOP, const QString& CST, QString& vCFOP, int& vCodTipo);
    // Code and bonus flag of a CFOP (CodCfop 0 when absent).
    void LocalizaCfop(const QString& CFOP, int& CodCfop, bool& Bonificado);
    // COD_CST of a CST of origin + code; a CST of two characters or fewer leaves CodCST as it is.
    void LocalizaCST(const QString& CST, int& CodCST);
    bool VerificaMovimentaEstoque(int CodTipo);
    bool VerificaPrioridadeVinculo(int CodTipo);

    // Applies the rules of a type to an item; any failure is raised as
    // "Problemas ao aplicar regra de tipo de movimentação! " + its text.
    void TipoMovimentacao(TManTipoMov& RotinaTipoMov, int CodTipo, QString CST, const QString& CSOSN,
                          const QString& EstadoForn, double BaseIcm, double Total, double Icms,
                          double VLR_BASE_ICMS_DOCUMENTO, double VLR_ALIQ_ICMS_DOCUMENTO,
                          double VLR_ICMS_DOCUMENTO, double VLR_RED_BASE_ICMS_DOCUMENTO,
                          double VLR_BASE_ICMS_SUB_DOCUMENTO, double VLR_ALIQ_ICMS_SUB_DOCUMENTO,
                          double VLR_ICMS_SUB_DOCUMENTO) const;

    data::Database& conexao() { return m_conexao; }

private:
    data::Database& m_conexao;
};

} // namespace tarvix::stock
