/*
 * Runs the main window over a demo installation and checks what its grids, charts, menus, wait
 * window and balloon show. JanelaTeste joins an installation, a controller and the window, starts
 * them and waits for the first load, so a test begins idle and with no messages collected. Clicks
 * and keys lead to loads and commands that finish later, while the event loop runs; tests
 * therefore wait with Espera for a condition before they read a result. The fiscal server tests
 * add a simulator whose answers, delay and shutdown they control and whose calls they count.
 */
#include "app/modelo_notas.h"
#include "app/sessao.h"
#include "nfe/nfe_model.h"
#include "support/principal_teste.h"
#include "ui/captura.h"
#include "ui/comum/balao_aviso.h"
#include "ui/comum/janela_espera.h"
#include "ui/principal/dashboard.h"
#include "ui/principal/delegado_situacao.h"
#include "ui/principal/janela_principal.h"
#include "ui/principal/pagina_notas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ModeloNotas;
using app::PaginaPrincipal;
using app::SituacaoXml;
using teste::Espera;
using ui::JanelaPrincipal;

namespace {

// The main window on a demo installation (today 15/03/2026), started as the program starts it.
struct JanelaTeste {
    // The window is built and exposed before the controller's Inicia, so it is there to follow the
    // first load. The checks are the non-fatal kind because a constructor cannot use the fatal
    // ones.
    explicit JanelaTeste(const teste::OpcoesPrincipal& o = {}) : inst(o) {
        QString erro;
        EXPECT_TRUE(inst.inicia(&erro)) << erro.toStdString();
        controle = std::make_unique<app::ControlePrincipal>(*inst.sessao);
        janela = std::make_unique<JanelaPrincipal>(*controle);
        janela->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
        controle->Inicia();
        // Waits for the list and for other start-up work; a command still running could add a
        // message after the clear below.
        EXPECT_TRUE(Espera([&] { return !controle->Carregando() && !controle->Ocupado(); }));
        inst.interacao.mensagens.clear();
    }
    // The window was built on the controller and the controller on the session in inst, so they
    // are released in the opposite order.
    ~JanelaTeste() {
        janela.reset();
        controle.reset();
    }
    // A missing widget is reported by name, but null is still returned and the test continues.
    template <class T> T* filho(const char* nome) const {
        T* w = janela->findChild<T*>(QString::fromLatin1(nome));
        EXPECT_TRUE(w) << nome;
        return w;
    }
    // The assertion ends this helper only. After a timeout the test goes on with the failure
    // recorded.
    void esperaLista() {
        ASSERT_TRUE(Espera([&] { return !controle->Carregando(); }));
    }
    QTreeView* grade(PaginaPrincipal p) const { return janela->Pagina(p).Grade(); }
    // The first row of a page's grid with `situacao`, made visible and current.
    QModelIndex linha(PaginaPrincipal p, SituacaoXml situacao) {
        // The page is shown first because the row is about to be scrolled to and made current in
        // its grid.
        janela->MostraPagina(p);
        QTreeView* g = grade(p);
        QAbstractItemModel* m = g->model();
        // Groups are the top rows and invoices their children, so the search goes one group at a
        // time and stops at the first match.
        for (int i = 0; i < m->rowCount(); ++i) {
            const QModelIndex grupo = m->index(i, 0);
            for (int j = 0; j < m->rowCount(grupo); ++j) {
                const QModelIndex l = m->index(j, 0, grupo);
                if (l.data(ModeloNotas::PapelSituacao).toInt() != int(situacao)) continue;
                // With several stores the groups start closed, and a row in a closed group has no
                // place on screen to scroll to or click.
                g->expand(grupo);
                g->scrollTo(l);
                g->setCurrentIndex(l);
                return l;
            }
        }
        // No row has this status. Callers test isValid before they rely on the index.
        return {};
    }
    void duploClique(PaginaPrincipal p, const QModelIndex& l) {
        QTreeView* g = grade(p);
        QApplication::processEvents(); // the page shown and laid out
        const QPoint ponto = g->visualRect(l).center();
        // A real double-click: press and release, then the second press as a double-click.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, ponto);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, ponto);
    }
    // Opens the grid's context menu and reads which items are enabled.
    // Chooses an item of the grid's context menu on a page, as the user does.
    void aciona(PaginaPrincipal p, const QString& item) {
        // The menu is shared by the pages and its enabled items differ between them, so the page
        // has to be chosen before the menu opens.
        janela->MostraPagina(p);
        QMenu* menu = janela->MenuNotas();
        menu->popup(QPoint(10, 10));
        for (QAction* a : menu->actions())
            if (a->text() == item) {
                menu->close();
                // The menu is closed first, so it is not left open over whatever the action shows.
                // The item is found by its text because its position depends on which others
                // exist.
                a->trigger();
                return;
            }
        ADD_FAILURE() << item.toStdString();
    }
    // Returns the texts in menu order, so comparing with a list checks the order too. Hidden items
    // are left out, which is how the tests see whether "Consultar Chave" is offered.
    QStringList menuHabilitado(PaginaPrincipal p) {
        janela->MostraPagina(p);
        QMenu* menu = janela->MenuNotas();
        menu->popup(QPoint(10, 10));
        QStringList r;
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->isEnabled()) r << a->text();
        menu->close();
        return r;
    }

    teste::InstalacaoPrincipal inst;
    std::unique_ptr<app::ControlePrincipal> controle;
    std::unique_ptr<JanelaPrincipal> janela;
};

// Accepts null and gives an empty text, so a missing label fails a comparison instead of stopping
// the run.
QString texto(const QLabel* l) {
    return l ? l->text() : QString();
}

} // namespace

TEST(JanelaPrincipal, PeriodoNasDuasPaginasEDatasGemeas) {
    JanelaTeste t;
    auto* grupo1 = t.janela->Pagina(PaginaPrincipal::Pendentes).Periodo();
    auto* grupo2 = t.janela->Pagina(PaginaPrincipal::Importados).Periodo();
    EXPECT_EQ(grupo1->checkedId(), 0);
    // Today is 15/03/2026 in the demo, so period 0 starts seven days back. The other items start
    // on the first of a month: item 1 goes one month back to 01/02/2026, item 2 three months to
    // 01/12/2025 and item 4 twelve months to 01/03/2025.
    EXPECT_EQ(t.filho<QDateEdit>("dtIniPend")->date(), QDate(2026, 3, 8));
    const struct {
        QButtonGroup* grupo;
        int item;
        QDate inicio;
    } casos[] = {
        {grupo1, 1, QDate(2026, 2, 1)}, {grupo2, 4, QDate(2025, 3, 1)}, {grupo1, 2, QDate(2025, 12, 1)}};
    // The clicks alternate between the two groups, so the synchronisation is tested in both
    // directions.
    for (const auto& c : casos) {
        QTest::mouseClick(c.grupo->button(c.item), Qt::LeftButton);
        // Both radio groups follow; both pages get both dates.
        EXPECT_EQ(grupo1->checkedId(), c.item);
        EXPECT_EQ(grupo2->checkedId(), c.item);
        for (const char* nome : {"dtIniPend", "dtIniImp"})
            EXPECT_EQ(t.filho<QDateEdit>(nome)->date(), c.inicio) << nome;
        for (const char* nome : {"dtFinPend", "dtFinImp"})
            EXPECT_EQ(t.filho<QDateEdit>(nome)->date(), QDate(2026, 3, 15)) << nome;
        // The boxes change at once, but the summary and the chart title belong to the loaded list,
        // so they are read after the wait.
        t.esperaLista();
        EXPECT_EQ(t.controle->Resumo().de, c.inicio);
        EXPECT_EQ(t.filho<QChartView>("Chart2")->chart()->title(),
                  QStringLiteral("Notas de Entrada (%1 a 15/03/2026)")
                      .arg(c.inicio.toString(QStringLiteral("dd/MM/yyyy"))));
    }

    // A typed end date, left with Enter, goes to the twin and focus goes to "Pesquisar".
    t.janela->MostraPagina(PaginaPrincipal::Pendentes);
    t.janela->activateWindow();
    QApplication::setActiveWindow(t.janela.get()); // offscreen forgets it after the wait window
    // hasFocus is true only in an active window, so the focus checks below would fail without
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.janela.get()));
    auto* fim = t.filho<QDateEdit>("dtFinPend");
    fim->setFocus();
    fim->setDate(QDate(2026, 3, 10));
    // Leaving the box is what passes the date on, so the twin is compared after the key and not
    // after setDate.
    QTest::keyClick(fim, Qt::Key_Return);
    EXPECT_TRUE(t.filho<QPushButton>("btPesquisarPend")->hasFocus());
    EXPECT_TRUE(t.filho<QPushButton>("btPesquisarPend")->isDefault());
    EXPECT_EQ(t.filho<QDateEdit>("dtFinImp")->date(), QDate(2026, 3, 10));
    // Enter there searches.
    QTest::keyClick(t.filho<QPushButton>("btPesquisarPend"), Qt::Key_Return);
    t.esperaLista();
    // The start still comes from item 2, chosen last in the loop, and the end is the typed date.
    EXPECT_EQ(t.controle->Resumo().Periodo(), QStringLiteral("01/12/2025 a 10/03/2026"));
    // "Pesquisar" on the other page reads the same dates.
    t.janela->MostraPagina(PaginaPrincipal::Importados);
    QTest::mouseClick(t.filho<QPushButton>("btPesquisarImp"), Qt::LeftButton);
    t.esperaLista();
    EXPECT_EQ(t.controle->Resumo().Periodo(), QStringLiteral("01/12/2025 a 10/03/2026"));
    // Typing an end date does not change the chosen radio item.
    EXPECT_EQ(grupo1->checkedId(), 2);
}

TEST(JanelaPrincipal, ContagensFatiasEBarras) {
    JanelaTeste t;
    QTest::mouseClick(t.janela->Pagina(PaginaPrincipal::Pendentes).Periodo()->button(4), Qt::LeftButton);
    t.esperaLista();
    const app::ResumoNotas& r = t.controle->Resumo();
    // Without imported invoices the comparisons below could pass on zeros.
    ASSERT_GT(r.importadas, 0);
    QChart* pizza = t.filho<QChartView>("Chart2")->chart();
    ASSERT_EQ(pizza->series().size(), 1);
    auto* serie = qobject_cast<QPieSeries*>(pizza->series().first());
    ASSERT_TRUE(serie);
    ASSERT_EQ(serie->count(), 3);
    // Four counts make three slices: the last one joins unavailable and waiting invoices, so 2 and
    // 3 of them would show as 5.
    const int esperado[] = {r.importadas, r.disponiveis, r.indisponiveis + r.aguardando};
    const char* nomes[] = {"Importadas", "Pendentes", "Sem XML"};
    const QList<QLegendMarker*> marcas = pizza->legend()->markers(serie);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(int(serie->slices()[i]->value()), esperado[i]) << nomes[i];
        EXPECT_EQ(marcas[i]->label(), QString::fromLatin1(nomes[i]));
    }
    // The grids hold what the slices count.
    EXPECT_EQ(t.controle->Pendentes().Notas(), r.disponiveis + r.aguardando + r.indisponiveis);
    EXPECT_EQ(t.controle->Importados().Notas(), r.importadas);

    QChart* barras = t.filho<QChartView>("Chart1")->chart();
    ASSERT_EQ(barras->series().size(), 1);
    auto* bs = qobject_cast<QBarSeries*>(barras->series().first());
    // Each supplier has a bar set of its own with a single value, which is why at(0) is read for
    // each.
    ASSERT_EQ(bs->count(), int(r.fornecedores.size()));
    ASSERT_GT(bs->count(), 0);
    for (int i = 0; i < bs->count(); ++i) {
        // The expected label goes through the same function, since the chart shows a label made
        // from the supplier's name and not necessarily the name itself.
        EXPECT_EQ(bs->barSets()[i]->label(), app::RotuloFornecedor(r.fornecedores[size_t(i)].xml_nome));
        EXPECT_EQ(int(bs->barSets()[i]->at(0)), r.fornecedores[size_t(i)].contagem);
    }
    EXPECT_TRUE(barras->title().startsWith(QStringLiteral("Principais Fornecedores (")));

    // Chart clicks: left turns the pie by 45 degrees, right steps its size.
    auto* vista = t.filho<QChartView>("Chart2");
    // Kept before the clicks, because the check after the right click is that the pie has grown
    // from this size.
    const qreal tamanho = serie->pieSize();
    // A chart view is a scroll area, so mouse events must be sent to its viewport.
    QTest::mouseClick(vista->viewport(), Qt::LeftButton);
    EXPECT_EQ(serie->pieStartAngle(), 45);
    QTest::mouseClick(vista->viewport(), Qt::RightButton);
    EXPECT_GT(serie->pieSize(), tamanho);

    t.janela->MostraPagina(PaginaPrincipal::Dashboard);
    // Lets the page lay itself out and paint before the picture is taken; the same is done for
    // each capture below.
    QApplication::processEvents();
    SalvaCaptura(*t.janela, QStringLiteral("principal-dashboard"));
    t.janela->MostraPagina(PaginaPrincipal::Pendentes);
    QApplication::processEvents();
    SalvaCaptura(*t.janela, QStringLiteral("principal-pendentes"));
    // The side menu is closed for the last picture, so it shows the wider layout.
    t.janela->AlternaMenuLateral();
    t.janela->MostraPagina(PaginaPrincipal::Importados);
    QApplication::processEvents();
    SalvaCaptura(*t.janela, QStringLiteral("principal-importados"));
}

// A single store and three stores give different windows: one open group and no store combo, or
// three closed groups and a combo to choose from.
TEST(JanelaPrincipal, AgrupamentoPorLojaEComboDeLojas) {
    const struct {
        int lojas;
        bool multi;
    } casos[] = {{1, false}, {3, true}};
    for (const auto& c : casos) {
        teste::OpcoesPrincipal o;
        o.lojas = c.lojas;
        o.notas = 60;
        JanelaTeste t(o);
        QTreeView* g = t.grade(PaginaPrincipal::Pendentes);
        ASSERT_EQ(g->model()->rowCount(), c.lojas);
        // Single store: its group open; several: every group closed.
        for (int i = 0; i < g->model()->rowCount(); ++i)
            EXPECT_EQ(g->isExpanded(g->model()->index(i, 0)), !c.multi) << c.lojas;
        auto* combo = t.filho<QComboBox>("cbLojas");
        EXPECT_EQ(combo->isVisibleTo(t.janela.get()), c.multi);
        if (!c.multi) {
            t.janela->MostraPagina(PaginaPrincipal::Pendentes);
            QApplication::processEvents();
            SalvaCaptura(*t.janela, QStringLiteral("principal-uma-loja"));
            // What follows changes the store, which needs more than one.
            continue;
        }
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentText(), t.inst.resumo.bancos.first());
        const QString cnpj = texto(t.filho<QLabel>("lbCNPJ"));
        EXPECT_FALSE(cnpj.isEmpty());
        // The combo lists the stores in the order of the installation's databases, so index 2 must
        // select bancos[2] and change the CNPJ shown.
        combo->setCurrentIndex(2);
        EXPECT_NE(texto(t.filho<QLabel>("lbCNPJ")), cnpj);
        EXPECT_EQ(t.controle->LojaAtual(), t.inst.resumo.bancos[2]);
        EXPECT_TRUE(texto(t.filho<QLabel>("lbNSU")).startsWith(QStringLiteral("Último NSU: ")));
    }
}

TEST(JanelaPrincipal, CoresDaSituacao) {
    JanelaTeste t;
    QTest::mouseClick(t.janela->Pagina(PaginaPrincipal::Pendentes).Periodo()->button(4), Qt::LeftButton);
    t.esperaLista();
    QTreeView* g = t.grade(PaginaPrincipal::Pendentes);
    // The delegate is set for the XML column alone, so it is looked up by column and not as the
    // grid's general one.
    auto* delegado = qobject_cast<ui::DelegadoSituacao*>(g->itemDelegateForColumn(ModeloNotas::ArquivoXml));
    ASSERT_TRUE(delegado);
    const struct {
        SituacaoXml situacao;
        QColor cor;
        bool negrito;
    } casos[] = {{SituacaoXml::Disponivel, QColor(0, 128, 0), true},
                 {SituacaoXml::Aguardando, QColor(128, 128, 0), false},
                 {SituacaoXml::Indisponivel, QColor(255, 0, 0), false}};
    for (const auto& c : casos) {
        const QModelIndex l = t.linha(PaginaPrincipal::Pendentes, c.situacao);
        ASSERT_TRUE(l.isValid()) << int(c.situacao);
        QStyleOptionViewItem opcao;
        // Prepara fills the style option without painting, so the colour and the weight can be
        // read directly.
        delegado->Prepara(&opcao, l.siblingAtColumn(ModeloNotas::ArquivoXml));
        EXPECT_EQ(opcao.palette.color(QPalette::Text), c.cor) << int(c.situacao);
        EXPECT_EQ(opcao.font.bold(), c.negrito);
    }

    // The selected row reads: a highlight unlike the grid's background, its text in contrast on it.
    const QModelIndex l = t.linha(PaginaPrincipal::Pendentes, SituacaoXml::Disponivel);
    g->selectionModel()->select(l, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    // Both the picture and visualRect use viewport coordinates, so the rectangle below can address
    // its pixels. The margin of 2 keeps cell borders out of the count.
    const QImage imagem = g->viewport()->grab().toImage();
    const QRect r = g->visualRect(l.siblingAtColumn(ModeloNotas::Fornecedor)).adjusted(2, 2, -2, -2);
    ASSERT_FALSE(r.isEmpty());
    // Counts how often each colour occurs in the cell. The most frequent one is taken as the
    // background, since text covers less of the cell than what lies behind it.
    QMap<QRgb, int> cores;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++cores[imagem.pixel(x, y)];
    QRgb fundo = 0;
    // value() gives 0 for a colour that is not in the map, so the first entry replaces the
    // starting value.
    for (auto i = cores.cbegin(); i != cores.cend(); ++i)
        if (i.value() > cores.value(fundo)) fundo = i.key();
    EXPECT_NE(QColor(fundo), g->palette().color(QPalette::Base)) << "no highlight";
    int contraste = 0;
    // Sums the pixels whose grey level is more than 100 away from the background's. On a
    // background of 60, a pixel of 240 counts and one of 130 does not, which leaves out the faint
    // edges of letters.
    for (auto i = cores.cbegin(); i != cores.cend(); ++i)
        if (std::abs(qGray(i.key()) - qGray(fundo)) > 100) contraste += i.value();
    EXPECT_GT(contraste, 10) << "no readable text on the highlight";
}

// One window goes through the whole sequence, and the list of opened keys grows with it. Each
// expected size below includes the invoices opened by earlier steps.
TEST(JanelaPrincipal, MenuDeContextoDuploCliqueEMenuLateral) {
    JanelaTeste t;
    QTest::mouseClick(t.janela->Pagina(PaginaPrincipal::Pendentes).Periodo()->button(4), Qt::LeftButton);
    t.esperaLista();
    const QStringList todos{QStringLiteral("Atualizar"), QStringLiteral("Copiar Chave"),
                            QStringLiteral("Importar XML"), QStringLiteral("Importar Todos")};
    EXPECT_EQ(t.menuHabilitado(PaginaPrincipal::Pendentes), todos);
    EXPECT_EQ(t.menuHabilitado(PaginaPrincipal::Importados),
              (QStringList{QStringLiteral("Atualizar"), QStringLiteral("Copiar Chave")}));

    // "Aguardando": not yet; the posted page opens its row though its menu item is off.
    std::vector<QString> abertas;
    // Replaces the controller's hook for opening an invoice, so the test records the key and no
    // entry window appears.
    t.controle->AbreEntrada = [&](std::shared_ptr<nfe::TNFe> n) { abertas.push_back(n->Chave); };
    const QModelIndex aguardando = t.linha(PaginaPrincipal::Pendentes, SituacaoXml::Aguardando);
    ASSERT_TRUE(aguardando.isValid());
    t.duploClique(PaginaPrincipal::Pendentes, aguardando);
    // Compares the whole list, so one message and no other is allowed.
    EXPECT_EQ(t.inst.interacao.mensagens, QStringList{QStringLiteral("A NF-e ainda não está disponível!")});
    const QModelIndex lancada = t.linha(PaginaPrincipal::Importados, SituacaoXml::Disponivel);
    ASSERT_TRUE(lancada.isValid());
    t.duploClique(PaginaPrincipal::Importados, lancada);
    ASSERT_EQ(abertas.size(), 1u);
    EXPECT_EQ(abertas[0], lancada.data(ModeloNotas::PapelChave).toString());
    // "Importar XML" on the current pending row, "Copiar Chave" to the clipboard.
    const QModelIndex disponivel = t.linha(PaginaPrincipal::Pendentes, SituacaoXml::Disponivel);
    t.aciona(PaginaPrincipal::Pendentes, QStringLiteral("Importar XML"));
    ASSERT_EQ(abertas.size(), 2u);
    EXPECT_EQ(abertas[1], disponivel.data(ModeloNotas::PapelChave).toString());
    t.aciona(PaginaPrincipal::Pendentes, QStringLiteral("Copiar Chave"));
    EXPECT_EQ(QApplication::clipboard()->text(), abertas[1]);
    // Enter on the grid opens its row as the double-click does; on a store row it opens nothing.
    QTreeView* pendentes = t.grade(PaginaPrincipal::Pendentes);
    // The parent of an invoice row is its store row. Enter there must leave the count at 2.
    pendentes->setCurrentIndex(disponivel.parent());
    QTest::keyClick(pendentes, Qt::Key_Return);
    EXPECT_EQ(abertas.size(), 2u);
    pendentes->setCurrentIndex(disponivel);
    QTest::keyClick(pendentes, Qt::Key_Return);
    ASSERT_EQ(abertas.size(), 3u);
    EXPECT_EQ(abertas[2], abertas[1]);
    // A stored text that cannot be read: the double-click shows why in a box and opens nothing.
    teste::TrocaXmlGuardado(*t.inst.sessao, abertas[1], QStringLiteral("isto não é xml"));
    t.inst.interacao.mensagens.clear();
    t.duploClique(PaginaPrincipal::Pendentes, t.linha(PaginaPrincipal::Pendentes, SituacaoXml::Disponivel));
    // Still three keys: the failed reading must not reach the hook.
    EXPECT_EQ(abertas.size(), 3u);
    EXPECT_EQ(t.inst.interacao.mensagens.size(), 1);

    // The key column only while the side menu is closed.
    QTreeView* g = t.grade(PaginaPrincipal::Pendentes);
    EXPECT_TRUE(t.janela->MenuLateralAberto());
    EXPECT_TRUE(g->isColumnHidden(ModeloNotas::Chave));
    // This button closes the side menu, and the key column must then appear in both grids.
    QTest::mouseClick(t.filho<QPushButton>("SpeedButton1"), Qt::LeftButton);
    EXPECT_FALSE(g->isColumnHidden(ModeloNotas::Chave));
    EXPECT_FALSE(t.grade(PaginaPrincipal::Importados)->isColumnHidden(ModeloNotas::Chave));

    // Side-menu windows: a connected one opens, the others say they are not there yet.
    QSignalSpy configuracoes(t.janela.get(), &JanelaPrincipal::abreConfiguracoes);
    t.inst.interacao.mensagens.clear();
    QTest::mouseClick(t.filho<QPushButton>("btConfiguracoes"), Qt::LeftButton);
    EXPECT_EQ(configuracoes.count(), 1);
    EXPECT_TRUE(t.inst.interacao.mensagens.isEmpty());
    for (const char* botao : {"btPedidos", "btImportarXML", "btAtualizacoes"}) {
        t.inst.interacao.mensagens.clear();
        QTest::mouseClick(t.filho<QPushButton>(botao), Qt::LeftButton);
        ASSERT_EQ(t.inst.interacao.mensagens.size(), 1) << botao;
        EXPECT_TRUE(t.inst.interacao.mensagens[0].contains(QStringLiteral("ainda não está disponível")))
            << botao;
    }
    // Moves away from the dashboard first, so that arriving there proves the button works.
    t.janela->MostraPagina(PaginaPrincipal::Pendentes);
    QTest::mouseClick(t.filho<QPushButton>("btInicio"), Qt::LeftButton);
    EXPECT_EQ(t.janela->PaginaAtual(), PaginaPrincipal::Dashboard);
}

TEST(JanelaPrincipal, ImportarTodosComMedidorELog) {
    JanelaTeste t;
    QTest::mouseClick(t.janela->Pagina(PaginaPrincipal::Pendentes).Periodo()->button(4), Qt::LeftButton);
    t.esperaLista();
    const int importadas = t.controle->Resumo().importadas;
    // Read before: the list reloads after the batch, possibly before the checks below run.
    const int pendentes = t.controle->Pendentes().Notas();
    QSignalSpy log(t.janela.get(), &JanelaPrincipal::abreLog);
    // The gauge moves while the invoices post.
    QList<int> posicoes;
    // Records the gauge on each progress signal, but only while the wait window and the gauge are
    // both visible; a hidden gauge would leave the list short.
    QObject::connect(t.controle.get(), &app::ControlePrincipal::progressoImportacao, t.janela.get(), [&] {
        QProgressBar* medidor = t.janela->Espera().Medidor();
        if (t.janela->Espera().isVisible() && medidor->isVisible()) posicoes << medidor->value();
    });
    t.inst.interacao.respostas = {true};
    t.aciona(PaginaPrincipal::Pendentes, QStringLiteral("Importar Todos"));
    // The invoices post on a worker: the wait window shows meanwhile.
    EXPECT_TRUE(t.janela->Espera().isVisible());
    // The request to open the log marks the end of the batch.
    ASSERT_TRUE(Espera([&] { return log.count() > 0; }));
    // One position per pending invoice. This check has to stand beside the next one, because
    // value(0) gives 0 for an empty list as well.
    EXPECT_EQ(posicoes.size(), pendentes);
    EXPECT_EQ(posicoes.value(0), 0);
    EXPECT_FALSE(t.janela->Espera().Medidor()->isVisible());
    ASSERT_EQ(log.count(), 1);
    // The first index picks the emission and the second its argument, a list of log lines.
    EXPECT_TRUE(log[0][0].toStringList().value(0).startsWith(QStringLiteral("Importando XML da nota ")));
    t.esperaLista();
    EXPECT_FALSE(t.janela->Espera().isVisible());
    // Compared as greater and not by an exact number, so an invoice that does not post would not
    // fail this line.
    EXPECT_GT(t.controle->Resumo().importadas, importadas);
    EXPECT_EQ(t.grade(PaginaPrincipal::Importados)->model()->rowCount() > 0, true);
}

TEST(JanelaPrincipal, BoasVindasNoBalao) {
    JanelaTeste t;
    ui::BalaoAviso& balao = t.janela->Balao();
    // The welcome does not come with the first load, so the test gives it up to four seconds.
    ASSERT_TRUE(Espera([&] { return balao.isVisible(); }, 4000));
    EXPECT_EQ(balao.Titulo(), QStringLiteral("Bem-vindo"));
    EXPECT_EQ(balao.Texto(), QStringLiteral("Aqui está o resumo de suas entradas."));
    EXPECT_TRUE(t.filho<QLabel>("imgBaloon")->isVisible());
    // The timers are found by object name and only their intervals are read, which spares the test
    // the wait itself.
    auto* imagem = t.janela->findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_TRUE(imagem);
    EXPECT_EQ(imagem->interval(), 6000);
    EXPECT_EQ(t.janela->findChild<QTimer*>(QStringLiteral("Timer2"))->interval(), 2000);
}

namespace {
// One store with the simulator on. The version given to it and the notice option go with the
// version mark that the first server test expects.
teste::OpcoesPrincipal comSimulador() {
    teste::OpcoesPrincipal o;
    o.lojas = 1;
    o.simulador = true;
    o.versaoSimulador = 9999;
    o.notificaVersao = true;
    return o;
}
} // namespace

// Follows the server through a working start, three kinds of command and its loss. A command shows
// as busy right after the click and as finished once its button or menu item is enabled again.
TEST(JanelaPrincipal, ComandosDoServidorFiscal) {
    JanelaTeste t(comSimulador());
    // Start-up: the version mark, the green circle, "Consultar Chave" in the menu.
    EXPECT_TRUE(t.filho<QLabel>("imgNovaVersao")->isVisibleTo(t.janela.get()));
    EXPECT_EQ(t.filho<QPushButton>("btProcurarServidor")->text(),
              QStringLiteral("ZelServer04 - Servidor Fiscal disponível"));
    auto* ocupado = t.janela->findChild<QWidget*>(QStringLiteral("imgRefresh"));
    ASSERT_TRUE(ocupado);
    EXPECT_FALSE(ocupado->isVisible());

    // Distribution: it loops while the server answers "138 -".
    t.inst.sim->configura([](sim::ConfiguracaoSim& c) {
        // Two "138 -" answers ask for another call and the 137 ends the loop, so one click must
        // make three calls.
        c.roteiroDistribuicao = {QStringLiteral("138 - Documento localizado"), QStringLiteral("138 - mais"),
                                 QStringLiteral("137 - Nenhum documento localizado")};
    });
    // Forgets the calls made so far, so the counts below belong to the clicks.
    t.inst.sim->limpaRequisicoes();
    const struct {
        const char* botao;
        const char* funcao;
        int chamadas;
    } casos[] = {{"btDist", "func_distribuicaoNFe", 3}, {"btManifest", "func_ManifestacaoDestStatus", 1}};
    for (const auto& c : casos) {
        auto* b = t.filho<QPushButton>(c.botao);
        t.inst.interacao.mensagens.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        // The click returns while the command still waits for its answer, so the busy state can be
        // checked here without a timer.
        EXPECT_TRUE(ocupado->isVisible()) << c.botao;
        EXPECT_FALSE(b->isEnabled()) << c.botao;
        EXPECT_EQ(t.janela->Balao().Texto(), QStringLiteral("Aguardando resposta do servidor..."));
        ASSERT_TRUE(Espera([&] { return b->isEnabled(); }));
        EXPECT_FALSE(ocupado->isVisible());
        EXPECT_EQ(t.inst.sim->contagem(QString::fromLatin1(c.funcao)), c.chamadas) << c.funcao;
        ASSERT_EQ(t.inst.interacao.mensagens.size(), 1) << c.botao;
    }
    // The balloon keeps the title of the last command, which is the second case in the table.
    EXPECT_EQ(t.janela->Balao().Titulo(), QStringLiteral("Manifestação de Notas"));

    // Key consultation from the menu on a selected row.
    QTest::mouseClick(t.janela->Pagina(PaginaPrincipal::Pendentes).Periodo()->button(4), Qt::LeftButton);
    t.esperaLista();
    const QModelIndex l = t.linha(PaginaPrincipal::Pendentes, SituacaoXml::Indisponivel);
    ASSERT_TRUE(l.isValid());
    EXPECT_TRUE(t.menuHabilitado(PaginaPrincipal::Pendentes).contains(QStringLiteral("Consultar Chave")));
    // Taken by position, where hidden actions count too. The pointer is kept because its enabled
    // state shows when the consultation starts and ends.
    QAction* consultar = t.janela->MenuNotas()->actions()[2];
    t.inst.interacao.mensagens.clear();
    t.aciona(PaginaPrincipal::Pendentes, QStringLiteral("Consultar Chave"));
    EXPECT_FALSE(consultar->isEnabled());
    ASSERT_TRUE(Espera([&] { return consultar->isEnabled(); }));
    EXPECT_EQ(t.inst.interacao.mensagens.size(), 1);
    EXPECT_EQ(t.inst.sim->contagem(QStringLiteral("func_ConsultarXMLChave")), 1);

    // The server stops answering: the button's check turns the caption and hides the menu item.
    t.inst.sim->para();
    QTest::mouseClick(t.filho<QPushButton>("btProcurarServidor"), Qt::LeftButton);
    EXPECT_EQ(t.janela->Balao().Titulo(), QStringLiteral("Buscando Servidor"));
    // Waits on the controller, since this check is expected to end in failure and the caption is
    // read only after that.
    ASSERT_TRUE(Espera([&] { return !t.controle->Ocupado(); }));
    EXPECT_EQ(t.filho<QPushButton>("btProcurarServidor")->text(),
              QStringLiteral("ZelServer04 - Servidor Fiscal indisponível"));
    EXPECT_FALSE(t.menuHabilitado(PaginaPrincipal::Pendentes).contains(QStringLiteral("Consultar Chave")));
}

// The fiscal server answers in 3 s: the window keeps painting while a command waits, and commands clicked
// back to back all finish, one after the other.
TEST(JanelaPrincipal, ServidorLentoNaoTravaAJanela) {
    JanelaTeste t(comSimulador());
    QTest::mouseClick(t.janela->Pagina(PaginaPrincipal::Pendentes).Periodo()->button(4), Qt::LeftButton);
    t.esperaLista();
    // Found while its page is shown; the index is used again further down to choose the row to
    // consult.
    const QModelIndex l = t.linha(PaginaPrincipal::Pendentes, SituacaoXml::Indisponivel);
    ASSERT_TRUE(l.isValid());
    t.janela->MostraPagina(PaginaPrincipal::Dashboard);
    t.inst.sim->configura([](sim::ConfiguracaoSim& c) {
        // A single 137 keeps the distribution to one call, so its delay is not multiplied.
        c.roteiroDistribuicao = {QStringLiteral("137 - Nenhum documento localizado")};
    });
    sim::Falhas lento;
    lento.atrasoMs = 3000;
    // The delay is set after start-up and the first lists, so it slows the commands under test and
    // not the preparation.
    t.inst.sim->defineFalhas(lento);
    t.inst.sim->limpaRequisicoes();

    // A repaint on every tick: ticks that run while a command waits show the window thread free.
    int pinturas = 0;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, t.janela.get(), [&] {
        t.janela->repaint();
        ++pinturas;
    });
    // At 50 ms per tick, a wait of 3 s leaves room for about 60 repaints.
    relogio.start(50);
    // Waits for a condition and returns how many ticks ran meanwhile. If a command held the window
    // thread, the timer could not fire and the difference would stay near zero.
    const auto pinturasAte = [&](const std::function<bool()>& fim) {
        const int antes = pinturas;
        EXPECT_TRUE(Espera(fim, 30000));
        return pinturas - antes;
    };

    auto* manifestar = t.filho<QPushButton>("btManifest");
    QTest::mouseClick(manifestar, Qt::LeftButton);
    // Asks for 10 of the roughly 60 possible ticks, which leaves a margin for a slow machine.
    EXPECT_GE(pinturasAte([&] { return manifestar->isEnabled(); }), 10);
    EXPECT_EQ(t.inst.interacao.mensagens.size(), 1);

    t.inst.interacao.mensagens.clear();
    QTest::mouseClick(t.filho<QPushButton>("btDist"), Qt::LeftButton);
    QTest::mouseClick(manifestar, Qt::LeftButton);
    // The consultation acts on the current row, so it is set before the menu command; the earlier
    // page change does not choose one.
    t.janela->Pagina(PaginaPrincipal::Pendentes).Grade()->setCurrentIndex(l);
    t.aciona(PaginaPrincipal::Pendentes, QStringLiteral("Consultar Chave"));
    t.janela->MostraPagina(PaginaPrincipal::Dashboard);
    // Three commands of 3 s each, one after the other, take about 9 s, within the 30 s limit and
    // with room for some 180 ticks. Waiting on the controller covers the whole queue, which one
    // button's state would not.
    EXPECT_GE(pinturasAte([&] { return !t.controle->Ocupado(); }), 30);
    EXPECT_EQ(t.inst.sim->contagem(QStringLiteral("func_distribuicaoNFe")), 1);
    // Two calls, because the first click alone and the queued one both came after the counts were
    // cleared.
    EXPECT_EQ(t.inst.sim->contagem(QStringLiteral("func_ManifestacaoDestStatus")), 2);
    EXPECT_EQ(t.inst.sim->contagem(QStringLiteral("func_ConsultarXMLChave")), 1);
    // One message for each of the three queued commands; on failure the texts are joined so that
    // the output shows which is missing.
    EXPECT_EQ(t.inst.interacao.mensagens.size(), 3) << t.inst.interacao.mensagens.join(u'|').toStdString();
}
