#pragma once

#include "data/consultas.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace tarvix::data {
class TDMDados;
}

namespace tarvix::entry {

// A posted entry whose invoice the issuer cancelled afterwards, with the store it is in. The lists of
// invoices leave cancelled keys out, so without this the entry would silently drop out of sight while
// stock and payables still rest on it.
struct EntradaCancelada {
    QString banco; // the store's database
    QString loja;  // the store's name
    data::TEntradaCancelada entrada;
};

struct ResultadoCanceladas {
    std::vector<EntradaCancelada> entradas; // by store, latest event first within a store
    QStringList falhas;                     // "store: reason" of each store that could not be read
};

// Every store's posted entries with a cancellation event in the NF-e database. A store whose database
// cannot be read is named in `falhas` and the others are still listed.
ResultadoCanceladas EntradasCanceladas(data::TDMDados& dm);

// -- What reversing an entry would touch. Nothing here writes: the ERP's own procedures decide the
// reversal; the desk only sees it.

struct ItemEstorno {
    int COD_ITEM_ENTRADA = 0;
    int COD_PROD = 0;
    QString DESCRICAO;
    double QUANTIDADE = 0; // in the stock unit
    double VLR_TOTAL = 0;
    bool moveEstoque = false; // CHK_MOVE_EST
};

// A row the entry wrote to the stock ledger.
struct MovimentoEstorno {
    qint64 ID = 0;
    QDateTime DATA;
    int COD_PROD = 0;
    int COD_ESTOQUE = 0;
    int DOCUMENTO_ITEM = 0;
    QString FLG_TIPO_MOV; // "E" entry, "S" exit
    double QUANTIDADE = 0;
    bool aplicado = false; // CHK_PROD_ESTOQUE "T": the quantity is in the product's stock
    // Signed: what the row added to stock (an exit counts negative).
    double efeito() const { return FLG_TIPO_MOV == QLatin1String("S") ? -QUANTIDADE : QUANTIDADE; }
};

// One product's stock against what the entry's ledger rows put into it.
struct EstoqueEstorno {
    int COD_PROD = 0;
    QString DESCRICAO;
    double estoqueAtual = 0;
    double movimentado = 0; // the sum of the entry's ledger rows for the product
    double aplicado = 0;    // the part already in the stock
    double estoqueAposEstorno() const { return estoqueAtual - aplicado; }
};

struct PreviaEstorno {
    EntradaCancelada cancelada;
    QString colunaEstoque; // the PRODUTO column the store keeps stock in
    std::vector<ItemEstorno> itens;
    std::vector<MovimentoEstorno> movimentos;
    std::vector<EstoqueEstorno> estoque; // by product code
};

// Reads the entry, its items, its ledger rows and its products' stock from the store database, on a
// connection of its own. Raises the database error.
PreviaEstorno PreviaDeEstorno(data::TDMDados& dm, const EntradaCancelada& cancelada);

} // namespace tarvix::entry
