/*
 * Edits the ICMS or the ICMS-ST of one entry item on private copies. The constructor takes the
 * copies and remembers the opening values, the setters recompute the tax through Recalcula, and
 * Salvar writes to the item and then moves the invoice totals by the difference.
 */
#include "editors/editor_icms.h"

#include "common/funcoes.h"
#include "entry/documento_entrada.h"

namespace tarvix::editors {

EditorIcms::EditorIcms(entry::DocumentoEntrada& doc, int item, TipoIcms tipo)
    : m_doc(doc), m_item(item), m_tipo(tipo) {
    // at() throws for an index outside the list, so an editor can't exist without its item.
    const entry::ItemEntrada& it = m_doc.cdsItensEnt.at(size_t(m_item));
    // Both taxes are remembered whatever `tipo` is, because Salvar adjusts all four totals.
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

// Leaving the box unchanged must not recompute: a document value of 17.99 on 100.00 at 18% stays,
// where Recalcula would give 18.00.
void EditorIcms::DefineBase(double base) {
    if (base == m_base) return;
    m_base = base;
    Recalcula();
}

void EditorIcms::DefineAliquota(double aliquota) {
    if (aliquota == m_aliquota) return;
    m_aliquota = aliquota;
    Recalcula();
}

// Base 250.55 at 18% gives 45.099, kept as 45.10.
void EditorIcms::Recalcula() {
    m_editado = true;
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
    // With a total of 1000, an item base of 200 at opening and 250 now, the total becomes 1050.
    // The opening values are not renewed here, so Salvar belongs once to each opened editor.
    n.VLR_BASE_ICMS = n.VLR_BASE_ICMS - m_nBaseIcm + it.VLR_BASE_ICMS;
    n.VLR_ICMS = n.VLR_ICMS - m_nTotIcm + it.VLR_ICMS;
    n.VLR_BASE_SUB = n.VLR_BASE_SUB - m_nBaseST + it.VLR_BASE_ICMS_SUB;
    n.VLR_ICMS_SUB = n.VLR_ICMS_SUB - m_nTotSt + it.VLR_ICMS_SUB;
}

} // namespace tarvix::editors
