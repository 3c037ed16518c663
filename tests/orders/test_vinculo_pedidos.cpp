/*
 * Checks how invoices are matched with purchase orders, from a single item up to the linking
 * window. The lower tests give invoice items and order lines to ValidaItens, which writes a status
 * and factor into each item and returns the status of the whole invoice. The upper ones store
 * invoices and orders in a test shop, then drive VinculoPedidos by searching, focusing, marking
 * and saving, with prepared answers to its questions. All share the products and supplier links of
 * the fixture, whose factors explain the expected quantities.
 */
#include "loja_pedidos.h"
#include "orders/situacao_nota.h"
#include "orders/vinculo_pedidos.h"

#include <algorithm>

using namespace tarvix;
using namespace tarvix::orders;
using teste::CnpjFornecedor;

namespace {

const QString Ean1 = QStringLiteral("7891000000011"); // P1, factor 1
const QString Ean2 = QStringLiteral("7891000000028"); // P2, factor 12, package barcode Dun2
const QString Dun2 = QStringLiteral("17891000000025");
const QString Ean3 = QStringLiteral("7891000000035"); // P3, factor 6, the supplier's link says 12
const QString Ean4 = QStringLiteral("7891000000042"); // P4, no factor anywhere
const QString Ean6 = QStringLiteral("7891000000066"); // P6, factor 1, another supplier's link says 24
const QString Ean7 = QStringLiteral("7891000000073"); // P7, factor 3, the supplier's link says 0
const QString OutroCnpj = QStringLiteral("99888777000166");

class Pedidos : public ::testing::Test {
protected:
    // Each product stands for one way of finding the factor. A positive factor on the supplier's
    // own link wins; otherwise the product's factor is used. Changing a number here changes the
    // expected results in the tests below.
    void SetUp() override {
        loja.produto(1, Ean1);
        loja.produto(2, Ean2, QStringLiteral("UN"), 12);
        // Makes the package barcode lead to product 2, so 2 packages count as 2 x 12 = 24 units.
        loja.embalagem(2, Dun2);
        loja.produto(3, Ean3, QStringLiteral("UN"), 6);
        // The link's 12 must win over the product's 6: 12 boxes then make 144 units, not 72.
        loja.vinculo(Ean3, 3, 12);
        loja.produto(4, Ean4, QStringLiteral("UN"), 0);
        // The link identifies the product but gives no usable factor, and neither does the
        // product, so the factor ends as 0.
        loja.vinculo(Ean4, 4, -1);
        // Goods without barcode, known by the supplier's code, linked under the punctuated CNPJ.
        loja.produto(5, QString(), QStringLiteral("UN"), 2);
        loja.vinculo(QStringLiteral("ABC-5"), 5, -1, teste::CpfFornecedorPontuado);
        loja.produto(6, Ean6);
        // Belongs to the other supplier. If it were applied, 3 units would count as 72 instead of
        // 3.
        loja.vinculo(Ean6, 6, 24, OutroCnpj);
        loja.produto(7, Ean7, QStringLiteral("UN"), 3);
        // A zero factor must not be multiplied in: the product's 3 applies and 4 boxes make 12
        // units.
        loja.vinculo(Ean7, 7, 0);
        loja.fornecedor(1, teste::CpfFornecedorPontuado, QStringLiteral("BEBIDAS EXEMPLO"));
        loja.fornecedor(2, QStringLiteral("99888777000166"), QStringLiteral("OUTRO FORNECEDOR"));
    }

    // The default code "X" matches no link in SetUp, so unless a test gives a code, the product
    // has to be found by its barcode.
    ItemNotaVinculo item(const QString& barras, double qtde, const QString& codigo = QStringLiteral("X")) {
        ItemNotaVinculo i;
        i.codigo_barras = barras;
        i.cod_prod = codigo;
        i.qtde = qtde;
        return i;
    }
    // Builds an order line in memory only; nothing is stored, so the validation tests need no
    // order in the database.
    data::TPedidoItem linha(int produto, double qtde, int pedido = 1) {
        data::TPedidoItem p;
        p.num_ped = pedido;
        p.cod_prod = produto;
        p.qtde_ped = qtde;
        return p;
    }
    // Counts the whole link table unless given another query, so the expected numbers include
    // links made earlier in the same test.
    int pares(const QString& sql = QStringLiteral("SELECT COUNT(*) FROM PEDIDO_COMPRA_VINC_NFE")) {
        return loja.conta(sql);
    }
    // Each window works on the same shop and the same interaction object, so answers set in
    // loja.interacao reach it and its messages can be read there.
    VinculoPedidos janela() { return VinculoPedidos(*loja.dm, loja.interacao); }
    // The window's methods take positions, not keys. A search rebuilds the lists, so the position
    // has to be looked up again after each one; -1 means the invoice is not listed.
    static int indiceNota(const VinculoPedidos& v, const QString& chave) {
        for (int i = 0; i < int(v.cdsNotas.size()); ++i)
            if (v.cdsNotas[size_t(i)].chnfe == chave) return i;
        return -1;
    }
    static int indicePedido(const VinculoPedidos& v, int numero) {
        for (int i = 0; i < int(v.cdsPedidos.size()); ++i)
            if (v.cdsPedidos[size_t(i)].num_ped == numero) return i;
        return -1;
    }
    // Turns positions in cdsPedidos into order numbers, keeping their order, so the expected lists
    // can be written as plain numbers.
    static std::vector<int> numeros(const VinculoPedidos& v, const std::vector<int>& indices) {
        std::vector<int> r;
        for (int i : indices)
            r.push_back(v.cdsPedidos[size_t(i)].num_ped);
        return r;
    }

    teste::LojaPedidos loja;
};

} // namespace

// An item matches when its quantity times the factor comes within 0.03 of the ordered quantity.
// Twelve boxes of 12 give 144: an order of 143.98 is off by 0.02 and passes, one of 143.97 reaches
// the limit and fails.
TEST_F(Pedidos, QuantidadeDoItemPeloFator) {
    struct Caso {
        const char* nome;
        ItemNotaVinculo item;
        // When a product appears in two lines, the first one counts: lines of 10 and 3 match a
        // delivery of 10, so they are not added up to 13.
        std::vector<data::TPedidoItem> pedido;
        StatusVinculo esperado;
        // Stays 0 both when the item's product is not in the order and when neither link nor
        // product gives a factor.
        double fator;
    } casos[] = {
        {"exato", item(Ean1, 10), {linha(1, 10)}, StatusVinculo::Valido, 1},
        {"caixas de 12 pelo vínculo", item(Ean3, 12), {linha(3, 144)}, StatusVinculo::Valido, 12},
        {"diferença abaixo de 0,03", item(Ean3, 12), {linha(3, 143.98)}, StatusVinculo::Valido, 12},
        {"diferença de 0,03", item(Ean3, 12), {linha(3, 143.97)}, StatusVinculo::Divergente, 12},
        {"entregue a menos", item(Ean1, 10), {linha(1, 12)}, StatusVinculo::Divergente, 1},
        {"entregue a mais", item(Ean1, 10), {linha(1, 8)}, StatusVinculo::Divergente, 1},
        {"produto não pedido", item(Ean1, 10), {linha(2, 10)}, StatusVinculo::NaoVinculado, 0},
        {"sem produto",
         item(QStringLiteral("7890000000000"), 1),
         {linha(1, 1)},
         StatusVinculo::NaoVinculado,
         0},
        {"barras da embalagem", item(Dun2, 2), {linha(2, 24)}, StatusVinculo::Valido, 12},
        {"código do fornecedor, CNPJ pontuado no vínculo",
         item(QStringLiteral("SEM GTIN"), 5, QStringLiteral("ABC-5")),
         {linha(5, 10)},
         StatusVinculo::Valido,
         2},
        {"vínculo de outro fornecedor não conta", item(Ean6, 3), {linha(6, 3)}, StatusVinculo::Valido, 1},
        {"fator 0 no vínculo: o do produto", item(Ean7, 4), {linha(7, 12)}, StatusVinculo::Valido, 3},
        {"nenhum fator: esperado 0", item(Ean4, 5), {linha(4, 0)}, StatusVinculo::Valido, 0},
        {"nenhum fator, pedido de 5", item(Ean4, 5), {linha(4, 5)}, StatusVinculo::Divergente, 0},
        {"primeira linha do produto",
         item(Ean1, 10),
         {linha(1, 10, 7), linha(1, 3, 8)},
         StatusVinculo::Valido,
         1},
    };
    for (const Caso& c : casos) {
        // ValidaItens writes its result into the items, so each case works on its own one-item
        // list, and item and invoice must get the same status.
        std::vector<ItemNotaVinculo> itens{c.item};
        const StatusVinculo nota = ValidaItens(loja.dm->Conexao, CnpjFornecedor, itens, c.pedido, false);
        EXPECT_EQ(itens[0].chk_vinc_valido, c.esperado) << c.nome;
        EXPECT_EQ(nota, c.esperado) << c.nome;
        EXPECT_DOUBLE_EQ(itens[0].fator, c.fator) << c.nome;
    }
}

// The invoice takes the status of its worst item: not ordered beats a wrong quantity, which beats
// a match, whatever the order of the items.
TEST_F(Pedidos, SituacaoDaNotaPeloPiorItem) {
    const std::vector<data::TPedidoItem> pedido{linha(1, 10), linha(2, 24)};
    // Against this order, certo gives 10 x 1 = 10 and matches, errado gives 3 x 12 = 36 instead of
    // 24, and fora is product 3, which has no line.
    const ItemNotaVinculo certo = item(Ean1, 10), errado = item(Ean2, 3), fora = item(Ean3, 1);
    struct Caso {
        const char* nome;
        std::vector<ItemNotaVinculo> itens;
        // When set, checking ends at the first failing item and later items add no letter. That
        // can change the invoice's status: {certo, errado, fora} ends as Divergente because fora
        // is never reached.
        bool para;
        StatusVinculo nota;
        QString letras; // per item
    } casos[] = {
        {"nenhum item", {}, false, StatusVinculo::NaoAvaliado, QString()},
        {"todos certos", {certo, certo}, false, StatusVinculo::Valido, QStringLiteral("TT")},
        {"quantidade errada",
         {certo, errado, certo},
         false,
         StatusVinculo::Divergente,
         QStringLiteral("TFT")},
        {"não pedido vence a quantidade",
         {errado, fora, certo},
         false,
         StatusVinculo::NaoVinculado,
         QStringLiteral("FNT")},
        {"não pedido antes da quantidade",
         {fora, errado},
         false,
         StatusVinculo::NaoVinculado,
         QStringLiteral("NF")},
        {"para na primeira falha",
         {certo, errado, fora},
         true,
         StatusVinculo::Divergente,
         QStringLiteral("TF")},
        {"para no primeiro não pedido",
         {fora, certo},
         true,
         StatusVinculo::NaoVinculado,
         QStringLiteral("N")},
    };
    // Not const, because the statuses are written into the items of the case and read back below.
    for (Caso& c : casos) {
        EXPECT_EQ(ValidaItens(loja.dm->Conexao, CnpjFornecedor, c.itens, pedido, c.para), c.nota) << c.nome;
        QString letras;
        for (const ItemNotaVinculo& i : c.itens)
            letras += LetraStatus(i.chk_vinc_valido);
        EXPECT_EQ(letras, c.letras) << c.nome;
    }
    EXPECT_EQ(DicaNota(StatusVinculo::NaoVinculado), QStringLiteral("A nota possui itens não vinculados."));
    EXPECT_EQ(DicaItem(StatusVinculo::Divergente), QStringLiteral("Quantidade incorreta."));
}

// The automatic link returns true when the pair exists afterwards, not only when it was just
// added. Numbers the shop does not know, or text that is no number, link nothing and raise no
// error.
TEST_F(Pedidos, VinculoAutomaticoPeloPedidoDaNota) {
    loja.pedido(321, 1, 1, 10);
    const QString chave = loja.guardaNota(1, {{Ean1, {}, 10}});
    struct Caso {
        const char* nome;
        QString pedido;
        bool vinculada;
    } casos[] = {
        {"sem pedido na nota", QString(), false},
        {"pedido que a loja não tem", QStringLiteral("999"), false},
        {"pedido que não é número", QStringLiteral("PC-321"), false},
        {"pedido da loja", QStringLiteral("321"), true},
        {"de novo: continua um par", QStringLiteral("321"), true},
    };
    // The order of the cases matters: those that must not link run while the table is empty, and
    // the last repeats the one before it to show that the pair is not stored twice.
    for (const Caso& c : casos) {
        EXPECT_EQ(VinculaPedidoAutomatico(loja.dm->Conexao, c.pedido, chave), c.vinculada) << c.nome;
        EXPECT_EQ(pares(), c.vinculada ? 1 : 0) << c.nome;
    }

    // Through the entry: the order number the invoice names (xPed) links it on loading.
    loja.configuracao(QStringLiteral("ENT_CHK_VINC_AUTOMATICO"), true);
    loja.pedido(322, 1, 1, 10);
    const QString outra = loja.guardaNota(2, {{Ean1, {}, 10}}, QStringLiteral("322"));
    auto doc = loja.documento();
    // The setting and order 322 have to be in place before this call, because the link is made
    // while the invoice is loaded.
    ASSERT_TRUE(doc->GravaXml(loja.modelo(outra)));
    EXPECT_EQ(doc->Estado.Vinculo, entry::SituacaoVinculo::Vinculado);
    // Filtered by order, since the pair for 321 from the cases above is still in the table.
    EXPECT_EQ(pares(QStringLiteral("SELECT COUNT(*) FROM PEDIDO_COMPRA_VINC_NFE WHERE NUM_PED = 322")), 1);
    EXPECT_TRUE(VerificaVinculoPedido(loja.dm->Conexao, outra));
}

// Walks through the window as a user would: search, filter, mark, decline, accept. Saving links
// every marked invoice with every marked order.
TEST_F(Pedidos, MarcarNotasEPedidosGravaCadaParUmaVez) {
    const QString k1 = loja.guardaNota(11, {{Ean1, {}, 10}});
    const QString k2 = loja.guardaNota(12, {{Ean1, {}, 5}});
    for (int p : {101, 102, 103})
        loja.pedido(p, 1, 1, 10);
    // Belongs to supplier 2, so it shows up only once the supplier filter is off.
    loja.pedido(200, 2, 1, 1);
    loja.pedido(300, 1, 1, 1, 90); // recorded before the period

    VinculoPedidos v = janela();
    // Fills the lists; positions looked up before it would find nothing.
    v.Pesquisa();
    ASSERT_EQ(v.cdsNotas.size(), 2u);
    EXPECT_EQ(v.cdsNotas[0].chnfe, k2) << "newest NSU first";
    EXPECT_EQ(numeros(v, v.PedidosVisiveis()), (std::vector<int>{101, 102, 103}))
        << "the focused invoice's supplier, whatever the punctuation of its CNPJ";
    v.FiltrarPorCnpj = false;
    EXPECT_EQ(numeros(v, v.PedidosVisiveis()), (std::vector<int>{101, 102, 103, 200}));

    // Nothing marked: the question, then the notice.
    loja.interacao.respostas = {true};
    EXPECT_FALSE(v.btSalvarClick());
    EXPECT_EQ(loja.interacao.mensagens.last(), QStringLiteral("Nenhuma nota ou pedido foram selecionados."));
    v.MarcaNota(indiceNota(v, k1), true);
    v.MarcaNota(indiceNota(v, k2), true);
    for (int p : {101, 102, 103})
        v.MarcaPedido(indicePedido(v, p), true);
    // Marking loads the details: two invoices with one item each and three orders with one line
    // each.
    EXPECT_EQ(v.cdsNotasItens.size(), 2u);
    EXPECT_EQ(v.cdsPedidosItens.size(), 3u);
    loja.interacao.respostas = {false};
    EXPECT_FALSE(v.btSalvarClick()) << "No records nothing";
    EXPECT_EQ(pares(), 0);

    loja.interacao.respostas = {true};
    EXPECT_TRUE(v.btSalvarClick());
    EXPECT_EQ(loja.interacao.idsPerguntas.last(), common::IdPergunta::VincularPedidos);
    EXPECT_EQ(loja.interacao.perguntas.last(),
              QStringLiteral("Deseja vincular as notas e os pedidos selecionados?"));
    EXPECT_EQ(loja.interacao.mensagens.last(), QStringLiteral("Vínculo realizado com sucesso."));
    // Two invoices times three orders make six pairs.
    EXPECT_EQ(pares(), 6);
    // The search ran again: the linked invoices and orders left the lists, the marks and items with them.
    EXPECT_TRUE(v.cdsNotas.empty());
    EXPECT_EQ(numeros(v, v.PedidosVisiveis()), (std::vector<int>{200}));
    EXPECT_TRUE(v.cdsNotasItens.empty());

    // The same pairs again add nothing; a pair is unique in the table too.
    EXPECT_FALSE(GravaVinculoPedido(loja.dm->Conexao, 101, k1));
    EXPECT_EQ(pares(), 6);
    // Inserts directly, past the check in GravaVinculoPedido, so it is the table itself that must
    // reject the duplicate.
    EXPECT_THROW(loja.db().executa(QStringLiteral("INSERT INTO PEDIDO_COMPRA_VINC_NFE (NUM_PED, CHAVE_NFE) "
                                                  "VALUES (101, ?)"),
                                   {k1}),
                 common::ErroBanco);

    // Linked invoices: the order list follows the focused invoice; nothing can be linked there.
    v.Tipo = TipoNotas::Vinculadas;
    // Setting Tipo is not enough; the lists change only with a new search.
    v.Pesquisa();
    EXPECT_FALSE(v.PodeVincular);
    ASSERT_EQ(v.cdsNotas.size(), 2u);
    v.FocaNota(indiceNota(v, k1));
    EXPECT_EQ(numeros(v, v.PedidosVisiveis()), (std::vector<int>{101, 102, 103}));
}

// A linked invoice is checked against all its orders together. The first has 10 units for order
// 401 and 2 packages of 12 for the 24 of order 402, so neither order alone would cover it. The
// second delivers 9 of 10, and the third adds product 7, which its order lacks.
TEST_F(Pedidos, NotaVinculadaConfereComTodosOsSeusPedidos) {
    // One invoice delivers two orders; another one the wrong quantity; a third an item nobody ordered.
    const QString duas = loja.guardaNota(21, {{Ean1, {}, 10}, {Dun2, {}, 2}});
    const QString errada = loja.guardaNota(22, {{Ean1, {}, 9}});
    const QString fora = loja.guardaNota(23, {{Ean1, {}, 4}, {Ean7, {}, 1}});
    loja.pedido(401, 1, 1, 10);
    loja.pedido(402, 1, 2, 24);
    loja.pedido(403, 1, 1, 10);
    loja.pedido(404, 1, 1, 4);
    // Naming std::pair on the first element gives the list its type, so the others can be plain
    // braces.
    for (auto [pedido, chave] : {std::pair{401, duas}, {402, duas}, {403, errada}, {404, fora}})
        GravaVinculoPedido(loja.dm->Conexao, pedido, chave);

    VinculoPedidos v = janela();
    v.Tipo = TipoNotas::Vinculadas;
    v.Pesquisa();
    ASSERT_EQ(v.cdsNotas.size(), 3u);
    EXPECT_EQ(v.cdsNotas[size_t(indiceNota(v, duas))].chk_vinc_valido, StatusVinculo::Valido);
    EXPECT_EQ(v.cdsNotas[size_t(indiceNota(v, errada))].chk_vinc_valido, StatusVinculo::Divergente);
    EXPECT_EQ(v.cdsNotas[size_t(indiceNota(v, fora))].chk_vinc_valido, StatusVinculo::NaoVinculado);
    // The statuses come from the search itself; items are listed only for marked invoices, and
    // none is marked yet.
    EXPECT_TRUE(v.cdsNotasItens.empty());

    // Opened from the entry for the linked invoice: only it, its orders on the right, no linking.
    VinculoPedidos e = janela();
    e.AbreParaNota(QStringLiteral("loja"), loja.hoje.addDays(-2), duas, true);
    EXPECT_EQ(e.Tipo, TipoNotas::Vinculadas);
    // Opening leaves jaVinculado false and buscarChave empty, although the call was given true and
    // a key.
    EXPECT_FALSE(e.jaVinculado);
    EXPECT_TRUE(e.buscarChave.isEmpty());
    EXPECT_FALSE(e.PodeVincular);
    ASSERT_EQ(e.NotasVisiveis().size(), 1u);
    EXPECT_EQ(e.cdsNotas[size_t(e.NotasVisiveis()[0])].chnfe, duas);
    EXPECT_EQ(numeros(e, e.PedidosVisiveis()), (std::vector<int>{401, 402}));

    // The marked items of the "Itens" page are checked without stopping.
    VinculoPedidos m = janela();
    m.Tipo = TipoNotas::Vinculadas;
    m.Pesquisa();
    // The focus comes before the marks because, with linked invoices, the order list follows the
    // focused one.
    m.FocaNota(indiceNota(m, fora));
    m.MarcaNota(indiceNota(m, fora), true);
    m.MarcaPedido(indicePedido(m, 404), true);
    // Both items get a status, the first because 4 x 1 equals the ordered 4. Stopping early would
    // not show that the rest of an invoice is still judged after a failure.
    m.MostraItensNota();
    ASSERT_EQ(m.cdsNotasItens.size(), 2u);
    EXPECT_EQ(m.cdsNotasItens[0].chk_vinc_valido, StatusVinculo::Valido);
    EXPECT_EQ(m.cdsNotasItens[1].chk_vinc_valido, StatusVinculo::NaoVinculado);
    m.MarcaNota(indiceNota(m, fora), false);
    EXPECT_TRUE(m.cdsNotasItens.empty());
}

// Reading an invoice's items is capped at 200, and reading again into the same list must not go
// past the cap.
TEST_F(Pedidos, NotaDeMaisDe200ItensDaOsPrimeiros200) {
    std::vector<teste::LojaPedidos::ItemNota> itens;
    // Each of the 205 items has its own code, so the last one read, C200, proves that the first
    // 200 were taken in order.
    for (int i = 1; i <= 205; ++i)
        itens.push_back({QString(), QStringLiteral("C%1").arg(i), 1});
    const QString chave = loja.guardaNota(31, itens);
    std::vector<ItemNotaVinculo> lidos;
    AdicionaItensNota(loja.dm->ConexaoNFE, chave, lidos);
    ASSERT_EQ(lidos.size(), 200u);
    EXPECT_EQ(lidos.back().cod_prod, QStringLiteral("C200"));
    // The second read must neither double the list to 400 nor go on with the five items left out.
    AdicionaItensNota(loja.dm->ConexaoNFE, chave, lidos);
    EXPECT_EQ(lidos.size(), 200u) << "an item already listed is not added again";
}
