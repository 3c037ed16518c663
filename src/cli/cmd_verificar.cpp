/*
 * Checks posted entries by access key and, unless told only to report, has the incomplete ones
 * removed. It works in two passes: the first pairs each key with the store that holds its entry,
 * and the second connects to that store and checks the entry. Both passes share one database
 * connection that moves from store to store. The report is collected and printed at the end, and
 * database errors pass through to main.
 */
#include "app/sessao.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "data/dm_dados.h"

#include <memory>
#include <vector>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix verificar [--pasta P] [--somente-verificar] CHAVE...\n"
    "     tarvix verificar [--pasta P] [--somente-verificar] --todas\n\n"
    "Confere as entradas lançadas para as chaves de acesso: o total dos itens bate com o da nota e cada item "
    "tem sua\n"
    "movimentação de estoque. Uma entrada incompleta é removida (cabeçalho, itens e movimentação) para que a "
    "nota\n"
    "possa ser lançada de novo. A loja é a que tem a entrada da chave.\n\n"
    "Opções:\n"
    "  --pasta P             pasta do programa; padrão: a pasta do executável\n"
    "  --todas               todas as entradas com chave de acesso de todas as lojas\n"
    "  --somente-verificar   apenas informa; não remove nada\n\n"
    "Saída: 0 quando todas estão íntegras, 2 quando alguma não está, 1 em erro de uso ou de conexão.\n");

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")},
                 {QStringLiteral("--todas"), QStringLiteral("--somente-verificar")});
    const bool todas = a.tem(QStringLiteral("--todas"));
    // True when both sides agree, which covers the two wrong uses: no keys and no --todas (true ==
    // true), and keys together with --todas (false == false).
    if (a.posicionais().isEmpty() == !todas) {
        SaidaErro(QStringLiteral("Informe as chaves de acesso ou --todas.\n\n") + Ajuda);
        return 1;
    }
    // Removal is the default; only --somente-verificar turns it off.
    const bool remove = !a.tem(QStringLiteral("--somente-verificar"));
    app::Sessao s;
    AplicaPasta(a, s);
    IniciaSessao(s);
    data::TDMDados& dm = *s.dm;
    // Stays empty when no store is configured. Each key given is then reported as not found, and
    // --todas finds nothing to check.
    std::vector<std::shared_ptr<data::TBancoEmpresa>> lojas;
    if (s.ctx.ConfigSistema.MultiEmpresa && s.ctx.ConfigSistema.Empresas)
        lojas = s.ctx.ConfigSistema.Empresas->Empresas;
    else if (s.ctx.ConfigSistema.EmpresaPrincipal)
        lojas.push_back(s.ctx.ConfigSistema.EmpresaPrincipal);
    // With a single store the session's connection is left as it is; only a multi-store setup
    // switches databases.
    auto conecta = [&](const data::TBancoEmpresa& loja) {
        if (s.ctx.ConfigSistema.MultiEmpresa) dm.ConectaBanco(loja);
    };
    // Which store holds each key's entry.
    std::vector<std::pair<QString, std::shared_ptr<data::TBancoEmpresa>>> alvos;
    if (todas) {
        // The store is known from the database being read, so these pairs need no search and never
        // hold a null store.
        for (const auto& loja : lojas) {
            conecta(*loja);
            data::Query q =
                dm.Conexao.consulta(QStringLiteral("select chave_nfe from ENTRADA_ESTOQUE where chave_nfe is "
                                                   "not null and chave_nfe <> '' order by cod_entrada"));
            while (q.next())
                alvos.emplace_back(q.texto(0), loja);
        }
    } else {
        for (const QString& chave : a.posicionais()) {
            // Remains null when no store has the key. Otherwise the first match in list order wins
            // and the search stops there.
            std::shared_ptr<data::TBancoEmpresa> achada;
            for (const auto& loja : lojas) {
                conecta(*loja);
                if (dm.Conexao
                        .escalar(
                            QStringLiteral("select cod_entrada from ENTRADA_ESTOQUE where chave_nfe = ?"),
                            data::Valores{chave})
                        .isValid()) {
                    achada = loja;
                    break;
                }
            }
            alvos.emplace_back(chave, achada);
        }
    }
    int problemas = 0, integras = 0;
    QString t;
    for (const auto& [chave, loja] : alvos) {
        // A key without an entry counts as a problem, so it leads to status 2, and there is
        // nothing to remove.
        if (!loja) {
            t += QStringLiteral("%1  Erro ao verificar nota importada: Entrada não encontrada!\n").arg(chave);
            ++problemas;
            continue;
        }
        // Needed again, because the first pass leaves the connection on the last store it visited.
        // With key A in store 1 and key B in store 2, A would otherwise be checked against store
        // 2.
        conecta(*loja);
        int entrada = -1;
        // An empty message means the entry is intact. The entry number is taken here, before any
        // removal, so the report can still name it afterwards.
        const QString msg = dm.ChecaImportacao(chave, &entrada);
        if (msg.isEmpty()) {
            ++integras;
            t += QStringLiteral("%1  %2, entrada %3: íntegra\n").arg(chave, loja->Fantasia).arg(entrada);
            continue;
        }
        ++problemas;
        if (remove) dm.VerificarImportacao(chave);
        t += QStringLiteral("%1  %2, entrada %3: %4%5\n")
                 .arg(chave, loja->Fantasia)
                 .arg(entrada)
                 .arg(msg, remove ? QStringLiteral(" Entrada removida para novo lançamento.") : QString());
    }
    t += QStringLiteral("%1 entrada(s) íntegra(s), %2 com problema.\n").arg(integras).arg(problemas);
    Saida(t);
    // An entry that was removed still counts as a problem, so the status is 2 for that run as
    // well.
    return problemas ? 2 : 0;
}

RegistraComando registro({QStringLiteral("verificar"),
                          QStringLiteral("confere as entradas lançadas das chaves de acesso"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
