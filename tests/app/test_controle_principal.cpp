/*
 * Exercises the main window's controller without the window: period and store choice, context
 * menu, opening an invoice and importing all pending ones. Invoice lists are read on a worker, so
 * a test starts an action, waits for loading to end and only then looks at the results. Signals
 * are watched with spies, while questions and boxes pass through the scripted interaction of the
 * demo installation. Expected dates are worked out from a session clock fixed at 15/03/2026.
 */
#include "app/controle_principal.h"

#include "app/sessao.h"
#include "common/arquivos.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "nfe/nfe_model.h"
#include "support/principal_teste.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ControlePrincipal;
using app::ModeloNotas;
using service::TipoTarefaServidor;
using teste::Espera;
using teste::InstalacaoPrincipal;
using teste::OpcoesPrincipal;

namespace {

// The first row of a page whose status is `situacao`.
QModelIndex linhaCom(const app::VisaoNotas& v, app::SituacaoXml situacao) {
    // The view has two levels: store groups on top and their invoices as children, so invoices are
    // reached through a group index. The result is an invalid index when nothing matches, and
    // callers must test it.
    for (int g = 0; g < v.rowCount(); ++g)
        for (int i = 0; i < v.rowCount(v.index(g, 0)); ++i) {
            const QModelIndex l = v.index(i, 0, v.index(g, 0));
            if (l.data(ModeloNotas::PapelSituacao).toInt() == int(situacao)) return l;
        }
    return {};
}

// A plain struct, not a test fixture, so that each test can pass its own options and even build
// several installations in a loop.
struct Principal {
    explicit Principal(const OpcoesPrincipal& o = {}) : inst(o) {
        QString erro;
        // EXPECT is used since the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(inst.inicia(&erro)) << erro.toStdString();
        controle = std::make_unique<ControlePrincipal>(*inst.sessao);
    }
    // The controller was built on the session inside `inst`, so it must go before the installation
    // does.
    ~Principal() { controle.reset(); }
    // Starts the window's controller and waits for the first list and the server check.
    void inicia() {
        // Connected before the start so the first list cannot be missed. The wait also needs
        // `Ocupado` to be false, as the list may arrive while the server check is still running.
        QSignalSpy lista(controle.get(), &ControlePrincipal::listaCarregada);
        controle->Inicia();
        ASSERT_TRUE(Espera([&] { return lista.count() > 0 && !controle->Ocupado(); }));
    }
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on with its
    // next line.
    void esperaLista() {
        ASSERT_TRUE(Espera([&] { return !controle->Carregando(); }));
    }
    InstalacaoPrincipal inst;
    std::unique_ptr<ControlePrincipal> controle;
};

} // namespace

// Compares the list read on the worker with the same summary read directly, then checks how the
// invoices are shared out between the two pages.
TEST(ControlePrincipal, ListaLidaNoTrabalhadorComAsContagensDaPizza) {
    Principal p;
    QSignalSpy espera(p.controle.get(), &ControlePrincipal::carregamentoMudou);
    p.controle->EscolhePeriodo(2);
    // The read runs on the worker: the call returns with the wait window up and the old (empty) list.
    EXPECT_TRUE(p.controle->Carregando());
    EXPECT_EQ(p.controle->Modelo().Grupos(), 0);
    p.esperaLista();
    // Exactly two changes: one to loading and one back, in that order.
    ASSERT_EQ(espera.count(), 2);
    EXPECT_TRUE(espera[0][0].toBool());
    EXPECT_FALSE(espera[1][0].toBool());

    // A reference read on the test's own thread over the same dates, so no fixed totals have to be
    // written here.
    const app::ResumoNotas direto =
        app::CarregaResumoNotas(*p.inst.sessao->dm, p.controle->De(), p.controle->Ate());
    const app::ResumoNotas& r = p.controle->Resumo();
    // Guards the comparisons below, which two empty lists would satisfy.
    ASSERT_GT(r.notas.size(), 0u);
    EXPECT_EQ(r.notas.size(), direto.notas.size());
    EXPECT_GT(r.importadas, 0);
    EXPECT_GT(r.disponiveis, 0);
    EXPECT_EQ(r.importadas, direto.importadas);
    EXPECT_EQ(r.disponiveis, direto.disponiveis);
    // The pending page gathers three states, available, waiting and unavailable, so its count is
    // their sum.
    EXPECT_EQ(p.controle->Pendentes().Notas(), r.disponiveis + r.aguardando + r.indisponiveis);
    EXPECT_EQ(p.controle->Importados().Notas(), r.importadas);
    // A posted invoice (its XML stored too) is on the posted page only.
    const app::VisaoNotas& pend = p.controle->Pendentes();
    for (int g = 0; g < pend.rowCount(); ++g)
        for (int i = 0; i < pend.rowCount(pend.index(g, 0)); ++i)
            EXPECT_EQ(pend.Nota(pend.index(i, 0, pend.index(g, 0)))->cod_entrada, 0);
}

// Item 0 goes back seven days exactly, from 15/03 to 08/03. The others start on the first of a
// month: item 1 in February 2026, item 2 in December, item 3 in September and item 4 in March
// 2025.
TEST(ControlePrincipal, PeriodoEscolhidoPeloRelogioDaSessao) {
    Principal p; // today is 15/03/2026
    const struct {
        int item;
        QDate de;
    } casos[] = {
        {0, QDate(2026, 3, 8)}, {1, QDate(2026, 2, 1)}, {2, QDate(2025, 12, 1)},
        {3, QDate(2025, 9, 1)}, {4, QDate(2025, 3, 1)},
    };
    for (const auto& c : casos) {
        // A new spy for each case, so the expected count stays 1 instead of growing with the loop.
        QSignalSpy periodo(p.controle.get(), &ControlePrincipal::periodoMudou);
        p.controle->EscolhePeriodo(c.item);
        EXPECT_EQ(periodo.count(), 1);
        EXPECT_EQ(p.controle->ItemPeriodo(), c.item);
        EXPECT_EQ(p.controle->De(), c.de) << c.item;
        EXPECT_EQ(p.controle->Ate(), QDate(2026, 3, 15));
        // Waiting matters twice: the summary holds the dates of the finished read, and the next
        // choice starts with no read under way.
        p.esperaLista();
        EXPECT_EQ(p.controle->Resumo().de, c.de);
        EXPECT_EQ(p.controle->Resumo().ate, QDate(2026, 3, 15));
    }
    // Typed dates: the list follows them, the radio item stays.
    p.controle->Pesquisa(QDate(2026, 3, 1), QDate(2026, 3, 2));
    p.esperaLista();
    EXPECT_EQ(p.controle->Resumo().Periodo(), QStringLiteral("01/03/2026 a 02/03/2026"));
    // 4 is the item left by the last case of the loop above.
    EXPECT_EQ(p.controle->ItemPeriodo(), 4);
}

// Runs the same start with one store and with three, then changes the store panel where there is a
// choice.
TEST(ControlePrincipal, UmaLojaOuVariasEPainelDaLoja) {
    const struct {
        int lojas;
        bool multi;
    } casos[] = {{1, false}, {3, true}};
    for (const auto& c : casos) {
        OpcoesPrincipal o;
        o.lojas = c.lojas;
        o.notas = 60;
        Principal p(o);
        p.inicia();
        EXPECT_EQ(p.controle->MultiLoja(), c.multi);
        // With a single store the list of choices is empty, not a list of one.
        EXPECT_EQ(p.controle->Lojas().size(), c.multi ? c.lojas : 0);
        EXPECT_EQ(p.controle->LojaAtual(), p.inst.resumo.bancos.first());
        EXPECT_EQ(p.controle->Modelo().Grupos(), c.lojas);
        EXPECT_TRUE(p.controle->Painel().lido);
        const QString primeiro = p.controle->Painel().cnpj;
        // Reduced to its digits before measuring, so punctuation in the displayed CNPJ does not
        // count towards the 14.
        EXPECT_EQ(common::SoNumeros(primeiro).size(), 14);
        if (!c.multi) continue;
        QSignalSpy painel(p.controle.get(), &ControlePrincipal::painelMudou);
        p.controle->EscolheLoja(p.inst.resumo.bancos.last());
        EXPECT_EQ(painel.count(), 1);
        EXPECT_NE(p.controle->Painel().cnpj, primeiro);
        EXPECT_EQ(p.controle->Painel().banco, p.inst.resumo.bancos.last());
        // A store that cannot be read leaves the panel as it was, and the day log says why.
        p.controle->EscolheLoja(QStringLiteral("NaoExiste"));
        EXPECT_EQ(painel.count(), 1);
        EXPECT_EQ(p.controle->Painel().banco, p.inst.resumo.bancos.last());
        // The log is looked up by the machine's date, not by the fixed session date.
        EXPECT_TRUE(common::LeLogDia(p.inst.pasta.caminho(), QDate::currentDate())
                        .contains(QStringLiteral("Painel da loja NaoExiste: ")));
    }
}

// Needs no installation, as the captions depend only on the panel's own fields. Before a read they
// show 0 and 01/01/2020; once read, missing values leave the caption blank after the colon.
TEST(ControlePrincipal, LegendasDoPainelDaLoja) {
    app::PainelLoja p;
    EXPECT_EQ(p.LegendaNsu(), QStringLiteral("Último NSU: 0"));
    EXPECT_EQ(p.LegendaDistribuicao(), QStringLiteral("Última Distribuição: 01/01/2020"));
    p.lido = true;
    EXPECT_EQ(p.LegendaNsu(), QStringLiteral("Último NSU: "));
    EXPECT_EQ(p.LegendaDistribuicao(), QStringLiteral("Última Distribuição: "));
    p.ultimoNsu = 1234;
    p.ultimaDistribuicao = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(p.LegendaNsu(), QStringLiteral("Último NSU: 1234"));
    EXPECT_EQ(p.LegendaDistribuicao(), QStringLiteral("Última Distribuição: 05/03/2026 14:07:09"));
}

// The import commands belong to the pending page alone, while refresh and copy key are on all
// three pages.
TEST(ControlePrincipal, MenuDeContextoPorPaginaEPizza) {
    Principal p;
    const struct {
        app::PaginaPrincipal pagina;
        bool importa;
    } casos[] = {{app::PaginaPrincipal::Dashboard, false},
                 {app::PaginaPrincipal::Pendentes, true},
                 {app::PaginaPrincipal::Importados, false}};
    for (const auto& c : casos) {
        const app::MenuNotas m = p.controle->Menu(c.pagina);
        EXPECT_TRUE(m.atualizar);
        EXPECT_TRUE(m.copiarChave);
        EXPECT_EQ(m.importarXml, c.importa);
        EXPECT_EQ(m.importarTodos, c.importa);
        EXPECT_FALSE(m.consultarVisivel); // no server check yet
    }
    app::EstadoPizza pizza;
    QList<int> zooms, giros;
    // Four steps show the full zoom cycle and its restart: 120, 80, 100, then 120 again.
    for (int i = 0; i < 4; ++i) {
        pizza.MudaZoom();
        zooms << pizza.zoom;
    }
    // Steps of 45 degrees return to 0 at the eighth turn, as 8 x 45 is 360, and the ninth shows
    // that it carries on.
    for (int i = 0; i < 9; ++i) {
        pizza.Gira();
        giros << pizza.rotacao;
    }
    EXPECT_EQ(zooms, (QList<int>{120, 80, 100, 120}));
    EXPECT_EQ(giros, (QList<int>{45, 90, 135, 180, 225, 270, 315, 0, 45}));
}

// Opens rows in different states and tells apart three outcomes: a box, a call to the entry
// window, or an error raised to the caller.
TEST(ControlePrincipal, AbrirNotaDisponivelOuAguardando) {
    Principal p;
    // The longest period, about a year, so that both states needed below turn up in the demo data.
    p.controle->EscolhePeriodo(4);
    p.esperaLista();
    // These indexes are used to the end of the test, so nothing in between may reload the list and
    // invalidate them.
    const QModelIndex aguardando = linhaCom(p.controle->Pendentes(), app::SituacaoXml::Aguardando);
    const QModelIndex disponivel = linhaCom(p.controle->Pendentes(), app::SituacaoXml::Disponivel);
    ASSERT_TRUE(aguardando.isValid());
    ASSERT_TRUE(disponivel.isValid());

    p.controle->AbreNota(aguardando);
    EXPECT_EQ(p.inst.interacao.mensagens, QStringList{QStringLiteral("A NF-e ainda não está disponível!")});
    // No entry window connected: a box says so.
    p.inst.interacao.mensagens.clear();
    p.controle->AbreNota(disponivel);
    ASSERT_EQ(p.inst.interacao.mensagens.size(), 1);
    EXPECT_TRUE(
        p.inst.interacao.mensagens[0].contains(QStringLiteral("ainda não está disponível nesta versão")));

    std::shared_ptr<nfe::TNFe> aberta;
    // Stands in for the entry window and keeps the invoice it receives. It holds `aberta` by
    // reference, so that variable has to outlive the calls.
    p.controle->AbreEntrada = [&](std::shared_ptr<nfe::TNFe> n) { aberta = std::move(n); };
    p.inst.interacao.mensagens.clear();
    p.controle->AbreNota(disponivel);
    ASSERT_TRUE(aberta);
    EXPECT_EQ(aberta->Chave, disponivel.data(ModeloNotas::PapelChave).toString());
    // The invoice carries its full XML text, not just the fields shown in the list.
    EXPECT_TRUE(aberta->TextoXml.contains(aberta->Chave));
    EXPECT_TRUE(p.inst.interacao.mensagens.isEmpty());
    // A store row opens nothing.
    aberta.reset();
    // The parent of an invoice row is its store group. `aberta` was emptied just before, so an
    // unwanted call would show.
    p.controle->AbreNota(disponivel.parent());
    EXPECT_FALSE(aberta);
    // A stored text that is no XML: the command raises the reader's error for the window to show.
    p.inst.sessao->dm->ConexaoNFE.executa(
        QStringLiteral("update xml_documento set documento_xml = 'isto não é xml' where chave_nfe = ?"),
        data::Valores{disponivel.data(ModeloNotas::PapelChave).toString()});
    // The list was not reloaded after the update, so the error also proves that the XML is read
    // from the database at the moment of opening.
    EXPECT_FALSE(teste::ErroDe([&] { p.controle->AbreNota(disponivel); }).isEmpty());
    EXPECT_FALSE(aberta);
    EXPECT_TRUE(p.inst.interacao.mensagens.isEmpty());
}

// Follows the import from the question to the reload, checking that the progress numbers, the log
// and the final list agree.
TEST(ControlePrincipal, ImportarTodosComMedidorELog) {
    Principal p;
    p.controle->EscolhePeriodo(4);
    p.esperaLista();
    // The starting figure for the last check, taken before the reload replaces the summary.
    const int importadasAntes = p.controle->Resumo().importadas;
    QSignalSpy inicio(p.controle.get(), &ControlePrincipal::importacaoIniciada);
    QSignalSpy progresso(p.controle.get(), &ControlePrincipal::progressoImportacao);
    QSignalSpy fim(p.controle.get(), &ControlePrincipal::importacaoTerminada);
    QSignalSpy log(p.controle.get(), &ControlePrincipal::logImportacao);

    // No: nothing runs.
    p.inst.interacao.respostas = {false};
    p.controle->ImportaTodos();
    // The recorded question shows that the command reached the user and stopped at the answer, not
    // earlier.
    EXPECT_EQ(p.inst.interacao.idsPerguntas, QList<common::IdPergunta>{common::IdPergunta::ImportarTodos});
    EXPECT_EQ(inicio.count(), 0);
    EXPECT_EQ(log.count(), 0);
    EXPECT_FALSE(p.controle->Carregando());

    p.inst.interacao.respostas = {true};
    p.controle->ImportaTodos();
    // Already emitted when the call returns, so no wait is needed before asking whether the import
    // is running.
    ASSERT_EQ(inicio.count(), 1);
    EXPECT_TRUE(p.controle->Importando());
    p.controle->ImportaTodos(); // one run at a time
    EXPECT_EQ(inicio.count(), 1);
    ASSERT_TRUE(Espera([&] { return fim.count() > 0; }));
    EXPECT_FALSE(p.controle->Importando());
    // The start signal carries the total that sizes the meter. The pending page still holds the
    // old list here, so its count is the number of invoices the run began with.
    EXPECT_EQ(inicio[0][0].toInt(), p.controle->Pendentes().Notas());
    ASSERT_EQ(progresso.count(), p.controle->Pendentes().Notas());
    // Progress is counted from zero: for 5 invoices the values would end at 4, one less than the
    // number of signals.
    EXPECT_EQ(progresso.last()[0].toInt(), progresso.count() - 1);
    EXPECT_EQ(fim.count(), 1);
    // The log arrives as a single signal with a list of lines, not one signal per invoice.
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log[0][0].toStringList().value(0).startsWith(QStringLiteral("Importando XML da nota ")));
    // RecarregaNotas is on: the list is read again and shows the new entries.
    EXPECT_TRUE(p.controle->Carregando());
    p.esperaLista();
    // Greater, not equal to the old figure plus all pending ones, because the test does not
    // require every pending invoice to be imported.
    EXPECT_GT(p.controle->Resumo().importadas, importadasAntes);
}
