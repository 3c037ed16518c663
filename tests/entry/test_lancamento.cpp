/*
 * Loads invoices into DocumentoEntrada, posts them and reads the database and the filed copies
 * back to see what was written. The fixture registers three products with a purchase history, and
 * itensPadrao builds items that match them. A test usually builds an invoice with inst.nota, loads
 * it with GravaXml, may then alter the loaded header or items, and posts with btnGravaNotaClick.
 * Loading already registers an unknown supplier; the entry itself is written by the posting, which
 * must leave none of its rows behind when it fails.
 */
#include "instalacao_teste.h"

#include "common/formatos.h"
#include "entry/documento_entrada.h"
#include "stock/man_tipo_mov.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace tarvix;
using entry::DocumentoEntrada;
using entry::ResultadoLancamento;
using teste::ItemTeste;

namespace {

// The three history lines occupy entry codes 1 to 3, so the first invoice posted gets 4 and the
// queries with COD_ENTRADA > 3 see just what a test has posted. A test that adds history lines
// shifts these codes and has to use the returned COD_ENTRADA.
struct Lancamento : ::testing::Test {
    teste::Instalacao inst;

    // The number after the unit is how many units one invoiced package holds: 12 for product 1, so
    // 2 boxes enter as 24. For the other two products the invoiced quantity enters unchanged.
    void SetUp() override {
        inst.produto(1, QStringLiteral("7891000100103"), QStringLiteral("UN"), 12);
        inst.produto(2, QStringLiteral("7891000200209"), QStringLiteral("UN"), 1,
                     QStringLiteral("2202.10.00"));
        inst.produto(3, QStringLiteral("7891000300305"), QStringLiteral("KG"), 1);
        // The store's history tells CFOP and type of these products for these invoice CFOPs and CSTs.
        inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
        // The history holds the CST with three digits, 060, while the invoice item in itensPadrao
        // carries 60. The load has to bring both to the same form, or the item would not find its
        // CFOP and type in the history.
        inst.historico(2, QStringLiteral("5405"), QStringLiteral("060"), QStringLiteral("2403"), 1);
        inst.historico(3, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    }

    // The items match the fixture's products by barcode and its history by CFOP and CST. Results
    // can be checked by hand: a base of 60 at 12 % gives the ICMS of 7.2 that the first test
    // expects.
    std::vector<ItemTeste> itensPadrao() {
        ItemTeste a;
        a.ean = QStringLiteral("7891000100103");
        a.quantidade = 2; // boxes of 12
        a.valor = 60;
        a.desconto = 1;
        a.baseIcms = 60;
        a.aliqIcms = 12;
        a.ipi = 3;
        ItemTeste b;
        b.ean = QStringLiteral("7891000200209");
        b.cfop = QStringLiteral("5405");
        b.cst = QStringLiteral("60");
        b.quantidade = 10;
        b.valor = 30;
        b.st = 4;
        ItemTeste c;
        // Fourteen digits with a leading zero; the load has to find the product registered under
        // the thirteen-digit 7891000300305.
        c.ean = QStringLiteral("07891000300305");
        c.quantidade = 2.5;
        c.valor = 10;
        return {a, b, c};
    }
};

// Rebuilds `tabela` (rows kept) with a column default for each of `padroes`, as the ERP's own tables have.
void ComPadroes(data::Database& db, const QString& tabela,
                const std::vector<std::pair<QString, QString>>& padroes) {
    // SQLite cannot add a default to an existing column, so the table is created anew from its own
    // stored CREATE TABLE text with the defaults inserted. The text must be read before the
    // rename, which changes it. The fatal assertions here return from this function alone, not
    // from the test that called it.
    QString sql =
        db.escalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                   data::Valores{tabela})
            .toString();
    for (const auto& [coluna, padrao] : padroes) {
        // Matches the column name, its type and an optional size, so that X VARCHAR(2) becomes X
        // VARCHAR(2) DEFAULT 'N'. The word boundary keeps a longer name with the same ending from
        // matching. The default goes into the SQL as written, so a text value brings its own
        // quotes.
        const QRegularExpression def(QStringLiteral("\\b(%1\\s+\\w+(\\(\\d+\\))?)").arg(coluna));
        ASSERT_TRUE(sql.contains(def)) << coluna.toStdString();
        sql.replace(def, QStringLiteral("\\1 DEFAULT ") + padrao);
    }
    db.executa(QStringLiteral("ALTER TABLE %1 RENAME TO %1_ANTIGA").arg(tabela));
    db.executa(sql);
    // SELECT * copies by position, which works because the edited text keeps the columns in their
    // order. Indexes and triggers made on the old table vanish with it in the next step, so a test
    // that needs them has to create them afterwards.
    db.executa(QStringLiteral("INSERT INTO %1 SELECT * FROM %1_ANTIGA").arg(tabela));
    db.executa(QStringLiteral("DROP TABLE %1_ANTIGA").arg(tabela));
}

} // namespace

// Follows one invoice through the whole posting: load, header, items, accounting rows, products,
// stock ledger, files, and a second load that finds it posted. The later checks rely on entry code
// 4, so the assertion that it was posted is fatal.
TEST_F(Lancamento, LancaANotaEEscreveCadaTabela) {
    QFile texto(inst.programa.arquivo(QStringLiteral("Texto_Nfe.txt")));
    ASSERT_TRUE(texto.open(QIODevice::WriteOnly));
    texto.write("texto");
    texto.close();

    nfe::TNFe n = inst.nota(501, itensPadrao(), 10, 5);
    inst.guardaXml(n);
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_TRUE(doc->Estado.PodeGravar);
    EXPECT_EQ(entry::Legendas(doc->Estado).GravaNota, QStringLiteral("Gravar NFe"));
    EXPECT_EQ(entry::Legendas(doc->Estado).ItensSemVinculo, QStringLiteral("0/3"));
    // The supplier was registered on load.
    EXPECT_EQ(doc->cdsNota.COD_FORN, 1);
    EXPECT_TRUE(
        inst.interacao.mensagens.contains(QStringLiteral("Fornecedor gravado no cadastro com o código: 1")));
    ASSERT_EQ(doc->cdsItensEnt.size(), 3u);
    EXPECT_EQ(doc->cdsItensEnt[0].CFOP, QStringLiteral("2102"));
    // The invoice says 2 and the stock gets 2 x 12; the unit costs below are divided by this
    // number, not by the 2 boxes.
    EXPECT_EQ(doc->cdsItensEnt[0].QTDE_LANCADA, 24);
    EXPECT_EQ(doc->cdsItensEnt[2].CODIGO_BARRAS, QStringLiteral("7891000300305"));
    EXPECT_DOUBLE_EQ(doc->cdsItensEnt[2].QTDE_LANCADA, 2.5); // sold by weight: the fraction stays

    const ResultadoLancamento r = doc->btnGravaNotaClick();
    ASSERT_TRUE(r.lancada()) << r.erro.toStdString()
                             << inst.interacao.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.COD_ENTRADA, 4); // after the history's three entries
    EXPECT_TRUE(inst.interacao.mensagens.contains(QStringLiteral("NF-e importada com sucesso!")));
    EXPECT_FALSE(doc->Estado.PodeGravar);

    // Header.
    data::Query h = inst.db().consulta(QStringLiteral("SELECT * FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA = 4"));
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.texto(QStringLiteral("CHAVE_NFE")), n.Chave);
    EXPECT_EQ(h.texto(QStringLiteral("DOCUMENTO_NF")), QStringLiteral("501"));
    EXPECT_EQ(h.inteiro(QStringLiteral("COD_FORN")), 1);
    EXPECT_EQ(h.inteiro(QStringLiteral("COD_LOJA")), 1);
    EXPECT_EQ(h.texto(QStringLiteral("MODELO")), QStringLiteral("55"));
    EXPECT_EQ(h.texto(QStringLiteral("SUB_SERIE")), QStringLiteral("1"));
    EXPECT_EQ(h.texto(QStringLiteral("COD_MUNICIPIO")), QStringLiteral("3106200"));
    EXPECT_EQ(h.texto(QStringLiteral("CHK_PEND_FIN")), QStringLiteral("T"));
    EXPECT_TRUE(h.nulo(QStringLiteral("FLG_STS_DANF")));
    EXPECT_DOUBLE_EQ(h.real(QStringLiteral("VLR_TOTAL")), n.ValorNF);
    EXPECT_DOUBLE_EQ(h.real(QStringLiteral("VLR_FRETE")), 10);
    EXPECT_EQ(h.dataHora(QStringLiteral("DATA_LANCAMENTO")).date(), QDate::currentDate());
    EXPECT_EQ(h.inteiro(QStringLiteral("VERSAO_APP")), common::VersaoAppNumero());
    // ICMS totals are the sums over the items.
    EXPECT_DOUBLE_EQ(
        h.real(QStringLiteral("VLR_ICMS")),
        inst.db()
            .escalar(QStringLiteral("SELECT SUM(VLR_ICMS) FROM ITEMS_ENTRADA WHERE COD_ENTRADA = 4"))
            .toDouble());

    // Items.
    data::Query i = inst.db().consulta(
        QStringLiteral("SELECT * FROM ITEMS_ENTRADA WHERE COD_ENTRADA = 4 ORDER BY COD_ITEM_ENTRADA"));
    ASSERT_TRUE(i.next());
    EXPECT_EQ(i.inteiro(QStringLiteral("COD_PROD")), 1);
    EXPECT_DOUBLE_EQ(i.real(QStringLiteral("QUANTIDADE")), 24);
    EXPECT_EQ(i.texto(QStringLiteral("CFOP")), QStringLiteral("2102"));
    EXPECT_EQ(i.texto(QStringLiteral("CFOP_DANFE")), QStringLiteral("2102"));
    EXPECT_EQ(i.texto(QStringLiteral("CFOP_DOCUMENTO")), QStringLiteral("5102"));
    EXPECT_EQ(i.texto(QStringLiteral("CST_DOCUMENTO")), QStringLiteral("000"));
    EXPECT_EQ(i.texto(QStringLiteral("CST")), QStringLiteral("000"));
    EXPECT_EQ(i.inteiro(QStringLiteral("COD_TIPO")), 1);
    EXPECT_EQ(i.texto(QStringLiteral("CHK_MOVE_EST")), QStringLiteral("T"));
    EXPECT_EQ(i.texto(QStringLiteral("NCM")), QStringLiteral("2202.10.00"));
    EXPECT_EQ(i.inteiro(QStringLiteral("REGRA_VALIDACAO")), 1);
    EXPECT_EQ(i.texto(QStringLiteral("DESCRICAO")), QStringLiteral("PRODUTO 1"));
    EXPECT_DOUBLE_EQ(i.real(QStringLiteral("VLR_TOTAL_BRUTO")), 60);
    EXPECT_DOUBLE_EQ(i.real(QStringLiteral("VLR_TOTAL")), doc->cdsItensEnt[0].VLR_TOTAL);
    EXPECT_DOUBLE_EQ(i.real(QStringLiteral("VLR_CUSTO")), doc->cdsItensEnt[0].VLR_TOTAL / 24);
    EXPECT_DOUBLE_EQ(i.real(QStringLiteral("BASEICM")), 60);
    EXPECT_DOUBLE_EQ(i.real(QStringLiteral("ICMS")), 12);
    EXPECT_DOUBLE_EQ(i.real(QStringLiteral("VLR_ICMS")), 7.2);
    EXPECT_EQ(i.texto(QStringLiteral("CST_IPI")), QStringLiteral("50"));
    EXPECT_EQ(i.inteiro(QStringLiteral("COD_CFOP")), 3);
    ASSERT_TRUE(i.next());
    EXPECT_EQ(i.texto(QStringLiteral("CFOP")), QStringLiteral("2403"));
    // The first item carries IPI and gets 50; no IPI is set for this one, so the column is left
    // unwritten.
    EXPECT_TRUE(i.nulo(QStringLiteral("CST_IPI")));
    ASSERT_TRUE(i.next());
    EXPECT_FALSE(i.next());

    // Accounting rows: CST 060 carries the invoice's ST as substituted.
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA_CONTABIL WHERE COD_ENTRADA = 4")),
              3);
    EXPECT_DOUBLE_EQ(
        inst.db()
            .escalar(QStringLiteral("SELECT VLR_ICMS_SUBSTITUIDO FROM ITEMS_ENTRADA_CONTABIL WHERE "
                                    "COD_ENTRADA = 4 AND COD_ITEM_ENTRADA = 2"))
            .toDouble(),
        4);

    // Products: last cost per unit, packaging cost, dates; the NCM only where the product had none.
    data::Query p = inst.db().consulta(QStringLiteral("SELECT * FROM PRODUTO ORDER BY COD_PROD"));
    ASSERT_TRUE(p.next());
    // Two boxes hold the 24 units, so the box cost of 12 units is half the item's total. A small
    // tolerance is needed because the product's numbers are stored with 15 significant digits, as
    // ProdutoRecebeOsNumerosComoOLiteralDoErp checks.
    EXPECT_NEAR(p.real(QStringLiteral("VLR_ULTIMO_CUSTO")), doc->cdsItensEnt[0].VLR_TOTAL / 24, 1e-12);
    EXPECT_NEAR(p.real(QStringLiteral("CUSTO_EMB")), 12 * doc->cdsItensEnt[0].VLR_TOTAL / 24, 1e-12);
    EXPECT_EQ(p.dataHora(QStringLiteral("DATA_ULT_ENTRADA")).date(), QDate::currentDate());
    EXPECT_EQ(p.texto(QStringLiteral("COD_NCM")), QStringLiteral("2202.10.00"));
    EXPECT_DOUBLE_EQ(p.real(QStringLiteral("QTDE_ESTOQUE_LOJA")), 24);
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.texto(QStringLiteral("COD_NCM")), QStringLiteral("2202.10.00"));
    EXPECT_DOUBLE_EQ(p.real(QStringLiteral("QTDE_ESTOQUE_LOJA")), 10);

    // Stock ledger: one row per item, the entry is sound.
    EXPECT_EQ(
        inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_MOVIMENTACAO WHERE DOCUMENTO_NOTA = 4")), 3);
    EXPECT_EQ(inst.dm->VerificarImportacao(n.Chave), QString());

    // Text copy and XML filed under the store's CNPJ and the month.
    EXPECT_TRUE(
        QFileInfo::exists(inst.programa.arquivo(QStringLiteral("KTVS/")) + n.Chave + QStringLiteral(".txt")));
    const QString pasta = doc->PastaArquivoXml(doc->cdsNota.DATA_ENTRADA);
    EXPECT_TRUE(
        pasta.endsWith(QStringLiteral("XML_Importados/11222333000181/") +
                       common::FormatDate(QStringLiteral("mmmyyyy"), QDate::currentDate()).toUpper()));
    EXPECT_TRUE(QFileInfo::exists(pasta + QStringLiteral("/") + n.Chave + QStringLiteral(".xml")));

    // Loaded again: posted.
    auto outra = inst.documento();
    // A new document object with the same invoice has to learn from the database that it is
    // posted, and so offers the update in place of the posting.
    ASSERT_TRUE(outra->GravaXml(n));
    EXPECT_EQ(entry::Legendas(outra->Estado).GravaNota, QStringLiteral("NFe Lançada"));
    EXPECT_FALSE(outra->Estado.PodeGravar);
    EXPECT_TRUE(outra->Estado.PodeAtualizar);
    EXPECT_EQ(outra->cdsNota.COD_ENTRADA, 4);
    inst.interacao.mensagens.clear();
    EXPECT_FALSE(outra->btnGravaNotaClick().lancada());
    EXPECT_EQ(inst.interacao.mensagens, QStringList{QStringLiteral("Nota já lançada no Sistema!")});
}

TEST_F(Lancamento, MesmaChaveNuncaEntraDuasVezes) {
    nfe::TNFe n = inst.nota(502, itensPadrao());
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    ASSERT_TRUE(doc->btnGravaNotaClick().lancada());

    // The same key under another number (another supplier code, a typed series...) is refused. A signed
    // document cannot carry it past the trust check; the posting refuses it all the same.
    auto segundo = inst.documento();
    ASSERT_TRUE(segundo->GravaXml(n));
    // The load has already found the posted entry. A new number and a zero code make the document
    // look like one that was not posted yet, while its key stays the same and must still lead to
    // the refusal.
    segundo->cdsNota.DOCUMENTO_NF = QStringLiteral("9502");
    segundo->cdsNota.COD_ENTRADA = 0;
    inst.interacao.mensagens.clear();
    const ResultadoLancamento r = segundo->btnGravaNotaClick();
    EXPECT_FALSE(r.lancada());
    EXPECT_EQ(inst.interacao.mensagens, QStringList{QStringLiteral("Nota já lançada no Sistema!")});
    // History entries have no key, so counting the rows that have one leaves out those three.
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE IS NOT NULL")),
              1);
    EXPECT_EQ(segundo->cdsNota.COD_ENTRADA, 0);
}

// RAISE(ABORT) undoes just the failing statement and leaves the transaction open with the earlier
// rows in it, so the empty tables below prove that the posting itself rolls back. The trigger's
// condition on COD_ENTRADA leaves the history's entries alone.
TEST_F(Lancamento, FalhaNoMeioNaoDeixaNada) {
    // Some costs may differ from 1.5 from the start, so the later count is compared with this one;
    // a product update that survived the failure could change it.
    const int produtosAntes =
        inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE VLR_ULTIMO_CUSTO <> 1.5"));
    // The third item's row is refused by the database after two items, their products and accounting rows.
    inst.db().executa(QStringLiteral("CREATE TRIGGER recusa_item BEFORE INSERT ON ITEMS_ENTRADA WHEN "
                                     "NEW.COD_ITEM_ENTRADA = 3 AND NEW.COD_ENTRADA > 3 BEGIN "
                                     "SELECT RAISE(ABORT, 'item recusado'); END"));
    nfe::TNFe n = inst.nota(503, itensPadrao());
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    EXPECT_EQ(r.situacao, ResultadoLancamento::Situacao::Erro);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("item recusado"))) << r.erro.toStdString();
    // The code taken for the entry must be cleared and the posting allowed again, as the same
    // document is posted once more at the end without being reloaded.
    EXPECT_EQ(doc->cdsNota.COD_ENTRADA, 0);
    EXPECT_TRUE(doc->Estado.PodeGravar);
    EXPECT_FALSE(r.erroExibido); // the caller shows it

    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA > 3")), 0);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE COD_ENTRADA > 3")), 0);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA_CONTABIL")), 0);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_MOVIMENTACAO")), 0);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE VLR_ULTIMO_CUSTO <> 1.5")),
              produtosAntes);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE QTDE_ESTOQUE_LOJA <> 0")), 0);

    // Once the cause is gone the same document posts.
    inst.db().executa(QStringLiteral("DROP TRIGGER recusa_item"));
    EXPECT_TRUE(doc->btnGravaNotaClick().lancada());
}

// A refused header differs from a refused item: here the posting shows the error itself and asks
// for the window to be closed. A caller must look at erroExibido before showing r.erro, or the
// user would see it twice.
TEST_F(Lancamento, FalhaNoCabecalhoFechaAJanela) {
    inst.db().executa(QStringLiteral("CREATE TRIGGER recusa_nota BEFORE INSERT ON ENTRADA_ESTOQUE WHEN "
                                     "NEW.COD_ENTRADA > 3 BEGIN SELECT RAISE(ABORT, 'nota recusada'); END"));
    nfe::TNFe n = inst.nota(513, itensPadrao());
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    // Loading the first invoice of a new supplier reports its registration; without the clearing
    // there would be more than one message.
    inst.interacao.mensagens.clear();
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    EXPECT_EQ(r.situacao, ResultadoLancamento::Situacao::Erro);
    EXPECT_TRUE(r.erroExibido);
    EXPECT_TRUE(r.fechaJanela);
    ASSERT_EQ(inst.interacao.mensagens.size(), 1);
    EXPECT_TRUE(inst.interacao.mensagens[0].startsWith(QStringLiteral("Erro ao gravar a nota!\r")));
    EXPECT_TRUE(inst.interacao.mensagens[0].contains(r.erro));
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE COD_ENTRADA > 3")), 0);
}

// The stock ledger belongs to the same transaction as the header and the items. Its failure
// carries its own prefix in the error text and must leave none of their rows behind.
TEST_F(Lancamento, FalhaNoEstoqueDesfazTudo) {
    // The ledger cannot tag its rows without the catalog entry: the whole posting is undone.
    inst.db().executa(QStringLiteral("DELETE FROM CATALOGO_TABELAS"));
    nfe::TNFe n = inst.nota(504, itensPadrao());
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    EXPECT_EQ(r.situacao, ResultadoLancamento::Situacao::Erro);
    EXPECT_TRUE(r.erro.startsWith(QStringLiteral("Erro ao bilhetar movimentação de estoque: ")));
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA > 3")), 0);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE COD_ENTRADA > 3")), 0);
}

// Two threads post six invoices each on the same databases. Equal codes would collapse in the set,
// so its size of 12 shows that the 12 postings got different ones. Invoice numbers start at 1000
// and 2000 and do not overlap.
TEST_F(Lancamento, DuasThreadsRecebemCodigosDiferentes) {
    constexpr int porThread = 6;
    const data::ParametrosConexao param = inst.db().parametros();
    // Each thread has its own data module and connection, as a second workstation would.
    auto trabalho = [&](int base, std::vector<int>* codigos, QString* falha) {
        // An exception that left a thread's function would end the program, so the error text is
        // handed back through falha and asserted in the main thread after the join.
        try {
            common::TConfigSistema cfg = inst.ctx.ConfigSistema;
            common::TAplicacao app = inst.ctx.Aplicacao;
            data::TDMDados dm(cfg, app);
            dm.Conexao.abre(param);
            data::ParametrosConexao nfe = param;
            nfe.banco = data::BancoNFe;
            dm.ConexaoNFE.abre(nfe);
            common::InteracaoColetora interacao;
            for (int k = 0; k < porThread; ++k) {
                DocumentoEntrada doc(dm, interacao);
                if (!doc.GravaXml(inst.nota(base + k, itensPadrao())))
                    throw common::Erro(QStringLiteral("carga"));
                const ResultadoLancamento r = doc.btnGravaNotaClick();
                if (!r.lancada()) throw common::Erro(r.erro + interacao.mensagens.join(QLatin1Char('|')));
                codigos->push_back(r.COD_ENTRADA);
            }
        } catch (const common::Erro& e) {
            *falha = e.texto();
        }
    };
    // The supplier exists before the threads start (its registration takes max + 1 without a lock).
    {
        // Loading is enough to register the supplier. Invoice 600 is not posted, so it adds
        // nothing to the counts below.
        auto doc = inst.documento();
        ASSERT_TRUE(doc->GravaXml(inst.nota(600, itensPadrao())));
    }
    std::vector<int> a, b;
    QString fa, fb;
    std::thread t1(trabalho, 1000, &a, &fa);
    std::thread t2(trabalho, 2000, &b, &fb);
    t1.join();
    t2.join();
    ASSERT_TRUE(fa.isEmpty()) << fa.toStdString();
    ASSERT_TRUE(fb.isEmpty()) << fb.toStdString();
    std::set<int> todos(a.begin(), a.end());
    todos.insert(b.begin(), b.end());
    EXPECT_EQ(todos.size(), size_t(2 * porThread));
    EXPECT_EQ(inst.conta(QStringLiteral(
                  "SELECT COUNT(DISTINCT COD_ENTRADA) FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA > 3")),
              2 * porThread);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_MOVIMENTACAO")), 2 * porThread * 3);
}

// Adds an exempt item and a bonus item to the standard three, so the invoice has five: item 4 is
// exempt, item 5 the bonus. A second invoice then checks where the substituted ST comes from when
// the retained value is not informed.
TEST_F(Lancamento, LinhasContabeisEProdutoDeItemBonificado) {
    inst.produto(4, QStringLiteral("7891000400401"));
    inst.produto(5, QStringLiteral("7891000500507"));
    inst.historico(4, QStringLiteral("5102"), QStringLiteral("040"), QStringLiteral("2102"), 1);
    inst.historico(5, QStringLiteral("5910"), QStringLiteral("000"), QStringLiteral("2910"), 6);
    // Known starting values, so that a cost of 1.5 can be seen to stay and a reduction of 0 to
    // become 30.
    inst.db().executa(QStringLiteral("UPDATE PRODUTO SET VLR_ULTIMO_CUSTO = 1.5, REDUCAO_BASE_ICMS = 0"));
    std::vector<ItemTeste> itens = itensPadrao();
    ItemTeste isento;
    isento.ean = QStringLiteral("7891000400401");
    isento.cst = QStringLiteral("40");
    isento.valor = 100;
    isento.ipi = 2;
    ItemTeste bonus;
    bonus.ean = QStringLiteral("7891000500507");
    bonus.cfop = QStringLiteral("5910");
    bonus.valor = 20;
    itens.push_back(isento);
    itens.push_back(bonus);
    nfe::TNFe n = inst.nota(505, itens);
    n.Produtos[4].ICMS_Reducao_BC = 30; // a base reduction on the bonus item goes to its product
    // The invoice was signed when it was built. Having been changed since, it has to be signed
    // again before it is loaded.
    teste::Reassina(n);
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    // Both values are set after the load, so they don't go through the signed text. With 4
    // retained and 2.5 substituted the accounting row must hold the 4; the second invoice, without
    // the retained value, gets the 2.5.
    doc->cdsItensEnt[1].VLR_ICMSST_RET_DOCUMENTO = 4; // retained ST of the CST 60 item, as typed in
    doc->cdsItensEnt[1].VLR_ICMS_SUB_DOCUMENTO = 2.5;
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    ASSERT_TRUE(r.lancada());

    // Reads one number of an accounting row. The column goes into the SQL text because a name
    // cannot be bound as a parameter. An entrada of 0 stands for the first posting, which works
    // since a posted entry has a code above 0.
    auto contabil = [&](int item, const char* coluna, int entrada = 0) {
        return inst.db()
            .escalar(
                QStringLiteral(
                    "SELECT %1 FROM ITEMS_ENTRADA_CONTABIL WHERE COD_ENTRADA = ? AND COD_ITEM_ENTRADA = ?")
                    .arg(QLatin1String(coluna)),
                data::Valores{entrada ? entrada : r.COD_ENTRADA, item})
            .toDouble();
    };
    EXPECT_DOUBLE_EQ(contabil(2, "VLR_ICMS_SUBSTITUIDO"), 4);
    EXPECT_DOUBLE_EQ(contabil(4, "VLR_ISENTO"), 102); // total 100 + IPI 2, no ST
    // The subtraction comes to -2: the exempt value already includes the IPI, which is then taken
    // off again. The negative result is stored as it is, not cut to 0.
    EXPECT_DOUBLE_EQ(contabil(4, "VLR_OUTROS"), 102 - 0 - 102 - 0 - 2);
    EXPECT_DOUBLE_EQ(contabil(1, "VLR_CONTABIL"), doc->cdsItensEnt[0].VLR_TOTAL);
    EXPECT_DOUBLE_EQ(contabil(1, "VLR_ISENTO"), 0);

    // The bonus item: entry date and base reduction, not its cost.
    data::Query p = inst.db().consulta(QStringLiteral("SELECT * FROM PRODUTO WHERE COD_PROD = 5"));
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.dataHora(QStringLiteral("DATA_ULT_ENTRADA")).date(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(p.real(QStringLiteral("REDUCAO_BASE_ICMS")), 30);
    EXPECT_EQ(p.texto(QStringLiteral("COD_NCM")), QStringLiteral("2202.10.00"));
    EXPECT_DOUBLE_EQ(p.real(QStringLiteral("VLR_ULTIMO_CUSTO")), 1.5);
    EXPECT_TRUE(p.nulo(QStringLiteral("DATA_MUDANCA")));
    EXPECT_DOUBLE_EQ(*doc->cdsNota.VLR_BONIFICACAO, 20);

    // The retained value absent: the document's ST is what was substituted.
    nfe::TNFe m = inst.nota(506, itensPadrao());
    auto doc2 = inst.documento();
    ASSERT_TRUE(doc2->GravaXml(m));
    doc2->cdsItensEnt[1].VLR_ICMS_SUB_DOCUMENTO = 2.5;
    const ResultadoLancamento r2 = doc2->btnGravaNotaClick();
    ASSERT_TRUE(r2.lancada());
    EXPECT_DOUBLE_EQ(contabil(2, "VLR_ICMS_SUBSTITUIDO", r2.COD_ENTRADA), 2.5);
}

// An item worth 0 makes the goods total 0, which is what sets the flag; for an invoice with goods
// of value the first test finds it null.
TEST_F(Lancamento, NotaSemValorDeMercadoriaMarcaODanfe) {
    inst.produto(6, QStringLiteral("7891000600603"));
    inst.historico(6, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    ItemTeste zero;
    zero.ean = QStringLiteral("7891000600603");
    zero.valor = 0;
    nfe::TNFe n = inst.nota(507, {zero});
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    ASSERT_TRUE(r.lancada());
    EXPECT_EQ(inst.db()
                  .escalar(QStringLiteral("SELECT FLG_STS_DANF FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA = ?"),
                           data::Valores{r.COD_ENTRADA})
                  .toString(),
              QStringLiteral("11111"));
}

// The posting gives up on repeated item numbers with a single message. The document stays open for
// posting and no entry reaches the database.
TEST_F(Lancamento, ItensComNumeroRepetidoSaoRecusadosComMensagemClara) {
    nfe::TNFe n = inst.nota(505, itensPadrao());
    n.Produtos[2].NumItem = n.Produtos[1].NumItem; // outside the layout: nItem repeats
    teste::Reassina(n);
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    inst.interacao.mensagens.clear();
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    EXPECT_FALSE(r.lancada());
    ASSERT_EQ(inst.interacao.mensagens.size(), 1);
    EXPECT_TRUE(inst.interacao.mensagens[0].startsWith(
        QStringLiteral("O XML tem mais de um item com o número %1 (nItem)").arg(n.Produtos[1].NumItem)));
    EXPECT_TRUE(doc->Estado.PodeGravar);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA > 3")), 0);
}

TEST_F(Lancamento, ColunasNaoInformadasFicamComOPadraoDoErp) {
    // Columns the posting leaves unset keep the ERP's defaults instead of being written as NULL.
    stock::TManTipoMov::Atualiza_Itens_Entrada(inst.db());
    // The table needs its final columns before it is rebuilt, because ComPadroes asserts that each
    // listed column is in the definition.
    ComPadroes(inst.db(), QStringLiteral("ITEMS_ENTRADA"),
               {{QStringLiteral("COD_CFOP"), QStringLiteral("99")},
                {QStringLiteral("FLG_CSOSN"), QStringLiteral("'N'")},
                {QStringLiteral("CST_IPI"), QStringLiteral("'XX'")}});
    nfe::TNFe n = inst.nota(508, itensPadrao());
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    ASSERT_EQ(doc->cdsItensEnt[0].COD_CFOP, 3);
    // A code of 0 counts as not informed, so the database's 99 must appear; item 1 keeps its code
    // 3 and shows that a given value wins over the default.
    doc->cdsItensEnt[1].COD_CFOP = 0;
    doc->cdsItensEnt[2].FLG_CSOSN = QStringLiteral("T");
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    ASSERT_TRUE(r.lancada()) << r.erro.toStdString();

    struct Caso {
        int item;
        const char* coluna;
        QString esperado;
    };
    // Each column appears twice, once with a value given and once left to its default.
    const Caso casos[] = {
        {1, "COD_CFOP", QStringLiteral("3")},  {2, "COD_CFOP", QStringLiteral("99")},
        {1, "FLG_CSOSN", QStringLiteral("N")}, {3, "FLG_CSOSN", QStringLiteral("T")},
        {1, "CST_IPI", QStringLiteral("50")},  {2, "CST_IPI", QStringLiteral("XX")},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(inst.db()
                      .escalar(QStringLiteral("SELECT %1 FROM ITEMS_ENTRADA WHERE COD_ENTRADA = ? AND "
                                              "COD_ITEM_ENTRADA = ?")
                                   .arg(QLatin1String(c.coluna)),
                               data::Valores{r.COD_ENTRADA, c.item})
                      .toString(),
                  c.esperado)
            << "item " << c.item << ' ' << c.coluna;
}

TEST_F(Lancamento, ProdutoRecebeOsNumerosComoOLiteralDoErp) {
    // The ERP's product update writes its numbers as literals of 15 significant digits.
    inst.produto(7, QStringLiteral("7891000700709"), QStringLiteral("UN"), 7);
    inst.historico(7, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    ItemTeste caixa;
    caixa.ean = QStringLiteral("7891000700709");
    caixa.quantidade = 3; // boxes of 7: cost 10 / 21, box 10 / 3
    caixa.valor = 10;
    nfe::TNFe n = inst.nota(509, {caixa});
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    doc->cdsItensEnt[0].VLR_RED_BASE_ICMS = 100.0 / 3; // no XML carries so many decimals
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    ASSERT_TRUE(r.lancada()) << r.erro.toStdString();

    const entry::ItemEntrada& it = doc->cdsItensEnt[0];
    const double custo = it.VLR_TOTAL / it.QTDE_LANCADA;
    struct Caso {
        const char* coluna;
        double valor;
    };
    const Caso casos[] = {{"VLR_ULTIMO_CUSTO", custo},
                          {"CUSTO_EMB", it.VLR_FATOR_CONV * it.VLR_TOTAL / it.QTDE_LANCADA},
                          {"REDUCAO_BASE_ICMS", it.VLR_RED_BASE_ICMS}};
    for (const Caso& c : casos) {
        // Rounds as the stored value is expected to be: 10 / 21 becomes 0.476190476190476 and is
        // read back as a double. That differs from the full quotient in the last bits, so the
        // comparison must be exact; a tolerance would hide the difference.
        const double literal = QString::number(c.valor, 'g', 15).toDouble();
        ASSERT_NE(literal, c.valor) << c.coluna; // the case would show nothing otherwise
        EXPECT_EQ(
            inst.db()
                .escalar(
                    QStringLiteral("SELECT %1 FROM PRODUTO WHERE COD_PROD = 7").arg(QLatin1String(c.coluna)))
                .toDouble(),
            literal)
            << c.coluna;
    }
    // The item row keeps the full cost.
    EXPECT_EQ(inst.db()
                  .escalar(QStringLiteral("SELECT VLR_CUSTO FROM ITEMS_ENTRADA WHERE COD_ENTRADA = ? AND "
                                          "COD_ITEM_ENTRADA = 1"),
                           data::Valores{r.COD_ENTRADA})
                  .toDouble(),
              custo);
}

// Calls GravaTextoNFE directly, without loading or posting. The text is copied when the source
// exists and the key is the bare one; the same key with the prefix NFe gives no copy.
TEST_F(Lancamento, CopiaDoTextoDaNota) {
    const QString origem = inst.programa.arquivo(QStringLiteral("Texto_Nfe.txt"));
    const QString pasta = inst.programa.arquivo(QStringLiteral("KTVS"));
    struct Caso {
        bool comOrigem;
        QString chave;
        bool copia;
    };
    const QString chave = teste::ChaveTeste(510);
    const Caso casos[] = {
        {true, chave, true},
        {false, chave, false},
        {true, QStringLiteral("NFe") + chave, false},
    };
    auto doc = inst.documento();
    for (const Caso& c : casos) {
        // Each case starts without folder and source, or a copy from an earlier case could pass
        // for a new one.
        QDir(pasta).removeRecursively();
        QFile::remove(origem);
        if (c.comOrigem) {
            QFile f(origem);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("texto");
        }
        doc->cdsNota.CHAVE_ACESSO = c.chave;
        doc->GravaTextoNFE();
        // The folder is there whether or not there was something to copy.
        EXPECT_TRUE(QFileInfo(pasta).isDir()) << c.chave.toStdString();
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files),
                  c.copia ? QStringList{c.chave + QStringLiteral(".txt")} : QStringList{})
            << c.comOrigem << ' ' << c.chave.toStdString();
    }
}

// What is filed is the very document that was checked and posted: neither the file as it lies now nor the
// NF-e database's text for the key, when either has other content.
TEST_F(Lancamento, ArquivaODocumentoConferido) {
    // Reads the filed copy back. A file that can't be opened gives an empty array, which then
    // fails the comparison with the invoice's text.
    auto arquivado = [](const entry::DocumentoEntrada& doc, const QString& chave) {
        QFile f(doc.PastaArquivoXml(doc.cdsNota.DATA_ENTRADA) + QStringLiteral("/") + chave +
                QStringLiteral(".xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Read from a file (not in the NF-e database) that another program rewrote after the reading.
    nfe::TNFe n = inst.nota(506, itensPadrao());
    // The load gets the invoice already read in n, and the path just as its origin; the file's
    // other content must not reach the archive.
    inst.programa.escreve(QStringLiteral("entrada/nota506.xml"),
                          "<nfeProc><!-- outro conteúdo --></nfeProc>");
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n, inst.programa.arquivo(QStringLiteral("entrada/nota506.xml"))));
    ASSERT_TRUE(doc->btnGravaNotaClick().lancada());
    EXPECT_EQ(arquivado(*doc, n.Chave), n.TextoXml.toUtf8());

    // The NF-e database holds other text for the key.
    nfe::TNFe conferida = inst.nota(507, itensPadrao());
    inst.guardaXml(conferida);
    auto doc2 = inst.documento();
    ASSERT_TRUE(doc2->GravaXml(conferida));
    ASSERT_TRUE(doc2->btnGravaNotaClick().lancada());
    EXPECT_EQ(arquivado(*doc2, conferida.Chave), conferida.TextoXml.toUtf8());

    // Filed in the encoding the document declares.
    nfe::TNFe latina = inst.nota(508, itensPadrao());
    // Just the declaration changes, which an XML signature does not cover, so the document is not
    // signed again.
    latina.TextoXml.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"ISO-8859-1\""));
    auto doc3 = inst.documento();
    ASSERT_TRUE(doc3->GravaXml(latina));
    ASSERT_TRUE(doc3->btnGravaNotaClick().lancada());
    const QByteArray bytes = arquivado(*doc3, latina.Chave);
    EXPECT_TRUE(bytes.contains("encoding=\"ISO-8859-1\"")) << bytes.left(80).toStdString();
    // The text must be written in Latin-1, one byte for each character, and not in the UTF-8 used
    // for the other two.
    EXPECT_EQ(bytes, latina.TextoXml.toLatin1());
}

// One document object handles two invoices in turn. The second load gives no file, so it must
// clear the path left by the first.
TEST_F(Lancamento, OArquivoDeUmaNotaNaoSegueParaAProxima) {
    // The same document, first from a file, then from the NF-e database without a stored XML.
    nfe::TNFe deArquivo = inst.nota(511, itensPadrao());
    inst.programa.escreve(QStringLiteral("entrada/nota511.xml"), "<nfeProc/>");
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(deArquivo, inst.programa.arquivo(QStringLiteral("entrada/nota511.xml"))));
    ASSERT_TRUE(doc->btnGravaNotaClick().lancada());
    const QString pasta = doc->PastaArquivoXml(doc->cdsNota.DATA_ENTRADA) + QStringLiteral("/");
    ASSERT_TRUE(QFileInfo::exists(pasta + deArquivo.Chave + QStringLiteral(".xml")));

    nfe::TNFe doBanco = inst.nota(512, itensPadrao());
    ASSERT_TRUE(doc->GravaXml(doBanco));
    EXPECT_TRUE(doc->ArquivoEncontrado.isEmpty());
    ASSERT_TRUE(doc->btnGravaNotaClick().lancada());
    // Filed with its own checked text, never the previous invoice's file.
    QFile f(pasta + doBanco.Chave + QStringLiteral(".xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), doBanco.TextoXml.toUtf8());
}
