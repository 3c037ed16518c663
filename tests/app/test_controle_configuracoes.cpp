/*
 * Runs the settings controller against a session on a temporary installation. The tests follow two
 * paths: flags that go from the INI file to the controller, back to the file on each change and to
 * the session at close, and store options read from the store's configuracao table. Files must be
 * written before inicia(), which builds and starts the session that the controller then works on.
 */
#include "app/controle_configuracoes.h"
#include "app/sessao.h"
#include "common/config_sistema.h"
#include "common/ini.h"

#include "support/instalacao_teste.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// Two stores on real SQLite files, started as the program starts.
struct Configuracoes : ::testing::Test {
    teste::InstalacaoTeste inst{teste::DuasLojas()};
    std::unique_ptr<app::Sessao> sessao;

    // Called by each test rather than from SetUp, so that a test can first write the INI file the
    // session starts with.
    void inicia() {
        app::OpcoesSessao o;
        o.pastaPrograma = inst.programa.caminho();
        sessao = std::make_unique<app::Sessao>(o);
        sessao->Inicia();
    }
    QString ini() const { return inst.programa.arquivo(common::ArquivoConfiguracao); }
    // Reads the file again on each call, so it shows what is on disk and not the session's copy.
    // The fallback text tells a missing key from one holding "Nao".
    QString valor(const QString& chave) const {
        return common::LeValorIni(ini(), QStringLiteral("CONFIG"), chave, QStringLiteral("(ausente)"));
    }
};

} // namespace

TEST_F(Configuracoes, AbrirGravaAsLinhasEFecharLevaParaOPrograma) {
    inst.programa.escreve(
        common::ArquivoConfiguracao,
        "; mantido\r\n[Config]\r\nPastaXML=C:\\XMLs\\\r\nRecarregaNotas=Sim\r\n[CER]\r\nSerie=1\r\n");
    inicia();
    app::ControleConfiguracoes c(*sessao);
    EXPECT_EQ(c.Lojas(), (QStringList{QStringLiteral("Loja1"), QStringLiteral("Loja2")}));
    EXPECT_TRUE(c.RecarregaNotas());
    EXPECT_TRUE(c.NotificaVersao()); // absent: on at start

    c.Abre();
    EXPECT_EQ(valor(QStringLiteral("NotificaVersao")), QStringLiteral("Sim"));
    // Opening fills in the absent NotificaVersao but leaves this absent key unwritten; it still
    // counts as off after the close.
    EXPECT_EQ(valor(QStringLiteral("RealizaDistribuicao")), QStringLiteral("(ausente)"));

    c.DefineRecarregaNotas(false);
    EXPECT_EQ(valor(QStringLiteral("RecarregaNotas")), QStringLiteral("Nao"));
    EXPECT_TRUE(sessao->Config().RecarregaNotas) << "the program takes the flags only at close";
    c.Fecha();
    EXPECT_FALSE(sessao->Config().RecarregaNotas);
    EXPECT_TRUE(sessao->Config().NotificaVersao);
    EXPECT_FALSE(sessao->Config().RealizaDistribuicao);

    // The other keys and the comment stay as they were.
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    // The prefix stops before RecarregaNotas, whose value has changed from Sim to Nao by now.
    EXPECT_TRUE(texto.startsWith("; mantido\r\n[Config]\r\nPastaXML=C:\\XMLs\\\r\n")) << texto.constData();
    EXPECT_TRUE(texto.contains("[CER]\r\nSerie=1")) << texto.constData();
}

TEST_F(Configuracoes, OpcoesDaLojaEscolhida) {
    inicia();
    std::unique_ptr<data::Database> loja2 = inst.abre(QStringLiteral("Loja2"));
    // Changed after the session started, so the expected values can only come from a read made by
    // CarregaConfigLoja itself.
    loja2->executa(
        QStringLiteral("UPDATE configuracao SET ENT_CHK_EXIGIR_VINC = 'T', ENT_CHK_EXIGIR_CONF = 'F', "
                       "ENT_CHK_EXIGIR_CONF_AUTORIZACAO = '', ENT_CHK_VINC_AUTOMATICO = NULL, "
                       "CHK_REPLICA_FORN = 't', CHK_PRIORIZA_VINCULO_ENTRADA = 'T'"));
    app::ControleConfiguracoes c(*sessao);
    const app::OpcoesLoja o = c.CarregaConfigLoja(QStringLiteral("Loja2"));
    EXPECT_TRUE(o.exigeVinculo);
    EXPECT_FALSE(o.exigeConferencia);
    EXPECT_FALSE(o.exigeAutorizacao);  // empty
    EXPECT_FALSE(o.vinculoAutomatico); // null
    EXPECT_FALSE(o.replicaFornecedor); // only "T" is on
    EXPECT_TRUE(o.priorizaVinculo);
    const app::OpcoesLoja principal = c.CarregaConfigLoja(QStringLiteral("Loja1"));
    EXPECT_FALSE(principal.exigeVinculo);
    EXPECT_TRUE(principal.replicaFornecedor); // the builder's store copies suppliers
    // A name that carries SQL must raise common::Erro instead of returning options.
    EXPECT_THROW(c.CarregaConfigLoja(QStringLiteral("Loja1; DROP TABLE x")), common::Erro);
}

TEST(ConfiguracoesLojaUnica, OComboTemSoOBancoDaLoja) {
    teste::OpcoesInstalacao o;
    o.multiLoja = false;
    o.lojas.push_back(teste::LojaTeste{});
    teste::InstalacaoTeste inst(o);
    app::OpcoesSessao os;
    os.pastaPrograma = inst.programa.caminho();
    app::Sessao sessao(os);
    sessao.Inicia();
    EXPECT_EQ(app::ControleConfiguracoes(sessao).Lojas(), QStringList{QStringLiteral("Loja1")});
}
