/*
 * Runs the product lookup against a test database and checks what it shows, what it highlights and
 * what it writes. The typed text and the search mode decide the ordering, the visible rows and the
 * highlighted row. Opened with AbreVinculo it can tie an invoice item to that row once a question
 * is accepted; opened with AbreNavegacao it links nothing. Visible rows are indices into the list
 * of products, so the helpers turn them into product codes before comparing. Later tests cover
 * when the list is read again, lists that arrive in parts and a change of connected store.
 */
#include "instalacao_teste.h"

#include "data/inicializacao.h"
#include "editors/consulta_produtos.h"
#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using editors::ConsultaProdutos;
using editors::ModoPesquisa;
using editors::OrdemProdutos;

namespace {

// The factor of 12 matters later: it is the conversion factor and the entered quantity expected on
// a linked item. The store code is fixed at 1, and passing "F" as the last argument makes the
// product inactive.
void InsereProduto(data::Database& db, int codigo, const QString& barras, const QString& descricao,
                   const char* ativo = "T") {
    db.executa(QStringLiteral(R"(
        INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA,
                             FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_PRECO, COD_GRUPO_FINANC,
                             QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA)
        VALUES (1, ?, ?, ?, ?, 'UN', 'CX', 12, 4.99, 3, 0, 0))"),
               data::Valores{codigo, barras, descricao, QString::fromLatin1(ativo)});
}

// Active products, in description order: ARROZ TIPO 1 (100), BISCOITO MAISENA (7), CAFÉ SOLÚVEL (300),
// Café Torrado 500g (125); AÇÚCAR CRISTAL (9) is inactive. The invoice has one item that no product finds.
struct Consulta : ::testing::Test {
    // Must stay the first member: the initialisers of the document and of the lookup both use it,
    // and members are built in declaration order and destroyed in reverse.
    teste::Instalacao inst;
    std::unique_ptr<entry::DocumentoEntrada> doc = inst.documento();
    ConsultaProdutos consulta{*inst.dm};

    // The rows go in out of description order, so the expected sequences can only come from
    // sorting. No product has the barcode of the invoice item, which leaves exactly one item to
    // link.
    void SetUp() override {
        InsereProduto(inst.db(), 100, QStringLiteral("7891000001000"), QStringLiteral("ARROZ TIPO 1"));
        InsereProduto(inst.db(), 125, QStringLiteral("7891000001255"), QStringLiteral("Café Torrado 500g"));
        InsereProduto(inst.db(), 7, QStringLiteral("7890000000007"), QStringLiteral("BISCOITO MAISENA"));
        InsereProduto(inst.db(), 300, QStringLiteral("7891000003000"), QStringLiteral("CAFÉ SOLÚVEL"));
        InsereProduto(inst.db(), 9, QStringLiteral("7891000000099"), QStringLiteral("AÇÚCAR CRISTAL"), "F");
        teste::ItemTeste item;
        item.ean = QStringLiteral("7899999999999");
        ASSERT_TRUE(doc->GravaXml(inst.nota(60, {item})));
        ASSERT_EQ(doc->Estado.QtdeItensSemVinculo, 1);
    }

    // Gives -1 when nothing is highlighted, which no inserted product has as its code.
    int destacado() const { return consulta.ProdutoAtual() ? consulta.ProdutoAtual()->COD_PROD : -1; }
    // Keeps the order on screen, so comparing the result checks both the filter and the ordering.
    std::vector<int> visiveis() const {
        std::vector<int> r;
        for (int i : consulta.Visiveis())
            r.push_back(consulta.Produtos()[size_t(i)].COD_PROD);
        return r;
    }
};

} // namespace

// A text of digits searches codes or barcodes and highlights the first value not below it: among
// the codes 7, 100, 125 and 300, "123" lands on 125. Enter then asks only if the text equals the
// code or barcode exactly, so "0125" highlights 125 but asks nothing. In description order the
// nearest row is enough: "caf" asks about CAFÉ SOLÚVEL, which sorts before Café Torrado.
TEST_F(Consulta, InicioOrdenaPeloTextoEEnterSoVinculaOCodigoExato) {
    consulta.AbreVinculo(*doc, 0);
    inst.interacao.respostaPadrao = false; // the question shows whether Enter would link
    struct Caso {
        const char* texto;
        OrdemProdutos ordem;
        int destacado;
        bool pergunta;
    } casos[] = {
        {"123", OrdemProdutos::Cod_Prod, 125, false}, // the nearest code is not 123
        {"125", OrdemProdutos::Cod_Prod, 125, true},
        {"0125", OrdemProdutos::Cod_Prod, 125, false},
        {"7891000001001", OrdemProdutos::Codigo_Barras, 125, false},
        {"7891000003000", OrdemProdutos::Codigo_Barras, 300, true},
        {" 123", OrdemProdutos::Descricao, 100, true}, // a blank: not a number
        {"caf", OrdemProdutos::Descricao, 300, true},
        {"CAFE T", OrdemProdutos::Descricao, 125, true},
        {"", OrdemProdutos::Descricao, 100, true},
    };
    for (const Caso& c : casos) {
        // Without this, questions from earlier rows would be counted in the size check below.
        inst.interacao.perguntas.clear();
        consulta.DefineTexto(QString::fromUtf8(c.texto));
        EXPECT_EQ(consulta.Ordem(), c.ordem) << c.texto;
        EXPECT_EQ(destacado(), c.destacado) << c.texto;
        // False in each row, either because nothing was asked or because the answer was no; the
        // number of questions tells the two apart.
        EXPECT_FALSE(consulta.EnterPesquisa()) << c.texto;
        EXPECT_EQ(inst.interacao.perguntas.size(), c.pergunta ? 1 : 0) << c.texto;
    }
    // The refused questions must have left both the item and the stored links untouched.
    EXPECT_EQ(doc->cdsItensEnt[0].COD_PROD, 0);
    EXPECT_TRUE(inst.vinculos().isEmpty());
}

// In this mode the text may match inside the description and % stands for any run of characters.
// "C" keeps BISCOITO MAISENA as well as the two coffees, while "CA" drops it.
TEST_F(Consulta, QualquerParteFiltraEF3VoltaATodos) {
    consulta.AbreNavegacao();
    EXPECT_EQ(visiveis(), (std::vector<int>{100, 7, 300, 125}));
    consulta.AlternaModo();
    ASSERT_EQ(consulta.Modo(), ModoPesquisa::QualquerParte);
    struct Caso {
        const char* texto;
        std::vector<int> visiveis;
    } casos[] = {
        {"C", {7, 300, 125}}, {"CA", {300, 125}},       {"CAFÉ", {300, 125}},
        {"café t", {125}},    {"500", {125}}, // digits too search the description here
        {"%SOL", {300}},      {"", {100, 7, 300, 125}},
    };
    // The cases share one lookup, so each text follows the previous one. "%SOL" comes after "500"
    // and must bring back 300, which the previous result {125} did not hold; the empty text must
    // bring back everything.
    for (const Caso& c : casos) {
        consulta.DefineTexto(QString::fromUtf8(c.texto));
        EXPECT_EQ(consulta.Ordem(), OrdemProdutos::Descricao) << c.texto;
        EXPECT_EQ(visiveis(), c.visiveis) << c.texto;
        // The highlight is a position in the visible rows, not in the whole list, so a new filter
        // puts it on the first match.
        EXPECT_EQ(consulta.Atual(), 0) << c.texto;
    }
    consulta.DefineTexto(QStringLiteral("xyz"));
    EXPECT_TRUE(visiveis().empty());
    // With no visible row there is no current product, so callers have to test the pointer before
    // using it.
    EXPECT_EQ(consulta.ProdutoAtual(), nullptr);

    consulta.DefineTexto(QStringLiteral("TORRADO"));
    // Only a change in this value is checked, not by how much it moves.
    const auto geracao = consulta.Geracao();
    consulta.AlternaModo(); // F3: back to the start of the ordering, every product visible
    EXPECT_EQ(consulta.Modo(), ModoPesquisa::Inicio);
    EXPECT_FALSE(consulta.Filtrada());
    EXPECT_NE(consulta.Geracao(), geracao);
    EXPECT_EQ(visiveis(), (std::vector<int>{100, 7, 300, 125}));
    EXPECT_EQ(destacado(), 125); // after every description: the last
}

TEST_F(Consulta, InativosSoComACaixaMarcada) {
    consulta.AbreNavegacao();
    EXPECT_EQ(visiveis(), (std::vector<int>{100, 7, 300, 125}));
    consulta.MostraInativos(true);
    // AÇÚCAR is compared without its accents, as ACUCAR, so the inactive product comes before
    // ARROZ rather than after the plain letters.
    EXPECT_EQ(visiveis(), (std::vector<int>{9, 100, 7, 300, 125}));
    for (const editors::ProdutoConsulta& p : consulta.Produtos())
        EXPECT_EQ(p.Inativo(), p.COD_PROD == 9) << p.COD_PROD;
    consulta.MostraInativos(false);
    EXPECT_EQ(visiveis(), (std::vector<int>{100, 7, 300, 125}));
}

TEST_F(Consulta, VincularGravaOVinculoEAtualizaOsItensSemProduto) {
    consulta.AbreVinculo(*doc, 0);
    consulta.DefineTexto(QStringLiteral("125"));

    // The refusal comes first, while the item is still unlinked, so any write made before the
    // answer would show up here.
    inst.interacao.respostas = {false};
    EXPECT_FALSE(consulta.EnterPesquisa());
    EXPECT_EQ(doc->cdsItensEnt[0].COD_PROD, 0);
    EXPECT_TRUE(inst.vinculos().isEmpty());

    inst.interacao.respostas = {true};
    // The refused question is still recorded; clearing it lets the comparison below demand exactly
    // one question.
    inst.interacao.perguntas.clear();
    EXPECT_TRUE(consulta.EnterPesquisa());
    EXPECT_EQ(
        inst.interacao.perguntas,
        QStringList{QStringLiteral("Vincular o produto \rITEM 1 DA NOTA\rAo produto \rCafé Torrado 500g")});
    EXPECT_EQ(inst.interacao.idsPerguntas.last(), common::IdPergunta::VincularProduto);
    const entry::ItemEntrada& it = doc->cdsItensEnt[0];
    EXPECT_EQ(it.COD_PROD, 125);
    EXPECT_EQ(it.DESCRICAO, QStringLiteral("Café Torrado 500g"));
    // The factor comes from the product row inserted in SetUp, not from the invoice.
    EXPECT_DOUBLE_EQ(it.VLR_FATOR_CONV, 12);
    EXPECT_DOUBLE_EQ(it.QTDE_LANCADA, 12);
    // The link starts with the barcode on the invoice item, not the one registered for product
    // 125, so it is keyed on what the supplier sent.
    EXPECT_EQ(inst.vinculos(), QStringList{QStringLiteral("7899999999999|44555666000181|125|nulo|nulo")});
    EXPECT_EQ(inst.interacao.mensagens.last(), QStringLiteral("Produto vinculado com sucesso!"));
    // The counter and the captions derived from it must follow the link at once, without loading
    // the document again.
    EXPECT_EQ(doc->Estado.QtdeItensSemVinculo, 0);
    EXPECT_EQ(entry::Legendas(doc->Estado).ItensSemVinculo, QStringLiteral("0/1"));
    EXPECT_FALSE(entry::Legendas(doc->Estado).MostraItensSemVinculo);

    // Linking it again to another product: the one link repointed, still no item without product.
    consulta.AbreVinculo(*doc, 0);
    consulta.DefineTexto(QStringLiteral("BISC"));
    inst.interacao.respostas = {true};
    // Called directly, linking needs no exact code: "BISC" only positions the highlight on product
    // 7, and that row is the one linked.
    EXPECT_TRUE(consulta.Vincular());
    EXPECT_EQ(inst.vinculos(), QStringList{QStringLiteral("7899999999999|44555666000181|7|nulo|nulo")});
    // The item already had a product, so the second link must not lower the counter again.
    EXPECT_EQ(doc->Estado.QtdeItensSemVinculo, 0);
}

TEST_F(Consulta, NavegacaoNaoVincula) {
    consulta.AbreNavegacao();
    consulta.DefineTexto(QStringLiteral("125"));
    // Any question would be accepted here, and "125" is an exact code that makes Enter ask when
    // linking. The false results therefore come from the browsing mode alone.
    inst.interacao.respostaPadrao = true;
    EXPECT_FALSE(consulta.EnterPesquisa());
    EXPECT_FALSE(consulta.Vincular());
    EXPECT_TRUE(inst.interacao.perguntas.isEmpty());
    EXPECT_TRUE(inst.vinculos().isEmpty());
}

TEST_F(Consulta, ListaLidaUmaVezERecarregadaSoAPedido) {
    consulta.AbreNavegacao();
    // Inserted after the first read, so it is visible only if the list is read again.
    InsereProduto(inst.db(), 5, QStringLiteral("7891000000050"), QStringLiteral("ZIMBRO"));
    consulta.AbreNavegacao(); // one store: showing the window again reads nothing
    EXPECT_EQ(visiveis(), (std::vector<int>{100, 7, 300, 125}));

    // F5: read again; the text stays and positions nothing until it changes.
    consulta.DefineTexto(QStringLiteral("100"));
    EXPECT_EQ(destacado(), 100);
    const auto geracao = consulta.Geracao();
    consulta.AtualizaConsulta();
    EXPECT_NE(consulta.Geracao(), geracao);
    EXPECT_EQ(consulta.Texto(), QStringLiteral("100"));
    // Landing on 5 shows two things: the new row was read, and the kept text "100" was not
    // searched again.
    EXPECT_EQ(destacado(), 5); // the first code
    // "Recarregar Produtos": read again and search.
    consulta.RecarregaProdutos();
    EXPECT_EQ(destacado(), 100);
}

// The generated rows have codes 1001 to 6000 and descriptions ITEM 00001 to ITEM 05000, so a
// product's code is its item number plus 1000.
TEST_F(Consulta, ListaLidaEmPartesPesquisavelEnquantoChega) {
    inst.db().executa(QStringLiteral(R"(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
        INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA,
                             FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_PRECO, COD_GRUPO_FINANC,
                             QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA)
        SELECT 1, 1000 + i, printf('789%010d', i), printf('ITEM %05d', i), 'T', 'UN', 'CX', 1, 1, 3, 0, 0
        FROM n)"));
    std::vector<std::vector<editors::ProdutoConsulta>> partes;
    const std::vector<editors::ProdutoConsulta> todos =
        editors::LeProdutos(inst.db(), false, [&](const std::vector<editors::ProdutoConsulta>& lidos) {
            partes.push_back(lidos);
        });
    // 5000 generated rows plus the four active ones from SetUp; the inactive product is left out.
    ASSERT_EQ(todos.size(), 5004u);
    // The callback gets the first 4096 rows once; the complete list comes only as the return
    // value.
    ASSERT_EQ(partes.size(), 1u);
    ASSERT_EQ(partes[0].size(), 4096u);
    EXPECT_EQ(partes[0].back().COD_PROD, todos[4095].COD_PROD); // the first rows read

    // The first part is searched as it comes; the text typed meanwhile holds when the whole list arrives.
    consulta.AbreNavegacao(false);
    // Passing false leaves the reading to the caller, and the lookup reports that it still needs a
    // list.
    EXPECT_TRUE(consulta.PrecisaLer());
    editors::ListaProdutos parte;
    parte.Define(partes[0]);
    // The second argument says whether the list is complete. A partial one can be searched but
    // still leaves the lookup waiting for the rest.
    consulta.DefineLista(std::move(parte), false, consulta.LojaConectada());
    consulta.DefineModo(ModoPesquisa::QualquerParte);
    consulta.DefineTexto(QStringLiteral("item 049"));
    EXPECT_TRUE(consulta.Visiveis().empty()); // ITEM 04900 to 04999 are not read yet
    EXPECT_TRUE(consulta.PrecisaLer());
    editors::ListaProdutos lista;
    lista.Define(todos);
    consulta.DefineLista(std::move(lista), true, consulta.LojaConectada());
    EXPECT_FALSE(consulta.PrecisaLer());
    EXPECT_EQ(consulta.Visiveis().size(), 100u);
    // ITEM 04900 is the first of the 100 matches. The filter typed over the partial list was
    // applied again without another call to DefineTexto.
    EXPECT_EQ(destacado(), 5900);
}

TEST_F(Consulta, SetasPaginasERodaNaoPassamDasPontas) {
    consulta.AbreNavegacao();
    consulta.Anterior();
    EXPECT_EQ(consulta.Atual(), 0);
    consulta.Proximo();
    EXPECT_EQ(destacado(), 7);
    // The first argument gives the direction, negative for down, and the second the number of
    // rows. Ten rows from position 1 would pass the end, so it stops at position 3.
    consulta.Roda(-120, 10); // down a page: the last
    EXPECT_EQ(destacado(), 125);
    consulta.Proximo();
    EXPECT_EQ(destacado(), 125);
    consulta.Roda(120, 2);
    EXPECT_EQ(destacado(), 7);
    consulta.Roda(0, 1); // no delta counts as down
    EXPECT_EQ(destacado(), 300);
    // A position outside the list is ignored, not clamped: clamping 99 would highlight 125.
    consulta.DefineAtual(99);
    EXPECT_EQ(destacado(), 300);
    consulta.DefineAtual(0);
    EXPECT_EQ(destacado(), 100);
}

// Several stores: showing the window after another store was connected reads that store's products.
TEST(ConsultaLojas, AtivarAposTrocarDeLojaLeOsProdutosDela) {
    teste::InstalacaoTeste inst;
    inst.adicionaLoja(1, QStringLiteral("Loja1"), QStringLiteral("11222333000181"), QStringLiteral("MATRIZ"),
                      true);
    inst.adicionaLoja(2, QStringLiteral("Loja2"), QStringLiteral("11222333000262"), QStringLiteral("FILIAL"),
                      false);
    // Each store has its own database, so the same store code 1 in both rows does not clash.
    InsereProduto(*inst.abre(QStringLiteral("Loja1")), 1, QStringLiteral("1"), QStringLiteral("DA MATRIZ"));
    InsereProduto(*inst.abre(QStringLiteral("Loja2")), 2, QStringLiteral("2"), QStringLiteral("DA FILIAL"));
    common::TConfigSistema config;
    common::TAplicacao app = teste::AplicacaoEm(inst.programa.caminho());
    // Declared before dm, which keeps a pointer to it, so that it is destroyed after dm.
    common::InteracaoColetora interacao;
    data::TDMDados dm(config, app);
    dm.Interacao = &interacao;
    ASSERT_TRUE(data::InicializaConexoes(dm).conectado);
    ASSERT_TRUE(config.MultiEmpresa);

    ConsultaProdutos consulta(dm);
    consulta.AbreNavegacao();
    ASSERT_EQ(consulta.Produtos().size(), 1u);
    EXPECT_EQ(consulta.Produtos()[0].DESCRICAO, QStringLiteral("DA MATRIZ"));
    const auto geracao = consulta.Geracao();
    // The connected store has not changed, so nothing is read and the generation stays the same.
    consulta.Ativa();
    EXPECT_EQ(consulta.Geracao(), geracao);

    ASSERT_TRUE(dm.ConectaBanco(*config.Empresas->Empresas[1]));
    consulta.Ativa();
    ASSERT_EQ(consulta.Produtos().size(), 1u);
    EXPECT_EQ(consulta.Produtos()[0].DESCRICAO, QStringLiteral("DA FILIAL"));

    // A list read elsewhere counts for the store it was read from, not the one connected when it arrives.
    const QString filial = consulta.LojaConectada();
    ASSERT_TRUE(dm.ConectaBanco(*config.Empresas->Empresas[0]));
    ASSERT_NE(consulta.LojaConectada(), filial);
    // Complete but from the other store, so it does not satisfy the need to read.
    consulta.DefineLista(editors::ListaProdutos{}, true, filial);
    EXPECT_TRUE(consulta.PrecisaLer());
    // An empty list from the connected store counts as read; otherwise a store without products
    // would be read over and over.
    consulta.DefineLista(editors::ListaProdutos{}, true, consulta.LojaConectada());
    EXPECT_FALSE(consulta.PrecisaLer());
}
