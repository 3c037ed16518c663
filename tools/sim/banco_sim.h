#pragma once

#include "data/conexao_adm.h"
#include "sim/documentos_sim.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

namespace tarvix::sim {

// The simulated fiscal server's database work on a demo folder: distribution records and XML documents
// in the NF-e database, blind-conference rows in a store database. The databases are the installation's
// (VortaCon.ini of the folder). Every call opens its own connections, so the HTTP threads may call it
// at once; calls are serialised.
class BancoSim {
public:
    // pastaDemo: the folder holding VortaCon.ini (without one: SQLite files in pastaDemo/dados).
    explicit BancoSim(const QString& pastaDemo);

    // Creates the two NF-e tables when the database lacks them (the fiscal server owns that database).
    void garanteTabelasNFe();

    // Active real stores of the multi-store list when there is one; otherwise the store of the main
    // database (table loja) or, failing that, the requested CNPJ.
    QList<LojaSim> lojas(const QString& cnpjPedido);

    struct Situacao {
        bool resumo = false;
        bool manifestada = false;
        bool xml = false;
    };
    Situacao situacao(const QString& chave);
    // Returns the NSU the summary got.
    qint64 insereResumo(const DocumentoSim& d);
    void insereXml(const QString& chave, const QString& xml);
    // The issuer's cancellation of `chave` as the distribution stores it (an event row with the store and
    // issuer of the key's summary, when there is one). False when the key has such an event already.
    bool insereCancelamento(const QString& chave, const QDateTime& quando);
    // Marks the received summaries of the stores as acknowledged; returns how many changed.
    int manifesta(const QStringList& cnpjsLoja);
    QString xmlDaChave(const QString& chave);
    // The distribution counters of the store's own row (table loja of its database): the time of this
    // consultation and the last NSU, which only moves forward. A store whose database is unknown is skipped.
    void registraDistribuicao(const QString& cnpjLoja, qint64 ultimoNsu);

    // Blind conference on the store database named `banco`. Each returns "777" on success, else a message.
    QString iniciaConferencia(const QString& banco, const QString& chave);
    QString reabreConferencia(const QString& banco, const QString& chave);
    QString confirmaConferencia(const QString& banco, const QString& chave);
    // Stands in for the counting devices: an open conference becomes finished with counted quantities
    // (the first item one unit short when `diferenca`).
    QString contaConferencia(const QString& banco, const QString& chave, bool diferenca);

private:
    // Where a catalog of the installation is; `criar`: an SQLite file may be created.
    data::ParametrosConexao parametros(const QString& banco, bool criar) const;

    void leConfig();
    // Database of the store with this CNPJ in the installation; empty when none.
    QString bancoDaLoja(const QString& cnpj);
    // One conference command on the store database `banco`, under the lock (see comandoConferencia).
    template <class F> QString naConferencia(const QString& banco, const QString& chave, F&& f);

    QString m_pasta;
    data::ConfigConexao m_cfg;
    bool m_temConfig = false;
    std::mutex m_mutex;
};

// A database (catalog) name that is safe to turn into a file name: letters, digits and "_".
bool NomeBancoValido(const QString& banco);

} // namespace tarvix::sim
