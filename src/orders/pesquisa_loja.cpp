/*
 * Settles which period and which store a search works on, and finds an invoice's distribution
 * record and the store it belongs to. The store functions follow the MultiEmpresa setting: with
 * several stores they look one up, otherwise they use the main store. AbreLojaPesquisa also
 * switches the shared auxiliary connection, so later reads on it go to that store.
 * LocalizaNotaDistribuicao supplies the record from which LojaDaNota picks the store.
 */
#include "orders/pesquisa_loja.h"

#include "common/cnpj.h"
#include "common/config_sistema.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/database.h"
#include "data/dm_dados.h"
#include "data/multi_empresa.h"

namespace tarvix::orders {

Periodo PeriodoInicial(const QDate& hoje) {
    // For 15 March 2024, 30 days back is 14 February, so the period starts on 1 February. For 31
    // March it is 1 March, so the period stays within one month.
    const QDate antes = hoje.addDays(-30);
    return {QDate(antes.year(), antes.month(), 1), hoje};
}

Periodo PeriodoDaNota(const QDate& emissao) {
    return {emissao.addDays(-30), emissao.addDays(30)};
}

std::shared_ptr<data::TBancoEmpresa> AbreLojaPesquisa(data::TDMDados& dm, const QString& nomeBanco) {
    const common::TConfigSistema& cfg = dm.ConfigSistema;
    // With a single store nomeBanco does not affect the choice; it then serves just the error
    // text.
    std::shared_ptr<data::TBancoEmpresa> emp =
        cfg.MultiEmpresa ? dm.RetornaEmpresa(0, nomeBanco, QString()) : cfg.EmpresaPrincipal;
    if (!emp)
        throw common::Erro(nomeBanco.isEmpty() ? QStringLiteral("Nenhuma loja selecionada.")
                                               : QStringLiteral("Loja não encontrada: %1").arg(nomeBanco));
    dm.TrocaCatalogo(dm.ConexaoAux, emp->NomeBanco);
    return emp;
}

std::optional<NotaDistribuicao> LocalizaNotaDistribuicao(data::Database& nfe, const QString& chave) {
    // One key can have several summary rows. They come with the highest nsu first and one row is
    // read, so that one wins. The two counts become the xml and cancelada flags.
    data::Query q = nfe.consulta(QStringLiteral(R"(
        select n.chnfe, n.data, n.descricao, n.valor_nf, n.cnpj, n.cnpj_loja, n.multilojas_id,
               (select count(*) from xml_documento x where x.chave_nfe = n.chnfe) as xml,
               (select count(*) from xml_nfedistribuicao c
                 where c.chnfe = n.chnfe and c.schema_str = 'procEventoNFe'
                   and c.tipo_operacao = 'Cancelamento') as cancelada
          from xml_nfedistribuicao n
         where n.chnfe = ? and n.tipo_operacao = 'Saida' and n.schema_str = 'resNFe'
         order by n.nsu desc)"),
                                 data::Valores{chave});
    if (!q.next()) return std::nullopt;
    NotaDistribuicao n;
    n.chnfe = q.texto(QStringLiteral("chnfe"));
    n.data = q.dataHora(QStringLiteral("data"));
    n.descricao = q.texto(QStringLiteral("descricao"));
    n.valor_nf = q.real(QStringLiteral("valor_nf"));
    n.cnpj = q.texto(QStringLiteral("cnpj"));
    n.cnpj_loja = q.texto(QStringLiteral("cnpj_loja"));
    n.multilojas_id = q.inteiro(QStringLiteral("multilojas_id"));
    n.xml = q.inteiro(QStringLiteral("xml")) > 0;
    n.cancelada = q.inteiro(QStringLiteral("cancelada")) > 0;
    return n;
}

// With several stores the id is tried first, then the CNPJ, and an empty CNPJ is not looked up.
// With one store either match is enough, but an id of 0 or an empty CNPJ does not count as a
// match, so a record lacking both gives null.
std::shared_ptr<data::TBancoEmpresa> LojaDaNota(const data::TDMDados& dm, const NotaDistribuicao& nota) {
    const common::TConfigSistema& cfg = dm.ConfigSistema;
    const QString cnpj = common::LimpaCNPJ(nota.cnpj_loja);
    if (cfg.MultiEmpresa) {
        if (auto e = dm.RetornaEmpresa(nota.multilojas_id, QString(), QString())) return e;
        return cnpj.isEmpty() ? nullptr : dm.RetornaEmpresa(0, QString(), cnpj);
    }
    const auto& e = cfg.EmpresaPrincipal;
    if (e && ((nota.multilojas_id > 0 && nota.multilojas_id == e->CodigoBanco) ||
              (!cnpj.isEmpty() && cnpj == e->CNPJ)))
        return e;
    return nullptr;
}

} // namespace tarvix::orders
