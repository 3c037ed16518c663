/*
 * Turns painter calls into a PDF 1.4 file built in memory. Drawing calls append operators to the
 * open page's stream, which is compressed and written as an object when the page ends. Glyphs get
 * their numbers as text arrives, so the fonts, the page tree and the cross-reference table are
 * written last, when the painter ends. Pen, fill, font and clip are compared with what the page
 * stream already holds, and only differences are emitted. Drawing that cannot be reproduced raises
 * a flag instead of stopping the painter, so the flag has to be read before the bytes are used.
 */
#include "danfe/escritor_pdf.h"

#include "danfe/fonte_truetype.h"

#include <QDateTime>
#include <QMutex>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <unordered_map>

namespace tarvix::danfe {

namespace {

// A4 in points, as QPageSize gives it.
constexpr int LarguraA4 = 595;
constexpr int AlturaA4 = 842;
constexpr int NivelPaginas = 1;

// Fixed point with at most `casas` places, trailing zeros dropped: the page streams are mostly numbers.
void num(QByteArray& b, double v, int casas = 2) {
    // The calls below ask for 0, 2, 3 or 6 places; the clamp keeps the index inside the table.
    static constexpr long long escalas[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const long long escala = escalas[std::clamp(casas, 0, 6)];
    const double x = v * double(escala);
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up here. The limit keeps llround within the range of long long.
    if (!(std::abs(x) < 9e15)) {
        b.append('0');
        return;
    }
    long long n = std::llround(x);
    char buf[32];
    char* fim = buf + sizeof buf;
    char* p = fim;
    const bool negativo = n < 0;
    if (negativo) n = -n;
    int decimais = casas;
    // Each dropped zero also takes one decimal place: 2.50 is 250 with two places and becomes 25
    // with one, while 3.00 ends as 3 with none and so gets no point.
    while (decimais > 0 && n % 10 == 0 && n != 0) {
        n /= 10;
        --decimais;
    }
    if (n == 0) {
        b.append('0');
        return;
    }
    // Digits are written backwards from the end of the buffer. For 0.05 at two places n is 5: this
    // loop writes 5 and then 0, the point follows, and the do loop still writes one 0 for the
    // whole part.
    for (int i = 0; i < decimais; ++i, n /= 10)
        *--p = char('0' + n % 10);
    if (decimais > 0) *--p = '.';
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n);
    if (negativo) *--p = '-';
    b.append(p, fim - p);
}

// Four digits, highest first, from the low 16 bits: 0x41 becomes 0041. Glyph identifiers and
// UTF-16 units both go through here.
void hex4(QByteArray& b, unsigned v) {
    static const char digitos[] = "0123456789ABCDEF";
    for (int s = 12; s >= 0; s -= 4)
        b.append(digitos[(v >> s) & 0xf]);
}

// The leading FEFF marks a PDF text string as big-endian UTF-16. The hexadecimal form needs no
// escaping of parentheses or backslashes, and a surrogate pair simply passes as its two units.
QByteArray textoPdf(const QString& s) {
    QByteArray r("<FEFF");
    for (QChar c : s)
        hex4(r, c.unicode());
    r.append('>');
    return r;
}

// Glyph advances in thousandths of the em, as the PDF W array wants them.
void larguras(QByteArray& b, const FaceTrueType& f, const std::vector<quint16>& glifos, int primeiro) {
    // A W entry is a first identifier followed by the widths of consecutive ones, so `glifos` must
    // be in identifier order. An advance of 1229 in an em of 2048 units gives 600.098.
    b.append(QByteArray::number(primeiro)).append(" [");
    for (quint16 g : glifos) {
        num(b, f.Avanco(g) * 1000.0 / f.UnidadesEm(), 3);
        b.append(' ');
    }
    b.append(']');
}

// The index in `unicodes` is the glyph identifier used in the page streams; the map lets a reader
// search and copy the text. A zero entry is a glyph with no character of its own, such as a
// component, and is left out.
QByteArray toUnicode(const std::vector<char16_t>& unicodes) {
    QByteArray b("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                 "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                 "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    std::vector<std::pair<unsigned, char16_t>> pares;
    for (size_t i = 0; i < unicodes.size(); ++i)
        if (unicodes[i]) pares.emplace_back(unsigned(i), unicodes[i]);
    // A bfchar block may hold at most 100 pairs, so 230 pairs go out as blocks of 100, 100 and 30.
    for (size_t i = 0; i < pares.size(); i += 100) {
        const size_t n = std::min<size_t>(100, pares.size() - i);
        b.append(QByteArray::number(qulonglong(n))).append(" beginbfchar\n");
        for (size_t j = i; j < i + n; ++j) {
            b.append('<');
            hex4(b, pares[j].first);
            b.append("> <");
            hex4(b, pares[j].second);
            b.append(">\n");
        }
        b.append("endbfchar\n");
    }
    b.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return b;
}

// What the base subset of a face gives every document: its widths and its compressed ToUnicode map.
struct BaseFace {
    QByteArray larguras;
    QByteArray toUnicode;
};

// The face pointer can serve as key because loaded faces are never destroyed. The reference stays
// valid after the lock is released: entries are never erased, and an unordered_map does not move
// its elements when it grows. The lock is held while an entry is built, so two threads cannot
// build the same one.
const BaseFace& baseDe(const FaceTrueType* f) {
    static QMutex trava;
    static auto* bases = new std::unordered_map<const FaceTrueType*, BaseFace>;
    QMutexLocker l(&trava);
    auto it = bases->find(f);
    if (it != bases->end()) return it->second;
    BaseFace b;
    larguras(b.larguras, *f, f->Base(), 0);
    b.toUnicode = ComprimeFlate(toUnicode(f->UnicodeBase()));
    return bases->emplace(f, std::move(b)).first->second;
}

// A face as one document uses it: glyphs outside the base subset get the identifiers after it.
struct FonteDoc {
    const FaceTrueType* face = nullptr;
    QByteArray recurso; // "/F1"
    std::vector<quint16> extras;
    std::vector<char16_t> unicodeExtras;
    std::unordered_map<quint16, int> cidExtra;

    // Gives the identifier to write for glyph `g`. A base glyph keeps its position in the base
    // subset; any other is numbered after it by first use, so with 200 base glyphs the first extra
    // is 200 and the next 201. The character is recorded only on that first use: a glyph shared by
    // two characters is copied from the PDF as the first one.
    int cid(quint16 g, char16_t c) {
        const int b = face->NaBase(g);
        if (b >= 0) return b;
        auto it = cidExtra.find(g);
        if (it != cidExtra.end()) return it->second;
        const int id = int(face->Base().size() + extras.size());
        extras.push_back(g);
        unicodeExtras.push_back(c);
        cidExtra.emplace(g, id);
        return id;
    }
};

} // namespace

struct EscritorPdf::Motor : QPaintEngine {
    int resolucao;
    QString titulo, criador;
    bool falhou = false;
    QByteArray saida;
    // Numbers 1 to 4 are reserved for the catalog, the page tree, the document information and the
    // shared resources, so that pages can refer to 2 and 4 before those objects exist. Slot 0 is
    // the free entry that heads the cross-reference table.
    std::vector<qsizetype> offsets{0, 0, 0, 0, 0}; // object n at offsets[n]; 1-4 written at the end
    std::vector<int> paginas;                      // page objects
    QByteArray conteudo;
    std::vector<std::unique_ptr<FonteDoc>> fontes;

    // Painter state
    QPen caneta;
    QBrush pincel;
    QTransform matriz;
    bool clipDesejado = false;
    // Bounding rectangle of the painter's clip, already in device coordinates.
    QRectF clip;
    // What the page stream has set (reset by Q)
    bool clipAtivo = false;
    QRectF clipEmitido;
    // The colours mean nothing until their flags are set. Likewise the -1 values and the null font
    // below match no real setting, so the first use on a page always emits the operator.
    QRgb traco = 0, preenchimento = 0;
    bool temTraco = false, temPreenchimento = false;
    double larguraTraco = -1;
    QByteArray tracejado;
    int ponta = -1, juncao = -1;
    const FonteDoc* fonteAtual = nullptr;
    double tamanhoAtual = -1;

    // AllFeatures tells QPainter not to emulate anything, so transforms, clips and brushes arrive
    // here as they are. The first page is opened at once; NovaFolha is needed only from the second
    // on.
    Motor(int res, QString t, QString c)
        : QPaintEngine(AllFeatures), resolucao(res), titulo(std::move(t)), criador(std::move(c)) {
        saida.reserve(64 * 1024);
        // The four bytes above 127 in the second line tell transfer tools that the file is binary.
        saida.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        iniciaPagina();
    }

    Type type() const override { return User; }
    bool begin(QPaintDevice*) override { return true; }
    // Reached when the painter ends. The last page must be closed first, because the page tree
    // written by finaliza lists the pages closed so far.
    bool end() override {
        fechaPagina();
        finaliza();
        return true;
    }

    // Takes the next number and records the current end of the output as its position. The caller
    // must therefore write the object before anything else is appended, or the cross-reference
    // table would point to the wrong bytes.
    int novoObjeto() {
        offsets.push_back(saida.size());
        return int(offsets.size() - 1);
    }
    // For the reserved numbers: the position is filled in when the object is finally written.
    void abreObjeto(int n) {
        offsets[size_t(n)] = saida.size();
        saida.append(QByteArray::number(n)).append(" 0 obj\n");
    }
    int objeto(const QByteArray& corpo) {
        const int n = novoObjeto();
        saida.append(QByteArray::number(n)).append(" 0 obj\n").append(corpo).append("\nendobj\n");
        return n;
    }
    // Expects data that is already compressed, as /Length is the size of the bytes stored. `extra`
    // adds entries to the dictionary and has to begin with a space.
    int stream(const QByteArray& comprimido, const QByteArray& extra = {}) {
        const int n = novoObjeto();
        saida.append(QByteArray::number(n)).append(" 0 obj\n<< /Length ");
        saida.append(QByteArray::number(comprimido.size())).append(" /Filter /FlateDecode");
        saida.append(extra).append(" >>\nstream\n").append(comprimido).append("\nendstream\nendobj\n");
        return n;
    }

    // The cm matrix lets the rest of the page use device pixels with y growing downwards. At 600
    // dpi the scale is 0.12, so a y of 7000 lands 840 points below the top, at 842 - 840 = 2. Six
    // places are kept because the factor multiplies coordinates in the thousands, where a coarser
    // rounding would shift the drawing.
    void iniciaPagina() {
        conteudo.clear();
        conteudo.reserve(64 * 1024);
        num(conteudo, 72.0 / resolucao, 6);
        conteudo.append(" 0 0 ");
        num(conteudo, -72.0 / resolucao, 6);
        conteudo.append(" 0 ").append(QByteArray::number(AlturaA4)).append(" cm\n");
        esqueceEstado();
        clipAtivo = false;
    }
    // Called whenever the graphics state of the stream goes back to an earlier one, at a page
    // start or after Q. The remembered settings no longer hold then, and keeping them would
    // suppress operators that are needed.
    void esqueceEstado() {
        temTraco = temPreenchimento = false;
        larguraTraco = -1;
        tracejado.clear();
        ponta = juncao = -1;
        fonteAtual = nullptr;
        tamanhoAtual = -1;
    }
    // A q left open by the clip is closed before compression, since q and Q must balance within a
    // page's content.
    void fechaPagina() {
        if (clipAtivo) conteudo.append("Q\n");
        clipAtivo = false;
        // Page streams are made for every document: the fastest level (they grow about a tenth).
        const int c = stream(ComprimeFlate(conteudo, NivelPaginas));
        // The content stream comes first because the page refers to it by number. Pages all point
        // to object 4 for their fonts, so a font first used on a later page needs no change to
        // earlier ones.
        const int p = novoObjeto();
        saida.append(QByteArray::number(p)).append(" 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
        saida.append(QByteArray::number(LarguraA4)).append(' ').append(QByteArray::number(AlturaA4));
        saida.append("] /Resources 4 0 R /Contents ")
            .append(QByteArray::number(c))
            .append(" 0 R >>\nendobj\n");
        paginas.push_back(p);
    }
    void novaPagina() {
        fechaPagina();
        iniciaPagina();
    }

    // Writes the objects of one font, each before the one that refers to it: font file,
    // descriptor, CID font, Unicode map and the Type0 font that pages select. Returns its entry
    // for the resource dictionary, such as "/F1 12 0 R ".
    QByteArray escreveFonte(const FonteDoc& f) {
        const FaceTrueType& face = *f.face;
        const BaseFace& base = baseDe(f.face);
        const double escala = 1000.0 / face.UnidadesEm();
        QByteArray fonteArquivo, uni, w = "/W [";
        w.append(base.larguras);
        int tamanho = face.TamanhoBase();
        if (f.extras.empty()) {
            fonteArquivo = face.BaseComprimida();
            uni = base.toUnicode;
        } else {
            // Rare: text outside the base set. This document's own subset: base, extras, their components.
            std::vector<quint16> glifos = face.Base();
            glifos.insert(glifos.end(), f.extras.begin(), f.extras.end());
            // One mark per possible glyph number, so a component shared by several glyphs enters
            // the subset once.
            std::vector<char> tem(65536, 0);
            for (quint16 g : glifos)
                tem[g] = 1;
            // Walks by index because the list grows inside the loop: components are appended and
            // visited in turn, which resolves composites made of composites. Base glyphs are
            // skipped, as their components are already in the base. New components go after the
            // extras, so the positions of the extras still equal the identifiers given out by
            // FonteDoc::cid.
            for (size_t i = face.Base().size(); i < glifos.size(); ++i)
                for (quint16 c : face.Componentes(glifos[i]))
                    if (!tem[c]) tem[c] = 1, glifos.push_back(c);
            const QByteArray sub = face.Subconjunto(glifos);
            tamanho = int(sub.size());
            fonteArquivo = ComprimeFlate(sub);
            // Components added above get neither a character nor a width here, as no text refers
            // to them by identifier.
            std::vector<char16_t> unicodes = face.UnicodeBase();
            unicodes.insert(unicodes.end(), f.unicodeExtras.begin(), f.unicodeExtras.end());
            uni = ComprimeFlate(toUnicode(unicodes));
            // A second run in the W array, starting at the first identifier after the base.
            w.append(' ');
            larguras(w, face, f.extras, int(face.Base().size()));
        }
        w.append(']');
        // A subset font's name carries a tag of six capital letters and a plus sign.
        const QByteArray nome =
            "/" + QByteArray(f.extras.empty() ? "TXBASE+" : "TXDOCA+") + face.nome.toLatin1();
        // /Length1 is the size of the font program before compression.
        const int arquivo = stream(fonteArquivo, " /Length1 " + QByteArray::number(tamanho));
        QByteArray d =
            "<< /Type /FontDescriptor /FontName " + nome + " /Flags " + QByteArray("6") + " /FontBBox [";
        // Font units are scaled to thousandths of the em, the unit of a descriptor: with 2048
        // units, 1900 becomes 928.
        for (int v : {face.xMin, face.yMin, face.xMax, face.yMax}) {
            num(d, v * escala, 0);
            d.append(' ');
        }
        d.append("] /ItalicAngle 0 /Ascent ");
        num(d, face.ascendente * escala, 0);
        d.append(" /Descent ");
        num(d, face.descendente * escala, 0);
        d.append(" /CapHeight ");
        num(d, face.ascendente * escala, 0);
        d.append(" /StemV ").append(face.negrito ? "120" : "80");
        d.append(" /FontFile2 ").append(QByteArray::number(arquivo)).append(" 0 R >>");
        const int descritor = objeto(d);
        // Identity-H makes each four-digit code in the text an identifier, and the Identity map
        // makes that identifier the glyph index in the embedded file. This is why the order of the
        // subset must match the numbering in FonteDoc::cid.
        const int cid = objeto("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + nome +
                               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                               " /FontDescriptor " +
                               QByteArray::number(descritor) + " 0 R " + w + " /CIDToGIDMap /Identity >>");
        const int mapa = stream(uni);
        const int tipo0 = objeto("<< /Type /Font /Subtype /Type0 /BaseFont " + nome +
                                 " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cid) +
                                 " 0 R] /ToUnicode " + QByteArray::number(mapa) + " 0 R >>");
        return f.recurso + ' ' + QByteArray::number(tipo0) + " 0 R ";
    }

    // Fonts are written first because the resource dictionary needs the numbers of their objects.
    void finaliza() {
        QByteArray recursos = "<< /ProcSet [/PDF /Text] /Font << ";
        for (const auto& f : fontes)
            recursos += escreveFonte(*f);
        recursos += ">> >>";
        abreObjeto(4);
        saida.append(recursos).append("\nendobj\n");
        abreObjeto(1);
        saida.append("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        abreObjeto(2);
        saida.append("<< /Type /Pages /Count ").append(QByteArray::number(qulonglong(paginas.size())));
        saida.append(" /Kids [");
        for (int p : paginas)
            saida.append(QByteArray::number(p)).append(" 0 R ");
        saida.append("] >>\nendobj\n");
        abreObjeto(3);
        saida.append("<< /Title ").append(textoPdf(titulo)).append(" /Creator ").append(textoPdf(criador));
        saida.append(" /Producer ").append(textoPdf(criador)).append(" /CreationDate (D:");
        saida.append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1());
        saida.append("Z) >>\nendobj\n");
        // Taken before the table is appended: startxref must give the position of the word xref
        // itself.
        const qsizetype xref = saida.size();
        saida.append("xref\n0 ").append(QByteArray::number(qulonglong(offsets.size())));
        saida.append("\n0000000000 65535 f \n");
        char linha[24];
        // Entries must be exactly 20 bytes long, since readers find object n by multiplication.
        // Position 1234 gives 0000001234, a space, 00000, a space, n, a space and the line feed.
        for (size_t i = 1; i < offsets.size(); ++i) {
            std::snprintf(linha, sizeof linha, "%010lld 00000 n \n", static_cast<long long>(offsets[i]));
            saida.append(linha, 20);
        }
        saida.append("trailer\n<< /Size ").append(QByteArray::number(qulonglong(offsets.size())));
        saida.append(" /Root 1 0 R /Info 3 0 R >>\nstartxref\n").append(QByteArray::number(xref));
        saida.append("\n%%EOF\n");
    }

    // ---- state ----
    void updateState(const QPaintEngineState& s) override {
        // Only copies of what changed are kept; nothing reaches the page until something is drawn.
        const DirtyFlags f = s.state();
        if (f & DirtyPen) caneta = s.pen();
        if (f & DirtyBrush) pincel = s.brush();
        // Read before the clip, which is mapped below with this same transform.
        if (f & DirtyTransform) matriz = s.transform();
        if (f & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            // When only the enabled flag changes, the last rectangle is kept, so a clip switched
            // off and on again returns unchanged.
            clipDesejado = s.isClipEnabled() && s.clipOperation() != Qt::NoClip;
            if (clipDesejado) {
                if (f & DirtyClipRegion)
                    clip = matriz.mapRect(QRectF(s.clipRegion().boundingRect()));
                else if (f & DirtyClipPath)
                    clip = matriz.map(s.clipPath()).boundingRect();
            }
        }
    }
    // A PDF clip can only be narrowed, so changing it means returning to the unclipped state with
    // Q and opening a new q. At most one q is open at a time. Nothing is written if the stream
    // already has the wanted clip.
    void aplicaClip() {
        if (clipAtivo == clipDesejado && (!clipAtivo || clip == clipEmitido)) return;
        if (clipAtivo) {
            conteudo.append("Q\n");
            esqueceEstado();
            clipAtivo = false;
        }
        if (clipDesejado) {
            conteudo.append("q ");
            retangulo(clip);
            conteudo.append("W n\n");
            clipAtivo = true;
            clipEmitido = clip;
        }
    }
    // RG sets the stroke colour and rg the fill colour, in components from 0 to 1: 255 gives 1 and
    // 128 gives 0.502.
    void cor(QRgb c, bool traco_) {
        num(conteudo, qRed(c) / 255.0, 3);
        conteudo.append(' ');
        num(conteudo, qGreen(c) / 255.0, 3);
        conteudo.append(' ');
        num(conteudo, qBlue(c) / 255.0, 3);
        conteudo.append(traco_ ? " RG\n" : " rg\n");
    }
    // Serves both brushes and text. The two share the fill colour of the stream, so they must both
    // go through this comparison.
    void preenche(const QColor& c) {
        const QRgb v = c.rgb();
        if (!temPreenchimento || preenchimento != v) {
            cor(v, false);
            preenchimento = v;
            temPreenchimento = true;
        }
    }
    void usaCaneta() {
        const QRgb v = caneta.color().rgb();
        if (!temTraco || traco != v) {
            cor(v, true);
            traco = v;
            temTraco = true;
        }
        // A zero width is the thinnest line the device can draw, in PDF as in a Qt pen.
        const double w = caneta.widthF();
        if (w != larguraTraco) {
            num(conteudo, w);
            conteudo.append(" w\n");
            larguraTraco = w;
        }
        // Qt gives dashes in multiples of the pen width and PDF in absolute lengths: a pattern of
        // 4 and 2 with width 4 becomes "[16 8 ] 0 d". A zero-width pen counts as width 1. A solid
        // line gives the empty array, which also cancels an earlier dash.
        QByteArray d = "[";
        if (caneta.style() != Qt::SolidLine) {
            const double base = w < 0.001 ? 1 : w;
            for (qreal x : caneta.dashPattern()) {
                num(d, std::max(0.0001, x * base), 3);
                d.append(' ');
            }
        }
        d.append("] ");
        num(d, caneta.style() != Qt::SolidLine ? caneta.dashOffset() * w : 0);
        d.append(" d\n");
        if (d != tracejado) {
            conteudo.append(d);
            tracejado = d;
        }
        // PDF numbers the caps 0 flat, 1 round and 2 square, and the joins below 0 miter, 1 round
        // and 2 bevel.
        const int p = caneta.capStyle() == Qt::FlatCap ? 0 : caneta.capStyle() == Qt::RoundCap ? 1 : 2;
        if (p != ponta) {
            conteudo.append(QByteArray::number(p)).append(" J\n");
            ponta = p;
        }
        const int j = caneta.joinStyle() == Qt::MiterJoin || caneta.joinStyle() == Qt::SvgMiterJoin ? 0
                      : caneta.joinStyle() == Qt::RoundJoin                                         ? 1
                                                                                                    : 2;
        if (j != juncao) {
            conteudo.append(QByteArray::number(j)).append(" j\n");
            juncao = j;
        }
    }
    bool comTraco() const { return caneta.style() != Qt::NoPen; }
    // Not a plain query: a brush that is neither absent nor solid also marks the document as
    // failed, and the shape is then treated as unfilled.
    bool comPreenchimento() {
        if (pincel.style() == Qt::NoBrush) return false;
        if (pincel.style() != Qt::SolidPattern) falhou = true;
        return pincel.style() == Qt::SolidPattern;
    }
    void ponto(const QPointF& p) {
        const QPointF q = matriz.map(p);
        num(conteudo, q.x());
        conteudo.append(' ');
        num(conteudo, q.y());
        conteudo.append(' ');
    }
    // Writes the rectangle as given; the caller maps it to device coordinates first.
    void retangulo(const QRectF& r) {
        num(conteudo, r.x());
        conteudo.append(' ');
        num(conteudo, r.y());
        conteudo.append(' ');
        num(conteudo, r.width());
        conteudo.append(' ');
        num(conteudo, r.height());
        conteudo.append(" re ");
    }
    // The clip has to come first: changing it may write Q, which would discard a colour or pen set
    // just before. With `fechado` false the brush is not even looked at, so an unusual brush does
    // not fail a plain line.
    void prepara(bool fechado) {
        aplicaClip();
        if (fechado && comPreenchimento()) preenche(pincel.color());
        if (comTraco()) usaCaneta();
    }

    // ---- drawing ----
    void drawRects(const QRectF* r, int n) override {
        prepara(true);
        const bool t = comTraco(), p = comPreenchimento();
        for (int i = 0; i < n; ++i) {
            // Up to a scale, a rectangle stays a rectangle. Under rotation or shear its corners
            // are mapped here and drawn as a closed polygon, hence the false that stops a second
            // mapping.
            if (matriz.type() <= QTransform::TxScale) {
                retangulo(matriz.mapRect(r[i]));
            } else {
                const QPolygonF q = matriz.map(QPolygonF(r[i]));
                poligono(q.constData(), int(q.size()), true, false);
            }
        }
        // The rectangles form one path painted once: B fills and strokes, S strokes, f fills. With
        // neither pen nor brush, n is still needed to end the path.
        conteudo.append(t && p ? "B\n" : t ? "S\n" : p ? "f\n" : "n\n");
    }
    void drawRects(const QRect* r, int n) override {
        for (int i = 0; i < n; ++i) {
            const QRectF f(r[i]);
            drawRects(&f, 1);
        }
    }
    void drawLines(const QLineF* l, int n) override {
        if (!comTraco()) return;
        prepara(false);
        for (int i = 0; i < n; ++i) {
            ponto(l[i].p1());
            conteudo.append("m ");
            ponto(l[i].p2());
            conteudo.append("l ");
        }
        // Each m starts a new subpath, so separate lines can share one stroke operator.
        conteudo.append("S\n");
    }
    void drawLines(const QLine* l, int n) override {
        for (int i = 0; i < n; ++i) {
            const QLineF f(l[i]);
            drawLines(&f, 1);
        }
    }
    // Points already in device coordinates when `mapeados`.
    void poligono(const QPointF* pts, int n, bool fecha, bool mapeia) {
        for (int i = 0; i < n; ++i) {
            const QPointF q = mapeia ? matriz.map(pts[i]) : pts[i];
            num(conteudo, q.x());
            conteudo.append(' ');
            num(conteudo, q.y());
            conteudo.append(i == 0 ? " m " : " l ");
        }
        if (fecha) conteudo.append("h ");
    }
    // A polyline is neither closed nor filled. The starred operators fill by the even-odd rule;
    // the other modes use the nonzero winding rule.
    void drawPolygon(const QPointF* pts, int n, PolygonDrawMode modo) override {
        const bool fechado = modo != PolylineMode;
        prepara(fechado);
        const bool t = comTraco(), p = fechado && comPreenchimento();
        poligono(pts, n, fechado, true);
        const bool par = modo == OddEvenMode;
        conteudo.append(t && p ? (par ? "B*\n" : "B\n") : t ? "S\n" : p ? (par ? "f*\n" : "f\n") : "n\n");
    }
    void drawPath(const QPainterPath& caminho) override {
        prepara(true);
        const bool t = comTraco(), p = comPreenchimento();
        for (int i = 0; i < caminho.elementCount(); ++i) {
            const QPainterPath::Element e = caminho.elementAt(i);
            if (e.isMoveTo()) {
                ponto(e);
                conteudo.append("m ");
            } else if (e.isLineTo()) {
                ponto(e);
                conteudo.append("l ");
            } else if (e.isCurveTo() && i + 2 < caminho.elementCount()) {
                // Qt stores a cubic curve as three elements, two control points and the end point,
                // which is what c takes. The index skips the two already used.
                ponto(e);
                ponto(caminho.elementAt(i + 1));
                ponto(caminho.elementAt(i + 2));
                conteudo.append("c ");
                i += 2;
            }
        }
        const bool par = caminho.fillRule() == Qt::OddEvenFill;
        conteudo.append(t && p ? (par ? "B*\n" : "B\n") : t ? "S\n" : p ? (par ? "f*\n" : "f\n") : "n\n");
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { falhou = true; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        falhou = true;
    }

    // Fonts are named /F1, /F2 and so on in order of first use. They are held by pointer because
    // `fonteAtual` keeps an address that must survive growth of the vector.
    FonteDoc* fonteDe(const FaceTrueType* face) {
        for (const auto& f : fontes)
            if (f->face == face) return f.get();
        auto f = std::make_unique<FonteDoc>();
        f->face = face;
        f->recurso = "/F" + QByteArray::number(qulonglong(fontes.size() + 1));
        fontes.push_back(std::move(f));
        return fontes.back().get();
    }

    void drawTextItem(const QPointF& p, const QTextItem& ti) override {
        const QFont fonte = ti.font();
        const QString texto = ti.text();
        if (texto.isEmpty()) return;
        // Text is written as one run with the font's own advances, so rotation, scaling,
        // decoration, spacing, kerning or stretching cannot be expressed. QFont enables kerning by
        // default, so a font must have it turned off to be accepted here.
        if (matriz.type() > QTransform::TxTranslate || ti.renderFlags() != QTextItem::RenderFlags() ||
            fonte.underline() || fonte.strikeOut() || fonte.overline() || fonte.letterSpacing() != 0 ||
            fonte.wordSpacing() != 0 || fonte.kerning() || (fonte.stretch() != 0 && fonte.stretch() != 100)) {
            falhou = true;
            return;
        }
        const FaceTrueType* face = FaceTrueType::De(fonte);
        if (!face) {
            falhou = true;
            return;
        }
        FonteDoc* f = fonteDe(face);
        // The whole string is encoded before the page is touched, so a missing character leaves no
        // half-written text in the stream.
        QByteArray glifos;
        glifos.reserve(texto.size() * 4 + 2);
        glifos.append('<');
        for (QChar c : texto) {
            const quint16 g = face->Glifo(c.unicode());
            if (g == 0 || c.isSurrogate()) {
                // Qt would take the character from another face: leave the document to QPdfWriter.
                falhou = true;
                return;
            }
            hex4(glifos, unsigned(f->cid(g, c.unicode())));
        }
        glifos.append("> Tj ET\n");
        aplicaClip();
        // Glyphs are painted with the fill colour, which here takes the colour of the pen.
        preenche(caneta.color());
        // Qt lays text out at whole pixels (a 6.5 pt face at 600 dpi is 54 px); so does QPdfWriter.
        const double tamanho = std::max(
            1, fonte.pointSizeF() > 0 ? qRound(fonte.pointSizeF() * resolucao / 72.0) : fonte.pixelSize());
        conteudo.append("BT ");
        // The font stays selected after ET, so Tf is repeated only when the face or the size
        // changes.
        if (fonteAtual != f || tamanho != tamanhoAtual) {
            conteudo.append(f->recurso).append(' ');
            num(conteudo, tamanho, 3);
            conteudo.append(" Tf ");
            fonteAtual = f;
            tamanhoAtual = tamanho;
        }
        // The text matrix flips y once more. Without it the page's own flip would print the
        // letters upside down.
        conteudo.append("1 0 0 -1 ");
        ponto(p);
        conteudo.append("Tm ").append(glifos);
    }
};

EscritorPdf::EscritorPdf(int resolucao, const QString& titulo, const QString& criador)
    : m(std::make_unique<Motor>(resolucao, titulo, criador)) {}

// Defined here because destroying the unique_ptr needs the complete Motor, which the header only
// declares.
EscritorPdf::~EscritorPdf() = default;

QPaintEngine* EscritorPdf::paintEngine() const {
    return m.get();
}

// The painter's pen, brush, transform and clip carry over. Only the record of what the stream has
// set is cleared, so the next drawing writes them again.
void EscritorPdf::NovaFolha() {
    m->novaPagina();
}

bool EscritorPdf::Falhou() const {
    return m->falhou;
}

QByteArray EscritorPdf::Pdf() const {
    return m->saida;
}

// QPainter takes the size and resolution of the page from here. At 600 dpi it is 4958 by 7017
// pixels, rounded from 4958.33 and 7016.67.
int EscritorPdf::metric(PaintDeviceMetric q) const {
    const int r = m->resolucao;
    switch (q) {
    case PdmWidth:
        return qRound(LarguraA4 * r / 72.0);
    case PdmHeight:
        return qRound(AlturaA4 * r / 72.0);
    case PdmWidthMM:
        return 210;
    case PdmHeightMM:
        return 297;
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return r;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // Qt expects the ratio multiplied by its fixed scale; for a ratio of 1 that is the scale
        // itself.
        return int(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(q);
    }
}

} // namespace tarvix::danfe
