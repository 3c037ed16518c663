/*
 * Decides the CFOP, the CST and the ICMS values an entry item is recorded with, from rows the
 * caller has already read. AplicaRegraTipoMov is the main path: it settles the CFOP first, because
 * the last digits of that CFOP later decide whether the ICMS values are replaced or zeroed. The
 * functions keep no changing state and do no database access, so equal inputs give equal results.
 */
#include "stock/regra_tipo_mov.h"

#include <QStringList>

namespace tarvix::stock {

namespace {
// Exact comparison: "t", "S" and an empty column all count as no.
bool Sim(const QString& flag) {
    return flag == QLatin1String("T");
}

// Characters 2 to 4 of the CFOP ("1403" -> "403").
QString FinalCfop(const QString& cfop) {
    return cfop.mid(1, 3);
}
} // namespace

// The first row matching both the CST and the Simples flag wins, so row order matters if a pair is
// repeated.
QString ChkIcmsSt(const std::vector<LinhaProdCst>& linhas, const QString& cst, const QString& flgCsosn) {
    for (const LinhaProdCst& l : linhas)
        if (l.CST == cst && l.CHK_SIMPLES_NACIONAL == flgCsosn) return l.CHK_ICMS_ST;
    return QStringLiteral("F");
}

// States are compared as plain text, so an empty supplier state differs from a filled store state
// and takes the out-of-state columns.
QString CfopReal(const LinhaTipoMov& tipo, const QString& ufLoja, const QString& estadoForn,
                 const QString& st) {
    const bool comSt = st == QLatin1String("T");
    if (estadoForn != ufLoja) return comSt ? tipo.CFOP_ST_FORA_EST : tipo.CFOP_FORA_EST;
    return comSt ? tipo.CFOP_ST : tipo.CFOP_NORMAL;
}

QString CstEntrada(bool naoCredita, const std::vector<LinhaProdCst>& linhas, const QString& cst,
                   const QString& flgCsosn) {
    for (const LinhaProdCst& l : linhas) {
        if (l.CST != cst || l.CHK_SIMPLES_NACIONAL != flgCsosn) continue;
        // The caller passes chk_CredIcms as naoCredita, so "T" in that column selects cst_n_cred.
        const QString r = naoCredita ? l.cst_n_cred : l.cst_cred;
        return r.isEmpty() ? cst : r;
    }
    return cst;
}

ResultadoTipoMov AplicaRegraTipoMov(const ItemTipoMov& item, const std::optional<LinhaTipoMov>& tipoLido,
                                    const QString& ufLoja, const std::vector<LinhaProdCst>& linhasCst) {
    // An absent type has empty flags and CFOPs: the item gets an empty CFOP, moves no stock and
    // takes the invoice's ICMS values through the first branch below.
    const LinhaTipoMov tipo = tipoLido.value_or(LinhaTipoMov{});
    const bool credIcms = Sim(tipo.chk_CredIcms);
    const bool icmsDif = Sim(tipo.chk_IcmsDif);
    const bool credIcms401 = Sim(tipo.CHK_CRED_ICMS401);

    ResultadoTipoMov r;
    r.MovimentaEst = Sim(tipo.CHK_MOVE_EST);
    r.Item_Chk_Mov_Est = tipo.CHK_MOVE_EST;

    r.Ret_CfopReal = CfopReal(tipo, ufLoja, item.EstadoForn, ChkIcmsSt(linhasCst, item.Cst, item.Csosn));
    r.Ret_Cst = CstEntrada(credIcms, linhasCst, item.Cst, item.Csosn);
    if (r.Ret_Cst.trimmed().isEmpty()) r.Ret_Cst = item.Cst;

    auto icmsDaNota = [&] {
        r.Ret_BaseIcm = item.VLR_BASE_ICMS_DOCUMENTO;
        r.Ret_Icms = item.VLR_ALIQ_ICMS_DOCUMENTO;
        r.Ret_Vlr_icms = item.VLR_ICMS_DOCUMENTO;
        r.Ret_RedBaseIcm = item.VLR_RED_BASE_ICMS_DOCUMENTO;
    };
    auto stDaNota = [&] {
        r.Ret_BaseIcmsst = item.VLR_BASE_ICMS_SUB_DOCUMENTO;
        r.Ret_Icmsst = item.VLR_ALIQ_ICMS_SUB_DOCUMENTO;
        r.Ret_Vlr_Icmsst = item.VLR_ICMS_SUB_DOCUMENTO;
    };

    // Three outcomes: without chk_IcmsDif the invoice values are copied; with it and without
    // chk_CredIcms they are recomputed as the CST row allows; with both, they stay at 0 unless the
    // 401 rule below applies.
    if (!icmsDif) {
        icmsDaNota();
        stDaNota();
    } else if (!credIcms) {
        // The item's own PROD_CST row decides what is recomputed.
        const LinhaProdCst* linha = linhasCst.empty() ? nullptr : &linhasCst.front();
        if (linha && Sim(linha->CHK_CALC_BASE)) {
            double base = item.BaseIcm;
            // With Total 200 and RedBase 10 the base is 200 - 20 = 180, and a rate of 18 gives
            // 32.4. A type without reduction or rate falls back to the item's own base or rate.
            if (tipo.RedBase > 0) base = item.Total - tipo.RedBase * item.Total / 100;
            const double aliq = tipo.Alq_Icms > 0 ? tipo.Alq_Icms : item.Icms;
            r.Ret_BaseIcm = base;
            r.Ret_Icms = aliq;
            r.Ret_Vlr_icms = aliq * base / 100;
            r.Ret_RedBaseIcm = tipo.RedBase;
        }
        if (linha && Sim(linha->CHK_CALC_SUBST)) stDaNota();
    }
    if (icmsDif && credIcms401 && FinalCfop(r.Ret_CfopReal) == QLatin1String("401")) icmsDaNota();

    // Has to come last, as it overrides whatever was set above: "1403" ends with zero ICMS, and
    // "2401" does too unless CHK_CRED_ICMS401 is "T". The substitution values are not touched.
    const QString fim = FinalCfop(r.Ret_CfopReal);
    if (fim == QLatin1String("403") || (fim == QLatin1String("401") && !credIcms401)) {
        r.Ret_BaseIcm = 0;
        r.Ret_Icms = 0;
        r.Ret_Vlr_icms = 0;
        r.Ret_RedBaseIcm = 0;
    }
    return r;
}

bool CstSubstituicao(const QString& cst) {
    static const QStringList st{QStringLiteral("10"),  QStringLiteral("30"),  QStringLiteral("60"),
                                QStringLiteral("70"),  QStringLiteral("201"), QStringLiteral("202"),
                                QStringLiteral("203"), QStringLiteral("500")};
    return st.contains(cst);
}

// Chooses among the same four columns as CfopReal, but takes substitution from the fixed CST list
// instead of PROD_CST, so "60" counts and "060" does not.
QString CfopDoTipo(const LinhaTipoMov& tipo, const QString& estadoForn, const QString& ufEmpresa,
                   const QString& cst) {
    const bool st = CstSubstituicao(cst);
    if (estadoForn != ufEmpresa) return st ? tipo.CFOP_ST_FORA_EST : tipo.CFOP_FORA_EST;
    return st ? tipo.CFOP_ST : tipo.CFOP_NORMAL;
}

QString CstTresCaracteres(const QString& cst) {
    if (cst.size() < 2) return {};
    if (cst.size() == 2) return QLatin1Char('0') + cst;
    return cst.right(3);
}

} // namespace tarvix::stock
