#pragma once

#include "common/config_sistema.h"
#include "data/database.h"

#include <QString>

namespace tarvix::data {

// The second connection of the original (used for the stock batch). It takes a complete connection string
// (FireDAC form "Database=..;Server=..;DriverID=.." or our ADO form) before each use and never raises.
class TConexaoPadrao {
public:
    explicit TConexaoPadrao(const common::TAplicacao& aplicacao) : m_aplicacao(aplicacao) {}
    virtual ~TConexaoPadrao() = default;

    Database FDConexaoMatriz;

    // Empty string: false, the connection untouched. Logs the outcome.
    bool ConectaBanco(const QString& strconex, Database* Conexao = nullptr);
    // Runs a batch of statements; false (and logged) on error.
    bool ExecutaComandoSQL(const QString& sSql, Database* Conexao = nullptr);

private:
    void log(const QString& texto, int nivel) const;
    const common::TAplicacao& m_aplicacao;
};

class TDMConexao : public TConexaoPadrao {
public:
    using TConexaoPadrao::TConexaoPadrao;
};

} // namespace tarvix::data
