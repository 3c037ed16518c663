/*
 * Runs the editor that sets the purchase unit and conversion factor of one invoice item, against a
 * database set up by the fixture. SetUp loads an invoice. A test then builds the editor on the
 * document and a zero-based item index, calls Abre, changes unit or factor and calls Gravar.
 * Results are read in three places: the item in cdsItensEnt, the messages collected by
 * inst.interacao, and the PROD_ENT_NFE rows that inst.vinculos() lists as code, CNPJ, product,
 * unit and factor, with nulo for a null.
 */
#include "instalacao_teste.h"

#include "editors/editor_fator.h"
#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using editors::EditorFator;
using Resultado = editors::EditorFator::Resultado;

namespace {

// Product 1 sold by the unit, bought in boxes of 12; product 2 sold by the kilo, no factor of its own.
// Item 1 has product 1's barcode; item 2 has no barcode and reaches product 2 through the supplier's code.
struct Fator : ::testing::Test {
    // Declared before doc because doc's initializer calls inst.documento(). Members are destroyed
    // in reverse, so the document also goes first.
    teste::Instalacao inst;
    std::unique_ptr<entry::DocumentoEntrada> doc = inst.documento();

    void SetUp() override {
        inst.db().executa(QStringLiteral(R"(
            INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA,
                                 FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA)
            VALUES (1, 1, '7891000000011', 'REFRIGERANTE LATA', 'T', 'UN', 'CX', 12, 0, 0),
                   (2, 2, '7891000000022', 'QUEIJO MINAS', 'T', 'KG', 'PC', 0, 0, 0))"));
        // The link starts without unit or factor, so it reads nulo|nulo until a save fills it.
        inst.db().executa(
            QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES "
                           "('FORN-9', ?, 2)"),
            data::Valores{teste::CnpjFornecedor});
        teste::ItemTeste a;
        a.ean = QStringLiteral("7891000000011");
        a.quantidade = 2;
        a.valor = 240;
        teste::ItemTeste b;
        b.codigo = QStringLiteral("FORN-9");
        b.quantidade = 3;
        b.valor = 30;
        ASSERT_TRUE(doc->GravaXml(inst.nota(70, {a, b})));
        // The tests on index 1 need a product there. A fatal failure in SetUp keeps the test body
        // from running.
        ASSERT_EQ(doc->cdsItensEnt[1].COD_PROD, 2);
    }
};

} // namespace

// The launched quantity is invoiced quantity times factor, cut to whole units when the product is
// sold by UN: 3 x 0.5 = 1.5 gives 1 for product 1, but stays 1.5 for product 2, sold by KG.
// Cutting alone would turn 0.29 x 100 into 28, hence the row that expects 29.
TEST_F(Fator, QuantidadeECustoPeloFatorGravadoNoVinculo) {
    struct Caso {
        int item;
        const char* unidade;
        double fator;
        double quantidade; // invoiced
        double lancada;
    } casos[] = {
        {0, "cxa", 12, 2, 24},    {0, "CX", 0.5, 3, 1}, {1, "PC", 0.5, 3, 1.5},
        {0, "CX", 100, 0.29, 29}, // 28.999... in binary: the cents first, as at loading
        {0, "CX", 0.5, 1.5, 0},   // a fraction of a unit: nothing to cost
    };
    for (const Caso& c : casos) {
        // A reference, so the checks below see what Gravar wrote into the document.
        entry::ItemEntrada& it = doc->cdsItensEnt[size_t(c.item)];
        it.QUANTIDADE = c.quantidade;
        EditorFator editor(*doc, c.item);
        ASSERT_TRUE(editor.Abre());
        editor.DefineUnidade(QString::fromLatin1(c.unidade));
        editor.DefineFator(c.fator);
        // Messages pile up across the rows; clearing them lets the comparison cover this save
        // alone.
        inst.interacao.mensagens.clear();
        EXPECT_EQ(editor.Gravar(), Resultado::Gravado) << c.fator;
        EXPECT_EQ(inst.interacao.mensagens, QStringList{QStringLiteral("Dados atualizados com sucesso!")});
        EXPECT_DOUBLE_EQ(it.QTDE_LANCADA, c.lancada) << c.fator;
        EXPECT_DOUBLE_EQ(it.VLR_FATOR_CONV, c.fator);
        // The unit is kept as two capital letters: "cxa" becomes "CX".
        EXPECT_EQ(it.FLG_UNIDADE_COMPRA, QString::fromLatin1(c.unidade).left(2).toUpper());
        // A launched quantity of 0 must give cost 0, not a division by zero.
        EXPECT_DOUBLE_EQ(it.VLR_CUSTO_UN, c.lancada > 0 ? it.VLR_TOTAL / c.lancada : 0) << c.fator;
    }
    // One row per supplier code, saved over and over; the item without barcode under its supplier code.
    EXPECT_EQ(inst.vinculos(), (QStringList{QStringLiteral("7891000000011|44555666000181|1|CX|0.5"),
                                            QStringLiteral("FORN-9|44555666000181|2|PC|0.5")}));
    // The next load of the invoice takes the supplier's unit and factor.
    auto outro = inst.documento();
    ASSERT_TRUE(outro->GravaXml(inst.nota(71, {[] {
                                              teste::ItemTeste a;
                                              a.ean = QStringLiteral("7891000000011");
                                              a.quantidade = 4;
                                              return a;
                                          }()})));
    // 4 x 0.5 = 2. The product's own factor of 12 would have given 48, and since its unit is CX
    // too, the quantity is what tells the two sources apart.
    EXPECT_DOUBLE_EQ(outro->cdsItensEnt[0].QTDE_LANCADA, 2);
    EXPECT_EQ(outro->cdsItensEnt[0].FLG_UNIDADE_COMPRA, QStringLiteral("CX"));
}

// First saves a factor of the supplier's own, FD with 6, so that there is something to clear; the
// second editor must open with those values before the product's are chosen.
TEST_F(Fator, FatorDoProdutoLimpaOVinculo) {
    {
        EditorFator editor(*doc, 0);
        ASSERT_TRUE(editor.Abre());
        EXPECT_EQ(editor.UnidadeProduto, QStringLiteral("CX"));
        EXPECT_DOUBLE_EQ(editor.FatorProduto, 12);
        editor.DefineUnidade(QStringLiteral("FD"));
        editor.DefineFator(6);
        ASSERT_EQ(editor.Gravar(), Resultado::Gravado);
    }
    EditorFator editor(*doc, 0);
    ASSERT_TRUE(editor.Abre());
    EXPECT_EQ(editor.Unidade(), QStringLiteral("FD"));
    EXPECT_DOUBLE_EQ(editor.Fator(), 6);
    // Ticking replaces the unit and factor on show with the product's and locks them.
    editor.DefineUsaFatorProduto(true);
    EXPECT_FALSE(editor.Editavel());
    EXPECT_EQ(editor.Unidade(), QStringLiteral("CX"));
    EXPECT_DOUBLE_EQ(editor.Fator(), 12);
    ASSERT_EQ(editor.Gravar(), Resultado::Gravado);
    // Only unit and factor become null. The row stays, because it still ties the supplier's code
    // to the product.
    EXPECT_EQ(inst.vinculos(), (QStringList{QStringLiteral("7891000000011|44555666000181|1|nulo|nulo"),
                                            QStringLiteral("FORN-9|44555666000181|2|nulo|nulo")}));
    // 2 boxes x 12 = 24 units.
    EXPECT_DOUBLE_EQ(doc->cdsItensEnt[0].QTDE_LANCADA, 24);
    EXPECT_EQ(doc->cdsItensEnt[0].FLG_UNIDADE_COMPRA, QStringLiteral("CX"));
    // Unticking opens the boxes with what they hold.
    editor.DefineUsaFatorProduto(false);
    EXPECT_TRUE(editor.Editavel());
    EXPECT_DOUBLE_EQ(editor.Fator(), 12);
}

// A factor must be above zero, whether typed or taken from the product. In the third row the typed
// 99 does not count, because the product's 0 takes its place.
TEST_F(Fator, SemFatorNadaEhGravado) {
    struct Caso {
        int item;
        bool doProduto;
        double fator;
    } casos[] = {{0, false, 0}, {0, false, -1}, {1, true, 99}}; // product 2's own factor is 0
    for (const Caso& c : casos) {
        // A copy, not a reference: it has to keep the values from before the save.
        const entry::ItemEntrada antes = doc->cdsItensEnt[size_t(c.item)];
        EditorFator editor(*doc, c.item);
        ASSERT_TRUE(editor.Abre());
        editor.DefineFator(c.fator);
        editor.DefineUsaFatorProduto(c.doProduto);
        inst.interacao.mensagens.clear();
        EXPECT_EQ(editor.Gravar(), Resultado::FatorInvalido);
        EXPECT_EQ(inst.interacao.mensagens,
                  QStringList{QStringLiteral("Informe o valor do fator de conversão!")});
        EXPECT_DOUBLE_EQ(doc->cdsItensEnt[size_t(c.item)].QTDE_LANCADA, antes.QTDE_LANCADA);
    }
    // No row was inserted for item 0's barcode, and the link from SetUp is still without unit and
    // factor.
    EXPECT_EQ(inst.vinculos(), QStringList{QStringLiteral("FORN-9|44555666000181|2|nulo|nulo")});
}

TEST_F(Fator, VinculoComCnpjPontuadoEhOMesmoVinculo) {
    // A link written long ago with the punctuated CNPJ is this supplier's: it takes the factor and the
    // digits, and no second row appears.
    inst.db().executa(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES "
                                     "('7891000000011', '44.555.666/0001-81', 1)"));
    // The unit is not set in this test, so the CX saved below is the one the editor opened with.
    EditorFator editor(*doc, 0);
    ASSERT_TRUE(editor.Abre());
    editor.DefineFator(6);
    ASSERT_EQ(editor.Gravar(), Resultado::Gravado);
    EXPECT_EQ(inst.vinculos(), (QStringList{QStringLiteral("7891000000011|44555666000181|1|CX|6.0"),
                                            QStringLiteral("FORN-9|44555666000181|2|nulo|nulo")}));
}

// The trigger fires on inserts only. Item 0 has no link row yet, so its save must insert one and
// fails; with a row already there, an update would pass.
TEST_F(Fator, ErroDoBancoDeixaOItemComoEstava) {
    inst.db().executa(QStringLiteral("CREATE TRIGGER recusa BEFORE INSERT ON PROD_ENT_NFE BEGIN "
                                     "SELECT RAISE(ABORT, 'fator recusado'); END"));
    const entry::ItemEntrada antes = doc->cdsItensEnt[0];
    EditorFator editor(*doc, 0);
    ASSERT_TRUE(editor.Abre());
    editor.DefineFator(6);
    inst.interacao.mensagens.clear();
    EXPECT_EQ(editor.Gravar(), Resultado::Erro);
    ASSERT_EQ(inst.interacao.mensagens.size(), 1);
    // The user is shown the database's own error text.
    EXPECT_TRUE(inst.interacao.mensagens[0].contains(QStringLiteral("fator recusado")));
    EXPECT_DOUBLE_EQ(doc->cdsItensEnt[0].VLR_FATOR_CONV, antes.VLR_FATOR_CONV);
    EXPECT_DOUBLE_EQ(doc->cdsItensEnt[0].QTDE_LANCADA, antes.QTDE_LANCADA);
}

// Abre refuses an item whose COD_PROD is 0 and an index past the end, here 5 in a list of two.
TEST_F(Fator, SoItemComProdutoAbre) {
    doc->cdsItensEnt[0].COD_PROD = 0;
    EXPECT_FALSE(EditorFator(*doc, 0).Abre());
    EXPECT_FALSE(EditorFator(*doc, 5).Abre());
    EditorFator editor(*doc, 1);
    ASSERT_TRUE(editor.Abre());
    EXPECT_EQ(editor.DESCRICAO, QStringLiteral("QUEIJO MINAS"));
    EXPECT_EQ(editor.FLG_UNIDADE_VENDA, QStringLiteral("KG"));
    EXPECT_EQ(editor.Unidade(), QStringLiteral("PC")); // the item's
    // The factor is held to four decimals, so 1.23456 reads back as 1.2346.
    editor.DefineFator(1.23456);
    EXPECT_DOUBLE_EQ(editor.Fator(), 1.2346);
}
