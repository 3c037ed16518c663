/*
 * Keeps a service answer together with the order in which its object members arrived. A small
 * reader walks the raw JSON text once and builds a tree of names that runs parallel to the values
 * Qt parsed; the writer then follows both trees to produce text in the received order. The answer
 * class holds one such tree per element and uses it for its key lists and its JSON text. A failure
 * mark travels beside the elements and does not change them.
 */
#include "service/resposta_rest.h"

#include <QJsonDocument>

namespace tarvix::service {

namespace {

// Walks a JSON text that is known to be valid, collecting object member names in order.
class LeitorOrdem {
public:
    // Only pointers are kept, so the byte array must outlive the reader.
    explicit LeitorOrdem(const QByteArray& t) : m_p(t.constData()), m_fim(t.constData() + t.size()) {}

    // Consumes one value from the shared position m_p and returns its order tree; nested values
    // recurse. Strings, numbers and literals give an empty node, which still has to be stored so
    // that positions in `filhos` match.
    OrdemJson valor(int profundidade = 0) {
        OrdemJson no;
        espacos();
        if (m_p >= m_fim || profundidade > 512) return no;
        if (*m_p == '{') {
            ++m_p;
            for (;;) {
                espacos();
                if (m_p >= m_fim) return no;
                if (*m_p == '}') {
                    ++m_p;
                    return no;
                }
                // Commas are simply skipped, since the text has already been accepted by the
                // parser.
                if (*m_p == ',') {
                    ++m_p;
                    continue;
                }
                // Names are stored decoded, because they are later compared with the keys of a
                // QJsonObject.
                const QString nome = decodifica(texto());
                espacos();
                if (m_p < m_fim && *m_p == ':') ++m_p;
                // A repeated name still has its value read, or the position would stay in front of
                // it. Its order is dropped and the first occurrence keeps the place.
                OrdemJson filho = valor(profundidade + 1);
                if (!no.chaves.contains(nome)) {
                    no.chaves.append(nome);
                    no.filhos.append(std::move(filho));
                }
            }
        }
        if (*m_p == '[') {
            ++m_p;
            for (;;) {
                espacos();
                if (m_p >= m_fim) return no;
                if (*m_p == ']') {
                    ++m_p;
                    return no;
                }
                if (*m_p == ',') {
                    ++m_p;
                    continue;
                }
                no.filhos.append(valor(profundidade + 1));
            }
        }
        if (*m_p == '"') {
            // Called only to move past the string.
            texto();
            return no;
        }
        while (m_p < m_fim && *m_p != ',' && *m_p != ']' && *m_p != '}' && !espaco(*m_p))
            ++m_p;
        return no;
    }

private:
    static bool espaco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void espacos() {
        while (m_p < m_fim && espaco(*m_p))
            ++m_p;
    }
    // A string token with its quotes.
    QByteArray texto() {
        const char* ini = m_p;
        if (m_p < m_fim && *m_p == '"') ++m_p;
        while (m_p < m_fim && *m_p != '"') {
            // A backslash takes the next character with it, so the inner quote in "a\"b" does not
            // end the token.
            if (*m_p == '\\') ++m_p;
            ++m_p;
        }
        if (m_p < m_fim) ++m_p;
        return QByteArray(ini, qsizetype(m_p - ini));
    }
    static QString decodifica(const QByteArray& token) {
        // Without a backslash, cutting the quotes is enough. Escapes are left to Qt, which needs
        // the token inside an array to parse it.
        if (!token.contains('\\')) return QString::fromUtf8(token.mid(1, token.size() - 2));
        return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
    }

    const char* m_p;
    const char* m_fim;
};

} // namespace

OrdemJson LeOrdemJson(const QByteArray& texto) {
    return LeitorOrdem(texto).valor();
}

// Writes known names first, in received order, then the remaining ones in the object's sorted
// order. With names "result", "b" known and an object holding a, b and result, the text has
// result, b, a. A null `ordem` gives sorted names at that level and below.
QByteArray JsonOrdenado(const QJsonValue& valor, const OrdemJson* ordem) {
    if (valor.isObject()) {
        const QJsonObject o = valor.toObject();
        QStringList nomes;
        if (ordem)
            for (const QString& n : ordem->chaves)
                if (o.contains(n)) nomes.append(n);
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!nomes.contains(it.key())) nomes.append(it.key());
        QByteArray r = "{";
        for (int i = 0; i < nomes.size(); ++i) {
            if (i) r += ',';
            // Qt writes the name so that special characters in it are escaped; the array brackets
            // are then cut off.
            const QByteArray nome = QJsonDocument(QJsonArray{nomes[i]}).toJson(QJsonDocument::Compact);
            r += nome.mid(1, nome.size() - 2);
            r += ':';
            // `chaves` and `filhos` share their index, which is how the order of the nested value
            // is found.
            const int k = ordem ? int(ordem->chaves.indexOf(nomes[i])) : -1;
            r += JsonOrdenado(o.value(nomes[i]), k >= 0 ? &ordem->filhos[k] : nullptr);
        }
        return r + '}';
    }
    if (valor.isArray()) {
        const QJsonArray a = valor.toArray();
        QByteArray r = "[";
        for (int i = 0; i < a.size(); ++i) {
            if (i) r += ',';
            // Elements beyond the known order are written with sorted names.
            r += JsonOrdenado(a.at(i), ordem && i < ordem->filhos.size() ? &ordem->filhos[i] : nullptr);
        }
        return r + ']';
    }
    const QByteArray t = QJsonDocument(QJsonArray{valor}).toJson(QJsonDocument::Compact);
    return t.mid(1, t.size() - 2);
}

RestAnswer::RestAnswer(QJsonArray itens, QList<OrdemJson> ordem)
    : m_itens(std::move(itens)), m_ordem(std::move(ordem)) {
    // Pads with empty nodes so that each element has one; the methods below index m_ordem by
    // element without a further check.
    while (m_ordem.size() < m_itens.size())
        m_ordem.append(OrdemJson{});
}

RestAnswer::RestAnswer(const QJsonArray& itens) : RestAnswer(itens, {}) {}

// Gives plain text the shape of a normal answer: OK becomes [{"result":"OK"}].
RestAnswer RestAnswer::Resultado(const QString& texto) {
    OrdemJson o;
    o.chaves.append(QStringLiteral("result"));
    o.filhos.append(OrdemJson{});
    return RestAnswer(QJsonArray{QJsonObject{{QStringLiteral("result"), texto}}}, {o});
}

QStringList RestAnswer::chaves(int i) const {
    if (i < 0 || i >= size() || !m_itens.at(i).isObject()) return {};
    const QJsonObject o = m_itens.at(i).toObject();
    QStringList r;
    for (const QString& n : m_ordem[i].chaves)
        if (o.contains(n)) r.append(n);
    // Names that the order does not know are still listed, at the end, as in JsonOrdenado.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!r.contains(it.key())) r.append(it.key());
    return r;
}

QString RestAnswer::primeiraChave(int i) const {
    const QStringList c = chaves(i);
    return c.isEmpty() ? QString() : c.first();
}

// The result is JSON text, so a string member comes with its quotes. An absent member gives an
// empty text, a null member gives null.
QString RestAnswer::jsonMembro(int i, const QString& membro) const {
    if (i < 0 || i >= size()) return {};
    const QJsonObject o = m_itens.at(i).toObject();
    if (!o.contains(membro)) return {};
    const int k = int(m_ordem[i].chaves.indexOf(membro));
    return QString::fromUtf8(JsonOrdenado(o.value(membro), k >= 0 ? &m_ordem[i].filhos[k] : nullptr));
}

QString RestAnswer::json() const {
    QByteArray r = "[";
    for (int i = 0; i < m_itens.size(); ++i) {
        if (i) r += ',';
        r += JsonOrdenado(m_itens.at(i), &m_ordem[i]);
    }
    return QString::fromUtf8(r + ']');
}

// Replaces all three failure fields together and leaves the elements alone.
void RestAnswer::marcaFalha(FalhaRest falha, const QString& detalhe, int status) {
    m_falha = falha;
    m_detalhe = detalhe;
    m_status = status;
}

QString RestAnswer::descreveFalha(const QString& servidor) const {
    switch (m_falha) {
    case FalhaRest::Nenhuma:
        return {};
    case FalhaRest::Ocupado:
        return QStringLiteral("outra solicitação ao servidor ainda está em andamento; nada foi enviado");
    case FalhaRest::Transporte:
        // Both texts go in through one arg call, so a % sequence inside the server name is not
        // taken for a placeholder.
        return QStringLiteral("sem comunicação com %1 (%2)").arg(servidor, m_detalhe);
    case FalhaRest::TempoEsgotado:
        return QStringLiteral("%1 não respondeu em %2").arg(servidor, m_detalhe);
    case FalhaRest::StatusHttp:
        return QStringLiteral("%1 respondeu com erro HTTP %2").arg(servidor).arg(m_status);
    case FalhaRest::NaoJson:
        return QStringLiteral("%1 enviou uma resposta fora do formato esperado (%2)")
            .arg(servidor, m_detalhe);
    }
    return {};
}

} // namespace tarvix::service
