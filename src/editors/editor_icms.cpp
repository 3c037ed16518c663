/*
 * Edits one tax of an item on local copies and carries the outcome back in a single step. The
 * constructor copies the base, rate and value and remembers what the item held at opening, the
 * setters change a copy and recompute the tax value, and Salvar writes the item and shifts the
 * invoice's totals. TipoNaoLancaEdicao reads the item again, so it is asked after Salvar.
 */
#include "editors/editor_icms.h"

#include "common/funcoes.h"
#include "entry/documento_entrada.h"
#include "stock/man_tipo_mov.h"
#include "stock/tipos_movimento.h"

#include <cmath>

namespace tarvix::editors {

EditorIcms::EditorIcms(entry::DocumentoEntrada& doc, int item, TipoIcms tipo)
    : m_doc(doc), m_item(item), m_tipo(tipo) {
    const entry::ItemEntrada& it = m_doc.cdsItensEnt.at(size_t(m_item));
    // Both taxes are remembered whichever is edited, because Salvar adjusts all four header
    // totals. For the tax this editor leaves alone, the difference comes out as zero.
    m_nBaseIcm = it.VLR_BASE_ICMS;
    m_nTotIcm = it.VLR_ICMS;
    m_nBaseST = it.VLR_BASE_ICMS_SUB;
    m_nTotSt = it.VLR_ICMS_SUB;
    const bool st = m_tipo == TipoIcms::IcmsST;
    m_base = st ? it.VLR_BASE_ICMS_SUB : it.VLR_BASE_ICMS;
    m_aliquota = st ? it.VLR_ALIQ_ICMS_SUB : it.VLR_ALIQ_ICMS;
    m_valor = st ? it.VLR_ICMS_SUB : it.VLR_ICMS;
}

QString EditorIcms::Titulo() const {
    return m_tipo == TipoIcms::IcmsST ? QStringLiteral("ICMS Substituição Tributária")
                                      : QStringLiteral("ICMS");
}

void EditorIcms::DefineBase(double base) {
    // An unchanged box recomputes nothing, so an invoice value that is a cent away from rate times
    // base survives a visit to the box.
    if (base == m_base) return;
    m_base = base;
    Recalcula();
}

void EditorIcms::DefineAliquota(double aliquota) {
    if (aliquota == m_aliquota) return;
    m_aliquota = aliquota;
    Recalcula();
}

void EditorIcms::Recalcula() {
    m_editado = true;
    // A rate of 18 on a base of 95.00 gives 17.10.
    m_valor = common::Arredonda(m_aliquota / 100 * m_base, 2);
}

void EditorIcms::Salvar() {
    entry::ItemEntrada& it = m_doc.cdsItensEnt.at(size_t(m_item));
    if (m_editado) {
        if (m_tipo == TipoIcms::IcmsST) {
            it.VLR_BASE_ICMS_SUB = m_base;
            it.VLR_ALIQ_ICMS_SUB = m_aliquota;
            it.VLR_ICMS_SUB = m_valor;
        } else {
            it.VLR_BASE_ICMS = m_base;
            it.VLR_ALIQ_ICMS = m_aliquota;
            it.VLR_ICMS = m_valor;
        }
        it.CHK_CAMPO_MODIFICADO = QStringLiteral("T");
    }
    // AtualizaIcms: total - the item's value at opening + its value now.
    entry::NotaEntrada& n = m_doc.cdsNota;
    // An item going from 18.00 to 17.10 takes a total of 180.00 to 179.10. The opening values are
    // not renewed here, so one editor carries its difference once: a second Salvar would apply it
    // again.
    n.VLR_BASE_ICMS = n.VLR_BASE_ICMS - m_nBaseIcm + it.VLR_BASE_ICMS;
    n.VLR_ICMS = n.VLR_ICMS - m_nTotIcm + it.VLR_ICMS;
    n.VLR_BASE_SUB = n.VLR_BASE_SUB - m_nBaseST + it.VLR_BASE_ICMS_SUB;
    n.VLR_ICMS_SUB = n.VLR_ICMS_SUB - m_nTotSt + it.VLR_ICMS_SUB;
}

bool EditorIcms::TipoNaoLancaEdicao() const {
    const entry::ItemEntrada& it = m_doc.cdsItensEnt.at(size_t(m_item));
    if (!m_editado || it.COD_TIPO <= 0) return false;
    // The very rule the posting applies, on the values as they now are.
    stock::MovementTypes& tipos = m_doc.Tipos();
    stock::TManTipoMov rotina(tipos.conexao());
    tipos.TipoMovimentacao(rotina, it.COD_TIPO, it.CstDocumento(), it.FLG_CSOSN, m_doc.Fornecedor.UF,
                           it.VLR_BASE_ICMS, it.VLR_TOTAL, it.VLR_ALIQ_ICMS, it.VLR_BASE_ICMS_DOCUMENTO,
                           it.VLR_ALIQ_ICMS_DOCUMENTO, it.VLR_ICMS_DOCUMENTO, it.VLR_RED_BASE_ICMS,
                           it.VLR_BASE_ICMS_SUB_DOCUMENTO, it.VLR_ALIQ_ICMS_SUB_DOCUMENTO,
                           it.VLR_ICMS_SUB_DOCUMENTO);
    const stock::ResultadoTipoMov& r = rotina.Resultado();
    const bool st = m_tipo == TipoIcms::IcmsST;
    const double lancado = st ? r.Ret_Vlr_Icmsst : r.Ret_Vlr_icms;
    const double base = st ? r.Ret_BaseIcmsst : r.Ret_BaseIcm;
    // Half a cent of tolerance absorbs floating-point noise, while a real difference of one cent
    // in either the value or the base counts.
    return std::abs(lancado - m_valor) >= 0.005 || std::abs(base - m_base) >= 0.005;
}

} // namespace tarvix::editors
