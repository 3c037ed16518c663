#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tarvix::common {
struct TConfigSistema;
}
namespace tarvix::data {
class Database;
class TBancoEmpresa;
class TDMDados;
} // namespace tarvix::data

namespace tarvix::orders {

// What the order and conference windows share (the store list is data::ListaLojas): the period and the store
// a search runs on.

struct Periodo {
    QDate ini;
    QDate fin;
};
// On opening: from the first day of the month of 30 days ago to today.
Periodo PeriodoInicial(const QDate& hoje);
// Opened for one invoice: 30 days either side of its issue date.
Periodo PeriodoDaNota(const QDate& emissao);

// The store of a search (`Emp`): the listed store of that database name with several stores, else the main
// store. The auxiliary connection is pointed at its database. Throws common::Erro when there is none.
std::shared_ptr<data::TBancoEmpresa> AbreLojaPesquisa(data::TDMDados& dm, const QString& nomeBanco);

// The distribution record of one invoice, for the commands that are given only its key.
struct NotaDistribuicao {
    QString chnfe;
    QDateTime data;
    QString descricao; // issuer's name
    double valor_nf = 0;
    QString cnpj; // issuer
    QString cnpj_loja;
    int multilojas_id = 0;
    bool xml = false;       // the full XML is stored
    bool cancelada = false; // a cancellation event exists
};
std::optional<NotaDistribuicao> LocalizaNotaDistribuicao(data::Database& nfe, const QString& chave);

// The store the invoice was issued to (by store id, else by store CNPJ); none when no listed store matches.
std::shared_ptr<data::TBancoEmpresa> LojaDaNota(const data::TDMDados& dm, const NotaDistribuicao& nota);

} // namespace tarvix::orders
