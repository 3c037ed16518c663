#include "app/controle_produtos.h"
#include "app/controle_sugestoes.h"
#include "app/modelo_itens_entrada.h"
#include "app/sessao.h"
#include "common/funcoes.h"
#include "entry/documento_entrada.h"
#include "ui/comum/encaixe_janelas.h"
#include "ui/editors/editores_entrada.h"
#include "ui/editors/janela_produtos.h"
#include "ui/editors/sugestoes_entrada.h"
#include "ui/entry/delegado_item_entrada.h"
#include "ui/entry/janela_entrada.h"

#include "captura.h"
#include "mesa_entrada.h"
#include "support/entrada_demo.h"
#include "support/principal_teste.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tarvix;
using teste::Vinculo;
using ui::DelegadoItemEntrada;
using ui::JanelaEntrada;
using ui::JanelaProdutos;
using ui::ZonaItem;

namespace {

// The desk's entry window on a demo installation whose invoice items without a barcode only the suggestions
// find.
struct SugestoesJanela : teste::MesaEntrada {
    // As the program opens it on a 1366x768 screen.
    void SetUp() override { ui::EncaixaJanela(janela); }

    DelegadoItemEntrada* delegado() { return qobject_cast<DelegadoItemEntrada*>(itens()->itemDelegate()); }
    QString semVinculo() { return filho<QLabel>(janela, "lbProdSemVinc")->text(); }

    void abre(int numero, const std::vector<Vinculo>& itensNota,
              const teste::DemoEntrada::Opcoes& opcoes = teste::DemoEntrada::Opcoes{}) {
        ASSERT_TRUE(janela.Abre(demo.nota(numero, itensNota, opcoes).arquivo));
        // The store's products are read on a worker on the first load; the window shows meanwhile.
        ASSERT_TRUE(teste::Espera([&] { return !janela.Sugestoes().Lendo(); }));
        filho<QTabWidget>(janela, "cxPageControl1")->setCurrentIndex(1);
        QApplication::processEvents();
        interacao.mensagens.clear(); // the new supplier's registration
    }
    // The row's rectangle in the list, scrolled to the top.
    QRect linha(int l) {
        const QModelIndex indice = itens()->model()->index(l, 0);
        itens()->scrollTo(indice, QAbstractItemView::PositionAtTop);
        return itens()->visualRect(indice);
    }
    // What the link panel of row `l` shows as its suggestion: the tip over its box, left of the accept
    // button. Empty when the panel shows none.
    QString sugestaoNoPainel(int l) {
        const QRect botao = delegado()->RetanguloZona(linha(l), ZonaItem::Sugestao);
        EXPECT_TRUE(botao.isValid());
        const QPoint ponto(botao.left() - 40, botao.center().y());
        const QPoint global = itens()->viewport()->mapToGlobal(ponto);
        // A tip already up, that only the panel's suggestion replaces.
        const QString antes = QStringLiteral("-");
        QToolTip::showText(global, antes, itens()->viewport());
        QHelpEvent dica(QEvent::ToolTip, ponto, global);
        QApplication::sendEvent(itens()->viewport(), &dica);
        return QToolTip::text() == antes ? QString() : QToolTip::text();
    }
    void clica(int l, ZonaItem zona) {
        const QRect r = delegado()->RetanguloZona(linha(l), zona);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(itens()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The product the supplier's link of the item's code names in the store.
    int vinculo(int i) {
        return demo.conta(
            QStringLiteral("SELECT COD_INTERNO FROM PROD_ENT_NFE WHERE COD_FABRICANTE = '%1' AND CNPJ = '%2'")
                .arg(item(i).CODIGO_PROD_FORNECE,
                     common::SoNumeros(janela.Controle().Documento().Fornecedor.CNPJ)));
    }
};

} // namespace

TEST_F(SugestoesJanela, PainelMostraASugestaoEUmCliqueOuF6Vincula) {
    abre(811, {Vinculo::SemGtin, Vinculo::SemGtin, Vinculo::Produto});
    ASSERT_EQ(semVinculo(), QStringLiteral("2/3"));
    EXPECT_TRUE(filho<QWidget>(janela, "pnSugestoes")->isVisible());
    EXPECT_EQ(filho<QLabel>(janela, "lbSugestoes")->text(),
              QStringLiteral("Sugestões de vínculo para 2 itens sem produto. F6 aceita a do item atual."));

    // Unlinked items show their first suggestion with its reason; the linked one shows none.
    for (int l : {0, 1}) {
        const QString texto = sugestaoNoPainel(l);
        EXPECT_TRUE(texto.startsWith(QStringLiteral("%1 %2 · ")
                                         .arg(demo.produtos[size_t(l)].codigo)
                                         .arg(demo.produtos[size_t(l)].descricao)))
            << qPrintable(texto);
        EXPECT_TRUE(texto.contains(QStringLiteral("descrição 100 % parecida"))) << qPrintable(texto);
    }
    EXPECT_TRUE(sugestaoNoPainel(2).isEmpty());
    SalvaCaptura(janela, QStringLiteral("entrada_sugestoes"));

    // A click on the panel's button links item 1 to it; the link is the supplier's from now on.
    clica(0, ZonaItem::Sugestao);
    EXPECT_EQ(item(0).COD_PROD, demo.produtos[0].codigo);
    EXPECT_EQ(vinculo(0), demo.produtos[0].codigo);
    EXPECT_EQ(semVinculo(), QStringLiteral("1/3"));
    EXPECT_TRUE(sugestaoNoPainel(0).isEmpty());
    EXPECT_EQ(itens()->model()->index(0, 0).data(app::ModeloItensEntrada::COD_PROD).toInt(),
              demo.produtos[0].codigo);

    // F6 takes the current item's.
    itens()->setCurrentIndex(itens()->model()->index(1, 0));
    itens()->setFocus();
    QTest::keyClick(itens(), Qt::Key_F6);
    EXPECT_EQ(item(1).COD_PROD, demo.produtos[1].codigo);
    EXPECT_EQ(vinculo(1), demo.produtos[1].codigo);
    EXPECT_EQ(semVinculo(), QStringLiteral("0/3"));
    EXPECT_FALSE(filho<QWidget>(janela, "pnSugestoes")->isVisible()); // nothing left to suggest
    // The panel shows each link: no box after a key; on an item that has its product F6 does nothing.
    QTest::keyClick(itens(), Qt::Key_F6);
    EXPECT_TRUE(interacao.mensagens.isEmpty()) << qPrintable(interacao.mensagens.join(u'|'));

    // The next invoice of the supplier comes linked.
    abre(812, {Vinculo::SemGtin, Vinculo::SemGtin});
    EXPECT_EQ(semVinculo(), QStringLiteral("0/2"));
    EXPECT_EQ(item(1).COD_PROD, demo.produtos[1].codigo);
}

TEST_F(SugestoesJanela, AceitarSugestoesAcimaDaConfiancaPerguntaComALista) {
    abre(813, {Vinculo::SemGtin, Vinculo::SemGtin, Vinculo::Produto, Vinculo::SemProduto});
    auto* minimo = filho<QSpinBox>(janela, "edConfiancaMinima");
    auto* aceita = filho<QPushButton>(janela, "btAceitaSugestoes");
    const std::vector<app::AceiteProposto> todos = janela.Sugestoes().AcimaDe(0);
    ASSERT_FALSE(todos.empty());
    double maior = 0;
    for (const app::AceiteProposto& p : todos)
        maior = std::max(maior, p.sugestao.confianca);

    // Above every suggestion: told so, nothing asked.
    if (maior < 0.995) {
        minimo->setValue(int(std::lround(maior * 100)) + 1);
        aceita->click();
        EXPECT_TRUE(interacao.perguntas.isEmpty());
        ASSERT_EQ(interacao.mensagens.size(), 1);
        EXPECT_TRUE(interacao.mensagens[0].startsWith(QStringLiteral("Nenhum item tem sugestão")));
        EXPECT_EQ(semVinculo(), QStringLiteral("3/4"));
    }

    // 75 %: the two items of goods the store has. "No" links nothing; "Yes" links both.
    minimo->setValue(75);
    interacao.mensagens.clear();
    interacao.respostas = {false};
    aceita->click();
    ASSERT_EQ(interacao.idsPerguntas, QList<common::IdPergunta>{common::IdPergunta::AceitarSugestoes});
    EXPECT_TRUE(interacao.perguntas[0].startsWith(
        QStringLiteral("Vincular 2 itens às sugestões com confiança de 75 % ou mais?")))
        << qPrintable(interacao.perguntas[0]);
    for (size_t i : {0u, 1u})
        EXPECT_TRUE(interacao.perguntas[0].contains(QStringLiteral("Item %1 %2 -> %3 %2")
                                                        .arg(i + 1)
                                                        .arg(demo.produtos[i].descricao)
                                                        .arg(demo.produtos[i].codigo)))
            << qPrintable(interacao.perguntas[0]);
    EXPECT_EQ(semVinculo(), QStringLiteral("3/4"));

    interacao.respostas = {true};
    aceita->click();
    EXPECT_TRUE(interacao.mensagens.isEmpty()) << qPrintable(interacao.mensagens.join(u'|'));
    EXPECT_EQ(semVinculo(), QStringLiteral("1/4"));
    EXPECT_EQ(vinculo(0), demo.produtos[0].codigo);
    EXPECT_EQ(vinculo(1), demo.produtos[1].codigo);
    EXPECT_EQ(item(3).COD_PROD, 0);
}

TEST_F(SugestoesJanela, PesquisaDeProdutosListaAsSugestoesDoItemNoTopo) {
    abre(814, {Vinculo::SemGtin, Vinculo::Produto, Vinculo::SemGtin});
    auto* lista = filho<QTreeWidget>(produtos, "lvSugestoes");

    // Opened for an item with suggestions: they are listed first, best first, with their reasons.
    clica(0, ZonaItem::Produto);
    ASSERT_TRUE(produtos.isVisible());
    const std::vector<app::SugestaoVinculo> doItem = janela.Sugestoes().DoItem(0);
    ASSERT_FALSE(doItem.empty());
    EXPECT_TRUE(lista->isVisible());
    ASSERT_EQ(lista->topLevelItemCount(), int(doItem.size()));
    for (int r = 0; r < lista->topLevelItemCount(); ++r) {
        EXPECT_EQ(lista->topLevelItem(r)->text(1).toInt(), doItem[size_t(r)].produto);
        EXPECT_EQ(lista->topLevelItem(r)->text(5), doItem[size_t(r)].motivo);
    }
    EXPECT_EQ(lista->topLevelItem(0)->text(1).toInt(), demo.produtos[0].codigo);
    SalvaCaptura(produtos, QStringLiteral("produtos_sugestoes"));
    // Enter on the list links the chosen one and closes the search.
    lista->setFocus();
    lista->setCurrentItem(lista->topLevelItem(0));
    QTest::keyClick(lista, Qt::Key_Return);
    EXPECT_FALSE(produtos.isVisible());
    EXPECT_EQ(item(0).COD_PROD, demo.produtos[0].codigo);
    EXPECT_EQ(vinculo(0), demo.produtos[0].codigo);

    // Opened for an item with its product: no list.
    clica(1, ZonaItem::Produto);
    ASSERT_TRUE(produtos.isVisible());
    EXPECT_FALSE(lista->isVisible());
    QTest::keyClick(filho<QWidget>(produtos, "edSeek"), Qt::Key_F6);
    EXPECT_TRUE(produtos.isVisible());
    produtos.reject();

    // F6 from the search box takes the first.
    clica(2, ZonaItem::Produto);
    ASSERT_TRUE(lista->isVisible());
    QTest::keyClick(filho<QWidget>(produtos, "edSeek"), Qt::Key_F6);
    EXPECT_FALSE(produtos.isVisible());
    EXPECT_EQ(item(2).COD_PROD, demo.produtos[2].codigo);
    EXPECT_EQ(semVinculo(), QStringLiteral("0/3"));

    // Browsing from the main window: no list.
    produtos.AbreNavegacao();
    EXPECT_FALSE(lista->isVisible());
    produtos.reject();
}

TEST_F(SugestoesJanela, LinhaDaReformaSoNasNotasQueTrazemOsGrupos) {
    teste::DemoEntrada::Opcoes comReforma;
    comReforma.ibsCbs = true;
    // One window serves every invoice: the row comes and goes with them.
    const struct {
        const char* nome;
        bool reforma;
    } casos[] = {{"sem os grupos", false}, {"com IBS/CBS", true}, {"sem os grupos de novo", false}};
    int numero = 820;
    int produtoSem = -1, produtoCom = -1, alturaSem = -1, alturaCom = -1;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        abre(++numero, {Vinculo::Produto, Vinculo::SemGtin},
             c.reforma ? comReforma : teste::DemoEntrada::Opcoes{});
        ASSERT_EQ(janela.Controle().TemReforma(), c.reforma);
        EXPECT_EQ(delegado()->Reforma(), c.reforma);
        const QModelIndex primeiro = itens()->model()->index(0, 0);
        EXPECT_EQ(primeiro.data(app::ModeloItensEntrada::VLR_CBS).toString().isEmpty(), !c.reforma);
        // The link panel sits right under the item's rows.
        const int topo = delegado()->RetanguloZona(linha(0), ZonaItem::Produto).top() - linha(0).top();
        (c.reforma ? produtoCom : produtoSem) = topo;
        (c.reforma ? alturaCom : alturaSem) = delegado()->AlturaMinima();
    }
    EXPECT_GT(produtoCom, produtoSem);
    EXPECT_GT(alturaCom, alturaSem);
}
