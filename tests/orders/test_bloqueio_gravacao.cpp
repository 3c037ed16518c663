/*
 * Checks that posting an entry is refused while a required purchase order link or confirmed blind
 * conference is missing, and succeeds once it is there. A test switches on one requirement, stores
 * an invoice and loads it into an entry document, then compares the document's Estado with what
 * btnGravaNotaClick does. Estado is a picture taken at loading or at AtualizaSituacaoNota, whereas
 * posting looks at the database again; the tests cover both.
 */
#include "loja_pedidos.h"
#include "orders/conferencia_cega.h"
#include "orders/situacao_nota.h"
#include "orders/vinculo_pedidos.h"

using namespace tarvix;
using namespace tarvix::orders;
using entry::ResultadoLancamento;

namespace {

const QString Ean1 = QStringLiteral("7891000000011");

class Bloqueio : public ::testing::Test {
protected:
    void SetUp() override {
        // The product has the barcode used by the invoices' single item. The supplier is
        // registered with punctuation in its number, while the invoices carry CnpjFornecedor.
        loja.produto(1, Ean1);
        loja.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
        loja.fornecedor(1, teste::CpfFornecedorPontuado, QStringLiteral("BEBIDAS EXEMPLO"));
    }
    // Counts by key, so tests with two invoices can tell which one was posted; 0 means the refusal
    // left no entry behind.
    int entradas(const QString& chave) {
        return loja.db()
            .escalar(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"), {chave})
            .toInt();
    }
    teste::LojaPedidos loja;
};

} // namespace

TEST_F(Bloqueio, SemVinculoNaoGravaVinculadaGrava) {
    loja.configuracao(QStringLiteral("ENT_CHK_EXIGIR_VINC"), true);
    // Same supplier, product and quantity as the invoice below: 12 units of product 1.
    loja.pedido(501, 1, 1, 12);
    const QString chave = loja.guardaNota(41, {{Ean1, {}, 12}});
    auto doc = loja.documento();
    ASSERT_TRUE(doc->GravaXml(loja.modelo(chave)));
    EXPECT_FALSE(doc->Estado.PodeGravar);
    EXPECT_TRUE(doc->Estado.Bloqueio.FaltaVinculoPedido);
    EXPECT_FALSE(doc->Estado.Bloqueio.FaltaConferencia);
    const QStringList motivos = entry::MotivosBloqueio(doc->Estado.Bloqueio);
    // An assertion that stops the test, because motivos[0] is read next. One reason is expected
    // since one requirement is on.
    ASSERT_EQ(motivos.size(), 1);
    EXPECT_TRUE(motivos[0].contains(QLatin1String("pedido de compra")));
    EXPECT_TRUE(motivos[0].contains(QLatin1String("\"Pedidos\"")));

    // Asked to post all the same, the engine refuses, says why, and writes nothing.
    loja.interacao.mensagens.clear();
    const ResultadoLancamento recusada = doc->btnGravaNotaClick();
    EXPECT_EQ(recusada.situacao, ResultadoLancamento::Situacao::Recusada);
    EXPECT_TRUE(recusada.bloqueio.FaltaVinculoPedido);
    // The messages were cleared before the click, so equality shows that the refusal gives exactly
    // these reasons and nothing more.
    EXPECT_EQ(loja.interacao.mensagens, motivos);
    EXPECT_EQ(entradas(chave), 0);

    // The order window links it; the entry's refresh opens the posting and it posts.
    VinculoPedidos v(*loja.dm, loja.interacao);
    v.Pesquisa();
    // Marking by index 0 below needs the search to have found the invoice.
    ASSERT_EQ(v.cdsNotas.size(), 1u);
    v.MarcaNota(0, true);
    v.MarcaPedido(0, true);
    EXPECT_EQ(v.Vincula().gravados, 1);
    // Linking in the order window doesn't touch the loaded document; its Estado stays blocked
    // until this refresh.
    doc->AtualizaSituacaoNota();
    EXPECT_TRUE(doc->Estado.PodeGravar);
    EXPECT_FALSE(doc->Estado.Bloqueio.bloqueia());
    EXPECT_EQ(entry::Legendas(doc->Estado).VinculoPedido.Texto, QStringLiteral("Vinculado!"));
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    ASSERT_TRUE(r.lancada()) << loja.interacao.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(entradas(chave), 1);
}

TEST_F(Bloqueio, PostarReleOVinculoDoBanco) {
    loja.configuracao(QStringLiteral("ENT_CHK_EXIGIR_VINC"), true);
    loja.pedido(502, 1, 1, 12);
    const QString ligada = loja.guardaNota(42, {{Ean1, {}, 12}});
    const QString solta = loja.guardaNota(43, {{Ean1, {}, 12}});
    // Linked before loading, so the document starts out free to post.
    GravaVinculoPedido(loja.dm->Conexao, 502, ligada);

    // Linked when loaded, unlinked by another desk before posting: refused.
    auto doc = loja.documento();
    ASSERT_TRUE(doc->GravaXml(loja.modelo(ligada)));
    EXPECT_TRUE(doc->Estado.PodeGravar);
    // Removes the one link there is without refreshing the document. Estado still allows posting,
    // so the refusal must come from a new look at the database.
    loja.db().executa(QStringLiteral("DELETE FROM PEDIDO_COMPRA_VINC_NFE"));
    EXPECT_TRUE(doc->btnGravaNotaClick().bloqueio.FaltaVinculoPedido);
    EXPECT_EQ(entradas(ligada), 0);

    // Unlinked when loaded, linked by another desk: posts.
    auto outro = loja.documento();
    ASSERT_TRUE(outro->GravaXml(loja.modelo(solta)));
    EXPECT_FALSE(outro->Estado.PodeGravar);
    // Order 502 is free again after the deletion and now goes to the other invoice. Here the stale
    // Estado says blocked, yet posting succeeds without a refresh.
    GravaVinculoPedido(loja.dm->Conexao, 502, solta);
    EXPECT_TRUE(outro->btnGravaNotaClick().lancada());
}

TEST_F(Bloqueio, SemConferenciaNaoGravaConfirmadaGrava) {
    loja.configuracao(QStringLiteral("ENT_CHK_EXIGIR_CONF"), true);
    const QString chave = loja.guardaNota(44, {{Ean1, {}, 12}});
    auto doc = loja.documento();
    ASSERT_TRUE(doc->GravaXml(loja.modelo(chave)));
    EXPECT_FALSE(doc->Estado.PodeGravar);
    EXPECT_TRUE(doc->Estado.Bloqueio.FaltaConferencia);
    EXPECT_FALSE(doc->Estado.Bloqueio.FaltaVinculoPedido);
    EXPECT_TRUE(
        entry::MotivosBloqueio(doc->Estado.Bloqueio)[0].contains(QStringLiteral("\"Conferência Cega\"")));

    teste::FiscalSimulado fiscal(loja);
    ConferenciaCega c(*loja.dm, fiscal.operacao());
    // The date matches guardaNota's default of two days before hoje.
    c.AbreParaNota(QStringLiteral("loja"), loja.hoje.addDays(-2), chave);
    ASSERT_TRUE(c.Executa(ComandoConferencia::Autorizar).ok);
    doc->AtualizaSituacaoNota();
    EXPECT_FALSE(doc->Estado.PodeGravar) << "authorised is not conferred";
    // Authorising merely opens the conference, so posting is still refused after the refresh.
    EXPECT_FALSE(doc->btnGravaNotaClick().lancada());

    // An open conference may be confirmed directly, so no counting is simulated in between.
    ASSERT_TRUE(c.Executa(ComandoConferencia::Confirmar).ok);
    doc->AtualizaSituacaoNota();
    EXPECT_TRUE(doc->Estado.PodeGravar);
    EXPECT_EQ(entry::Legendas(doc->Estado).Conferencia.Texto, QStringLiteral("Conferido!"));
    EXPECT_TRUE(doc->btnGravaNotaClick().lancada());
    EXPECT_EQ(entradas(chave), 1);
}
