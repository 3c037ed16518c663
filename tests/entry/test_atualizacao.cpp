/*
 * Checks the update of an invoice that has already been posted: fiscal data is rewritten, while
 * stock, cost, entry date and time must stay as they were. The fixture posts one invoice of two
 * items. A test then loads the same XML into a new document, which recognises the entry and allows
 * the update, changes items in memory, queues the answer to the confirmation question and calls
 * btAtualizaNotaClick. Results are read back from the database, because the document alone would
 * not show what was written. The queued answer has to be in place before the click.
 */
#include "instalacao_teste.h"

#include "editors/escolha_cfop.h"
#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using teste::ItemTeste;

namespace {

struct Atualizacao : ::testing::Test {
    teste::Instalacao inst;
    nfe::TNFe n;

    void SetUp() override {
        // Products and earlier entries come first so that posting finds both items linked and with
        // an entry CFOP, 2102 for the supplier's 5102. Without them the invoice could not be
        // posted as it stands.
        inst.produto(1, QStringLiteral("7891000000011"));
        inst.produto(2, QStringLiteral("7891000000022"));
        inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
        inst.historico(2, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
        ItemTeste a;
        a.ean = QStringLiteral("7891000000011");
        a.valor = 100;
        a.baseIcms = 100;
        a.aliqIcms = 12;
        // Item 2 repeats the values of item 1, with base 100 and ICMS at 12 %, and differs in its
        // barcode alone.
        ItemTeste b = a;
        b.ean = QStringLiteral("7891000000022");
        n = inst.nota(30, {a, b});
        auto doc = inst.documento();
        ASSERT_TRUE(doc->GravaXml(n));
        // The posting document ends with this function, so a test starts from what the database
        // holds and not from state left in memory.
        ASSERT_TRUE(doc->btnGravaNotaClick().lancada());
    }
    // Joins row counts and the totals of stock and last cost into one text. Two equal texts mean
    // that no entry, item, stock movement or accounting row was added or removed and that both
    // totals stayed the same. Fiscal fields such as CFOP and ICMS are left out on purpose of the
    // comparison, so the tests query them separately.
    QString fotografia() {
        QStringList partes;
        for (const char* sql :
             {"SELECT COUNT(*) FROM ENTRADA_ESTOQUE", "SELECT COUNT(*) FROM ITEMS_ENTRADA",
              "SELECT COUNT(*) FROM PRODUTO_MOVIMENTACAO", "SELECT COUNT(*) FROM ITEMS_ENTRADA_CONTABIL",
              "SELECT SUM(QTDE_ESTOQUE_LOJA) FROM PRODUTO", "SELECT SUM(VLR_ULTIMO_CUSTO) FROM PRODUTO"})
            partes << inst.db().escalar(QString::fromLatin1(sql)).toString();
        return partes.join(QLatin1Char('|'));
    }
};

} // namespace

TEST_F(Atualizacao, ReescreveDadosFiscaisSemMexerEmEstoqueECusto) {
    // Taken after the fixture has posted, so the invoice's own stock and cost effects are already
    // in it. An update that posted the goods again would change the text.
    const QString antes = fotografia();
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    ASSERT_TRUE(doc->Estado.PodeAtualizar);
    const int entrada = doc->cdsNota.COD_ENTRADA;

    // Another CFOP for item 1 (type "Compra de Material para Uso e Consumo", from another state), and a type
    // that recomputes ICMS from the item's base and rate for both.
    editors::EscolhaCfop(*doc).EscolheCfopItem(0, 2);
    EXPECT_EQ(doc->cdsItensEnt[0].CFOP, QStringLiteral("2556"));
    // Item 1 now has type 5 and item 2 keeps type 1, so both types need the flag for the two items
    // to be recomputed.
    inst.db().executa(
        QStringLiteral("UPDATE TIPO_MOVIMENTACAO SET CHK_ICMSDIF = 'T' WHERE COD_TIPO IN (1, 5)"));
    doc->cdsItensEnt[1].VLR_BASE_ICMS = 50;
    doc->cdsItensEnt[1].VLR_ALIQ_ICMS = 18;

    inst.interacao.respostas = {true};
    EXPECT_TRUE(doc->btAtualizaNotaClick().atualizada());
    EXPECT_EQ(inst.interacao.perguntas.last(), QStringLiteral("Deseja atualizar dados fiscais da NFe?"));
    EXPECT_EQ(inst.interacao.idsPerguntas.last(), common::IdPergunta::AtualizarNota);
    EXPECT_EQ(inst.interacao.mensagens.last(), QStringLiteral("NF-e atualizada com sucesso!"));
    // A finished update withdraws the permission; updating again takes a new load of the invoice.
    EXPECT_FALSE(doc->Estado.PodeAtualizar);

    EXPECT_EQ(
        inst.db()
            .escalar(QStringLiteral(
                         "SELECT CFOP FROM ITEMS_ENTRADA WHERE COD_ENTRADA = ? AND COD_ITEM_ENTRADA = 1"),
                     data::Valores{entrada})
            .toString(),
        QStringLiteral("2556"));
    // The movement type follows the chosen CFOP and has to be saved along with it.
    EXPECT_EQ(
        inst.db()
            .escalar(QStringLiteral(
                         "SELECT COD_TIPO FROM ITEMS_ENTRADA WHERE COD_ENTRADA = ? AND COD_ITEM_ENTRADA = 1"),
                     data::Valores{entrada})
            .toInt(),
        5);
    const double icmsItem2 =
        inst.db()
            .escalar(QStringLiteral(
                         "SELECT VLR_ICMS FROM ITEMS_ENTRADA WHERE COD_ENTRADA = ? AND COD_ITEM_ENTRADA = 2"),
                     data::Valores{entrada})
            .toDouble();
    // The new base of 50 at 18 % gives 9, against the 12 that base 100 at 12 % stood for when the
    // invoice was loaded.
    EXPECT_DOUBLE_EQ(icmsItem2, 9);
    // The header's ICMS has to be added up again from the rewritten items, or it would keep the
    // total of the old values.
    EXPECT_DOUBLE_EQ(
        inst.db()
            .escalar(QStringLiteral("SELECT VLR_ICMS FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA = ?"),
                     data::Valores{entrada})
            .toDouble(),
        inst.db()
            .escalar(QStringLiteral("SELECT SUM(VLR_ICMS) FROM ITEMS_ENTRADA WHERE COD_ENTRADA = ?"),
                     data::Valores{entrada})
            .toDouble());
    EXPECT_EQ(fotografia(), antes);
}

// Two ways to stop an update, on one document: the user answers no, then an item has no product.
// The new CFOP of item 1 is pending in memory both times, so finding 2556 in the table would
// reveal a partial write.
TEST_F(Atualizacao, RecusaEChecagemNaoEscrevemNada) {
    const QString antes = fotografia();
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    editors::EscolhaCfop(*doc).EscolheCfopItem(0, 2);
    inst.interacao.respostas = {false};
    EXPECT_FALSE(doc->btAtualizaNotaClick().atualizada());
    EXPECT_EQ(
        inst.db().escalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE CFOP = '2556'")).toInt(),
        0);

    // Product 0 marks an item as unlinked. The answer queued next is yes, so the refusal can come
    // only from the check of the items.
    doc->cdsItensEnt[1].COD_PROD = 0;
    inst.interacao.respostas = {true};
    inst.interacao.mensagens.clear();
    const entry::ResultadoAtualizacao r = doc->btAtualizaNotaClick();
    EXPECT_FALSE(r.atualizada());
    EXPECT_EQ(inst.interacao.mensagens, QStringList{QStringLiteral("Existem itens não vinculados nota!")});
    EXPECT_EQ(r.pendencia, entry::PendenciaItens::SemProduto);
    // Positions count from zero: 1 is the second item, the one that lost its product.
    EXPECT_EQ(r.itemPendente, 1);
    EXPECT_EQ(
        inst.db().escalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE CFOP = '2556'")).toInt(),
        0);
    EXPECT_EQ(fotografia(), antes);
}

TEST_F(Atualizacao, NotaCanceladaDepoisDaCargaRecusaComOMotivoDoCancelamento) {
    const QString antes = fotografia();
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    // The update is still allowed at this point, so the later refusal has to come from a new look
    // at the cancellation and not from the load.
    ASSERT_TRUE(doc->Estado.PodeAtualizar);
    editors::EscolhaCfop(*doc).EscolheCfopItem(0, 2);
    // The issuer cancels while the window is open: the update asks the NF-e database again.
    inst.dm->ConexaoNFE.executa(
        QStringLiteral("INSERT INTO xml_nfedistribuicao (nsu, chnfe, schema_str, tipo_operacao) VALUES "
                       "(1, ?, 'procEventoNFe', 'Cancelamento')"),
        data::Valores{n.Chave});
    // The yes is queued but must stay unused: the empty list of questions below shows that the
    // refusal comes before the confirmation.
    inst.interacao.respostas = {true};
    inst.interacao.mensagens.clear();
    EXPECT_FALSE(doc->btAtualizaNotaClick().atualizada());
    EXPECT_EQ(inst.interacao.mensagens, QStringList{nfe::MotivoCancelada});
    EXPECT_TRUE(inst.interacao.perguntas.isEmpty());
    EXPECT_FALSE(doc->Estado.PodeAtualizar);
    EXPECT_TRUE(doc->Estado.Confianca.tem(nfe::codigo::Cancelada));
    EXPECT_EQ(fotografia(), antes);
    EXPECT_EQ(
        inst.db().escalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE CFOP = '2556'")).toInt(),
        0);
    // Loaded again, the trust check refuses it with the same reason.
    inst.interacao.mensagens.clear();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_FALSE(doc->Estado.PodeAtualizar);
    EXPECT_TRUE(inst.interacao.mensagens.join(QLatin1Char('\n')).contains(nfe::MotivoCancelada));
}

TEST_F(Atualizacao, MantemDataHoraEPendenciasDaEntradaLancada) {
    // The ERP has since made the payables and cleared its pending flags; the desk updates days later.
    inst.db().executa(QStringLiteral("UPDATE ENTRADA_ESTOQUE SET DATA_ENTRADA = '2026-01-05', HORA = "
                                     "'2026-01-05 08:30:00', CHK_PEND_FIN = 'F', CHK_PEND_PCO = 'F'"));
    auto doc = inst.documento();
    // The date box is set to another day before loading, so that a date taken from it, and not
    // from the entry, would be noticed.
    doc->edDataEntrada = QDate(2026, 3, 1);
    ASSERT_TRUE(doc->GravaXml(n));
    // The header of a posted invoice shows what the entry holds.
    EXPECT_EQ(doc->cdsNota.DATA_ENTRADA, QDate(2026, 1, 5));
    EXPECT_EQ(doc->cdsNota.CHK_PEND_FIN, QStringLiteral("F"));
    inst.interacao.respostas = {true};
    ASSERT_TRUE(doc->btAtualizaNotaClick().atualizada());

    // No filter is needed, as the fixture posts a single entry.
    data::Query q = inst.db().consulta(
        QStringLiteral("SELECT DATA_ENTRADA, HORA, CHK_PEND_FIN, CHK_PEND_PCO FROM ENTRADA_ESTOQUE"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dataHora(QStringLiteral("DATA_ENTRADA")).date(), QDate(2026, 1, 5));
    EXPECT_EQ(q.dataHora(QStringLiteral("HORA")), QDateTime(QDate(2026, 1, 5), QTime(8, 30)));
    EXPECT_EQ(q.texto(QStringLiteral("CHK_PEND_FIN")), QStringLiteral("F"));
    EXPECT_EQ(q.texto(QStringLiteral("CHK_PEND_PCO")), QStringLiteral("F"));
    // The XML is filed under the entry's month, not the date box's.
    EXPECT_TRUE(doc->PastaArquivoXml(QDate(2026, 1, 5)).endsWith(QStringLiteral("JAN2026")));
}

TEST_F(Atualizacao, TodosOsItensBonificadosNaoDeixamPendenciaMasMantemDataEHora) {
    // Posted as a purchase with payables pending; the update moves every item to the bonus CFOP 2910.
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    // The entry number is known only once the XML has been loaded and matched to the posted entry,
    // so this line cannot move above GravaXml.
    const data::Valores entrada{doc->cdsNota.COD_ENTRADA};
    inst.db().executa(QStringLiteral("UPDATE ENTRADA_ESTOQUE SET DATA_ENTRADA = '2026-01-05', HORA = "
                                     "'2026-01-05 08:30:00', CHK_PEND_FIN = 'T', CHK_PEND_PCO = 'T' "
                                     "WHERE COD_ENTRADA = ?"),
                      entrada);
    editors::EscolhaCfop escolha(*doc);
    escolha.EscolheCfopItem(0, 3);
    escolha.EscolheCfopItem(1, 3);
    // Confirms that CFOP option 3 made both items a bonus; with one ordinary item left there would
    // still be something to pay.
    ASSERT_TRUE(doc->cdsItensEnt[0].CHK_BONIFICADO && doc->cdsItensEnt[1].CHK_BONIFICADO);
    inst.interacao.respostas = {true};
    ASSERT_TRUE(doc->btAtualizaNotaClick().atualizada());

    // The flags are wrapped in COALESCE, so null and empty text both read as empty. The wrapped
    // columns have no plain name, hence the access by position from 2 on.
    data::Query q = inst.db().consulta(
        QStringLiteral("SELECT DATA_ENTRADA, HORA, COALESCE(CHK_PEND_FIN, ''), COALESCE(CHK_PEND_PCO, ''), "
                       "VLR_BONIFICACAO, VLR_TOTAL FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA = ?"),
        entrada);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dataHora(QStringLiteral("DATA_ENTRADA")).date(), QDate(2026, 1, 5));
    EXPECT_EQ(q.dataHora(QStringLiteral("HORA")), QDateTime(QDate(2026, 1, 5), QTime(8, 30)));
    EXPECT_EQ(q.texto(2), QString()) << "nada a pagar numa nota só de bonificação";
    EXPECT_EQ(q.texto(3), QString());
    // With nothing but bonus items, the bonus amount has to equal the invoice total.
    EXPECT_DOUBLE_EQ(q.real(4), q.real(5));
    EXPECT_TRUE(doc->cdsNota.CHK_PEND_FIN.isEmpty()) << "a janela mostra o que foi gravado";
}

TEST_F(Atualizacao, ReescreveOCodigoDoCfopComOCfop) {
    // Both items entered under 2102 (code 3). Item 1 goes to 2910 (code 6), item 2 to 2556, which has no
    // code: neither may keep code 3.
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    editors::EscolhaCfop escolha(*doc);
    escolha.EscolheCfopItem(0, 3);
    escolha.EscolheCfopItem(1, 2);
    ASSERT_EQ(doc->cdsItensEnt[0].CFOP, QStringLiteral("2910"));
    ASSERT_EQ(doc->cdsItensEnt[1].CFOP, QStringLiteral("2556"));
    inst.interacao.respostas = {true};
    ASSERT_TRUE(doc->btAtualizaNotaClick().atualizada());

    QStringList gravados;
    // The code is cast to text so that a missing one can be shown as "nulo", and the order by item
    // number keeps the list comparable.
    data::Query q = inst.db().consulta(
        QStringLiteral(
            "SELECT CFOP, COALESCE(CAST(COD_CFOP AS TEXT), 'nulo') FROM ITEMS_ENTRADA WHERE COD_ENTRADA = ? "
            "ORDER BY COD_ITEM_ENTRADA"),
        data::Valores{doc->cdsNota.COD_ENTRADA});
    while (q.next())
        gravados << q.texto(0) + QLatin1Char('/') + q.texto(1);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(gravados, (QStringList{QStringLiteral("2910/6"), QStringLiteral("2556/nulo")}));
}
