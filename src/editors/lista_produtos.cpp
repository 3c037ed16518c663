#include "editors/lista_produtos.h"

#include <QStringMatcher>
#include <algorithm>
#include <numeric>

namespace tarvix::editors {

namespace {

// The LIKE pattern '%texto%' as its runs between "%": each run in order, "_" standing for any character.
struct Padrao {
    std::vector<QString> trechos;

    explicit Padrao(const QString& agulha) {
        for (const QString& t : agulha.split(QLatin1Char('%'), Qt::SkipEmptyParts))
            trechos.push_back(t);
    }
    static bool ConfereEm(QStringView texto, qsizetype i, const QString& trecho) {
        for (qsizetype j = 0; j < trecho.size(); ++j)
            if (trecho[j] != QLatin1Char('_') && trecho[j] != texto[i + j]) return false;
        return true;
    }
    // Leftmost match of each run after the previous one: enough when the pattern starts and ends with "%".
    bool Confere(QStringView texto) const {
        qsizetype de = 0;
        for (const QString& t : trechos) {
            qsizetype i = de;
            while (i + t.size() <= texto.size() && !ConfereEm(texto, i, t))
                ++i;
            if (i + t.size() > texto.size()) return false;
            de = i + t.size();
        }
        return true;
    }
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
    m_produtos = std::move(produtos);
    const int n = int(m_produtos.size());
    std::vector<QString> chaves;
    chaves.reserve(size_t(n));
    for (const ProdutoConsulta& p : m_produtos)
        chaves.push_back(Dobra(p.DESCRICAO));

    auto sequencia = [n]() {
        std::vector<int> v(static_cast<size_t>(n));
        std::iota(v.begin(), v.end(), 0);
        return v;
    };
    const auto& P = m_produtos;
    m_porDescricao = sequencia();
    std::sort(m_porDescricao.begin(), m_porDescricao.end(), [&](int a, int b) {
        const int c = QStringView(chaves[size_t(a)]).compare(chaves[size_t(b)]);
        return c != 0 ? c < 0 : P[size_t(a)].COD_PROD < P[size_t(b)].COD_PROD;
    });
    m_porBarras = sequencia();
    std::sort(m_porBarras.begin(), m_porBarras.end(), [&](int a, int b) {
        const int c = QStringView(P[size_t(a)].CODIGO_BARRAS).compare(P[size_t(b)].CODIGO_BARRAS);
        return c != 0 ? c < 0 : P[size_t(a)].COD_PROD < P[size_t(b)].COD_PROD;
    });
    m_porCodigo = sequencia();
    std::sort(m_porCodigo.begin(), m_porCodigo.end(),
              [&](int a, int b) { return P[size_t(a)].COD_PROD < P[size_t(b)].COD_PROD; });

    qsizetype total = 0;
    for (const QString& c : chaves)
        total += c.size() + 1;
    m_texto.clear();
    m_texto.reserve(total);
    m_inicio.assign(size_t(n) + 1, 0);
    m_posDescricao.assign(size_t(n), 0);
    for (int k = 0; k < n; ++k) {
        const int i = m_porDescricao[size_t(k)];
        m_inicio[size_t(k)] = int(m_texto.size());
        m_posDescricao[size_t(i)] = k;
        m_texto += chaves[size_t(i)];
        m_texto += QLatin1Char('\n');
    }
    m_inicio[size_t(n)] = int(m_texto.size());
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

QStringView ListaProdutos::Chave(int k) const {
    const int de = m_inicio[size_t(k)];
    return QStringView(m_texto).mid(de, m_inicio[size_t(k) + 1] - de - 1);
}

int ListaProdutos::Proximo(OrdemProdutos ordem, const QString& texto) const {
    const int n = Quantidade();
    if (n == 0) return -1;
    int k = 0;
    switch (ordem) {
    case OrdemProdutos::Descricao: {
        const QString alvo = Dobra(texto);
        int de = 0, ate = n;
        while (de < ate) {
            const int meio = de + (ate - de) / 2;
            if (Chave(meio).compare(alvo) < 0)
                de = meio + 1;
            else
                ate = meio;
        }
        k = de;
        break;
    }
    case OrdemProdutos::Codigo_Barras:
        k = int(std::lower_bound(m_porBarras.begin(), m_porBarras.end(), texto,
                                 [&](int i, const QString& t) {
                                     return QStringView(m_produtos[size_t(i)].CODIGO_BARRAS).compare(t) < 0;
                                 }) -
                m_porBarras.begin());
        break;
    case OrdemProdutos::Cod_Prod: {
        const qlonglong alvo = texto.trimmed().toLongLong();
        k = int(std::lower_bound(m_porCodigo.begin(), m_porCodigo.end(), alvo,
                                 [&](int i, qlonglong v) { return m_produtos[size_t(i)].COD_PROD < v; }) -
                m_porCodigo.begin());
        break;
    }
    }
    return std::min(k, n - 1);
}

std::vector<int> ListaProdutos::Filtra(const QString& texto, const std::vector<int>* dentro) const {
    const QString agulha = Dobra(texto);
    if (agulha.isEmpty()) return dentro ? *dentro : m_porDescricao;
    std::vector<int> r;
    if (agulha.contains(QLatin1Char('%')) || agulha.contains(QLatin1Char('_'))) {
        const Padrao padrao(agulha);
        auto confere = [&](int k) {
            if (padrao.Confere(Chave(k))) r.push_back(m_porDescricao[size_t(k)]);
        };
        if (dentro)
            for (int i : *dentro)
                confere(m_posDescricao[size_t(i)]);
        else
            for (int k = 0; k < Quantidade(); ++k)
                confere(k);
        return r;
    }
    const QStringMatcher busca(agulha);
    if (dentro) {
        for (int i : *dentro)
            if (busca.indexIn(Chave(m_posDescricao[size_t(i)])) >= 0) r.push_back(i);
        return r;
    }
    // One pass over the whole text: a match names its product by where it falls, and the search goes on
    // from the next product.
    qsizetype de = 0;
    auto inicio = m_inicio.begin();
    for (;;) {
        const qsizetype p = busca.indexIn(QStringView(m_texto), de);
        if (p < 0) break;
        inicio = std::upper_bound(inicio, m_inicio.end(), int(p)) - 1;
        const auto k = size_t(inicio - m_inicio.begin());
        r.push_back(m_porDescricao[k]);
        de = m_inicio[k + 1];
    }
    return r;
}

} // namespace tarvix::editors
