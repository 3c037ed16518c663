/*
 * Reads a period's invoices and top issuers side by side and reduces them to the groups, counts
 * and titles shown. CarregaResumoNotas does the database work on two connections, then
 * ResumeNotas, which needs no database, places each invoice in one page and store by position.
 * Those positions hold only while notas keeps its order.
 */
#include "app/resumo_notas.h"

#include "common/formatos.h"
#include "data/consultas.h"
#include "data/database.h"
#include "data/dm_dados.h"

#include <exception>
#include <map>
#include <thread>

namespace tarvix::app {

// The CNPJ in the fallback name keeps unnamed stores with different numbers in separate groups.
QString NomeGrupoLoja(const data::TNotaLista& nota) {
    return nota.loja_nome.isEmpty() ? QStringLiteral("(loja não identificada: %1)").arg(nota.cnpj_loja)
                                    : nota.loja_nome;
}

QString RotuloFornecedor(const QString& nome) {
    return nome.contains(QLatin1Char(' ')) ? nome.left(20) : nome;
}

QString ResumoNotas::Periodo() const {
    return common::FormatDate(QStringLiteral("dd/mm/yyyy"), de) + QStringLiteral(" a ") +
           common::FormatDate(QStringLiteral("dd/mm/yyyy"), ate);
}

std::vector<FatiaResumo> ResumoNotas::FatiasSituacao() const {
    // Unavailable and waiting share one slice: 2 and 3 show as 5.
    return {{QStringLiteral("Importadas"), importadas},
            {QStringLiteral("Pendentes"), disponiveis},
            {QStringLiteral("Sem XML"), indisponiveis + aguardando}};
}

QString ResumoNotas::TituloSituacao() const {
    return QStringLiteral("Notas de Entrada (%1)").arg(Periodo());
}

QString ResumoNotas::TituloFornecedores() const {
    return QStringLiteral("Principais Fornecedores (%1)").arg(Periodo());
}

ResumoNotas ResumeNotas(std::vector<data::TNotaLista> notas, const QDate& de, const QDate& ate,
                        std::vector<data::TContagemForn> fornecedores) {
    ResumoNotas r;
    r.de = de;
    r.ate = ate;
    r.notas = std::move(notas);
    r.fornecedores = std::move(fornecedores);
    std::map<QString, std::vector<int>> pendentes, lancadas;
    for (int i = 0; i < int(r.notas.size()); ++i) {
        const data::TNotaLista& n = r.notas[size_t(i)];
        // A posted invoice counts in importadas whatever its situacao; the continue keeps it out
        // of the pending counts.
        if (n.cod_entrada > 0) {
            lancadas[NomeGrupoLoja(n)].push_back(i);
            ++r.importadas;
            continue;
        }
        pendentes[NomeGrupoLoja(n)].push_back(i);
        switch (n.situacao) {
        case SituacaoXml::Disponivel:
            ++r.disponiveis;
            break;
        case SituacaoXml::Aguardando:
            ++r.aguardando;
            break;
        case SituacaoXml::Indisponivel:
            ++r.indisponiveis;
            break;
        }
    }
    for (auto& [loja, linhas] : pendentes)
        r.pendentes.push_back({loja, std::move(linhas)});
    for (auto& [loja, linhas] : lancadas)
        r.lancadas.push_back({loja, std::move(linhas)});
    return r;
}

ResumoNotas CarregaResumoNotas(data::TDMDados& dm, const QDate& de, const QDate& ate) {
    // fim is the midnight that ends the last day, so times during ate lie before it.
    const QDateTime inicio = de.startOfDay(), fim = ate.addDays(1).startOfDay();
    // The top issuers are counted on a connection of their own while the list is read (a tenth of the
    // reload on a long period).
    std::vector<data::TContagemForn> fornecedores;
    std::exception_ptr falhaContagem;
    // The parameters are copied before the thread starts, so it does not touch dm. An exception
    // leaving a thread would end the program, hence falhaContagem carries it back.
    std::thread contagem([&, parametros = dm.ConexaoNFE.parametros()] {
        try {
            data::Database nfe(parametros);
            fornecedores = data::qrCountForn(nfe, inicio, fim);
        } catch (...) {
            falhaContagem = std::current_exception();
        }
    });
    dm.ExecCalcFields = true;
    std::vector<data::TNotaLista> notas;
    try {
        notas = dm.qrNotas(inicio, fim);
    } catch (...) {
        dm.ExecCalcFields = false;
        // Destroying a joinable thread ends the program, and this one writes to locals here, so it
        // is joined before the throw; if both reads fail, the list's error is the one raised.
        contagem.join();
        throw;
    }
    dm.ExecCalcFields = false;
    contagem.join();
    if (falhaContagem) std::rethrow_exception(falhaContagem);
    return ResumeNotas(std::move(notas), de, ate, std::move(fornecedores));
}

QDate InicioPeriodo(int item, const QDate& hoje) {
    static constexpr int meses[] = {0, 1, 3, 6, 12};
    if (item <= 0 || item > 4) return hoje.addDays(-7);
    // Going to day 1 first avoids clipping in short months: in mid-March, item 1 gives 1 February
    // and item 4 gives 1 March a year earlier.
    return QDate(hoje.year(), hoje.month(), 1).addMonths(-meses[item]);
}

} // namespace tarvix::app
