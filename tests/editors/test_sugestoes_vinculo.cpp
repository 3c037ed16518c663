/*
 * Checks how the suggester ranks store products for an unlinked invoice item and which reason,
 * confidence and factor it attaches to them. Its evidence comes from products and links, handed
 * over by Define or read from a database by Carrega, and from the supplier's posted items, passed
 * to Sugere as history. The fixture tests build that data in memory so that a case can isolate one
 * kind of evidence. The store test takes the same path on an installed database, from the invoice
 * XML through SugereDocumento to AceitaSugestao. Most reason texts are compared word for word, so
 * the wording is part of what is tested.
 */
#include "instalacao_teste.h"

#include "editors/sugestoes_vinculo.h"
#include "entry/documento_entrada.h"
#include "nfe/digitos.h"

#include <gtest/gtest.h>

using namespace tarvix;
using editors::DescricaoProduto;
using editors::ItemSugestao;
using editors::Sugestao;
using editors::SugestoesVinculo;

namespace {

// Completes a GTIN body with its computed check digit, so that a constant can be written by its
// body alone. For 789100000101 the digits weigh 1 and 3 in turn from the left and add up to 49;
// the digit that completes the ten is 1, which gives 7891000001011.
QString Gtin(const QString& corpo) {
    return corpo + QString::number(nfe::DigitoGtin(corpo));
}

const QString FornA = QStringLiteral("11111111000191");
const QString FornB = QStringLiteral("22222222000191");
const QString ArrozCinco = QStringLiteral("7891234567895");
const QString ArrozUm = Gtin(QStringLiteral("789100000101"));
// Thirteen digits plus the check digit make a GTIN-14: a 1 in front of the beans' unit body
// 789100000102. The extra digit changes the sum, so the box ends in 5 and the unit in 8, and
// dropping the first digit of the box code does not yield the unit's barcode.
const QString FeijaoCaixa = Gtin(QStringLiteral("1789100000102"));
const QString OleoDeB = Gtin(QStringLiteral("789100000104"));
// Its check digit is right, but no product or link of the fixture carries it. An item bearing it
// can therefore be found only through its supplier code.
const QString Desconhecido = Gtin(QStringLiteral("789100000106"));

// A small store: two rice sizes, beans with a box barcode, coffee under an internal code, oil without a
// barcode, and soap whose barcode was typed as "SEM GTIN". Supplier B linked the oil's GTIN and its own
// code "1001" (the coffee); supplier A linked "A-77" in another store and "A-10" here. A's posted entries
// hold the beans under "A-20" and the oil under "A-30".
struct Sugestoes : ::testing::Test {
    SugestoesVinculo s;
    // Supplier code, description, product and entry number of posted items. The entry number ends
    // up in the reason text, as in "na entrada 55". Define does not receive these rows: a test
    // passes them to Sugere, and a call without them works with no history.
    std::vector<editors::ItemHistorico> historico = {
        {QStringLiteral("A-20"), {}, QStringLiteral("FEIJAO CARIOCA KICALDO 1KG"), 200, 55},
        {QStringLiteral("A-30"), {}, QStringLiteral("OLEO SOJA LIZA PET 900 ML"), 400, 56},
    };

    void SetUp() override {
        // The factor tells how many sale units one purchase unit holds: 6 for the 5 kg rice means
        // a bale "FD" of six "UN".
        auto produto = [](int cod, const QString& barras, const QString& descricao, const char* ncm,
                          const char* compra, double fator) {
            editors::ProdutoSugestao p;
            p.COD_PROD = cod;
            p.CODIGO_BARRAS = barras;
            p.DESCRICAO = descricao;
            p.COD_NCM = QString::fromLatin1(ncm);
            p.FLG_UNIDADE_VENDA = QStringLiteral("UN");
            p.FLG_UNIDADE_COMPRA = QString::fromLatin1(compra);
            p.VLR_FATOR_CONV_COMPRA = fator;
            return p;
        };
        std::vector<editors::ProdutoSugestao> produtos = {
            produto(100, ArrozCinco, QStringLiteral("ARROZ TIPO 1 CAMIL 5KG"), "10063021", "FD", 6),
            produto(101, ArrozUm, QStringLiteral("ARROZ TIPO 1 CAMIL 1KG"), "10063021", "FD", 10),
            produto(200, Gtin(QStringLiteral("789100000102")), QStringLiteral("FEIJAO CARIOCA KICALDO 1KG"),
                    "07133399", "FD", 10),
            produto(300, QStringLiteral("20000103"), QStringLiteral("CAFE TORRADO PILAO 500G"), "09012100",
                    "CX", 12),
            produto(400, {}, QStringLiteral("OLEO DE SOJA LIZA 900ML"), "15079011", "CX", 20),
            produto(500, QStringLiteral("SEM GTIN"), QStringLiteral("SABAO EM PO OMO 1KG"), "34022000", "CX",
                    24),
        };
        // The index relies on the order of the list above, where position 2 is product 200. A
        // product inserted before it would receive the box barcode instead.
        produtos[2].BARRAS_EMBALAGEM = FeijaoCaixa;
        // Code, supplier, product, unit, factor and store name, where an empty name stands for the
        // current store. The oil's link is the one with a unit and a factor, and its 12 differs
        // from the product's own 20, so the factor test can tell which of the two was used.
        std::vector<editors::VinculoConhecido> vinculos = {
            {OleoDeB, FornB, 400, QStringLiteral("CX"), 12, {}},
            {QStringLiteral("A-77"), FornA, 300, {}, 0, QStringLiteral("FILIAL JARDIM")},
            {QStringLiteral("A-10"), FornA, 101, {}, 0, {}},
            {QStringLiteral("1001"), FornB, 300, {}, 0, {}},
            {QStringLiteral("SEM GTIN"), FornB, 500, {}, 0, {}},
        };
        s.Define(std::move(produtos), std::move(vinculos),
                 {{FornA, QStringLiteral("DISTRIBUIDORA ALFA")}, {FornB, QStringLiteral("ATACADO BETA")}});
    }

    // The taxable GTIN is not among the parameters; the tests that need it set eanTrib on the
    // returned item.
    static ItemSugestao Item(const QString& ean, const QString& codigo, const QString& descricao,
                             const QString& ncm = {}, const QString& unidade = {}) {
        ItemSugestao i;
        i.ean = ean;
        i.codigo = codigo;
        i.descricao = descricao;
        i.ncm = ncm;
        i.unidade = unidade;
        return i;
    }
};

} // namespace

TEST(DescricaoProduto, TamanhosEEmbalagensNumaGrafiaSo) {
    // Sizes are brought to grams or millilitres, so 0,5KG and 500GR both become 500G and 1,5L
    // becomes 1500ML. A pack count written as "CX 12", "C/12" or "12X500ML" becomes a word of its
    // own, X12, apart from the size. Accents and the connecting words "DE" and "E" go away, but
    // the lone 1 of "TIPO 1" stays because it tells products apart.
    struct Caso {
        const char* descricao;
        const char* medida;
        const char* embalagem;
        const char* palavras; // separated by blanks
    } casos[] = {
        {"Café Pilão 500 g", "500G", "", "CAFE PILAO 500G"},
        {"CAFE PILAO 500GR", "500G", "", "CAFE PILAO 500G"},
        {"CAFE PILAO 0,5KG", "500G", "", "CAFE PILAO 500G"},
        {"REFRIG COLA 1,5L", "1500ML", "", "REFRIG COLA 1500ML"},
        {"REFRIG COLA 1500 ML", "1500ML", "", "REFRIG COLA 1500ML"},
        {"AGUA MINERAL CX 12", "", "X12", "AGUA MINERAL X12"},
        {"AGUA MINERAL C/12 500ML", "500ML", "X12", "AGUA MINERAL X12 500ML"},
        {"AGUA MINERAL 12X500ML", "500ML", "X12", "AGUA MINERAL X12 500ML"},
        {"OLEO DE SOJA E MILHO", "", "", "OLEO SOJA MILHO"},
        {"ARROZ TIPO 1", "", "", "ARROZ TIPO 1"},
    };
    for (const Caso& c : casos) {
        // The inputs hold accented letters in UTF-8, while the expected texts are plain ASCII and
        // can be read as Latin-1.
        const DescricaoProduto d = DescricaoProduto::De(QString::fromUtf8(c.descricao));
        EXPECT_EQ(d.medida, QLatin1String(c.medida)) << c.descricao;
        EXPECT_EQ(d.embalagem, QLatin1String(c.embalagem)) << c.descricao;
        // Joining the words compares their order as well as their content: X12 has to stand before
        // 500ML, as it did in the description.
        EXPECT_EQ(d.palavras.join(QLatin1Char(' ')), QLatin1String(c.palavras)) << c.descricao;
    }
}

TEST(DescricaoProduto, SoGtinComDigitoCerto) {
    // A leading zero keeps a code valid because weights are counted from the check digit backwards
    // and the zero adds nothing to the sum. Fourteen zeros would pass the arithmetic, with sum 0
    // and digit 0, and still have to be refused. The seven-digit code fails on its length, and the
    // last one has thirteen characters but ends in a letter.
    struct Caso {
        QString codigo;
        bool valido;
    } casos[] = {
        {ArrozCinco, true},
        {QStringLiteral("0") + ArrozCinco, true},
        {QStringLiteral("7891234567890"), false}, // wrong check digit
        {QStringLiteral("SEM GTIN"), false},
        {QStringLiteral("20000103"), true},
        {QStringLiteral("2000010"), false},
        {QStringLiteral("00000000000000"), false},
        {FeijaoCaixa, true},
        {QStringLiteral("789123456789A"), false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(editors::GtinValido(c.codigo), c.valido) << qPrintable(c.codigo);
    // Both spellings of one number must share a comparable form, or a product stored with 13
    // digits would not be found by an invoice that pads it to 14.
    EXPECT_EQ(editors::GtinComparavel(ArrozCinco), editors::GtinComparavel(QStringLiteral("0") + ArrozCinco));
}

// "MERCADORIA" resembles no product of the fixture, so the first reason of a case comes from the
// code under test and not from the description. The renamed code is the exception: it needs a real
// description to be recognised.
TEST_F(Sugestoes, CadaMotivoSozinho) {
    // With no usable GTIN in the main field and a code unknown to links and history, the taxable
    // GTIN set below is the sole evidence.
    ItemSugestao tributavel =
        Item(QStringLiteral("SEM GTIN"), QStringLiteral("A-1"), QStringLiteral("MERCADORIA"));
    tributavel.eanTrib = ArrozUm;
    // The oil's GTIN appears twice to show that the sender decides the wording: from A it is
    // another supplier's link, from B it is B's own. A-31 is in neither links nor history; it
    // reaches product 400 because its description, once accents and spacing are levelled, equals
    // that of A-30.
    struct Caso {
        const char* nome;
        QString cnpj;
        ItemSugestao item;
        int produto;
        QString motivo;
    } casos[] = {
        {"GTIN do produto", FornA, Item(ArrozCinco, QStringLiteral("A-1"), QStringLiteral("MERCADORIA")), 100,
         QStringLiteral("mesmo GTIN ") + ArrozCinco},
        {"GTIN-14 com zero na frente", FornA,
         Item(QStringLiteral("0") + ArrozCinco, QStringLiteral("A-1"), QStringLiteral("MERCADORIA")), 100,
         QStringLiteral("mesmo GTIN 0") + ArrozCinco},
        {"GTIN da caixa", FornA, Item(FeijaoCaixa, QStringLiteral("A-1"), QStringLiteral("MERCADORIA")), 200,
         QStringLiteral("mesmo GTIN %1 (embalagem)").arg(FeijaoCaixa)},
        {"GTIN tributável", FornA, tributavel, 101, QStringLiteral("mesmo GTIN tributável ") + ArrozUm},
        {"GTIN vinculado por outro fornecedor", FornA,
         Item(OleoDeB, QStringLiteral("A-1"), QStringLiteral("MERCADORIA")), 400,
         QStringLiteral("vinculado pelo fornecedor ATACADO BETA")},
        {"o mesmo GTIN pelo fornecedor que o vinculou", FornB,
         Item(OleoDeB, QStringLiteral("B-9"), QStringLiteral("MERCADORIA")), 400,
         QStringLiteral("vinculado por este fornecedor pelo código ") + OleoDeB},
        {"código vinculado em outra loja", FornA,
         Item({}, QStringLiteral("A-77"), QStringLiteral("MERCADORIA")), 300,
         QStringLiteral("vinculado por este fornecedor pelo código A-77 na loja FILIAL JARDIM")},
        {"vínculo pelo outro código do item", FornA,
         Item(Desconhecido, QStringLiteral("A-10"), QStringLiteral("MERCADORIA")), 101,
         QStringLiteral("vinculado por este fornecedor pelo código A-10")},
        {"código lançado antes", FornA, Item({}, QStringLiteral("A-20"), QStringLiteral("MERCADORIA")), 200,
         QStringLiteral("lançado com este código na entrada 55")},
        {"código renomeado com a mesma descrição", FornA,
         Item({}, QStringLiteral("A-31"), QStringLiteral("Óleo Soja Liza PET 900ml")), 400,
         QStringLiteral("código novo do fornecedor: antes A-30, mesma descrição")},
    };
    for (const Caso& c : casos) {
        const std::vector<Sugestao> r = s.Sugere(c.cnpj, c.item, historico);
        ASSERT_FALSE(r.empty()) << c.nome;
        EXPECT_EQ(r[0].produto, c.produto) << c.nome;
        ASSERT_FALSE(r[0].motivos.isEmpty()) << c.nome;
        EXPECT_EQ(r[0].motivos[0], c.motivo) << c.nome;
        // Evidence by code, or by an old code with the same description, has to give at least
        // 0.85, even with a description that says nothing.
        EXPECT_GE(r[0].confianca, 0.85) << c.nome;
    }
}

// "SEM GTIN" is stored as the barcode of product 500 and as the code of a link of supplier B, and
// the item repeats it in its three code fields. A plain text comparison would match in several
// ways, so the empty result shows that the placeholder is not taken for a code.
TEST_F(Sugestoes, SemGtinEDigitoErradoNuncaAcham) {
    ItemSugestao semGtin =
        Item(QStringLiteral("SEM GTIN"), QStringLiteral("SEM GTIN"), QStringLiteral("MERCADORIA"));
    semGtin.eanTrib = QStringLiteral("SEM GTIN");
    // The rice's barcode with another last digit, as a mistyped or made-up code.
    const ItemSugestao digitoErrado =
        Item(QStringLiteral("7891234567890"), QStringLiteral("A-1"), QStringLiteral("MERCADORIA"));
    // Both suppliers are tried because B owns the "SEM GTIN" link, while for A it would count as
    // another supplier's.
    for (const QString& cnpj : {FornA, FornB}) {
        EXPECT_TRUE(s.Sugere(cnpj, semGtin, historico).empty()) << qPrintable(cnpj);
        EXPECT_TRUE(s.Sugere(cnpj, digitoErrado, historico).empty()) << qPrintable(cnpj);
    }
}

TEST_F(Sugestoes, DescricaoParecidaComONcm) {
    // "T1" and "5 KG" are other spellings of the product's "TIPO 1" and "5KG". A-99 is in no link
    // and no history is passed, so description and NCM decide alone.
    const ItemSugestao mesmoNcm =
        Item({}, QStringLiteral("A-99"), QStringLiteral("ARROZ CAMIL T1 5 KG"), QStringLiteral("10063021"));
    const std::vector<Sugestao> r = s.Sugere(FornA, mesmoNcm);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].produto, 100);
    // The other size, alike in every word, comes after if at all.
    for (size_t k = 1; k < r.size(); ++k)
        EXPECT_LT(r[k].confianca, r[0].confianca);
    // The percentage in the middle depends on the similarity measure, so only the text around it
    // is fixed.
    EXPECT_TRUE(r[0].motivo().startsWith(QStringLiteral("descrição "))) << qPrintable(r[0].motivo());
    EXPECT_TRUE(r[0].motivo().endsWith(QStringLiteral(" % parecida, mesmo NCM")))
        << qPrintable(r[0].motivo());

    // The same item with an NCM that no product has: the rice is still suggested, but with less
    // confidence and with the difference spelled out in the reason.
    ItemSugestao outroNcm = mesmoNcm;
    outroNcm.ncm = QStringLiteral("99999999");
    const std::vector<Sugestao> o = s.Sugere(FornA, outroNcm);
    ASSERT_FALSE(o.empty());
    EXPECT_EQ(o[0].produto, 100);
    EXPECT_TRUE(o[0].motivo().endsWith(QStringLiteral(", NCM diferente"))) << qPrintable(o[0].motivo());
    EXPECT_LT(o[0].confianca, r[0].confianca);

    // Nothing alike, nothing suggested.
    EXPECT_TRUE(
        s.Sugere(FornA, Item({}, QStringLiteral("A-98"), QStringLiteral("PARAFUSO SEXTAVADO"))).empty());
}

// A supplier code has meaning within that supplier's own numbering. The same number linked by
// someone else is kept as a weak hint and must rank below a description and NCM that agree.
TEST_F(Sugestoes, CodigoDeOutroFornecedorNaoPassaADescricao) {
    // B's code 1001 is the coffee; A's 1001 is beans, and the description says so.
    const std::vector<Sugestao> r =
        s.Sugere(FornA, Item({}, QStringLiteral("1001"), QStringLiteral("FEIJAO CARIOCA KICALDO 1 KG"),
                             QStringLiteral("07133399")));
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].produto, 200);
    // The coffee is looked up by product because its exact position is not part of the rule. The
    // check against end() must come before the iterator is used.
    auto cafe = std::find_if(r.begin(), r.end(), [](const Sugestao& x) { return x.produto == 300; });
    ASSERT_NE(cafe, r.end());
    // The whole text is compared, so the coffee must carry this reason and no other.
    EXPECT_EQ(cafe->motivo(), QStringLiteral("código 1001 vinculado pelo fornecedor ATACADO BETA"));
}

TEST_F(Sugestoes, NoMaximoTresDoMelhorAoPior) {
    const std::vector<Sugestao> r =
        s.Sugere(FornA, Item(ArrozCinco, QStringLiteral("A-1"), QStringLiteral("ARROZ TIPO 1 CAMIL 1KG"),
                             QStringLiteral("10063021")));
    // Product 100 comes in by its GTIN and 101 by its description; the others resemble the item
    // too little to be listed.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].produto, 100); // the GTIN outweighs a description naming the other size
    EXPECT_EQ(r[1].produto, 101);
    // "ARROZ" is part of both rice descriptions, so the last argument, the limit on the number of
    // suggestions, has something to cut.
    const std::vector<Sugestao> um =
        s.Sugere(FornA, Item({}, QStringLiteral("A-99"), QStringLiteral("ARROZ")), {}, 1);
    EXPECT_LE(um.size(), 1u);
}

TEST_F(Sugestoes, FatorDaUnidadeOuDoVinculo) {
    // The factor converts the invoiced unit into sale units. "FD" is the rice's purchase unit and
    // gives 6; "un" matches the sale unit whatever its case and gives 1; "CX" is neither, so the
    // 12 comes from "CX 12" in the description. For the oil, "UN" would give 1 and the product 20,
    // but the link with the same GTIN comes first with 12, although supplier B made it and A sends
    // the invoice.
    struct Caso {
        const char* nome;
        ItemSugestao item;
        double fator;
    } casos[] = {
        {"unidade de compra do produto",
         Item(ArrozCinco, {}, QStringLiteral("MERCADORIA"), {}, QStringLiteral("FD")), 6},
        {"unidade de venda", Item(ArrozCinco, {}, QStringLiteral("MERCADORIA"), {}, QStringLiteral("un")), 1},
        {"caixa da descrição",
         Item(ArrozCinco, {}, QStringLiteral("MERCADORIA CX 12"), {}, QStringLiteral("CX")), 12},
        {"sem unidade: o do produto", Item(ArrozCinco, {}, QStringLiteral("MERCADORIA")), 6},
        {"o do vínculo do mesmo GTIN",
         Item(OleoDeB, {}, QStringLiteral("MERCADORIA"), {}, QStringLiteral("UN")), 12},
    };
    for (const Caso& c : casos) {
        const std::vector<Sugestao> r = s.Sugere(FornA, c.item);
        ASSERT_FALSE(r.empty()) << c.nome;
        EXPECT_DOUBLE_EQ(r[0].fator, c.fator) << c.nome;
    }
}

// On a store: the products and links read, the supplier's history from its posted entries and their
// invoices, and an accepted suggestion linking the item as the product search does.
TEST(SugestoesNaLoja, HistoricoDoFornecedorEAceite) {
    teste::Instalacao inst;
    // Product 201 is inactive and has almost the same description as 200, so it would compete for
    // the beans if loading did not leave it out.
    inst.db().executa(QStringLiteral(R"(
        INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA,
                             FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, COD_NCM, COD_GRUPO_FINANC,
                             QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA)
        VALUES (1, 100, '7891234567895', 'ARROZ TIPO 1 CAMIL 5KG', 'T', 'UN', 'FD', 6, '10063021', 3, 0, 0),
               (1, 200, '7891000001028', 'FEIJAO CARIOCA KICALDO 1KG', 'T', 'UN', 'FD', 10, '07133399', 3, 0, 0),
               (1, 201, '7891000001035', 'FEIJAO CARIOCA KICALDO 1KG ANTIGO', 'F', 'UN', 'FD', 10, '07133399', 3, 0,
                0))"));
    auto doc = inst.documento();
    teste::ItemTeste feijao;
    feijao.ean = QStringLiteral("SEM GTIN");
    feijao.codigo = QStringLiteral("A-21");
    feijao.descricao = QStringLiteral("FEIJAO CARIOCA KICALDO 1KG");
    teste::ItemTeste arroz;
    arroz.codigo = QStringLiteral("A-5");
    arroz.descricao = QStringLiteral("ARROZ CAMIL TIPO 1 5 KG");
    arroz.ncm = QStringLiteral("10063021");
    arroz.unidade = QStringLiteral("UN");
    ASSERT_TRUE(doc->GravaXml(inst.nota(60, {feijao, arroz})));
    ASSERT_EQ(doc->Estado.QtdeItensSemVinculo, 2);
    // The history is searched by supplier number and the earlier entry below is stored under it,
    // so the invoice has to have found its supplier first.
    ASSERT_GT(doc->cdsNota.COD_FORN, 0);

    // An earlier invoice of the supplier, posted, had the beans under the old code.
    teste::ItemTeste antigo = feijao;
    antigo.codigo = QStringLiteral("A-20");
    const nfe::TNFe anterior = inst.nota(59, {antigo});
    // The old supplier code and description are in the invoice XML, kept in the NF-e database,
    // while the product is in the entry's item row. The history needs both halves: the access key
    // joins the invoice to entry 77, and its item 1 gives product 200.
    inst.dm->ConexaoNFE.executa(
        QStringLiteral("INSERT INTO xml_documento (chave_nfe, documento_xml) VALUES (?, ?)"),
        data::Valores{anterior.Chave, anterior.TextoXml});
    inst.db().executa(QStringLiteral(R"(
        INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, COD_FORN, DOCUMENTO_NF, VLR_TOTAL,
                                     CHAVE_NFE)
        VALUES (1, 77, '2026-11-10', ?, '59', 0, ?))"),
                      data::Valores{doc->cdsNota.COD_FORN, teste::ChaveTeste(59)});
    inst.db().executa(QStringLiteral("INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, "
                                     "COD_PROD, QUANTIDADE) VALUES (1, 77, 1, 200, 1)"));

    // One posted item gives one row. Invoice 60 is loaded but not posted, so its items do not
    // count as history.
    ASSERT_EQ(SugestoesVinculo::Historico(*inst.dm, doc->cdsNota.COD_FORN).size(), 1u);
    SugestoesVinculo s;
    s.Carrega(*inst.dm);
    EXPECT_EQ(s.Quantidade(), 2); // the inactive one is never suggested
    // The results follow the order of the invoice items: beans first, then rice.
    const std::vector<editors::SugestoesItem> r = s.SugereDocumento(*doc);
    ASSERT_EQ(r.size(), 2u);
    ASSERT_FALSE(r[0].sugestoes.empty());
    EXPECT_EQ(r[0].item.codigo, QStringLiteral("A-21"));
    EXPECT_EQ(r[0].sugestoes[0].produto, 200);
    EXPECT_EQ(r[0].sugestoes[0].motivos[0],
              QStringLiteral("código novo do fornecedor: antes A-20, mesma descrição"));
    ASSERT_FALSE(r[1].sugestoes.empty());
    EXPECT_EQ(r[1].sugestoes[0].produto, 100);
    EXPECT_DOUBLE_EQ(r[1].sugestoes[0].fator, 1); // invoiced by the unit, not by the bale

    // The 1 is the item's position in the document, counted from zero, so this accepts the rice
    // and leaves the beans unlinked. That is why the count of unlinked items falls from 2 to 1.
    ASSERT_TRUE(editors::AceitaSugestao(*doc, 1, r[1].sugestoes[0]));
    const entry::ItemEntrada& item = doc->cdsItensEnt[1];
    EXPECT_EQ(item.COD_PROD, 100);
    EXPECT_DOUBLE_EQ(item.VLR_FATOR_CONV, 1);
    EXPECT_EQ(doc->Estado.QtdeItensSemVinculo, 1);
    // Accepting also stores the link under the supplier's code A-5, with the invoiced unit and the
    // factor 1 of the suggestion, not the product's 6.
    EXPECT_EQ(inst.vinculos(), QStringList{QStringLiteral("A-5|%1|100|UN|1.0").arg(teste::CnpjFornecedor)});

    // The next invoice of the supplier finds the item by the link, with the factor.
    auto outro = inst.documento();
    ASSERT_TRUE(outro->GravaXml(inst.nota(61, {arroz})));
    EXPECT_EQ(outro->cdsItensEnt[0].COD_PROD, 100);
    EXPECT_DOUBLE_EQ(outro->cdsItensEnt[0].VLR_FATOR_CONV, 1);
}

TEST(SugestoesCopias, UmVinculoCopiadoEmVariasLojasEUmMotivoSo) {
    // The same link of supplier B's code "1001" copied into several stores: one reason naming the stores,
    // as confident as its best copy, never more than the copies together would add up to.
    editors::ProdutoSugestao cafe;
    // The product has no barcode and no NCM, and "MERCADORIA" does not resemble its description,
    // so code 1001 is the only way to it.
    cafe.COD_PROD = 300;
    cafe.DESCRICAO = QStringLiteral("CAFE TORRADO PILAO 500G");
    cafe.FLG_UNIDADE_VENDA = QStringLiteral("UN");
    auto copia = [](const QString& cnpj, const char* loja) {
        return editors::VinculoConhecido{QStringLiteral("1001"), cnpj, 300, {}, 0, QString::fromUtf8(loja)};
    };
    // The wording depends on where the copies are. With one in this store, a single other store is
    // named after "também" and two are merely counted; without one here, the stores are listed
    // after "nas lojas". Two copies from the same store count as one, so the last case names
    // FILIAL JARDIM once.
    struct Caso {
        QString fornecedor; // who sends the invoice
        std::vector<editors::VinculoConhecido> vinculos;
        QString motivo;
    } casos[] = {
        {FornA, {copia(FornB, "")}, QStringLiteral("código 1001 vinculado pelo fornecedor ATACADO BETA")},
        {FornA,
         {copia(FornB, "FILIAL JARDIM"), copia(FornB, "")},
         QStringLiteral("código 1001 vinculado pelo fornecedor ATACADO BETA, também na loja FILIAL JARDIM")},
        {FornA,
         {copia(FornB, "FILIAL JARDIM"), copia(FornB, "FILIAL CENTRO")},
         QStringLiteral(
             "código 1001 vinculado pelo fornecedor ATACADO BETA nas lojas FILIAL JARDIM, FILIAL CENTRO")},
        {FornA,
         {copia(FornB, ""), copia(FornB, "FILIAL JARDIM"), copia(FornB, "FILIAL CENTRO")},
         QStringLiteral("código 1001 vinculado pelo fornecedor ATACADO BETA, também em 2 outras lojas")},
        {FornB,
         {copia(FornB, "FILIAL JARDIM"), copia(FornB, "FILIAL JARDIM")},
         QStringLiteral("vinculado por este fornecedor pelo código 1001 na loja FILIAL JARDIM")},
    };
    // A negative value means that no confidence has been noted yet. The first case, with a single
    // copy, sets the measure for the later ones.
    double confiancaDeUma = -1;
    for (const Caso& c : casos) {
        SugestoesVinculo s;
        s.Define({cafe}, c.vinculos, {{FornB, QStringLiteral("ATACADO BETA")}});
        ItemSugestao item;
        item.codigo = QStringLiteral("1001");
        item.descricao = QStringLiteral("MERCADORIA");
        const std::vector<Sugestao> r = s.Sugere(c.fornecedor, item);
        ASSERT_EQ(r.size(), 1u) << qPrintable(c.motivo);
        ASSERT_EQ(r[0].motivos.size(), 1) << qPrintable(r[0].motivo());
        EXPECT_EQ(r[0].motivos[0], c.motivo);
        // In B's own case the link belongs to the sender, which is another kind of evidence, so
        // its confidence is not held against that of A's cases.
        if (c.fornecedor != FornA) continue;
        if (confiancaDeUma < 0) confiancaDeUma = r[0].confianca;
        EXPECT_DOUBLE_EQ(r[0].confianca, confiancaDeUma) << qPrintable(c.motivo);
    }
}
