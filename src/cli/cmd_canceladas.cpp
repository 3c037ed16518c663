/*
 * Lists posted entries whose invoice was cancelled, across the stores, and changes nothing. One
 * query returns both the entries found and the stores that could not be read. The entries are
 * printed as JSON or as text, then the failures go through SaidaErro in either mode. The status
 * tells a script whether there is something to check, with an unread store taking precedence
 * because the list may then be incomplete.
 */
#include "app/sessao.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/formatos.h"
#include "entry/entrada_cancelada.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix canceladas [--pasta P] [--json]\n\n"
    "Lista, em todas as lojas, as entradas já lançadas cuja NF-e tem evento de cancelamento no banco de "
    "NF-e.\n"
    "As listas de notas deixam de mostrar uma nota cancelada; a entrada, o estoque e o contas a pagar "
    "continuam\n"
    "apoiados nela até que o ERP a estorne. Nada é alterado aqui.\n\n"
    "Opções:\n"
    "  --pasta P   pasta do programa; padrão: a pasta do executável\n"
    "  --json      uma lista JSON (loja, banco, cod_entrada, data_entrada, data_lancamento, cod_forn, "
    "fornecedor,\n"
    "              valor, chave_nfe, data_evento, antes_do_evento)\n\n"
    "Status: 0 quando não há nenhuma, 2 quando há entradas a verificar, 1 em falha (também quando uma loja\n"
    "não pôde ser lida).\n");

// An invalid date prints as "-" instead of an empty gap in the line. Sharing its name with the
// namespace does no harm: before "::" the language looks up only namespaces and types, so
// data::TEntradaCancelada still resolves.
QString data(const QDateTime& d, const QString& formato = QStringLiteral("dd/mm/yyyy")) {
    return d.isValid() ? common::FormatDateTime(formato, d) : QStringLiteral("-");
}

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")}, {QStringLiteral("--json")});
    if (!a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Argumento inesperado: %1\n\n").arg(a.posicionais().first()) + Ajuda);
        return 1;
    }
    app::Sessao s;
    AplicaPasta(a, s);
    IniciaSessao(s);
    // Works on the data module of the session just started, so it must come after IniciaSessao.
    const entry::ResultadoCanceladas r = entry::EntradasCanceladas(*s.dm);

    // This is tested before the empty case, so a run that finds nothing still prints a valid empty
    // array and not a sentence.
    if (a.tem(QStringLiteral("--json"))) {
        QJsonArray lista;
        for (const entry::EntradaCancelada& c : r.entradas) {
            const data::TEntradaCancelada& e = c.entrada;
            lista.append(QJsonObject{{QStringLiteral("loja"), c.loja},
                                     {QStringLiteral("banco"), c.banco},
                                     {QStringLiteral("cod_entrada"), e.COD_ENTRADA},
                                     {QStringLiteral("data_entrada"), DataJson(e.DATA_ENTRADA)},
                                     {QStringLiteral("data_lancamento"), DataJson(e.DATA_LANCAMENTO)},
                                     {QStringLiteral("cod_forn"), e.COD_FORN},
                                     {QStringLiteral("fornecedor"), e.RAZAO_SOCIAL},
                                     {QStringLiteral("valor"), e.VLR_TOTAL},
                                     {QStringLiteral("chave_nfe"), e.CHAVE_NFE},
                                     {QStringLiteral("data_evento"), DataJson(e.data_evento)},
                                     {QStringLiteral("antes_do_evento"), e.antesDoEvento}});
        }
        Saida(QString::fromUtf8(QJsonDocument(lista).toJson(QJsonDocument::Indented)));
    } else if (r.entradas.empty()) {
        Saida(QStringLiteral("Nenhuma entrada lançada tem a nota cancelada.\n"));
    } else {
        QString t = QStringLiteral("Canceladas após a entrada: %1\n").arg(r.entradas.size());
        for (const entry::EntradaCancelada& c : r.entradas) {
            const data::TEntradaCancelada& e = c.entrada;
            // An entry without a supplier name shows the supplier's code instead, as in
            // "fornecedor 42".
            t += QStringLiteral("\n%1  entrada %2 de %3  %4  R$ %5\n")
                     .arg(c.loja)
                     .arg(e.COD_ENTRADA)
                     .arg(data(e.DATA_ENTRADA))
                     .arg(e.RAZAO_SOCIAL.isEmpty() ? QStringLiteral("fornecedor %1").arg(e.COD_FORN)
                                                   : e.RAZAO_SOCIAL)
                     .arg(common::FormataNumero(e.VLR_TOTAL, 2));
            // The flag describes the entry and the text describes the cancellation, so the two
            // read in opposite directions: an entry made before the event prints "depois da
            // entrada". In the other case the posting date is added, to show that the entry was
            // posted when the invoice was already cancelled.
            t +=
                QStringLiteral("  cancelada em %1, %2\n  chave %3\n")
                    .arg(
                        data(e.data_evento, QStringLiteral("dd/mm/yyyy hh:nn")),
                        e.antesDoEvento
                            ? QStringLiteral("depois da entrada")
                            : QStringLiteral("antes da entrada (lançada em %1)").arg(data(e.DATA_LANCAMENTO)),
                        e.CHAVE_NFE);
        }
        Saida(t);
    }
    // Kept apart from the list, so the JSON passed to Saida stays parseable when a store fails.
    for (const QString& f : r.falhas)
        SaidaErro(QStringLiteral("Loja não lida: %1\n").arg(f));
    // Failures are checked first: 3 entries found and 1 store unread give 1, not 2, and no entries
    // with 1 store unread also give 1 rather than 0.
    if (!r.falhas.isEmpty()) return 1;
    return r.entradas.empty() ? 0 : 2;
}

RegistraComando registro(
    {QStringLiteral("canceladas"),
     QStringLiteral("entradas lançadas de notas canceladas depois (status 2: há alguma)"), Ajuda, executa});
} // namespace

} // namespace tarvix::cli
