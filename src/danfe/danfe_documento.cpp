/*
 * Lays out an electronic invoice as A4 sheets of boxed fields and paints them with QPainter on a
 * paint device. Diagrama measures the texts for one device and fills the layout state: wrapped
 * items, wrapped additional data and a list of sheets with their item and line ranges. The
 * painting methods are const and read that state, moving a y position in millimetres down the
 * sheet. Positions become device units through one factor k, and the heights reserved by the
 * pagination have to equal those the painting uses. Diagrama must therefore run before Folhas and
 * PintaFolha; Imprime does both steps itself.
 */
#include "danfe/danfe_documento.h"

#include "danfe/codigo_barras.h"
#include "danfe/danfe_formato.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMutex>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace tarvix::danfe {

// Family used for measuring and drawing, found once per process and kept in a static. It looks at
// the installed fonts first, then registers font files by path, then falls back to another family.
// QFontDatabase needs a QGuiApplication, so the first call has to come after one exists.
QString FamiliaFonteDanfe() {
    static QMutex trava;
    static QString familia;
    // The lock covers the whole search, so of two threads arriving together the second waits and
    // then finds familia filled, instead of registering the files again.
    QMutexLocker l(&trava);
    if (!familia.isEmpty()) return familia;
    const QString liberation = QStringLiteral("Liberation Serif");
    if (QFontDatabase::families().contains(liberation)) return familia = liberation;
    // fontconfig may not list it (Windows, trimmed containers): try the files themselves.
    static const char* const caminhos[] = {
        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
    };
    for (const char* c : caminhos)
        if (QFile::exists(QString::fromLatin1(c))) QFontDatabase::addApplicationFont(QString::fromLatin1(c));
    // Asks again instead of relying on the result of addApplicationFont: what counts is whether
    // the family can now be found by name.
    if (QFontDatabase::families().contains(liberation)) return familia = liberation;
    // The fallback is cached as well, so a font installed later goes unnoticed until the process
    // restarts.
    return familia = QStringLiteral("Times New Roman");
}

namespace {

// Geometry in millimetres.
constexpr double AlturaCampo = 8.5;
constexpr double AlturaTitulo = 4.2;
// Two field rows of 8.5: the receipt text above, date and signature below.
constexpr double AlturaCanhoto = 17.0;
constexpr double EspacoCanhoto = 4.5; // tear line between the stub and the body
constexpr double AlturaQuadroEmitente = 39.2;
// 39.2 + 2 * 8.5 = 56.2 mm. Besides the issuer box it counts the two field rows under it.
// pintaCabecalho must advance y by exactly this much, because the pagination reserves it on each
// sheet.
constexpr double AlturaCabecalho = AlturaQuadroEmitente + 2 * AlturaCampo;
constexpr double LarguraEmitente = 82.0;
constexpr double LarguraQuadroDanfe = 35.0;
// Leaves 1.5 mm above and below the bars. What remains of the issuer box height, 39.2 - 13 - 8.5 =
// 17.7 mm, goes to the box under the access key.
constexpr double AlturaLinhaBarras = 13.0;
constexpr double AlturaBarras = 10.0;
constexpr double ModuloBarras = 0.254; // whole printer dots at 300/600 dpi
// Ten modules of 0.254 mm, kept blank on both sides of the bars so that a reader can tell where
// they start and end.
constexpr double ZonaQuieta = 2.54;
constexpr double AlturaCabecalhoColunas = 6.0;
// Wanted height of the additional data box on sheet 1. paginacao goes below it when the other
// blocks leave too little room, and above it when the items leave space.
constexpr double AlturaInfMinima = 30.7;
constexpr double FolgaCelula = 0.6;
constexpr double FolgaItem = 0.5;
constexpr int DuplicatasPorLinha = 6;
// With six per row the grid shows 24 instalments. diagramaInf uses the same product to decide
// where the text list takes over, so the two stay in step.
constexpr int LinhasDuplicatasMax = 4;
// The legal additional data fill about one sheet; past ten sheets of it the text is cut.
constexpr int FolhasInfMax = 10;
// Lines a wrapped field shows unless its caller says otherwise.
constexpr int LinhasTextoMax = 12;

// Points
constexpr double FonteRotulo = 6.0;
constexpr double FonteTituloBloco = 6.5;
constexpr double FonteColuna = 5.5;
constexpr double FonteItem = 6.5;
constexpr double FonteInf = 7.0;
constexpr double FonteCampoMin = 7.0; // about 17 characters per inch

enum Alinha { Esquerda, Centro, Direita };

// One column of the products table. Just one entry of Colunas may have width 0: diagrama gives the
// whole remainder to such a column, so two of them would overrun the body.
struct Coluna {
    const char* titulo;
    double largura; // 0: takes what is left
    Alinha alinha;
};

// The required columns in their legal order, plus discount and IPI.
const Coluna Colunas[] = {
    {"CÓDIGO PRODUTO", 14, Centro}, {"DESCRIÇÃO DO PRODUTO / SERVIÇO", 0, Esquerda},
    {"NCM/SH", 10.5, Centro},       {"O/CST", 7, Centro},
    {"CFOP", 6.5, Centro},          {"UN", 7, Centro},
    {"QUANT.", 13, Direita},        {"VALOR UNIT.", 15.5, Direita},
    {"VALOR TOTAL", 14, Direita},   {"VALOR DESC.", 11, Direita},
    {"B.CÁLC. ICMS", 13, Direita},  {"VALOR ICMS", 11, Direita},
    {"VALOR IPI", 10, Direita},     {"ALÍQ. ICMS", 6.5, Direita},
    {"ALÍQ. IPI", 6.5, Direita},
};
constexpr int NumColunas = int(sizeof(Colunas) / sizeof(Colunas[0]));
// Indices into Colunas, largurasCol and ItemDiagramado::col. The order must follow the table above
// entry by entry; a column inserted in one place and not in the other puts values under the wrong
// captions without a compile error.
enum {
    CCodigo,
    CDescricao,
    CNcm,
    CCst,
    CCfop,
    CUn,
    CQuant,
    CVUnit,
    CVTotal,
    CVDesc,
    CBc,
    CVIcms,
    CVIpi,
    CAIcms,
    CAIpi
};

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Ends a text that was cut.
constexpr QChar MarcaCorte(0x2026);

// The first n code units of s (never half a surrogate pair) and the mark.
QString cortaComMarca(const QString& s, qsizetype n) {
    // If the last unit kept would be the first half of a pair, it goes too. Cutting at 3 a text
    // whose third and fourth units form one character leaves two units and the mark.
    if (n > 0 && n < s.size() && s[n - 1].isHighSurrogate()) --n;
    return s.left(n) + MarcaCorte;
}

// Keeps at most `maximo` lines, the last one marked when any was dropped.
void limitaLinhas(QStringList& linhas, int maximo) {
    if (linhas.size() <= maximo) return;
    // With five lines and maximo 3, the third line gets the mark and the last two go. With maximo
    // 0 the list ends up empty, which is why last() is guarded below.
    linhas.resize(maximo);
    // A line that already ends in the mark, coming from cortaComMarca, does not get a second one.
    if (!linhas.isEmpty() && !linhas.last().endsWith(MarcaCorte)) linhas.last() += MarcaCorte;
}

// A word, or a piece of one too long for its line, with its width in millimetres. As the width is
// stored, the same words can be broken again for another measure without measuring them anew, as
// paginacao does with the additional data.
struct Palavra {
    QString texto;
    double largura = 0;
    bool novaLinha = false; // starts a paragraph
};

// Refers to words by index, so it holds for the vector it was made from and has to be rebuilt when
// words in or before its range are removed.
struct Linha {
    int de = 0, ate = 0; // words [de, ate)
};

// Greedy line breaking; words wider than the line were already cut when the words were made.
std::vector<Linha> quebra(const std::vector<Palavra>& ps, int inicio, double largura, double espaco) {
    std::vector<Linha> r;
    int i = inicio;
    const int n = int(ps.size());
    while (i < n) {
        // The first word is taken without a width test, so i advances in each round even if that
        // word is wider than the line.
        Linha l{i, i + 1};
        double w = ps[size_t(i)].largura;
        int j = i + 1;
        // Words of 10, 15 and 20 mm with a 2 mm blank in a 30 mm line: 10 + 2 + 15 = 27 fits, 27 +
        // 2 + 20 = 49 does not, so the lines are [0, 2) and [2, 3). A word flagged novaLinha ends
        // the line even where it would fit.
        while (j < n && !ps[size_t(j)].novaLinha && w + espaco + ps[size_t(j)].largura <= largura) {
            w += espaco + ps[size_t(j)].largura;
            ++j;
        }
        l.ate = j;
        r.push_back(l);
        i = j;
    }
    return r;
}

// A line holds at least one word, so reading the word at de first is valid. Runs of blanks in the
// source text come out as one space.
QString juntaLinha(const std::vector<Palavra>& ps, const Linha& l) {
    QString s = ps[size_t(l.de)].texto;
    for (int i = l.de + 1; i < l.ate; ++i) {
        s += QLatin1Char(' ');
        s += ps[size_t(i)].texto;
    }
    return s;
}

// One product row ready to paint. Code and description are lists of wrapped lines; the other
// columns are single strings in col, whose entries for CCodigo and CDescricao stay empty. The
// height is stored so that pagination and painting use the same value.
struct ItemDiagramado {
    QStringList codigo;
    QStringList descricao;   // description, then infAdProd and the detail lines
    int linhasDescricao = 0; // how many of `descricao` are the description itself
    bool tributavel = false; // second line with the taxable unit
    QString col[NumColunas];
    QString un2, quant2, vunit2;
    double altura = 0;
};

// One sheet, described by ranges instead of copies. The ranges are half-open and the item range of
// a sheet starts where that of the sheet before ended, so no row is lost or painted twice.
struct Folha {
    bool primeira = false;
    int itemDe = 0, itemAte = 0;
    bool temProdutos = true;
    double alturaProdutos = 0; // box below the column header
    // Additional data: on sheet 1 the box of the dados adicionais block, later a continuation box.
    double alturaInf = 0;
    int infDe = 0, infAte = 0; // lines of m_linhasInf1 (sheet 1) or m_linhasCont (others)
    bool continuacaoInf = false;
};

// rotulo is a bare pointer and must outlive the call; the callers pass literals.
struct Cel {
    const char* rotulo;
    double largura; // mm at the legal 205.7 mm body; scaled to ours; the last one takes the rest
    QString valor;
    Alinha alinha = Esquerda;
    bool negrito = false;
};

// Text of the grey mark across the sheet: one large line and smaller ones below it.
struct Marca {
    QString principal;
    QStringList secundarias;
};

} // namespace

// Input, layout result and font cache in one place. The helpers take and return millimetres and
// convert with k; avanco and the cached advances are the exception and stay in device units.
struct DocumentoDanfe::Impl {
    NotaDanfe nota;
    OpcoesDanfe op;
    QString familia;
    // Not owned. Metrics for a font size not met before are created against it, also while
    // painting, so the device has to stay alive until the last sheet is painted.
    const QPaintDevice* dev = nullptr;
    double k = 1; // device units per millimetre

    double x0 = 0, y0 = 0, W = 0, H = 0; // body
    double largurasCol[NumColunas] = {};

    // A font with its metrics and the advances seen so far. The tables are filled on demand from
    // const methods, hence the mutable members; painting one document from two threads at once
    // would race on them.
    struct Fonte {
        QFont fonte;
        QFontMetricsF metricas;
        // Advances of the Latin characters in device units, measured once (no shaping, no kerning: the
        // sum is what drawText lays down).
        mutable std::array<float, 0x250> avancos;
        mutable std::unordered_map<char32_t, double> outrosAvancos;
        mutable double menorAvanco = -1; // of the printable ASCII, blank included
    };
    // The entries are held by pointer so that the references fonte returns stay valid when further
    // sizes make the map rehash.
    mutable std::unordered_map<int, std::unique_ptr<Fonte>> fontes;

    std::vector<ItemDiagramado> itens;
    std::vector<Palavra> palavrasInf;
    // This list and linhasCont both index palavrasInf. The first is broken for the narrow box of
    // sheet 1, the second for the full width and just for the words sheet 1 does not show.
    std::vector<Linha> linhasInf1;
    std::vector<Linha> linhasCont;
    std::vector<Folha> folhas;
    int linhasDuplicatas = 0;
    bool linhaFatura = false;
    CodigoBarras barras, barrasContingencia;
    QString dadosContingencia;
    Marca marca;
    bool temMarca = false;

    // ---- fonts and measuring ----
    const Fonte& fonte(double pt, bool negrito) const {
        // Size in hundredths of a point, doubled, plus one for bold: 6.5 pt gives 1300 regular and
        // 1301 bold. Computed sizes that differ by rounding noise fall on the same key.
        const int chave = int(std::lround(pt * 100)) * 2 + (negrito ? 1 : 0);
        auto it = fontes.find(chave);
        if (it != fontes.end()) return *it->second;
        QFont f(familia);
        f.setPointSizeF(pt);
        f.setBold(negrito);
        // Without hinting, kerning and shaping the width of a text is the sum of its characters'
        // advances. The cached sums in largura depend on these settings.
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setKerning(false);
        f.setStyleStrategy(QFont::PreferNoShaping);
        auto novo =
            std::make_unique<Fonte>(Fonte{f, QFontMetricsF(f, const_cast<QPaintDevice*>(dev)), {}, {}, -1});
        // A negative advance stands for not yet measured, as zero can be a real width.
        novo->avancos.fill(-1.0f);
        const Fonte& r = *novo;
        fontes.emplace(chave, std::move(novo));
        return r;
    }
    double largura(const QString& s, const Fonte& f) const {
        double w = 0;
        for (QChar c : s) {
            const ushort u = c.unicode();
            // One character past the table and the whole text is measured by Qt. The cut mark
            // U+2026 is such a character, so texts that carry it take this way.
            if (u >= f.avancos.size()) return f.metricas.horizontalAdvance(s) / k;
            float& a = f.avancos[u];
            if (a < 0) a = float(f.metricas.horizontalAdvance(c));
            w += a;
        }
        return w / k;
    }
    // Advance of the character at s[i] in device units; a surrogate pair is one character of `passo` 2.
    double avanco(const QString& s, qsizetype i, qsizetype& passo, const Fonte& f) const {
        const QChar c = s[i];
        // A surrogate without its partner counts as a single character, so the caller still moves
        // forward by one.
        passo = c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t u = passo == 2 ? QChar::surrogateToUcs4(c, s[i + 1]) : char32_t(c.unicode());
        if (u < f.avancos.size()) {
            float& a = f.avancos[u];
            if (a < 0) a = float(f.metricas.horizontalAdvance(c));
            return a;
        }
        // Outside the table the advance is kept by code point, so a long text in another script
        // measures a repeated character once.
        const auto it = f.outrosAvancos.find(u);
        if (it != f.outrosAvancos.end()) return it->second;
        const double a = f.metricas.horizontalAdvance(s.mid(i, passo));
        f.outrosAvancos.emplace(u, a);
        return a;
    }
    // Most characters that `linhas` lines of width w can show: no line holds more than w divided by the
    // narrowest advance. Text beyond that can never be seen and is not worth measuring.
    qsizetype capacidade(const Fonte& f, double w, int linhas) const {
        // Worked out once per font. The lower bound of 1e-3 keeps the division below from being by
        // zero if a font reports empty advances.
        if (f.menorAvanco < 0) {
            double menor = 1e9;
            for (char16_t u = 0x20; u < 0x7f; ++u) {
                float& a = f.avancos[u];
                if (a < 0) a = float(f.metricas.horizontalAdvance(QChar(u)));
                menor = std::min(menor, double(a));
            }
            f.menorAvanco = std::max(menor, 1e-3);
        }
        // A line of 20 mm at k = 10 with a narrowest advance of 5 units gives 40 + 1 = 41
        // characters, so two lines give 82. A negative width counts as 0 and fewer than one line
        // as one.
        return (qsizetype(std::ceil(std::max(0.0, w) * k / f.menorAvanco)) + 1) * std::max(1, linhas);
    }
    // s cut, with the mark, to what `linhas` lines of width w can show.
    QString cabe(const QString& s, const Fonte& f, double w, int linhas) const {
        // Ties the cost of wrapping to the size of the box instead of the length of the text: a
        // very long note meant for a small field is shortened before its words are measured.
        const qsizetype m = capacidade(f, w, linhas);
        return s.size() > m ? cortaComMarca(s, m) : s;
    }
    void usaFonte(QPainter& p, const Fonte& f) const {
        if (p.font() != f.fonte) p.setFont(f.fonte);
    }
    double alturaLinha(const Fonte& f) const { return f.metricas.lineSpacing() / k; }
    double ascendente(const Fonte& f) const { return f.metricas.ascent() / k; }

    // Words of a text; a line break in the text starts a paragraph; words wider than `maximo` are cut.
    void palavras(const QString& texto, const Fonte& f, double maximo, std::vector<Palavra>& r,
                  bool paragrafo) const {
        // With paragrafo true the first word opens a paragraph. Callers that append several texts
        // to one vector need it, or the second text would run on in the last line of the first.
        bool nova = paragrafo;
        qsizetype i = 0;
        const qsizetype n = texto.size();
        while (i < n) {
            const QChar c = texto[i];
            // A carriage return followed by a line feed sets the flag twice with the same effect,
            // and so do blank lines: neither gives an empty line in the output.
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                nova = true;
                ++i;
                continue;
            }
            if (c.isSpace()) {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < n && !texto[j].isSpace())
                ++j;
            // A word wider than the line is cut where it stops fitting; each character is measured once,
            // so a word of any length costs its length.
            const double limite = maximo * k;
            qsizetype de = i;
            double w = 0;
            // Closes the piece [de, ate). The paragraph flag goes to the first piece; the others
            // break by width, since a full piece leaves no room for a blank and the next one.
            auto pedaco = [&](qsizetype ate) {
                const QString t = texto.mid(de, ate - de);
                r.push_back({t, largura(t, f), nova});
                nova = false;
            };
            for (qsizetype c = i, passo = 1; c < j; c += passo) {
                const double a = avanco(texto, c, passo, f);
                // The test c > de lets a piece hold at least one character even when that
                // character alone is wider than the limit; without it an empty piece would be
                // added.
                if (w + a > limite && c > de) {
                    pedaco(c);
                    de = c;
                    w = 0;
                }
                w += a;
            }
            pedaco(j);
            i = j;
        }
    }
    // At most `maxLinhas` lines, the last one marked when the text goes on.
    QStringList quebraTexto(const QString& texto, const Fonte& f, double maximo,
                            int maxLinhas = LinhasTextoMax) const {
        std::vector<Palavra> ps;
        // Words are cut to maximo here, so the breaking below gets none that overflows the line,
        // except a lone character wider than the line itself.
        palavras(cabe(texto, f, maximo, maxLinhas), f, maximo, ps, false);
        QStringList r;
        for (const Linha& l : quebra(ps, 0, maximo, largura(QStringLiteral(" "), f)))
            r.append(juntaLinha(ps, l));
        limitaLinhas(r, maxLinhas);
        return r;
    }

    // ---- layout ----
    void diagrama(const QPaintDevice* d);
    void diagramaItens();
    void diagramaInf();
    void paginacao();
    double alturaBlocosFolha1() const;

    // ---- painting ----
    QPointF pt(double x, double y) const { return {x * k, y * k}; }
    QRectF ret(double x, double y, double w, double h) const { return {x * k, y * k, w * k, h * k}; }
    void caixa(QPainter& p, double x, double y, double w, double h) const;
    void linhaH(QPainter& p, double x1, double x2, double y, bool tracejada = false) const;
    void linhaV(QPainter& p, double x, double y1, double y2) const;
    // One line in [x, x+w]; shrinks the font down to `minimo` to fit and then cuts; a negative `minimo`
    // (numbers) shrinks further instead of cutting.
    void texto(QPainter& p, double x, double base, double w, const QString& s, double ptTam, bool negrito,
               Alinha a, double minimo = 0) const;
    // A field whose value is a code (key, contingency data) is never cut: it shrinks until it fits.
    void campo(QPainter& p, double x, double y, double w, double h, const char* rotulo, const QString& valor,
               Alinha a = Esquerda, bool negrito = false, bool codigo = false) const;
    void tituloBloco(QPainter& p, double y, const QString& t) const;
    void linhaCampos(QPainter& p, double y, std::initializer_list<Cel> cels) const;
    double pintaCabecalho(QPainter& p, double y, int folha) const;
    double pintaCanhoto(QPainter& p, double y) const;
    double pintaDestinatario(QPainter& p, double y) const;
    double pintaLocal(QPainter& p, double y, const LocalDanfe& l, const QString& titulo) const;
    double pintaFatura(QPainter& p, double y) const;
    double pintaImposto(QPainter& p, double y) const;
    double pintaTransporte(QPainter& p, double y) const;
    double pintaProdutos(QPainter& p, double y, const Folha& f) const;
    double pintaIssqn(QPainter& p, double y) const;
    void pintaDadosAdicionais(QPainter& p, double y, const Folha& f) const;
    void pintaContinuacaoInf(QPainter& p, double y, const Folha& f) const;
    void pintaBarras(QPainter& p, const CodigoBarras& c, double x, double y, double w, double h) const;
    void pintaMarca(QPainter& p, double yCentro) const;
    void pintaFolha(QPainter& p, int i) const;
};

// ---------------------------------------------------------------- layout

void DocumentoDanfe::Impl::diagrama(const QPaintDevice* d) {
    dev = d;
    // The cached metrics belong to the former device and go before anything is measured for the
    // new one. References obtained from fonte earlier are invalid from here on.
    fontes.clear();
    // Dots per inch over 25.4: 300 dpi gives 11.81 units per millimetre. The vertical resolution
    // serves both axes.
    k = double(d->logicalDpiY()) / 25.4;
    familia = FamiliaFonteDanfe();
    // Smaller sizes asked for by the caller are raised to these minimums and the decimals are
    // brought into range. The upper ends, 4 and 10, are the same values diagramaItens passes to
    // FormataDecimalXml.
    op.fonteRazao = std::max(op.fonteRazao, 12.0);
    op.fonteEndereco = std::max(op.fonteEndereco, 8.0);
    op.fonteCampos = std::max(op.fonteCampos, 10.0);
    op.casasQuantidade = std::clamp(op.casasQuantidade, 0, 4);
    op.casasValorUnitario = std::clamp(op.casasValorUnitario, 0, 10);

    x0 = op.margemEsquerda;
    y0 = op.margemSuperior;
    // A4 upright, 210 by 297 mm; the page size set on the device is not consulted.
    W = 210.0 - op.margemEsquerda - op.margemDireita;
    H = 297.0 - op.margemSuperior - op.margemInferior;
    double fixo = 0;
    for (const Coluna& c : Colunas)
        fixo += c.largura;
    // The fixed columns add up to 145.5 mm, so with a body 200 mm wide the description gets 54.5
    // mm.
    for (int i = 0; i < NumColunas; ++i)
        largurasCol[i] = Colunas[i].largura > 0 ? Colunas[i].largura : W - fixo;

    barras = CodigoBarras128(nota.chave);
    // For these two emission types a second code is prepared. In pintaCabecalho a valid second
    // barcode replaces the consultation text, and the data can take the place of the protocol
    // field.
    if (nota.tpEmis == QLatin1String("2") || nota.tpEmis == QLatin1String("5")) {
        dadosContingencia = DadosNFeContingencia(nota);
        barrasContingencia = CodigoBarras128(dadosContingencia);
    }

    // Marks: painted under everything on every sheet.
    temMarca = true;
    // The mark follows the status of the invoice. An authorised one gets none unless homologacao()
    // holds.
    switch (nota.situacao) {
    case SituacaoDanfe::Cancelada:
        marca.principal = QStringLiteral("NF-e CANCELADA");
        if (!nota.nProtCancelamento.isEmpty())
            marca.secundarias.append(
                QStringLiteral("Protocolo de cancelamento %1 %2 %3")
                    .arg(nota.nProtCancelamento, DataXml(nota.dhCancelamento), HoraXml(nota.dhCancelamento))
                    .trimmed());
        break;
    case SituacaoDanfe::Denegada:
        marca.principal = QStringLiteral("NF-e DENEGADA");
        marca.secundarias.append(QStringLiteral("Uso denegado: %1 - %2").arg(nota.cStat, nota.xMotivo));
        break;
    case SituacaoDanfe::NaoAutorizada:
        marca.principal = QStringLiteral("SEM VALOR FISCAL");
        marca.secundarias.append(QStringLiteral("NF-e NÃO AUTORIZADA") +
                                 (nota.cStat.isEmpty() && nota.xMotivo.isEmpty()
                                      ? QString()
                                      : QStringLiteral(": %1 - %2").arg(nota.cStat, nota.xMotivo)));
        break;
    case SituacaoDanfe::SemProtocolo:
        marca.principal = QStringLiteral("SEM VALOR FISCAL");
        marca.secundarias.append(QStringLiteral("NF-e SEM PROTOCOLO DE AUTORIZAÇÃO DE USO"));
        break;
    case SituacaoDanfe::Autorizada:
        temMarca = nota.homologacao();
        if (temMarca) marca.principal = QStringLiteral("SEM VALOR FISCAL");
        break;
    }
    if (nota.homologacao()) {
        // A cancelled or denied invoice from that environment has another main text, so the
        // warning is added below it; the other cases already show it in large letters.
        if (marca.principal != QLatin1String("SEM VALOR FISCAL"))
            marca.secundarias.append(QStringLiteral("SEM VALOR FISCAL"));
        marca.secundarias.append(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"));
    }

    // The order matters: paginacao distributes the item heights and the wrapped lines that the two
    // steps before it produce.
    diagramaItens();
    diagramaInf();
    paginacao();
}

// Turns each invoice item into a row of known height without deciding its sheet. Code and
// description wrap in their columns; the other values stay on one line and are shrunk by texto
// when painted.
void DocumentoDanfe::Impl::diagramaItens() {
    const Fonte& f = fonte(FonteItem, false);
    const double lh = alturaLinha(f);
    const double espaco = largura(QStringLiteral(" "), f);
    const double wCod = largurasCol[CCodigo] - 2 * FolgaCelula;
    const double wDesc = largurasCol[CDescricao] - 2 * FolgaCelula;
    // An item never splits across sheets: what does not fit on one sheet is cut, with the mark.
    const int linhasMax =
        std::max(1, int((H - AlturaCabecalho - AlturaTitulo - AlturaCabecalhoColunas - 2 * FolgaItem) / lh));
    itens.clear();
    itens.reserve(nota.itens.size());
    std::vector<Palavra> ps;
    for (const ItemDanfe& it : nota.itens) {
        ItemDiagramado d;
        ps.clear();
        palavras(cabe(it.cProd, f, wCod, linhasMax), f, wCod, ps, false);
        for (const Linha& l : quebra(ps, 0, wCod, espaco))
            d.codigo.append(juntaLinha(ps, l));
        limitaLinhas(d.codigo, linhasMax);
        ps.clear();
        palavras(cabe(it.xProd, f, wDesc, linhasMax), f, wDesc, ps, false);
        for (const Linha& l : quebra(ps, 0, wDesc, espaco))
            d.descricao.append(juntaLinha(ps, l));
        d.linhasDescricao = int(d.descricao.size());
        ps.clear();
        if (!it.infAdProd.isEmpty()) palavras(cabe(it.infAdProd, f, wDesc, linhasMax), f, wDesc, ps, true);
        // Stands for the lines the queued texts will take at the least. With linhasMax 60 and one
        // line of description, the loop goes on until 60 texts are queued. If none is blank that
        // is one line more than fits, so limitaLinhas has something to drop and sets the mark.
        int paragrafos = it.infAdProd.isEmpty() ? 0 : 1;
        for (const QString& det : it.detalhes) {
            // Each detail starts a line: once they run past the sheet the rest cannot show.
            if (d.descricao.size() + paragrafos > linhasMax) break;
            palavras(cabe(det, f, wDesc, linhasMax), f, wDesc, ps, true);
            ++paragrafos;
        }
        for (const Linha& l : quebra(ps, 0, wDesc, espaco))
            d.descricao.append(juntaLinha(ps, l));
        limitaLinhas(d.descricao, linhasMax);
        d.linhasDescricao = std::min(d.linhasDescricao, int(d.descricao.size()));

        d.col[CNcm] = it.NCM;
        // The origin goes in front of the code: 0 and 60 show as 060. Without an origin the code
        // stands alone.
        d.col[CCst] = it.orig.isEmpty() ? it.CST : it.orig + it.CST;
        d.col[CCfop] = it.CFOP;
        d.col[CUn] = it.uCom;
        d.col[CQuant] = FormataDecimalXml(it.qCom, op.casasQuantidade, 4);
        d.col[CVUnit] = FormataDecimalXml(it.vUnCom, op.casasValorUnitario, 10);
        d.col[CVTotal] = Valor2(it.vProd);
        // A missing amount is passed on as 0 here and in the lines below, so the cell shows a
        // figure instead of staying blank.
        d.col[CVDesc] = Valor2(it.vDesc.isEmpty() ? QStringLiteral("0") : it.vDesc);
        d.col[CBc] = Valor2(it.vBC.isEmpty() ? QStringLiteral("0") : it.vBC);
        d.col[CVIcms] = Valor2(it.vICMS.isEmpty() ? QStringLiteral("0") : it.vICMS);
        d.col[CVIpi] = Valor2(it.vIPI.isEmpty() ? QStringLiteral("0") : it.vIPI);
        d.col[CAIcms] = Valor2(it.pICMS.isEmpty() ? QStringLiteral("0") : it.pICMS);
        d.col[CAIpi] = Valor2(it.pIPI.isEmpty() ? QStringLiteral("0") : it.pIPI);
        // Commercial and taxable units both shown when they differ (numbers compared unrounded).
        if (!it.uTrib.isEmpty() &&
            (it.uTrib.compare(it.uCom, Qt::CaseInsensitive) != 0 || !MesmoNumeroXml(it.qTrib, it.qCom) ||
             !MesmoNumeroXml(it.vUnTrib, it.vUnCom))) {
            // Ten boxes sold and 120 units taxed give a second line with unit, quantity and unit
            // price. CX against cx alone does not, as the units are compared without regard to
            // case.
            d.tributavel = true;
            d.un2 = it.uTrib;
            d.quant2 = FormataDecimalXml(it.qTrib, op.casasQuantidade, 4);
            d.vunit2 = FormataDecimalXml(it.vUnTrib, op.casasValorUnitario, 10);
        }
        // The tallest column sets the height, with at least two lines when a taxable unit is
        // shown. Three lines of 2.7 mm give 3 * 2.7 + 2 * 0.5 = 9.1 mm.
        const int linhas = std::max({int(d.codigo.size()), int(d.descricao.size()), d.tributavel ? 2 : 1, 1});
        d.altura = linhas * lh + 2 * FolgaItem;
        itens.push_back(std::move(d));
    }
}

// Gathers the additional data into paragraphs, in the order they are printed, and breaks them for
// the narrow box of sheet 1. How many of the lines appear there is left to paginacao.
void DocumentoDanfe::Impl::diagramaInf() {
    const Fonte& f = fonte(FonteInf, false);
    // Must stay within the width pintaDadosAdicionais gives a line: two thirds of the body less
    // the padding. The extra millimetre is slack, so that a line broken to this measure is not cut
    // by texto there.
    const double wEstreita = W * 2.0 / 3.0 - 2 * FolgaCelula - 1;
    QStringList paragrafos;
    // The contingency notice is the first paragraph, so it starts on sheet 1 even when the rest
    // runs over to later sheets.
    if (!nota.tpEmis.isEmpty() && nota.tpEmis != QLatin1String("1")) {
        QString t =
            nota.tpEmis == QLatin1String("4")
                ? QStringLiteral("DANFE impresso em contingência - EPEC regularmente recebido pela Receita "
                                 "Federal do Brasil.")
                : QStringLiteral("DANFE EM CONTINGÊNCIA - IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS.");
        if (!nota.dhCont.isEmpty())
            t += QStringLiteral(" Entrada em contingência: %1 %2.")
                     .arg(DataXml(nota.dhCont), HoraXml(nota.dhCont));
        if (!nota.xJust.isEmpty()) t += QStringLiteral(" Motivo: %1").arg(nota.xJust);
        paragrafos.append(t);
    }
    if (!nota.infAdFisco.isEmpty()) paragrafos.append(QStringLiteral("Inf. fisco: ") + nota.infAdFisco);
    if (!nota.infCpl.isEmpty()) paragrafos.append(QStringLiteral("Inf. contribuinte: ") + nota.infCpl);
    for (const QString& o : nota.obsCont)
        paragrafos.append(o);
    // Instalments beyond the rows of the fatura block continue here.
    const auto& dups = nota.fatura.duplicatas;
    const size_t mostradas = size_t(LinhasDuplicatasMax * DuplicatasPorLinha);
    // With 30 instalments the grid shows the first 24 and the last 6 are written here as text.
    if (dups.size() > mostradas) {
        QStringList resto;
        for (size_t i = mostradas; i < dups.size(); ++i)
            resto.append(QStringLiteral("%1 venc. %2 R$ %3")
                             .arg(dups[i].nDup, DataXml(dups[i].dVenc), Valor2(dups[i].vDup)));
        paragrafos.append(QStringLiteral("Demais duplicatas: ") + resto.join(QStringLiteral("; ")));
    }
    // Lines of the narrow box that make about FolhasInfMax continuation sheets (they are wider there).
    const double espaco = largura(QStringLiteral(" "), f);
    // The lines are rounded down per sheet before multiplying by ten, because a line is not split
    // between two sheets.
    const int linhasMax = FolhasInfMax * int((H - AlturaCabecalho - AlturaTitulo) / alturaLinha(f));
    palavrasInf.clear();
    for (const QString& p : paragrafos)
        palavras(cabe(p, f, wEstreita, linhasMax), f, wEstreita, palavrasInf, true);
    linhasInf1 = quebra(palavrasInf, 0, wEstreita, espaco);
    if (int(linhasInf1.size()) > linhasMax) {
        // The words from the first surplus line on are removed and the mark follows as a word of
        // its own. It joins the last line if there is room and otherwise takes one more.
        // linhasInf1 then holds stale indices, hence the new breaking.
        palavrasInf.erase(palavrasInf.begin() + linhasInf1[size_t(linhasMax)].de, palavrasInf.end());
        const QString marca(MarcaCorte);
        palavrasInf.push_back({marca, largura(marca, f), false});
        linhasInf1 = quebra(palavrasInf, 0, wEstreita, espaco);
    }
    // Filled by paginacao, as the words it covers depend on how many lines fit on sheet 1.
    linhasCont.clear();
}

// Height of sheet 1 without the products rows and the additional data box. It repeats the sequence
// of blocks in pintaFolha, so a block added or resized there must be changed here too, or the
// sheet overflows. Without optional blocks it comes to 172.7 mm. linhaFatura and linhasDuplicatas
// must be set beforehand.
double DocumentoDanfe::Impl::alturaBlocosFolha1() const {
    double h = AlturaCanhoto + EspacoCanhoto + AlturaCabecalho;
    h += AlturaTitulo + 3 * AlturaCampo; // recipient
    if (nota.retirada.presente) h += AlturaTitulo + 3 * AlturaCampo;
    if (nota.entrega.presente) h += AlturaTitulo + 3 * AlturaCampo;
    if (linhaFatura || linhasDuplicatas > 0)
        h += AlturaTitulo + (linhaFatura ? AlturaCampo : 0) + linhasDuplicatas * AlturaCampo;
    h += AlturaTitulo + (nota.totais.reforma ? 3 : 2) * AlturaCampo; // taxes
    h += AlturaTitulo + 3 * AlturaCampo;                             // carrier
    h += AlturaTitulo + AlturaCabecalhoColunas;
    if (nota.issqn.presente) h += AlturaTitulo + AlturaCampo;
    h += AlturaTitulo; // title of dados adicionais; its box is added by the caller
    return h;
}

// Distributes items and additional data over the sheets. Sheet 1 carries the full set of blocks;
// later sheets repeat the header and hold items, and the text goes on below the last items or on
// sheets of its own. The header prints the number of sheets, so this has to finish before the
// first one is painted.
void DocumentoDanfe::Impl::paginacao() {
    const FaturaDanfe& fat = nota.fatura;
    // A discount alone does not open the row: the number, the original value or the net value must
    // be there.
    linhaFatura = fat.presente && (!fat.nFat.isEmpty() || !fat.vOrig.isEmpty() || !fat.vLiq.isEmpty());
    const int dups =
        int(std::min<size_t>(fat.duplicatas.size(), size_t(LinhasDuplicatasMax * DuplicatasPorLinha)));
    // Rounds up to whole rows: 7 instalments give (7 + 5) / 6 = 2.
    linhasDuplicatas = (dups + DuplicatasPorLinha - 1) / DuplicatasPorLinha;

    const double lhInf = alturaLinha(fonte(FonteInf, false));
    const double folgaInf = 3.0; // caption line and padding inside the box
    const int n = int(itens.size());
    folhas.clear();

    Folha f1;
    f1.primeira = true;
    // Pick-up and delivery blocks, many instalments and ISSQN together may leave little room: the additional
    // data box gives way first, down to two lines, so that sheet 1 never runs past its margin.
    const double disponivel = H - alturaBlocosFolha1();
    const double produtosMin = 15.0;
    double infMin = AlturaInfMinima;
    // With 40 mm available, 15 are kept for products and the text box drops from 30.7 to 25 mm.
    // With 15 mm it stops at the height of two lines and the products box gets what is left.
    if (disponivel < infMin + produtosMin) infMin = std::max(folgaInf + 2 * lhInf, disponivel - produtosMin);
    const double area1 = std::max(0.0, disponivel - infMin);
    double usado = 0;
    int i = 0;
    // Items are taken in order up to the first that does not fit, even if a later one is shorter;
    // taking none is a valid result here. The 1e-6 absorbs the rounding error of summed heights,
    // which could push out an item that fits exactly.
    while (i < n && usado + itens[size_t(i)].altura <= area1 + 1e-6)
        usado += itens[size_t(i++)].altura;
    f1.itemDe = 0;
    f1.itemAte = i;
    const int cap1 = std::max(0, int((infMin - folgaInf) / lhInf));
    int linhas1 = int(linhasInf1.size());
    int noQuadro = std::min(linhas1, cap1);
    f1.alturaProdutos = area1;
    f1.alturaInf = infMin;
    if (i == n && linhas1 > cap1) {
        // All items fit: the additional data takes the space the items leave.
        const int extra = std::min(linhas1 - cap1, int((area1 - usado) / lhInf));
        noQuadro += extra;
        // What one box gains the other loses, so the foot of the sheet stays where it was. With 80
        // mm for products, 30 in use and lines of 2.8 mm, up to 17 lines or 47.6 mm change over.
        f1.alturaInf += extra * lhInf;
        f1.alturaProdutos -= extra * lhInf;
    }
    f1.infDe = 0;
    f1.infAte = noQuadro;
    folhas.push_back(f1);

    // What is left of the additional data goes on at full width.
    const Fonte& fi = fonte(FonteInf, false);
    const double wLarga = W - 2 * FolgaCelula - 1;
    int contAte = 0;
    // The remaining words begin with the first word of the first line not shown. They are broken
    // again for the full width, so continuation lines need not match the narrow ones.
    if (noQuadro < linhas1) {
        std::vector<Palavra> resto(palavrasInf.begin() + linhasInf1[size_t(noQuadro)].de, palavrasInf.end());
        // A line cut in the narrow box stays cut; re-breaking at the wider measure is enough.
        palavrasInf.erase(palavrasInf.begin() + linhasInf1[size_t(noQuadro)].de, palavrasInf.end());
        const int base = int(palavrasInf.size());
        palavrasInf.insert(palavrasInf.end(), resto.begin(), resto.end());
        // Starts at base instead of 0, so the indices in linhasCont still count from the start of
        // palavrasInf, as pintaContinuacaoInf needs.
        linhasCont = quebra(palavrasInf, base, wLarga, largura(QStringLiteral(" "), fi));
    }
    const int totalCont = int(linhasCont.size());

    const double areaN = H - AlturaCabecalho - AlturaTitulo - AlturaCabecalhoColunas;
    while (i < n) {
        Folha f;
        f.itemDe = i;
        double u = 0;
        while (i < n && u + itens[size_t(i)].altura <= areaN + 1e-6)
            u += itens[size_t(i++)].altura;
        // Forces at least one item onto the sheet; otherwise the outer loop would add empty sheets
        // without end.
        if (i == f.itemDe) u += itens[size_t(i++)].altura; // taller than a sheet: painted clipped
        f.itemAte = i;
        f.alturaProdutos = areaN;
        if (i == n && contAte < totalCont) {
            // Continuation under the last items when at least two lines fit.
            const double livre = areaN - u - AlturaTitulo - folgaInf;
            const int cabe = int(livre / lhInf);
            if (cabe >= 2) {
                const int m = std::min(cabe, totalCont - contAte);
                f.continuacaoInf = true;
                f.infDe = contAte;
                f.infAte = contAte + m;
                contAte += m;
                // With 218.6 mm for rows, 180 in use and 2.8 mm lines, 31.4 mm are free after
                // title and padding, enough for 11 lines. The text box gets 33.8 mm and the
                // products box 180.6, so together they reach the foot of the sheet.
                f.alturaInf = m * lhInf + folgaInf;
                f.alturaProdutos = std::max(u, areaN - AlturaTitulo - f.alturaInf);
            }
        }
        folhas.push_back(f);
    }
    const double areaInfN = H - AlturaCabecalho - AlturaTitulo - folgaInf;
    // At least one line per sheet, or the loop below would not advance on a body too low for a
    // line.
    const int porFolha = std::max(1, int(areaInfN / lhInf));
    // Also the way taken when sheet 1 holds the last item but not the whole text: the item loop
    // above does not run then.
    while (contAte < totalCont) {
        Folha f;
        f.itemDe = f.itemAte = n;
        f.temProdutos = false;
        f.continuacaoInf = true;
        f.infDe = contAte;
        f.infAte = std::min(totalCont, contAte + porFolha);
        contAte = f.infAte;
        f.alturaInf = H - AlturaCabecalho - AlturaTitulo;
        folhas.push_back(f);
    }
}

// ---------------------------------------------------------------- painting

void DocumentoDanfe::Impl::caixa(QPainter& p, double x, double y, double w, double h) const {
    p.drawRect(ret(x, y, w, h));
}

void DocumentoDanfe::Impl::linhaH(QPainter& p, double x1, double x2, double y, bool tracejada) const {
    // The dashed, thinner pen is set between save and restore, so that boxes drawn afterwards keep
    // the solid line. Dash lengths count in pen widths: 6 * 0.12 = 0.72 mm of line and as much of
    // gap.
    if (tracejada) {
        p.save();
        QPen caneta = p.pen();
        caneta.setDashPattern({6, 6});
        caneta.setWidthF(0.12 * k);
        p.setPen(caneta);
        p.drawLine(pt(x1, y), pt(x2, y));
        p.restore();
    } else {
        p.drawLine(pt(x1, y), pt(x2, y));
    }
}

void DocumentoDanfe::Impl::linhaV(QPainter& p, double x, double y1, double y2) const {
    p.drawLine(pt(x, y1), pt(x, y2));
}

// Goes from mild to severe: full size, a proportional reduction, for a negative minimo a further
// one in tenths of a point, and last the cut with an ellipsis. base is the baseline of the text,
// not its top.
void DocumentoDanfe::Impl::texto(QPainter& p, double x, double base, double w, const QString& inteiro,
                                 double ptTam, bool negrito, Alinha a, double minimo) const {
    if (inteiro.isEmpty()) return;
    // Only what fits the line at the smallest size it may take is measured.
    const double menorTam = minimo < 0 ? 3.5 : minimo != 0 ? std::min(std::abs(minimo), ptTam) : ptTam;
    // The cut is reckoned at the smallest size the text may end up with, where more characters
    // fit. Reckoned at ptTam it would drop characters that still fit after shrinking.
    const QString s = cabe(inteiro, fonte(menorTam, negrito), w, 1);
    const Fonte* f = &fonte(ptTam, negrito);
    double lw = largura(s, *f);
    // At 10 pt a text of 44 mm in a 40 mm cell gives 10 * 40 / 44 = 9.09, rounded down to the
    // quarter point: 9 pt. The absolute value of minimo is the floor. Quarter steps also keep the
    // number of cached fonts small.
    if (lw > w && minimo != 0 && std::abs(minimo) < ptTam) {
        const double tam = std::max(std::abs(minimo), std::floor(ptTam * w / lw * 4) / 4);
        f = &fonte(tam, negrito);
        lw = largura(s, *f);
    }
    if (lw > w + 0.01 && minimo < 0) {
        // Numbers are never cut: they get as small as it takes. Widths do not scale exactly with the size
        // (hinting), so the proportional guess is stepped down until it fits.
        double tam = std::max(3.5, std::floor(ptTam * w / largura(s, fonte(ptTam, negrito)) * 10) / 10);
        // A 10 pt text of 80 mm in a 40 mm cell starts at 5 pt and goes down by 0.1 until it fits
        // or reaches 3.5 pt, which ends the loop in either case.
        for (;; tam -= 0.1) {
            f = &fonte(tam, negrito);
            lw = largura(s, *f);
            if (lw <= w + 0.01 || tam <= 3.5) break;
        }
    }
    QString t = s;
    // Cuts what is still too wide: text with minimo 0, text already at its positive minimum, or a
    // number that does not fit at 3.5 pt. The width is taken again because centring and right
    // alignment depend on it.
    if (lw > w + 0.01) {
        t = f->metricas.elidedText(s, Qt::ElideRight, w * k);
        lw = largura(t, *f);
    }
    double xi = x;
    if (a == Centro)
        xi = x + (w - lw) / 2;
    else if (a == Direita)
        xi = x + w - lw;
    usaFonte(p, *f);
    p.drawText(pt(xi, base), t);
}

// Draws the frame, the small caption at the top left and the value near the bottom. The value may
// use the cell width less 2 mm: 0.6 of padding on either side and 0.8 extra.
void DocumentoDanfe::Impl::campo(QPainter& p, double x, double y, double w, double h, const char* rotulo,
                                 const QString& valor, Alinha a, bool negrito, bool codigo) const {
    caixa(p, x, y, w, h);
    const Fonte& fr = fonte(FonteRotulo, false);
    texto(p, x + FolgaCelula, y + 0.3 + ascendente(fr), w - 2 * FolgaCelula, u8(rotulo), FonteRotulo, false,
          Esquerda);
    const Fonte& fv = fonte(op.fonteCampos, negrito);
    const double base = y + h - 1.0 - (fv.metricas.descent() / k) * 0.5;
    const double wv = w - 2 * FolgaCelula - 0.8;
    const Fonte& fm = fonte(FonteCampoMin, negrito);
    // Taken by left-aligned values too wide even at 7 pt. Centred and right-aligned ones, among
    // them the access key and the amounts, go to the single line below.
    if (a == Esquerda && largura(cabe(valor, fm, wv, 2), fm) > wv) {
        // A long address or name: two lines at the smallest size before anything is cut.
        const QStringList ls = quebraTexto(valor, fm, wv);
        const double lh = alturaLinha(fm) * 0.92;
        texto(p, x + FolgaCelula + 0.4, base - lh, wv, ls.value(0), FonteCampoMin, negrito, a);
        // The lines from the second on are joined into one, which texto cuts with an ellipsis if
        // it does not fit. The first was already broken to the width.
        texto(p, x + FolgaCelula + 0.4, base, wv, ls.mid(1).join(QLatin1Char(' ')), FonteCampoMin, negrito,
              a);
        return;
    }
    // The negative sign tells texto to go on shrinking below 7 pt instead of cutting the code
    // there.
    texto(p, x + FolgaCelula + 0.4, base, wv, valor, op.fonteCampos, negrito, a,
          codigo ? -FonteCampoMin : FonteCampoMin);
}

// Draws without moving y; the callers add AlturaTitulo themselves. The baseline sits 0.9 mm above
// the box that follows.
void DocumentoDanfe::Impl::tituloBloco(QPainter& p, double y, const QString& t) const {
    texto(p, x0, y + AlturaTitulo - 0.9, W, t, FonteTituloBloco, true, Esquerda);
}

// Receipt stub at the top of sheet 1: text and signature fields on the left, number and series in
// a 45 mm box on the right, a dashed tear line below. Returns the y at which the header starts.
double DocumentoDanfe::Impl::pintaCanhoto(QPainter& p, double y) const {
    const double wBox = 45.0;
    const double wEsq = W - wBox;
    caixa(p, x0, y, wEsq, AlturaCampo);
    QString linha1 =
        QStringLiteral("RECEBEMOS DE %1 OS PRODUTOS E/OU SERVIÇOS CONSTANTES DA NOTA FISCAL ELETRÔNICA "
                       "INDICADA AO LADO")
            .arg(nota.emitente.xNome.toUpper());
    // One call of arg with three values replaces the markers in a single pass, so a percent sign
    // followed by a digit in a name is not taken for a marker. Chained calls would not ensure
    // that.
    QString linha2 = QStringLiteral("EMISSÃO: %1   VALOR TOTAL: R$ %2   DESTINATÁRIO: %3")
                         .arg(DataXml(nota.dhEmi), Valor2(nota.totais.vNF), nota.destinatario.xNome);
    const Fonte& f = fonte(6.5, false);
    const QStringList l1 = quebraTexto(linha1, f, wEsq - 2 * FolgaCelula, 2);
    double base = y + 0.4 + ascendente(f);
    const double lh = alturaLinha(f);
    // base keeps its value after the loop, so the second text comes right below the first whether
    // that took one line or two.
    for (int i = 0; i < int(l1.size()); ++i, base += lh)
        texto(p, x0 + FolgaCelula, base, wEsq - 2 * FolgaCelula, l1[i], 6.5, false, Esquerda);
    texto(p, x0 + FolgaCelula, base, wEsq - 2 * FolgaCelula, linha2, 6.5, false, Esquerda, 6.0);
    campo(p, x0, y + AlturaCampo, 41.0, AlturaCampo, "DATA DE RECEBIMENTO", QString());
    campo(p, x0 + 41.0, y + AlturaCampo, wEsq - 41.0, AlturaCampo, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR",
          QString());
    const double xb = x0 + wEsq;
    caixa(p, xb, y, wBox, AlturaCanhoto);
    texto(p, xb, y + 5.2, wBox, QStringLiteral("NF-e"), 12, true, Centro);
    texto(p, xb, y + 10.3, wBox, QStringLiteral("Nº ") + NumeroNFDanfe(nota.nNF), 10, true, Centro);
    texto(p, xb, y + 14.8, wBox, QStringLiteral("SÉRIE ") + SerieDanfe(nota.serie), 10, true, Centro);
    linhaH(p, x0, x0 + W, y + AlturaCanhoto + EspacoCanhoto / 2, true);
    return y + AlturaCanhoto + EspacoCanhoto;
}

// Works in whole device pixels, because bars with uneven or blurred edges scan badly. The
// arguments are millimetres like elsewhere, and the code is centred in the width. An invalid code
// leaves the area blank.
void DocumentoDanfe::Impl::pintaBarras(QPainter& p, const CodigoBarras& c, double x, double y, double w,
                                       double h) const {
    if (!c.valido()) return;
    // At 300 dpi a module of 0.254 mm is 3 pixels; the 1e-6 added before rounding down keeps a
    // result of 2.9999999 from becoming 2. On a coarse device a module is still at least one pixel
    // wide.
    double modulo = ModuloBarras;
    const double util = w - 2 * ZonaQuieta;
    // 350 modules would need 88.9 mm. With 77.9 mm between the quiet zones the module becomes
    // 0.2226 mm, which at 300 dpi is 2.63 pixels and, rounded down, 2.
    if (c.modulos * modulo > util) modulo = util / c.modulos;
    // Bars land on whole device pixels: a module of n pixels, no pen, no antialiasing.
    const double modPx = std::max(1.0, std::floor(modulo * k + 1e-6));
    const double larguraPx = modPx * c.modulos;
    const double xPx = std::round((x * k) + (w * k - larguraPx) / 2);
    const double yPx = std::round(y * k);
    const double hPx = std::round(h * k);
    // Saved because the black brush would otherwise fill the boxes drawn next, which rely on
    // having none.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const CodigoBarras::Barra& b : c.barras)
        p.drawRect(QRectF(xPx + b.inicio * modPx, yPx, b.largura * modPx, hPx));
    p.restore();
}

// Header repeated on each sheet; folha counts from 0 and is printed from 1. Three parts stand side
// by side, the issuer, the DANFE box with number and sheet count, and the barcode with the access
// key, and two field rows follow. Returns y plus AlturaCabecalho.
double DocumentoDanfe::Impl::pintaCabecalho(QPainter& p, double y, int folha) const {
    const double hq = AlturaQuadroEmitente;
    // Issuer
    caixa(p, x0, y, LarguraEmitente, hq);
    const double wi = LarguraEmitente - 2 * 1.0;
    texto(p, x0 + 1.0, y + 0.3 + ascendente(fonte(FonteRotulo, false)), wi,
          QStringLiteral("IDENTIFICAÇÃO DO EMITENTE"), FonteRotulo, false, Esquerda);
    {
        const Fonte& fn = fonte(op.fonteRazao, true);
        // Up to four lines are asked for, so that a name needing more than three can be told from
        // one that fits in three.
        QStringList nome = quebraTexto(nota.emitente.xNome, fn, wi, 4);
        double tam = op.fonteRazao;
        if (nome.size() > 3) {
            // Only names of more than three lines get smaller, so that the address stays in the box.
            tam = std::max(9.0, op.fonteRazao * 0.8);
            nome = quebraTexto(nota.emitente.xNome, fonte(tam, true), wi, 3);
        }
        const Fonte& fu = fonte(tam, true);
        const Fonte& fe = fonte(op.fonteEndereco, true);
        const EnderecoDanfe& e = nota.emitente.ender;
        QStringList end;
        QString l1 = e.xLgr;
        if (!e.nro.isEmpty()) l1 += QStringLiteral(", ") + e.nro;
        if (!e.xCpl.isEmpty()) l1 += QStringLiteral(" - ") + e.xCpl;
        end += quebraTexto(l1, fe, wi);
        QString l2 = e.xBairro;
        if (!e.CEP.isEmpty())
            l2 += (l2.isEmpty() ? QString() : QStringLiteral(" - ")) + QStringLiteral("CEP ") +
                  FormataCEPDanfe(e.CEP);
        end += quebraTexto(l2, fe, wi);
        QString l3 = e.xMun;
        if (!e.UF.isEmpty()) l3 += (l3.isEmpty() ? QString() : QStringLiteral(" - ")) + e.UF;
        if (!e.fone.isEmpty()) l3 += QStringLiteral("   Fone: ") + FormataFoneDanfe(e.fone);
        end += quebraTexto(l3, fe, wi);
        const int nNome = int(nome.size());
        // The address takes the lines left in the box; the last one shown is marked when more are left out.
        const double primeira = y + 3.0 + nNome * alturaLinha(fu) + ascendente(fe);
        // One line for the first baseline and one more for each line height left above the bottom
        // edge less 0.5 mm. With 10 mm left and lines of 3.5 mm that is 2 + 1 = 3.
        limitaLinhas(end, std::max(0, int((y + hq - 0.5 - primeira) / alturaLinha(fe)) + 1));
        const double alturaBloco = nNome * alturaLinha(fu) + end.size() * alturaLinha(fe);
        // The block is centred in the 36.2 mm below the caption: 24 mm of text leave 6.1 mm above
        // it. A taller block starts at the top instead of running up into the caption.
        double base = y + 3.0 + std::max(0.0, (hq - 3.0 - alturaBloco) / 2) + ascendente(fu);
        for (int i = 0; i < nNome; ++i, base += alturaLinha(fu))
            texto(p, x0 + 1, base, wi, nome[i], tam, true, Centro);
        // After the loop base is where another line of the name would have its baseline. Swapping
        // the ascents moves it to the baseline of a line in the address font.
        base += ascendente(fe) - ascendente(fu);
        for (const QString& l : end) {
            if (base > y + hq - 0.5) break;
            texto(p, x0 + 1, base, wi, l, op.fonteEndereco, true, Centro);
            base += alturaLinha(fe);
        }
    }
    // DANFE box
    const double xd = x0 + LarguraEmitente;
    const double wd = LarguraQuadroDanfe;
    caixa(p, xd, y, wd, hq);
    texto(p, xd, y + 5.6, wd, QStringLiteral("DANFE"), 14, true, Centro);
    const Fonte& f8 = fonte(8, false);
    double base = y + 6.3 + ascendente(f8);
    for (const QString& l :
         quebraTexto(QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL ELETRÔNICA"), f8, wd - 2)) {
        texto(p, xd + 1, base, wd - 2, l, 8, false, Centro);
        base += alturaLinha(f8);
    }
    base += 0.8;
    texto(p, xd + 3, base, 20, QStringLiteral("0 - ENTRADA"), 8, false, Esquerda);
    texto(p, xd + 3, base + alturaLinha(f8), 20, QStringLiteral("1 - SAÍDA"), 8, false, Esquerda);
    const double xq = xd + wd - 9.5;
    const double yq = base - ascendente(f8) + 0.2;
    caixa(p, xq, yq, 6.0, 6.0);
    texto(p, xq, yq + 4.6, 6.0, nota.tpNF, 12, true, Centro);
    base += alturaLinha(f8) + 4.6;
    texto(p, xd + 1, base, wd - 2, QStringLiteral("Nº ") + NumeroNFDanfe(nota.nNF), 10, true, Centro);
    texto(p, xd + 1, base + 4.0, wd - 2, QStringLiteral("SÉRIE ") + SerieDanfe(nota.serie), 10, true, Centro);
    texto(p, xd + 1, base + 8.0, wd - 2, QStringLiteral("FOLHA %1/%2").arg(folha + 1).arg(folhas.size()), 10,
          true, Centro);
    // Barcode, key and the consultation field
    const double xz = xd + wd;
    const double wz = x0 + W - xz;
    caixa(p, xz, y, wz, AlturaLinhaBarras);
    pintaBarras(p, barras, xz, y + (AlturaLinhaBarras - AlturaBarras) / 2, wz, AlturaBarras);
    // A key with letters (alphanumeric CNPJ) is wider than one of digits.
    campo(p, xz, y + AlturaLinhaBarras, wz, AlturaCampo, "CHAVE DE ACESSO", EmGruposDeQuatro(nota.chave),
          Centro, true, true);
    const double yc = y + AlturaLinhaBarras + AlturaCampo;
    const double hc = hq - AlturaLinhaBarras - AlturaCampo;
    caixa(p, xz, yc, wz, hc);
    // Valid just for the emission types diagrama prepared a second code for; other invoices get
    // the text on where to check the key.
    if (barrasContingencia.valido()) {
        pintaBarras(p, barrasContingencia, xz, yc + (hc - AlturaBarras) / 2, wz, AlturaBarras);
    } else {
        const QStringList consulta = quebraTexto(
            QStringLiteral(
                "Consulta de autenticidade no portal nacional da NF-e www.nfe.fazenda.gov.br/portal ou no "
                "site da Sefaz Autorizadora"),
            f8, wz - 4);
        double b = yc + (hc - consulta.size() * alturaLinha(f8)) / 2 + ascendente(f8);
        for (const QString& l : consulta) {
            texto(p, xz + 2, b, wz - 4, l, 8, false, Centro);
            b += alturaLinha(f8);
        }
    }
    y += hq;
    // Nature of the operation and protocol
    if (!nota.temProtocolo && !dadosContingencia.isEmpty()) {
        campo(p, x0, y, xz - x0, AlturaCampo, "NATUREZA DA OPERAÇÃO", nota.natOp);
        campo(p, xz, y, wz, AlturaCampo, "DADOS DA NF-E", EmGruposDeQuatro(dadosContingencia), Centro, true,
              true);
    } else {
        // Stays empty without a protocol number, so the field is printed blank. The trim removes
        // blanks left over if date and time come out empty.
        QString prot;
        if (nota.temProtocolo && !nota.nProt.isEmpty())
            prot = QStringLiteral("%1 - %2 %3")
                       .arg(nota.nProt, DataXml(nota.dhRecbto), HoraXml(nota.dhRecbto))
                       .trimmed();
        campo(p, x0, y, xz - x0, AlturaCampo, "NATUREZA DA OPERAÇÃO", nota.natOp);
        campo(p, xz, y, wz, AlturaCampo,
              nota.tpEmis == QLatin1String("4") && !nota.temProtocolo ? "PROTOCOLO DE AUTORIZAÇÃO DO EPEC"
                                                                      : "PROTOCOLO DE AUTORIZAÇÃO DE USO",
              prot, Centro);
    }
    y += AlturaCampo;
    const double w3 = W / 3;
    campo(p, x0, y, w3, AlturaCampo, "INSCRIÇÃO ESTADUAL", nota.emitente.IE);
    campo(p, x0 + w3, y, w3, AlturaCampo, "INSC. ESTADUAL DO SUBST. TRIBUTÁRIO", nota.emitente.IEST);
    campo(p, x0 + 2 * w3, y, W - 2 * w3, AlturaCampo, nota.emitente.cpf ? "CPF" : "CNPJ",
          FormataDocumentoDanfe(nota.emitente.documento));
    return y + AlturaCampo;
}

// Three field rows, counted in alturaBlocosFolha1 as a title plus 3 * 8.5 mm. A foreign recipient
// changes the caption of the document field and adds the country to the town.
double DocumentoDanfe::Impl::pintaDestinatario(QPainter& p, double y) const {
    tituloBloco(p, y, QStringLiteral("DESTINATÁRIO / REMETENTE"));
    y += AlturaTitulo;
    const ParteDanfe& d = nota.destinatario;
    const EnderecoDanfe& e = d.ender;
    QString end = e.xLgr;
    if (!e.nro.isEmpty()) end += QStringLiteral(", ") + e.nro;
    if (!e.xCpl.isEmpty()) end += QStringLiteral(" - ") + e.xCpl;
    QString mun = e.xMun;
    if (d.estrangeiro && !e.xPais.isEmpty()) mun += QStringLiteral(" - ") + e.xPais;
    const char* rotDoc = d.estrangeiro ? "ID ESTRANGEIRO" : "CNPJ / CPF";
    // A width of 0 gives the last field what is left: 205.7 - 123.2 - 53.3 = 29.2 mm at the
    // nominal width.
    linhaCampos(p, y,
                {{"NOME / RAZÃO SOCIAL", 123.2, d.xNome},
                 {rotDoc, 53.3, FormataDocumentoDanfe(d.documento), Centro},
                 {"DATA DA EMISSÃO", 0, DataXml(nota.dhEmi), Centro}});
    y += AlturaCampo;
    linhaCampos(p, y,
                {{"ENDEREÇO", 101.6, end},
                 {"BAIRRO / DISTRITO", 48.3, e.xBairro},
                 {"CEP", 26.6, FormataCEPDanfe(e.CEP), Centro},
                 {"DATA SAÍDA/ENTRADA", 0, DataXml(nota.dhSaiEnt), Centro}});
    y += AlturaCampo;
    // The hour comes from hSaiEnt if that is filled and otherwise from dhSaiEnt.
    linhaCampos(p, y,
                {{"MUNICÍPIO", 71.1, mun},
                 {"FONE / FAX", 40.6, FormataFoneDanfe(e.fone), Centro},
                 {"UF", 11.4, e.UF, Centro},
                 {"INSCRIÇÃO ESTADUAL", 53.3, d.IE, Centro},
                 {"HORA SAÍDA/ENTRADA", 0,
                  nota.hSaiEnt.isEmpty() ? HoraXml(nota.dhSaiEnt) : HoraXml(nota.hSaiEnt), Centro}});
    return y + AlturaCampo;
}

// Serves both the pick-up and the delivery block, with the same height as the recipient block.
// pintaFolha calls it under the same condition that reserves the height.
double DocumentoDanfe::Impl::pintaLocal(QPainter& p, double y, const LocalDanfe& l,
                                        const QString& titulo) const {
    tituloBloco(p, y, titulo);
    y += AlturaTitulo;
    const ParteDanfe& d = l.parte;
    const EnderecoDanfe& e = d.ender;
    QString end = e.xLgr;
    if (!e.nro.isEmpty()) end += QStringLiteral(", ") + e.nro;
    if (!e.xCpl.isEmpty()) end += QStringLiteral(" - ") + e.xCpl;
    linhaCampos(p, y,
                {{"NOME / RAZÃO SOCIAL", 123.2, d.xNome},
                 {"CNPJ / CPF", 53.3, FormataDocumentoDanfe(d.documento), Centro},
                 {"INSCRIÇÃO ESTADUAL", 0, d.IE, Centro}});
    y += AlturaCampo;
    linhaCampos(p, y,
                {{"ENDEREÇO", 128.0, end},
                 {"BAIRRO / DISTRITO", 48.3, e.xBairro},
                 {"CEP", 0, FormataCEPDanfe(e.CEP), Centro}});
    y += AlturaCampo;
    linhaCampos(p, y,
                {{"MUNICÍPIO", 128.0, e.xMun},
                 {"UF", 11.4, e.UF, Centro},
                 {"FONE / FAX", 0, FormataFoneDanfe(e.fone), Centro}});
    return y + AlturaCampo;
}

// Returns y unchanged when there is nothing to show. alturaBlocosFolha1 tests the same two
// members, so no space is reserved then either.
double DocumentoDanfe::Impl::pintaFatura(QPainter& p, double y) const {
    if (!linhaFatura && linhasDuplicatas == 0) return y;
    tituloBloco(p, y, QStringLiteral("FATURA / DUPLICATAS"));
    y += AlturaTitulo;
    const FaturaDanfe& f = nota.fatura;
    if (linhaFatura) {
        linhaCampos(p, y,
                    {{"NÚMERO DA FATURA", 51.4, f.nFat},
                     {"VALOR ORIGINAL", 51.4, Valor2(f.vOrig), Direita},
                     {"VALOR DO DESCONTO", 51.4, Valor2(f.vDesc), Direita},
                     {"VALOR LÍQUIDO", 0, Valor2(f.vLiq), Direita}});
        y += AlturaCampo;
    }
    const double wc = W / DuplicatasPorLinha;
    const Fonte& fv = fonte(7, false);
    const int total = std::min<int>(int(f.duplicatas.size()), LinhasDuplicatasMax * DuplicatasPorLinha);
    for (int r = 0; r < linhasDuplicatas; ++r) {
        // Rows are drawn in full: with 7 instalments the second row has one filled cell and five
        // empty frames.
        for (int c = 0; c < DuplicatasPorLinha; ++c) {
            const int i = r * DuplicatasPorLinha + c;
            const double x = x0 + c * wc;
            const double w = c == DuplicatasPorLinha - 1 ? x0 + W - x : wc;
            caixa(p, x, y, w, AlturaCampo);
            if (i >= total) continue;
            const DuplicataDanfe& d = f.duplicatas[size_t(i)];
            const double lh = alturaLinha(fv) * 0.95;
            double b = y + 0.2 + ascendente(fv);
            const double wr = 10.0;
            const QString rot[3] = {QStringLiteral("Núm."), QStringLiteral("Venc."), QStringLiteral("Valor")};
            const QString val[3] = {d.nDup, DataXml(d.dVenc), Valor2(d.vDup)};
            for (int j = 0; j < 3; ++j, b += lh) {
                texto(p, x + FolgaCelula, b, wr, rot[j], FonteRotulo, false, Esquerda);
                texto(p, x + FolgaCelula + wr, b, w - wr - 2 * FolgaCelula, val[j], 7, false, Direita, 6.0);
            }
        }
        y += AlturaCampo;
    }
    return y;
}

// The amounts go in two rows, with a third when totais.reforma is set; that flag also adds 8.5 mm
// in alturaBlocosFolha1.
double DocumentoDanfe::Impl::pintaImposto(QPainter& p, double y) const {
    tituloBloco(p, y, QStringLiteral("CÁLCULO DO IMPOSTO"));
    y += AlturaTitulo;
    const TotaisDanfe& t = nota.totais;
    auto v = [](const QString& s) { return Valor2(s.isEmpty() ? QStringLiteral("0") : s); };
    // linhaCampos scales widths from a body of 205.7 mm, so equal columns are a share of that
    // number and not of W.
    const double c7 = 205.7 / 7;
    linhaCampos(p, y,
                {{"BASE DE CÁLC. DO ICMS", c7, v(t.vBC), Direita},
                 {"VALOR DO ICMS", c7, v(t.vICMS), Direita},
                 {"BASE DE CÁLC. ICMS S.T.", c7, v(t.vBCST), Direita},
                 {"VALOR DO ICMS SUBST.", c7, v(t.vST), Direita},
                 {"V. IMP. IMPORTAÇÃO", c7, v(t.vII), Direita},
                 {"V. TOT. TRIBUTOS", c7, v(t.vTotTrib), Direita},
                 {"V. TOTAL PRODUTOS", 0, v(t.vProd), Direita}});
    y += AlturaCampo;
    const double c6 = 205.7 / 6;
    linhaCampos(p, y,
                {{"VALOR DO FRETE", c6, v(t.vFrete), Direita},
                 {"VALOR DO SEGURO", c6, v(t.vSeg), Direita},
                 {"DESCONTO", c6, v(t.vDesc), Direita},
                 {"OUTRAS DESPESAS", c6, v(t.vOutro), Direita},
                 {"VALOR TOTAL IPI", c6, v(t.vIPI), Direita},
                 {"V. TOTAL DA NOTA", 0, v(t.vNF), Direita, true}});
    if (!t.reforma) return y + AlturaCampo;
    y += AlturaCampo;
    const double c5 = 205.7 / 5;
    // The last total falls back to the plain invoice total when vNFTot is missing.
    linhaCampos(p, y,
                {{"BASE DE CÁLC. IBS/CBS", c5, v(t.vBCIBSCBS), Direita},
                 {"VALOR DO IBS", c5, v(t.vIBS), Direita},
                 {"VALOR DA CBS", c5, v(t.vCBS), Direita},
                 {"VALOR DO IS", c5, v(t.vIS), Direita},
                 {"V. TOTAL NF-e C/ IBS/CBS/IS", 0, v(t.vNFTot.isEmpty() ? t.vNF : t.vNFTot), Direita}});
    return y + AlturaCampo;
}

double DocumentoDanfe::Impl::pintaTransporte(QPainter& p, double y) const {
    tituloBloco(p, y, QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"));
    y += AlturaTitulo;
    const TransporteDanfe& t = nota.transp;
    linhaCampos(p, y,
                {{"NOME / RAZÃO SOCIAL", 87.1, t.xNome},
                 {"FRETE POR CONTA", 31.0, ModalidadeFrete(t.modFrete), Centro},
                 {"CÓDIGO ANTT", 17.8, t.RNTC, Centro},
                 {"PLACA DO VEÍCULO", 22.9, t.placa, Centro},
                 {"UF", 7.6, t.placaUF, Centro},
                 {t.cpf ? "CPF" : "CNPJ / CPF", 0, FormataDocumentoDanfe(t.documento), Centro}});
    y += AlturaCampo;
    linhaCampos(p, y,
                {{"ENDEREÇO", 90.2, t.xEnder},
                 {"MUNICÍPIO", 68.6, t.xMun},
                 {"UF", 7.6, t.UF, Centro},
                 {"INSCRIÇÃO ESTADUAL", 0, t.IE, Centro}});
    y += AlturaCampo;
    // Several volume groups: quantities and weights added, distinct texts listed.
    double qVol = 0, pesoB = 0, pesoL = 0;
    // Tell a missing quantity or weight from a zero one: if no volume group gives a value, the
    // field stays blank.
    bool temQ = false, temB = false, temL = false;
    // marca here lists the brands of the volumes and hides the member of the same name, which
    // holds the grey mark.
    QStringList esp, marca, nVol;
    // Keeps the first appearance of a text: CAIXA, CAIXA and PALETE become CAIXA, PALETE. The
    // comparison is case sensitive.
    auto junta = [](QStringList& l, const QString& s) {
        if (!s.isEmpty() && !l.contains(s)) l.append(s);
    };
    for (const VolumeDanfe& v : t.volumes) {
        if (!v.qVol.isEmpty()) temQ = true, qVol += v.qVol.toDouble();
        if (!v.pesoB.isEmpty()) temB = true, pesoB += v.pesoB.toDouble();
        if (!v.pesoL.isEmpty()) temL = true, pesoL += v.pesoL.toDouble();
        junta(esp, v.esp);
        junta(marca, v.marca);
        junta(nVol, v.nVol);
    }
    // Fixes the decimals of the sum before it is formatted, as binary addition may leave stray
    // digits: 10.500 + 4.250 goes on as 14.750.
    const auto num = [](double v, int casas) {
        return FormataDecimalXml(QString::number(v, 'f', casas), casas, casas);
    };
    linhaCampos(p, y,
                {{"QUANTIDADE", 29.2, temQ ? num(qVol, 0) : QString(), Direita},
                 {"ESPÉCIE", 30.5, esp.join(QStringLiteral(", "))},
                 {"MARCA", 30.5, marca.join(QStringLiteral(", "))},
                 {"NUMERAÇÃO", 48.3, nVol.join(QStringLiteral(", "))},
                 {"PESO BRUTO", 34.3, temB ? num(pesoB, 3) : QString(), Direita},
                 {"PESO LÍQUIDO", 0, temL ? num(pesoL, 3) : QString(), Direita}});
    return y + AlturaCampo;
}

// Paints the table and the rows in [itemDe, itemAte). The height comes from the Folha and not from
// the rows, so the box closes where the pagination planned and the blocks below it fall in place.
double DocumentoDanfe::Impl::pintaProdutos(QPainter& p, double y, const Folha& f) const {
    tituloBloco(p, y, QStringLiteral("DADOS DOS PRODUTOS / SERVIÇOS"));
    y += AlturaTitulo;
    const double yTopo = y;
    const double yFim = y + AlturaCabecalhoColunas + f.alturaProdutos;
    caixa(p, x0, yTopo, W, yFim - yTopo);
    linhaH(p, x0, x0 + W, y + AlturaCabecalhoColunas);
    // Column captions (two lines at most) and separators
    const Fonte& fc = fonte(FonteColuna, false);
    double x = x0;
    // With these two codes the column gets another caption; the cells below still show the same
    // entry of col.
    const bool csosn = nota.emitente.CRT == QLatin1String("1") || nota.emitente.CRT == QLatin1String("4");
    for (int c = 0; c < NumColunas; ++c) {
        const double w = largurasCol[c];
        const QString titulo = c == CCst && csosn ? QStringLiteral("O/CSOSN") : u8(Colunas[c].titulo);
        const QStringList ls = quebraTexto(titulo, fc, w - 0.6);
        const double lh = alturaLinha(fc);
        // The caption is centred vertically by the lines it has, capped at two; a third line is
        // not drawn.
        double b = y + (AlturaCabecalhoColunas - std::min<qsizetype>(2, ls.size()) * lh) / 2 + ascendente(fc);
        for (int i = 0; i < std::min<int>(2, int(ls.size())); ++i, b += lh)
            texto(p, x + 0.3, b, w - 0.6, ls[i], FonteColuna, false, Centro, 5.0);
        if (c > 0) linhaV(p, x, yTopo, yFim);
        x += w;
    }
    y += AlturaCabecalhoColunas;
    const Fonte& fi = fonte(FonteItem, false);
    const double lh = alturaLinha(fi);
    p.save();
    // Keeps an item taller than the box from running over the blocks below. It is set after the
    // captions and separators and undone by the restore at the end.
    p.setClipRect(ret(x0, y, W, yFim - y));
    for (int i = f.itemDe; i < f.itemAte; ++i) {
        const ItemDiagramado& it = itens[size_t(i)];
        double xc = x0;
        const double b0 = y + FolgaItem + ascendente(fi);
        for (int c = 0; c < NumColunas; ++c) {
            const double w = largurasCol[c] - 2 * FolgaCelula;
            const double xt = xc + FolgaCelula;
            if (c == CCodigo) {
                for (int l = 0; l < it.codigo.size(); ++l)
                    texto(p, xt, b0 + l * lh, w, it.codigo[l], FonteItem, false, Centro);
            } else if (c == CDescricao) {
                for (int l = 0; l < it.descricao.size(); ++l)
                    texto(p, xt, b0 + l * lh, w, it.descricao[l], FonteItem, false, Esquerda);
            } else {
                // Values shrink to 6 pt and, if needed, on down to the 3.5 pt floor of texto, as a
                // number cut short would mislead.
                texto(p, xt, b0, w, it.col[c], FonteItem, false, Colunas[c].alinha, -6.0);
                if (it.tributavel) {
                    const QString* seg = c == CUn      ? &it.un2
                                         : c == CQuant ? &it.quant2
                                         : c == CVUnit ? &it.vunit2
                                                       : nullptr;
                    if (seg) texto(p, xt, b0 + lh, w, *seg, FonteItem, false, Colunas[c].alinha, -6.0);
                }
            }
            xc += largurasCol[c];
        }
        y += it.altura;
        // Separates the rows. After the last row the line is left out when that row ends within
        // 0.5 mm of the frame, where the two lines would run together.
        if (i + 1 < f.itemAte || y < yFim - 0.5) linhaH(p, x0, x0 + W, y, true);
    }
    p.restore();
    return yFim;
}

// One title and one row, the same amount alturaBlocosFolha1 adds when issqn is present.
double DocumentoDanfe::Impl::pintaIssqn(QPainter& p, double y) const {
    tituloBloco(p, y, QStringLiteral("CÁLCULO DO ISSQN"));
    y += AlturaTitulo;
    const IssqnDanfe& s = nota.issqn;
    auto v = [](const QString& x) { return Valor2(x.isEmpty() ? QStringLiteral("0") : x); };
    linhaCampos(p, y,
                {{"INSCRIÇÃO MUNICIPAL", 50.8, nota.emitente.IM},
                 {"VALOR TOTAL DOS SERVIÇOS", 50.8, v(s.vServ), Direita},
                 {"BASE DE CÁLCULO DO ISSQN", 50.8, v(s.vBC), Direita},
                 {"VALOR DO ISSQN", 0, v(s.vISS), Direita}});
    return y + AlturaCampo;
}

// Two boxes of equal height: two thirds of the width for the additional data, and one third
// reserved for the tax authority, where xMsg is printed if there is one. The lines come from
// linhasInf1, which was broken for this width.
void DocumentoDanfe::Impl::pintaDadosAdicionais(QPainter& p, double y, const Folha& f) const {
    tituloBloco(p, y, QStringLiteral("DADOS ADICIONAIS"));
    y += AlturaTitulo;
    const double wInf = W * 2.0 / 3.0;
    const double h = f.alturaInf;
    caixa(p, x0, y, wInf, h);
    caixa(p, x0 + wInf, y, W - wInf, h);
    const Fonte& fr = fonte(FonteRotulo, false);
    texto(p, x0 + FolgaCelula, y + 0.3 + ascendente(fr), wInf, QStringLiteral("INFORMAÇÕES COMPLEMENTARES"),
          FonteRotulo, false, Esquerda);
    texto(p, x0 + wInf + FolgaCelula, y + 0.3 + ascendente(fr), W - wInf,
          QStringLiteral("RESERVADO AO FISCO"), FonteRotulo, false, Esquerda);
    const Fonte& fi = fonte(FonteInf, false);
    const double lh = alturaLinha(fi);
    // The lines start 2.8 mm down, under the caption. paginacao reserves 3 mm for caption and
    // padding, so a change here has to be matched there.
    double b = y + 2.8 + ascendente(fi);
    for (int i = f.infDe; i < f.infAte; ++i, b += lh)
        texto(p, x0 + FolgaCelula + 0.5, b, wInf - 2 * FolgaCelula,
              juntaLinha(palavrasInf, linhasInf1[size_t(i)]), FonteInf, false, Esquerda);
    if (!nota.xMsg.isEmpty()) {
        b = y + 2.8 + ascendente(fi);
        // The message is limited by the height of the box, which does not grow for it. The test in
        // the loop stops before a line whose baseline would lie below the frame.
        for (const QString& l : quebraTexto(nota.xMsg, fi, W - wInf - 2 * FolgaCelula, int(h / lh))) {
            if (b > y + h) break;
            texto(p, x0 + wInf + FolgaCelula, b, W - wInf - 2 * FolgaCelula, l, FonteInf, false, Esquerda);
            b += lh;
        }
    }
}

// Counterpart of pintaDadosAdicionais for later sheets, at full width. It must read linhasCont, as
// the ranges of these sheets do not apply to linhasInf1.
void DocumentoDanfe::Impl::pintaContinuacaoInf(QPainter& p, double y, const Folha& f) const {
    tituloBloco(p, y, QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"));
    y += AlturaTitulo;
    caixa(p, x0, y, W, f.alturaInf);
    const Fonte& fi = fonte(FonteInf, false);
    const double lh = alturaLinha(fi);
    double b = y + 1.5 + ascendente(fi);
    for (int i = f.infDe; i < f.infAte; ++i, b += lh)
        texto(p, x0 + FolgaCelula + 0.5, b, W - 2 * FolgaCelula,
              juntaLinha(palavrasInf, linhasCont[size_t(i)]), FonteInf, false, Esquerda);
}

// pintaFolha paints this first, so that fields and rows lie over it. The translation is undone at
// the end, or the blocks that follow would be shifted.
void DocumentoDanfe::Impl::pintaMarca(QPainter& p, double yCentro) const {
    if (!temMarca) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QColor(200, 200, 200));
    // Level, across the products box: readable, clear of the header fields, found by text extraction.
    p.translate(pt(x0 + W / 2, yCentro));
    const Fonte& fp = fonte(48, true);
    const double wp = largura(marca.principal, fp);
    p.setFont(fp.fonte);
    p.drawText(pt(-wp / 2, 0), marca.principal);
    // The first small line goes one 18 pt line height plus 2 mm below the large one; those after
    // it advance by their own 16 pt height.
    double b = alturaLinha(fonte(18, true)) + 2;
    for (const QString& s : marca.secundarias) {
        const Fonte& fs = fonte(16, true);
        const QString t = fs.metricas.elidedText(s, Qt::ElideRight, 230 * k);
        p.setFont(fs.fonte);
        p.drawText(pt(-largura(t, fs) / 2, b), t);
        b += alturaLinha(fs);
    }
    p.restore();
}

// Paints one sheet in the order of its blocks. The painter is expected to use the coordinates of
// the device given to Diagrama, since k was derived from that device.
void DocumentoDanfe::Impl::pintaFolha(QPainter& p, int i) const {
    const Folha& f = folhas[size_t(i)];
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    {
        // Middle of the products box (or of the continuation text) of this sheet.
        double yProd = y0 + AlturaCabecalho + AlturaTitulo + AlturaCabecalhoColunas;
        // alturaBlocosFolha1 includes the ISSQN block and the title of the additional data, both
        // below the products, so they are taken off again. Without optional blocks the rows begin
        // at 172.7 - 4.2 = 168.5 mm under y0.
        if (f.primeira)
            yProd = y0 + alturaBlocosFolha1() - AlturaTitulo -
                    (nota.issqn.presente ? AlturaTitulo + AlturaCampo : 0);
        const double altura = f.temProdutos ? f.alturaProdutos : f.alturaInf;
        pintaMarca(p, yProd + altura / 2);
    }
    QPen caneta(Qt::black);
    caneta.setWidthF(0.2 * k);
    p.setPen(caneta);
    // Without a brush the boxes are mere frames; filled ones would hide the grey mark painted
    // before.
    p.setBrush(Qt::NoBrush);
    double y = y0;
    if (f.primeira) {
        y = pintaCanhoto(p, y);
        y = pintaCabecalho(p, y, i);
        y = pintaDestinatario(p, y);
        if (nota.retirada.presente)
            y = pintaLocal(p, y, nota.retirada, QStringLiteral("INFORMAÇÕES DO LOCAL DE RETIRADA"));
        if (nota.entrega.presente)
            y = pintaLocal(p, y, nota.entrega, QStringLiteral("INFORMAÇÕES DO LOCAL DE ENTREGA"));
        y = pintaFatura(p, y);
        y = pintaImposto(p, y);
        y = pintaTransporte(p, y);
        y = pintaProdutos(p, y, f);
        if (nota.issqn.presente) y = pintaIssqn(p, y);
        pintaDadosAdicionais(p, y, f);
        return;
    }
    y = pintaCabecalho(p, y, i);
    if (f.temProdutos) y = pintaProdutos(p, y, f);
    if (f.continuacaoInf) pintaContinuacaoInf(p, y, f);
}

// Lays the fields from left to right. With a body of 200 mm the scale is 0.9723, so 123.2 becomes
// 119.8 mm. The last field runs to the right edge and takes up the rounding; a width of 0 further
// left would leave nothing for the fields after it.
void DocumentoDanfe::Impl::linhaCampos(QPainter& p, double y, std::initializer_list<Cel> cels) const {
    const double escala = W / 205.7;
    double x = x0;
    const double fim = x0 + W;
    size_t i = 0;
    for (const Cel& c : cels) {
        ++i;
        const double w = (i == cels.size() || c.largura <= 0) ? fim - x : c.largura * escala;
        campo(p, x, y, w, AlturaCampo, c.rotulo, c.valor, c.alinha, c.negrito);
        x += w;
    }
}

// ---------------------------------------------------------------- public

DocumentoDanfe::DocumentoDanfe(NotaDanfe nota, const OpcoesDanfe& opcoes) : d(std::make_unique<Impl>()) {
    // Stored without measuring: until Diagrama runs the list of sheets is empty and Folhas gives
    // 0. The options are the document's own copy, which diagrama adjusts to its minimums.
    d->nota = std::move(nota);
    d->op = opcoes;
}

// Defined here, where Impl is complete, because deleting it through the smart pointer needs the
// full type.
DocumentoDanfe::~DocumentoDanfe() = default;

void DocumentoDanfe::Diagrama(const QPaintDevice* dispositivo) {
    d->diagrama(dispositivo);
}

int DocumentoDanfe::Folhas() const {
    return int(d->folhas.size());
}

void DocumentoDanfe::PintaFolha(QPainter& p, int folha) const {
    // Numbers out of range are ignored, which also covers a call before Diagrama, when there are
    // no sheets.
    if (folha < 0 || folha >= Folhas()) return;
    d->pintaFolha(p, folha);
}

// The painter must already be active on dispositivo, as neither begin nor end is called here.
void DocumentoDanfe::Imprime(QPainter& p, QPagedPaintDevice& dispositivo) {
    Diagrama(&dispositivo);
    for (int i = 0; i < Folhas(); ++i) {
        // The device starts with a page open, so asking for one before the first sheet would leave
        // a blank page in front.
        if (i > 0) dispositivo.newPage();
        d->pintaFolha(p, i);
    }
}

// A reference into the document, valid for as long as the document lives.
const NotaDanfe& DocumentoDanfe::Nota() const {
    return d->nota;
}

} // namespace tarvix::danfe
