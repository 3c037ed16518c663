#pragma once

#include "data/dialect.h"

#include <vector>

namespace tarvix::data {

class Database;

// The statements that are written once for each database (SqlPar), chosen by the connection's dialect:
// db.dialect().escolhe(SqlNotas). Placeholders %1, %2... mean the same on both sides.

// -- Document list and side windows (NF-e database, ConexaoAux)
extern const SqlPar SqlNotas;                    // :p1, :p2 the period
extern const SqlPar SqlCountForn;                // :p1, :p2 the period
extern const SqlGravaOuSubstitui SqlImportarXML; // :pChave, :pXML
extern const SqlPar SqlExportarXML;              // :pChave
extern const SqlPar SqlXmlText;                  // %1 the document's autonum
// %1 the store's link or conference table; :p1, :p2 the period, :p3 store id, :p4 store CNPJ, :p6 the filter.
extern const SqlPar SqlNotasVinc;
extern const SqlPar SqlNotasConf;
extern const SqlPar SqlPedidos;      // :p1, :p2 the period, :p3 "T"/"F" by delivery date, :p4 key or ""
extern const SqlPar SqlPedidosItens; // :p1 the order
extern const SqlPar SqlItensConf;    // :p1 the key
// %1 the store's ENTRADA_ESTOQUE, %2 its FORNECEDOR (on the NF-e database)
extern const SqlPar SqlEntradasCanceladas;

// -- Data module (store database)
extern const SqlPar SqlDataDiaPrimeiro;      // day-first date literals on this connection (SQL Server only)
extern const SqlPar SqlLojas;                // %1 the store list's catalog
extern const SqlPar SqlRetornaIdEstoque;     // %1 the product code
extern const SqlPar SqlMergeForn;            // %1 destination catalog, %2 source catalog, %3 the supplier
extern const SqlPar SqlRecalculaICMSNota;    // %1 the entry code (a batch)
extern const SqlPar SqlEntradasPorChave;     // %1 the store's catalog, %2 the key list (Dialect::listaEm)
extern const SqlPar SqlReservaCodigoEntrada; // the highest entry code, locked until the posting commits

// -- Schema upkeep
extern const SqlPar SqlExisteColuna; // %1 column, %2 table, both as quoted text literals
extern const SqlPar SqlExisteTabela; // %1 table as a quoted text literal
// Our own tables created when missing; SQLite gives the accounting rows their foreign key at birth.
extern const SqlPar SqlCriaItemsEntradaContabil;
extern const SqlPar SqlChaveItemsEntradaContabil;
extern const SqlPar SqlExisteChaveItemsEntradaContabil; // a row when that foreign key exists
extern const SqlPar SqlCriaPedidoCompraVincNfe;
extern const SqlPar SqlCriaNfeConferenciaCega;
extern const SqlPar SqlAlargaCodFabricante; // SQLite does not enforce widths
// The supplier's CNPJ column made to hold an alphanumeric CNPJ (2026 on): a number or a text shorter than
// the punctuated form becomes varchar(20), numbers padded back to their 14 (CNPJ) or 11 (CPF) digits.
// SQLite stores letters in any column.
extern const SqlPar SqlAlargaCnpjFornecedor;

// Every pair above, in this order (the golden-file tests walk it).
const std::vector<const SqlPar*>& ParesSql();

// Runs the pair's text for this connection's database; an empty text runs nothing (returns 0).
int ExecutaPar(Database& db, const SqlPar& par);

} // namespace tarvix::data
