#include "app/controle_entrada.h"
#include "app/controle_sugestoes.h"
#include "app/sessao.h"
#include "common/funcoes.h"
#include "entry/documento_entrada.h"

#include "support/entrada_demo.h"
#include "support/principal_teste.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ControleSugestoes;
using teste::Vinculo;

namespace {

// The entry window's suggestions on a demo installation: items without a barcode that only their
// description finds, beside one found by its barcode and one of goods the store does not have.
struct Sugestoes : ::testing::Test {
    // The order of these members matters: each is built on earlier ones, and they are destroyed in
    // reverse.
    teste::DemoEntrada demo;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao = demo.sessao(interacao);
    app::ControleEntrada entrada{*sessao};
    ControleSugestoes sugestoes{entrada};

    void abre(int numero, const std::vector<Vinculo>& itens) {
        ASSERT_TRUE(entrada.Carrega(demo.nota(numero, itens).arquivo));
        ASSERT_EQ(entrada.Itens().rowCount(), int(itens.size()));
        // The store's products are read on a worker on the first load.
        ASSERT_TRUE(teste::Espera([&] { return !sugestoes.Lendo(); }));
    }
    // The product the invoice supplier's link of `codigo` names (other demo suppliers use such codes too).
    int vinculo(const QString& codigo) {
        return demo.conta(
            QStringLiteral("SELECT COD_INTERNO FROM PROD_ENT_NFE WHERE COD_FABRICANTE = '%1' AND CNPJ = '%2'")
                .arg(codigo, common::SoNumeros(entrada.Documento().Fornecedor.CNPJ)));
    }
};

} // namespace

TEST_F(Sugestoes, PrimeiraSugestaoDoItemSemProdutoEUmaTeclaVincula) {
    QSignalSpy alteradas(&sugestoes, &ControleSugestoes::sugestoesAlteradas);
    abre(801, {Vinculo::SemGtin, Vinculo::Produto, Vinculo::SemProduto});
    EXPECT_FALSE(alteradas.isEmpty()); // worked out on the load
    // Items 0 and 2 have no product, hence 2 of 3.
    ASSERT_EQ(entrada.Legendas().ItensSemVinculo, QStringLiteral("2/3"));

    // The pointer is used only before Aceita(), which has the suggestions worked out again.
    const app::SugestaoVinculo* primeira = sugestoes.Primeira(0);
    ASSERT_NE(primeira, nullptr);
    EXPECT_EQ(primeira->produto, demo.produtos[0].codigo);
    EXPECT_EQ(primeira->descricao, demo.produtos[0].descricao);
    EXPECT_TRUE(primeira->motivo.startsWith(QStringLiteral("descrição 100 % parecida")))
        << qPrintable(primeira->motivo);
    EXPECT_LE(sugestoes.DoItem(0).size(), 3u);
    EXPECT_EQ(sugestoes.Primeira(1), nullptr); // it has its product
    EXPECT_TRUE(sugestoes.DoItem(1).empty());

    alteradas.clear();
    // Without a second argument the first suggestion is taken, here the one checked above.
    ASSERT_TRUE(sugestoes.Aceita(0));
    EXPECT_FALSE(alteradas.isEmpty());
    EXPECT_EQ(entrada.Documento().cdsItensEnt[0].COD_PROD, demo.produtos[0].codigo);
    EXPECT_TRUE(entrada.ItemTemProduto(0));
    EXPECT_EQ(sugestoes.Primeira(0), nullptr);
    EXPECT_EQ(entrada.Legendas().ItensSemVinculo, QStringLiteral("1/3"));
    EXPECT_EQ(vinculo(QStringLiteral("F-0001")), demo.produtos[0].codigo);
    // No suggestion to take, nothing happens.
    EXPECT_FALSE(sugestoes.Aceita(1));
    // The second argument picks one of the item's suggestions. Item 0 has its product by now and
    // no suggestions left, so no position is valid.
    EXPECT_FALSE(sugestoes.Aceita(0, 5));
}

TEST_F(Sugestoes, AceitarAcimaDaConfiancaPerguntaComALista) {
    abre(802, {Vinculo::SemGtin, Vinculo::SemGtin, Vinculo::Produto, Vinculo::SemProduto});
    // Only lists the candidates; nothing is linked until AceitaAcimaDe() gets its yes.
    const std::vector<app::AceiteProposto> propostos = sugestoes.AcimaDe(0.75);
    ASSERT_EQ(propostos.size(), 2u); // the goods the store lacks suggest nothing that sure
    // The item number here counts from 1, as in the text shown to the user, while Primeira(),
    // Aceita() and ItemTemProduto() count from 0.
    EXPECT_EQ(propostos[0].item, 1);
    EXPECT_EQ(propostos[1].item, 2);
    EXPECT_EQ(propostos[1].sugestao.produto, demo.produtos[1].codigo);

    // With a "no" the question is still asked, but the result is 0 and the items stay unlinked.
    interacao.respostas = {false};
    EXPECT_EQ(sugestoes.AceitaAcimaDe(0.75), 0);
    ASSERT_EQ(interacao.idsPerguntas, QList<common::IdPergunta>{common::IdPergunta::AceitarSugestoes});
    const QString pergunta = interacao.perguntas.last();
    EXPECT_TRUE(
        pergunta.startsWith(QStringLiteral("Vincular 2 itens às sugestões com confiança de 75 % ou mais?")))
        << qPrintable(pergunta);
    // The first arg() fills both places of %1 with the description, and the second fills %2 with
    // the code.
    EXPECT_TRUE(pergunta.contains(
        QStringLiteral("Item 2 %1 -> %2 %1").arg(demo.produtos[1].descricao).arg(demo.produtos[1].codigo)))
        << qPrintable(pergunta);
    EXPECT_FALSE(entrada.ItemTemProduto(0));

    interacao.respostas = {true};
    interacao.mensagens.clear();
    EXPECT_EQ(sugestoes.AceitaAcimaDe(0.75), 2);
    // The bulk run shows no box of its own.
    EXPECT_TRUE(interacao.mensagens.isEmpty()) << qPrintable(interacao.mensagens.join(u'|'));
    EXPECT_TRUE(entrada.ItemTemProduto(0));
    EXPECT_TRUE(entrada.ItemTemProduto(1));
    // Three of the four items had no product; linking two leaves 1/4.
    EXPECT_EQ(entrada.Legendas().ItensSemVinculo, QStringLiteral("1/4"));
    EXPECT_EQ(vinculo(QStringLiteral("F-0002")), demo.produtos[1].codigo);
    EXPECT_TRUE(sugestoes.AcimaDe(0.75).empty());
}

TEST_F(Sugestoes, ProdutosDaLojaLidosUmaVezForaDaJanela) {
    // The first invoice of the store loads at once; its suggestions come once the worker read the products.
    QSignalSpy alteradas(&sugestoes, &ControleSugestoes::sugestoesAlteradas);
    ASSERT_TRUE(entrada.Carrega(demo.nota(803, {Vinculo::SemGtin}).arquivo));
    EXPECT_TRUE(sugestoes.Lendo());
    EXPECT_EQ(sugestoes.Primeira(0), nullptr);
    ASSERT_TRUE(teste::Espera([&] { return !sugestoes.Lendo(); }));
    ASSERT_NE(sugestoes.Primeira(0), nullptr);
    EXPECT_EQ(sugestoes.Primeira(0)->produto, demo.produtos[0].codigo);
    EXPECT_GE(alteradas.count(), 2);

    // The next one of the store finds them in memory.
    ASSERT_TRUE(entrada.Carrega(demo.nota(804, {Vinculo::Produto, Vinculo::SemGtin}).arquivo));
    EXPECT_FALSE(sugestoes.Lendo());
    ASSERT_NE(sugestoes.Primeira(1), nullptr);
    EXPECT_EQ(sugestoes.Primeira(1)->produto, demo.produtos[1].codigo);
}
