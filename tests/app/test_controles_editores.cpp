/*
 * Drives the controllers behind the product search, conversion factor, ICMS and CFOP/CST editors
 * against an entry controller on a demo installation. Most tests load an invoice through abre,
 * build the editor's controller on that entry or on its session, and feed it calls as a window
 * would. They then check what was left in the document's items, in the item model's texts and
 * signals, and in the link table. Questions take their replies from the shared interacao, so
 * respostas has to be set before the call that asks.
 */
#include "app/controle_cfop_cst.h"
#include "app/controle_entrada.h"
#include "app/controle_fator.h"
#include "app/controle_icms.h"
#include "app/controle_produtos.h"
#include "app/sessao.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"
#include "nfe/nfe_model.h"

#include "support/entrada_demo.h"
#include "support/principal_teste.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ControleEntrada;
using app::ModeloItensEntrada;
using app::ModeloProdutos;
using teste::Vinculo;

namespace {

// The editors' controllers on the entry controller of a demo installation, prompts scripted.
struct Editores : ::testing::Test {
    teste::DemoEntrada demo;
    common::InteracaoColetora interacao;
    // Members are built in the order declared: the session needs demo and interacao, and entrada
    // dereferences sessao. Destruction runs the other way, so the controller goes before the
    // session it uses.
    std::unique_ptr<app::Sessao> sessao = demo.sessao(interacao);
    ControleEntrada entrada{*sessao};

    // An ASSERT in a helper returns from the helper alone, so the calling test still runs on after
    // a failed load. The row count confirms that row i of the model stands for itens[i], which the
    // tests rely on when they index items.
    void abre(int numero, const std::vector<Vinculo>& itens) {
        ASSERT_TRUE(entrada.Carrega(demo.nota(numero, itens).arquivo));
        ASSERT_EQ(entrada.Itens().rowCount(), int(itens.size()))
            << entrada.Estado().Confianca.motivos(nfe::NivelAchado::Recusa).join(u'|').toStdString();
    }
    // A reference into the live document, not a copy: reading it again after an edit gives the new
    // value.
    const entry::ItemEntrada& item(int i) { return entrada.Documento().cdsItensEnt[size_t(i)]; }
    // The item model is read by role on a single column, so papel is one of the ModeloItensEntrada
    // roles, while celula below reads a table by column.
    QString texto(int linha, int papel) { return entrada.Itens().index(linha).data(papel).toString(); }
    static QString celula(const QAbstractItemModel& m, int linha, int coluna) {
        return m.index(linha, coluna).data().toString();
    }
};

} // namespace

TEST_F(Editores, PesquisaDeProdutosMoveOModeloEDestacaOsInativos) {
    abre(701, {Vinculo::SemProduto});
    app::ControleProdutos c(*sessao);
    // The tester is a child of c and so watches the model as long as the controller lives. In
    // Fatal mode the first broken model rule, such as a row change without its signals, aborts the
    // run.
    new QAbstractItemModelTester(&c.Modelo(), QAbstractItemModelTester::FailureReportingMode::Fatal, &c);
    QSignalSpy lista(&c, &app::ControleProdutos::listaAlterada);
    QSignalSpy atual(&c, &app::ControleProdutos::atualAlterado);
    c.AbreNavegacao();
    // Read on the worker: nothing arrives before the window thread runs its events, and the text typed
    // while it reads is searched again on the whole list.
    EXPECT_TRUE(c.Lendo());
    EXPECT_EQ(c.Modelo().rowCount(), 0);
    c.DefineTexto(QStringLiteral("97"));
    ASSERT_TRUE(teste::Espera([&] { return !c.Lendo(); }));
    EXPECT_EQ(c.Texto(), QStringLiteral("97"));
    EXPECT_EQ(celula(c.Modelo(), c.Atual(), ModeloProdutos::Codigo), QStringLiteral("98"));
    c.DefineTexto({});
    const ModeloProdutos& m = c.Modelo();
    const int ativos = demo.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE CHK_ATIVO = 'T'"));
    const int todos = demo.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO"));
    // The checks with product 97 need inactive products that the default list leaves out; with
    // none, both counts would agree and prove nothing.
    ASSERT_GT(todos, ativos);
    EXPECT_EQ(m.rowCount(), ativos);
    EXPECT_FALSE(lista.isEmpty());
    EXPECT_FALSE(c.Vinculo());
    EXPECT_EQ(c.Item().DESCRICAO_NOTA, QString());

    // Product 97 is inactive: the nearest code is highlighted, and browsing links nothing.
    atual.clear();
    c.DefineTexto(QStringLiteral("97"));
    // The signal carries the row as its first argument, so the code is looked up from what a view
    // would receive rather than from Atual().
    ASSERT_FALSE(atual.isEmpty());
    EXPECT_EQ(celula(m, atual.last().at(0).toInt(), ModeloProdutos::Codigo), QStringLiteral("98"));
    EXPECT_FALSE(c.EnterPesquisa());
    EXPECT_FALSE(c.Vincular());
    EXPECT_TRUE(interacao.perguntas.isEmpty());

    // A wheel notch is a page: up with a positive delta, never past the first row.
    const int antes = c.Atual();
    // One wheel notch is 120 in Qt. With a page of 10 rows, -120 goes from antes to antes + 10 and
    // 120 comes back; a page of 1000 would end far above the list, so the row stops at 0.
    c.Roda(-120, 10);
    EXPECT_EQ(c.Atual(), antes + 10);
    c.Roda(120, 10);
    EXPECT_EQ(c.Atual(), antes);
    c.Roda(120, 1000);
    EXPECT_EQ(c.Atual(), 0);

    // "Qualquer Parte": only the descriptions that hold the word, whatever its case; cleared, all again.
    const QString palavra = demo.produtos[0].descricao.section(QLatin1Char(' '), 0, 0);
    // The mode is switched before the spy is cleared, so the single listaAlterada counted below
    // belongs to the text alone.
    c.DefineQualquerParte(true);
    lista.clear();
    c.DefineTexto(palavra.toLower());
    EXPECT_EQ(lista.size(), 1);
    ASSERT_GT(m.rowCount(), 0);
    // Fewer rows than the active products shows that the text filters in this mode, whereas in the
    // other mode it only moves the highlight.
    ASSERT_LT(m.rowCount(), ativos);
    for (int i = 0; i < m.rowCount(); ++i)
        EXPECT_TRUE(celula(m, i, ModeloProdutos::Descricao).contains(palavra, Qt::CaseInsensitive)) << i;
    c.AlternaModo(); // F3 back to "Início": every product again
    EXPECT_FALSE(c.QualquerParte());
    EXPECT_EQ(m.rowCount(), ativos);

    // With the inactive ones: 97 itself, drawn as inactive.
    c.MostraInativos(true);
    EXPECT_EQ(m.rowCount(), todos);
    c.DefineTexto(QStringLiteral("97"));
    const QModelIndex r = m.index(c.Atual(), ModeloProdutos::Codigo);
    EXPECT_EQ(r.data().toString(), QStringLiteral("97"));
    EXPECT_EQ(r.data(ModeloProdutos::Situacao).toInt(), int(app::SituacaoProduto::Inativo));
    // The row after 97 is an active product, so the inactive state belongs to its row and not to
    // the list as a whole.
    EXPECT_EQ(m.index(c.Atual() + 1, 0).data(ModeloProdutos::Situacao).toInt(),
              int(app::SituacaoProduto::Ativo));
    EXPECT_EQ(m.headerData(ModeloProdutos::Fator, Qt::Horizontal).toString(), QStringLiteral("Fator"));
}

TEST_F(Editores, VinculoPelaPesquisaAtualizaOItemEOIndicador) {
    abre(702, {Vinculo::SemProduto, Vinculo::Produto, Vinculo::SemProduto});
    ASSERT_EQ(entrada.Legendas().ItensSemVinculo, QStringLiteral("2/3"));
    app::ControleProdutos c(*sessao);
    QSignalSpy fecha(&c, &app::ControleProdutos::fecha);
    QSignalSpy itens(&entrada.Itens(), &QAbstractItemModel::dataChanged);
    c.AbreVinculo(entrada, 2);
    ASSERT_TRUE(teste::Espera([&] { return !c.Lendo(); }));
    ASSERT_TRUE(c.Vinculo());
    EXPECT_EQ(c.Item().DESCRICAO_NOTA, item(2).DESCRICAO_NOTA);
    // Compared with the grid's own text, so the search window and the items list must format the
    // cost alike.
    EXPECT_EQ(c.Item().CustoTotal, texto(2, ModeloItensEntrada::VLR_TOTAL));

    const teste::DemoEntrada::Produto& p = demo.produtos[5];
    c.DefineTexto(QString::number(p.codigo));
    // "No" to the question: nothing changes.
    interacao.respostas = {false};
    // A refused question returns false and leaves the window open: COD_PROD stays 0 and fecha is
    // not emitted.
    EXPECT_FALSE(c.EnterPesquisa());
    EXPECT_EQ(item(2).COD_PROD, 0);
    EXPECT_TRUE(fecha.isEmpty());
    interacao.respostas = {true};
    EXPECT_TRUE(c.EnterPesquisa());
    EXPECT_EQ(fecha.size(), 1);
    EXPECT_EQ(interacao.idsPerguntas.last(), common::IdPergunta::VincularProduto);
    EXPECT_EQ(item(2).COD_PROD, p.codigo);
    EXPECT_EQ(texto(2, ModeloItensEntrada::DESCRICAO), p.descricao);
    ASSERT_FALSE(itens.isEmpty());
    // The last change must name the linked row, otherwise the view would repaint some other item.
    EXPECT_EQ(itens.last().at(0).toModelIndex().row(), 2);
    // The legend counts items without a product over all items: of three, two had none, and
    // linking one leaves 1/3.
    EXPECT_EQ(entrada.Legendas().ItensSemVinculo, QStringLiteral("1/3"));
    EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("Produto vinculado com sucesso!"));
    // The link must reach the database and not just the document. The row is found with the item's
    // CODIGO_BARRAS as COD_FABRICANTE, and exactly one may exist.
    EXPECT_EQ(demo.conta(QStringLiteral("SELECT COUNT(*) FROM PROD_ENT_NFE WHERE COD_FABRICANTE = '%1' "
                                        "AND COD_INTERNO = %2")
                             .arg(item(2).CODIGO_BARRAS)
                             .arg(p.codigo)),
              1);
}

// Abre returns false for an item without a product, since the factor is stored on the product's
// link.
TEST_F(Editores, FatorGravaNoVinculoERecalculaOItem) {
    abre(703, {Vinculo::Produto, Vinculo::SemProduto});
    app::ControleFator semProduto(entrada, 1);
    EXPECT_FALSE(semProduto.Abre());

    // The cases run in order on the same item: the second one starts from the factor 12 the first
    // one saved, and its refusal must leave that result alone.
    const struct {
        double fator;
        bool gravado;
        QString mensagem;
    } casos[] = {
        {12, true, QStringLiteral("Dados atualizados com sucesso!")},
        {0, false, QStringLiteral("Informe o valor do fator de conversão!")},
    };
    for (const auto& caso : casos) {
        app::ControleFator c(entrada, 0);
        ASSERT_TRUE(c.Abre());
        EXPECT_EQ(c.Produto().COD_PROD, QString::number(item(0).COD_PROD));
        EXPECT_TRUE(c.Produto().Fator.contains(QLatin1Char(','))); // four decimals, the fixed formats
        // Read before the edit, so that a refused factor can be compared with the quantity it
        // should not have touched.
        const double antes = item(0).QTDE_LANCADA;
        // The typed unit comes back in capitals and cut to two letters, "cxa" giving "CX".
        c.DefineUnidade(QStringLiteral("cxa"));
        EXPECT_EQ(c.Unidade(), QStringLiteral("CX"));
        c.DefineFator(caso.fator);
        EXPECT_EQ(c.Gravar(), caso.gravado) << caso.fator;
        EXPECT_EQ(interacao.mensagens.last(), caso.mensagem);
        // A saved factor multiplies the invoice quantity: 5 boxes with factor 12 enter as 60
        // units. With factor 0 the earlier quantity stays.
        EXPECT_EQ(item(0).QTDE_LANCADA, caso.gravado ? item(0).QUANTIDADE * 12 : antes);
    }
    // The text goes on with decimals after the 12, so only its first two characters are compared.
    EXPECT_EQ(texto(0, ModeloItensEntrada::VLR_FATOR_CONV).left(2), QStringLiteral("12"));
    EXPECT_EQ(texto(0, ModeloItensEntrada::FLG_UNIDADE_COMPRA), QStringLiteral("CX"));

    // The product's own factor: the boxes take it and close.
    app::ControleFator c(entrada, 0);
    ASSERT_TRUE(c.Abre());
    QSignalSpy alterado(&c, &app::ControleFator::alterado);
    c.DefineUsaFatorProduto(true);
    EXPECT_EQ(alterado.size(), 1);
    EXPECT_FALSE(c.Editavel());
    EXPECT_EQ(c.Unidade(), c.Produto().Unidade);
}

TEST_F(Editores, IcmsSalvoMoveOsTotaisCanceladoNao) {
    abre(704, {Vinculo::Produto, Vinculo::Produto});
    // The lambda returns the fields by value, so inicio keeps the texts from before the edits.
    const auto totais = [&] { return entrada.Grupos(app::PaginaDados::Tributacao).first().campos; };
    const auto inicio = totais();
    {
        // The controller works on its own values until Salvar: 100 at 18 % shows 18 at once, yet
        // leaving the scope discards it and the note's totals stay.
        app::ControleIcms c(entrada, 0, false);
        c.DefineBase(100);
        c.DefineAliquota(18);
        EXPECT_DOUBLE_EQ(c.Valor(), 18);
        // Closed without "Salvar".
    }
    EXPECT_EQ(totais()[1].texto, inicio[1].texto);

    const double baseNota = entrada.Documento().cdsNota.VLR_BASE_ICMS;
    const double base0 = item(0).VLR_BASE_ICMS;
    QSignalSpy estado(&entrada, &ControleEntrada::estadoAlterado);
    app::ControleIcms c(entrada, 0, false);
    EXPECT_EQ(c.Titulo(), QStringLiteral("ICMS"));
    c.DefineBase(100);
    c.DefineAliquota(18);
    c.Salvar();
    EXPECT_FALSE(estado.isEmpty());
    EXPECT_DOUBLE_EQ(item(0).VLR_ICMS, 18);
    EXPECT_EQ(item(0).CHK_CAMPO_MODIFICADO, QStringLiteral("T"));
    // The note's base moves by the item's difference and is not added to twice: a note base of 300
    // with an item base of 120 becomes 300 - 120 + 100 = 280.
    EXPECT_DOUBLE_EQ(entrada.Documento().cdsNota.VLR_BASE_ICMS, baseNota - base0 + 100);
    EXPECT_NE(totais()[0].texto, inicio[0].texto);
    EXPECT_EQ(app::ControleIcms(entrada, 1, true).Titulo(), QStringLiteral("ICMS Substituição Tributária"));
}

TEST_F(Editores, CfopCstEscolheOTipoPorParEAtualizaOsItens) {
    abre(705, {Vinculo::Produto, Vinculo::Produto, Vinculo::SemProduto, Vinculo::Produto});
    app::ControleCfopCst c(entrada);
    app::ModeloCstCfop& m = c.Modelo();
    new QAbstractItemModelTester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal, &c);
    ASSERT_GT(m.rowCount(), 0);
    int soma = 0;
    // Items are grouped into rows, each with its own count. The counts must add up to the
    // invoice's 4 items, so that none is lost or counted in two rows.
    for (int i = 0; i < m.rowCount(); ++i)
        soma += m.index(i, app::ModeloCstCfop::QtdeItens).data().toInt();
    EXPECT_EQ(soma, 4);
    const QList<app::TipoEntrada> tipos = m.Tipos();
    ASSERT_FALSE(tipos.isEmpty());
    for (int col = 0; col < app::ModeloCstCfop::Colunas; ++col)
        EXPECT_EQ(bool(m.flags(m.index(0, col)) & Qt::ItemIsEditable),
                  col == app::ModeloCstCfop::TipoDeEntrada);

    // This plain index is used again after setData, which is valid because an edit changes the
    // row's data without resetting or moving rows.
    const QModelIndex tipo = m.index(0, app::ModeloCstCfop::TipoDeEntrada);
    QSignalSpy mudou(&m, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(m.setData(tipo, tipos[0].codigo));
    // One dataChanged per choice, although MeuCfop on the same row changes with it.
    EXPECT_EQ(mudou.size(), 1);
    // The edit role holds the type's code and the display role its description, so an editor has
    // to write the code back.
    EXPECT_EQ(tipo.data(Qt::EditRole).toInt(), tipos[0].codigo);
    EXPECT_EQ(tipo.data().toString(), tipos[0].descricao);
    // The invoice's supplier is of another state: the type's CFOP for outside the state.
    EXPECT_FALSE(m.index(0, app::ModeloCstCfop::MeuCfop).data().toString().isEmpty());
    for (int i = 1; i < m.rowCount(); ++i)
        EXPECT_TRUE(m.index(i, app::ModeloCstCfop::MeuCfop).data().toString().isEmpty()) << i;

    for (int i = 1; i < m.rowCount(); ++i)
        m.setData(m.index(i, app::ModeloCstCfop::TipoDeEntrada), tipos[0].codigo);
    // Created after the rows got their types, so it records only what Atualizar does to the items.
    QSignalSpy itens(&entrada.Itens(), &QAbstractItemModel::dataChanged);
    c.Atualizar();
    EXPECT_FALSE(itens.isEmpty());
    // The loop includes item 2, which has no product: the type and CFOP are applied whether or not
    // an item is linked.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(item(i).COD_TIPO, tipos[0].codigo) << i;
        EXPECT_FALSE(item(i).CFOP.isEmpty()) << i;
        EXPECT_EQ(texto(i, ModeloItensEntrada::CFOP), item(i).CFOP);
    }
}

TEST_F(Editores, NotaAbertaPeloTextoOuPeloModeloDaListaPassaNaConferencia) {
    // The main window's two ways in: the XML text of the NF-e database, or the model the data module read
    // from that text. Either is checked on its text and loads.
    const auto nota = demo.nota(706, {Vinculo::Produto, Vinculo::SemProduto});
    ASSERT_TRUE(entrada.CarregaXml(nota.gerada.xml));
    EXPECT_EQ(entrada.Itens().rowCount(), 2);
    EXPECT_FALSE(entrada.Estado().Confianca.recusada());

    ControleEntrada outra(*sessao);
    nfe::TNFe modelo;
    // The test adds nothing to the model by hand, so what CarregaTextXML leaves in it must be
    // enough for the trust check to pass.
    sessao->dm->CarregaTextXML(nota.gerada.xml, modelo);
    ASSERT_TRUE(outra.CarregaModelo(modelo));
    EXPECT_EQ(outra.Itens().rowCount(), 2);
    EXPECT_FALSE(outra.Estado().Confianca.recusada());
}
