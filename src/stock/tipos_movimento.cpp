#include "stock/tipos_movimento.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/database.h"

namespace tarvix::stock {

using common::Erro;

MovementTypes::MovementTypes(data::Database& conexao) : m_conexao(conexao) {}

// Fills the caller's descriptions and TiposMovEntrada in the same pass, so position n means the
// same type in both. Reordering or filtering one without the other would make an index point to
// the wrong type.
void MovementTypes::CarregaCFOP(QStringList& lista) {
    data::Query q =
        m_conexao.consulta(QStringLiteral("SELECT * FROM TIPO_MOVIMENTACAO WHERE FLG_TIPO = 'E'"));
    TiposMovEntrada.clear();
    lista.clear();
    while (q.next()) {
        lista.append(q.texto(QStringLiteral("DESC_TIPO")));
        TiposMovEntrada.push_back({q.texto(QStringLiteral("COD_TIPO")), q.texto(QStringLiteral("DESC_TIPO")),
                                   q.texto(QStringLiteral("CFOP_NORMAL")), q.texto(QStringLiteral("CFOP_ST")),
                                   q.texto(QStringLiteral("CFOP_FORA_EST")),
                                   q.texto(QStringLiteral("CFOP_ST_FORA_EST"))});
    }
}

// Positions count from 1 and 0 means not found, so the first type loaded gives 1. Codes are
// compared as text.
int MovementTypes::AchaIndiceCfop(int COD_TIPO) const {
    const QString codigo = QString::number(COD_TIPO);
    for (size_t i = 0; i < TiposMovEntrada.size(); ++i)
        if (TiposMovEntrada[i].COD_TIPO == codigo) return int(i) + 1;
    return 0;
}

// The reverse of AchaIndiceCfop. An index outside the list and a code that is not a number both
// give 0.
int MovementTypes::AchaCodTipoCfop(int Indice) const {
    if (Indice < 1 || Indice > int(TiposMovEntrada.size())) return 0;
    bool ok = false;
    const int codigo = TiposMovEntrada[size_t(Indice - 1)].COD_TIPO.trimmed().toInt(&ok);
    return ok ? codigo : 0;
}

QString MovementTypes::AchaCfop(int Indice, const QString& Estado_Forn, const QString& Cst_It) const {
    if (Indice < 1 || Indice > int(TiposMovEntrada.size())) return {};
    const TipoMovEntrada& t = TiposMovEntrada[size_t(Indice - 1)];
    // Only the four CFOP columns are filled, which is all CfopDoTipo reads; a rule that needs
    // another column would see it empty here.
    LinhaTipoMov linha;
    linha.CFOP_NORMAL = t.CFOP_NORMAL;
    linha.CFOP_ST = t.CFOP_ST;
    linha.CFOP_FORA_EST = t.CFOP_FORA_EST;
    linha.CFOP_ST_FORA_EST = t.CFOP_ST_FORA_EST;
    return CfopDoTipo(linha, Estado_Forn, UF_Empresa, Cst_It);
}

// Without a match both outputs keep the values they came in with, so the caller must set them
// beforehand.
void MovementTypes::AchaCfopCst(const QString& CFOP, const QString& CST, QString& varCfop,
                                int& varCodTipo) const {
    for (const CstCfop& p : cdsCstCfop) {
        if (p.CFOP_NOTA == CFOP && p.CST == CST) {
            varCfop = p.CFOP_USU;
            varCodTipo = p.COD_TIPO;
            return;
        }
    }
}

// Keeps one row per CST and CFOP pair: three items with the same pair leave a single row with
// QTDE_ITENS 3. AchaCfopCst relies on this, as it stops at the first match.
void MovementTypes::ContaCstCfop(const QString& CST, const QString& CFOP_NOTA) {
    for (CstCfop& p : cdsCstCfop) {
        if (p.CST == CST && p.CFOP_NOTA == CFOP_NOTA) {
            ++p.QTDE_ITENS;
            return;
        }
    }
    CstCfop novo;
    novo.CST = CST;
    novo.CFOP_NOTA = CFOP_NOTA;
    novo.QTDE_ITENS = 1;
    cdsCstCfop.push_back(novo);
}

// Proposes what was used the last time this product came in with the same invoice CFOP and CST;
// the highest ID_ENT_ITEM counts as the latest. The outputs are cleared first, so an empty CFOP
// and type 0 mean there is no precedent.
void MovementTypes::AchaCfopEntrada(int Produto, const QString& CFOP, const QString& CST, QString& vCFOP,
                                    int& vCodTipo) {
    vCFOP.clear();
    vCodTipo = 0;
    const data::Dialect& d = m_conexao.dialect();
    data::Query q = m_conexao.consulta(
        QStringLiteral(
            "SELECT %1COD_PROD, CST, CFOP_DOCUMENTO, CFOP, COD_TIPO, ID_ENT_ITEM FROM ITEMS_ENTRADA "
            "WHERE (COD_PROD=?) and (CFOP_DOCUMENTO=?) AND (CST_DOCUMENTO=?) ORDER BY ID_ENT_ITEM DESC%2")
            .arg(d.top(1), d.limite(1)),
        data::Valores{Produto, CFOP, CstTresCaracteres(CST)});
    if (q.next()) {
        vCFOP = q.texto(QStringLiteral("CFOP"));
        vCodTipo = q.inteiro(QStringLiteral("COD_TIPO"));
    }
}

void MovementTypes::LocalizaCfop(const QString& CFOP, int& CodCfop, bool& Bonificado) {
    // The value as the ERP's text-literal routine leaves it: no quotes, no commas, a blank when empty.
    QString valor = CFOP;
    valor.remove(QLatin1Char('\'')).remove(QLatin1Char(','));
    if (valor.isEmpty()) valor = QStringLiteral(" ");
    data::Query q = m_conexao.consulta(
        QStringLiteral("SELECT COD_CFOP, CHK_BONIFICA FROM CFOP WHERE DESCRICAO=?"), data::Valores{valor});
    // An unknown CFOP gives code 0 and no bonus, and the columns are read only when a row was
    // found.
    const bool achou = q.next();
    CodCfop = achou ? q.inteiro(0) : 0;
    Bonificado = achou && q.texto(1) == QLatin1String("T");
}

void MovementTypes::LocalizaCST(const QString& CST, int& CodCST) {
    // A CST of up to two characters has no origin digit to split off, and CodCST is then left as
    // it was; a full one that is not found sets it to 0. "060" is looked up as origin "0" and
    // taxation "60".
    if (CST.size() <= 2) return;
    data::Query q = m_conexao.consulta(
        QStringLiteral("SELECT COD_CST FROM PROD_CST WHERE COD_ORIGEM = ? AND COD_TRIBUTACAO = ?"),
        data::Valores{CST.left(1), CST.mid(1, 2)});
    CodCST = q.next() ? q.inteiro(0) : 0;
}

bool MovementTypes::VerificaMovimentaEstoque(int CodTipo) {
    data::Query q = m_conexao.consulta(
        QStringLiteral("select chk_move_est from tipo_movimentacao where cod_tipo = %1").arg(CodTipo));
    // A type without a row counts as moving stock, while an existing row needs exactly "T". This
    // differs from AplicaRegraTipoMov, where an absent type moves none.
    return !q.next() || q.texto(0) == QLatin1String("T");
}

bool MovementTypes::VerificaPrioridadeVinculo(int CodTipo) {
    data::Query q = m_conexao.consulta(
        QStringLiteral("select chk_prioriza_vinculo_entrada from tipo_movimentacao where cod_tipo = %1")
            .arg(CodTipo));
    // Here a missing row means no priority, the opposite default to VerificaMovimentaEstoque.
    return q.next() && q.texto(0) == QLatin1String("T");
}

void MovementTypes::TipoMovimentacao(TManTipoMov& RotinaTipoMov, int CodTipo, QString CST,
                                     const QString& CSOSN, const QString& EstadoForn, double BaseIcm,
                                     double Total, double Icms, double VLR_BASE_ICMS_DOCUMENTO,
                                     double VLR_ALIQ_ICMS_DOCUMENTO, double VLR_ICMS_DOCUMENTO,
                                     double VLR_RED_BASE_ICMS_DOCUMENTO, double VLR_BASE_ICMS_SUB_DOCUMENTO,
                                     double VLR_ALIQ_ICMS_SUB_DOCUMENTO,
                                     double VLR_ICMS_SUB_DOCUMENTO) const {
    if (CST.size() < 3) CST = QLatin1Char('0') + CST;
    try {
        RotinaTipoMov.Vorta = true;
        RotinaTipoMov.Item_EstadoEmp = UF_Empresa;
        RotinaTipoMov.Item_Cst = CST;
        RotinaTipoMov.Item_Csosn = CSOSN == QLatin1String("T") ? CSOSN : QStringLiteral("F");
        RotinaTipoMov.Item_CodTipo = CodTipo;
        RotinaTipoMov.Item_EstadoForn = EstadoForn;
        RotinaTipoMov.Item_BaseIcm = BaseIcm;
        RotinaTipoMov.Item_Total = Total;
        RotinaTipoMov.Item_Icms = Icms;
        RotinaTipoMov.Item_VLR_BASE_ICMS_DOCUMENTO = VLR_BASE_ICMS_DOCUMENTO;
        RotinaTipoMov.Item_VLR_ALIQ_ICMS_DOCUMENTO = VLR_ALIQ_ICMS_DOCUMENTO;
        RotinaTipoMov.Item_VLR_ICMS_DOCUMENTO = VLR_ICMS_DOCUMENTO;
        RotinaTipoMov.Item_VLR_RED_BASE_ICMS_DOCUMENTO = VLR_RED_BASE_ICMS_DOCUMENTO;
        RotinaTipoMov.Item_VLR_BASE_ICMS_SUB_DOCUMENTO = VLR_BASE_ICMS_SUB_DOCUMENTO;
        RotinaTipoMov.Item_VLR_ALIQ_ICMS_SUB_DOCUMENTO = VLR_ALIQ_ICMS_SUB_DOCUMENTO;
        RotinaTipoMov.Item_VLR_ICMS_SUB_DOCUMENTO = VLR_ICMS_SUB_DOCUMENTO;
        RotinaTipoMov.Busca_Tipo_Mov();
    } catch (const std::exception& e) {
        const auto* nosso = dynamic_cast<const Erro*>(&e);
        throw Erro(QStringLiteral("Problemas ao aplicar regra de tipo de movimentação! ") +
                       common::TextoErro(e),
                   nosso ? nosso->detalhe() : QString());
    }
}

} // namespace tarvix::stock
