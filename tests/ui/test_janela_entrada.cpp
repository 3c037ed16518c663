/*
 * Drives the invoice entry window with clicks, keys and button presses, then checks the labels,
 * pages, signals and database rows that result. The Janela fixture builds a demo installation, a
 * session on it and the window over that session. A test makes an invoice with demo.nota, hands
 * its file or its key to Abre, and then acts through helpers that find widgets by object name.
 * Messages and questions go to a collector, which a test scripts before a command and reads after
 * it. The last test leaves the fixture and reaches the same window from the list of the whole
 * program.
 */
#include "app/controle_principal.h"
#include "app/modelo_notas.h"
#include "app/resumo_notas.h"
#include "app/sessao.h"
#include "demo/demo.h"
#include "entry/documento_entrada.h"
#include "ui/comum/encaixe_janelas.h"
#include "ui/entry/delegado_item_entrada.h"
#include "ui/entry/janela_entrada.h"
#include "ui/principal/programa_desk.h"

#include "captura.h"
#include "programa_demo.h"
#include "support/entrada_demo.h"
#include "support/principal_teste.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tarvix;
using teste::Vinculo;
using ui::DelegadoItemEntrada;
using ui::JanelaEntrada;
using ui::ZonaItem;

namespace {

// The window on a demo installation, prompts collected and answered from a script.
struct Janela : ::testing::Test {
    // The order of these members matters: the session is built from the demo and the collector,
    // and the window from the session. Destruction runs in reverse, so the window goes before the
    // session it was given.
    teste::DemoEntrada demo;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao = demo.sessao(interacao);
    JanelaEntrada janela{*sessao};

    // A missing widget records a failure with its name but does not stop the test: null goes back
    // to the caller. A renamed object therefore shows up by name in the output before whatever the
    // caller does with the null.
    template <typename T> T* filho(const char* nome) {
        T* w = janela.findChild<T*>(QLatin1String(nome));
        EXPECT_TRUE(w) << nome;
        return w;
    }
    QListView* lista() { return filho<QListView>("DBCtrlGrid1"); }
    QTabWidget* paginas() { return filho<QTabWidget>("cxPageControl1"); }
    QPushButton* botao(const char* nome) { return filho<QPushButton>(nome); }
    QString texto(const char* rotulo) { return filho<QLabel>(rotulo)->text(); }
    // A click on a zone of the panel of visible row `linha`, as the user makes it.
    void clica(int linha, ZonaItem zona) {
        // Page 1 holds the products list. It has to be showing before the row is measured and
        // clicked.
        paginas()->setCurrentIndex(1);
        QListView* l = lista();
        const QModelIndex indice = l->model()->index(linha, 0);
        // visualRect answers in viewport coordinates, so the row is scrolled into view first; for
        // a row outside the viewport the click would land on nothing.
        l->scrollTo(indice, QAbstractItemView::PositionAtTop);
        auto* delegado = qobject_cast<DelegadoItemEntrada*>(l->itemDelegate());
        // A zone is not a widget of its own: the delegate works out its rectangle inside the
        // row's. An invalid one ends this helper, but the calling test goes on.
        const QRect r = delegado->RetanguloZona(l->visualRect(indice), zona);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The item pick list of every item: its first entry (entry type 1).
    void escolheTipoPelaLista() {
        // Rows are taken from the model as the list shows it, so with the filter on the items it
        // hides would keep their type.
        for (int i = 0; i < lista()->model()->rowCount(); ++i) {
            clica(i, ZonaItem::Cfop);
            auto* menu = janela.findChild<QMenu*>(QStringLiteral("cxCBCfop"));
            ASSERT_TRUE(menu && menu->isVisible()) << i;
            // The action is triggered directly, not by a click on the menu, so the menu has to be
            // closed by hand. Pending events then run before the next row is clicked.
            menu->actions().first()->trigger();
            menu->close();
            QApplication::processEvents();
        }
    }
    // Counts the stock entries recorded under an access key: 0 means not posted, 1 posted once,
    // and 2 would mean that the same invoice was posted twice.
    int entradas(const QString& chave) {
        return demo.conta(
            QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = '%1'").arg(chave));
    }
};

} // namespace

// Items 0 and 3 have no product, so the indicator reads 2/5 and the filter cuts five rows to two.
// An item whose NCM differs still counts as linked.
TEST_F(Janela, NotaComItensSemProdutoFiltroEIndicador) {
    const auto nota = demo.nota(601, {Vinculo::SemProduto, Vinculo::Produto, Vinculo::NcmDiferente,
                                      Vinculo::SemProduto, Vinculo::Produto});
    ASSERT_TRUE(janela.Abre(nota.arquivo));
    ui::EncaixaJanela(janela); // as the program opens it on a 1366x768 screen
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Tarvix NFE"));
    EXPECT_TRUE(texto("lbEmpMulti").startsWith(QStringLiteral("MATRIZ CENTRO - ")));
    // The header pages show the invoice, read-only.
    bool chaveVista = false;
    // The date box contains an inner line edit whose parent is the spin box, and findChildren
    // returns it too. Skipping it keeps the read-only check to the plain boxes; one of those has
    // to hold the access key.
    for (QLineEdit* caixa : janela.findChildren<QLineEdit*>()) {
        if (qobject_cast<QAbstractSpinBox*>(caixa->parentWidget())) continue; // the date box
        EXPECT_TRUE(caixa->isReadOnly());
        chaveVista = chaveVista || caixa->text() == nota.chave();
    }
    EXPECT_TRUE(chaveVista);
    EXPECT_EQ(texto("lbDif"), QStringLiteral("R$0,00"));
    SalvaCaptura(janela, QStringLiteral("entrada_nota"));

    // The indicator and the filter belong to the products page.
    auto* filtro = filho<QCheckBox>("ckFilter");
    auto* indicador = filho<QWidget>("pnVinc");
    EXPECT_FALSE(filtro->isVisible());
    EXPECT_FALSE(indicador->isVisible());
    // Opened, the keyboard works without a click: Ctrl+Tab goes to the products page.
    ASSERT_TRUE(janela.focusWidget());
    // The key goes to the widget that has the focus, as from a real keyboard, and the tab widget
    // above it turns the page.
    QTest::keyClick(janela.focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(paginas()->currentIndex(), 1);
    // The check above does not stop the test, so the page is set again: if Ctrl+Tab fails, the
    // checks below still look at the right page.
    paginas()->setCurrentIndex(1);
    EXPECT_TRUE(filtro->isVisible());
    EXPECT_TRUE(indicador->isVisible());
    EXPECT_EQ(texto("lbProdSemVinc"), QStringLiteral("2/5"));
    EXPECT_EQ(lista()->model()->rowCount(), 5);
    SalvaCaptura(janela, QStringLiteral("entrada_produtos"));
    filtro->click();
    // A hard stop, because the next line reads the current row of the filtered list, where row 0
    // is the first item without product.
    ASSERT_EQ(lista()->model()->rowCount(), 2);
    EXPECT_EQ(lista()->currentIndex().row(), 0);
    // Leaving the page takes the filter off.
    paginas()->setCurrentIndex(0);
    EXPECT_FALSE(filtro->isChecked());
    EXPECT_EQ(lista()->model()->rowCount(), 5);
}

// Twelve items give both layouts more rows than fit, so the number of panels per page depends on
// the heights and not on the length of the invoice.
TEST_F(Janela, PaineisPorPaginaComESemVinculo) {
    ASSERT_TRUE(janela.Abre(demo.nota(602, std::vector<Vinculo>(12, Vinculo::Produto)).arquivo));
    janela.resize(1280, 1000); // room for three panels with the link panel
    paginas()->setCurrentIndex(1);
    QApplication::processEvents();
    auto* expande = filho<QToolButton>("Image3");
    for (const auto& [vinculo, porPagina] : {std::pair{true, 3}, std::pair{false, 5}}) {
        // Clicks only when the state differs from the wanted one, so the test does not depend on
        // how the panel starts.
        if (expande->isChecked() != vinculo) expande->click();
        QApplication::processEvents();
        // Measured again in each pass, after the events have run, because the toggle changes the
        // panel's height. The integer division counts whole panels: a viewport 3.4 panels high
        // counts as 3.
        const int altura = lista()->visualRect(lista()->model()->index(0, 0)).height();
        EXPECT_EQ(lista()->viewport()->height() / altura, porPagina) << vinculo;
    }
}

// Row 0 has a product and row 1 has none. The signals carry the row, and the ICMS one adds a flag
// that is true for the IcmsSt zone and false for the Icms zone.
TEST_F(Janela, ZonasDoPainelAbremOsEditoresDoItem) {
    ASSERT_TRUE(janela.Abre(demo.nota(603, {Vinculo::Produto, Vinculo::SemProduto}).arquivo));
    QSignalSpy produto(&janela, &JanelaEntrada::produtoSolicitado);
    QSignalSpy fator(&janela, &JanelaEntrada::fatorSolicitado);
    QSignalSpy icms(&janela, &JanelaEntrada::icmsSolicitado);
    const struct {
        int linha;
        ZonaItem zona;
        QSignalSpy* sinal;
        QVariantList argumentos; // empty: no signal
    } casos[] = {
        {1, ZonaItem::Produto, &produto, {1}},  {0, ZonaItem::Fator, &fator, {0}},
        {1, ZonaItem::Fator, &fator, {}}, // no product yet: no factor to edit
        {0, ZonaItem::Icms, &icms, {0, false}}, {1, ZonaItem::IcmsSt, &icms, {1, true}},
    };
    for (const auto& c : casos) {
        // Two cases share the factor spy and two share the ICMS spy. Without this, the click on
        // row 0's factor would still be counted when row 1 is expected to send nothing.
        c.sinal->clear();
        clica(c.linha, c.zona);
        if (c.argumentos.isEmpty()) {
            EXPECT_TRUE(c.sinal->isEmpty()) << int(c.zona);
        } else {
            ASSERT_EQ(c.sinal->size(), 1) << int(c.zona);
            EXPECT_EQ(c.sinal->first(), c.argumentos) << int(c.zona);
        }
    }
    // The item pick list writes the CFOP through the engine.
    clica(0, ZonaItem::Cfop);
    auto* menu = janela.findChild<QMenu*>(QStringLiteral("cxCBCfop"));
    ASSERT_TRUE(menu);
    // The menu has one action per entry of the CFOP list, so the first action stands for the first
    // entry.
    ASSERT_EQ(menu->actions().size(), janela.Controle().ListaCfop().size());
    menu->actions().first()->trigger();
    EXPECT_EQ(janela.Controle().Documento().cdsItensEnt[0].COD_TIPO, 1);
    EXPECT_FALSE(janela.Controle().Documento().cdsItensEnt[0].CFOP.isEmpty());
}

// A box in the middle of a command (the posting's "NF-e importada com sucesso!") is read without the wait box
// over it; the wait box comes back while the command goes on and leaves when it ends.
TEST_F(Janela, CaixaDeAguardeSaiSobUmaCaixa) {
    ASSERT_TRUE(janela.Abre(demo.nota(650, {Vinculo::Produto}).arquivo));
    auto* aguarde = filho<QWidget>("pnAguarde");
    // The controller's signal is sent by hand, which tests the window's reaction without running a
    // posting.
    emit janela.Controle().aguarde(QStringLiteral("Aguarde, gravando nota ..."));
    EXPECT_TRUE(aguarde->isVisible());
    QMessageBox caixa(QMessageBox::Information, QStringLiteral("Tarvix NFE"),
                      QStringLiteral("NF-e importada com sucesso!"), QMessageBox::Ok, &janela);
    // open() returns at once, unlike exec(), so the checks can run while the box is up.
    caixa.open();
    EXPECT_FALSE(aguarde->isVisible());
    caixa.accept();
    EXPECT_TRUE(aguarde->isVisible());
    emit janela.Controle().aguardeFim();
    EXPECT_FALSE(aguarde->isVisible());
    // Ended before the box closes: it does not come back.
    emit janela.Controle().aguarde(QStringLiteral("Aguarde, gravando nota ..."));
    // The same box is shown again, and this time the end signal arrives while it is open. Closing
    // the box must then leave the wait box hidden.
    caixa.open();
    emit janela.Controle().aguardeFim();
    caixa.accept();
    EXPECT_FALSE(aguarde->isVisible());
}

// The cases share one window and one database. Each row gives the items, the difference put into
// the invoice, the scripted answers and the expected result; an empty message means that none may
// appear.
TEST_F(Janela, GravarNFe) {
    struct Caso {
        const char* nome;
        std::vector<Vinculo> itens;
        double diferenca;
        QList<bool> respostas; // the difference question, by its id
        bool lanca;
        QString mensagem;
    } casos[] = {
        {"completa",
         {Vinculo::Produto, Vinculo::NcmDiferente},
         0,
         {},
         true,
         QStringLiteral("NF-e importada com sucesso!")},
        {"diferença aceita",
         {Vinculo::Produto},
         1.5,
         {true},
         true,
         QStringLiteral("NF-e importada com sucesso!")},
        {"diferença recusada", {Vinculo::Produto}, 1.5, {false}, false, {}},
        {"item sem produto",
         {Vinculo::Produto, Vinculo::SemProduto},
         0,
         {},
         false,
         QStringLiteral("Existem itens não vinculados nota!")},
    };
    // Incremented before use, so the four cases take numbers 611 to 614 and each opens an invoice
    // of its own.
    int numero = 610;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto nota = demo.nota(++numero, c.itens, teste::DemoEntrada::Opcoes::ComDiferenca(c.diferenca));
        ASSERT_TRUE(janela.Abre(nota.arquivo));
        EXPECT_EQ(texto("lbDif"), c.diferenca > 0 ? QStringLiteral("R$1,50") : QStringLiteral("R$0,00"));
        // The entry type is picked for the items before the collector is cleared, so what it holds
        // afterwards comes from the save alone.
        escolheTipoPelaLista();
        interacao.mensagens.clear();
        interacao.idsPerguntas.clear();
        interacao.respostas = c.respostas;
        paginas()->setCurrentIndex(1);
        QPushButton* grava = botao("btnGravaNota");
        ASSERT_TRUE(grava->isEnabled());
        grava->click();
        // The script is also the expected number of questions. With a difference of 1.5 and the
        // answer false there is one question, no stock entry and no message; with no difference
        // nothing may be asked.
        EXPECT_EQ(interacao.idsPerguntas.size(), c.respostas.size());
        if (!c.respostas.isEmpty()) {
            EXPECT_EQ(interacao.idsPerguntas[0], common::IdPergunta::DiferencaTotal);
        }
        EXPECT_EQ(entradas(nota.chave()), c.lanca ? 1 : 0);
        // The empty case is handled apart because last() needs a list with at least one element.
        EXPECT_EQ(interacao.mensagens.isEmpty() ? QString() : interacao.mensagens.last(), c.mensagem);
        if (c.lanca) {
            const int codigo = janela.Controle().CodigoEntrada();
            EXPECT_EQ(texto("lbEntrada"), QStringLiteral("Entrada %1").arg(codigo));
            EXPECT_FALSE(grava->isEnabled());
            EXPECT_EQ(paginas()->currentIndex(), 0);
        } else {
            EXPECT_TRUE(texto("lbEntrada").isEmpty());
        }
        // Looks at the last item only, which is where the failing case has its unlinked one; hence
        // row 1 below.
        if (c.itens.back() == Vinculo::SemProduto) {
            // The check shows the products page at the item without product.
            EXPECT_EQ(paginas()->currentIndex(), 1);
            EXPECT_EQ(lista()->currentIndex().row(), 1);
            EXPECT_TRUE(grava->isEnabled());
        }
    }
}

TEST_F(Janela, AtualizarNFeDeNotaLancada) {
    const auto nota = demo.nota(620, {Vinculo::Produto, Vinculo::Produto});
    ASSERT_TRUE(janela.Abre(nota.arquivo));
    escolheTipoPelaLista();
    botao("btnGravaNota")->click();
    ASSERT_EQ(entradas(nota.chave()), 1);
    // Attached after the posting, so it counts what closing the window sends and nothing earlier.
    QSignalSpy recarrega(&janela, &JanelaEntrada::recarregaNotas);
    janela.close();
    EXPECT_EQ(recarrega.size(), 1); // the demo settings reload the list after a posting

    // Opened again from the NF-e database: posted.
    ASSERT_TRUE(janela.Abre(nota.chave()));
    QPushButton* grava = botao("btnGravaNota");
    QPushButton* atualiza = botao("btAtualizaNota");
    // The save button doubles as a status mark: opened by key after the posting, it stays disabled
    // and its caption says so.
    EXPECT_EQ(grava->text(), QStringLiteral("NFe Lançada"));
    EXPECT_FALSE(grava->isEnabled());
    ASSERT_TRUE(atualiza->isEnabled());
    interacao.respostas = {true};
    interacao.idsPerguntas.clear();
    atualiza->click();
    ASSERT_EQ(interacao.idsPerguntas.size(), 1);
    EXPECT_EQ(interacao.idsPerguntas[0], common::IdPergunta::AtualizarNota);
    EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("NF-e atualizada com sucesso!"));
    EXPECT_FALSE(atualiza->isEnabled());
    // Still one entry: the update must not add a second one for the same key.
    EXPECT_EQ(entradas(nota.chave()), 1);
}

TEST_F(Janela, ImprimirDanfeAbreAPrevia) {
    ASSERT_TRUE(janela.Abre(demo.nota(630, {Vinculo::Produto, Vinculo::SemProduto}).chave()));
    QPushButton* danfe = botao("btDanfe");
    // Stays at -1 if the preview is never seen, which fails the page check below.
    int paginasVistas = -1;
    bool desligado = false;
    // Looks for the modal preview every 20 ms and schedules itself again until it finds one or the
    // tries run out. It is a std::function because the lambda has to call itself; the count is
    // captured by value so that each pass keeps its own.
    std::function<void(int)> olha = [&](int tentativas) {
        QTimer::singleShot(20, [&, tentativas] {
            auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!dlg) {
                if (tentativas > 0) olha(tentativas - 1);
                return;
            }
            if (auto* w = dlg->findChild<QPrintPreviewWidget*>()) paginasVistas = w->pageCount();
            // Read while the preview is still open. The reject that follows closes it and lets the
            // click in the test return.
            desligado = !danfe->isEnabled();
            dlg->reject();
        });
    };
    // Must be scheduled before the click, which does not return until the preview closes. 500
    // tries of 20 ms give it about ten seconds.
    olha(500);
    danfe->click();
    EXPECT_EQ(paginasVistas, 1);
    EXPECT_TRUE(desligado);
    EXPECT_TRUE(danfe->isEnabled());
}

// Abre has two ways to refuse here, an invoice for another company and a text that is neither file
// nor key. Both return false, leave the window hidden and put the reason last in the collector.
TEST_F(Janela, NotaDeOutraEmpresaFechaAJanela) {
    EXPECT_FALSE(janela.Abre(
        demo.nota(640, {Vinculo::Produto}, teste::DemoEntrada::Opcoes::Para(QStringLiteral("11222333000181")))
            .arquivo));
    EXPECT_FALSE(janela.isVisible());
    EXPECT_TRUE(
        interacao.mensagens.last().startsWith(QStringLiteral("Este XML é referente a outra empresa:")));
    // Neither a file nor a key: the error box, the window closed.
    EXPECT_FALSE(janela.Abre(QStringLiteral("nota-que-nao-existe.xml")));
    EXPECT_FALSE(janela.isVisible());
    EXPECT_TRUE(interacao.mensagens.last().contains(QStringLiteral("não é uma chave de acesso")));
}

TEST(JanelaEntradaNoPrograma, DuploCliqueNaListaAbreANotaNaJanelaDeEntrada) {
    ProgramaDemo demo(2);
    ASSERT_TRUE(demo.ok);
    ui::ProgramaDesk& programa = *demo.programa;
    app::ControlePrincipal& controle = *programa.Controle();
    controle.EscolhePeriodo(4);
    // The list arrives later, through the event loop, so the test waits until it has rows.
    ASSERT_TRUE(teste::Espera([&] { return controle.Pendentes().Notas() > 0; }));

    // The first available invoice of the pending page, as the grid's double-click hands it over.
    QModelIndex disponivel;
    const app::VisaoNotas& pendentes = controle.Pendentes();
    // The model is a tree, with groups on top and invoices under them. The break leaves the inner
    // loop only; the validity test in this condition ends the outer one.
    for (int g = 0; g < pendentes.rowCount() && !disponivel.isValid(); ++g)
        for (int i = 0; i < pendentes.rowCount(pendentes.index(g, 0)); ++i) {
            const QModelIndex linha = pendentes.index(i, 0, pendentes.index(g, 0));
            const data::TNotaLista* n = pendentes.Nota(linha);
            if (n && app::ClassificaSituacao(n->xml_status) == app::SituacaoXml::Disponivel) {
                disponivel = linha;
                break;
            }
        }
    ASSERT_TRUE(disponivel.isValid());
    // Copied before the invoice is opened, so the comparisons below do not depend on the list or
    // its index afterwards.
    const QString chave = pendentes.Nota(disponivel)->chnfe;
    controle.AbreNota(disponivel);

    JanelaEntrada* entrada = programa.Entrada();
    ASSERT_TRUE(entrada);
    EXPECT_TRUE(entrada->isVisible());
    EXPECT_TRUE(entrada->Controle().Carregada());
    EXPECT_EQ(entrada->Controle().Documento().cdsNota.CHAVE_ACESSO, chave);
    EXPECT_TRUE(entrada->Controle().TextoXml().contains(chave));
    // Two stores: the caption names the invoice's.
    EXPECT_TRUE(entrada->windowTitle().startsWith(QStringLiteral("Tarvix NFE - ")))
        << entrada->windowTitle().toStdString();
    entrada->close();
}
