/*
 * Checks how GravaVincItem stores the link from a supplier's item to a product: which code becomes
 * the key, how code and CNPJ are cleaned, and what is reported. The fixture opens a document on a
 * test store with two products, and links() reads the table back as text to compare. Messages go
 * to the document's MessageLog when bShowMessage is off and otherwise to the installation's
 * interaction object, so the tests look in different places.
 */
#include "instalacao_teste.h"

#include "editors/vinculo_produto.h"
#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using editors::VinculoProduto;

namespace {

struct Vinculo : ::testing::Test {
    teste::Instalacao inst;
    // Must be declared after inst: members are built in order, and the document is made from the
    // installation.
    std::unique_ptr<entry::DocumentoEntrada> doc = inst.documento();

    void SetUp() override {
        inst.produto(1, QStringLiteral("7891000000011"));
        inst.produto(2, QStringLiteral("7891000000022"));
    }
    // The links as rows "COD_FABRICANTE|CNPJ|COD_INTERNO".
    QStringList links() {
        QStringList r;
        data::Query q = inst.db().consulta(QStringLiteral(
            "SELECT COD_FABRICANTE, CNPJ, COD_INTERNO FROM PROD_ENT_NFE ORDER BY COD_FABRICANTE, CNPJ"));
        while (q.next())
            r << q.texto(0) + QLatin1Char('|') + q.texto(1) + QLatin1Char('|') + q.texto(2);
        return r;
    }
};

} // namespace

// A barcode goes before the supplier's code as the key. A barcode of "0" is refused even though X9
// is given, so there is no falling back to the supplier's code. Blanks count as empty, and product
// 0 gets the same message as a missing code.
TEST_F(Vinculo, GravaPeloCodigoDeBarrasOuPeloCodigoDoFornecedor) {
    const QString pontuado = QStringLiteral("44.555.666/0001-77");
    struct Caso {
        const char* nome;
        QString barras, codigoForn;
        int produto;
        bool gravado;
        QString mensagem;
        QStringList links;
    } casos[] = {
        {"sem código de barras: o código do fornecedor",
         {},
         QStringLiteral("AB,12'3"),
         1,
         true,
         QStringLiteral("Produto vinculado com sucesso!"),
         {QStringLiteral("AB123|44555666000177|1")}},
        {"código de barras",
         QStringLiteral("7891000000022"),
         QStringLiteral("X9"),
         2,
         true,
         QStringLiteral("Produto vinculado com sucesso!"),
         {QStringLiteral("7891000000022|44555666000177|2")}},
        {"código zero",
         QStringLiteral("0"),
         QStringLiteral("X9"),
         2,
         false,
         QStringLiteral("Vinculado não gravado. Código vazio!"),
         {}},
        {"sem código",
         {},
         QStringLiteral("  "),
         2,
         false,
         QStringLiteral("Vinculado não gravado. Código vazio!"),
         {}},
        {"sem produto",
         QStringLiteral("7891000000022"),
         {},
         0,
         false,
         QStringLiteral("Vinculado não gravado. Código vazio!"),
         {}},
    };
    for (const Caso& c : casos) {
        // The cases share one store, so the links and messages of the previous one have to go
        // first.
        inst.db().executa(QStringLiteral("DELETE FROM PROD_ENT_NFE"));
        doc->MessageLog.clear();
        doc->bShowMessage = false;
        EXPECT_EQ(VinculoProduto(*doc).GravaVincItem(pontuado, c.barras, c.codigoForn, c.produto), c.gravado)
            << c.nome;
        EXPECT_EQ(doc->MessageLog, QStringList{c.mensagem}) << c.nome;
        EXPECT_EQ(links(), c.links) << c.nome;
    }
}

TEST_F(Vinculo, VinculoAntigoComCnpjPontuadoEhRepontado) {
    // The old row has the same CNPJ with punctuation. The save must recognise it and leave one
    // row, with plain digits and product 2, not a second row beside it.
    inst.db().executa(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES "
                                     "('7891000000099', '44.555.666/0001-81', 1)"));
    EXPECT_TRUE(
        VinculoProduto(*doc).GravaVincItem(teste::CnpjFornecedor, QStringLiteral("7891000000099"), {}, 2));
    EXPECT_EQ(links(), QStringList{QStringLiteral("7891000000099|44555666000181|2")});
    EXPECT_EQ(inst.interacao.mensagens, QStringList{QStringLiteral("Produto vinculado com sucesso!")});
}

TEST_F(Vinculo, CodigoComVirgulaOuAspasEhAchadoDeNovo) {
    const QString codigo = QStringLiteral("AB,12'3");
    // Linking the same supplier item again repoints its one link instead of adding rows.
    for (int produto : {1, 2})
        EXPECT_TRUE(VinculoProduto(*doc).GravaVincItem(teste::CnpjFornecedor, {}, codigo, produto));
    EXPECT_EQ(links(), QStringList{QStringLiteral("AB123|%1|2").arg(teste::CnpjFornecedor)});
    // And the next invoice's item finds its product through it.
    inst.dm->LocalizaProduto({}, codigo, teste::CnpjFornecedor, true);
    EXPECT_EQ(inst.dm->ProdutoLocalizado.Codigo, 2);
}

TEST_F(Vinculo, ErroDoBancoEhInformadoENadaMuda) {
    // The trigger fires on inserts only, which is enough here because the table has no link to
    // update.
    inst.db().executa(QStringLiteral("CREATE TRIGGER recusa BEFORE INSERT ON PROD_ENT_NFE BEGIN "
                                     "SELECT RAISE(ABORT, 'vinculo recusado'); END"));
    EXPECT_FALSE(
        VinculoProduto(*doc).GravaVincItem(teste::CnpjFornecedor, QStringLiteral("7891000000011"), {}, 1));
    ASSERT_EQ(inst.interacao.mensagens.size(), 1);
    EXPECT_TRUE(inst.interacao.mensagens[0].startsWith(QStringLiteral("Erro ao vincular produto!\r")));
    EXPECT_TRUE(inst.interacao.mensagens[0].contains(QStringLiteral("vinculo recusado")));
    EXPECT_TRUE(links().isEmpty());
}
