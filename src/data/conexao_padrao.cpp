/*
 * Opens a database from a connection string and runs statement batches on it, turning each
 * common::Erro into a log line and a false result, so callers must check the return value.
 */
#include "data/conexao_padrao.h"

#include "common/erro.h"
#include "data/conexao_adm.h"

namespace tarvix::data {

void TConexaoPadrao::log(const QString& texto, int nivel) const {
    common::RegistraLog(m_aplicacao, texto, nivel);
}

bool TConexaoPadrao::ConectaBanco(const QString& strconex, Database* Conexao) {
    if (strconex.isEmpty()) return false;
    // A null Conexao means the object's own FDConexaoMatriz. ExecutaComandoSQL chooses the same
    // way and makes no call to open it, so give it the database that was connected here.
    Database& c = Conexao ? *Conexao : FDConexaoMatriz;
    try {
        c.abre(ParametrosDaString(strconex, m_aplicacao.PastaPrograma));
        log(QStringLiteral("Conectado ao banco de dados."), 1);
        return true;
    } catch (const common::Erro& e) {
        log(QStringLiteral("Erro ao conectar no banco de dados: ") + e.texto(), 0);
        return false;
    }
}

bool TConexaoPadrao::ExecutaComandoSQL(const QString& sSql, Database* Conexao) {
    Database& c = Conexao ? *Conexao : FDConexaoMatriz;
    try {
        c.executaLote(sSql);
        return true;
    } catch (const common::Erro& e) {
        log(QStringLiteral("Erro ao executar comando! ") + e.texto(), 0);
        return false;
    }
}

} // namespace tarvix::data
