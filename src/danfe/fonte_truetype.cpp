/*
 * Reads the tables of a TrueType face through QRawFont and builds smaller font files with chosen
 * glyphs, renumbered. A face is loaded once for each combination of family, bold and italic, and
 * is kept with its base subset already compressed; a document needing more glyphs has a new subset
 * built from the same tables. A glyph's new number is its position in the list given, and the text
 * codes and widths of the PDF depend on that order.
 */
#include "danfe/fonte_truetype.h"

#include <QFontDatabase>
#include <QMutex>
#include <QRawFont>
#include <algorithm>
#include <map>
#include <zlib.h>

namespace tarvix::danfe {

namespace {

// Reading outside the data gives 0, so a truncated table is seen as zeros. The wider readers are
// built on this one and behave the same way.
quint16 u16(const QByteArray& b, qsizetype i) {
    if (i < 0 || i + 2 > b.size()) return 0;
    return quint16((uchar(b[i]) << 8) | uchar(b[i + 1]));
}
qint16 i16(const QByteArray& b, qsizetype i) {
    return qint16(u16(b, i));
}
quint32 u32(const QByteArray& b, qsizetype i) {
    return (quint32(u16(b, i)) << 16) | u16(b, i + 2);
}
// Overwrites bytes that must already exist; the junta functions append instead.
void poe16(QByteArray& b, qsizetype i, quint16 v) {
    b[i] = char(v >> 8);
    b[i + 1] = char(v & 0xff);
}
void poe32(QByteArray& b, qsizetype i, quint32 v) {
    poe16(b, i, quint16(v >> 16));
    poe16(b, i + 2, quint16(v & 0xffff));
}
void junta16(QByteArray& b, quint16 v) {
    b.append(char(v >> 8)).append(char(v & 0xff));
}
void junta32(QByteArray& b, quint32 v) {
    junta16(b, quint16(v >> 16));
    junta16(b, quint16(v & 0xffff));
}
// Sum of big-endian 32-bit words, wrapping on overflow. Missing bytes at the end count as zero,
// which matches the padding written later: 00 00 00 01 02 gives 1 + 0x02000000.
quint32 somaTabela(const QByteArray& t) {
    quint32 s = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 v = 0;
        for (int j = 0; j < 4; ++j)
            v = (v << 8) | (i + j < t.size() ? uchar(t[i + j]) : 0u);
        s += v;
    }
    return s;
}

// Composite glyph flags.
constexpr quint16 ArgsPalavras = 0x0001;
constexpr quint16 TemEscala = 0x0008;
constexpr quint16 MaisComponentes = 0x0020;
constexpr quint16 EscalaXY = 0x0040;
constexpr quint16 DoisPorDois = 0x0080;

// Offsets of the glyph indexes in a composite glyph.
std::vector<qsizetype> posicoesComponentes(const QByteArray& g) {
    std::vector<qsizetype> r;
    // A negative contour count marks a composite glyph; a simple one has no components. The
    // records start after the 10-byte header.
    if (g.size() < 10 || i16(g, 0) >= 0) return r;
    qsizetype i = 10;
    for (;;) {
        if (i + 4 > g.size()) break;
        const quint16 flags = u16(g, i);
        r.push_back(i + 2);
        // A record's length depends on its flags. With word arguments and a single scale it is 4 +
        // 4 + 2 = 10 bytes.
        i += 4 + ((flags & ArgsPalavras) ? 4 : 2);
        if (flags & TemEscala)
            i += 2;
        else if (flags & EscalaXY)
            i += 4;
        else if (flags & DoisPorDois)
            i += 8;
        if (!(flags & MaisComponentes)) break;
    }
    return r;
}

// Fills `r` with one glyph for each 16-bit character, 0 where there is none.
void leCmap(const QByteArray& cmap, std::vector<quint16>& r) {
    r.assign(0x10000, 0);
    const int n = u16(cmap, 2);
    qsizetype melhor = -1;
    int nota = 0;
    for (int t = 0; t < n; ++t) {
        const quint16 plataforma = u16(cmap, 4 + t * 8), codificacao = u16(cmap, 6 + t * 8);
        const qsizetype off = u32(cmap, 8 + t * 8);
        const quint16 formato = u16(cmap, off);
        int esta = 0;
        // Only Unicode tables are ranked. Format 12 beats format 4, and among equals the first one
        // wins.
        if (formato == 12 && (plataforma == 0 || (plataforma == 3 && codificacao == 10))) esta = 3;
        if (formato == 4 && (plataforma == 0 || (plataforma == 3 && codificacao == 1))) esta = 2;
        if (esta > nota) nota = esta, melhor = off;
    }
    // Without a usable table every character stays at glyph 0, which text drawing takes as
    // missing.
    if (melhor < 0) return;
    if (u16(cmap, melhor) == 12) {
        const quint32 grupos = u32(cmap, melhor + 12);
        for (quint32 g = 0; g < grupos; ++g) {
            const qsizetype p = melhor + 16 + qsizetype(g) * 12;
            // Groups are cut at 0xffff, as characters beyond 16 bits have no place in the table.
            const quint32 de = u32(cmap, p), ate = std::min<quint32>(u32(cmap, p + 4), 0xffff);
            const quint32 glifo = u32(cmap, p + 8);
            for (quint32 c = de; c <= ate && c < 0x10000; ++c)
                r[c] = quint16(glifo + (c - de));
        }
        return;
    }
    // This field is already twice the segment count, so it is the size in bytes of each array. The
    // extra 2 skips the padding word after the end codes.
    const int seg2 = u16(cmap, melhor + 6);
    const qsizetype fins = melhor + 14, inicios = fins + seg2 + 2, deltas = inicios + seg2,
                    faixas = deltas + seg2;
    for (int s = 0; s < seg2; s += 2) {
        const quint32 fim = u16(cmap, fins + s), inicio = u16(cmap, inicios + s);
        const quint16 delta = u16(cmap, deltas + s), faixa = u16(cmap, faixas + s);
        for (quint32 c = inicio; c <= fim && c < 0xffff; ++c) {
            quint16 g;
            if (faixa == 0) {
                // The sum wraps at 16 bits: character 0x41 with a delta of 0xFFE3 gives glyph
                // 0x24.
                g = quint16(c + delta);
            } else {
                // The range offset counts from the position of its own entry. A zero found there
                // means no glyph and must not have the delta added.
                g = u16(cmap, faixas + s + faixa + 2 * (c - inicio));
                if (g) g = quint16(g + delta);
            }
            r[c] = g;
        }
    }
}

// What a DANFE prints: ASCII, Latin-1 and the usual typographic marks.
std::vector<char16_t> caracteresBase() {
    std::vector<char16_t> r;
    for (char16_t c = 0x20; c < 0x7f; ++c)
        r.push_back(c);
    for (char16_t c = 0xa0; c <= 0xff; ++c)
        r.push_back(c);
    for (char16_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2026, 0x20ac})
        r.push_back(c);
    return r;
}
} // namespace

QByteArray ComprimeFlate(const QByteArray& dados, int nivel) {
    // compressBound gives the worst case, so the buffer is large enough; it is cut to the real
    // size afterwards. A failure returns an empty array, which `carrega` treats as a face that
    // cannot be used.
    uLongf n = compressBound(uLong(dados.size()));
    QByteArray r(qsizetype(n), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(r.data()), &n, reinterpret_cast<const Bytef*>(dados.constData()),
                  uLong(dados.size()), nivel) != Z_OK)
        return {};
    r.resize(qsizetype(n));
    return r;
}

const FaceTrueType* FaceTrueType::De(const QFont& fonte) {
    static QMutex trava;
    // Never destroyed: documents may be written until the very end of the process.
    static auto* faces = new std::map<QString, std::unique_ptr<FaceTrueType>>;
    // The size is left out of the key because the tables are the same at any size.
    const QString chave = fonte.family() + (fonte.bold() ? QStringLiteral("|b") : QStringLiteral("|r")) +
                          (fonte.italic() ? QStringLiteral("i") : QString());
    QMutexLocker l(&trava);
    auto it = faces->find(chave);
    if (it != faces->end()) return it->second.get();
    std::unique_ptr<FaceTrueType> f(new FaceTrueType);
    // A face that fails to load is stored as null, so later calls return at once without trying
    // again.
    if (!f->carrega(fonte)) f.reset();
    return faces->emplace(chave, std::move(f)).first->second.get();
}

bool FaceTrueType::carrega(const QFont& fonte) {
    QFont f = fonte;
    f.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(f, QFontDatabase::Any);
    if (!raw.isValid()) return false;
    m_head = raw.fontTable("head");
    m_hhea = raw.fontTable("hhea");
    m_maxp = raw.fontTable("maxp");
    m_hmtx = raw.fontTable("hmtx");
    m_loca = raw.fontTable("loca");
    m_glyf = raw.fontTable("glyf");
    const QByteArray cmap = raw.fontTable("cmap");
    // A face without glyf and loca does not have TrueType outlines and is refused. The minimum
    // sizes cover the fixed offsets read below, up to byte 36 of hhea and 52 of head.
    if (m_head.size() < 54 || m_hhea.size() < 36 || m_maxp.size() < 6 || m_hmtx.isEmpty() ||
        m_loca.isEmpty() || m_glyf.isEmpty() || cmap.isEmpty())
        return false;
    m_unidadesEm = std::max<int>(16, u16(m_head, 18));
    xMin = i16(m_head, 36), yMin = i16(m_head, 38), xMax = i16(m_head, 40), yMax = i16(m_head, 42);
    m_locaLonga = i16(m_head, 50) == 1;
    ascendente = i16(m_hhea, 4), descendente = i16(m_hhea, 6);
    m_metricasH = u16(m_hhea, 34);
    m_glifos = u16(m_maxp, 4);
    // loca has one entry more than there are glyphs, because each glyph ends where the next
    // begins.
    if (m_metricasH < 1 || m_glifos < 1 || m_hmtx.size() < m_metricasH * 4 ||
        m_loca.size() < (m_glifos + 1) * (m_locaLonga ? 4 : 2))
        return false;
    leCmap(cmap, m_cmap);
    // Glyph numbers beyond the font become missing, which keeps the lookups in `m_naBase` within
    // range.
    for (quint16& g : m_cmap)
        if (g >= m_glifos) g = 0;
    negrito = fonte.bold();
    nome = raw.familyName().remove(QLatin1Char(' ')) + (negrito ? QStringLiteral("-Bold") : QString());

    m_naBase.assign(size_t(m_glifos), -1);
    // Components are added before the glyph that uses them, so the base is complete on its own.
    // The lambda receives itself as an argument in order to recurse.
    auto adiciona = [&](auto& self, quint16 g) -> void {
        if (m_naBase[g] >= 0) return;
        for (quint16 c : Componentes(g))
            if (c < m_glifos) self(self, c);
        m_naBase[g] = int(m_base.size());
        m_base.push_back(g);
    };
    // Glyph 0 must stay first, as it is the one shown for a missing character. It has no character
    // of its own.
    adiciona(adiciona, 0);
    m_unicodeBase.assign(1, 0);
    for (char16_t c : caracteresBase()) {
        const quint16 g = m_cmap[c];
        if (!g || m_naBase[g] >= 0) continue;
        adiciona(adiciona, g);
        // Adding one glyph may have brought in components before it; they get 0 here, and only the
        // glyph itself gets the character.
        m_unicodeBase.resize(m_base.size(), 0);
        m_unicodeBase[size_t(m_naBase[g])] = c;
    }
    m_unicodeBase.resize(m_base.size(), 0);
    const QByteArray sub = Subconjunto(m_base);
    m_tamanhoBase = int(sub.size());
    m_baseComprimida = ComprimeFlate(sub);
    return !m_baseComprimida.isEmpty();
}

// Glyphs past the last full record share its advance, as the format allows for runs of equal
// width.
double FaceTrueType::Avanco(quint16 g) const {
    return u16(m_hmtx, 4 * (g < m_metricasH ? g : m_metricasH - 1));
}

QByteArray FaceTrueType::glifoBruto(quint16 g) const {
    if (g >= m_glifos) return {};
    // The short form of loca stores offsets divided by two.
    const qsizetype de = m_locaLonga ? qsizetype(u32(m_loca, 4 * g)) : qsizetype(u16(m_loca, 2 * g)) * 2;
    const qsizetype ate =
        m_locaLonga ? qsizetype(u32(m_loca, 4 * (g + 1))) : qsizetype(u16(m_loca, 2 * (g + 1))) * 2;
    // Equal offsets mean a glyph without an outline, such as a space, and give an empty array.
    if (de < 0 || ate <= de || ate > m_glyf.size()) return {};
    return m_glyf.mid(de, ate - de);
}

std::vector<quint16> FaceTrueType::Componentes(quint16 g) const {
    const QByteArray b = glifoBruto(g);
    std::vector<quint16> r;
    for (qsizetype p : posicoesComponentes(b))
        r.push_back(u16(b, p));
    return r;
}

QByteArray FaceTrueType::Subconjunto(const std::vector<quint16>& glifos) const {
    // A component that is not in the list would map to 0, so callers add the components first.
    std::vector<int> novo(size_t(m_glifos), 0);
    for (size_t i = 0; i < glifos.size(); ++i)
        novo[glifos[i]] = int(i);
    const quint16 n = quint16(glifos.size());
    QByteArray glyf, loca, hmtx;
    for (quint16 g : glifos) {
        junta32(loca, quint32(glyf.size()));
        QByteArray b = glifoBruto(g);
        // `b` is a copy. Its component indexes are rewritten to the new numbering before it is
        // appended.
        for (qsizetype p : posicoesComponentes(b))
            poe16(b, p, quint16(novo[u16(b, p)]));
        glyf += b;
        while (glyf.size() % 4)
            glyf.append('\0');
        junta16(hmtx, quint16(Avanco(g)));
        // Past the full records hmtx holds only side bearings, 2 bytes each. Here every glyph gets
        // a full record, so the count in hhea becomes `n`.
        const qint16 lsb =
            g < m_metricasH ? i16(m_hmtx, 4 * g + 2) : i16(m_hmtx, 4 * m_metricasH + 2 * (g - m_metricasH));
        junta16(hmtx, quint16(lsb));
    }
    junta32(loca, quint32(glyf.size()));
    QByteArray head = m_head.left(54), hhea = m_hhea.left(36), maxp = m_maxp;
    // The checksum field has to be zero while the sums are taken; it is filled in at the very end.
    poe32(head, 8, 0);
    // Marks loca as the long form, matching the 32-bit offsets written above.
    poe16(head, 50, 1);
    poe16(hhea, 34, n);
    poe16(maxp, 4, n);
    // No characters mapped: the PDF addresses glyphs directly. Some readers want the table present.
    QByteArray cmap;
    for (quint16 v : {0, 1, 3, 1, 0, 0})
        junta16(cmap, v);
    // The subtable starts at 12, after the 4-byte header and one 8-byte record. Its single segment
    // covers only 0xffff, the end marker that format 4 requires.
    poe32(cmap, 8, 12);
    for (quint16 v : {4, 24, 0, 2, 2, 0, 0, 0xffff, 0, 0xffff, 1, 0})
        junta16(cmap, v);
    QByteArray post;
    // Version 3 of this table means that it carries no glyph names.
    for (quint32 v : {0x00030000u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        junta32(post, v);

    // The directory must be sorted by tag.
    const std::pair<const char*, const QByteArray*> tabelas[] = {
        {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}, {"post", &post},
    };
    const quint16 nt = quint16(std::size(tabelas));
    QByteArray r;
    junta32(r, 0x00010000);
    junta16(r, nt);
    junta16(r, 128); // searchRange: 16 * 2^floor(log2(8))
    junta16(r, 3);
    junta16(r, quint16(nt * 16 - 128));
    // Data begins after the 12-byte header and eight 16-byte entries, at 140. The directory keeps
    // the true length while the offset moves by the padded one: a head of 54 bytes advances it by
    // 56. The loop that appends the tables must pad in the same way.
    qsizetype offset = 12 + nt * 16;
    for (const auto& [tag, t] : tabelas) {
        r.append(tag, 4);
        junta32(r, somaTabela(*t));
        junta32(r, quint32(offset));
        junta32(r, quint32(t->size()));
        offset += (t->size() + 3) / 4 * 4;
    }
    qsizetype posHead = 0;
    for (const auto& [tag, t] : tabelas) {
        if (qstrcmp(tag, "head") == 0) posHead = r.size();
        r += *t;
        while (r.size() % 4)
            r.append('\0');
    }
    // Makes the sum of the whole file come to 0xB1B0AFBA. It must be the last step, since any byte
    // changed afterwards would alter the sum.
    poe32(r, posHead + 8, 0xB1B0AFBAu - somaTabela(r));
    return r;
}

} // namespace tarvix::danfe
