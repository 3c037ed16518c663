#pragma once

#include "data/database.h"

#include <QTemporaryDir>
#include <memory>

namespace tarvix::teste {

// A store database on a real SQLite file: the ERP's base schema, our upkeep, the store row, the
// configuration row and the table catalog.
class BancoLoja {
public:
    BancoLoja();
    data::Database& db() { return *m_db; }
    data::ParametrosConexao parametros() const { return m_param; }
    QString pasta() const { return m_dir.path(); }

    void produto(int codigo, const QString& barras, const QString& unidade = QStringLiteral("UN"),
                 double fator = 1);
    // An entry with its items (COD_PROD, QUANTIDADE, CHK_MOVE_EST, CHK_EXCLUIDO).
    struct Item {
        int codProd;
        double quantidade;
        const char* moveEst = "T";
        const char* excluido = nullptr;
    };
    void entrada(int codEntrada, const std::vector<Item>& itens);

private:
    QTemporaryDir m_dir;
    data::ParametrosConexao m_param;
    std::unique_ptr<data::Database> m_db;
};

} // namespace tarvix::teste
