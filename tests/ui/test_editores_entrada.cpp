/*
 * Drives the entry window, its item editors and the product search with simulated keys, clicks and
 * wheel turns, then checks the document, models, labels and demo database. The fixture clicks a
 * zone of an item painted by the list's delegate and finds the editor that opened. A test queues
 * its answers in interacao before the key that asks, and reads the collected questions and
 * messages afterwards. Typing waits until Lendo() turns false, as the product list may still be
 * loading. One test carries an invoice from an unlinked item to the posted entry; the last opens
 * the search from the main window, where it links nothing.
 */
#include "app/controle_cfop_cst.h"
#include "app/controle_produtos.h"
#include "app/modelo_itens_entrada.h"
#include "app/sessao.h"
#include "demo/demo.h"
#include "entry/documento_entrada.h"
#include "ui/comum/encaixe_janelas.h"
#include "ui/editors/editores_entrada.h"
#include "ui/editors/janela_cfop_cst.h"
#include "ui/editors/janela_fator.h"
#include "ui/editors/janela_icms.h"
#include "ui/editors/janela_produtos.h"
#include "ui/entry/delegado_item_entrada.h"
#include "ui/entry/janela_entrada.h"
#include "ui/principal/janela_principal.h"
#include "ui/principal/programa_desk.h"

#include "captura.h"
#include "mesa_entrada.h"
#include "programa_demo.h"
#include "support/entrada_demo.h"
#include "support/principal_teste.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ModeloItensEntrada;
using teste::Vinculo;
using ui::DelegadoItemEntrada;
using ui::JanelaEntrada;
using ui::JanelaProdutos;
using ui::ZonaItem;

namespace {

// The windows, demo data and collected prompts come from MesaEntrada. The helpers here reach child
// widgets by object name, so renaming a widget in a window breaks the tests that look it up.
struct Editores : teste::MesaEntrada {
    QLineEdit* pesquisa() { return filho<QLineEdit>(produtos, "edSeek"); }
    QTableView* grade() { return filho<QTableView>(produtos, "dbgCons"); }
    // The product code on the highlighted row of the search.
    int destacado() {
        // The const_cast is there because Controle() is bound to a const reference while Modelo()
        // is called on a non-const object; nothing is changed through it. Column 0 holds the
        // product code, and an invalid index gives an empty QVariant, which toInt() turns into 0.
        const app::ControleProdutos& c = produtos.Controle();
        return const_cast<app::ControleProdutos&>(c).Modelo().index(c.Atual(), 0).data().toInt();
    }
    // Items are painted by a delegate, so there is no child widget to click: the delegate is asked
    // where the zone lies inside the item's rectangle and the click goes to its centre. A failed
    // ASSERT leaves this helper but not the calling test, so callers check for themselves that the
    // expected window opened.
    void clica(int linha, ZonaItem zona) {
        filho<QTabWidget>(janela, "cxPageControl1")->setCurrentIndex(1);
        QListView* l = itens();
        const QModelIndex indice = l->model()->index(linha, 0);
        // Scroll before asking for the rectangle: visualRect() gives viewport coordinates, which
        // move with the scroll position.
        l->scrollTo(indice, QAbstractItemView::PositionAtTop);
        auto* delegado = qobject_cast<DelegadoItemEntrada*>(l->itemDelegate());
        const QRect r = delegado->RetanguloZona(l->visualRect(indice), zona);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The editor window the last click opened (each one is the entry window's child while it shows).
    template <typename T> T* editor() {
        // Editors opened earlier may still exist as hidden children, so the type alone is not
        // enough; visibility tells the open one apart. With none open the result is null, which
        // the callers assert on.
        for (T* e : janela.findChildren<T*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Counts the stock entries recorded under one access key. The posting test expects 1 for an
    // invoice of three items, so the count is per invoice and not per item.
    int entradas(const QString& chave) {
        return demo.conta(
            QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = '%1'").arg(chave));
    }
};

} // namespace

// The search highlights a row even when the typed code or barcode has no exact match, and Enter
// must not link that neighbour. A description has no such exactness, so there the highlighted row
// is what Enter links.
TEST_F(Editores, EnterNaPesquisaVinculaSoOCodigoExato) {
    const teste::DemoEntrada::Produto& p = demo.produtos[3];
    // Negative, so that it cannot be confused with 0 (Enter does nothing) or with a product code;
    // the loop swaps it for the row highlighted after typing.
    constexpr int Destacado = -1; // Enter links whatever is highlighted
    // The blank in front of "12" makes the digits count as a description: the highlighted row is
    // expected, not product 12. Code 97 belongs to an inactive product, which the list leaves out
    // by default, so typing it finds at best a neighbour.
    const struct Caso {
        const char* nome;
        QString texto;
        int vincula; // product code expected on the item; 0: Enter does nothing
        bool qualquerParte = false;
    } casos[] = {
        {"código exato", QString::number(p.codigo), p.codigo},
        {"código vizinho (97 inativo)", QStringLiteral("97"), 0},
        {"barras exato", p.barras, p.codigo},
        {"barras vizinho", QStringLiteral("1234567890123"), 0},
        {"descrição", p.descricao.left(6), Destacado},
        {"branco à frente: descrição", QStringLiteral(" 12"), Destacado},
        {"qualquer parte", p.descricao.section(QLatin1Char(' '), 1, 1).toLower(), Destacado, true},
    };
    // Incremented before use, so the seven cases open invoices 721 to 727. A fresh invoice gives
    // each case an unlinked first item again.
    int numero = 720;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(janela.Abre(demo.nota(++numero, {Vinculo::SemProduto, Vinculo::Produto}).arquivo));
        // Items without a product over all items: one of two here, and "0/2" once the first is
        // linked.
        EXPECT_EQ(filho<QLabel>(janela, "lbProdSemVinc")->text(), QStringLiteral("1/2"));
        clica(0, ZonaItem::Produto);
        ASSERT_TRUE(produtos.isVisible());
        ASSERT_TRUE(teste::Espera([&] { return !produtos.Controle().Lendo(); }));
        // Panel8 belongs to linking; the search opened from the main window keeps it hidden.
        EXPECT_TRUE(filho<QFrame>(produtos, "Panel8")->isVisible());
        EXPECT_TRUE(pesquisa()->text().isEmpty());
        if (c.qualquerParte) {
            QTest::keyClick(pesquisa(), Qt::Key_F3);
            EXPECT_TRUE(produtos.Controle().QualquerParte());
        }
        QTest::keyClicks(pesquisa(), c.texto);
        // Read after typing and before Enter, while the search is still open on the row that Enter
        // will use.
        const int esperado = c.vincula == Destacado ? destacado() : c.vincula;
        // Questions pile up over the cases, so they are cleared to let the checks below count just
        // this case's. The queued true is the yes to the link confirmation.
        interacao.perguntas.clear();
        interacao.respostas = {true};
        QTest::keyClick(pesquisa(), Qt::Key_Return);
        if (esperado == 0) {
            // An inexact code must not even raise the question: the search stays open and the item
            // keeps code 0, meaning no product.
            EXPECT_TRUE(interacao.perguntas.isEmpty());
            EXPECT_TRUE(produtos.isVisible());
            EXPECT_EQ(item(0).COD_PROD, 0);
            QTest::keyClick(pesquisa(), Qt::Key_Escape);
            EXPECT_FALSE(produtos.isVisible());
        } else {
            EXPECT_EQ(interacao.perguntas.size(), 1);
            EXPECT_FALSE(produtos.isVisible());
            EXPECT_EQ(item(0).COD_PROD, esperado);
            // The panel and the indicator show it.
            EXPECT_EQ(itens()->model()->index(0, 0).data(ModeloItensEntrada::COD_PROD).toInt(), esperado);
            EXPECT_EQ(filho<QLabel>(janela, "lbProdSemVinc")->text(), QStringLiteral("0/2"));
            EXPECT_FALSE(filho<QWidget>(janela, "pnVinc")->isVisible());
        }
        if (c.qualquerParte) QTest::keyClick(pesquisa(), Qt::Key_F3); // back to "Início" for the next
    }
}

TEST_F(Editores, TeclasERodaDaPesquisa) {
    ASSERT_TRUE(janela.Abre(demo.nota(730, {Vinculo::SemProduto}).arquivo));
    clica(0, ZonaItem::Produto);
    ASSERT_TRUE(produtos.isVisible());
    ASSERT_TRUE(teste::Espera([&] { return !produtos.Controle().Lendo(); }));
    // A fixed size makes the page length and the middle of the grid, both checked below,
    // independent of the size the window opened with. The events are processed so that the new
    // layout is in place before anything is measured.
    produtos.resize(980, 640);
    QApplication::processEvents();
    app::ControleProdutos& c = produtos.Controle();
    // Baseline without the inactive products; the filter, F5 and the "ckAtivo" box are all
    // compared with it.
    const int todos = grade()->model()->rowCount();

    // F3: "Qualquer Parte" filters on any part of the description; F3 again shows every product.
    QTest::keyClick(pesquisa(), Qt::Key_F3);
    EXPECT_TRUE(c.QualquerParte());
    const QString palavra = demo.produtos[0].descricao.section(QLatin1Char(' '), 0, 0);
    QTest::keyClicks(pesquisa(), palavra.toLower());
    const int filtrados = grade()->model()->rowCount();
    // Both bounds are needed: an empty result would pass the upper one, and a filter that does
    // nothing would pass the lower one.
    EXPECT_GT(filtrados, 0);
    EXPECT_LT(filtrados, todos);
    SalvaCaptura(produtos, QStringLiteral("produtos_qualquer_parte"));
    QTest::keyClick(pesquisa(), Qt::Key_F3);
    EXPECT_FALSE(c.QualquerParte());
    EXPECT_EQ(grade()->model()->rowCount(), todos);

    // Up and Down in the search box move the highlight; the grid follows.
    pesquisa()->clear();
    // Taken after the box is cleared, since a change of text can move the highlight.
    const int inicio = c.Atual();
    QTest::keyClick(pesquisa(), Qt::Key_Down);
    QTest::keyClick(pesquisa(), Qt::Key_Down);
    EXPECT_EQ(c.Atual(), inicio + 2);
    EXPECT_EQ(grade()->currentIndex().row(), inicio + 2);
    QTest::keyClick(pesquisa(), Qt::Key_Up);
    EXPECT_EQ(c.Atual(), inicio + 1);

    // A wheel notch down is a page down; up, a page up.
    const int pagina = produtos.LinhasPorPagina();
    // With a page of one row, a page step could not be told from the single step of an arrow key.
    ASSERT_GT(pagina, 1);
    // Qt reports one notch of a usual wheel as 120, negative when turned towards the user. Down
    // goes first so that there is room to come back up.
    for (const int delta : {-120, 120}) {
        const int antes = c.Atual();
        const QPointF meio = grade()->viewport()->rect().center();
        // The empty QPoint is the pixel delta, so the step has to come from the angle delta. The
        // event goes to the viewport, where an item view receives its mouse and wheel input.
        QWheelEvent roda(meio, grade()->viewport()->mapToGlobal(meio), QPoint(), QPoint(0, delta),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grade()->viewport(), &roda);
        // From row 1 with a page of 10, the notch down lands on 11 and the notch up returns to 1.
        // Going up stops at row 0; going down has no such limit here, so the demo list must reach
        // a full page below the start.
        EXPECT_EQ(c.Atual(), delta < 0 ? antes + pagina : std::max(0, antes - pagina)) << delta;
        EXPECT_EQ(grade()->currentIndex().row(), c.Atual());
    }

    // F5 reads the list again; the inactive products come with the box.
    QTest::keyClick(pesquisa(), Qt::Key_F5);
    EXPECT_EQ(grade()->model()->rowCount(), todos);
    filho<QCheckBox>(produtos, "ckAtivo")->click();
    EXPECT_GT(grade()->model()->rowCount(), todos);
    QTest::keyClicks(pesquisa(), QStringLiteral("97"));
    EXPECT_EQ(destacado(), 97);
    // The found row in the middle of the grid, never out of view.
    const QRect achado = grade()->visualRect(grade()->currentIndex());
    EXPECT_TRUE(grade()->viewport()->rect().contains(achado));
    // The tolerance is a sixth of the height: in a viewport 300 pixels high the row's centre must
    // lie between 100 and 200.
    EXPECT_NEAR(achado.center().y(), grade()->viewport()->height() / 2, grade()->viewport()->height() / 6);
    QTest::keyClick(pesquisa(), Qt::Key_Up); // 97 below the highlight: grey
    SalvaCaptura(produtos, QStringLiteral("produtos_inativo"));
    // The inactive row's text is drawn grey (its darkest pixel is the grey), the next row's black.
    const QImage imagem = grade()->viewport()->grab().toImage();
    // Starts from white and keeps the lowest grey level in the description cell. The outermost
    // pixels are skipped to keep grid lines out of the result.
    const auto maisEscuro = [&](int linha) {
        const QRect r = grade()->visualRect(grade()->model()->index(linha, app::ModeloProdutos::Descricao));
        int escuro = 255;
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x = r.left() + 1; x < r.right(); ++x)
                escuro = std::min(escuro, qGray(imagem.pixel(x, y)));
        return escuro;
    };
    // The highlight moved up one row, so Atual() + 1 is product 97 and Atual() + 2 the row after
    // it. Neither carries the selection colours, which would hide the difference.
    EXPECT_EQ(maisEscuro(c.Atual() + 1), 143);
    EXPECT_LT(maisEscuro(c.Atual() + 2), 60);
    filho<QCheckBox>(produtos, "ckAtivo")->click();
    QTest::keyClick(grade(), Qt::Key_Escape);
    EXPECT_FALSE(produtos.isVisible());
}

// The steps build on one another: the product link, the factor, the ICMS and the entry types are
// all set on the same open invoice before it is posted, so their order matters.
TEST_F(Editores, DaNotaSemVinculoAoLancamento) {
    const auto nota = demo.nota(740, {Vinculo::SemProduto, Vinculo::Produto, Vinculo::Produto});
    ASSERT_TRUE(janela.Abre(nota.arquivo));
    ui::EncaixaJanela(janela); // as the program opens it on a 1366x768 screen

    // The product of item 1 through the search, by its code.
    const teste::DemoEntrada::Produto& p = demo.produtos[10];
    clica(0, ZonaItem::Produto);
    ASSERT_TRUE(produtos.isVisible());
    ASSERT_TRUE(teste::Espera([&] { return !produtos.Controle().Lendo(); }));
    QTest::keyClicks(pesquisa(), QString::number(p.codigo));
    SalvaCaptura(produtos, QStringLiteral("produtos_vinculo"));
    interacao.respostas = {true};
    QTest::keyClick(pesquisa(), Qt::Key_Return);
    ASSERT_EQ(item(0).COD_PROD, p.codigo);

    // Its factor: 12 a box.
    clica(0, ZonaItem::Fator);
    // A QPointer turns null if the editor is destroyed on closing. The later checks therefore
    // accept both a deleted window and a hidden one.
    QPointer<ui::JanelaFator> fator = editor<ui::JanelaFator>();
    ASSERT_TRUE(fator);
    EXPECT_EQ(filho<QLineEdit>(*fator, "edUnidade")->text(), item(0).FLG_UNIDADE_COMPRA);
    // The box already holds the item's unit, yet "CX" alone is expected after saving: the typed
    // text must replace the old unit and end up in capitals.
    QTest::keyClicks(filho<QLineEdit>(*fator, "edUnidade"), QStringLiteral("cx"));
    filho<QDoubleSpinBox>(*fator, "edFator")->setValue(12);
    SalvaCaptura(*fator, QStringLiteral("fator"));
    // Enter walks to "Gravar", the default button, and Enter there records.
    QPushButton* gravar = filho<QPushButton>(*fator, "btSalvar");
    EXPECT_TRUE(gravar->isDefault());
    QTest::keyClick(filho<QDoubleSpinBox>(*fator, "edFator"), Qt::Key_Return);
    // Asserted before the second Enter, which is sent straight to the button and would hide a
    // focus that never got there.
    ASSERT_EQ(fator->focusWidget(), gravar);
    QTest::keyClick(gravar, Qt::Key_Return);
    EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("Dados atualizados com sucesso!"));
    EXPECT_FALSE(fator && fator->isVisible());
    // The launched quantity is the invoice quantity times the factor: 5 boxes of 12 give 60 units.
    EXPECT_DOUBLE_EQ(item(0).QTDE_LANCADA, item(0).QUANTIDADE * 12);
    EXPECT_EQ(item(0).FLG_UNIDADE_COMPRA, QStringLiteral("CX"));
    EXPECT_EQ(itens()->model()->index(0, 0).data(ModeloItensEntrada::QTDE_LANCADA).toString(),
              ModeloItensEntrada::Texto(item(0), ModeloItensEntrada::QTDE_LANCADA));

    // The ICMS of item 2: base 100 at 18 %; the invoice's ICMS base moves by the change.
    const double baseNota = janela.Controle().Documento().cdsNota.VLR_BASE_ICMS;
    const double baseItem = item(1).VLR_BASE_ICMS;
    clica(1, ZonaItem::Icms);
    QPointer<ui::JanelaIcms> icms = editor<ui::JanelaIcms>();
    ASSERT_TRUE(icms);
    EXPECT_EQ(filho<QLabel>(*icms, "lbTitulo")->text(), QStringLiteral("ICMS"));
    filho<QDoubleSpinBox>(*icms, "dbBase")->setValue(100);
    filho<QDoubleSpinBox>(*icms, "dbAliq")->setValue(18);
    EXPECT_DOUBLE_EQ(filho<QDoubleSpinBox>(*icms, "dbValor")->value(), 18);
    SalvaCaptura(*icms, QStringLiteral("icms"));
    QPushButton* salvar = filho<QPushButton>(*icms, "btSalvar");
    EXPECT_TRUE(salvar->isDefault());
    QTest::keyClick(filho<QDoubleSpinBox>(*icms, "dbAliq"), Qt::Key_Return);
    ASSERT_EQ(icms->focusWidget(), salvar);
    // The count is compared rather than the text, because this save must add no message. The same
    // save does once the item has an entry type, as checked further down.
    const qsizetype mensagens = interacao.mensagens.size();
    QTest::keyClick(salvar, Qt::Key_Return);
    EXPECT_FALSE(icms && icms->isVisible());
    EXPECT_EQ(interacao.mensagens.size(), mensagens) << "no type yet: nothing to tell";
    EXPECT_DOUBLE_EQ(item(1).VLR_ICMS, 18);
    EXPECT_DOUBLE_EQ(janela.Controle().Documento().cdsNota.VLR_BASE_ICMS, baseNota - baseItem + 100);

    // Every pair takes the first entry type in the CFOP mapping window.
    filho<QPushButton>(janela, "btCfop")->click();
    QPointer<ui::JanelaCfopCst> cfop = editor<ui::JanelaCfopCst>();
    ASSERT_TRUE(cfop);
    auto* pares = filho<QTableView>(*cfop, "cxGrid1");
    for (int i = 0; i < pares->model()->rowCount(); ++i) {
        // The combo box exists just while the cell is being edited, so it has to be opened before
        // it can be looked up by name.
        pares->edit(pares->model()->index(i, app::ModeloCstCfop::TipoDeEntrada));
        auto* lista = pares->findChild<QComboBox*>(QStringLiteral("cbTipoEntrada"));
        ASSERT_TRUE(lista) << i;
        lista->setCurrentIndex(0);
        // Qt emits activated() when a user picks an entry, not on setCurrentIndex(), so the test
        // emits it itself. Pending events then run before the cell is read and the next row is
        // edited.
        emit lista->activated(0);
        QApplication::processEvents();
        EXPECT_FALSE(pares->model()->index(i, app::ModeloCstCfop::MeuCfop).data().toString().isEmpty());
    }
    SalvaCaptura(*cfop, QStringLiteral("cfop_cst"));
    filho<QPushButton>(*cfop, "btGravar")->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(item(i).COD_TIPO, 0) << i;

    // Under a type without ICMS difference the posting takes the invoice's ICMS: saving an edit says so.
    teste::TipoSemDiferencaIcms(*sessao, item(1).COD_TIPO);
    // The same item is opened again, now with an entry type, so this time saving has something to
    // tell.
    clica(1, ZonaItem::Icms);
    icms = editor<ui::JanelaIcms>();
    ASSERT_TRUE(icms);
    filho<QDoubleSpinBox>(*icms, "dbBase")->setValue(90);
    filho<QPushButton>(*icms, "btSalvar")->click();
    EXPECT_TRUE(interacao.mensagens.last().contains(QStringLiteral("só o registro contábil")))
        << interacao.mensagens.last().toStdString();
    EXPECT_DOUBLE_EQ(item(1).VLR_BASE_ICMS, 90) << "the edit is kept";
    SalvaCaptura(janela, QStringLiteral("entrada_vinculada"));

    // Posted.
    interacao.respostas.clear();
    QPushButton* grava = filho<QPushButton>(janela, "btnGravaNota");
    // click() does nothing on a disabled button, so without this check a blocked posting would
    // show up as a puzzling wrong last message.
    ASSERT_TRUE(grava->isEnabled());
    grava->click();
    EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("NF-e importada com sucesso!"));
    EXPECT_EQ(entradas(nota.chave()), 1);
    // The link stays for the supplier's next invoice.
    EXPECT_EQ(demo.conta(QStringLiteral("SELECT COUNT(*) FROM PROD_ENT_NFE WHERE COD_INTERNO = %1 AND "
                                        "FLG_UNIDADE_COMPRA = 'CX' AND VLR_FATOR_CONV_COMPRA = 12")
                             .arg(p.codigo)),
              1);
}

// Runs the whole program instead of the fixture, because the mode of the search depends on who
// opens it: from the main window there is no item to link to.
TEST(EditoresNoPrograma, ProdutosDoMenuAbreAPesquisaSemVincular) {
    ProgramaDemo demo(2, 10, 150);
    ASSERT_TRUE(demo.ok);
    ui::ProgramaDesk& programa = *demo.programa;

    programa.Janela()->findChild<QPushButton*>(QStringLiteral("btProdutos"))->click();
    JanelaProdutos* produtos = programa.Produtos();
    ASSERT_TRUE(produtos);
    ASSERT_TRUE(produtos->isVisible());
    ASSERT_TRUE(teste::Espera([&] { return !produtos->Controle().Lendo(); }));
    EXPECT_FALSE(produtos->findChild<QFrame*>(QStringLiteral("Panel8"))->isVisible());
    EXPECT_FALSE(produtos->findChild<QPushButton*>(QStringLiteral("btVincular"))->isVisible());
    auto* grade = produtos->findChild<QTableView*>(QStringLiteral("dbgCons"));
    EXPECT_GT(grade->model()->rowCount(), 100);
    // Browsing: Enter and double-click link nothing and ask nothing; the window stays.
    auto* pesquisa = produtos->findChild<QLineEdit*>(QStringLiteral("edSeek"));
    QTest::keyClicks(pesquisa, QStringLiteral("12"));
    QTest::keyClick(pesquisa, Qt::Key_Return);
    QTest::keyClick(grade, Qt::Key_Return);
    EXPECT_TRUE(produtos->isVisible());
    produtos->findChild<QPushButton*>(QStringLiteral("btSair"))->click();
    EXPECT_FALSE(produtos->isVisible());
}
