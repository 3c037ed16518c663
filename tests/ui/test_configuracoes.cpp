/*
 * Checks the settings window against a two-store installation, and the read-only message log
 * window. The settings test prepares the database and the ini file before the session starts, then
 * compares the rows for each store and follows one station option from the click to the file and
 * on to the session.
 */
#include "app/controle_configuracoes.h"
#include "app/sessao.h"
#include "common/config_sistema.h"
#include "common/ini.h"
#include "ui/comum/janela_log.h"
#include "ui/principal/janela_configuracoes.h"

#include "support/instalacao_teste.h"
#include "ui/captura.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace tarvix;

TEST(JanelaConfiguracoes, LinhasDaEstacaoEOpcoesDaLoja) {
    teste::InstalacaoTeste inst(teste::DuasLojas());
    // Loja2 gets values opposite to those expected for Loja1, so changing the store must flip rows
    // 3 and 7.
    inst.abre(QStringLiteral("Loja2"))
        ->executa(
            QStringLiteral("UPDATE configuracao SET ENT_CHK_EXIGIR_VINC = 'T', CHK_REPLICA_FORN = 'F'"));
    inst.programa.escreve(common::ArquivoConfiguracao, "[CONFIG]\r\nRecarregaNotas=Sim\r\n");
    app::OpcoesSessao os;
    os.pastaPrograma = inst.programa.caminho();
    app::Sessao sessao(os);
    sessao.Inicia();

    app::ControleConfiguracoes controle(sessao);
    common::InteracaoColetora interacao;
    ui::JanelaConfiguracoes janela(controle, interacao);
    janela.show();
    EXPECT_TRUE(janela.Sim(0)->isChecked());
    EXPECT_TRUE(janela.Sim(1)->isChecked());
    EXPECT_FALSE(janela.Sim(2)->isVisible()); // the distribution row stays hidden
    EXPECT_EQ(janela.Lojas()->count(), 2);
    // Loja1: no order link, suppliers copied; the store rows cannot be changed.
    EXPECT_TRUE(janela.Nao(3)->isChecked());
    EXPECT_TRUE(janela.Sim(7)->isChecked());
    EXPECT_FALSE(janela.Sim(3)->isEnabled());

    janela.Lojas()->setCurrentIndex(1);
    EXPECT_TRUE(janela.Sim(3)->isChecked());
    EXPECT_TRUE(janela.Nao(7)->isChecked());
    SalvaCaptura(janela, QStringLiteral("configuracoes"));

    // The click writes the ini file at once, but the session keeps the value it loaded until the
    // window is accepted. The checks on both sides of accept() pin that order.
    janela.Nao(0)->click();
    const QString ini = inst.programa.arquivo(common::ArquivoConfiguracao);
    EXPECT_EQ(common::LeValorIni(ini, QStringLiteral("Config"), QStringLiteral("RecarregaNotas"), {}),
              QStringLiteral("Nao"));
    EXPECT_TRUE(sessao.Config().RecarregaNotas);
    janela.accept();
    EXPECT_FALSE(sessao.Config().RecarregaNotas);
    EXPECT_TRUE(interacao.mensagens.isEmpty()) << interacao.mensagens.join(QLatin1Char('\n')).toStdString();
}

TEST(JanelaLog, MostraAsLinhasSomenteLeitura) {
    // Three entries become four lines: the carriage return splits the first in two, and the empty
    // entry stays as a blank line.
    ui::JanelaLog janela(
        {QStringLiteral("Importando XML da nota 1\rlinha 2"), QString(), QStringLiteral("fim")});
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Log de Mensagens"));
    EXPECT_TRUE(janela.Texto()->isReadOnly());
    EXPECT_EQ(janela.Texto()->toPlainText(), QStringLiteral("Importando XML da nota 1\nlinha 2\n\nfim"));
}
