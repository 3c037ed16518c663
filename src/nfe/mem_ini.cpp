/*
 * Keeps the flattened document as an ordered list of sections, each with its ordered lines, and
 * answers lookups by section and key. SetStrings and Carrega replace the whole content and reset
 * the lookup state. A read finds the section through indiceSecao and then scans its lines,
 * comparing marks first so that few names need a full comparison. The const lookups write to
 * m_indice and m_ultima, so threads that share one object must take turns even for reading.
 */
#include "nfe/mem_ini.h"

#include "common/erro.h"

#include <QFile>
#include <QHash>

namespace tarvix::nfe {

namespace {
inline bool branco(QChar c) {
    return c.unicode() <= 0x20;
}

// Names compared without regard to case, as QString::compare does; plain ASCII (every name the loader
// asks for) is folded here, anything else goes to Qt's full folding.
// A hash of a name folded as mesmoNome folds it: names that compare equal have the same mark. A name with
// anything but ASCII gets 0, which matches every mark (Unicode folding may bring it to ASCII).
template <typename Chave> quint32 marcaNome(const Chave& n) {
    // An FNV-1a style hash that starts from the length; letters are folded before mixing, so
    // "CNPJ" and "cnpj" give the same mark.
    quint32 h = 2166136261u ^ quint32(n.size());
    for (qsizetype i = 0; i < n.size(); ++i) {
        char16_t c = QChar(n[i]).unicode();
        if (c >= 128) return 0;
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        h = (h ^ c) * 16777619u;
    }
    // Setting the lowest bit keeps an ASCII name's mark from being 0, which is reserved for names
    // with other characters.
    return h | 1u;
}

template <typename Chave> bool mesmoNome(const QString& a, const Chave& b) {
    if (a.size() != b.size()) return false;
    const QChar* pa = a.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = pa[i].unicode();
        const char16_t y = QChar(b[i]).unicode();
        if (x == y) continue;
        // The first difference that involves a non-ASCII character hands the whole comparison to
        // Qt: there the Kelvin sign U+212A equals "k", which the folding below would not see.
        if (x >= 128 || y >= 128) return a.compare(b, Qt::CaseInsensitive) == 0;
        const char16_t fx = x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x;
        const char16_t fy = y >= u'A' && y <= u'Z' ? char16_t(y + 32) : y;
        if (fx != fy) return false;
    }
    return true;
}
} // namespace

QString TrimIni(const QString& s) {
    qsizetype a = 0, b = s.size();
    // For " ab " the loops stop at a = 1 and b = 3, giving mid(1, 2); a text of blanks alone ends
    // with a equal to b and gives an empty one.
    while (a < b && branco(s[a]))
        ++a;
    while (b > a && branco(s[b - 1]))
        --b;
    if (a == 0 && b == s.size()) return s;
    return s.mid(a, b - a);
}

QString LinhaPlana::texto() const {
    switch (tipo) {
    case Vazia:
        return {};
    case Secao:
        return QLatin1Char('[') + chave + QLatin1Char(']');
    case Chave:
        break;
    }
    return chave + QLatin1Char('=') + valor;
}

void TMemIniFile::adicionaLinha(const QString& bruta) {
    const QString l = TrimIni(bruta);
    if (l.isEmpty() || l.startsWith(QLatin1Char(';'))) return;
    if (l.startsWith(QLatin1Char('[')) && l.endsWith(QLatin1Char(']')) && l.size() >= 2) {
        m_secoes.push_back({TrimIni(l.mid(1, l.size() - 2)), {}});
        return;
    }
    // Lines ahead of the first section header have no section to belong to and are dropped.
    if (m_secoes.empty()) return;
    const qsizetype eq = l.indexOf(QLatin1Char('='));
    // A line without "=" is kept so that Texto can give it back, but temIgual false hides it from
    // lookups.
    if (eq < 0) {
        m_secoes.back().linhas.push_back({l, {}, false, marcaNome(l)});
        return;
    }
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c".
    const QString chave = TrimIni(l.left(eq));
    m_secoes.back().linhas.push_back({chave, TrimIni(l.mid(eq + 1)), true, marcaNome(chave)});
}

void TMemIniFile::SetStrings(const QStringList& linhas) {
    m_secoes.clear();
    // Both caches hold positions in m_secoes; left over from an earlier load they would point at
    // the wrong section or past the end. Duplicatas and Reforma are not cleared here.
    m_indice.clear();
    m_ultima = -1;
    for (const QString& l : linhas)
        adicionaLinha(l);
}

void TMemIniFile::Carrega(const std::vector<LinhaPlana>& linhas) {
    m_secoes.clear();
    m_indice.clear();
    m_ultima = -1;
    // An estimate of one section per eight lines, plus four: 800 lines reserve 104. A wrong
    // estimate costs only memory or a reallocation.
    m_secoes.reserve(linhas.size() / 8 + 4);
    // Each section's lines reserved at once: the count up to the next section header.
    std::vector<size_t> tamanhos;
    for (const LinhaPlana& l : linhas) {
        if (l.tipo == LinhaPlana::Secao)
            tamanhos.push_back(0);
        else if (l.tipo == LinhaPlana::Chave && !tamanhos.empty())
            ++tamanhos.back();
    }
    size_t proxima = 0;
    for (const LinhaPlana& l : linhas) {
        switch (l.tipo) {
        case LinhaPlana::Vazia:
            break;
        case LinhaPlana::Secao: {
            m_secoes.push_back({TrimIni(l.chave), {}});
            // tamanhos has one entry per Secao line, so proxima counts those lines and not
            // m_secoes, which adicionaLinha may also extend.
            m_secoes.back().linhas.reserve(tamanhos[proxima++]);
            break;
        }
        case LinhaPlana::Chave:
            if (m_secoes.empty()) break;
            // As text these keys follow other rules: key "[a" with value "b]" becomes "[a=b]",
            // which opens a section.
            if (l.chave.isEmpty() || branco(l.chave.front()) || l.chave.front() == QLatin1Char(';') ||
                l.chave.front() == QLatin1Char('[')) {
                adicionaLinha(l.texto()); // unusual key: take the general road
                break;
            }
            m_secoes.back().linhas.push_back({l.chave, TrimIni(l.valor), true, marcaNome(l.chave)});
            break;
        }
    }
}

int TMemIniFile::indiceSecao(const QString& nome) const {
    // The loader asks many keys of one section in a row.
    if (m_ultima >= 0 && mesmoNome(m_secoes[size_t(m_ultima)].nome, nome)) return m_ultima;
    if (m_indice.isEmpty() && !m_secoes.empty()) {
        for (size_t i = 0; i < m_secoes.size(); ++i) {
            const QString k = m_secoes[i].nome.toCaseFolded();
            // Keeps the first position of a repeated name. m_ultima takes its value only from this
            // index, so the shortcut above also leads to the first section.
            if (!m_indice.contains(k)) m_indice.insert(k, int(i));
        }
    }
    const int i = m_indice.value(nome.toCaseFolded(), -1);
    if (i >= 0) m_ultima = i;
    return i;
}

template <typename Chave>
QString TMemIniFile::procura(const QString& secao, Chave chave, const QString& padrao) const {
    const int i = indiceSecao(secao);
    if (i < 0) return padrao;
    const quint32 marca = marcaNome(chave);
    // Equal marks do not prove equal names, so mesmoNome still decides. A key that is present with
    // an empty value returns that empty value, not padrao.
    for (const Linha& l : m_secoes[size_t(i)].linhas)
        if ((l.marca == marca || l.marca == 0 || marca == 0) && l.temIgual && mesmoNome(l.chave, chave))
            return l.valor;
    return padrao;
}

QString TMemIniFile::ReadString(const QString& secao, const QString& chave, const QString& padrao) const {
    return procura(secao, chave, padrao);
}

QString TMemIniFile::ReadString(const QString& secao, QLatin1String chave, const QString& padrao) const {
    return procura(secao, chave, padrao);
}

QStringList TMemIniFile::Sections() const {
    QStringList r;
    for (const Secao& s : m_secoes)
        r.append(s.nome);
    return r;
}

QStringList TMemIniFile::Texto() const {
    QStringList r;
    for (const Secao& s : m_secoes) {
        r.append(QLatin1Char('[') + s.nome + QLatin1Char(']'));
        for (const Linha& l : s.linhas)
            r.append(l.temIgual ? l.chave + QLatin1Char('=') + l.valor : l.chave);
        r.append(QString());
    }
    return r;
}

void TMemIniFile::UpdateFile() const {
    QFile f(m_arquivo);
    // An empty file name cannot be opened and ends in this exception, which is why the loaders
    // test copiaIni before calling.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw common::Erro(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(m_arquivo),
                           f.errorString());
    // join puts breaks only between lines; the empty string that closes each section in Texto is
    // what ends the last line with one.
    f.write(Texto().join(QStringLiteral("\r\n")).toUtf8());
}

} // namespace tarvix::nfe
