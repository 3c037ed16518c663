/*
 * Runs sessions on a small generated installation and checks that entries take their date from the
 * session's clock, that a worker thread gets connections of its own, and that a folder without an
 * installation gives a readable error. The fixture creates the demo before each of its tests, and
 * a session must know the folder before Inicia is called. Results are read back through the
 * session's data module or through separate connections to the store databases.
 */
#include "app/resumo_notas.h"
#include "app/sessao_entrada.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/dm_dados.h"
#include "data/multi_empresa.h"
#include "demo/demo.h"
#include "editors/escolha_cfop.h"
#include "entry/importacao.h"

#include "support/test_support.h"

#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// The demo is built around this date and the tests read the 40 days up to it, so the periods do
// not depend on the machine's clock.
const QDate UltimoDia(2026, 11, 30);

// A small two-store demo installation, as the program finds it in its folder.
struct SessaoDemo : ::testing::Test {
    teste::PastaPrograma programa;
    demo::ResumoDemo resumo;

    void SetUp() override {
        demo::OpcoesDemo o;
        // The thread test needs a second store to move to.
        o.lojas = 2;
        o.produtos = 300;
        o.notas = 30;
        o.semente = 11;
        o.dataBase = UltimoDia;
        o.itensMaximo = 6;
        o.gravaArquivos = false;
        resumo = demo::CriaDemo(programa.caminho(), o);
    }
};

} // namespace

TEST_F(SessaoDemo, EntradasLevamODiaEAHoraDoRelogioDaSessao) {
    app::SessaoEntrada sessao;
    sessao.DefinePastaPrograma(programa.caminho());
    const QDateTime agora(QDate(2027, 1, 5), QTime(9, 15, 30));
    // The clock is fixed before Inicia because the document is expected to hold the entry date
    // right after it. The date lies after the imported period, so it cannot be mistaken for a
    // note's own date.
    sessao.ctx.Relogio.fixa(agora);
    sessao.Inicia();
    EXPECT_EQ(sessao.Hoje(), agora.date());
    EXPECT_EQ(sessao.doc->edDataEntrada, agora.date());

    entry::OpcoesImportacao o;
    o.de = QDateTime(UltimoDia.addDays(-40), QTime(0, 0));
    o.ate = QDateTime(UltimoDia, QTime(23, 59, 59));
    o.confirma = false;
    o.aposCarga = [](entry::DocumentoEntrada& doc) { editors::EscolhaCfop(doc).AplicaTipoSemHistorico(1); };
    const entry::ResultadoImportacao r = entry::ImportaTodos(*sessao.dm, *sessao.doc, o);
    // Without this check, an import that posted nothing would pass: both sides of the final
    // comparison would be 0.
    ASSERT_GT(r.lancadas(), 0);
    int vistas = 0;
    for (const entry::NotaImportada& n : r.notas) {
        if (!n.lancada) continue;
        // The key is looked up in every store's database, so finding no row in one of them is
        // normal.
        for (const QString& banco : resumo.bancos) {
            data::ParametrosConexao p;
            p.servidor = programa.arquivo(QStringLiteral("dados"));
            p.banco = banco;
            data::Database db(p);
            data::Query q = db.consulta(QStringLiteral("SELECT DATA_LANCAMENTO, DATA_ENTRADA, HORA FROM "
                                                       "ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"),
                                        data::Valores{n.chave});
            if (!q.next()) continue;
            ++vistas;
            EXPECT_EQ(q.dataHora(QStringLiteral("DATA_LANCAMENTO")).date(), agora.date());
            EXPECT_EQ(q.dataHora(QStringLiteral("DATA_ENTRADA")).date(), agora.date());
            // HORA holds the full date and time, so it is compared whole, while the two columns
            // above are compared by date only.
            EXPECT_EQ(q.dataHora(QStringLiteral("HORA")), agora);
        }
    }
    // A posted note missing from both databases makes the total too low, and one present in both
    // makes it too high.
    EXPECT_EQ(vistas, r.lancadas());
}

TEST_F(SessaoDemo, TrabalhoEmOutraThreadUsaConexoesProprias) {
    app::OpcoesSessao o;
    o.pastaPrograma = programa.caminho();
    o.esperaBloqueioSegundos = 3;
    app::Sessao sessao(o);
    sessao.Inicia();
    EXPECT_EQ(sessao.dm->Conexao.parametros().esperaBloqueioSegundos, 3);
    EXPECT_EQ(sessao.dm->ConexaoNFE.parametros().esperaBloqueioSegundos, 3);
    // The next line goes through Empresas, so the test stops here if the session is not
    // multi-company.
    ASSERT_TRUE(sessao.Config().MultiEmpresa);
    const QString conectada = sessao.Config().Empresas->CNPJConectado;
    const app::ResumoNotas aqui = app::CarregaResumoNotas(*sessao.dm, UltimoDia.addDays(-40), UltimoDia);
    ASSERT_FALSE(aqui.notas.empty());

    // Created on this thread and then used on the worker; it shares the session's Interacao object
    // but not its connections.
    auto trabalho = sessao.NovosDadosTrabalho();
    EXPECT_EQ(trabalho->DMDados->Interacao, &sessao.Interacao());
    QString conectadaNoTrabalho;
    int esperaNoTrabalho = 0;
    // result() blocks until the worker ends, so the locals captured by reference stay alive and
    // can be read afterwards without a lock.
    const auto lidas =
        QtConcurrent::run([&trabalho, &conectadaNoTrabalho, &esperaNoTrabalho] {
            data::TDMDados& dm = *trabalho->DMDados;
            // The worker moves to the other store: the session stays where it was.
            dm.ConectaBanco(*dm.ConfigSistema.Empresas->Empresas.back());
            conectadaNoTrabalho = dm.ConfigSistema.Empresas->CNPJConectado;
            esperaNoTrabalho = dm.Conexao.parametros().esperaBloqueioSegundos;
            const int produtos = dm.Conexao.escalar(QStringLiteral("SELECT COUNT(*) FROM PRODUTO")).toInt();
            const size_t notas = app::CarregaResumoNotas(dm, UltimoDia.addDays(-40), UltimoDia).notas.size();
            // dm refers to an object owned by trabalho, so both counts are taken before this and
            // dm must not be used after it.
            trabalho.reset(); // its connections close on their own thread
            return std::make_pair(notas, produtos);
        }).result();
    // The counts agree although the worker is connected to the other store: the summary does not
    // depend on which store is connected.
    EXPECT_EQ(lidas.first, aqui.notas.size());
    EXPECT_GT(lidas.second, 0);
    EXPECT_EQ(sessao.Config().Empresas->CNPJConectado, conectada);
    EXPECT_NE(conectadaNoTrabalho, conectada);
    EXPECT_EQ(esperaNoTrabalho, 3) << "the lock wait follows the worker to the other store";
    // The session's own connection still answers on this thread.
    EXPECT_EQ(app::CarregaResumoNotas(*sessao.dm, UltimoDia.addDays(-40), UltimoDia).notas.size(),
              aqui.notas.size());
}

// The same failure is reported in two ways: Inicia with a string returns false and fills in the
// message, while Inicia without one throws Erro. The folder can still be read after the failure.
TEST(Sessao, SemInstalacaoDizPorQueNaoConectou) {
    teste::PastaPrograma programa;
    app::OpcoesSessao o;
    o.pastaPrograma = programa.caminho();
    app::Sessao sessao(o);
    QString erro;
    EXPECT_FALSE(sessao.Inicia(erro));
    EXPECT_EQ(sessao.PastaPrograma(), programa.caminho());
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Não foi possível conectar ao banco de dados!")))
        << erro.toStdString();
    app::Sessao outra;
    outra.DefinePastaPrograma(programa.caminho());
    EXPECT_THROW(outra.Inicia(), common::Erro);
}
