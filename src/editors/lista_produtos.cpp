/*
 * Sorts the products three ways and answers searches from those orderings. Define builds
 * everything at once: folded description keys, index vectors for each ordering, and one text
 * holding the keys end to end in description order. Proximo does a binary search in an ordering,
 * while Filtra scans the joined text, or tests key by key when the search has wildcards or an
 * earlier result to narrow. Search text and keys must go through the same folding, and index
 * results hold only until the next Define.
 */
#include "editors/lista_produtos.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <thread>

namespace tarvix::editors {

namespace {

std::string Utf8(const QString& texto) {
    return texto.toStdString();
}

// Utf8(ListaProdutos::Dobra(texto)) without the text in between: the list folds every description.
std::string DobraUtf8(const QString& texto) {
    // The bytes must equal those of Dobra followed by Utf8, because Proximo and Filtra fold the
    // search text that way and compare it with these keys.
    std::string r;
    r.reserve(size_t(texto.size()));
    for (QChar c : texto) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            // Control characters become blanks, so a key holds neither a line break nor a zero
            // byte. Define relies on both: it ends keys with the first and pads sort prefixes with
            // the second.
            r += u >= u'a' && u <= u'z' ? char(u - 32) : u < 0x20 ? ' ' : char(u);
            continue;
        }
        // A surrogate is half of a character and cannot be encoded alone, so what was built so far
        // is dropped and the whole text takes the slower path.
        if (c.isSurrogate()) return Utf8(ListaProdutos::Dobra(texto));
        if (c.category() == QChar::Mark_NonSpacing) continue;
        // "ç" decomposes into "c" and a cedilla, and the first part is kept. Compatibility forms
        // have another tag and stay whole, so "º" does not turn into "o".
        if (c.decompositionTag() == QChar::Canonical) c = c.decomposition().at(0);
        u = c.toUpper().unicode();
        if (u < 0x80) {
            r += char(u);
        } else if (u < 0x800) {
            // Two-byte UTF-8: "ª" (U+00AA) becomes C2 AA. The branch below writes three bytes, "€"
            // (U+20AC) becoming E2 82 AC.
            r += char(0xC0 | (u >> 6));
            r += char(0x80 | (u & 0x3F));
        } else {
            r += char(0xE0 | (u >> 12));
            r += char(0x80 | ((u >> 6) & 0x3F));
            r += char(0x80 | (u & 0x3F));
        }
    }
    return r;
}

// Bytes of the UTF-8 sequence that starts with `c`.
size_t Comprimento(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0xC0 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
}

// The LIKE pattern '%texto%' as its runs between "%": each run in order, "_" standing for any one character.
struct Padrao {
    std::vector<std::string> trechos;

    explicit Padrao(const std::string& agulha) {
        size_t de = 0;
        while (de <= agulha.size()) {
            // "CAFE%500" gives the runs "CAFE" and "500". Empty runs are dropped, so a pattern of
            // "%" alone leaves none and Confere accepts every text.
            const size_t ate = std::min(agulha.find('%', de), agulha.size());
            if (ate > de) trechos.push_back(agulha.substr(de, ate - de));
            de = ate + 1;
        }
    }
    // Whether `trecho` matches at byte `i`; `fim` receives where the match ends.
    static bool ConfereEm(std::string_view texto, size_t i, std::string_view trecho, size_t& fim) {
        for (char c : trecho) {
            if (i >= texto.size()) return false;
            // "_" skips a whole character, which may be several bytes. Other pattern bytes are
            // compared one by one, which also works inside a multibyte character.
            if (c == '_')
                i += Comprimento(texto[i]);
            else if (texto[i++] != c)
                return false;
        }
        fim = i;
        return true;
    }
    // Leftmost match of each run after the previous one: enough when the pattern starts and ends with "%".
    bool Confere(std::string_view texto) const {
        size_t de = 0;
        for (const std::string& t : trechos) {
            size_t fim = 0;
            size_t i = de;
            // The start moves by whole characters, so "_" is not tried in the middle of one.
            while (i < texto.size() && !ConfereEm(texto, i, t, fim))
                i += Comprimento(texto[i]);
            // Runs are never empty, so a match has to start before the end of the text; reaching
            // the end means this run was not found.
            if (i >= texto.size()) return false;
            de = fim;
        }
        return true;
    }
};

// First occurrence of a byte string in [de, ate), or `ate`. The needle's rarest byte in the descriptions
// is looked for with memchr, which skips whole blocks at a time, and the rest compared where it falls.
class Busca {
public:
    Busca(const std::string& agulha, const std::array<size_t, 256>& frequencia) : m_agulha(agulha) {
        // A byte that no description holds has frequency 0 and wins, so memchr finds nothing and
        // the search ends after one sweep. The needle must not be empty, since Em reads its byte
        // at m_raro; Filtra returns earlier in that case.
        for (size_t i = 1; i < agulha.size(); ++i)
            if (frequencia[static_cast<unsigned char>(agulha[i])] <
                frequencia[static_cast<unsigned char>(agulha[m_raro])])
                m_raro = i;
    }
    const char* Em(const char* de, const char* ate) const {
        const size_t n = m_agulha.size();
        if (size_t(ate - de) < n) return ate;
        const char c = m_agulha[m_raro];
        const char* p = de + m_raro;
        // With a needle of 3 bytes whose rare byte is at 1, the last match starts at ate - 3 and
        // has that byte at ate - 2, so the exclusive limit is ate - 1.
        const char* limite = ate - n + m_raro + 1; // the rare byte of a match that still fits
        while (p < limite) {
            p = static_cast<const char*>(std::memchr(p, c, size_t(limite - p)));
            if (!p) break;
            if (std::memcmp(p - m_raro, m_agulha.data(), n) == 0) return p - m_raro;
            ++p;
        }
        return ate;
    }

private:
    std::string m_agulha;
    size_t m_raro = 0;
};

} // namespace

QString ListaProdutos::Dobra(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            if (u >= u'a' && u <= u'z')
                r.append(QChar(char16_t(u - 32)));
            else if (u < 0x20)
                r.append(QLatin1Char(' '));
            else
                r.append(c);
            continue;
        }
        if (c.category() == QChar::Mark_NonSpacing) continue; // an accent typed apart
        if (c.decompositionTag() == QChar::Canonical) c = c.decomposition().at(0);
        r.append(c.toUpper());
    }
    return r;
}

void ListaProdutos::Define(std::vector<ProdutoConsulta> produtos) {
    // The orderings hold positions in this vector, so they are all rebuilt below.
    m_produtos = std::move(produtos);
    const size_t n = m_produtos.size();
    std::vector<std::string> chaves(n);
    auto dobra = [&](size_t de, size_t ate) {
        for (size_t i = de; i < ate; ++i)
            chaves[i] = DobraUtf8(m_produtos[i].DESCRICAO);
    };
    auto sequencia = [n]() {
        std::vector<int> v(n);
        std::iota(v.begin(), v.end(), 0);
        return v;
    };
    const auto& P = m_produtos;
    auto porCodigos = [&] {
        m_porBarras = sequencia();
        std::sort(m_porBarras.begin(), m_porBarras.end(), [&](int a, int b) {
            const int c = QStringView(P[size_t(a)].CODIGO_BARRAS).compare(P[size_t(b)].CODIGO_BARRAS);
            // Equal or empty barcodes fall back to the product code, which keeps their order the
            // same from one load to the next.
            return c != 0 ? c < 0 : P[size_t(a)].COD_PROD < P[size_t(b)].COD_PROD;
        });
        m_porCodigo = sequencia();
        std::sort(m_porCodigo.begin(), m_porCodigo.end(),
                  [&](int a, int b) { return P[size_t(a)].COD_PROD < P[size_t(b)].COD_PROD; });
    };
    // A long list (the product window's, on its worker) is folded and sorted on two threads: the codes'
    // orderings need no folded text.
    const bool dois = n >= 20000;
    std::thread outra;
    if (dois)
        outra = std::thread([&] {
            // Each thread writes its own half of the keys and the products are only read, so no
            // lock is needed. The code orderings are touched by this thread alone until the join.
            dobra(n / 2, n);
            porCodigos();
        });
    dobra(0, dois ? n / 2 : n);
    if (!dois) porCodigos();
    // The description ordering needs every key.
    if (dois) outra.join();
    // Sorted on the first eight bytes held beside the position, the whole key read only on a tie there.
    struct Ordenando {
        uint64_t prefixo;
        int i;
    };
    std::vector<Ordenando> ordem(n);
    for (size_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        const std::string& k = chaves[i];
        // The first byte lands in the highest position, so comparing the integers orders like
        // comparing the bytes. Short keys are padded with zeros: "CAFE" sorts before "CAFE 500G"
        // without reading either key again.
        for (size_t b = 0; b < 8; ++b)
            v = v << 8 | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
        ordem[i] = {v, int(i)};
    }
    std::sort(ordem.begin(), ordem.end(), [&](const Ordenando& a, const Ordenando& b) {
        if (a.prefixo != b.prefixo) return a.prefixo < b.prefixo;
        const int c = chaves[size_t(a.i)].compare(chaves[size_t(b.i)]);
        return c != 0 ? c < 0 : P[size_t(a.i)].COD_PROD < P[size_t(b.i)].COD_PROD;
    });
    m_porDescricao.resize(n);
    for (size_t k = 0; k < n; ++k)
        m_porDescricao[k] = ordem[k].i;

    size_t total = 0;
    for (const std::string& c : chaves)
        total += c.size() + 1;
    m_texto.clear();
    m_texto.reserve(total);
    // The extra entry marks the end of the text, so the length of the last key and the search
    // after the last product need no special case.
    m_inicio.assign(n + 1, 0);
    m_posDescricao.assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
        const auto i = size_t(m_porDescricao[k]);
        m_inicio[k] = m_texto.size();
        m_posDescricao[i] = int(k);
        m_texto += chaves[i];
        m_texto += '\n';
    }
    m_inicio[n] = m_texto.size();
    m_frequencia.fill(0);
    for (char c : m_texto)
        ++m_frequencia[static_cast<unsigned char>(c)];
}

const std::vector<int>& ListaProdutos::Ordem(OrdemProdutos ordem) const {
    switch (ordem) {
    case OrdemProdutos::Codigo_Barras:
        return m_porBarras;
    case OrdemProdutos::Cod_Prod:
        return m_porCodigo;
    case OrdemProdutos::Descricao:
        break;
    }
    return m_porDescricao;
}

std::string_view ListaProdutos::Chave(size_t k) const {
    return std::string_view(m_texto).substr(m_inicio[k], m_inicio[k + 1] - m_inicio[k] - 1);
}

int ListaProdutos::Proximo(OrdemProdutos ordem, const QString& texto) const {
    const int n = Quantidade();
    if (n == 0) return -1;
    size_t k = 0;
    switch (ordem) {
    case OrdemProdutos::Descricao: {
        const std::string alvo = Utf8(Dobra(texto));
        size_t de = 0, ate = size_t(n);
        while (de < ate) {
            const size_t meio = de + (ate - de) / 2;
            // This compares bytes as unsigned values, the same order Define sorted by, which the
            // binary search depends on.
            if (Chave(meio) < alvo)
                de = meio + 1;
            else
                ate = meio;
        }
        k = de;
        break;
    }
    case OrdemProdutos::Codigo_Barras:
        k = size_t(std::lower_bound(m_porBarras.begin(), m_porBarras.end(), texto,
                                    [&](int i, const QString& t) {
                                        return QStringView(m_produtos[size_t(i)].CODIGO_BARRAS).compare(t) <
                                               0;
                                    }) -
                   m_porBarras.begin());
        break;
    case OrdemProdutos::Cod_Prod: {
        // Text that is no number gives 0 and so lands on the first code that is not negative. The
        // 64-bit target lets a typed 13-digit barcode pass beyond every int code, and the position
        // is then clamped to the last product.
        const qlonglong alvo = texto.trimmed().toLongLong();
        k = size_t(std::lower_bound(m_porCodigo.begin(), m_porCodigo.end(), alvo,
                                    [&](int i, qlonglong v) { return m_produtos[size_t(i)].COD_PROD < v; }) -
                   m_porCodigo.begin());
        break;
    }
    }
    return int(std::min(k, size_t(n) - 1));
}

std::vector<int> ListaProdutos::Filtra(const QString& texto, const std::vector<int>* dentro) const {
    const std::string agulha = Utf8(Dobra(texto));
    // An empty search keeps everything: the earlier result as given, or the full description
    // ordering.
    if (agulha.empty()) return dentro ? *dentro : m_porDescricao;
    std::vector<int> r;
    if (agulha.find_first_of("%_") != std::string::npos) {
        const Padrao padrao(agulha);
        auto confere = [&](size_t k) {
            if (padrao.Confere(Chave(k))) r.push_back(m_porDescricao[k]);
        };
        // An earlier result is walked in its own order, so the new one stays in description order
        // as long as that one was.
        if (dentro)
            for (int i : *dentro)
                confere(size_t(m_posDescricao[size_t(i)]));
        else
            for (size_t k = 0; k < m_produtos.size(); ++k)
                confere(k);
        return r;
    }
    const Busca busca(agulha, m_frequencia);
    const char* base = m_texto.data();
    if (dentro) {
        for (int i : *dentro) {
            const auto k = size_t(m_posDescricao[size_t(i)]);
            // The closing line break is left out of the range, and Em returns this same end when
            // nothing is found.
            const char* fim = base + m_inicio[k + 1] - 1;
            if (busca.Em(base + m_inicio[k], fim) != fim) r.push_back(i);
        }
        return r;
    }
    // One pass over the whole text: a match names its product by where it falls, and the search goes on
    // from the next product.
    const char* fim = base + m_texto.size();
    size_t k = 0;
    // The needle has no line break, so a match cannot run from one product into the next. After a
    // match in the last product the start equals the end, and Em stops the loop.
    for (const char* p = busca.Em(base, fim); p != fim; p = busca.Em(base + m_inicio[k], fim)) {
        const auto pos = size_t(p - base);
        // With starts at 0, 5 and 12, a match at byte 7 moves k to 1, and the search resumes at
        // 12. A description that holds the text twice is therefore listed once.
        while (m_inicio[k + 1] <= pos)
            ++k;
        r.push_back(m_porDescricao[k]);
        ++k;
    }
    return r;
}

} // namespace tarvix::editors
