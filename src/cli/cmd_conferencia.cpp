/*
 * Lists the blind checks of received invoices by store, or sends one command that changes the
 * check of a single invoice through the fiscal server. executa parses the arguments, opens the
 * session and resolves stores, period and key into an AlvoPedidos, then hands over to lista or
 * comando. Both fill an orders::ConferenciaCega through preparaJanela and then address invoices by
 * their index in its cdsNotas. lista gives that object a sender that does nothing, while comando
 * gives it one bound to a REST client, which must be initialised and hold the server's settings
 * before a command is sent.
 */
#include "app/controle_conferencia.h"
#include "app/sessao.h"
#include "cli/comando.h"
#include "cli/pedidos_cli.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "data/dm_dados.h"
#include "orders/conferencia_cega.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvix::cli {

namespace {
// Printed after an unknown subcommand and handed to the registration at the end, so its status
// codes and its table of states and commands have to change together with comando's return values
// and orders::ComandosPermitidos.
const QString Ajuda = QStringLiteral(
    R"(Uso: tarvix conferencia --pasta P [--chave K] [--loja BANCO] [--de dd/mm/aaaa --ate dd/mm/aaaa]
                          [--estado abertas|finalizadas|confirmadas|todas] [--json]
     tarvix conferencia autorizar|reabrir|confirmar --pasta P --chave K [--loja BANCO]

Conferência cega das notas recebidas, como a tela "Conferência Cega".

Sem subcomando, lista por loja as notas do período com a situação da conferência: sem conferência (conta
como aberta), aberta (autorizada, em contagem), finalizada (contada; pode ser reaberta) ou confirmada
(aceita pela administração). "divergente" marca as finalizadas e confirmadas em que alguma quantidade
contada difere da nota. Com --chave, também os itens da nota com a quantidade da nota, a contada e quem
contou, e os comandos que a situação permite.

autorizar, reabrir e confirmar enviam o comando ao servidor fiscal (ZelServer04), que muda a situação da
conferência; o endereço vem do serviço do fabricante ([SERVICO] UrlServico de P/VortaCon.ini). Um comando
que a situação da nota não permite não é enviado: sem conferência, só autorizar; aberta, só confirmar;
finalizada, reabrir ou confirmar; confirmada, nenhum.

Opções:
  --pasta P      pasta do programa (VortaCon.ini, VortaNFE.ini, logs)
  --chave K      a chave de acesso da nota
  --loja BANCO   o banco da loja (padrão: todas; com --chave, a loja da nota)
  --de D         início do período (padrão: dia 1 do mês de 30 dias atrás; com --chave, 30 dias antes da nota)
  --ate D        fim do período, inclusive (padrão: hoje; com --chave, 30 dias depois da nota)
  --estado E     só as notas nessa situação (padrão: todas)
  --json         a listagem em JSON

Status: 0 em sucesso, 2 quando o comando foi recusado (pela situação da nota ou pelo servidor fiscal),
1 em erro de uso, de conexão ou sem servidor fiscal.
)");

// The switch has no default, so a compiler that warns on unhandled enumerators points here when a
// state is added. Desconhecido leaves the switch and shares the final return with values outside
// the enumeration, so the text is never empty; comando relies on that.
QString textoEstado(orders::EstadoConferencia e) {
    switch (e) {
    case orders::EstadoConferencia::SemConferencia:
        return QStringLiteral("sem conferência");
    case orders::EstadoConferencia::Aberta:
        return QStringLiteral("aberta");
    case orders::EstadoConferencia::Finalizada:
        return QStringLiteral("finalizada");
    case orders::EstadoConferencia::Confirmada:
        return QStringLiteral("confirmada");
    case orders::EstadoConferencia::Desconhecido:
        break;
    }
    return QStringLiteral("desconhecida");
}

// Joins the permitted commands in a fixed order: with Reabrir and Confirmar set the result is
// "reabrir, confirmar", and with none set it is "nenhum" rather than an empty text.
QString comandos(const orders::ComandosConferencia& c) {
    QStringList r;
    if (c.Autorizar) r << QStringLiteral("autorizar");
    if (c.Reabrir) r << QStringLiteral("reabrir");
    if (c.Confirmar) r << QStringLiteral("confirmar");
    return r.isEmpty() ? QStringLiteral("nenhum") : r.join(QStringLiteral(", "));
}

// Without --estado the default text "todas" takes the same path as a typed one. The comparison is
// exact, so "Abertas" with a capital throws, as does any other unknown word, instead of falling
// back to the whole list.
orders::FiltroConferencia filtro(const Argumentos& a) {
    const QString e = a.valor(QStringLiteral("--estado"), QStringLiteral("todas"));
    if (e == QLatin1String("abertas")) return orders::FiltroConferencia::Abertas;
    if (e == QLatin1String("finalizadas")) return orders::FiltroConferencia::Finalizadas;
    if (e == QLatin1String("confirmadas")) return orders::FiltroConferencia::Confirmadas;
    if (e == QLatin1String("todas")) return orders::FiltroConferencia::Todas;
    throw common::Erro(
        QStringLiteral("Situação inválida em --estado: %1 (abertas, finalizadas, confirmadas ou todas)")
            .arg(e));
}

// Pesquisa takes no arguments and works from the object's fields, so they are set first. All five
// are overwritten on each call, which lets lista reuse one object for several stores without a
// filter or key left from the previous one.
void preparaJanela(orders::ConferenciaCega& c, const QString& banco, const AlvoPedidos& alvo,
                   orders::FiltroConferencia f) {
    c.Loja = banco;
    c.dataIni = alvo.de;
    c.dataFin = alvo.ate;
    c.Filtro = f;
    c.buscarChave = alvo.chave;
    c.Pesquisa();
}

// Builds the text and the JSON in the same pass and prints one of them at the end, so an error
// thrown midway leaves no partial listing on the output. A period without invoices is still a
// success: the store keeps its heading with a count of zero and an empty "notas" array.
int lista(data::TDMDados& dm, const AlvoPedidos& alvo, orders::FiltroConferencia f, bool json) {
    QJsonArray lojas;
    QString t;
    // Listing sends nothing.
    orders::ConferenciaCega c(
        dm, [](orders::ComandoConferencia, const QString&, const QString&, QString*) { return QString(); });
    for (const QString& banco : alvo.lojas) {
        preparaJanela(c, banco, alvo, f);
        // These are indexes into c.cdsNotas, not copies of the invoices, so they are used up
        // within this pass, before the next store's search runs on the same object.
        const std::vector<int> notas = c.NotasVisiveis();
        // The first arg call takes four strings and fills %1 to %4 together; the count follows in
        // its own call because it is a number, and by then %5 is the lowest marker left.
        t += QStringLiteral("Loja %1 - conferência cega de %2 a %3 (%4): %5 nota(s)\n")
                 .arg(banco, common::FormatDate(QStringLiteral("dd/mm/yyyy"), alvo.de),
                      common::FormatDate(QStringLiteral("dd/mm/yyyy"), alvo.ate), orders::TextoFiltro(f))
                 .arg(notas.size());
        QJsonArray lista;
        for (int i : notas) {
            // The focus has to move before the items are read: cdsItens carries no invoice index,
            // so the loop below depends on the invoice focused here.
            c.FocaNota(i);
            const orders::NotaConferencia& n = c.cdsNotas[size_t(i)];
            QJsonObject o = NotaJson(n);
            o.insert(QStringLiteral("flg_status"), n.flg_status);
            o.insert(QStringLiteral("avaliacao"), n.avaliacao);
            o.insert(QStringLiteral("divergente"), n.destacada());
            t += QStringLiteral("  ") + LinhaNota(n) +
                 QStringLiteral("  %1%2\n")
                     .arg(textoEstado(n.estado()), n.destacada() ? QStringLiteral(" divergente") : QString());
            // Items and permitted commands appear when a key was given; a plain period listing
            // stays at one line per invoice.
            if (!alvo.chave.isEmpty()) {
                QJsonArray itens;
                for (const orders::ItemConferenciaCega& it : c.cdsItens) {
                    // An item without a count has an empty qtde_conferida, shown as null in JSON
                    // and "-" in the text. That keeps it apart from an item counted as zero, which
                    // shows the number; dereferencing without the test would be undefined.
                    itens.append(QJsonObject{
                        {QStringLiteral("num_item"), it.num_item},
                        {QStringLiteral("cod_prod_xml"), it.cod_prod_xml},
                        {QStringLiteral("cod_barras_xml"), it.cod_barras_xml},
                        {QStringLiteral("descricao_xml"), it.descricao_xml},
                        {QStringLiteral("un_xml"), it.un_xml},
                        {QStringLiteral("qtde_xml"), it.qtde_xml},
                        {QStringLiteral("qtde_conferida"),
                         it.qtde_conferida ? QJsonValue(*it.qtde_conferida) : QJsonValue(QJsonValue::Null)},
                        {QStringLiteral("flg_status"), it.flg_status},
                        {QStringLiteral("cod_func"), it.cod_func},
                        {QStringLiteral("nome_func"), it.nome_func}});
                    // A field width in arg pads but does not cut, so Corta shortens the long texts
                    // to the width of their column first; a description of 40 characters would
                    // otherwise push the quantities out of line. Negative widths align left,
                    // positive ones right. The name of who counted comes last and needs no width.
                    t += QStringLiteral("    %1  %2 %3 %4 %5  nota %6  contada %7  %8\n")
                             .arg(it.num_item, 3)
                             .arg(Corta(it.cod_prod_xml, 12), -12)
                             .arg(Corta(it.cod_barras_xml, 14), -14)
                             .arg(Corta(it.descricao_xml, 30), -30)
                             .arg(it.un_xml, -4)
                             .arg(common::FormataNumero(it.qtde_xml, 3), 10)
                             .arg(it.qtde_conferida ? common::FormataNumero(*it.qtde_conferida, 3)
                                                    : QStringLiteral("-"),
                                  10)
                             .arg(it.nome_func);
                }
                o.insert(QStringLiteral("itens"), itens);
                // The JSON carries all three commands as true or false, whereas the text names
                // just the permitted ones.
                const orders::ComandosConferencia cmd = orders::ComandosPermitidos(n.estado());
                o.insert(QStringLiteral("comandos"),
                         QJsonObject{{QStringLiteral("autorizar"), cmd.Autorizar},
                                     {QStringLiteral("reabrir"), cmd.Reabrir},
                                     {QStringLiteral("confirmar"), cmd.Confirmar}});
                t += QStringLiteral("    comandos: %1\n").arg(comandos(cmd));
            }
            lista.append(o);
        }
        lojas.append(QJsonObject{{QStringLiteral("loja"), banco},
                                 {QStringLiteral("de"), alvo.de.toString(Qt::ISODate)},
                                 {QStringLiteral("ate"), alvo.ate.toString(Qt::ISODate)},
                                 {QStringLiteral("notas"), lista}});
        t += QLatin1Char('\n');
    }
    // The JSON root is an array with one object per store, even when a single store was searched.
    Saida(json ? QString::fromUtf8(QJsonDocument(lojas).toJson(QJsonDocument::Indented)) : t);
    return 0;
}

// Sends one command for the invoice in alvo.chave. The checks run from local to remote: the
// invoice must be found, its state must permit the command, and a server must be available. The
// first two failures return 2 and a missing server returns 1, in each case before the command is
// sent; a refusal by Executa afterwards returns 2 as well.
int comando(app::Sessao& s, const AlvoPedidos& alvo, orders::ComandoConferencia cmd) {
    data::TDMDados& dm = *s.dm;
    // Declared before c and so destroyed after it: the sender given to c is built from the address
    // of rest, which must stay valid as long as c may use it.
    service::TDMRest rest(s.ctx.Aplicacao, service::LeConfigServico(s.PastaPrograma()));
    rest.InicializaServico();
    orders::ConferenciaCega c(dm, app::OperacoesConferencia(&rest));
    // The command acts on one store, the first of the target; front() requires that LeAlvo
    // returned at least one.
    const QString banco = alvo.lojas.front();
    // Searching every state keeps an invoice in the wrong state visible, so the user gets a
    // refusal about its state instead of the message that it was not found.
    preparaJanela(c, banco, alvo, orders::FiltroConferencia::Todas);
    const std::vector<int> linhas = c.NotasVisiveis();
    if (linhas.empty()) {
        SaidaErro(
            QStringLiteral("A nota %1 não está entre as notas da loja %2 para conferência (XML ainda não "
                           "armazenado, nota cancelada ou fora do período).\n")
                .arg(alvo.chave, banco));
        return 2;
    }
    // An invoice whose rows carry different states has one row per state: the first that offers the command.
    int linha = linhas.front();
    // Example with "confirmar" and rows in the states confirmed and open: the first permits
    // nothing, the second permits confirming, so linha moves from the first to the second. When no
    // row permits the command, linha stays on the first and the test below refuses it.
    for (int i : linhas)
        if (orders::ComandosPermitidos(c.cdsNotas[size_t(i)].estado()).permite(cmd)) {
            linha = i;
            break;
        }
    if (!orders::ComandosPermitidos(c.cdsNotas[size_t(linha)].estado()).permite(cmd)) {
        // Executa is called here for its refusal text. This comes before the server's settings are
        // fetched, so a refusal by state is reported as such even when no server is available.
        SaidaErro(c.Executa(cmd, linha).mensagem + QLatin1Char('\n'));
        return 2;
    }

    // The settings are fetched before asking why there is no server, since that answer is what
    // decides whether the command goes out.
    rest.BuscarConfiguracoesServidor();
    const QString motivo = rest.MotivoSemServidor();
    if (!motivo.isEmpty()) {
        SaidaErro(QStringLiteral("Servidor fiscal indisponível: %1. Nada foi enviado.\n").arg(motivo));
        return 1;
    }
    const orders::ResultadoComando r = c.Executa(cmd, linha);
    if (!r.ok) {
        SaidaErro(r.mensagem + QLatin1Char('\n'));
        return 2;
    }
    // Indexed by the numeric value of the command, so the order must follow
    // orders::ComandoConferencia: 0 authorises, 1 reopens, 2 confirms. The list nomes in executa
    // depends on the same order.
    static const char* const feitos[] = {"autorizada", "reaberta", "confirmada"};
    // The search ran again: the invoice's state as the server left it.
    QString estado;
    // Takes the state of the first row with this key; the isEmpty test keeps later rows from
    // replacing it.
    for (const orders::NotaConferencia& n : c.cdsNotas)
        if (n.chnfe == alvo.chave && estado.isEmpty()) estado = textoEstado(n.estado());
    Saida(QStringLiteral("Conferência %1: nota %2 (agora %3).\n")
              .arg(QLatin1String(feitos[int(cmd)]), alvo.chave, estado));
    return 0;
}

// Usage is checked before the session starts, so a wrong subcommand or --estado is reported
// without connecting to anything. The folder has to be applied to the session before IniciaSessao,
// and LeAlvo needs the started session's data module.
int executa(const QStringList& args) {
    Argumentos a(args,
                 {QStringLiteral("--pasta"), QStringLiteral("--de"), QStringLiteral("--ate"),
                  QStringLiteral("--chave"), QStringLiteral("--loja"), QStringLiteral("--estado")},
                 {QStringLiteral("--json")});
    const QStringList pos = a.posicionais();
    static const QStringList nomes = {QStringLiteral("autorizar"), QStringLiteral("reabrir"),
                                      QStringLiteral("confirmar")};
    // At most one subcommand is accepted, and it must be in the list; this also guarantees that
    // indexOf below never yields -1.
    if (pos.size() > 1 || (pos.size() == 1 && !nomes.contains(pos[0]))) {
        SaidaErro(QStringLiteral("Subcomando desconhecido: %1\n\n").arg(pos.join(QLatin1Char(' '))) + Ajuda);
        return 1;
    }
    const orders::FiltroConferencia f = filtro(a);
    app::Sessao s;
    AplicaPasta(a, s);
    IniciaSessao(s);
    const AlvoPedidos alvo = LeAlvo(a, *s.dm, !pos.isEmpty());
    if (pos.isEmpty()) return lista(*s.dm, alvo, f, a.tem(QStringLiteral("--json")));
    // The position in nomes becomes the enumeration value: "confirmar" is at index 2 and so
    // becomes the command with value 2. Reordering either list would send a different command.
    return comando(s, alvo, orders::ComandoConferencia(nomes.indexOf(pos[0])));
}

// A static object whose constructor runs while the program starts. Ajuda is defined above it in
// the same source file and is therefore already built when it is passed here.
RegistraComando
    registro({QStringLiteral("conferencia"),
              QStringLiteral("conferência cega: lista e autoriza, reabre ou confirma pelo servidor fiscal"),
              Ajuda, executa});
} // namespace

} // namespace tarvix::cli
