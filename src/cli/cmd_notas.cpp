/*
 * Lists the invoices received in a period, either as one flat JSON array or as text in sections.
 * The arguments are read first, then the session is started, because missing dates are filled in
 * from its clock; a single summary is then loaded and feeds both forms. The summary keeps the
 * invoices in one vector, and the store groups refer to them by position. The text is built up in
 * one string and written once at the end.
 */
#include "app/resumo_notas.h"
#include "app/sessao.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "data/dm_dados.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvix::cli {

namespace {
const QString Ajuda =
    QStringLiteral("Uso: tarvix notas [--pasta P] [--de dd/mm/aaaa] [--ate dd/mm/aaaa] [--json]\n\n"
                   "Lista as NF-e recebidas no período, como a janela principal: as pendentes (a lançar) por "
                   "loja, com a situação\n"
                   "do XML (Disponível, Aguardando, Indisponível), e as já lançadas com o código da entrada. "
                   "Notas canceladas não\n"
                   "aparecem.\n\n"
                   "Opções:\n"
                   "  --pasta P   pasta do programa; padrão: a pasta do executável\n"
                   "  --de D      início do período (padrão: 30 dias antes do fim)\n"
                   "  --ate D     fim do período, inclusive (padrão: hoje)\n"
                   "  --json      uma lista JSON com os campos da consulta (xml_data, xml_nome, xml_numero, "
                   "xml_valor, xml_status,\n"
                   "              autonum, chnfe, multilojas_id, nsu, cnpj_loja, cod_entrada, data_entrada, "
                   "cod_forn, loja_cnpj,\n"
                   "              loja_nome)\n");

// Zero is how these fields say "no value", so it becomes JSON null: an invoice without an entry
// gives cod_entrada null, not 0.
QJsonValue nulo0(qint64 v) {
    return v ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// The result is at most n characters, with the ellipsis counted in: for n = 34, a name of 35
// characters becomes its first 33 plus the ellipsis, which keeps the columns aligned.
QString corta(const QString& s, int n) {
    return s.size() > n ? s.left(n - 1) + QChar(0x2026) : s;
}

// Negative widths pad on the right and positive ones on the left, so names line up at their start
// and amounts at their end. Padding does not cut, which is why the name goes through corta first.
// The access key comes last, after the entry part that only posted invoices have.
QString linha(const data::TNotaLista& n, bool lancada) {
    QString l = QStringLiteral("  %1  %2  %3  %4  %5")
                    .arg(common::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), n.xml_data))
                    .arg(n.xml_numero, 9)
                    .arg(corta(n.xml_nome, 34), -34)
                    .arg(common::FormataNumero(n.xml_valor, 2), 12)
                    .arg(n.xml_status, -12);
    if (lancada)
        l += QStringLiteral("  entrada %1 em %2")
                 .arg(n.cod_entrada)
                 .arg(common::FormatDateTime(QStringLiteral("dd/mm/yyyy"), n.data_entrada));
    return l + QStringLiteral("  ") + n.chnfe + QLatin1Char('\n');
}

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta"), QStringLiteral("--de"), QStringLiteral("--ate")},
                 {QStringLiteral("--json")});
    // This command takes options only; a stray word is refused before a session is started.
    if (!a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Argumento inesperado: %1\n\n").arg(a.posicionais().first()) + Ajuda);
        return 1;
    }
    // Absent dates come from the session's clock once it starts.
    QDate ate = DataDaOpcao(a, QStringLiteral("--ate"), QDate());
    QDate de = DataDaOpcao(a, QStringLiteral("--de"), QDate());
    app::Sessao s;
    AplicaPasta(a, s);
    IniciaSessao(s);
    // The end must be settled before the start, which is counted back from it: with neither option
    // given on 31 March, the period runs from 1 March to 31 March. With only --ate given, the 30
    // days count back from that date and not from today.
    if (!ate.isValid()) ate = s.Hoje();
    if (!de.isValid()) de = ate.addDays(-30);
    // Equal dates pass and give a period of one day. The exception is not caught in this function,
    // so it is up to the caller to report it.
    if (de > ate) throw common::Erro(QStringLiteral("O início do período é posterior ao fim."));
    const app::ResumoNotas r = app::CarregaResumoNotas(*s.dm, de, ate);

    // The JSON form takes the invoices straight from r.notas, without groups, totals or suppliers,
    // and returns before any text is built.
    if (a.tem(QStringLiteral("--json"))) {
        QJsonArray lista;
        for (const data::TNotaLista& n : r.notas)
            lista.append(QJsonObject{{QStringLiteral("xml_data"), DataJson(n.xml_data)},
                                     {QStringLiteral("xml_nome"), n.xml_nome},
                                     {QStringLiteral("xml_numero"), n.xml_numero},
                                     {QStringLiteral("xml_valor"), n.xml_valor},
                                     {QStringLiteral("xml_status"), n.xml_status},
                                     {QStringLiteral("autonum"), nulo0(n.autonum)},
                                     {QStringLiteral("chnfe"), n.chnfe},
                                     {QStringLiteral("multilojas_id"), nulo0(n.multilojas_id)},
                                     {QStringLiteral("nsu"), n.nsu},
                                     {QStringLiteral("cnpj_loja"), n.cnpj_loja},
                                     {QStringLiteral("cod_entrada"), nulo0(n.cod_entrada)},
                                     {QStringLiteral("data_entrada"), DataJson(n.data_entrada)},
                                     {QStringLiteral("cod_forn"), nulo0(n.cod_forn)},
                                     {QStringLiteral("loja_cnpj"), n.loja_cnpj},
                                     {QStringLiteral("loja_nome"), n.loja_nome}});
        Saida(QString::fromUtf8(QJsonDocument(lista).toJson(QJsonDocument::Indented)));
        return 0;
    }

    // The two pages of the main window: pending invoices grouped by store, and those already posted.
    QString t =
        QStringLiteral("Notas de entrada de %1 - %2\n")
            .arg(r.Periodo(), s.Config().MultiEmpresa ? QStringLiteral("%1 lojas").arg(s.inicio.lojas.size())
                                                      : QStringLiteral("loja única"));
    // Appends one section to t. Each group carries positions in r.notas rather than copies, so
    // r.notas must keep its order for as long as the groups are in use. An empty section still
    // prints its title, followed by "(nenhuma)".
    auto secao = [&](const QString& titulo, const std::vector<app::GrupoLoja>& grupos, bool lancada) {
        t += QStringLiteral("\n%1\n").arg(titulo);
        if (grupos.empty()) t += QStringLiteral("  (nenhuma)\n");
        for (const app::GrupoLoja& g : grupos) {
            t += QStringLiteral("%1 (%2)\n").arg(g.loja).arg(g.linhas.size());
            for (const int i : g.linhas)
                t += linha(r.notas[size_t(i)], lancada);
        }
    };
    secao(QStringLiteral("XMLs Pendentes"), r.pendentes, false);
    secao(QStringLiteral("XMLs Importados"), r.lancadas, true);
    // "Sem XML" is the sum of the two counts in brackets: 3 waiting and 2 unavailable show as 5.
    t += QStringLiteral("\nImportadas: %1   Pendentes: %2   Sem XML: %3 (aguardando %4, indisponíveis %5)\n")
             .arg(r.importadas)
             .arg(r.disponiveis)
             .arg(r.aguardando + r.indisponiveis)
             .arg(r.aguardando)
             .arg(r.indisponiveis);
    if (!r.fornecedores.empty()) {
        t += QStringLiteral("\nPrincipais fornecedores\n");
        for (const data::TContagemForn& c : r.fornecedores)
            t += QStringLiteral("  %1  %2 nota(s)  %3\n")
                     .arg(corta(c.xml_nome, 40), -40)
                     .arg(c.contagem, 3)
                     .arg(common::FormataNumero(c.total_valor, 2), 14);
    }
    Saida(t);
    return 0;
}

// Has to stay below Ajuda: namespace-scope objects of one source file are initialised in the order
// they are defined, and this constructor is handed the help text.
RegistraComando registro({QStringLiteral("notas"), QStringLiteral("lista as NF-e recebidas no período"),
                          Ajuda, executa});
} // namespace

} // namespace tarvix::cli
