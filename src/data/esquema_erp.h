#pragma once

#include <QString>
#include <QStringList>

namespace tarvix::data {

class Database;

// The ERP's own schema as an older ERP installation has it (the tables and columns our statements read
// and write), for tests and the demo. The tables and columns that our schema upkeep adds are left to
// it (run TDMDados::VerificaEstrutura / VerificaEstruturaBanco afterwards, as on a customer database).
// Idempotent: existing tables and indexes are kept.
void CriaEsquemaLoja(Database& db);  // a store database
void CriaEsquemaNFe(Database& db);   // BancoVortaNFE: distribution records and XML documents
void CriaEsquemaLojas(Database& db); // Vorta_Lojas: the store list

// The statements of each creation for a given database (statement-level tests).
QStringList ComandosEsquemaLoja(const Database& db);
QStringList ComandosEsquemaNFe(const Database& db);
QStringList ComandosEsquemaLojas(const Database& db);

} // namespace tarvix::data
