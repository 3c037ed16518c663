#pragma once

#include <QString>
#include <QStringList>

namespace tarvix::common {
class Interacao;
}

namespace tarvix::data {

class Database;

// What one run of the schema upkeep did to one database.
struct ResultadoManutencao {
    QString banco;
    QStringList alteracoes; // "coluna ITEMS_ENTRADA.CFOP criada", "tabela PROD_ENT_NFE criada", ...
    QStringList falhas;     // steps that could not be done (each fails alone; the upkeep goes on)
    bool alterou() const { return !alteracoes.isEmpty(); }
};

// Adds a column when the table lacks it. True when it exists afterwards; never raises.
bool AdicionaCampo(const QString& tabela, const QString& campo, const QString& tipo, Database& conexao,
                   ResultadoManutencao* resultado = nullptr);
// Adds a column when the table lacks it, like AdicionaCampo, but raises common::ErroBanco when it is still
// missing afterwards. Another program adding the same column at the same moment is not a failure.
void GaranteColuna(Database& conexao, const QString& tabela, const QString& campo, const QString& tipo);
// Creates a table when missing (the column list in the ERP's SQL Server language; translated for SQLite).
bool CriaTabela(const QString& tabela, const QString& colunas, Database& conexao,
                ResultadoManutencao* resultado = nullptr);

// The upkeep of one store database, in its fixed order: additive and idempotent, and safe to run from
// several programs at once.
ResultadoManutencao VerificaEstruturaBanco(Database& conexao, common::Interacao* interacao = nullptr);
// Seeds the default movement types into an empty TIPO_MOVIMENTACAO.
// A row that cannot be written is also told to `interacao` when given.
void InsereTipoMovimentacao(Database& conexao, ResultadoManutencao* resultado = nullptr,
                            common::Interacao* interacao = nullptr);

// Column lists of the three tables created by CriaTabela.
extern const QString ColunasProdEntNfe;
extern const QString ColunasAppVersao;
extern const QString ColunasTipoMovimentacao;

} // namespace tarvix::data
