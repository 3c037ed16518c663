/*
 * Drives the order-linking and blind-conference controllers without a window, against demo store
 * databases and a simulated server. A test builds a controller on the shared session, opens it for
 * one invoice, ticks rows or runs commands, then compares the grids with what the databases hold.
 * Questions and message boxes go through the installation's scripted interaction: answers are set
 * before a call and messages read after it, so both need resetting between steps. The conference
 * tests extend the linking fixture and also wait for asynchronous server answers. Dates rest on a
 * session clock fixed at 15/03/2026.
 */
#include "app/controle_conferencia.h"
#include "app/controle_vinculo_pedidos.h"

#include "app/sessao.h"
#include "data/database.h"
#include "data/dm_dados.h"
#include "orders/situacao_nota.h"
#include "service/dm_rest.h"
#include "support/principal_teste.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tarvix;
using app::Destaque;
using app::ModeloTabela;
using orders::ComandoConferencia;
using teste::Espera;

namespace {

// Two demo stores beside tarvix-sim, the session started with the prompts collected.
struct Pedidos : ::testing::Test {
    // Static because the initializer of `inst` calls it while the fixture is still being built.
    static teste::OpcoesPrincipal opcoes() {
        teste::OpcoesPrincipal o;
        o.notas = 90;
        o.simulador = true;
        o.exigeVinculo = true;
        return o;
    }
    // Clearing the messages last lets tests read index 0 as the first box of their own actions,
    // whatever the start-up or the settings request showed.
    void SetUp() override {
        QString erro;
        ASSERT_TRUE(inst.inicia(&erro)) << erro.toStdString();
        inst.sessao->rest->BuscarConfiguracoesServidor();
        inst.interacao.mensagens.clear();
    }
    void TearDown() override {
        // A model tester checks every change until the model goes.
        testadores.clear();
    }
    // In Fatal mode an inconsistent model stops the whole test program at the offending change,
    // instead of adding one more failed expectation.
    void testa(QAbstractItemModel& m) {
        testadores.push_back(std::make_unique<QAbstractItemModelTester>(
            &m, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    // The text of a cell by its column caption.
    static QString celula(const ModeloTabela& m, int row, const QString& titulo) {
        // Captions must match to the letter, spaces included: " Chave" finds the column and
        // "Chave" does not. A missing caption adds a failure besides returning empty text, so a
        // test that expects an empty cell cannot pass through a misspelt caption.
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.headerData(c, Qt::Horizontal).toString() == titulo)
                return m.index(row, c).data().toString();
        ADD_FAILURE() << "no column " << titulo.toStdString();
        return {};
    }
    // Gives the first matching row, or -1, which the tests also use to prove that an invoice or
    // order has left a list.
    static int linhaCom(const ModeloTabela& m, const QString& titulo, const QString& valor) {
        for (int r = 0; r < m.rowCount(); ++r)
            if (celula(m, r, titulo) == valor) return r;
        return -1;
    }
    // The colour is read from column 1, as column 0 holds the tick box in the linking grids.
    static Destaque destaque(const ModeloTabela& m, int row) {
        return Destaque(m.index(row, 1).data(ModeloTabela::PapelDestaque).toInt());
    }
    // Counts in the store's own database, past the controller, so a success message alone cannot
    // satisfy a test.
    int vinculos(const QString& banco, const QString& chave) {
        return inst.contaNaLoja(
            banco, QStringLiteral("select count(*) from pedido_compra_vinc_nfe where chave_nfe = ?"), chave);
    }

    // Declared before `testadores` because members are destroyed in reverse order: the testers go
    // before the installation.
    teste::InstalacaoPrincipal inst{opcoes()};
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testadores;
};

// The end is the session's today. The start reaches further back than the controller's default of
// 01/02/2026, so older demo invoices can be opened too.
const QDate De(2025, 12, 1), Ate(2026, 3, 15);

// Only the bar separates, and the spaces around it stay in the captions: " Data | CNPJ" gives "
// Data " and " CNPJ". The conversion from UTF-8 keeps accents such as those in "Descrição".
QStringList Colunas(const char* titulos) {
    return QString::fromUtf8(titulos).split(QLatin1Char('|'));
}

} // namespace

TEST_F(Pedidos, ColunasDasQuatroGrades) {
    app::ControleVinculoPedidos c(*inst.sessao);
    const struct {
        ModeloTabela* modelo;
        QStringList colunas;
    } grades[] = {
        {&c.Notas(), Colunas(" [X] | Data | CNPJ| Fornecedor| Valor | Nº Nota | Chave")},
        {&c.ItensNota(), Colunas(" Cód Prd Forn| Descrição| UN| Qtde| Fator| Valor| Cód. Barras")},
        {&c.Pedidos(), Colunas(" [X] | Data | CNPJ| Fornecedor | Valor| Nº Pedido ")},
        {&c.ItensPedido(), Colunas(" Pedido| Cód Prod| Descrição| UN| Qtde| Total")},
    };
    // Whole lists are compared, so a missing, extra or reordered column fails as well as a changed
    // caption.
    for (const auto& g : grades) {
        QStringList vistas;
        for (int i = 0; i < g.modelo->columnCount(); ++i)
            vistas << g.modelo->headerData(i, Qt::Horizontal).toString();
        EXPECT_EQ(vistas, g.colunas);
    }
    EXPECT_EQ(c.Lojas(), inst.resumo.bancos);
    EXPECT_EQ(c.Loja(), inst.resumo.bancos.value(0));
    // From the first day of the month of 30 days ago to today (the session's clock).
    EXPECT_EQ(c.De(), QDate(2026, 2, 1));
    // Worked through: 30 days before 15/03/2026 is 13/02/2026, and the first day of that month is
    // the 01/02/2026 expected above.
    EXPECT_EQ(c.Ate(), QDate(2026, 3, 15));
    EXPECT_TRUE(c.Estado().filtrarPorCnpj);
    EXPECT_EQ(c.Estado().tipo, orders::TipoNotas::SemVinculo);
}

// Follows one invoice through the whole linking path: open, filter, try with nothing marked, mark,
// check, refuse, accept. The steps build on each other, since the marks made halfway are the ones
// recorded at the end.
TEST_F(Pedidos, MarcaConfereEVinculaPelaTela) {
    // Kind 'T' is the one whose items agree with the order, which the "Item válido." checks below
    // depend on.
    const demo::PedidoNotaDemo* alvo = inst.pedidoSemVinculo('T');
    ASSERT_NE(alvo, nullptr);
    app::ControleVinculoPedidos c(*inst.sessao);
    for (ModeloTabela* m : {&c.Notas(), &c.ItensNota(), &c.Pedidos(), &c.ItensPedido()})
        testa(*m);

    // Opened for the invoice: restricted to it; the orders of its supplier beside it.
    c.AbreParaNota(alvo->banco, De, Ate, alvo->chave, false);
    ASSERT_EQ(c.Notas().rowCount(), 1);
    EXPECT_EQ(celula(c.Notas(), 0, QStringLiteral(" Chave")), alvo->chave);
    EXPECT_EQ(c.Estado().notaAtual, 0);
    EXPECT_TRUE(c.Estado().podeVincular);
    // Captured under the CNPJ filter, so finding the order here also shows that the filter keeps
    // it.
    const int pedido = linhaCom(c.Pedidos(), QStringLiteral(" Nº Pedido "), QString::number(alvo->num_ped));
    ASSERT_GE(pedido, 0);
    for (int r = 0; r < c.Pedidos().rowCount(); ++r)
        EXPECT_EQ(
            celula(c.Pedidos(), r, QStringLiteral(" CNPJ")).remove(QRegularExpression(QStringLiteral("\\D"))),
            celula(c.Notas(), 0, QStringLiteral(" CNPJ")).remove(QRegularExpression(QStringLiteral("\\D"))));
    // Without the CNPJ filter every open order of the period shows.
    const int doFornecedor = c.Pedidos().rowCount();
    // The demo data must hold orders from other suppliers, or the strict comparison would fail.
    // Turning the filter back on has to restore the exact earlier count.
    c.DefineFiltroCnpj(false);
    EXPECT_GT(c.Pedidos().rowCount(), doFornecedor);
    c.DefineFiltroCnpj(true);
    EXPECT_EQ(c.Pedidos().rowCount(), doFornecedor);

    // Nothing marked: said so, nothing recorded.
    inst.interacao.respostas = {true};
    // The scripted "yes" is there so that a confirmation, if one were asked, would not be what
    // stops the linking.
    c.Vincula();
    EXPECT_EQ(inst.interacao.mensagens.value(0),
              QStringLiteral("Nenhuma nota ou pedido foram selecionados."));
    EXPECT_EQ(vinculos(alvo->banco, alvo->chave), 0);

    // The marks bring the items; the left "Itens" page checks them against the order.
    c.AbreParaNota(alvo->banco, De, Ate, alvo->chave, false);
    // Ticks as a view would, through the check-state role on column 0. It is asserted because the
    // items, the comparison and the linking below all need this mark.
    ASSERT_TRUE(c.Notas().setData(c.Notas().index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(c.Notas().index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_GT(c.ItensNota().rowCount(), 0);
    // Looked up afresh since the lists were loaded again by the second opening; the earlier row
    // number may no longer fit.
    const int row = linhaCom(c.Pedidos(), QStringLiteral(" Nº Pedido "), QString::number(alvo->num_ped));
    ASSERT_TRUE(c.Pedidos().setData(c.Pedidos().index(row, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_GT(c.ItensPedido().rowCount(), 0);
    EXPECT_EQ(celula(c.ItensPedido(), 0, QStringLiteral(" Pedido")), QString::number(alvo->num_ped));
    // Called after both sides are marked: the item check needs the order's lines to compare the
    // invoice with.
    c.MostraItensNota();
    for (int r = 0; r < c.ItensNota().rowCount(); ++r) {
        EXPECT_EQ(destaque(c.ItensNota(), r), Destaque::Valido) << r;
        EXPECT_EQ(c.ItensNota().index(r, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Item válido."));
    }
    // Unticking the order takes its lines away.
    c.Pedidos().setData(c.Pedidos().index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
    // The order is ticked again right after this, otherwise the linking below would have no order
    // to work on.
    EXPECT_EQ(c.ItensPedido().rowCount(), 0);
    c.Pedidos().setData(c.Pedidos().index(row, 0), Qt::Checked, Qt::CheckStateRole);

    // "No" to the question records nothing.
    inst.interacao.mensagens.clear();
    // One scripted answer for the one question expected. The recorded ids are cleared too, so the
    // comparison below proves that exactly this question was asked, once.
    inst.interacao.respostas = {false};
    inst.interacao.idsPerguntas.clear();
    c.Vincula();
    EXPECT_EQ(inst.interacao.idsPerguntas, QList<common::IdPergunta>{common::IdPergunta::VincularPedidos});
    // Refusing is silent, unlike the attempt with nothing marked, which shows a box.
    EXPECT_TRUE(inst.interacao.mensagens.isEmpty());
    EXPECT_EQ(vinculos(alvo->banco, alvo->chave), 0);

    // No row is marked again here: the marks must survive the refused attempt for this second call
    // to link anything.
    inst.interacao.respostas = {true};
    QSignalSpy alterado(&c, &app::ControleVinculoPedidos::alterado);
    c.Vincula();
    EXPECT_EQ(inst.interacao.mensagens.value(0), QStringLiteral("Vínculo realizado com sucesso."));
    EXPECT_EQ(vinculos(alvo->banco, alvo->chave), 1);
    // At least one, not an exact number, because the call may announce several changes while it
    // records and searches again.
    EXPECT_GE(alterado.count(), 1);
    // Searched again: linked, it left the unlinked list.
    EXPECT_EQ(linhaCom(c.Notas(), QStringLiteral(" Chave"), alvo->chave), -1);
    EXPECT_EQ(linhaCom(c.Pedidos(), QStringLiteral(" Nº Pedido "), QString::number(alvo->num_ped)), -1);
}

// Writes the links straight to the database and then opens the screen, so the colouring is tested
// apart from the linking command. The kinds cover a full match, wrong quantities and items left
// unlinked.
TEST_F(Pedidos, NotasVinculadasConferidasPeloPedido) {
    // Each kind of order, once linked, colours its invoice and carries its hint.
    const struct {
        char esperado;
        Destaque destaque;
        QString dica;
    } casos[] = {
        {'T', Destaque::Valido, QStringLiteral("A nota está válida.")},
        {'F', Destaque::Divergente, QStringLiteral("A nota possui itens com quantidades incorretas.")},
        {'N', Destaque::Nenhum, QStringLiteral("A nota possui itens não vinculados.")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.esperado);
        const demo::PedidoNotaDemo* alvo = nullptr;
        // Without a break, the last invoice of the kind that has a stored XML is taken. The
        // pointer stays good because `inst.resumo` is not changed here.
        for (const demo::PedidoNotaDemo& p : inst.resumo.pedidosNotas)
            if (p.esperado == caso.esperado && inst.temXml(p.chave)) alvo = &p;
        ASSERT_NE(alvo, nullptr);
        // The auxiliary connection must be switched to the invoice's store first, since the link
        // is written through whichever catalogue it has selected.
        inst.sessao->dm->TrocaCatalogo(inst.sessao->dm->ConexaoAux, alvo->banco);
        orders::GravaVinculoPedido(inst.sessao->dm->ConexaoAux, alvo->num_ped, alvo->chave);

        app::ControleVinculoPedidos c(*inst.sessao);
        testa(c.Notas());
        testa(c.Pedidos());
        // As the entry window opens it for a linked invoice.
        c.AbreParaNota(alvo->banco, De, Ate, alvo->chave, true);
        // The last argument of the opening call was `true`, which selects the linked invoices. In
        // that mode linking is not offered and the orders shown are those of the invoice, hence
        // the single row expected below.
        EXPECT_EQ(c.Estado().tipo, orders::TipoNotas::Vinculadas);
        EXPECT_FALSE(c.Estado().podeVincular);
        EXPECT_TRUE(c.Estado().pedidosDaNota);
        ASSERT_EQ(c.Notas().rowCount(), 1);
        EXPECT_EQ(destaque(c.Notas(), 0), caso.destaque);
        EXPECT_EQ(c.Notas().index(0, 1).data(Qt::ToolTipRole).toString(), caso.dica);
        ASSERT_EQ(c.Pedidos().rowCount(), 1);
        EXPECT_EQ(celula(c.Pedidos(), 0, QStringLiteral(" Nº Pedido ")), QString::number(alvo->num_ped));
        // The testers are dropped while `c` still exists; its models go at the end of this
        // iteration, and the next one builds a new controller.
        testadores.clear();
    }
}

// A search that fails must raise its error and leave the previous rows in place, not show an empty
// list that looks like a valid result.
TEST_F(Pedidos, ErroDaPesquisaApareceEAsListasFicam) {
    app::ControleVinculoPedidos c(*inst.sessao);
    c.Pesquisa();
    const int notas = c.Notas().rowCount();
    // Rows must exist beforehand, or the final comparison would hold trivially with 0 and 0.
    ASSERT_GT(notas, 0);
    c.DefineLoja(QStringLiteral("LojaQueNaoExiste"));
    EXPECT_EQ(teste::ErroDe([&] { c.Pesquisa(); }), QStringLiteral("Loja não encontrada: LojaQueNaoExiste"));
    EXPECT_EQ(c.Notas().rowCount(), notas);
}

// ------------------------------------------------------------------ blind conference

namespace {

struct Conferencia : Pedidos {
    // An invoice of the main store without conference rows, in the open list.
    QString semConferencia(app::ControleConferencia& c) {
        // Reloads the list under the controller's current filter and takes the first invoice with
        // an empty status. The key is empty when there is none, so callers assert on it before
        // going on.
        c.Pesquisa();
        for (int r = 0; r < c.Notas().rowCount(); ++r)
            if (celula(c.Notas(), r, QStringLiteral(" Status")).isEmpty())
                return celula(c.Notas(), r, QStringLiteral(" Chave"));
        return {};
    }
    // Runs a command and waits for its answer; true when the server accepted it.
    bool executa(app::ControleConferencia& c, ComandoConferencia comando) {
        // The spy is connected before the command starts, so the answer cannot arrive unseen.
        QSignalSpy fim(&c, &app::ControleConferencia::comandoConcluido);
        c.Executa(comando);
        // The call returns before the answer does, so the controller must already be busy at this
        // point.
        EXPECT_TRUE(c.Ocupado());
        // Nothing more is offered while it runs.
        EXPECT_FALSE(c.Comandos().Autorizar || c.Comandos().Reabrir || c.Comandos().Confirmar);
        EXPECT_TRUE(Espera([&] { return fim.count() == 1; }));
        EXPECT_FALSE(c.Ocupado());
        // The signal's second argument tells whether the command succeeded. The count is tested
        // first because after a timeout there is no `fim[0]` to read.
        return fim.count() == 1 && fim[0][1].toBool();
    }
    // One letter per item, joined: three authorised items read "AAA", and an invoice with no
    // conference gives empty text.
    QString estados(const QString& chave) { return inst.estadosConferencia(banco, chave); }
    // May use `inst` because the base fixture is fully built before this member.
    QString banco = inst.resumo.bancos.value(0);
};

} // namespace

// Takes one invoice through authorising, counting and confirming, and checks after each stage the
// grid, the commands offered and the states stored in the database.
TEST_F(Conferencia, AutorizaContaEConfirmaPeloServidor) {
    app::ControleConferencia c(*inst.sessao);
    testa(c.Notas());
    testa(c.Itens());
    QStringList colunas;
    for (int i = 0; i < c.Notas().columnCount(); ++i)
        colunas << c.Notas().headerData(i, Qt::Horizontal).toString();
    // Only the first six captions are fixed here; further columns may follow them.
    EXPECT_EQ(colunas.mid(0, 6), Colunas(" Data | Fornecedor| Valor | Nº Nota | Status| Chave"));
    EXPECT_EQ(c.TituloPagina(), QStringLiteral(" Notas Abertas "));

    const QString chave = semConferencia(c);
    ASSERT_FALSE(chave.isEmpty());
    c.AbreParaNota(banco, De, Ate, chave);
    ASSERT_EQ(c.Notas().rowCount(), 1);
    // No conference yet: the invoice's own items, nothing counted, only "Autorizar".
    ASSERT_GT(c.Itens().rowCount(), 0);
    EXPECT_TRUE(celula(c.Itens(), 0, QStringLiteral(" Qtde Conf.")).isEmpty());
    EXPECT_FALSE(celula(c.Itens(), 0, QStringLiteral(" Qtde Nota")).isEmpty());
    EXPECT_TRUE(c.Comandos().Autorizar);
    EXPECT_FALSE(c.Comandos().Reabrir || c.Comandos().Confirmar);

    ASSERT_TRUE(executa(c, ComandoConferencia::Autorizar))
        << inst.interacao.mensagens.join(u'|').toStdString();
    EXPECT_TRUE(inst.interacao.mensagens.isEmpty());
    // Builds the expected text from the item count, so all the items must have been authorised,
    // not just the first.
    EXPECT_EQ(estados(chave), QString(c.Itens().rowCount(), QLatin1Char('A')));
    // Read again, still focused: open, only "Confirmar".
    ASSERT_GE(c.NotaAtual(), 0);
    EXPECT_EQ(celula(c.Notas(), c.NotaAtual(), QStringLiteral(" Chave")), chave);
    EXPECT_EQ(celula(c.Notas(), c.NotaAtual(), QStringLiteral(" Status")), QStringLiteral("A"));
    EXPECT_FALSE(c.Comandos().Autorizar || c.Comandos().Reabrir);
    EXPECT_TRUE(c.Comandos().Confirmar);

    // Counted one short: finished and red, reopen or confirm.
    ASSERT_EQ(inst.contaConferencia(banco, chave, true), QStringLiteral("777"));
    // The count has moved the invoice on, so the filter changes before it is opened again; the
    // page title follows the filter.
    c.DefineFiltro(orders::FiltroConferencia::Finalizadas);
    c.AbreParaNota(banco, De, Ate, chave);
    EXPECT_EQ(c.TituloPagina(), QStringLiteral(" Notas Finalizadas "));
    ASSERT_EQ(c.Notas().rowCount(), 1);
    EXPECT_EQ(destaque(c.Notas(), 0), Destaque::Divergente);
    EXPECT_TRUE(c.Comandos().Reabrir && c.Comandos().Confirmar);
    EXPECT_FALSE(c.Comandos().Autorizar);
    EXPECT_FALSE(celula(c.Itens(), 0, QStringLiteral(" Qtde Conf.")).isEmpty());
    EXPECT_NE(celula(c.Itens(), 0, QStringLiteral(" Qtde Conf.")),
              celula(c.Itens(), 0, QStringLiteral(" Qtde Nota")));

    // Kept before confirming, because the reload afterwards removes the invoice and the item grid
    // can no longer supply the number.
    const int itens = c.Itens().rowCount();
    ASSERT_TRUE(executa(c, ComandoConferencia::Confirmar));
    EXPECT_EQ(estados(chave), QString(itens, QLatin1Char('C')));
    // Read again: no longer among the finished ones.
    EXPECT_EQ(linhaCom(c.Notas(), QStringLiteral(" Chave"), chave), -1);
    // The check runs on the auxiliary connection, which has to point at this store before it is
    // asked.
    inst.sessao->dm->TrocaCatalogo(inst.sessao->dm->ConexaoAux, banco);
    EXPECT_TRUE(orders::VerificaConferencia(inst.sessao->dm->ConexaoAux, chave));
    // Confirmed: still red, no command left.
    c.DefineFiltro(orders::FiltroConferencia::Confirmadas);
    c.AbreParaNota(banco, De, Ate, chave);
    ASSERT_EQ(c.Notas().rowCount(), 1);
    EXPECT_EQ(destaque(c.Notas(), 0), Destaque::Divergente);
    EXPECT_FALSE(c.Comandos().Autorizar || c.Comandos().Reabrir || c.Comandos().Confirmar);
}

// Covers the two ways an authorisation can fail, a transport error and a refusal inside a normal
// answer, and then a command that is blocked before any request is made.
TEST_F(Conferencia, FalhaDoServidorApareceENadaMuda) {
    app::ControleConferencia c(*inst.sessao);
    const QString chave = semConferencia(c);
    ASSERT_FALSE(chave.isEmpty());
    c.AbreParaNota(banco, De, Ate, chave);
    const struct {
        const char* nome;
        // Run inside the loop, just before its case, since the second setup replaces the faults
        // left by the first.
        std::function<void()> prepara;
        QString comeca; // the box starts so
    } casos[] = {
        {"HTTP 500",
         [&] {
             sim::Falhas f;
             f.funcao = QStringLiteral("func_IniciarConferencia");
             f.erros500 = 10;
             inst.sim->defineFalhas(f);
         },
         QStringLiteral("Erro ao autorizar conferência: ")},
        {"recusa do servidor",
         [&] {
             // The HTTP 500 faults are removed first so that the canned answer is what comes back.
             // It has status 200, so the refusal can be recognised only from the text in "result".
             inst.sim->defineFalhas({});
             inst.sim->defineResposta(
                 QStringLiteral("func_IniciarConferencia"),
                 sim::RespostaFixa(200, QStringLiteral(R"([{"result":"Nota bloqueada."}])")));
         },
         QStringLiteral("Erro ao autorizar conferência: Nota bloqueada.")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        caso.prepara();
        inst.interacao.mensagens.clear();
        EXPECT_FALSE(executa(c, ComandoConferencia::Autorizar));
        // One box per failure: neither silence nor a repeated message is accepted.
        ASSERT_EQ(inst.interacao.mensagens.size(), 1);
        EXPECT_TRUE(inst.interacao.mensagens[0].startsWith(caso.comeca))
            << inst.interacao.mensagens[0].toStdString();
        // Nothing changed, nothing re-read: the same invoice, still offering "Autorizar".
        EXPECT_TRUE(estados(chave).isEmpty());
        EXPECT_EQ(c.Notas().rowCount(), 1);
        EXPECT_TRUE(c.Comandos().Autorizar);
    }
    inst.sim->limpaRespostas();
    // A command the state does not offer never leaves.
    inst.sim->limpaRequisicoes();
    // Messages and recorded requests both start from zero here, so the counts below belong to this
    // one command.
    inst.interacao.mensagens.clear();
    c.Executa(ComandoConferencia::Confirmar);
    // `Executa` is called directly, not through `executa`, which would expect a busy controller
    // and wait for an answer. A blocked command must leave it idle at once.
    EXPECT_FALSE(c.Ocupado());
    EXPECT_EQ(inst.sim->contagem(QStringLiteral("func_ConfirmarConferencia")), 0);
    ASSERT_EQ(inst.interacao.mensagens.size(), 1);
    EXPECT_TRUE(inst.interacao.mensagens[0].startsWith(QStringLiteral("Não é possível confirmar")));
}
