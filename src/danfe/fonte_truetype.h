#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <memory>
#include <vector>

namespace tarvix::danfe {

// One TrueType face read once per process, and what a PDF needs of it: the glyph of a character, its
// advance, and an embeddable subset. The common Latin characters form a base subset that is built and
// compressed once; a document whose text stays in it embeds those bytes as they are.
class FaceTrueType {
public:
    // The face Qt uses for `fonte` (family, weight); null when it is not a TrueType (glyf) face.
    // Thread-safe; the face lives until the process ends.
    static const FaceTrueType* De(const QFont& fonte);

    // Glyph of a BMP character in the face's own numbering; 0 when the face lacks it.
    quint16 Glifo(char16_t c) const { return m_cmap[c]; }
    // Glyph numbering of the base subset: position in `Base()`, or -1 when not in it.
    int NaBase(quint16 glifo) const { return m_naBase[glifo]; }
    const std::vector<quint16>& Base() const { return m_base; }
    // Character each base glyph stands for (text extraction).
    const std::vector<char16_t>& UnicodeBase() const { return m_unicodeBase; }
    // The base subset as a compressed FontFile2 stream, with its uncompressed length.
    const QByteArray& BaseComprimida() const { return m_baseComprimida; }
    int TamanhoBase() const { return m_tamanhoBase; }

    int UnidadesEm() const { return m_unidadesEm; }
    double Avanco(quint16 glifo) const; // in font units
    // Components of a composite glyph (direct ones).
    std::vector<quint16> Componentes(quint16 glifo) const;
    // A TrueType file of the glyphs `glifos` (new glyph i is old glyph glifos[i]; glyph 0 first and every
    // component listed); composite references are renumbered.
    QByteArray Subconjunto(const std::vector<quint16>& glifos) const;

    QString nome;                               // PostScript-like name without blanks
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0; // bounding box, font units
    int ascendente = 0, descendente = 0;
    bool negrito = false;

private:
    FaceTrueType() = default;
    bool carrega(const QFont& fonte);
    QByteArray glifoBruto(quint16 glifo) const;

    QByteArray m_head, m_hhea, m_maxp, m_hmtx, m_loca, m_glyf;
    int m_unidadesEm = 2048;
    int m_glifos = 0;
    int m_metricasH = 0;
    bool m_locaLonga = false;
    std::vector<quint16> m_cmap; // 0x10000 entries
    std::vector<quint16> m_base;
    std::vector<int> m_naBase;
    std::vector<char16_t> m_unicodeBase;
    QByteArray m_baseComprimida;
    int m_tamanhoBase = 0;
};

// zlib stream (no Qt length prefix), as PDF FlateDecode expects; `nivel` 1 (fastest) to 9 (smallest).
QByteArray ComprimeFlate(const QByteArray& dados, int nivel = 9);

} // namespace tarvix::danfe
