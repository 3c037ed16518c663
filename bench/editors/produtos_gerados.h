#pragma once

namespace tarvix::data {
class Database;
}

namespace tarvix::bench {

// Inserts `n` generated products (codes from `primeiro`) into the store database's PRODUTO: descriptions
// of a supermarket's words, barcodes of 13 digits, one in twenty inactive. The same seed, the same rows.
void InsereProdutos(data::Database& db, int primeiro, int n);

} // namespace tarvix::bench
