/*
 * Reports the schema upkeep of the store databases. The command runs no upkeep step itself:
 * starting the session leaves one result per database in Manutencoes, and the code below turns
 * them into text and totals. Only failures affect the final status; changes are just counted.
 */
#include "app/sessao.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "data/dm_dados.h"

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix banco atualizar [--pasta P]\n\n"
    "Conecta-se aos bancos da instalação (VortaCon.ini da pasta do programa) e atualiza a estrutura de cada "
    "banco de\n"
    "loja: cria as colunas e tabelas que faltam e os tipos de movimentação padrão. Nada é apagado; uma "
    "segunda\n"
    "execução não altera nada. Mostra o que foi alterado em cada banco.\n\n"
    "Opções:\n"
    "  --pasta P   pasta do programa (configurações, logs, XMLs); padrão: a pasta do executável\n\n"
    "Saída: 0 sem falhas, 2 quando algum passo não pôde ser feito, 1 quando não foi possível conectar.\n");

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")}, {});
    // The whole list is compared, so a missing word, another word or an extra one all end in the
    // usage text.
    if (a.posicionais() != QStringList{QStringLiteral("atualizar")}) {
        SaidaErro(QStringLiteral("Informe: tarvix banco atualizar\n\n") + Ajuda);
        return 1;
    }
    app::Sessao s;
    AplicaPasta(a, s);
    IniciaSessao(s);
    const data::TDMDados& dm = *s.dm;
    int alteracoes = 0, falhas = 0;
    QString t;
    for (const data::ResultadoManutencao& r : dm.Manutencoes) {
        // A database with failures but no changes does not stop here; it prints "0 alterações"
        // followed by its FALHA lines.
        if (!r.alterou() && r.falhas.isEmpty()) {
            t += QStringLiteral("%1: nenhuma alteração\n").arg(r.banco);
            continue;
        }
        t += QStringLiteral("%1: %2 alteraç%3\n")
                 .arg(r.banco)
                 .arg(r.alteracoes.size())
                 .arg(r.alteracoes.size() == 1 ? QStringLiteral("ão") : QStringLiteral("ões"));
        for (const QString& x : r.alteracoes)
            t += QStringLiteral("  %1\n").arg(x);
        for (const QString& x : r.falhas)
            t += QStringLiteral("  FALHA %1\n").arg(x);
        alteracoes += int(r.alteracoes.size());
        falhas += int(r.falhas.size());
    }
    // Three databases with 2 changes and 1 failure give "3 banco(s) verificado(s), 2
    // alteração(ões), 1 falha(s)." and status 2; without failures the last part is left out and
    // the status is 0.
    t += QStringLiteral("%1 banco(s) verificado(s), %2 alteração(ões)%3.\n")
             .arg(dm.Manutencoes.size())
             .arg(alteracoes)
             .arg(falhas ? QStringLiteral(", %1 falha(s)").arg(falhas) : QString());
    Saida(t);
    return falhas ? 2 : 0;
}

// Built during static initialisation, after Ajuda above it, so the command is registered without
// any call from elsewhere.
RegistraComando registro({QStringLiteral("banco"),
                          QStringLiteral("atualiza a estrutura dos bancos das lojas"), Ajuda, executa});
} // namespace

} // namespace tarvix::cli
