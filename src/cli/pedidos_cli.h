#pragma once

#include "cli/comando.h"
#include "orders/pesquisa_loja.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvix::data {
class TDMDados;
struct TNotaLoja;
} // namespace tarvix::data

namespace tarvix::cli {

// What the order and conference commands look at: the stores, the period, and one invoice when a key is
// given (--loja, --de, --ate, --chave).
struct AlvoPedidos {
    QStringList lojas; // database names
    QDate de;
    QDate ate;
    QString chave;
    std::optional<orders::NotaDistribuicao> nota;
};

// Given a key the store is the invoice's and the period 30 days either side of its date; otherwise every
// store and the period the windows open with. Throws common::Erro (exit 1) for what does not add up.
AlvoPedidos LeAlvo(const Argumentos& a, data::TDMDados& dm, bool exigeChave);

// The invoice row as the lists print it, and as JSON.
QString LinhaNota(const data::TNotaLoja& n);
QJsonObject NotaJson(const data::TNotaLoja& n);
// The text cut to `n` characters with an ellipsis.
QString Corta(const QString& s, int n);

} // namespace tarvix::cli
