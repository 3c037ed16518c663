/*
 * Runs the invoice, order and checking queries against a small two-store installation on disk,
 * then compares the SQL Server texts without a connection. The Lista fixture registers the stores
 * and opens the connections; its helpers add summary rows, cancellation events and XML documents
 * to the NF-e database, while postings, orders and counts go straight into a store's own database.
 * The access key made by chave ties all these rows together. Tests then call TDMDados or the free
 * query functions and check rows, order and derived fields.
 */
#include "common/erro.h"
#include "common/interacao.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "data/inicializacao.h"
#include "data/pares_sql.h"
#include "support/instalacao_teste.h"

using namespace tarvix;
using namespace tarvix::data;

namespace {

// Both share the eight-digit company root and differ in the branch part (0001 and 0002), so a
// store must be matched on the full CNPJ.
const QString Loja1 = QStringLiteral("11222333000181");
const QString Loja2 = QStringLiteral("11222333000262");

// Access key of invoice `numero` issued to a store (the check digit does not matter here).
QString chave(int numero) {
    // The fixed start has 25 digits, the number 9 and the tail 10, 44 in all. The number thus
    // fills positions 26 to 34, where the queries cut it out: invoice 123 gives "000000123" there.
    return QStringLiteral("3524069988776600019955001%1").arg(numero, 9, 10, QLatin1Char('0')) +
           QStringLiteral("1000000000");
}

// A moment in June 2024. Most tests query from dia(1, 0) to dia(11, 0), so days 1 to 10 are inside
// at any hour and dia(20) is outside.
QDateTime dia(int d, int h = 10) {
    return QDateTime(QDate(2024, 6, d), QTime(h, 0));
}

// A minimal authorised NF-e with `itens` items; bare (no nfeProc) when asked.
QString notaXml(const QString& k, int itens, bool avulsa = false) {
    // Quantity, price and total differ on purpose, so that a swapped field shows. Item 1 has
    // quantity 1.5, unit price 2.00 and total (1 + 0.5) * 2 = 3.00; its barcode is "789" plus ten
    // digits, 7890000000001.
    QString det;
    for (int i = 1; i <= itens; ++i)
        det += QStringLiteral(
                   "<det nItem=\"%1\"><prod><cProd>P%1</cProd><cEAN>789%2</cEAN><xProd>ITEM %1</xProd>"
                   "<NCM>22021000</NCM><CFOP>5102</CFOP><uCom>CX</uCom><qCom>%1.5000</qCom>"
                   "<vUnCom>2.00</vUnCom><vProd>%3</vProd><indTot>1</indTot></prod><imposto><ICMS><ICMS00>"
                   "<orig>0</orig><CST>00</CST></ICMS00></ICMS></imposto></det>")
                   .arg(i)
                   .arg(i, 10, 10, QLatin1Char('0'))
                   .arg(QString::number((i + 0.5) * 2, 'f', 2));
    // The three values go in through one arg call, which replaces them in a single pass, so
    // nothing inside det can be taken for a placeholder. The recipient is Loja1 for every invoice,
    // even those whose summary row names store 2.
    const QString nfe =
        QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" "
                       "versao=\"4.00\"><ide><cUF>35</cUF><natOp>VENDA</natOp><mod>55</mod><serie>1"
                       "</serie><nNF>1</nNF><dhEmi>2024-06-05T10:00:00-03:00</dhEmi><tpNF>1</tpNF>"
                       "</ide><emit><CNPJ>99887766000199</CNPJ><xNome>FORNECEDOR</xNome></emit><dest>"
                       "<CNPJ>%2</CNPJ></dest>%3<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>"
                       "</infNFe></NFe>")
            .arg(k, Loja1, det);
    // The bare form has no protNFe and no wrapper, so readers of the stored document must find the
    // items with either root element.
    if (avulsa) return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + nfe;
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                          "xmlns=\"http://www.portalfiscal.inf.br/nfe\">") +
           nfe +
           QStringLiteral("<protNFe versao=\"4.00\"><infProt><chNFe>%1</chNFe><cStat>100</cStat></infProt>"
                          "</protNFe></nfeProc>")
               .arg(k);
}

// The declaration order matters: app needs inst, and dm comes last so that it is destroyed first,
// while the config, app and interacao it works with still exist.
class Lista : public ::testing::Test {
protected:
    teste::InstalacaoTeste inst;
    common::TConfigSistema config;
    common::TAplicacao app = teste::AplicacaoEm(inst.programa.caminho());
    common::InteracaoColetora interacao;
    std::unique_ptr<TDMDados> dm;

    // The stores have to be registered before InicializaConexoes runs. It also sets MultiEmpresa
    // in config through dm, and without that the tests of several stores would mean nothing, hence
    // the fatal assertions, which keep the test body from running.
    void SetUp() override {
        inst.adicionaLoja(1, QStringLiteral("Loja1"), Loja1, QStringLiteral("MATRIZ"), true);
        inst.adicionaLoja(2, QStringLiteral("Loja2"), Loja2, QStringLiteral("FILIAL"), false);
        dm = std::make_unique<TDMDados>(config, app);
        dm->Interacao = &interacao;
        ASSERT_TRUE(InicializaConexoes(*dm).conectado);
        ASSERT_TRUE(config.MultiEmpresa);
    }

    // A summary row for invoice `numero`; store by CNPJ or (empty CNPJ) by id.
    void resumo(int numero, const QDateTime& data, const QString& cnpjLoja, int idLoja,
                const QString& manif = {}, const QString& tipoManif = {},
                const QString& operacao = QStringLiteral("Saida")) {
        // The NSU equals the invoice number, so "newest first" reads as descending numbers. The
        // value is ten times the number, and the supplier's name cycles through three endings
        // (numero % 3) under one and the same CNPJ. An idLoja of 0 is stored as null.
        dm->ConexaoNFE.executa(
            QStringLiteral(
                "INSERT INTO xml_nfedistribuicao (nsu, data, descricao, chnfe, valor_nf, cnpj, cnpj_loja, "
                "multilojas_id, tipo_operacao, schema_str, flg_manifestacao, tipo_manifestacao) VALUES "
                "(?, ?, ?, ?, ?, '99887766000199', ?, ?, ?, 'resNFe', ?, ?)"),
            Valores{numero, data, QStringLiteral("FORNECEDOR %1").arg(numero % 3), chave(numero),
                    numero * 10.0, cnpjLoja, idLoja > 0 ? QVariant(idLoja) : QVariant(), operacao, manif,
                    tipoManif});
    }
    // The event is tied to its invoice by the key alone and carries no store. Its NSU is kept
    // apart by adding 1000, and its time is always 6 June at 10:00, which the tests of entries
    // before and after the event depend on.
    void cancela(int numero) {
        dm->ConexaoNFE.executa(
            QStringLiteral("INSERT INTO xml_nfedistribuicao (nsu, data, chnfe, tipo_operacao, "
                           "schema_str) VALUES (?, ?, ?, 'Cancelamento', 'procEventoNFe')"),
            Valores{1000 + numero, dia(6), chave(numero)});
    }
    // Stores the full XML, which turns an invoice's status to available and makes it eligible for
    // the store lists.
    void documento(int numero, int itens = 1) {
        qrImportarXML(dm->ConexaoNFE, chave(numero), notaXml(chave(numero), itens));
    }
};

} // namespace

// Walks through the status rule in its order: a stored XML means available; otherwise a sent
// awareness or confirmation means waiting; anything else, such as an unknown-operation
// manifestation, is unavailable. Three of the eight invoices must drop out altogether.
TEST_F(Lista, StatusLojaEEntradaDeCadaNota) {
    resumo(1, dia(3), Loja1, 0); // available
    documento(1);
    resumo(2, dia(4), Loja1, 0, QStringLiteral("T"), QStringLiteral("ManifDestCiencia")); // waiting
    resumo(3, dia(4), QString(), 2, QStringLiteral("T"),
           QStringLiteral("ManifDestConfirmacao")); // waiting, by id
    resumo(4, dia(5), Loja2, 0, QStringLiteral("T"),
           QStringLiteral("ManifDestDesconhecimento")); // unavailable
    resumo(5, dia(5), Loja2, 0);                        // cancelled: left out
    documento(5);
    cancela(5);
    resumo(6, dia(5), Loja2, 0); // posted in store 2
    documento(6);
    resumo(7, dia(5), Loja1, 0, {}, {}, QStringLiteral("Entrada")); // not an incoming invoice
    resumo(8, dia(20), Loja1, 0);                                   // outside the period
    {
        // The posting lives in the store's database, not in the NF-e one. The inner block ends
        // this connection before the list is queried.
        auto l2 = inst.abre(QStringLiteral("Loja2"));
        l2->executa(QStringLiteral(
                        "INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, CHAVE_NFE, DATA_ENTRADA, COD_FORN) VALUES "
                        "(41, ?, '2024-06-07 00:00:00', 9)"),
                    Valores{chave(6)});
    }
    // Has to be set before the query, as qrNotas fills the posting and store fields while it
    // builds the list.
    dm->ExecCalcFields = true;
    const std::vector<TNotaLista> r = dm->qrNotas(dia(1, 0), dia(11, 0));
    // Of the eight rows, 5 is cancelled, 7 has the other operation type and 8 lies on day 20,
    // which leaves 6, 4, 3, 2 and 1.
    ASSERT_EQ(r.size(), 5u);
    // Newest NSU first.
    EXPECT_EQ(r[0].nsu, 6);
    EXPECT_EQ(r[0].xml_status, StatusDisponivel);
    EXPECT_EQ(r[0].cod_entrada, 41);
    EXPECT_EQ(r[0].cod_forn, 9);
    EXPECT_EQ(r[0].data_entrada.date(), QDate(2024, 6, 7));
    EXPECT_EQ(r[0].loja_nome, QStringLiteral("FILIAL"));
    EXPECT_EQ(r[1].nsu, 4);
    EXPECT_EQ(r[1].xml_status, StatusIndisponivel);
    // Zero stands for "not posted"; there is no separate flag.
    EXPECT_EQ(r[1].cod_entrada, 0);
    EXPECT_EQ(r[2].nsu, 3);
    EXPECT_EQ(r[2].xml_status, StatusAguardando);
    EXPECT_EQ(r[2].loja_cnpj, Loja2); // found by the store id
    EXPECT_EQ(r[3].xml_status, StatusAguardando);
    EXPECT_EQ(r[4].nsu, 1);
    EXPECT_EQ(r[4].xml_status, StatusDisponivel);
    // Each status also comes as a value: the list and the batch import decide on it, not on the text.
    const SituacaoXml situacoes[] = {SituacaoXml::Disponivel, SituacaoXml::Indisponivel,
                                     SituacaoXml::Aguardando, SituacaoXml::Aguardando,
                                     SituacaoXml::Disponivel};
    // The order of situacoes follows the rows checked above, 6, 4, 3, 2, 1, so the text and the
    // value of each status are tied together.
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(r[i].situacao, situacoes[i]) << i;
    EXPECT_GT(r[4].autonum, 0);
    EXPECT_EQ(r[4].xml_numero, QStringLiteral("1"));
    EXPECT_EQ(r[4].loja_nome, QStringLiteral("MATRIZ"));
    EXPECT_DOUBLE_EQ(r[4].xml_valor, 10.0);
    // Without the calculated fields the list stays bare.
    dm->ExecCalcFields = false;
    // The same row gave posting 41 above. Zero therefore means "not posted" only when the
    // calculated fields were asked for.
    EXPECT_EQ(dm->qrNotas(dia(1, 0), dia(11, 0))[0].cod_entrada, 0);
}

TEST_F(Lista, EntradasLancadasComEventoDeCancelamento) {
    // Store 2: entry 41 posted on day 5, cancelled on day 6 (the goods came in first); entry 42 posted on
    // day 7 on an invoice already cancelled; entry 43 without any event. Invoice 9 was cancelled but
    // never posted; invoice 5 is posted in store 1 only.
    for (int n : {5, 6, 7, 9})
        cancela(n);
    {
        auto l2 = inst.abre(QStringLiteral("Loja2"));
        l2->executa(
            QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, RAZAO_SOCIAL) VALUES (9, 'DISTRIB SUL')"));
        const char* ins =
            "INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, CHAVE_NFE, DATA_ENTRADA, DATA_LANCAMENTO, "
            "COD_FORN, VLR_TOTAL) VALUES (?, ?, ?, ?, 9, ?)";
        // Entry 41 has its posting date one day before the event of 6 June and entry 42 one day
        // after it. The posting date is a plain date, while the event carries a time.
        l2->executa(QString::fromLatin1(ins), Valores{41, chave(6), dia(5, 0), QDate(2024, 6, 5), 150.5});
        l2->executa(QString::fromLatin1(ins), Valores{42, chave(7), dia(7, 0), QDate(2024, 6, 7), 20.0});
        l2->executa(QString::fromLatin1(ins), Valores{43, chave(8), dia(7, 0), QDate(2024, 6, 7), 30.0});
        auto l1 = inst.abre(QStringLiteral("Loja1"));
        l1->executa(QStringLiteral("INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, CHAVE_NFE, DATA_ENTRADA, "
                                   "DATA_LANCAMENTO, COD_FORN, VLR_TOTAL) VALUES (3, ?, ?, ?, 1, 10)"),
                    Valores{chave(5), dia(6, 0), QDate(2024, 6, 6)});
    }
    const std::vector<TEntradaCancelada> l2 = qrEntradasCanceladas(dm->ConexaoNFE, QStringLiteral("Loja2"));
    // Only postings of the store asked for whose key has a cancellation count: 43 has no event, 9
    // has no posting, and 5 belongs to the other store.
    ASSERT_EQ(l2.size(), 2u);
    // Entry 42 was posted on an invoice already cancelled, so antesDoEvento is false; entry 41,
    // the older posting, comes second with true.
    EXPECT_EQ(l2[0].COD_ENTRADA, 42);
    EXPECT_FALSE(l2[0].antesDoEvento);
    EXPECT_EQ(l2[1].COD_ENTRADA, 41);
    EXPECT_TRUE(l2[1].antesDoEvento);
    EXPECT_EQ(l2[1].CHAVE_NFE, chave(6));
    EXPECT_EQ(l2[1].COD_FORN, 9);
    EXPECT_EQ(l2[1].RAZAO_SOCIAL, QStringLiteral("DISTRIB SUL"));
    EXPECT_DOUBLE_EQ(l2[1].VLR_TOTAL, 150.5);
    EXPECT_EQ(l2[1].DATA_ENTRADA.date(), QDate(2024, 6, 5));
    // The event's full time comes through, unlike the posting, which is compared by day.
    EXPECT_EQ(l2[1].data_evento, dia(6));
    // Posted on the event's own day: the day is all the posting records, so it counts as before.
    const std::vector<TEntradaCancelada> l1 = qrEntradasCanceladas(dm->ConexaoNFE, QStringLiteral("Loja1"));
    ASSERT_EQ(l1.size(), 1u);
    EXPECT_EQ(l1[0].COD_ENTRADA, 3);
    // Compared as moments, midnight of 6 June and 10:00 would give the same answer; the comment
    // above states the rule that holds whatever the event's hour.
    EXPECT_TRUE(l1[0].antesDoEvento);
    EXPECT_EQ(l1[0].RAZAO_SOCIAL, QString()); // a supplier the store does not have
}

// One unreachable store, or a CNPJ that fits no store, must leave its fields empty without an
// exception and without losing the row.
TEST_F(Lista, CamposCalculadosIgnoramLojaSemBanco) {
    resumo(1, dia(3), Loja2, 0);
    resumo(2, dia(3), QStringLiteral("55555555000155"), 0);
    // Removed after SetUp has opened the connections, as if the store's database went missing
    // while the program runs.
    QFile::remove(inst.pastaDados() + QStringLiteral("/Loja2.db"));
    dm->ExecCalcFields = true;
    const std::vector<TNotaLista> r = dm->qrNotas(dia(1, 0), dia(11, 0));
    ASSERT_EQ(r.size(), 2u);
    // The name still appears, so it does not depend on the store's own database; only the posting
    // is lost.
    EXPECT_EQ(r[1].loja_nome, QStringLiteral("FILIAL"));
    EXPECT_EQ(r[1].cod_entrada, 0);
    EXPECT_EQ(r[0].loja_nome, QString()); // a CNPJ of no store
}

TEST_F(Lista, LinhaRepetidaDaDistribuicaoListadaUmaVez) {
    // Invoice 2 came twice in the distribution, the second time with its supplier's name in lower case;
    // invoice 3 twice with different manifestations: two rows, as the list always showed them.
    resumo(1, dia(3), Loja1, 0);
    resumo(2, dia(3), Loja1, 0);
    resumo(2, dia(3), Loja1, 0);
    // The subquery picks the later of the two rows, so they now differ by letter case alone. The
    // query must still merge them, which a plain case-sensitive grouping on SQLite would not do.
    dm->ConexaoNFE.executa(
        QStringLiteral("UPDATE xml_nfedistribuicao SET descricao = lower(descricao) "
                       "WHERE id = (SELECT max(id) FROM xml_nfedistribuicao WHERE nsu = 2)"));
    // The manifestation type is part of the grouping, so these two rows stay apart although key,
    // date and value agree.
    for (int vez = 0; vez < 2; ++vez)
        resumo(3, dia(4), Loja1, 0, QStringLiteral("T"),
               vez ? QStringLiteral("ManifDestCiencia") : QStringLiteral("ManifDestConfirmacao"));
    documento(1);
    const std::vector<TNotaLista> r = dm->qrNotas(dia(1, 0), dia(11, 0));
    std::vector<qint64> nsus;
    for (const TNotaLista& n : r)
        nsus.push_back(n.nsu);
    // Four rows from five summaries: the pair for invoice 2 has merged and the pair for invoice 3
    // has not.
    EXPECT_EQ(nsus, (std::vector<qint64>{3, 3, 2, 1}));
    // Invoice 2 has neither a stored document nor a manifestation, so merging its rows must not
    // alter its status.
    EXPECT_EQ(r[2].xml_status, StatusIndisponivel);
}

TEST_F(Lista, NumeroDaNotaSemZerosAEsquerda) {
    // Six zeros and 123 in the number part of the key.
    resumo(123, dia(3), Loja1, 0);
    // The two store lists leave out invoices without a stored XML, so the document is needed for
    // the second half of the test.
    documento(123);
    const QDateTime ini = dia(1, 0), fim = dia(11, 0);
    const std::vector<TNotaLista> lista = dm->qrNotas(ini, fim);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].xml_numero, QStringLiteral("123"));
    // All three queries cut the number out of the key, and they must agree on how it is shown. "F"
    // asks for invoices not linked to an order and "Z" for those in any checking state, so this
    // unlinked, unchecked invoice qualifies for both.
    for (const auto& loja :
         {qrNotasVinc(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("F")),
          qrNotasConf(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("Z"))}) {
        ASSERT_EQ(loja.size(), 1u);
        EXPECT_EQ(loja[0].xml_numero, QStringLiteral("123"));
    }
}

TEST_F(Lista, ContagemDeFornecedores) {
    for (int i = 1; i <= 7; ++i)
        resumo(i, dia(3), Loja1, 0);
    const std::vector<TContagemForn> r = dm->qrCountForn(dia(1, 0), dia(11, 0));
    // All seven rows have the same CNPJ, so three results show that the grouping also takes the
    // supplier's name into account.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].contagem, 3); // FORNECEDOR 1: invoices 1, 4, 7
    EXPECT_EQ(r[0].xml_nome, QStringLiteral("FORNECEDOR 1"));
    // Invoices 1, 4 and 7 are worth 10 + 40 + 70 = 120.
    EXPECT_DOUBLE_EQ(r[0].total_valor, 120.0);
}

TEST_F(Lista, ItensDoDocumentoGuardadoTodos) {
    // 230 items, so that a limit of 200 rows in the query would be noticed.
    qrImportarXML(dm->ConexaoNFE, chave(1), notaXml(chave(1), 230));
    const std::vector<TItemNotaXml> itens = qrNotasItens(dm->ConexaoNFE, chave(1));
    ASSERT_EQ(itens.size(), 230u); // no cut at 200
    EXPECT_EQ(itens[0].CHAVE_NFE, chave(1));
    EXPECT_EQ(itens[0].NUM_ITEM, 1);
    EXPECT_EQ(itens[0].COD_PROD, QStringLiteral("P1"));
    EXPECT_EQ(itens[0].UN, QStringLiteral("CX"));
    EXPECT_DOUBLE_EQ(itens[0].QTDE, 1.5);
    // VLR_PRECO is the item's total from vProd, 1.5 * 2.00 = 3.00, and not the unit price of 2.00.
    EXPECT_DOUBLE_EQ(itens[0].VLR_PRECO, 3.0);
    EXPECT_EQ(itens[0].CODIGO_BARRAS, QStringLiteral("7890000000001"));
    EXPECT_EQ(itens[229].DESCRICAO, QStringLiteral("ITEM 230"));
    qrImportarXML(dm->ConexaoNFE, chave(2), notaXml(chave(2), 3, true));
    EXPECT_EQ(qrNotasItens(dm->ConexaoNFE, chave(2)).size(), 3u); // a bare NFe too
    // A key without a stored document gives an empty list, not an error.
    EXPECT_TRUE(qrNotasItens(dm->ConexaoNFE, chave(3)).empty());
}

// Invoices 1 to 4 belong to store 1, where number 3 is known by store id alone and the others by
// CNPJ. Number 2 is linked to an order, 1 and 4 have been checked, and 3 has neither, so each
// filter has a distinct answer.
TEST_F(Lista, NotasDaLojaParaVinculoEConferencia) {
    for (int i = 1; i <= 4; ++i) {
        resumo(i, dia(3), i == 3 ? QString() : Loja1, i == 3 ? 1 : 0);
        documento(i);
    }
    resumo(5, dia(3), Loja2, 0); // another store
    documento(5);
    resumo(6, dia(3), Loja1, 0); // no XML: not listed
    {
        auto l1 = inst.abre(QStringLiteral("Loja1"));
        l1->executa(QStringLiteral("INSERT INTO PEDIDO_COMPRA_VINC_NFE (NUM_PED, CHAVE_NFE) VALUES (10, ?)"),
                    Valores{chave(2)});
        // Invoice 1 is confirmed ("C") with equal quantities, 5 and 5; invoice 4 is finished ("F")
        // with 4 counted against 5 in the XML.
        l1->executa(
            QStringLiteral("INSERT INTO NFE_CONFERENCIA_CEGA (DATA_CONF, CHAVE_NFE, NUM_ITEM, QTDE_XML, "
                           "QTDE_CONFERIDA, FLG_STATUS) VALUES ('2024-06-04', ?, 1, 5, 5, 'C'), "
                           "('2024-06-04', ?, 1, 5, 4, 'F')"),
            Valores{chave(1), chave(4)});
    }
    // Keeps the order of the rows, so the comparisons below check the sorting, highest number
    // first, as well as the selection.
    auto chaves = [](const std::vector<TNotaLoja>& v) {
        QStringList r;
        for (const TNotaLoja& n : v)
            r << n.xml_numero;
        return r;
    };
    const QDateTime ini = dia(1, 0), fim = dia(11, 0);
    // "F" leaves out linked invoice 2, invoice 5 of the other store and invoice 6, which has no
    // XML.
    EXPECT_EQ(
        chaves(qrNotasVinc(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("F"))),
        (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1")}));
    // "T" is the opposite filter and returns just the invoice tied to order 10.
    const auto vinculadas =
        qrNotasVinc(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("T"));
    ASSERT_EQ(vinculadas.size(), 1u);
    EXPECT_EQ(vinculadas[0].chnfe, chave(2));
    EXPECT_EQ(vinculadas[0].cnpj, QStringLiteral("99887766000199"));
    // Values are bound: a quote in the CNPJ is just a CNPJ that matches nothing.
    EXPECT_EQ(chaves(qrNotasVinc(dm->ConexaoNFE, ini, fim, 9, QStringLiteral("x' or '1'='1"),
                                 QStringLiteral("Loja1"), QStringLiteral("F"))),
              QStringList());
    // A database name can't be bound like a value, because it is part of the qualified table name.
    // One with brackets and dots must therefore be refused with ErroBanco before it can change the
    // statement.
    EXPECT_THROW(qrNotasVinc(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1].[dbo].[x"),
                             QStringLiteral("F")),
                 common::ErroBanco);

    const auto todas =
        qrNotasConf(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("Z"));
    // "Z" applies no checking filter: checked and unchecked invoices come together, each one once.
    EXPECT_EQ(todas.size(), 4u);
    // "A" returns the invoices still open, here those without any checking row.
    EXPECT_EQ(
        chaves(qrNotasConf(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("A"))),
        (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
    const auto finalizadas =
        qrNotasConf(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("F"));
    ASSERT_EQ(finalizadas.size(), 1u);
    EXPECT_EQ(finalizadas[0].flg_status, QStringLiteral("F"));
    // "dif" marks a counted quantity that differs from the XML, here 4 against 5. Invoice 1 below,
    // with 5 and 5, has an empty avaliacao.
    EXPECT_EQ(finalizadas[0].avaliacao, QStringLiteral("dif"));
    const auto confirmadas =
        qrNotasConf(dm->ConexaoNFE, ini, fim, 1, Loja1, QStringLiteral("Loja1"), QStringLiteral("C"));
    ASSERT_EQ(confirmadas.size(), 1u);
    EXPECT_EQ(confirmadas[0].avaliacao, QString());
}

// Three orders set the cases apart: 10 is free and has two lines, 11 is linked to invoice 9, and
// 12 was recorded in May, outside the period.
TEST_F(Lista, PedidosSemVinculoNuncaListamVinculados) {
    // The order queries take no store argument; they read whichever catalog the connection points
    // to, so it must be switched to Loja1 before anything is inserted or read.
    dm->TrocaCatalogo(dm->ConexaoAux, QStringLiteral("Loja1"));
    Database& aux = dm->ConexaoAux;
    aux.executa(QStringLiteral(
        "INSERT INTO FORNECEDOR (COD_FORN, NOME, CPF) VALUES (3, 'ALFA', '12.345.678/0001-95')"));
    aux.executa(QStringLiteral("INSERT INTO PEDIDO_COMPRA (NUM_PED, COD_FORN, COD_PROD, DESCRICAO, QTDE_PED, "
                               "VLR_CUSTO_PRD, FLG_UNIDADE, DATA_GRV, DATA_PREV_ENTREGA) VALUES "
                               "(10, 3, 1, 'A', 2, 5.5, 'UN', '2024-06-02', '2024-06-20'), "
                               "(10, 3, 2, 'B', 1, 10, 'CX', '2024-06-02', '2024-06-20'), "
                               "(11, 3, 1, 'A', 4, 5.5, 'UN', '2024-06-03', '2024-06-04'), "
                               "(12, 3, 1, 'A', 1, 5.5, 'UN', '2024-05-01', '2024-05-02')"));
    aux.executa(QStringLiteral("INSERT INTO PEDIDO_COMPRA_VINC_NFE (NUM_PED, CHAVE_NFE) VALUES (11, ?)"),
                Valores{chave(9)});
    const QDateTime ini = dia(1, 0), fim = dia(11, 0);
    // With an empty key the list shows unlinked orders recorded in the period, which leaves only
    // order 10.
    const auto livres = qrPedidos(aux, ini, fim, QStringLiteral("F"), QString());
    ASSERT_EQ(livres.size(), 1u);
    EXPECT_EQ(livres[0].num_ped, 10);
    // The lines of an order are summed into one row: 2 * 5.5 + 1 * 10 = 21.
    EXPECT_DOUBLE_EQ(livres[0].vlr_pedido, 21.0);
    // The supplier's CPF column comes out as cnpj with its punctuation, so it can't be compared
    // directly with the bare digits of an invoice.
    EXPECT_EQ(livres[0].cnpj, QStringLiteral("12.345.678/0001-95"));
    EXPECT_EQ(livres[0].nome, QStringLiteral("ALFA"));
    // Passing a key turns the selection round: it returns the order linked to that invoice and
    // leaves the free ones out.
    const auto daNota = qrPedidos(aux, ini, fim, QStringLiteral("F"), chave(9));
    ASSERT_EQ(daNota.size(), 1u);
    EXPECT_EQ(daNota[0].num_ped, 11);
    // "T" applies the period to the expected delivery instead of the recording date. Order 11 is
    // due on the 4th, inside the period, but it is linked and must stay hidden.
    EXPECT_TRUE(qrPedidos(aux, ini, fim, QStringLiteral("T"), QString()).empty()); // delivery on the 20th
    const auto itens = qrPedidosItens(aux, 10);
    ASSERT_EQ(itens.size(), 2u);
    // The line total is quantity times cost, 2 * 5.5.
    EXPECT_DOUBLE_EQ(itens[0].vlr_total, 11.0);
    EXPECT_EQ(itens[1].flg_unidade, QStringLiteral("CX"));
    // The items are inserted out of order, and one date has a time while the other has none; both
    // forms must be readable.
    aux.executa(QStringLiteral(
                    "INSERT INTO NFE_CONFERENCIA_CEGA (DATA_CONF, CHAVE_NFE, NUM_ITEM, QTDE_XML, FLG_STATUS, "
                    "COD_FUNC) VALUES ('2024-06-04 08:30:00', ?, 2, 3, 'A', 7), ('2024-06-04', ?, 1, 1, "
                    "'A', 7)"),
                Valores{chave(9), chave(9)});
    const auto conf = qrItensConf(aux, chave(9));
    ASSERT_EQ(conf.size(), 2u);
    EXPECT_EQ(conf[0].COD_FUNC, 7);
    EXPECT_TRUE(qrItensConf(aux, chave(8)).empty());
}

// Needs no server: the dialect is chosen by driver and its texts are compared as strings. The
// comparison is exact, including line breaks and double blanks, so even a change of layout in a
// query shows up here.
TEST(ConsultasSqlServer, TextosDasConsultas) {
    const Dialect& s = DialectPara(Driver::SQLServer);
    const QString notas = s.escolhe(SqlNotas);
    // The number loses its zeros by searching for the first other digit: in "000000123" patindex
    // finds position 7, and the substring from there is "123".
    EXPECT_TRUE(notas.startsWith(
        QStringLiteral("select\nn.nsu, n.data as xml_data, n.descricao as xml_nome,  "
                       "x.autonum,\nsubstring(substring(n.chnfe, 26, 9), "
                       "patindex('%[^0]%',substring(n.chnfe, 26, 9)), 9) as xml_numero,\n")));
    // The order of the case branches sets the status: a stored XML wins over any manifestation.
    // Grouping by every selected source column is what merges repeated rows, and the "not exists"
    // part drops cancelled invoices.
    EXPECT_TRUE(notas.contains(QStringLiteral("\ncase when x.chave_nfe is not null then 'Disponível' when "
                                              "(n.flg_manifestacao = 'T' and n.tipo_manifestacao in "
                                              "('ManifDestConfirmacao', 'ManifDestCiencia')) then "
                                              "'Aguardando' else 'Indisponível' end as xml_status\nfrom\n"
                                              "xml_nfedistribuicao n\nleft join xml_documento x on n.chnfe = "
                                              "x.chave_nfe\nwhere n.tipo_operacao = 'Saida'\nand "
                                              "schema_str = 'resNFe'\nand data between :p1 and :p2\nand not "
                                              "exists (select top 1 1 from xml_nfedistribuicao "
                                              "where chnfe = n.chnfe and schema_str = 'procEventoNFe' and "
                                              "tipo_operacao = 'Cancelamento')\ngroup by n.nsu, "
                                              "n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, "
                                              "x.autonum, n.MULTILOJAS_ID, n.flg_manifestacao, "
                                              "cnpj_loja, n.tipo_manifestacao\norder by 1 desc")));
    // On SQL Server the ranking stops at eight suppliers, sorted by the third column, the number
    // of invoices, and not by their value.
    EXPECT_EQ(s.escolhe(SqlCountForn),
              QStringLiteral("select top 8 n.cnpj, n.descricao as xml_nome, count(1) as contagem, "
                             "sum(valor_nf) as total_valor\nfrom xml_nfedistribuicao n\nwhere "
                             "n.tipo_operacao = 'Saida' and schema_str = 'resNFe'\nand data between :p1 "
                             "and :p2\ngroup by n.cnpj, n.descricao\norder by 3 desc"));
    // Importing the same key again replaces the stored XML instead of adding a second row. Key and
    // document are copied into variables first, so each parameter is bound once although the text
    // uses it several times.
    EXPECT_EQ(s.escolhe(SqlImportarXML.par),
              QStringLiteral(
                  "DECLARE @CHAVE varchar(44) = :pChave;\nDECLARE @XML xml = :pXML;\nIF NOT EXISTS (select 1 "
                  "from xml_documento where chave_nfe = @CHAVE )\nINSERT INTO xml_documento (documento_xml, "
                  "chave_nfe)\nVALUES ( @XML, @CHAVE )\nELSE\nUPDATE xml_documento\nSET documento_xml = "
                  "@XML\nWHERE chave_nfe = @CHAVE"));
    // The four parameters are declared in the order p1 to p4: start, end, the delivery-date switch
    // and the invoice key. The arguments of qrPedidos follow the same order.
    EXPECT_TRUE(
        s.escolhe(SqlPedidos)
            .startsWith(QStringLiteral("declare @dataini datetime = :p1;\ndeclare @datafin datetime = "
                                       ":p2;\ndeclare @chkprevisao varchar(1) = :p3;\ndeclare @chave "
                                       "varchar(44) = :p4;\n")));
    // The store lists run as bound statements: no text is built from the values.
    for (const QString& sql :
         {s.escolhe(SqlNotasVinc)
              .arg(s.nomeQualificado(QStringLiteral("Loja1"), QStringLiteral("pedido_compra_vinc_nfe"))),
          s.escolhe(SqlNotasConf)
              .arg(s.nomeQualificado(QStringLiteral("Loja1"), QStringLiteral("nfe_conferencia_cega")))}) {
        // Neither dynamic execution nor a value glued into a string may appear; the store's table
        // name is the one part filled in through arg.
        EXPECT_FALSE(sql.contains(QStringLiteral("EXEC(")));
        EXPECT_FALSE(sql.contains(QStringLiteral("'+@")));
        EXPECT_TRUE(sql.contains(QStringLiteral("data between @dataini and @datafin")));
        // A row matches by store id or by CNPJ. Missing values become -1 and 'xxx', which match no
        // ordinary store, so a row that has just one of the two can still be found through the
        // other.
        EXPECT_TRUE(sql.contains(
            QStringLiteral("((isnull(multilojas_id,-1) = @id) or (isnull(cnpj_loja,'xxx')) = @cnpj)")));
        // The table sits in the store's own database, so it needs the full three-part name, with
        // each part in brackets.
        EXPECT_TRUE(sql.contains(QStringLiteral("[Loja1].[dbo].[")));
        // SQL Server refuses to compare text columns whose collations conflict, which can happen
        // between two databases, so the query names a collation explicitly.
        EXPECT_TRUE(sql.contains(QStringLiteral("Collate Latin1_General_CI_AI")));
    }
}
