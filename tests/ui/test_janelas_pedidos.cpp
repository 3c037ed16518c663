/*
 * Drives the order link window and the blind conference window from the desk's entry window, and
 * checks that they lift the block on posting an invoice. A fixture brings up the demo installation
 * with its simulator, opens the entry window, and takes one gate at a time: link required or
 * conference required. The tests click the real buttons, and because the windows are modal, a
 * polling timer runs the checks from inside their event loop. Results are read from widget texts,
 * grid models, the recorded messages and the store's tables. The last test starts the whole desk
 * program instead and opens both windows from its side menu.
 */
#include "app/controle_conferencia.h"
#include "app/controle_vinculo_pedidos.h"
#include "app/sessao.h"
#include "demo/demo.h"
#include "entry/estado_entrada.h"
#include "service/dm_rest.h"
#include "ui/entry/janela_entrada.h"
#include "ui/orders/entrada_pedidos.h"
#include "ui/orders/janela_conferencia_cega.h"
#include "ui/orders/janela_vinculo_pedidos.h"
#include "ui/principal/janela_principal.h"
#include "ui/principal/programa_desk.h"

#include "captura.h"
#include "programa_demo.h"
#include "support/principal_teste.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvix;
using orders::ComandoConferencia;
using teste::Espera;
using ui::JanelaConferenciaCega;
using ui::JanelaVinculoPedidos;

namespace {

// While `abre` runs its modal loop, `age` drives the window of type T that shows; then it is closed by its
// own close button. True when the window showed.
template <class T> bool NaJanela(const std::function<void()>& abre, const std::function<void(T&)>& age) {
    bool vista = false;
    QTimer t;
    t.setInterval(20);
    QObject::connect(&t, &QTimer::timeout, [&] {
        auto* j = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!j) return;
        // Stopped before `age` runs, because `age` may spin the event loop itself (a wait,
        // processEvents) and a further tick would then enter it a second time on the same window.
        t.stop();
        vista = true;
        // An ASSERT that fails inside `age` leaves just that lambda. The close below still runs,
        // so `abre` can return and the test goes on after NaJanela.
        age(*j);
        // The cast to plain QWidget makes the expression independent of T; without it the call
        // would need the `template` keyword before findChild.
        QWidget* barra = static_cast<QWidget&>(*j).findChild<QWidget*>(QStringLiteral("barraTitulo"));
        barra->findChild<QAbstractButton*>()->click();
    });
    // Must be running before `abre`, which blocks until the window is closed; the ticks are
    // delivered by the modal loop it starts.
    t.start();
    abre();
    return vista;
}

// Finds a descendant at any depth by its object name. A miss is recorded as a failure carrying the
// name, but the null pointer is still returned, as ASSERT cannot be used in a function that
// returns a value.
template <class T> T* Filho(QWidget& w, const char* nome) {
    T* f = w.findChild<T*>(QLatin1String(nome));
    EXPECT_TRUE(f) << nome;
    return f;
}

// A tick in the mark column of a grid row, by the keyboard as a user may do it.
void Marca(QTableView* grade, int row) {
    // The key acts on the current cell, so the cell in column 0 has to be made current before
    // Space is sent.
    grade->setFocus();
    grade->setCurrentIndex(grade->model()->index(row, 0));
    QTest::keyClick(grade, Qt::Key_Space);
}

// Index of the first column whose header equals `titulo` exactly, or -1. Blanks count: the invoice
// grid has " Fornecedor" while the order grid has " Fornecedor " with one at the end, and swapping
// them finds nothing.
int Coluna(QAbstractItemModel* m, const QString& titulo) {
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == titulo) return c;
    return -1;
}

// First row whose displayed text under `titulo` equals `valor`, or -1 if there is none. Numbers
// must therefore be passed as text. A missing title also ends in -1 for a non-empty value, since
// column -1 yields an invalid index without text.
int LinhaCom(QTableView* g, const QString& titulo, const QString& valor) {
    QAbstractItemModel* m = g->model();
    const int c = Coluna(m, titulo);
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, c).data().toString() == valor) return r;
    return -1;
}

// The demo beside tarvix-sim, its session started, and the one entry window of the desk with its order and
// conference indicators connected.
struct Janelas : ::testing::Test {
    // Static because it is called in the constructor's initialiser list to build `inst`, before
    // the fixture itself is complete.
    static teste::OpcoesPrincipal opcoes(bool vinculo, bool conferencia) {
        teste::OpcoesPrincipal o;
        o.notas = 90;
        o.simulador = true;
        o.exigeVinculo = vinculo;
        o.exigeConferencia = conferencia;
        return o;
    }
    explicit Janelas(bool vinculo = true, bool conferencia = false) : inst(opcoes(vinculo, conferencia)) {}
    void SetUp() override {
        QString erro;
        // A fatal failure here makes googletest skip the test body but still call TearDown, where
        // resetting the empty `entrada` does nothing. It also keeps the lines below from using a
        // session that did not start.
        ASSERT_TRUE(inst.inicia(&erro)) << erro.toStdString();
        inst.sessao->rest->BuscarConfiguracoesServidor();
        entrada = std::make_unique<ui::JanelaEntrada>(*inst.sessao);
        ui::LigaEntrada(*entrada, *inst.sessao);
    }
    // The window was built on *inst.sessao, so it is destroyed while `inst` is still whole.
    void TearDown() override { entrada.reset(); }
    QPushButton* botao(const char* nome) { return Filho<QPushButton>(*entrada, nome); }
    // Counts the stock entry rows of one invoice key in the given store's database. The tests
    // expect exactly 1 after posting, which rules out both a lost and a doubled entry.
    int entradas(const QString& banco, const QString& chave) {
        return inst.contaNaLoja(
            banco, QStringLiteral("select count(*) from ENTRADA_ESTOQUE where CHAVE_NFE = ?"), chave);
    }
    // Posts through the entry window's button, every item under the first entry type of its pick list.
    void grava() {
        // An entry type is chosen for the items before the click, always index 0 of the pick list,
        // so the list must not be empty for an item.
        app::ControleEntrada& c = entrada->Controle();
        for (int i = 0; i < c.Itens().rowCount(); ++i)
            c.EscolheCfopItem(i, 0);
        // Emptied before the click so that entry 0, which the caller reads afterwards, is the
        // first message of this posting and not one left from opening the invoice.
        inst.interacao.mensagens.clear();
        inst.interacao.respostaPadrao = true;
        botao("btnGravaNota")->click();
    }

    // Declared before `entrada`, so it is destroyed after it; the window refers to the session
    // held here.
    teste::InstalacaoPrincipal inst;
    std::unique_ptr<ui::JanelaEntrada> entrada;
};

} // namespace

// Follows one invoice from blocked to posted: the entry window refuses it, the link window ties it
// to its order, the entry window then allows it, and a second visit to the link window shows it as
// linked.
TEST_F(Janelas, NotaSemVinculoSoGravaDepoisDoVinculoNaJanela) {
    const demo::PedidoNotaDemo* alvo = inst.pedidoSemVinculo('T');
    ASSERT_NE(alvo, nullptr);
    ASSERT_TRUE(entrada->Abre(alvo->chave)) << inst.interacao.mensagens.join(u'|').toStdString();
    EXPECT_EQ(botao("btVinculoPed")->text(), QStringLiteral("Sem Vínculo!"));
    EXPECT_FALSE(botao("btnGravaNota")->isEnabled());
    // Why, on the button and under the bar, in the words `tarvix lancar` prints.
    entry::BloqueioGravacao bloqueio;
    // The expected wording comes from the same function with just this one flag set. A second
    // reason blocking the invoice would therefore make the comparisons below fail as well.
    bloqueio.FaltaVinculoPedido = true;
    const QStringList motivos = entry::MotivosBloqueio(bloqueio);
    auto* linhaMotivos = entrada->findChild<QLabel*>(QStringLiteral("lbMotivosGravacao"));
    ASSERT_TRUE(linhaMotivos);
    // One list of reasons, two layouts: joined by line breaks in the tooltip and by blanks in the
    // label.
    EXPECT_EQ(botao("btnGravaNota")->toolTip(), motivos.join(u'\n'));
    EXPECT_EQ(linhaMotivos->text(), motivos.join(u' '));
    // Asks whether the label would show if the entry window did, so the check does not depend on
    // that window being on screen.
    EXPECT_TRUE(linhaMotivos->isVisibleTo(entrada.get()));

    const bool vista = NaJanela<JanelaVinculoPedidos>(
        [&] { botao("btVinculoPed")->click(); },
        [&](JanelaVinculoPedidos& j) {
            EXPECT_EQ(j.windowTitle(), QStringLiteral("Vínculo de Pedidos"));
            // Preset for the invoice: its store, restricted to it, the unlinked kind, the link button on.
            EXPECT_EQ(Filho<QComboBox>(j, "cbLojas")->currentText(), alvo->banco);
            EXPECT_EQ(Filho<QComboBox>(j, "cbTipo")->currentText(), QStringLiteral("Notas Sem Vínculo"));
            EXPECT_TRUE(Filho<QCheckBox>(j, "chkFiltro")->isChecked());
            // Enter walks the header: store, dates, kind, search button (the window's own focus: under the
            // offscreen platform the window may not be the active one yet).
            QWidget* caixa = Filho<QComboBox>(j, "cbLojas");
            ASSERT_EQ(j.focusWidget(), caixa);
            for (const char* proxima : {"dataIni", "dataFin", "cbTipo", "btPesquisar"}) {
                // Return goes to whichever widget has the focus at that moment, so the stops are
                // checked as a chain, and the ASSERT ends the walk at the first wrong one. The
                // loop ends on reaching the search button without pressing it, so the preset list
                // stays as it was.
                QTest::keyClick(j.focusWidget(), Qt::Key_Return);
                ASSERT_EQ(j.focusWidget(), Filho<QWidget>(j, proxima)) << proxima;
            }
            QPushButton* salvar = Filho<QPushButton>(j, "btSalvar");
            EXPECT_TRUE(salvar->isEnabled());
            QTableView* notas = Filho<QTableView>(j, "gridNotas");
            QTableView* pedidos = Filho<QTableView>(j, "gridPedidos");
            // Exactly one row, because the steps below address the invoice as row 0 without
            // looking it up.
            ASSERT_EQ(notas->model()->rowCount(), 1);
            const int pedido =
                LinhaCom(pedidos, QStringLiteral(" Nº Pedido "), QString::number(alvo->num_ped));
            // The order may stand in any row here, but it must be there: the row number is used as
            // an index right after.
            ASSERT_GE(pedido, 0);

            Marca(notas, 0);
            Marca(pedidos, pedido);
            // Reading the check state back from the models proves that the key presses arrived
            // before the link is attempted.
            EXPECT_EQ(notas->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            EXPECT_EQ(pedidos->model()->index(pedido, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            // Both "Itens" pages: the invoice's items checked green against the order's lines.
            Filho<QTabWidget>(j, "cxPageControl1")->setCurrentIndex(1);
            Filho<QTabWidget>(j, "cxPageControl2")->setCurrentIndex(1);
            QTableView* itens = Filho<QTableView>(j, "gridItensNota");
            // Fatal when empty, since the highlight of row 0 is read next.
            ASSERT_GT(itens->model()->rowCount(), 0);
            EXPECT_GT(Filho<QTableView>(j, "gridItensPedido")->model()->rowCount(), 0);
            EXPECT_EQ(
                app::Destaque(itens->model()->index(0, 0).data(app::ModeloTabela::PapelDestaque).toInt()),
                app::Destaque::Valido);
            SalvaCaptura(j, QStringLiteral("vinculo_pedidos"));
            // What a link is decided on shows without scrolling, in a window that fits the screen.
            const QRect tela = j.screen()->availableGeometry();
            EXPECT_LE(j.width(), tela.width());
            EXPECT_LE(j.height(), tela.height());
            Filho<QTabWidget>(j, "cxPageControl1")->setCurrentIndex(0);
            Filho<QTabWidget>(j, "cxPageControl2")->setCurrentIndex(0);
            // The pages were just switched; pending layout and resize events have to be handled
            // before column positions are measured.
            QApplication::processEvents();
            for (auto [grade, titulo] : {std::pair{notas, " Nº Nota "}, std::pair{notas, " Chave"},
                                         std::pair{pedidos, " Nº Pedido "}}) {
                // The titles travel as char pointers and contain characters outside ASCII, hence
                // fromUtf8 and not QLatin1String.
                const int c = Coluna(grade->model(), QString::fromUtf8(titulo));
                ASSERT_GE(c, 0) << titulo;
                QHeaderView* h = grade->horizontalHeader();
                // The column's right edge must lie within the viewport, and the next check does
                // the same for its left edge. A column starting at 300 and 120 wide ends at 420,
                // so it fails in a viewport of 400.
                EXPECT_LE(h->sectionViewportPosition(c) + h->sectionSize(c), grade->viewport()->width())
                    << titulo;
                EXPECT_GE(h->sectionViewportPosition(c), 0) << titulo;
            }
            // The supplier's name has room in both grids, not the scraps a fixed split leaves the left one.
            const int fornecedorNotas =
                notas->columnWidth(Coluna(notas->model(), QStringLiteral(" Fornecedor")));
            const int fornecedorPedidos =
                pedidos->columnWidth(Coluna(pedidos->model(), QStringLiteral(" Fornecedor ")));
            EXPECT_GE(fornecedorNotas, notas->fontMetrics().horizontalAdvance(QStringLiteral("ATACADO")));
            // The two widths may differ by up to 24 pixels: 180 against 200 passes, 180 against
            // 210 does not.
            EXPECT_NEAR(fornecedorNotas, fornecedorPedidos, 24);
            // The whole name under the pointer.
            const int fornecedor = Coluna(notas->model(), QStringLiteral(" Fornecedor"));
            EXPECT_EQ(notas->model()->index(0, fornecedor).data(Qt::ToolTipRole),
                      notas->model()->index(0, fornecedor).data(Qt::DisplayRole));
            Filho<QTabWidget>(j, "cxPageControl1")->setCurrentIndex(0);

            // Cleared so that entry 0 below is the first message caused by this click.
            inst.interacao.mensagens.clear();
            inst.interacao.respostas = {true};
            salvar->click();
            // value(0) gives an empty string if nothing was recorded, so a missing message shows
            // up as a failed comparison and not as an access out of range.
            EXPECT_EQ(inst.interacao.mensagens.value(0), QStringLiteral("Vínculo realizado com sucesso."));
            // Searched again: the invoice left the unlinked list.
            EXPECT_EQ(LinhaCom(notas, QStringLiteral(" Chave"), alvo->chave), -1);
        });
    // The checks above live in a lambda that runs just if the window appeared; without this line a
    // window that did not open would leave them silently unrun.
    ASSERT_TRUE(vista);
    // Closed: the entry read its state again and may post.
    EXPECT_EQ(botao("btVinculoPed")->text(), QStringLiteral("Vinculado!"));
    // Fatal, because click() on a disabled button does nothing and the posting below would be
    // tested in vain.
    ASSERT_TRUE(botao("btnGravaNota")->isEnabled());
    EXPECT_TRUE(botao("btnGravaNota")->toolTip().isEmpty());
    EXPECT_FALSE(linhaMotivos->isVisibleTo(entrada.get()));
    grava();
    EXPECT_EQ(entradas(alvo->banco, alvo->chave), 1) << inst.interacao.mensagens.join(u'|').toStdString();
    EXPECT_EQ(inst.interacao.mensagens.value(0), QStringLiteral("NF-e importada com sucesso!"));

    // Opened again for the posted, linked invoice: the linked kind, the link button off, its order beside it.
    NaJanela<JanelaVinculoPedidos>(
        [&] { botao("btVinculoPed")->click(); },
        [&](JanelaVinculoPedidos& j) {
            EXPECT_EQ(Filho<QComboBox>(j, "cbTipo")->currentText(), QStringLiteral("Notas Vinculadas"));
            EXPECT_FALSE(Filho<QPushButton>(j, "btSalvar")->isEnabled());
            QTableView* notas = Filho<QTableView>(j, "gridNotas");
            ASSERT_EQ(notas->model()->rowCount(), 1);
            EXPECT_EQ(notas->model()->index(0, 1).data(Qt::ToolTipRole).toString(),
                      QStringLiteral("A nota está válida."));
            // Row 0 is demanded, not just any row as in the unlinked case: the linked order has to
            // head the list.
            EXPECT_EQ(LinhaCom(Filho<QTableView>(j, "gridPedidos"), QStringLiteral(" Nº Pedido "),
                               QString::number(alvo->num_ped)),
                      0);
            SalvaCaptura(j, QStringLiteral("vinculo_pedidos_vinculadas"));
        });
}

namespace {

// The same fixture with the gates swapped: no link required, conference required. The invoices it
// picks have no linked order, so posting them shows that the conference alone decides.
struct JanelasConferencia : Janelas {
    JanelasConferencia() : Janelas(false, true) {}
    // A postable invoice (its goods all known) without conference rows.
    const demo::PedidoNotaDemo* semConferencia() {
        // Takes the first invoice that meets the conditions, or null if none does. The row count
        // comes last, so the database is queried just for candidates that passed the cheaper
        // checks. The pointer refers into inst.resumo and stays valid while that list is
        // unchanged.
        for (const demo::PedidoNotaDemo& p : inst.resumo.pedidosNotas)
            if (p.esperado == 'T' && !p.naNota && !p.vinculado && inst.temXml(p.chave) &&
                inst.contaNaLoja(
                    p.banco, QStringLiteral("select count(*) from NFE_CONFERENCIA_CEGA where CHAVE_NFE = ?"),
                    p.chave) == 0)
                return &p;
        return nullptr;
    }
    // The test reads the result as one letter per conference row: empty before any conference,
    // "AAA" for three items once authorised, "CCC" once confirmed.
    QString estados(const QString& banco, const QString& chave) {
        return inst.estadosConferencia(banco, chave);
    }
    // Triggers a command of the menu and waits for the server's answer.
    static bool Comanda(JanelaConferenciaCega& j, ComandoConferencia c) {
        QAction* a = j.Acao(c);
        // Triggering a disabled action emits nothing, so the wait below would be for an answer
        // that cannot come.
        if (!a->isEnabled()) return false;
        // The spy is attached before the trigger so that the completion signal cannot be missed.
        QSignalSpy fim(&j.Controle(), &app::ControleConferencia::comandoConcluido);
        a->trigger();
        // Visible as soon as trigger() returns: the command is still under way at that point, and
        // the answer arrives while Espera waits.
        EXPECT_TRUE(Filho<QLabel>(j, "lbAguarde")->isVisible());
        EXPECT_TRUE(Espera([&] { return fim.count() == 1; }));
        EXPECT_FALSE(Filho<QLabel>(j, "lbAguarde")->isVisible());
        // The second signal argument is the success flag. False can thus mean a disabled action,
        // no answer in time, or a command that failed, so callers that expect failure also check
        // the message.
        return fim.count() == 1 && fim[0][1].toBool();
    }
};

} // namespace

// Takes an invoice without conference through a failed authorisation, a successful one, a
// divergent count and the confirmation, then posts it. The order matters, as each step starts from
// the state the previous one left in the store.
TEST_F(JanelasConferencia, AutorizaEConfirmaPeloSimuladorEAFalhaAparece) {
    const demo::PedidoNotaDemo* alvo = semConferencia();
    ASSERT_NE(alvo, nullptr);
    ASSERT_TRUE(entrada->Abre(alvo->chave)) << inst.interacao.mensagens.join(u'|').toStdString();
    EXPECT_EQ(botao("btConfPed")->text(), QStringLiteral("Não Conferido!"));
    EXPECT_FALSE(botao("btnGravaNota")->isEnabled());

    const bool vista = NaJanela<JanelaConferenciaCega>(
        [&] { botao("btConfPed")->click(); },
        [&](JanelaConferenciaCega& j) {
            EXPECT_EQ(j.windowTitle(), QStringLiteral("Conferência Cega"));
            EXPECT_EQ(Filho<QComboBox>(j, "cbLojas")->currentText(), alvo->banco);
            EXPECT_EQ(Filho<QTabWidget>(j, "cxPageControl1")->tabText(0), QStringLiteral(" Notas Abertas "));
            EXPECT_TRUE(
                Filho<QComboBox>(j, "cbFiltro")->toolTip().startsWith(QStringLiteral("Notas Abertas:")));
            QTableView* notas = Filho<QTableView>(j, "gridNotas");
            QTableView* itens = Filho<QTableView>(j, "gridItens");
            ASSERT_EQ(notas->model()->rowCount(), 1);
            ASSERT_GT(itens->model()->rowCount(), 0);
            EXPECT_TRUE(itens->isColumnHidden(0)); // " Barras"
            // No conference yet: only "Autorizar Conferência".
            EXPECT_TRUE(j.Acao(ComandoConferencia::Autorizar)->isEnabled());
            EXPECT_FALSE(j.Acao(ComandoConferencia::Reabrir)->isEnabled());
            EXPECT_FALSE(j.Acao(ComandoConferencia::Confirmar)->isEnabled());
            EXPECT_EQ(j.Acao(ComandoConferencia::Autorizar)->text(), QStringLiteral("Autorizar Conferência"));

            // The server failing: its error after the command's text, nothing changed.
            sim::Falhas f;
            f.funcao = QStringLiteral("func_IniciarConferencia");
            f.erros500 = 10;
            // Set after the window has opened, and in force until it is replaced further down.
            inst.sim->defineFalhas(f);
            inst.interacao.mensagens.clear();
            EXPECT_FALSE(Comanda(j, ComandoConferencia::Autorizar));
            // Exactly one message tells the server's failure apart from a disabled action, for
            // which Comanda also returns false but triggers nothing.
            ASSERT_EQ(inst.interacao.mensagens.size(), 1);
            EXPECT_TRUE(
                inst.interacao.mensagens[0].startsWith(QStringLiteral("Erro ao autorizar conferência: ")));
            EXPECT_TRUE(estados(alvo->banco, alvo->chave).isEmpty());
            // Still enabled after the failure, so the user can try the same command again.
            EXPECT_TRUE(j.Acao(ComandoConferencia::Autorizar)->isEnabled());
            // Empty settings remove the fault; the authorisation below needs the function to
            // answer normally.
            inst.sim->defineFalhas({});

            inst.interacao.mensagens.clear();
            ASSERT_TRUE(Comanda(j, ComandoConferencia::Autorizar))
                << inst.interacao.mensagens.join(u'|').toStdString();
            // Builds the expected text with one 'A' for each item row shown in the grid: three
            // items give "AAA".
            EXPECT_EQ(estados(alvo->banco, alvo->chave),
                      QString(itens->model()->rowCount(), QLatin1Char('A')));
            // The grid must have a current row after the command, and the next check makes sure it
            // is still this invoice. Checked first, since row -1 would have no text to compare.
            ASSERT_GE(notas->currentIndex().row(), 0);
            EXPECT_EQ(
                notas->model()
                    ->index(notas->currentIndex().row(), Coluna(notas->model(), QStringLiteral(" Chave")))
                    .data()
                    .toString(),
                alvo->chave);
            EXPECT_FALSE(j.Acao(ComandoConferencia::Autorizar)->isEnabled());
            EXPECT_TRUE(j.Acao(ComandoConferencia::Confirmar)->isEnabled());

            // Counted one short at the dock: finished and red, reopen or confirm.
            ASSERT_EQ(inst.contaConferencia(alvo->banco, alvo->chave, true), QStringLiteral("777"));
            // The count was made through `inst`, not through this window, so the grid does not
            // know of it yet. The filter is moved to the finished invoices and the search repeated
            // to bring it in.
            Filho<QComboBox>(j, "cbFiltro")->setCurrentIndex(1);
            Filho<QPushButton>(j, "btPesquisar")->click();
            EXPECT_EQ(Filho<QTabWidget>(j, "cxPageControl1")->tabText(0),
                      QStringLiteral(" Notas Finalizadas "));
            // Looked up by key, as the finished list may hold other invoices too.
            const int row = LinhaCom(notas, QStringLiteral(" Chave"), alvo->chave);
            ASSERT_GE(row, 0);
            // Made current before the actions are checked and Confirmar is triggered, so that they
            // concern this invoice.
            notas->setCurrentIndex(notas->model()->index(row, 0));
            EXPECT_EQ(
                app::Destaque(notas->model()->index(row, 0).data(app::ModeloTabela::PapelDestaque).toInt()),
                app::Destaque::Divergente);
            EXPECT_TRUE(j.Acao(ComandoConferencia::Reabrir)->isEnabled());
            EXPECT_TRUE(j.Acao(ComandoConferencia::Confirmar)->isEnabled());
            SalvaCaptura(j, QStringLiteral("conferencia_cega"));

            ASSERT_TRUE(Comanda(j, ComandoConferencia::Confirmar));
            // All letters must be 'C': "CCC" gives 3 and 3, while "CCA" gives 2 and 3 and fails.
            EXPECT_EQ(estados(alvo->banco, alvo->chave).count(QLatin1Char('C')),
                      estados(alvo->banco, alvo->chave).size());
        });
    ASSERT_TRUE(vista);
    EXPECT_EQ(botao("btConfPed")->text(), QStringLiteral("Conferido!"));
    // The gate is open again once the conference window has closed; fatal for the same reason as
    // in the link test, since grava() clicks this button.
    ASSERT_TRUE(botao("btnGravaNota")->isEnabled());
    grava();
    EXPECT_EQ(entradas(alvo->banco, alvo->chave), 1) << inst.interacao.mensagens.join(u'|').toStdString();
}

// Opens both windows from the side menu of the complete program, with no invoice preset, and
// checks the defaults and the keyboard path to the search.
TEST(ProgramaDeskPedidos, MenuLateralAbreAsDuasJanelas) {
    ProgramaDemo demo(1);
    ASSERT_TRUE(demo.ok);
    ui::ProgramaDesk& programa = *demo.programa;
    // Waits until the controller is idle, so that the menu is not clicked while start-up work is
    // running.
    ASSERT_TRUE(Espera([&] { return !programa.Controle()->Ocupado(); }));
    ui::JanelaPrincipal* principal = programa.Janela();

    // Without a fiscal server the conference warns first (a box), then opens all the same.
    QStringList caixas;
    // Runs beside the per-window timer for the whole test. A message box is modal and holds up the
    // click that raised it, so something has to accept it from within its own loop.
    QTimer fechaCaixas;
    QObject::connect(&fechaCaixas, &QTimer::timeout, [&] {
        // Searches the top-level widgets for visible boxes; the visibility test keeps a box
        // already accepted, but not yet deleted, from being noted twice.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) {
                caixas << m->text();
                m->accept();
            }
    });
    fechaCaixas.start(20);
    const struct {
        const char* botao;
        // A predicate per case, because the window's type is needed for the cast and cannot be
        // stored in the table as a value.
        std::function<bool(QWidget*)> ehJanela;
    } casos[] = {
        {"btPedidos", [](QWidget* w) { return qobject_cast<JanelaVinculoPedidos*>(w) != nullptr; }},
        {"btConferencia", [](QWidget* w) { return qobject_cast<JanelaConferenciaCega*>(w) != nullptr; }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.botao);
        bool vista = false;
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            // The active modal may be the warning box; that tick is passed over, and the other
            // timer accepts the box.
            if (!m || !c.ehJanela(m)) return;
            // Stopped before the key presses, so that a tick delivered during the search cannot
            // run these checks again.
            t.stop();
            vista = true;
            // Nothing preset: the main store, the period up to today, the invoices listed.
            EXPECT_EQ(Filho<QComboBox>(*m, "cbLojas")->currentText(), demo::NomeBancoDemo(1));
            // Enter walks the header to "Pesquisar" and, there, searches.
            auto* pesquisar = Filho<QPushButton>(*m, "btPesquisar");
            QSignalSpy pesquisas(pesquisar, &QPushButton::clicked);
            // Four presses lead from the store through both dates and the kind or filter box to
            // the search button; the fifth presses the button, hence exactly one click below.
            for (int passo = 0; passo < 5; ++passo)
                QTest::keyClick(m->focusWidget(), Qt::Key_Return);
            EXPECT_EQ(m->focusWidget(), pesquisar);
            EXPECT_EQ(pesquisas.count(), 1);
            // Ends the modal loop, which lets the menu button's click() return.
            static_cast<QDialog*>(m)->reject();
        });
        // Started before the click, which does not return until the window is closed.
        t.start(20);
        Filho<QAbstractButton>(*principal, c.botao)->click();
        // Already settled here, as the click has returned. Not fatal, so the second window is
        // still tried if the first fails.
        EXPECT_TRUE(vista);
    }
    // One box over both cases together, so the order window must open without a warning. Fatal
    // because the first entry is read next.
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_TRUE(caixas[0].startsWith(QStringLiteral("ATENÇÃO!")));
}
