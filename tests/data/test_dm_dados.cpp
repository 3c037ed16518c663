/*
 * Runs TDMDados and InicializaConexoes against SQLite store databases that a test installation
 * builds. The Multiloja fixture registers four stores but leaves connecting to each test, so a
 * test can damage or reconfigure the installation first; the Loja fixture has one store, connects
 * in SetUp and seeds three products. Loja tests mostly write their rows through dm->Conexao, call
 * a method of the module, then read the tables back through the same connection. Prompts go to a
 * collector instead of a user, so their texts can be checked. The searches over the store list and
 * the SQL Server merge text are tested without opening a database.
 */
#include "common/erro.h"
#include "common/ini.h"
#include "common/interacao.h"
#include "data/conexao_adm.h"
#include "data/dm_dados.h"
#include "data/inicializacao.h"
#include "data/pares_sql.h"
#include "nfe/nfe_model.h"
#include "support/instalacao_teste.h"

#include <QDir>
#include <QFile>

using namespace tarvix;
using namespace tarvix::data;

namespace {

// The data module's prompts, collected.
struct ColetaMensagens {
    common::InteracaoColetora interacao;
};

// Two stores that must load and two that must not. SetUp builds the module but stops short of
// InicializaConexoes, because several tests first remove a database or rewrite the connection
// settings.
class Multiloja : public ::testing::Test {
protected:
    teste::InstalacaoTeste inst;
    // config and app are declared before dm because the module works on these very objects: the
    // tests read back what startup wrote into them. Members are destroyed in reverse order, so dm
    // goes first.
    common::TConfigSistema config;
    common::TAplicacao app = teste::AplicacaoEm(inst.programa.caminho());
    ColetaMensagens msgs;
    std::unique_ptr<TDMDados> dm;

    void SetUp() override {
        // This CNPJ is punctuated while the other stores have digits only. Startup is expected to
        // reduce it to 11222333000181, so comparisons between stores work on one form.
        inst.adicionaLoja(1, QStringLiteral("Loja1"), QStringLiteral("11.222.333/0001-81"),
                          QStringLiteral("MATRIZ"), true);
        inst.adicionaLoja(2, QStringLiteral("Loja2"), QStringLiteral("11222333000262"),
                          QStringLiteral("FILIAL"), false);
        // Stores 3 and 4 are each switched off by a different trailing flag, so the expected list
        // of Loja1 and Loja2 checks both conditions separately.
        inst.adicionaLoja(3, QStringLiteral("Loja3"), QStringLiteral("11222333000343"),
                          QStringLiteral("FECHADA"), false, false);
        inst.adicionaLoja(4, QStringLiteral("Escritorio"), QStringLiteral("11222333000424"),
                          QStringLiteral("ESCRIT"), false, true, false);
        dm = std::make_unique<TDMDados>(config, app);
        // The module gets the address of a fixture member, so msgs has to outlive dm; the
        // declaration order above sees to that.
        dm->Interacao = &msgs.interacao;
    }
};

} // namespace

TEST_F(Multiloja, InicioCarregaLojasAtivasEAtualizaCadaBanco) {
    const ResultadoInicializacao r = InicializaConexoes(*dm);
    ASSERT_TRUE(r.conectado) << r.erroConexao.toStdString();
    EXPECT_TRUE(config.MultiEmpresa);
    EXPECT_EQ(r.lojas, (QStringList{QStringLiteral("Loja1"), QStringLiteral("Loja2")}));
    ASSERT_EQ(config.Empresas->EmpresaCount(), 2);
    EXPECT_EQ(config.Empresas->Empresas[0]->CNPJ, QStringLiteral("11222333000181"));
    // This is a position in Empresas, not a store code: position 0 holds the store registered with
    // code 1.
    EXPECT_EQ(config.Empresas->BancoPrincipal, 0);
    // cdsLojas leaves out the main store, so two loaded stores give one row. Its texts are in
    // lower case, Loja2 becoming loja2 and FILIAL becoming filial, so a comparison with NomeBanco
    // has to allow for case.
    ASSERT_EQ(dm->cdsLojas.size(), 1u);
    EXPECT_EQ(dm->cdsLojas[0].Banco, QStringLiteral("loja2"));
    EXPECT_EQ(dm->cdsLojas[0].Descricao, QStringLiteral("filial"));
    // One maintenance entry for each loaded store: two here, one in the single-store test below.
    EXPECT_EQ(dm->Manutencoes.size(), 2u);
    EXPECT_EQ(config.Empresas->CNPJConectado, QStringLiteral("11222333000181"));
    EXPECT_EQ(dm->Conexao.banco(), QStringLiteral("Loja1"));
    EXPECT_EQ(app.CNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(config.LojaBanco, QStringLiteral("MATRIZ"));
    // A normal start shows no message at all; if one appears, its text is printed with the
    // failure.
    EXPECT_TRUE(msgs.interacao.mensagens.isEmpty())
        << msgs.interacao.mensagens.join(QLatin1Char('\n')).toStdString();
}

// With the file of Loja2 gone, the main database still opens but the store list cannot be
// completed. Startup must then report the problem, turn MultiEmpresa off and go on with the main
// store alone, rather than fail or keep half a list.
TEST_F(Multiloja, ListaDeLojasComFalhaViraLojaUnica) {
    QFile::remove(inst.pastaDados() + QStringLiteral("/Loja2.db"));
    const ResultadoInicializacao r = InicializaConexoes(*dm);
    ASSERT_TRUE(r.conectado);
    EXPECT_FALSE(config.MultiEmpresa);
    EXPECT_TRUE(msgs.interacao.mensagens.contains(
        QStringLiteral("Problemas ao conectar com o banco de dados multi-empresas!")));
    ASSERT_TRUE(config.EmpresaPrincipal);
    EXPECT_EQ(config.EmpresaPrincipal->NomeBanco, QStringLiteral("Loja1"));
    EXPECT_EQ(config.EmpresaPrincipal->CNPJ, QStringLiteral("11222333000181"));
    // Reading a row shows that the failed attempt on Loja2 left the main connection open and still
    // on Loja1.
    EXPECT_EQ(dm->Conexao.escalar(QStringLiteral("select nome_reduzido from loja")).toString(),
              QStringLiteral("MATRIZ"));
}

// The settings are rewritten as single-store although four stores stay registered. The store data
// must then come from the database the connection names, so EmpresaPrincipal describes Loja1 and
// the others are ignored.
TEST_F(Multiloja, LojaUnicaUsaOCatalogoDaConexao) {
    inst.escreveConexao(false);
    const ResultadoInicializacao r = InicializaConexoes(*dm);
    EXPECT_FALSE(config.MultiEmpresa);
    ASSERT_TRUE(config.EmpresaPrincipal);
    EXPECT_EQ(config.EmpresaPrincipal->NomeBanco, QStringLiteral("Loja1"));
    EXPECT_EQ(config.EmpresaPrincipal->CodigoBanco, 1);
    EXPECT_EQ(config.EmpresaPrincipal->Fantasia, QStringLiteral("MATRIZ"));
    EXPECT_EQ(r.bancoAtual, QStringLiteral("Loja1"));
    EXPECT_EQ(dm->Manutencoes.size(), 1u);
}

// The settings name a database that was never created. Startup must return a result with conectado
// false instead of throwing, and the text in erroConexao must be the same one shown to the user.
TEST_F(Multiloja, FalhaDeConexaoEncerraComAMensagem) {
    inst.escreveConexao(true, QStringLiteral("NaoExiste"));
    const ResultadoInicializacao r = InicializaConexoes(*dm);
    EXPECT_FALSE(r.conectado);
    // Only the fixed opening is compared, up to the carriage return; the detail after it is left
    // open.
    EXPECT_TRUE(r.erroConexao.startsWith(QStringLiteral("Não foi possível conectar ao banco de dados!\r")));
    EXPECT_TRUE(msgs.interacao.mensagens.contains(r.erroConexao));
    // A failed connection must leave no main store behind, so callers can test this pointer before
    // using it.
    EXPECT_FALSE(config.EmpresaPrincipal);
}

// Two decisions are checked apart: any higher version sets the new-version marker, but the
// question comes up only when the first two digits differ as well. The installed version is 3201,
// so 3301 (33 against 32) marks and asks, while 3209 (32 against 32) only marks.
TEST_F(Multiloja, PerguntaDeAtualizacaoPelosDoisPrimeirosDigitos) {
    struct Caso {
        bool notifica;
        int servico;
        bool marcador;
        bool pergunta;
    };
    // The last three rows must do nothing: -1 stands for no usable answer from the version lookup,
    // the fourth row has notification turned off, and 3201 equals the installed version.
    const Caso casos[] = {{true, 3301, true, true},
                          {true, 3209, true, false},
                          {true, -1, false, false},
                          {false, 3301, false, false},
                          {true, 3201, false, false}};
    // Each case gets its own configuration and module, since startup writes into both. The
    // collector is shared, so its questions are cleared before each run.
    for (const Caso& c : casos) {
        common::TConfigSistema cfg;
        common::TAplicacao a = teste::AplicacaoEm(inst.programa.caminho());
        a.VerApp = 3201;
        cfg.NotificaVersao = c.notifica;
        TDMDados d(cfg, a);
        d.Interacao = &msgs.interacao;
        msgs.interacao.perguntas.clear();
        // The collector answers yes, so the updater must open once in each case that asks and not
        // at all in the others.
        msgs.interacao.respostaPadrao = true;
        int atualizador = 0;
        OpcoesInicializacao o;
        // Both callbacks capture by reference, so c and atualizador must live until
        // InicializaConexoes returns; they do, as the options last for one pass of the loop.
        o.GetVersaoApp = [&] { return c.servico; };
        o.AbreAtualizador = [&] { ++atualizador; };
        const ResultadoInicializacao r = InicializaConexoes(d, o);
        EXPECT_EQ(r.mostraNovaVersao, c.marcador) << c.servico;
        EXPECT_EQ(r.perguntouAtualizacao, c.pergunta) << c.servico;
        EXPECT_EQ(atualizador, c.pergunta ? 1 : 0);
        if (c.pergunta) {
            // value(0) gives an empty string when no question was collected, so a missing question
            // fails the comparison instead of reading outside the list.
            EXPECT_EQ(
                msgs.interacao.perguntas.value(0),
                QStringLiteral(
                    "Uma atualização importante está disponível.\r\nDeseja atualizar o aplicativo agora?"));
        }
    }
}

// Connecting again to the store already in use must keep the open connection, with its temporary
// tables and session state. Only a store with another CNPJ leads to a new opening.
TEST_F(Multiloja, ConectaBancoNaoReabreParaOMesmoCnpj) {
    InicializaConexoes(*dm);
    const auto loja2 = dm->RetornaEmpresa(0, QStringLiteral("Loja2"), QString());
    ASSERT_TRUE(loja2);
    EXPECT_TRUE(dm->ConectaBanco(*loja2));
    // A SQLite temporary table belongs to one connection and disappears when that closes, so
    // finding MARCA after the second call shows that nothing was reopened.
    dm->Conexao.executa(QStringLiteral("CREATE TEMP TABLE MARCA (X INT)"));
    EXPECT_TRUE(dm->ConectaBanco(*loja2));
    EXPECT_TRUE(dm->Conexao.existeColuna(QStringLiteral("MARCA"), QStringLiteral("X"))); // same connection
    EXPECT_EQ(config.Empresas->BancoConectado, QStringLiteral("Loja2"));
    // A store whose database cannot be opened: the error reaches the caller, the list keeps the old store.
    TBancoEmpresa ruim;
    // This CNPJ differs from the connected one, so the call cannot stop early as the repeated call
    // above did and really has to try opening Sumiu.
    ruim.CNPJ = QStringLiteral("99999999000191");
    ruim.NomeBanco = QStringLiteral("Sumiu");
    EXPECT_THROW(dm->ConectaBanco(ruim), common::ErroBanco);
    EXPECT_EQ(config.Empresas->BancoConectado, QStringLiteral("Loja2"));
}

// The searches work on the list in memory, so the module is built here without connecting. The two
// lookups by CNPJ settle duplicates differently, and code that uses both must not expect the same
// store from them.
TEST(MultiEmpresa, BuscasPorCnpjIdENome) {
    common::TConfigSistema config;
    common::TAplicacao app;
    config.Empresas = std::make_shared<TMultiEmpresa>();
    for (int i = 0; i < 3; ++i) {
        auto& e = *config.Empresas->Empresas[size_t(config.Empresas->AddEmpresa())];
        e.CodigoBanco = i + 1;
        e.NomeBanco = QStringLiteral("Loja%1").arg(i + 1);
        e.CNPJ = i == 2 ? QStringLiteral("111") : QStringLiteral("111");
    }
    // The list now holds 000, 111 and 111 for codes 1, 2 and 3, which gives the duplicate the next
    // checks need.
    config.Empresas->Empresas[0]->CNPJ = QStringLiteral("000");
    TDMDados dm(config, app);
    // GetBanco returns a position counted from 0 and RetornaEmpresa returns the store itself.
    // Position 2 is therefore the store with code 3, while the other lookup stops at position 1,
    // code 2.
    EXPECT_EQ(config.Empresas->GetBanco(QStringLiteral("111")), 2);                    // the last match
    EXPECT_EQ(dm.RetornaEmpresa(0, QString(), QStringLiteral("111"))->CodigoBanco, 2); // the first
    EXPECT_EQ(dm.RetornaEmpresa(3, QString(), QString())->NomeBanco, QStringLiteral("Loja3"));
    EXPECT_EQ(dm.RetornaEmpresa(0, QStringLiteral("Loja1"), QString())->CodigoBanco, 1);
    // A zero code and empty texts count as criteria not given. With none given the result is
    // empty, not the first store, so callers must check it before use.
    EXPECT_FALSE(dm.RetornaEmpresa(0, QString(), QString()));
    EXPECT_EQ(config.Empresas->GetBanco(QStringLiteral("999")), -1);
}

namespace {

// The single-store choice has to be made before the installation is built, so the fixture passes
// these options to the constructor of inst.
teste::OpcoesInstalacao lojaUnica() {
    teste::OpcoesInstalacao o;
    o.multiLoja = false;
    return o;
}

// One store with products, suppliers and links.
class Loja : public ::testing::Test {
protected:
    teste::InstalacaoTeste inst{lojaUnica()};
    common::TConfigSistema config;
    common::TAplicacao app = teste::AplicacaoEm(inst.programa.caminho());
    ColetaMensagens msgs;
    std::unique_ptr<TDMDados> dm;

    void SetUp() override {
        inst.adicionaLoja(1, QStringLiteral("Loja1"), QStringLiteral("11222333000181"),
                          QStringLiteral("MATRIZ"), true);
        dm = std::make_unique<TDMDados>(config, app);
        dm->Interacao = &msgs.interacao;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // connection that did not open.
        ASSERT_TRUE(InicializaConexoes(*dm).conectado);
        Database& db = dm->Conexao;
        // Product 1 has both barcodes and a purchase unit of 6, product 2 has a NULL package
        // barcode, and product 3 has empty strings in both. That third row would be matched by any
        // search that ran with an empty code.
        db.executa(QStringLiteral(
            "INSERT INTO PRODUTO (COD_PROD, CODIGO_BARRAS, BARRAS_EMBALAGEM, DESCRICAO, "
            "FLG_UNIDADE_VENDA, FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_ULTIMO_CUSTO, "
            "COD_NCM, COD_DEPART, COD_SUBDEPART, COD_GRUPO_FINANC, FLG_SITUACAO_TRIB) VALUES "
            "(1, '7891000100103', '17891000100100', 'ARROZ 5KG', 'UN', 'FD', 6, 20.5, "
            "'10063021', 3, 1, 7, 'T'), "
            "(2, '7891000200209', NULL, 'FEIJAO 1KG', 'UN', 'UN', 1, 7.0, '07133399', 3, 2, 7, "
            "'T'), "
            "(3, '', '', 'SACOLA', 'UN', 'UN', 1, 0.1, '', 9, 1, 1, 'F')"));
    }
};

} // namespace

// LocalizaProduto leaves its result in ProdutoLocalizado, where Codigo 0 means not found. It can
// reach a product through the supplier's link or through the barcode, and the last argument
// decides which one wins when they disagree.
TEST_F(Loja, LocalizaProdutoPorVinculoEBarras) {
    Database& db = dm->Conexao;
    // A link of supplier A under the punctuated CNPJ: code "X-10" and the barcode of product 1 both go to 2.
    db.executa(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, COD_INTERNO, CNPJ) VALUES "
                              "('X-10', 2, '12.345.678/0001-95'), ('7891000100103', 2, '12345678000195')"));
    struct Caso {
        const char* barras;
        const char* codFab;
        const char* cnpj;
        bool prioriza;
        int esperado;
    };
    // The rows with an empty barcode that expect 0 also guard against product 3, whose stored
    // barcode is empty: an empty code must be skipped, not searched for.
    const Caso casos[] = {
        {"", "X-10", "12345678000195", false, 2},           // link by the supplier code, punctuated CNPJ row
        {"", "X-10", "12.345.678/0001-95", true, 2},        // the CNPJ in either form
        {"7891000100103", "", "12345678000195", true, 2},   // the link wins
        {"7891000100103", "", "12345678000195", false, 1},  // the barcode wins
        {"17891000100100", "", "99999999000191", false, 1}, // package barcode
        {"", "X-10", "99999999000191", false, 0},           // another supplier's link
        {"7891000'100103", "x' OR '1'='1", "1", false, 0},  // quotes find nothing and break nothing
        {"", "", "12345678000195", true, 0},                // no codes
    };
    // One module serves all the cases, so a case expecting 0 right after a successful one also
    // shows that the earlier result is cleared.
    for (const Caso& c : casos) {
        dm->LocalizaProduto(QString::fromUtf8(c.barras), QString::fromUtf8(c.codFab),
                            QString::fromUtf8(c.cnpj), c.prioriza);
        EXPECT_EQ(dm->ProdutoLocalizado.Codigo, c.esperado)
            << c.barras << " " << c.codFab << " " << c.prioriza;
    }
    dm->LocalizaProduto(QStringLiteral("7891000100103"), QString(), QString(), false);
    const TProdutoLocalizado& p = dm->ProdutoLocalizado;
    EXPECT_EQ(p.Descricao, QStringLiteral("ARROZ 5KG"));
    EXPECT_EQ(p.UnidadeCP, QStringLiteral("FD"));
    EXPECT_DOUBLE_EQ(p.Fator, 6);
    EXPECT_DOUBLE_EQ(p.Custo, 20.5);
    EXPECT_EQ(p.NCM, QStringLiteral("10063021"));
    EXPECT_EQ(p.GrupoFin, 7);
    // This test stores no stock settings, so these are the defaults: stock kind 1, which the user
    // may change.
    EXPECT_EQ(p.Cod_Estoque, 1);
    EXPECT_TRUE(p.AlteraCodEstoque);
    // The overload that takes a product code reports success as its return value. The failed
    // searches for 0 and 99 must also clear the product found here, as the last check confirms.
    EXPECT_TRUE(dm->LocalizaProduto(3));
    EXPECT_FALSE(dm->LocalizaProduto(0));
    EXPECT_FALSE(dm->LocalizaProduto(99));
    EXPECT_EQ(dm->ProdutoLocalizado.Codigo, 0);
}

// A link that names a missing product still counts as the answer. With the link first, the search
// ends at 0 although the barcode belongs to product 1; with the barcode first, the link is not
// needed and product 1 is found.
TEST_F(Loja, VinculoParaProdutoInexistenteEncerraABusca) {
    Database& db = dm->Conexao;
    db.executa(QStringLiteral("PRAGMA foreign_keys = OFF")); // a link left behind by an older program
    db.executa(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, COD_INTERNO, CNPJ) VALUES "
                              "('7891000100103', 77, '12345678000195')"));
    // Back on before the searches, so only the insert of the orphan link ran without the check.
    db.executa(QStringLiteral("PRAGMA foreign_keys = ON"));
    dm->LocalizaProduto(QStringLiteral("7891000100103"), QString(), QStringLiteral("12345678000195"), true);
    EXPECT_EQ(dm->ProdutoLocalizado.Codigo, 0);
    dm->LocalizaProduto(QStringLiteral("7891000100103"), QString(), QStringLiteral("12345678000195"), false);
    EXPECT_EQ(dm->ProdutoLocalizado.Codigo, 1);
}

// The stock kind is looked up first in the product's exception, then in the setting of its
// department and subdepartment, and inactive kinds are passed over. If nothing usable is left, the
// result is kind 1 with changes allowed.
TEST_F(Loja, EstoqueDoProdutoPorExcecaoEDepartamento) {
    Database& db = dm->Conexao;
    db.executa(QStringLiteral(
        "INSERT INTO EST_TIPO VALUES (1, 'LOJA', 'T'), (2, 'DEPOSITO', 'T'), (3, 'AVARIA', 'F')"));
    db.executa(
        QStringLiteral("INSERT INTO EST_CFG_DEPARTAMENTO (COD_DEPART, COD_SUB_DEPART, COD_TIPO_ESTOQUE, "
                       "CHK_ALTERA) VALUES (3, 1, 2, 'F'), (3, 2, 3, 'F')"));
    db.executa(
        QStringLiteral("INSERT INTO EST_CFG_PRODUTO_EXECAO (COD_PROD, COD_TIPO_ESTOQUE, CHK_ALTERA) VALUES "
                       "(2, 3, 'F')"));
    struct Caso {
        int produto;
        int estoque;
        bool altera;
    };
    // 1: department setting; 2: exception and department both on an inactive kind; 3: no setting; 99: no row.
    for (const Caso& c : {Caso{1, 2, false}, Caso{2, 1, true}, Caso{3, 1, true}, Caso{99, 1, true}}) {
        // Starts false, so the true expected for products 2, 3 and 99 must have been written by
        // the call.
        bool altera = false;
        EXPECT_EQ(dm->RetornaIdEstoque(QString::number(c.produto), altera), c.estoque) << c.produto;
        EXPECT_EQ(altera, c.altera) << c.produto;
    }
    // Product 1 got kind 2 without permission to change from its department. The new exception
    // says the opposite on both points, so the answer has to move from 2 and false to 1 and true.
    db.executa(
        QStringLiteral("INSERT INTO EST_CFG_PRODUTO_EXECAO (COD_PROD, COD_TIPO_ESTOQUE, CHK_ALTERA) VALUES "
                       "(1, 1, 'T')"));
    bool altera = false;
    EXPECT_EQ(dm->RetornaIdEstoque(QStringLiteral("1"), altera), 1); // the product exception wins
    EXPECT_TRUE(altera);
}

namespace {
// Stores an entry with its items, accounting rows and ledger rows. The total is taken as given and
// not summed, and movimentos is independent of the number of items, so a caller can create either
// kind of mismatch. These ledger rows name no product or quantity, so removing them has no stock
// to take back.
void gravaEntrada(Database& db, int cod, const QString& chave, double total, const QList<double>& itens,
                  int movimentos) {
    db.executa(
        QStringLiteral("INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, CHAVE_NFE, VLR_TOTAL, Versao_APP) VALUES "
                       "(?, ?, ?, 1001)"),
        Valores{cod, chave, total});
    for (int i = 0; i < itens.size(); ++i) {
        db.executa(
            QStringLiteral(
                "INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, COD_ITEM_ENTRADA, VLR_TOTAL) VALUES (?, ?, ?)"),
            Valores{cod, i + 1, itens[i]});
        // The item number, counted from 1, is repeated in the three tables and ties each item to
        // its accounting and ledger rows.
        db.executa(
            QStringLiteral("INSERT INTO ITEMS_ENTRADA_CONTABIL (COD_ENTRADA, COD_ITEM_ENTRADA, VLR_CONTABIL) "
                           "VALUES (?, ?, ?)"),
            Valores{cod, i + 1, itens[i]});
    }
    for (int i = 0; i < movimentos; ++i)
        db.executa(
            QStringLiteral("INSERT INTO PRODUTO_MOVIMENTACAO (DOCUMENTO_NOTA, DOCUMENTO_ITEM, ORIGEM_TELA, "
                           "ORIGEM_TABELA, FLG_TIPO_MOV) VALUES (?, ?, 'BEXORIM DANFE', 37, 'E')"),
            Valores{cod, i + 1});
}
// The ledger names the entry in DOCUMENTO_NOTA and the other tables in COD_ENTRADA. Table and
// column names cannot be bound as parameters, so they are placed in the text and only the code is
// bound.
int conta(Database& db, const QString& tabela, int cod) {
    return db
        .escalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                     .arg(tabela, tabela == QLatin1String("PRODUTO_MOVIMENTACAO")
                                      ? QStringLiteral("DOCUMENTO_NOTA")
                                      : QStringLiteral("COD_ENTRADA")),
                 Valores{cod})
        .toInt();
}
} // namespace

// An empty result means the entry is complete. Otherwise the text gives the reason, and the entry
// has already been deleted by the time the call returns.
TEST_F(Loja, VerificarImportacaoRemoveEntradaIncompleta) {
    Database& db = dm->Conexao;
    const QString k = QStringLiteral("3524061122233300018155001000000%1");
    // The items of the first two entries add up to 100.00, so the headers are off by 0.02 and
    // 0.04, one on each side of the tolerance. The third matches in value but has one ledger row
    // for two items.
    gravaEntrada(db, 1, k.arg(QStringLiteral("1001")), 100.02, {60.00, 40.00}, 2); // within 0.03
    gravaEntrada(db, 2, k.arg(QStringLiteral("1002")), 100.04, {60.00, 40.00}, 2); // values differ
    gravaEntrada(db, 3, k.arg(QStringLiteral("1003")), 50.00, {25.00, 25.00}, 1);  // a ledger row missing
    EXPECT_EQ(dm->VerificarImportacao(k.arg(QStringLiteral("1001"))), QString());
    EXPECT_EQ(conta(db, QStringLiteral("ITEMS_ENTRADA"), 1), 2);
    EXPECT_EQ(
        dm->VerificarImportacao(k.arg(QStringLiteral("1002"))),
        QStringLiteral("Erro ao verificar nota importada: valores dos itens não batem com o total da nota!"));
    EXPECT_EQ(dm->VerificarImportacao(k.arg(QStringLiteral("1003"))),
              QStringLiteral(
                  "Erro ao verificar nota importada: Existem itens ausentes na Movimentação de Estoque!"));
    // Both rejected entries must be gone from all four tables; a leftover item or ledger row would
    // belong to no entry.
    for (int cod : {2, 3}) {
        EXPECT_EQ(conta(db, QStringLiteral("ENTRADA_ESTOQUE"), cod), 0);
        EXPECT_EQ(conta(db, QStringLiteral("ITEMS_ENTRADA"), cod), 0);
        EXPECT_EQ(conta(db, QStringLiteral("ITEMS_ENTRADA_CONTABIL"), cod), 0);
        EXPECT_EQ(conta(db, QStringLiteral("PRODUTO_MOVIMENTACAO"), cod), 0);
    }
    EXPECT_EQ(dm->VerificarImportacao(k.arg(QStringLiteral("9999"))),
              QStringLiteral("Erro ao verificar nota importada: Entrada não encontrada!"));
    // An empty key counts as nothing to verify, not as an unknown entry, so it gives no error.
    EXPECT_EQ(dm->VerificarImportacao(QString()), QString());
    EXPECT_EQ(conta(db, QStringLiteral("ENTRADA_ESTOQUE"), 1), 1);
}

// The header totals are rebuilt from the items. NULL amounts must count as zero: the substitution
// columns add NULL and 80 to 80, and NULL and 4.4 to 4.4, while the others give 100 + 50 = 150 and
// 18 + 6 = 24.
TEST_F(Loja, RecalculaICMSPelosItens) {
    Database& db = dm->Conexao;
    db.executa(QStringLiteral("INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, VLR_ICMS) VALUES (7, 99)"));
    db.executa(QStringLiteral(
        "INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, COD_ITEM_ENTRADA, VLR_BASE_ICMS, VLR_ICMS, "
        "VLR_BASE_ICMS_SUB, VLR_ICMS_SUB) VALUES (7, 1, 100, 18, NULL, NULL), (7, 2, 50, 6, 80, "
        "4.4)"));
    // Code 0 must change nothing, so the outdated 99 is still there.
    dm->RecalculaICMSNota(0);
    EXPECT_DOUBLE_EQ(db.escalar(QStringLiteral("SELECT VLR_ICMS FROM ENTRADA_ESTOQUE")).toDouble(), 99);
    dm->RecalculaICMSNota(7);
    Query q = db.consulta(
        QStringLiteral("SELECT VLR_BASE_ICMS, VLR_ICMS, VLR_BASE_SUB, VLR_ICMS_ST FROM ENTRADA_ESTOQUE"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.real(0), 150);
    EXPECT_DOUBLE_EQ(q.real(1), 24);
    EXPECT_DOUBLE_EQ(q.real(2), 80);
    EXPECT_DOUBLE_EQ(q.real(3), 4.4);
    // The SQL Server statement cannot run on this SQLite connection, so only the start of its text
    // is compared, after the entry code has replaced the placeholder.
    EXPECT_TRUE(DialectPara(Driver::SQLServer)
                    .escolhe(SqlRecalculaICMSNota)
                    .arg(7)
                    .startsWith(QStringLiteral("DECLARE @COD_ENTRADA integer = 7;UPDATE ENTRADA_ESTOQUE SET "
                                               "VLR_BASE_ICMS  = (SELECT SUM(isnull(VLR_BASE_ICMS,0))")));
}

TEST_F(Loja, ConfiguracaoDoErp) {
    Database& db = dm->Conexao;
    db.executa(QStringLiteral("UPDATE CONFIGURACAO SET ESTOQUE = 'T', CHK_REPLICA_FORN = 'F'"));
    // Entries 1 and 3 carry an application version and entry 2 has 0, so QtdeNotas must be 2 and
    // not 3.
    db.executa(QStringLiteral(
        "INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, Versao_APP) VALUES (1, 1001), (2, 0), (3, 1001)"));
    // SetUp ran the startup before these rows were changed, so the configuration has to be read
    // again.
    dm->CarregaConfig();
    EXPECT_TRUE(config.Deposito);
    EXPECT_FALSE(config.ReplicaForn);
    EXPECT_EQ(config.QtdeNotas, 2);
    EXPECT_EQ(config.LojaBanco, QStringLiteral("MATRIZ"));
}

TEST_F(Loja, FornecedorCopiadoEntreBancos) {
    inst.adicionaLoja(2, QStringLiteral("Loja2"), QStringLiteral("11222333000262"), QStringLiteral("FILIAL"),
                      false);
    dm->Conexao.executa(
        QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, RAZAO_SOCIAL, NOME, CPF, COD_LOJA) VALUES "
                       "(5, 'ALFA LTDA', 'ALFA', '12345678000195', 1), (6, 'BETA SA', 'BETA', "
                       "'98765432000110', 1)"));
    {
        // The inner block ends the life of this second handle before the module connects to the
        // same database.
        auto l2 = inst.abre(QStringLiteral("Loja2"));
        // Loja2 has an older row for supplier 6 and none for 5, so the loop below goes through
        // both the update and the insert.
        l2->executa(QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, RAZAO_SOCIAL, NOME, COD_LOJA) VALUES "
                                   "(6, 'BETA ANTIGA', 'B', 2)"));
    }
    TBancoEmpresa loja2;
    loja2.CNPJ = QStringLiteral("11222333000262");
    loja2.NomeBanco = QStringLiteral("Loja2");
    ASSERT_TRUE(dm->ConectaBanco(loja2));
    // AchaForn looks in the connected store, now Loja2, which is why supplier 5 is not found
    // although Loja1 has it.
    EXPECT_FALSE(dm->AchaForn(5));
    EXPECT_TRUE(dm->AchaForn(6));
    for (int cod : {5, 6})
        dm->Conexao.executaLote(dm->GeraMergeForn(cod, QStringLiteral("Loja1"), QStringLiteral("Loja2")));
    Query q = dm->Conexao.consulta(
        QStringLiteral("SELECT COD_FORN, RAZAO_SOCIAL, COD_LOJA FROM FORNECEDOR ORDER BY 1"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.texto(1), QStringLiteral("ALFA LTDA"));
    EXPECT_EQ(q.inteiro(2), 1); // a new supplier takes the source's store
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.texto(1), QStringLiteral("BETA SA"));
    EXPECT_EQ(q.inteiro(2), 2); // an existing one keeps its own
    // GeraMergeForn only builds text, and the database names become part of it. A name with other
    // characters must be refused before any statement exists.
    EXPECT_THROW(dm->GeraMergeForn(5, QStringLiteral("Loja1; DROP"), QStringLiteral("Loja2")),
                 common::ErroBanco);
}

TEST(GeraMergeForn, TextoDoSqlServer) {
    // Only defined: the SQL Server text is built without reaching a server.
    common::TConfigSistema config;
    common::TAplicacao app;
    TDMDados dm(config, app);
    ParametrosConexao p;
    p.driver = Driver::SQLServer;
    p.banco = QStringLiteral("LojaA");
    dm.Conexao.define(p);
    // The whole text is compared, so a changed space fails too. The supplier filter stands in both
    // WHEN branches, which limits the insert and the update to supplier 12. The insert takes
    // S.COD_LOJA, while the update assigns T.COD_LOJA to itself: the same store rule the SQLite
    // test above checks on real rows.
    EXPECT_EQ(
        dm.GeraMergeForn(12, QStringLiteral("LojaA"), QStringLiteral("LojaB")),
        QStringLiteral(
            "MERGE LojaB.dbo.FORNECEDOR AS T USING LojaA.dbo.FORNECEDOR AS S ON (T.COD_FORN = S.COD_FORN) "
            "WHEN "
            "NOT MATCHED AND S.COD_FORN = 12 THEN INSERT(COD_FORN, RAZAO_SOCIAL, NOME, UF, CPF, "
            "INSCRICAO_ESTADUAL, ENDERECO, NUMERO, BAIRRO, CIDADE, CEP, TELEFONE, COD_UF, COD_CIDADE, "
            "FLG_TIPO_PESSOA, COD_LOJA) VALUES ( S.COD_FORN, S.RAZAO_SOCIAL, S.NOME, S.UF, S.CPF, "
            "S.INSCRICAO_ESTADUAL, S.ENDERECO, S.NUMERO, S.BAIRRO, S.CIDADE, S.CEP, S.TELEFONE, S.COD_UF, "
            "S.COD_CIDADE, S.FLG_TIPO_PESSOA, S.COD_LOJA) WHEN MATCHED AND S.COD_FORN = 12 THEN UPDATE SET "
            "T.COD_FORN = S.COD_FORN, T.RAZAO_SOCIAL = S.RAZAO_SOCIAL, T.NOME = S.NOME, T.UF = S.UF, T.CPF = "
            "S.CPF, T.INSCRICAO_ESTADUAL = S.INSCRICAO_ESTADUAL, T.ENDERECO = S.ENDERECO, T.NUMERO = "
            "S.NUMERO, "
            "T.BAIRRO = S.BAIRRO, T.CIDADE = S.CIDADE, T.CEP = S.CEP, T.TELEFONE = S.TELEFONE, T.COD_UF = "
            "S.COD_UF, T.COD_CIDADE = S.COD_CIDADE, T.FLG_TIPO_PESSOA = S.FLG_TIPO_PESSOA, T.COD_LOJA = "
            "T.COD_LOJA;"));
    // The space after 42 belongs to the statement and must stay for this comparison to hold.
    EXPECT_TRUE(DialectPara(Driver::SQLServer)
                    .escolhe(SqlRetornaIdEstoque)
                    .arg(42)
                    .endsWith(QStringLiteral("FROM PRODUTO P where P.COD_PROD=42 ")));
}

TEST_F(Loja, XmlGuardadoVoltaInteiroEExporta) {
    const QString chave = QStringLiteral("35240611222333000181550010000012341000012349");
    // The text mixes characters of two, three and four bytes in UTF-8, some of them outside
    // Latin-1, so a conversion through a narrower encoding at any step would show up in the
    // comparisons.
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc><x>Pão € ő 😀</x></nfeProc>");
    qrImportarXML(dm->ConexaoNFE, chave, QStringLiteral("<antigo/>"));
    // The second import under the same key must replace the first: one row remains and holds the
    // new text.
    qrImportarXML(dm->ConexaoNFE, chave, xml);
    EXPECT_EQ(dm->ConexaoNFE.escalar(QStringLiteral("SELECT COUNT(*) FROM xml_documento")).toInt(), 1);
    const qint64 id =
        dm->ConexaoNFE.escalar(QStringLiteral("SELECT autonum FROM xml_documento")).toLongLong();
    EXPECT_EQ(dm->xml_text(id), xml);
    EXPECT_EQ(dm->xml_text(id + 100), QString());
    // caminho() is joined directly to the folder name, so it has to end with a separator. The test
    // creates none of these folders itself.
    const QString pasta = inst.programa.caminho() + QStringLiteral("XMLs/XML_Importados/x/DEZ2026");
    EXPECT_EQ(dm->ExportarXML(pasta, chave), QStringLiteral("Exportação de XML %1 finalizada.").arg(chave));
    QFile f(pasta + QLatin1Char('/') + chave + QStringLiteral(".xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), xml);
    // A stored key that is not all digits never becomes a file name.
    qrImportarXML(dm->ConexaoNFE, QStringLiteral("../../x"), xml);
    EXPECT_EQ(dm->ExportarXML(pasta, QStringLiteral("../../x")), QString());
    // This key is all digits but was never imported, so there is nothing to export and the result
    // is empty as well.
    EXPECT_EQ(dm->ExportarXML(pasta, QStringLiteral("123")), QString());
}

TEST_F(Loja, NomeDoFuncionario) {
    // RetornaNomeFunc has to find what is inserted through ConexaoAux, so that connection is
    // pointed at the store's database first.
    dm->TrocaCatalogo(dm->ConexaoAux, QStringLiteral("Loja1"));
    dm->ConexaoAux.executa(QStringLiteral("INSERT INTO funcionario (COD_FUNC, NOME) VALUES (3, 'MARIA')"));
    EXPECT_EQ(dm->RetornaNomeFunc(3), QStringLiteral("MARIA"));
    EXPECT_EQ(dm->RetornaNomeFunc(4), QString());
    // A database name with a quote must be refused with an error, not passed on.
    EXPECT_THROW(dm->TrocaCatalogo(dm->ConexaoAux, QStringLiteral("x'y")), common::ErroBanco);
}

// Deleting an entry must also undo the stock it added, but only for ledger rows marked T in
// CHK_PROD_ESTOQUE. Here 15 - 10 - 3 = 2. Counting the rows marked F as well would give 15 - 10 -
// 3 + 3 - 4 = 1. The deposit quantity must stay at 7.
TEST_F(Loja, VerificarImportacaoTakesAppliedStockBackOut) {
    Database& db = dm->Conexao;
    const QString chave = QStringLiteral("35240611222333000181550010000001004");
    gravaEntrada(db, 4, chave, 90.00, {60.00, 40.00}, 0); // values differ: the entry goes
    db.executa(
        QStringLiteral("UPDATE PRODUTO SET QTDE_ESTOQUE_LOJA = 15, QTDE_DEPOSITO = 7 WHERE COD_PROD = 1"));
    // Entry 4 and product 1 are fixed in the text; the bound values are the item, the direction,
    // the quantity and the applied flag.
    const QString mov = QStringLiteral(
        "INSERT INTO PRODUTO_MOVIMENTACAO (DOCUMENTO_NOTA, DOCUMENTO_ITEM, ORIGEM_TELA, ORIGEM_TABELA, "
        "FLG_TIPO_MOV, "
        "COD_PROD, QUANTIDADE, CHK_PROD_ESTOQUE) VALUES (4, ?, 'BEXORIM DANFE', 37, ?, 1, ?, ?)");
    db.executa(mov, Valores{1, QStringLiteral("E"), 10, QStringLiteral("T")});
    db.executa(mov, Valores{2, QStringLiteral("E"), 3, QStringLiteral("T")});
    db.executa(mov, Valores{2, QStringLiteral("S"), 3, QStringLiteral("F")}); // reversal never applied
    db.executa(mov, Valores{3, QStringLiteral("E"), 4, QStringLiteral("F")}); // never applied either

    EXPECT_FALSE(dm->VerificarImportacao(chave).isEmpty());
    EXPECT_EQ(conta(db, QStringLiteral("PRODUTO_MOVIMENTACAO"), 4), 0);
    EXPECT_DOUBLE_EQ(
        db.escalar(QStringLiteral("SELECT QTDE_ESTOQUE_LOJA FROM PRODUTO WHERE COD_PROD = 1")).toDouble(),
        2.0);
    EXPECT_DOUBLE_EQ(
        db.escalar(QStringLiteral("SELECT QTDE_DEPOSITO FROM PRODUTO WHERE COD_PROD = 1")).toDouble(), 7.0);
}

// Returning stock and deleting rows must succeed or fail together. Triggers make one step fail at
// a time, first the stock update and then the header delete, and after each failure the tables
// must look as they did before the call.
TEST_F(Loja, VerificarImportacaoRemoveTudoOuNada) {
    Database& db = dm->Conexao;
    const QString chave = QStringLiteral("35240611222333000181550010000001005");
    gravaEntrada(db, 5, chave, 90.00, {60.00, 40.00}, 0); // values differ: the entry should go
    db.executa(QStringLiteral("UPDATE PRODUTO SET QTDE_ESTOQUE_LOJA = 15 WHERE COD_PROD = 1"));
    db.executa(
        QStringLiteral("INSERT INTO PRODUTO_MOVIMENTACAO (DOCUMENTO_NOTA, DOCUMENTO_ITEM, ORIGEM_TELA, "
                       "ORIGEM_TABELA, FLG_TIPO_MOV, COD_PROD, QUANTIDADE, CHK_PROD_ESTOQUE) VALUES "
                       "(5, 1, 'BEXORIM DANFE', 37, 'E', 1, 10, 'T')"));
    // Taking the applied quantity back fails: nothing of the entry may go.
    db.executa(
        QStringLiteral("CREATE TRIGGER recusa_estorno BEFORE UPDATE OF QTDE_ESTOQUE_LOJA ON PRODUTO BEGIN "
                       "SELECT RAISE(ABORT, 'estoque travado'); END"));
    // The text of the error is checked, so it is caught here instead of using EXPECT_THROW. An
    // entry that was found wrong but could not be removed is reported by exception, because a
    // returned text means the removal was done.
    try {
        dm->VerificarImportacao(chave);
        ADD_FAILURE() << "a remoção que falhou passou por feita";
    } catch (const common::ErroBanco& e) {
        // The message keeps the reason for the rejection and adds that the removal failed, so
        // neither fact is lost.
        EXPECT_TRUE(
            e.texto().startsWith(QStringLiteral("Erro ao verificar nota importada: valores dos itens")));
        EXPECT_TRUE(e.texto().contains(QStringLiteral("não pôde ser removida"))) << e.texto().toStdString();
    }
    EXPECT_EQ(conta(db, QStringLiteral("ENTRADA_ESTOQUE"), 5), 1);
    EXPECT_EQ(conta(db, QStringLiteral("ITEMS_ENTRADA"), 5), 2);
    EXPECT_EQ(conta(db, QStringLiteral("PRODUTO_MOVIMENTACAO"), 5), 1);
    EXPECT_DOUBLE_EQ(
        db.escalar(QStringLiteral("SELECT QTDE_ESTOQUE_LOJA FROM PRODUTO WHERE COD_PROD = 1")).toDouble(),
        15.0);

    // The same when the last delete fails: the stock taken back returns with the rest.
    db.executa(QStringLiteral("DROP TRIGGER recusa_estorno"));
    // This trigger lets the stock update through, taking 15 down to 5, and stops the later header
    // delete. Finding 15 afterwards shows that the update was rolled back too.
    db.executa(QStringLiteral("CREATE TRIGGER recusa_cabecalho BEFORE DELETE ON ENTRADA_ESTOQUE BEGIN "
                              "SELECT RAISE(ABORT, 'cabeçalho travado'); END"));
    EXPECT_THROW(dm->VerificarImportacao(chave), common::ErroBanco);
    EXPECT_EQ(conta(db, QStringLiteral("ITEMS_ENTRADA"), 5), 2);
    EXPECT_EQ(conta(db, QStringLiteral("PRODUTO_MOVIMENTACAO"), 5), 1);
    EXPECT_DOUBLE_EQ(
        db.escalar(QStringLiteral("SELECT QTDE_ESTOQUE_LOJA FROM PRODUTO WHERE COD_PROD = 1")).toDouble(),
        15.0);

    // With no trigger left, the same entry is removed normally and 15 - 10 leaves 5. Stock lost in
    // either failed attempt would make this number lower.
    db.executa(QStringLiteral("DROP TRIGGER recusa_cabecalho"));
    EXPECT_FALSE(dm->VerificarImportacao(chave).isEmpty());
    EXPECT_EQ(conta(db, QStringLiteral("ENTRADA_ESTOQUE"), 5), 0);
    EXPECT_DOUBLE_EQ(
        db.escalar(QStringLiteral("SELECT QTDE_ESTOQUE_LOJA FROM PRODUTO WHERE COD_PROD = 1")).toDouble(),
        5.0);
}

// CarregaTextXML always fills the note and the product count, while GravaNfexml decides whether a
// text copy is also written to the program folder.
TEST_F(Loja, CarregaTextXMLLeavesTheInspectionCopyOnlyWhenAsked) {
    const QString xml =
        QString::fromUtf8(tarvix::teste::LeDado(QStringLiteral("nfe/exemplo_trabalhado.xml")));
    const QString copia = dm->Aplicacao.PastaPrograma + QStringLiteral("Nfexml.txt");
    // Removed beforehand, so the existence checks depend only on the two calls below. The call
    // with the flag off has to come first, since the other one leaves the file in place.
    QFile::remove(copia);
    dm->GravaNfexml = false;
    nfe::TNFe a;
    dm->CarregaTextXML(xml, a);
    EXPECT_EQ(dm->iQtdeProd, 1);
    EXPECT_FALSE(QFile::exists(copia));
    dm->GravaNfexml = true;
    nfe::TNFe b;
    dm->CarregaTextXML(xml, b);
    EXPECT_TRUE(QFile::exists(copia));
}
