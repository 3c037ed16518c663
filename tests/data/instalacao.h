#pragma once

#include "common/config_sistema.h"
#include "data/database.h"
#include "support/test_support.h"

#include <QString>
#include <memory>

namespace tarvix::teste {

// A small installation on disk: VortaCon.ini in a temporary program folder, and SQLite databases in its
// "dados" folder: store databases with the ERP schema and our upkeep, BancoVortaNFE and Vorta_Lojas.
class Instalacao {
public:
    explicit Instalacao(bool multiLoja = true);
    QString pasta() const { return m_pasta.caminho(); }
    QString dados() const { return m_pasta.caminho() + QStringLiteral("dados"); }
    // Opens a database of the installation (created when missing).
    std::unique_ptr<data::Database> abre(const QString& banco) const;
    // Adds a store database (schema + upkeep + its LOJA row) and its row in Vorta_Lojas.
    void adicionaLoja(int id, const QString& banco, const QString& cnpj, const QString& nome, bool principal,
                      bool ativa = true, bool real = true);
    void escreveConexao(bool multiLoja, const QString& banco = QStringLiteral("Loja1"));

private:
    PastaPrograma m_pasta;
};

} // namespace tarvix::teste
