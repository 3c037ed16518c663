#pragma once

#include "data/database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

namespace tarvix::data {

struct FuncoesSqlite;

// Reads the rows of a query that has run. On SQLite the values come straight from the statement (no QVariant
// per value, text converted once from UTF-8, a text equal to the same column's in the row before shared),
// which is most of a long list's read; elsewhere, or when SQLite's library is not the one the driver uses,
// through the Query. Values read as Query reads them: null and missing read as empty/0.
class LeitorLinhas {
public:
    explicit LeitorLinhas(Query& q);
    LeitorLinhas(const LeitorLinhas&) = delete;
    LeitorLinhas& operator=(const LeitorLinhas&) = delete;

    bool proxima();
    QString texto(int coluna);
    qint64 inteiro64(int coluna) const;
    int inteiro(int coluna) const;
    double real(int coluna) const;
    QDateTime dataHora(int coluna);
    QVariant valor(int coluna) const;

private:
    int tipo(int coluna) const;

    Query& m_q;
    const FuncoesSqlite* m_f = nullptr;
    void* m_comando = nullptr; // sqlite3_stmt*, owned by the Query
    bool m_naPrimeira = false; // the driver stepped to the first row when the query ran
    int m_colunas = 0;
    // The last text of each column, as bytes and as text.
    struct Ultimo {
        std::string bytes;
        QString texto;
        bool valido = false;
    };
    std::vector<Ultimo> m_ultimos;
};

} // namespace tarvix::data
