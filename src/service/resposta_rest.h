#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvix::service {

// Member order of a JSON text, which QJsonObject does not keep (it sorts its keys). The services
// answer with meaningful first members ("erro", "result"), so the order as received is kept beside the
// values.
struct OrdemJson {
    QStringList chaves;      // object: member names as received (first occurrence of a repeated name)
    QList<OrdemJson> filhos; // object: one per name in `chaves`; array: one per element
};

// Reads the member order of a JSON text that QJsonDocument already accepted.
OrdemJson LeOrdemJson(const QByteArray& texto);
// Compact JSON text of a value with its object members in the given order (sorted where none is known).
QByteArray JsonOrdenado(const QJsonValue& valor, const OrdemJson* ordem);

// Why a command brought back nothing the server meant as an answer. The normalised array is built all the
// same; callers that must not take such an answer for the server's word look here.
enum class FalhaRest {
    Nenhuma,
    Ocupado,       // another command held the module past `waiting`; nothing was sent
    Transporte,    // no HTTP answer: no connection, connection dropped, redirect refused
    TempoEsgotado, // no answer within the timeout
    StatusHttp,    // an HTTP error status (4xx, 5xx)
    NaoJson,       // a body that is not JSON (an HTML page, plain text)
};

// The normalised answer of every service command: a JSON array whose objects remember their member order.
class RestAnswer {
public:
    RestAnswer() = default;
    RestAnswer(QJsonArray itens, QList<OrdemJson> ordem);
    explicit RestAnswer(const QJsonArray& itens); // order: as QJsonObject sorts it

    // One object whose only member "result" holds the text.
    static RestAnswer Resultado(const QString& texto);

    int size() const { return int(m_itens.size()); }
    bool isEmpty() const { return m_itens.isEmpty(); }
    const QJsonArray& array() const { return m_itens; }
    QJsonValue at(int i) const { return m_itens.at(i); }
    QJsonObject objeto(int i) const { return m_itens.at(i).toObject(); }
    // Member names of element i as received; empty when it is not an object.
    QStringList chaves(int i) const;
    QString primeiraChave(int i) const;
    // JSON text of one member of element i, its own members in received order.
    QString jsonMembro(int i, const QString& membro) const;
    // Compact JSON text, members in received order.
    QString json() const;

    FalhaRest falha() const { return m_falha; }
    int statusHttp() const { return m_status; } // 0 when no HTTP answer came
    QString detalheFalha() const { return m_detalhe; }
    void marcaFalha(FalhaRest falha, const QString& detalhe, int status);
    // The failure in Portuguese for the user, naming the server ("o servidor fiscal"); empty when none.
    QString descreveFalha(const QString& servidor) const;

private:
    QJsonArray m_itens;
    QList<OrdemJson> m_ordem; // one per element
    FalhaRest m_falha = FalhaRest::Nenhuma;
    int m_status = 0;
    QString m_detalhe;
};

} // namespace tarvix::service
