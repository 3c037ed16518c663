#pragma once

#include <QString>

namespace tarvix::entry {
class DocumentoEntrada;
}

namespace tarvix::editors {

// Which tax of the item the editor shows.
enum class TipoIcms { Icms, IcmsST };

// The ICMS editor of one entry item: base and rate of its ICMS or of its ICMS-ST, the tax value recomputed
// from them, and on saving the change of base and value carried into the invoice's totals. Nothing reaches
// the item before Salvar, so cancelling is closing.
class EditorIcms {
public:
    EditorIcms(entry::DocumentoEntrada& doc, int item, TipoIcms tipo);

    TipoIcms Tipo() const { return m_tipo; }
    QString Titulo() const; // "ICMS" or "ICMS Substituição Tributária"

    double Base() const { return m_base; }
    double Aliquota() const { return m_aliquota; }
    double Valor() const { return m_valor; } // read-only box
    // Leaving the base or rate box: the value follows (rate / 100 x base, to the cent).
    void DefineBase(double base);
    void DefineAliquota(double aliquota);

    // "Salvar": the item takes base, rate and value (marked as changed by hand when they changed) and the
    // header's ICMS and ICMS-ST bases and values move by what the item's moved since the editor opened.
    void Salvar();
    // After Salvar: the values were changed by hand but the item's movement type posts other ones (a type
    // without ICMS difference takes the invoice's), so only the entry's accounting row keeps them.
    bool TipoNaoLancaEdicao() const;

private:
    void Recalcula();

    entry::DocumentoEntrada& m_doc;
    int m_item;
    TipoIcms m_tipo;
    // The item's values when the editor opened (nBaseIcm, nTotIcm, nBaseST, nTotSt).
    double m_nBaseIcm = 0;
    double m_nTotIcm = 0;
    double m_nBaseST = 0;
    double m_nTotSt = 0;
    double m_base = 0;
    double m_aliquota = 0;
    double m_valor = 0;
    bool m_editado = false;
};

} // namespace tarvix::editors
