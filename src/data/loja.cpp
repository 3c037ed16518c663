/*
 * Reads a store's options and its own row into plain structs, and lists the store databases the
 * settings name. Both readers take just the first row of their table and return the struct's
 * defaults when there is none.
 */
#include "data/loja.h"

#include "common/config_sistema.h"
#include "data/database.h"
#include "data/multi_empresa.h"

namespace tarvix::data {

ConfiguracaoLoja LeConfiguracao(Database& db) {
    Query q = db.consulta(QStringLiteral("select * from configuracao"));
    ConfiguracaoLoja c;
    if (!q.next()) return c;
    // The match is exact, so "t", "S" or a null leaves the option off.
    auto sim = [&q](const char* coluna) { return q.texto(QLatin1String(coluna)) == QLatin1String("T"); };
    c.Deposito = sim("ESTOQUE");
    c.ReplicaFornecedor = sim("CHK_REPLICA_FORN");
    c.PriorizaVinculo = sim("CHK_PRIORIZA_VINCULO_ENTRADA");
    c.ExigeVinculo = sim("ENT_CHK_EXIGIR_VINC");
    c.ExigeConferencia = sim("ENT_CHK_EXIGIR_CONF");
    c.ExigeAutorizacao = sim("ENT_CHK_EXIGIR_CONF_AUTORIZACAO");
    c.VinculoAutomatico = sim("ENT_CHK_VINC_AUTOMATICO");
    return c;
}

LinhaLoja LeLoja(Database& db) {
    Query q = db.consulta(QStringLiteral("select * from loja"));
    LinhaLoja l;
    if (!q.next()) return l;
    l.lida = true;
    l.CNPJ = q.texto(QStringLiteral("CNPJ"));
    l.NomeReduzido = q.texto(QStringLiteral("NOME_REDUZIDO"));
    l.UF = q.texto(QStringLiteral("UF"));
    l.UltimoNsu = q.inteiro64(QStringLiteral("ULTIMO_NSU"));
    l.UltimaConsultaNsu = q.dataHora(QStringLiteral("ULTIMA_CONSULTA_NSU"));
    return l;
}

QStringList ListaLojas(const common::TConfigSistema& cfg) {
    QStringList r;
    // Needs the mode flag and a loaded list; with the flag alone it falls back to the main store,
    // and with neither the list stays empty.
    if (cfg.MultiEmpresa && cfg.Empresas) {
        for (const auto& e : cfg.Empresas->Empresas)
            r << e->NomeBanco;
    } else if (cfg.EmpresaPrincipal) {
        r << cfg.EmpresaPrincipal->NomeBanco;
    }
    return r;
}

} // namespace tarvix::data
