/*
 * Enters all pending invoices of a period in one run and turns the outcome into a log, a line per
 * problem and an exit status. executa reads the options, starts the session, fills the missing
 * dates from its clock and passes everything to entry::ImportaTodos, with callbacks for the entry
 * type and for progress. The returned list of invoices is then walked once to count what was
 * available, what was not entered and what the store still requires.
 */
#include "app/sessao_entrada.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "editors/escolha_cfop.h"
#include "entry/importacao.h"

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix importar-todos --pasta P [--de dd/mm/aaaa] [--ate dd/mm/aaaa] [--aceitar-diferenca] [--tipo "
    "N]\n\n"
    "\"Importar Todos\": cada nota pendente do período cujo XML está disponível no banco de NF-e é carregada "
    "e\n"
    "lançada quando as verificações permitem; depois a entrada é conferida (itens, total e movimentação de\n"
    "estoque). Uma nota com problema não interrompe as demais. Imprime o registro da importação e um "
    "resumo.\n\n"
    "Opções:\n"
    "  --pasta P               pasta do programa\n"
    "  --de DATA, --ate DATA   período das notas (padrão: os últimos 12 meses até hoje)\n"
    "  --aceitar-diferenca     responde Sim à pergunta da diferença entre itens e total da nota (padrão: "
    "Não)\n"
    "  --tipo N                aplica o tipo de entrada N aos pares CST/CFOP sem tipo no histórico\n\n"
    "Status: 0 quando todas as notas disponíveis foram lançadas, 2 quando alguma não foi, 1 em erro de uso "
    "ou de\n"
    "conexão.\n");

// The %1 in the message is left in place for LeData to deal with. An absent option must leave the
// date invalid, since executa uses isValid to tell when to apply its defaults.
bool leData(const Argumentos& a, const QString& opcao, QDate& data) {
    return LeData(a, opcao, data,
                  QStringLiteral("Data inválida em ") + opcao + QStringLiteral(": %1 (use dd/mm/aaaa).\n"));
}

int executa(const QStringList& args) {
    Argumentos a(args,
                 {QStringLiteral("--pasta"), QStringLiteral("--de"), QStringLiteral("--ate"),
                  QStringLiteral("--tipo")},
                 {QStringLiteral("--aceitar-diferenca")});
    if (!a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Argumento inesperado: %1\n\n").arg(a.posicionais().first()) + Ajuda);
        return 1;
    }
    // Absent dates come from the session's clock once it starts.
    QDate ate, de;
    if (!leData(a, QStringLiteral("--de"), de) || !leData(a, QStringLiteral("--ate"), ate)) return 1;
    // Zero means that no type was given, and then no callback is installed below.
    int tipo = 0;
    if (!LeTipo(a, tipo)) return 1;
    app::SessaoEntrada sessao;
    AplicaPasta(a, sessao);
    if (!IniciaSessao(sessao, a)) return 1;
    // The end is settled first because the start is counted back from it: with --ate alone the
    // period is the twelve months before that date, not before today. addMonths falls back to the
    // last valid day, so 29 February gives 28 February a year earlier.
    if (!ate.isValid()) ate = sessao.Hoje();
    if (!de.isValid()) de = ate.addMonths(-12);
    entry::OpcoesImportacao opcoes;
    // Both days count in full, from midnight of the first to the last second of the last.
    opcoes.de = QDateTime(de, QTime(0, 0));
    opcoes.ate = QDateTime(ate, QTime(23, 59, 59));
    opcoes.confirma = false;
    // The callback works on each loaded document and holds its own copy of tipo.
    if (tipo > 0)
        opcoes.aposCarga = [tipo](entry::DocumentoEntrada& doc) {
            editors::EscolhaCfop(doc).AplicaTipoSemHistorico(tipo);
        };
    // posicao counts from zero, hence the + 1. With 25 invoices it reports at 10 and 20; with
    // fewer than 20 it stays silent. It writes to the error output so that the log on the standard
    // output is not interrupted.
    opcoes.progresso = [](int posicao, int total) {
        if (total >= 20 && (posicao + 1) % 10 == 0)
            SaidaErro(QStringLiteral("%1 de %2 notas...\n").arg(posicao + 1).arg(total));
    };
    const entry::ResultadoImportacao r = entry::ImportaTodos(*sessao.dm, *sessao.doc, opcoes);

    // The line is a copy because it is changed here. The pair CR LF is replaced before the single
    // CR; the other way round each pair would become two line breaks.
    for (QString linha : r.MessageLog) {
        linha.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Saida(linha + QLatin1Char('\n'));
    }
    int disponiveis = 0, falhas = 0, semVinculo = 0, semConferencia = 0;
    for (const entry::NotaImportada& n : r.notas) {
        // An invoice without its XML is not a failure: it appears in the pending total but leaves
        // the exit status alone.
        if (!n.disponivel) continue;
        ++disponiveis;
        if (n.lancada) continue;
        ++falhas;
        // An invoice that lacks both the order link and the blind check adds to both counters, so
        // their sum can exceed the number of invoices.
        semVinculo += n.bloqueio.FaltaVinculoPedido;
        semConferencia += n.bloqueio.FaltaConferencia;
        if (n.bloqueio.bloqueia())
            Saida(QStringLiteral("Nota %1 (%2): aguarda %3\n")
                      .arg(n.numero, n.fornecedor,
                           n.bloqueio.FaltaVinculoPedido && n.bloqueio.FaltaConferencia
                               ? QStringLiteral("o vínculo com pedido de compra e a conferência cega")
                           : n.bloqueio.FaltaVinculoPedido ? QStringLiteral("o vínculo com pedido de compra")
                                                           : QStringLiteral("a conferência cega")));
        // Independent of the block above, so an invoice can get two lines. Carriage returns become
        // spaces because on a terminal they would overwrite the start of the line.
        if (!n.erro.isEmpty())
            Saida(QStringLiteral("Nota %1 (%2): %3\n")
                      .arg(n.numero, n.fornecedor,
                           QString(n.erro).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    }
    Saida(QStringLiteral(
              "Período %1 a %2: %3 notas pendentes, %4 com XML disponível, %5 lançadas, %6 não lançadas.\n")
              .arg(common::FormatDate(QStringLiteral("dd/mm/yyyy"), de),
                   common::FormatDate(QStringLiteral("dd/mm/yyyy"), ate))
              .arg(r.notas.size())
              .arg(disponiveis)
              .arg(r.lancadas())
              .arg(falhas));
    if (semVinculo + semConferencia > 0)
        Saida(QStringLiteral(
                  "A loja exige para gravar: %1 nota(s) sem vínculo com pedido de compra (tarvix pedidos), "
                  "%2 sem conferência cega confirmada (tarvix conferencia).\n")
                  .arg(semVinculo)
                  .arg(semConferencia));
    // With 10 pending, 7 available and 6 entered, falhas is 1 and the status is 2; the 3 without
    // XML play no part.
    return falhas > 0 ? 2 : 0;
}

RegistraComando registro({QStringLiteral("importar-todos"),
                          QStringLiteral("lança todas as notas pendentes disponíveis de um período"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
