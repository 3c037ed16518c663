/*
 * Builds small demo installations with CriaDemo and checks them through the same data, session and
 * invoice code the program uses. The Demo tests share one installation and compare what they count
 * in it with the ResumoDemo returned when it was built. The DemoPasta tests create folders of
 * their own, since they vary the options, replace a demo or post invoices into a copy. The helpers
 * at the top open a demo database, or reduce databases and folders to hashes that can be compared.
 */
#include "app/sessao.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "common/interacao.h"
#include "data/conexao_adm.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "demo/demo.h"
#include "nfe/chave_acesso.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

using namespace tarvix;
using namespace tarvix::data;
using namespace tarvix::demo;

namespace {

OpcoesDemo pequena() {
    OpcoesDemo o;
    o.lojas = 2;
    o.produtos = 300;
    o.notas = 60;
    o.semente = 7;
    // A fixed base date keeps the invoices inside the May and June 2024 periods that the tests
    // below ask for, whatever day they run.
    o.dataBase = QDate(2024, 6, 20);
    o.itensMaximo = 12;
    return o;
}

std::unique_ptr<Database> abre(const QString& pasta, const QString& banco) {
    ParametrosConexao p;
    // The databases sit in the dados folder. ComBarraFinal lets callers pass the installation
    // folder with or without its final slash, and both forms are used below.
    p.servidor = common::ComBarraFinal(pasta) + QStringLiteral("dados");
    p.banco = banco;
    return std::make_unique<Database>(p);
}

// Every row of every table, in a fixed order: two equal dumps mean two equal databases.
QByteArray despejo(const QString& pasta, const QString& banco) {
    auto db = abre(pasta, banco);
    QCryptographicHash h(QCryptographicHash::Sha256);
    QStringList tabelas;
    {
        // Sorting by name keeps the order in which tables enter the hash independent of the order
        // in which they were created.
        Query q =
            db->consulta(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (q.next())
            tabelas << q.texto(0);
    }
    for (const QString& t : tabelas) {
        // The positions 1 and 2 stand for the first two columns, so each table needs at least two:
        // SQLite rejects a position beyond the last column.
        Query q = db->consulta(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(t));
        while (q.next()) {
            const QSqlRecord r = q.registro();
            // The '|' marks where a value ends: without it, the pairs "ab", "c" and "a", "bc"
            // would feed the same bytes to the hash.
            for (int i = 0; i < r.count(); ++i)
                h.addData(q.valor(i).toString().toUtf8() + '|');
        }
    }
    return h.result().toHex();
}

// Every file below `pasta` with a hash of its contents.
std::map<QString, QByteArray> arquivos(const QString& pasta) {
    // Keys are relative to the folder, so a file such as dados/VortaLoja01.db has the same key in
    // the maps of an original and of its copy.
    std::map<QString, QByteArray> r;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            r[QDir(pasta).relativeFilePath(f.fileName())] =
                QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return r;
}

// Copies the files at every depth, creating parent folders as they are needed; a folder without
// files is not recreated. QFile::copy does not overwrite, so a file already at the destination
// ends the copy with false, leaving there what was copied before it.
bool copiaPasta(const QString& origem, const QString& destino) {
    QDirIterator it(origem, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        const QString alvo = destino + QLatin1Char('/') + QDir(origem).relativeFilePath(arquivo);
        if (!QDir().mkpath(QFileInfo(alvo).absolutePath()) || !QFile::copy(arquivo, alvo)) return false;
    }
    return true;
}

// SetUpTestSuite builds the demo once, before the first test, and the static pointers hold it
// until the last one ends. Whatever a test changes in the folder is therefore seen by the tests
// after it. Deleting dir also removes the folder from disk.
class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        resumo = new ResumoDemo(CriaDemo(dir->path() + QStringLiteral("/demo"), pequena()));
    }
    static void TearDownTestSuite() {
        delete resumo;
        delete dir;
    }
    // Ends with a slash, because the tests append file names to it directly.
    static QString pasta() { return dir->path() + QStringLiteral("/demo/"); }
    static QTemporaryDir* dir;
    static ResumoDemo* resumo;
};
QTemporaryDir* Demo::dir = nullptr;
ResumoDemo* Demo::resumo = nullptr;

} // namespace

TEST_F(Demo, MesmaSementeMesmaDemonstracao) {
    QTemporaryDir outro;
    const ResumoDemo r = CriaDemo(outro.path() + QStringLiteral("/d"), pequena());
    EXPECT_EQ(r.notas, resumo->notas);
    // Covers both store databases and the two shared ones, row by row through their hashes.
    for (const QString& banco : {NomeBancoDemo(1), NomeBancoDemo(2), BancoNFe, BancoLojas})
        EXPECT_EQ(despejo(outro.path() + QStringLiteral("/d"), banco), despejo(pasta(), banco))
            << banco.toStdString();
    // Sorted by name, so the two lists can be compared directly. Only names are compared here, but
    // they begin with the access key, so they identify the invoices.
    const QStringList arquivos = QDir(pasta() + QStringLiteral("XMLs")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(QDir(outro.path() + QStringLiteral("/d/XMLs")).entryList(QDir::Files, QDir::Name), arquivos);
    OpcoesDemo o = pequena();
    // Only the seed changes, so a generator that ignored it would give the same names and fail the
    // last check.
    o.semente = 8;
    QTemporaryDir terceiro;
    CriaDemo(terceiro.path(), o);
    EXPECT_NE(QDir(terceiro.path() + QStringLiteral("/XMLs")).entryList(QDir::Files, QDir::Name), arquivos);
}

TEST_F(Demo, InstalacaoAbreComoUmClienteMultiLoja) {
    EXPECT_EQ(common::LeValorIni(pasta() + QStringLiteral("VortaCon.ini"), QStringLiteral("CONEXAO"),
                                 QStringLiteral("Banco"), {}),
              QStringLiteral("VortaLoja01"));
    for (const char* f : {"VortaNFE.ini", "dados/VortaLoja01.db", "dados/VortaLoja02.db",
                          "dados/BancoVortaNFE.db", "dados/Vorta_Lojas.db"})
        EXPECT_TRUE(QFileInfo::exists(pasta() + QString::fromLatin1(f))) << f;
    // Collects the messages of the session, so the test can require below that opening the demo
    // raised none.
    common::InteracaoColetora interacao;
    app::OpcoesSessao o;
    o.interacao = &interacao;
    o.pastaPrograma = pasta();
    app::Sessao s(o);
    s.Inicia();
    EXPECT_TRUE(s.Config().MultiEmpresa);
    EXPECT_EQ(s.inicio.lojas, (QStringList{NomeBancoDemo(1), NomeBancoDemo(2)}));
    // One maintenance result per store. The demo must be created with the structure the program
    // expects, so opening it finds nothing to alter and nothing that fails.
    ASSERT_EQ(s.dm->Manutencoes.size(), 2u);
    for (const ResultadoManutencao& r : s.dm->Manutencoes) {
        EXPECT_FALSE(r.alterou()) << r.alteracoes.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(r.falhas.isEmpty());
    }
    EXPECT_TRUE(interacao.mensagens.isEmpty()) << interacao.mensagens.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(s.Config().ReplicaForn);
    // The list shows what the demo says it holds.
    s.dm->ExecCalcFields = true;
    // The period ends at midnight starting 21 June, which takes in the whole of 20 June, the
    // demo's base date.
    const auto notas =
        s.dm->qrNotas(QDateTime(QDate(2024, 5, 1), QTime()), QDateTime(QDate(2024, 6, 21), QTime()));
    int disponiveis = 0, aguardando = 0, indisponiveis = 0, lancadas = 0;
    for (const TNotaLista& n : notas) {
        EXPECT_FALSE(n.loja_nome.isEmpty()) << n.chnfe.toStdString();
        // Counted apart from the status: a posted invoice also adds to one of the three counters
        // below, whose sum is the size of the list.
        if (n.cod_entrada > 0) ++lancadas;
        if (n.xml_status == StatusDisponivel)
            ++disponiveis;
        else if (n.xml_status == StatusAguardando)
            ++aguardando;
        else
            ++indisponiveis;
    }
    // Cancelled invoices stay out of the list: with 3 cancelled out of 60, it would show 57.
    EXPECT_EQ(int(notas.size()), resumo->notas - resumo->canceladas);
    EXPECT_EQ(disponiveis, resumo->disponiveis);
    EXPECT_EQ(aguardando, resumo->aguardando);
    EXPECT_EQ(indisponiveis, resumo->indisponiveis);
    EXPECT_EQ(lancadas, resumo->lancadas);
    // The comparisons above would also hold with zero on both sides, so these two make sure the
    // demo really has such cases.
    EXPECT_GT(resumo->lancadas, 0);
    EXPECT_GT(resumo->canceladas + resumo->aguardando + resumo->indisponiveis, 0);
}

TEST_F(Demo, NotasSaoNFeValidasParaAsLojas) {
    auto lojas = abre(pasta(), BancoLojas);
    QStringList cnpjs;
    {
        // Only active stores flagged as real companies count as valid recipients. Their numbers
        // are reduced to digits, the form in which they are compared with the recipient read from
        // the XML.
        Query q = lojas->consulta(
            QStringLiteral("SELECT CNPJ FROM LOJA WHERE FLG_EMPRESA_REAL = 'T' AND FLG_ATIVO = 'T'"));
        while (q.next())
            cnpjs << common::SoNumeros(q.texto(0));
    }
    auto nfe = abre(pasta(), BancoNFe);
    const QStringList arquivos =
        QDir(pasta() + QStringLiteral("XMLs")).entryList({QStringLiteral("*.xml")}, QDir::Files);
    // Cancelled invoices have a file too, so nothing is subtracted here, unlike in the list of the
    // session.
    EXPECT_EQ(arquivos.size(), resumo->notas);
    int comXmlNoBanco = 0;
    for (const QString& a : arquivos) {
        nfe::TNFe n;
        ASSERT_TRUE(nfe::CarregaArquivoXML(pasta() + QStringLiteral("XMLs/") + a, n)) << a.toStdString();
        EXPECT_TRUE(nfe::ChaveValida(n.Chave)) << a.toStdString();
        EXPECT_TRUE(a.startsWith(n.Chave));
        EXPECT_TRUE(cnpjs.contains(n.Destinatario.CNPJ));
        double vProd = 0;
        for (const nfe::TProduto& p : n.Produtos)
            vProd += p.ValorTotal;
        // The sums are made in floating point, so half a cent of difference is allowed instead of
        // asking for exact equality.
        EXPECT_NEAR(vProd, n.ValorProdutos, 0.005);
        // The discount is subtracted and the other amounts added: products 100.00, discount 5.00,
        // ST 3.00, freight 2.00 and IPI 4.00 give 104.00.
        EXPECT_NEAR(n.ValorNF,
                    n.ValorProdutos - n.ValorDesc + n.ValorST + n.ValorFrete + n.ValorSeg + n.ValorOutro +
                        n.ValorIPI,
                    0.005);
        // Not every invoice has its XML in the database; those without it are skipped. Where it
        // exists, it must match the file character for character.
        const auto doc = qrExportarXML(*nfe, n.Chave);
        if (doc) {
            ++comXmlNoBanco;
            QFile f(pasta() + QStringLiteral("XMLs/") + a);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(doc->documento_xml, QString::fromUtf8(f.readAll()));
        }
    }
    // Keeps the comparison above from passing because it was skipped: with 60 files, at least 31
    // must have been compared.
    EXPECT_GT(comXmlNoBanco, arquivos.size() / 2);
}

TEST_F(Demo, ItensAchamProdutoETipoPeloHistorico) {
    common::TConfigSistema config;
    common::TAplicacao app;
    TDMDados dm(config, app);
    // Opens the databases directly, without a session. The lambda is called on the spot and hands
    // over the filled parameters.
    dm.Conexao.abre([&] {
        ParametrosConexao p;
        p.servidor = pasta() + QStringLiteral("dados");
        p.banco = NomeBancoDemo(1);
        return p;
    }());
    dm.ConexaoNFE.abre([&] {
        ParametrosConexao p;
        p.servidor = pasta() + QStringLiteral("dados");
        p.banco = BancoNFe;
        return p;
    }());
    const QString cnpjLoja =
        common::SoNumeros(dm.Conexao.escalar(QStringLiteral("SELECT CNPJ FROM LOJA")).toString());
    Query notas = dm.ConexaoNFE.consulta(QStringLiteral("SELECT documento_xml FROM xml_documento"));
    int itens = 0, comProduto = 0, comDecisao = 0, semGtinAchados = 0;
    std::vector<QString> xmls;
    // Reads all the texts out before the loop that runs the other queries.
    while (notas.next())
        xmls.push_back(notas.texto(0));
    for (const QString& xml : xmls) {
        nfe::TNFe n;
        nfe::CarregaTextXML(xml, n);
        // dm is connected to the first store only, so invoices addressed to the other one have no
        // history to be found here.
        if (n.Destinatario.CNPJ != cnpjLoja) continue;
        // Issuers the ERP does not know yet have no past entries (their invoices register them).
        const bool cadastrado =
            dm.Conexao
                .escalar(QStringLiteral("SELECT COD_FORN FROM FORNECEDOR WHERE CPF = ? OR CPF = ?"),
                         Valores{n.Emitente.CNPJ, common::FormataCNPJCPF(n.Emitente.CNPJ)})
                .isValid();
        for (const nfe::TProduto& p : n.Produtos) {
            ++itens;
            // The entry window's barcode rule for GTIN-14 with a leading zero.
            QString ean = common::SoNumeros(p.CodigoEAN);
            // A 14-digit code such as 07891234567895 is searched as 7891234567895; one that starts
            // with another digit stays whole.
            if (ean.size() == 14 && ean.startsWith(QLatin1Char('0'))) ean = ean.mid(1);
            dm.LocalizaProduto(ean, p.Codigo, n.Emitente.CNPJ, false);
            // A code of zero means that no product was found.
            if (dm.ProdutoLocalizado.Codigo == 0) continue;
            // "SEM GTIN" has no digits, so ean is empty and the product can only have been found
            // through the supplier's code and CNPJ. This is counted before the test for registered
            // issuers, so it includes items from the others.
            if (p.CodigoEAN == QLatin1String("SEM GTIN")) ++semGtinAchados;
            if (!cadastrado) continue;
            ++comProduto;
            // History holds the CST with three digits, so a shorter one gets the origin in front:
            // origin 0 and CST 60 become 060.
            const QString cst =
                p.ICMS_CST.size() == 3 ? p.ICMS_CST : QString::number(p.ICMS_Origem) + p.ICMS_CST;
            // Looks for an earlier entry of the same product with the same CFOP and CST on the
            // document. Only whether one exists matters, not which CFOP it was given.
            if (dm.Conexao
                    .escalar(
                        QStringLiteral(
                            "SELECT CFOP FROM ITEMS_ENTRADA WHERE COD_PROD = ? AND CFOP_DOCUMENTO = ? AND "
                            "CST_DOCUMENTO = ? ORDER BY ID_ENT_ITEM DESC LIMIT 1"),
                        Valores{dm.ProdutoLocalizado.Codigo, p.CFOP, cst})
                    .isValid())
                ++comDecisao;
        }
    }
    // The limits below are shares of this count, so it must be large enough first. With 100 items,
    // more than 60 must have a product; with 80 of those, more than 60 but fewer than 80 must have
    // a past decision.
    ASSERT_GT(itens, 50);
    EXPECT_GT(comProduto, itens * 6 / 10);
    EXPECT_GT(semGtinAchados, 0);
    EXPECT_GT(comDecisao, comProduto * 75 / 100);
    EXPECT_LT(comDecisao, comProduto); // and some for a decision
    // Every posted entry is sound.
    Query e = dm.Conexao.consulta(QStringLiteral("SELECT CHAVE_NFE FROM ENTRADA_ESTOQUE"));
    QStringList chaves;
    while (e.next())
        chaves << e.texto(0);
    // Without this, an empty list of entries would let the loop below pass without checking
    // anything.
    ASSERT_GT(chaves.size(), 5);
    for (const QString& c : chaves)
        EXPECT_EQ(dm.ChecaImportacao(c), QString()) << c.toStdString();
    // Punctuated supplier numbers and links, and orders for some invoices.
    EXPECT_GT(
        dm.Conexao.escalar(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CPF LIKE '%/%'")).toInt(),
        0);
    EXPECT_GT(
        dm.Conexao.escalar(QStringLiteral("SELECT COUNT(*) FROM PROD_ENT_NFE WHERE CNPJ LIKE '%.%'")).toInt(),
        0);
    EXPECT_GT(dm.Conexao.escalar(QStringLiteral("SELECT COUNT(DISTINCT NUM_PED) FROM PEDIDO_COMPRA")).toInt(),
              0);
    EXPECT_GE(
        dm.Conexao.escalar(QStringLiteral("SELECT COUNT(*) FROM TIPO_MOVIMENTACAO WHERE FLG_TIPO = 'E'"))
            .toInt(),
        10);
}

TEST(DemoPasta, RecusaPastaAlheiaESubstituiDemoAnterior) {
    QTemporaryDir dir;
    QFile outro(dir.path() + QStringLiteral("/meu.txt"));
    ASSERT_TRUE(outro.open(QIODevice::WriteOnly));
    outro.write("meu");
    outro.close();
    OpcoesDemo o = pequena();
    o.lojas = 1;
    o.notas = 5;
    // One file that does not belong to a demo is enough for the folder to be refused, and the
    // refusal must come before dados is created.
    EXPECT_THROW(CriaDemo(dir.path(), o), common::Erro);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/dados")));
    QTemporaryDir d2;
    CriaDemo(d2.path(), o);
    o.notas = 8;
    const ResumoDemo r = CriaDemo(d2.path(), o); // an earlier demo is replaced
    // Exactly the 8 invoices of the second run: files left over from the first 5 would raise the
    // count.
    EXPECT_EQ(QDir(d2.path() + QStringLiteral("/XMLs")).entryList(QDir::Files).size(), 8);
    // With one store, a single store database is reported and MultiLoja is written as 0.
    EXPECT_EQ(r.bancos, QStringList{NomeBancoDemo(1)});
    EXPECT_EQ(common::LeValorIni(d2.path() + QStringLiteral("/VortaCon.ini"), QStringLiteral("CONEXAO"),
                                 QStringLiteral("MultiLoja"), {}),
              QStringLiteral("0"));
}

TEST(DemoPasta, LojasComCnpjInformadoRecebemAsNotas) {
    QTemporaryDir d;
    OpcoesDemo o = pequena();
    o.notas = 6;
    // One number for two stores: the first store takes it, and it must appear both in the shared
    // list of stores and in that store's own database.
    o.cnpjs = {QStringLiteral("50188150000149")};
    CriaDemo(d.path(), o);
    auto lojas = abre(d.path(), BancoLojas);
    EXPECT_EQ(
        common::SoNumeros(
            lojas->escalar(QStringLiteral("SELECT CNPJ FROM LOJA WHERE CHK_PRINCIPAL = 'T'")).toString()),
        QStringLiteral("50188150000149"));
    auto loja = abre(d.path(), NomeBancoDemo(1));
    EXPECT_EQ(common::SoNumeros(loja->escalar(QStringLiteral("SELECT CNPJ FROM LOJA")).toString()),
              QStringLiteral("50188150000149"));
    // The second store keeps a made-up CNPJ of its own.
    EXPECT_NE(common::SoNumeros(lojas
                                    ->escalar(QStringLiteral("SELECT CNPJ FROM LOJA WHERE NOME_BANCO = ?"),
                                              Valores{NomeBancoDemo(2)})
                                    .toString()),
              QStringLiteral("50188150000149"));
}

// A demo folder copied elsewhere is an installation of its own, as a new user would try it: posting in
// the copy fills the copy's databases and XML folder and leaves the original as it was.
TEST(DemoPasta, CopiaLancaNosSeusPropriosArquivos) {
    QTemporaryDir dir;
    const QString original = dir.path() + QStringLiteral("/original");
    const QString copia = dir.path() + QStringLiteral("/copia");
    OpcoesDemo o = pequena();
    o.notas = 20;
    CriaDemo(original, o);
    // The server is a relative path, which is what ties a copy to its own databases; an absolute
    // one would send its postings to the original folder.
    EXPECT_EQ(common::LeValorIni(original + QStringLiteral("/VortaCon.ini"), QStringLiteral("CONEXAO"),
                                 QStringLiteral("Servidor"), {}),
              QStringLiteral("dados"));
    ASSERT_TRUE(copiaPasta(original, copia));
    // Serves both comparisons below: the original must still match it after the run, and the copy,
    // identical at this point, must not.
    const auto antes = arquivos(original);

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Runs the real program as a separate process on the copy. TARVIX_BIN_DIR is joined to the
    // name at compile time, so it must be defined as a string literal.
    p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"),
            {QStringLiteral("importar-todos"), QStringLiteral("--pasta"), copia, QStringLiteral("--de"),
             QStringLiteral("01/05/2024"), QStringLiteral("--ate"), QStringLiteral("20/06/2024")});
    // Waits at most two minutes. Success is then judged by the message in the output, where error
    // text is merged in so that a failure shows it.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString saida = QString::fromUtf8(p.readAll());
    ASSERT_TRUE(saida.contains(QStringLiteral("NF-e importada com sucesso!"))) << saida.toStdString();

    EXPECT_TRUE(arquivos(original) == antes);
    const auto depois = arquivos(copia);
    // At least one store database must differ from its state before the run. The lookup with at()
    // relies on the copy's dados/VortaLoja files having the same names as the original's.
    EXPECT_TRUE(std::any_of(depois.begin(), depois.end(), [&](const auto& a) {
        return a.first.startsWith(QLatin1String("dados/VortaLoja")) && antes.at(a.first) != a.second;
    }));
    // Posting must also have put a file in the imported folder of the copy, not just rows in its
    // databases.
    EXPECT_TRUE(std::any_of(depois.begin(), depois.end(), [](const auto& a) {
        return a.first.startsWith(QLatin1String("XMLs/XML_Importados/"));
    }));
}
