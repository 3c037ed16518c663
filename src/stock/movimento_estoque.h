#pragma once

#include <QString>

namespace tarvix::common {
struct TAplicacao;
}
namespace tarvix::data {
class Database;
}

namespace tarvix::stock {

inline const QString OrigemTelaEntrada = QStringLiteral("BEXORIM DANFE");

// The product column the store keeps its stock in: QTDE_DEPOSITO when CONFIGURACAO.ESTOQUE is "T",
// QTDE_ESTOQUE_LOJA otherwise.
QString ColunaEstoque(data::Database& Conexao);

// Records the pending items of a source table in the stock ledger PRODUTO_MOVIMENTACAO, adds their
// quantities to the products' stock (AtualizaEstoque 1) and marks the items as recorded. Only the source
// "ITEMS_ENTRADA" is known. Idempotent: a second run finds nothing pending and returns true.
// Runs inside the caller's transaction when there is one. Failures are logged and give false; `erro`, when
// given, receives the text.
bool BilhetaMovEstoque(const common::TAplicacao& Aplicacao, const QString& Tabela, const QString& OrigemTela,
                       int AtualizaEstoque, const QString& Filtro, data::Database& Conexao,
                       QString* erro = nullptr);

} // namespace tarvix::stock
