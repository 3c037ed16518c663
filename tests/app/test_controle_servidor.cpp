/*
 * Runs the controller's server commands against a simulator on the local machine and checks what
 * the user sees and what was sent. The fixture starts the controller, waits for the first list and
 * the server check, then clears the boxes and the request log so that a test counts only its own.
 * Commands are asynchronous, and roda() wraps one from start to end: busy state, control disabled
 * and enabled again, one balloon, one box. The tests then read the simulator's log to see which
 * requests a command produced.
 */
#include "app/controle_principal.h"

#include "app/sessao.h"
#include "common/funcoes.h"
#include "support/principal_teste.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ControlePrincipal;
using service::TipoTarefaServidor;
using teste::Espera;

namespace {

// The controller on a demo with tarvix-sim on 127.0.0.1 as the vendor service and the fiscal server.
struct ComandosServidor : ::testing::Test {
    // Static because it feeds the initializer of inst, which runs while the fixture is still being
    // constructed. With these options the check at start ends in the new-version mark and its
    // question, which the first test expects.
    static teste::OpcoesPrincipal opcoes() {
        teste::OpcoesPrincipal o;
        o.lojas = 1;
        o.simulador = true;
        o.versaoSimulador = 9999;
        o.notificaVersao = true;
        return o;
    }
    void SetUp() override {
        QString erro;
        ASSERT_TRUE(inst.inicia(&erro)) << erro.toStdString();
        controle = std::make_unique<ControlePrincipal>(*inst.sessao);
        QSignalSpy lista(controle.get(), &ControlePrincipal::listaCarregada);
        controle->Inicia();
        ASSERT_TRUE(Espera([&] { return lista.count() > 0 && !controle->Ocupado(); }));
        // The question ids are left alone on purpose: the first test looks for the one asked
        // during this start.
        inst.interacao.mensagens.clear();
        inst.sim->limpaRequisicoes();
    }
    // The controller uses the session inside inst, so it is destroyed while the installation still
    // stands. The reset does no harm when SetUp failed before creating it.
    void TearDown() override { controle.reset(); }

    // Runs one command; checks the busy picture and the control around it and returns the box it showed.
    QString roda(TipoTarefaServidor tipo, const std::function<void()>& comando) {
        // These spies live for one call of roda(), so their counts belong to a single run of the
        // command.
        QSignalSpy ocupado(controle.get(), &ControlePrincipal::ocupadoMudou);
        QSignalSpy controleMudou(controle.get(), &ControlePrincipal::comandoMudou);
        QSignalSpy aviso(controle.get(), &ControlePrincipal::aviso);
        comando();
        // The command returns while its work is still going on, so the busy state can be seen
        // here.
        EXPECT_TRUE(controle->Ocupado());
        EXPECT_FALSE(controle->ComandoLivre(tipo));
        // Started again while it runs: nothing more goes out.
        comando();
        // EXPECT and not ASSERT, because this function returns a value and a gtest ASSERT needs a
        // void one.
        EXPECT_TRUE(Espera([&] { return !controle->Ocupado(); }));
        EXPECT_TRUE(controle->ComandoLivre(tipo));
        // Two changes, busy and free again. The second comando() above would show up here as extra
        // signals if it started anything.
        EXPECT_EQ(ocupado.count(), 2);
        EXPECT_EQ(controleMudou.count(), 2);
        // EXPECT does not stop the function, so the count guards the indexing below. Argument 1 is
        // the control's enabled state: false at the start, true at the end.
        if (controleMudou.count() == 2) {
            EXPECT_FALSE(controleMudou[0][1].toBool());
            EXPECT_TRUE(controleMudou[1][1].toBool());
        }
        EXPECT_EQ(aviso.count(), 1);
        if (aviso.count() == 1) {
            EXPECT_EQ(aviso[0][1].toString(), QStringLiteral("Aguardando resposta do servidor..."));
        }
        // Exactly one box, so the list must be empty on entry; a test that calls roda() twice
        // clears it in between.
        EXPECT_EQ(inst.interacao.mensagens.size(), 1);
        return inst.interacao.mensagens.value(0);
    }

    // Declared before the controller, which is built on its session in SetUp.
    teste::InstalacaoPrincipal inst{opcoes()};
    std::unique_ptr<ControlePrincipal> controle;
};

} // namespace

TEST_F(ComandosServidor, VersaoEServidorNaPartida) {
    // The version check ran against the simulator at start: the mark and the question.
    EXPECT_TRUE(controle->MostraNovaVersao());
    EXPECT_TRUE(inst.interacao.idsPerguntas.contains(common::IdPergunta::AtualizacaoImportante));
    EXPECT_TRUE(controle->Servidor().online);
    EXPECT_EQ(controle->Servidor().Legenda(), QStringLiteral("ZelServer04 - Servidor Fiscal disponível"));
    EXPECT_TRUE(controle->Menu(app::PaginaPrincipal::Importados).consultarVisivel);

    // The button's check says so in the balloon; a server that stops answering turns the circle red.
    inst.sim->para();
    QSignalSpy aviso(controle.get(), &ControlePrincipal::aviso);
    // The check runs asynchronously, so the circle, the menu and the caption are read only after
    // the wait.
    controle->VerificaServidor(true);
    ASSERT_TRUE(Espera([&] { return !controle->Ocupado(); }));
    ASSERT_EQ(aviso.count(), 1);
    EXPECT_EQ(aviso[0][0].toString(), QStringLiteral("Buscando Servidor"));
    EXPECT_FALSE(controle->Servidor().online);
    EXPECT_FALSE(controle->Menu(app::PaginaPrincipal::Pendentes).consultarVisivel);
    EXPECT_EQ(controle->Servidor().Legenda(), QStringLiteral("ZelServer04 - Servidor Fiscal indisponível"));
    // Conference with the circle red: the warning first.
    controle->AvisaConferencia();
    ASSERT_FALSE(inst.interacao.mensagens.isEmpty());
    EXPECT_TRUE(inst.interacao.mensagens.last().startsWith(QStringLiteral("ATENÇÃO!\r\n")));
}

TEST_F(ComandosServidor, DistribuicaoRepeteEm138ERecarregaOPainel) {
    // Copies taken before the command, since the panel is read again when it ends.
    const qint64 nsuAntes = controle->Painel().ultimoNsu;
    const QDateTime distribuicaoAntes = controle->Painel().ultimaDistribuicao;
    const QString texto = roda(TipoTarefaServidor::Distribuicao, [&] { controle->RealizaDistribuicao(); });
    EXPECT_EQ(texto, QStringLiteral("Distribuição finalizada."));
    // One command sends more than one request, as the distribution is repeated within the same
    // run.
    EXPECT_GT(inst.sim->contagem(QStringLiteral("func_distribuicaoNFe")), 1);
    // The simulator moved the store's counter; the panel shows it.
    EXPECT_GT(controle->Painel().ultimoNsu, nsuAntes);
    EXPECT_EQ(controle->Painel().LegendaNsu(),
              QStringLiteral("Último NSU: %1").arg(controle->Painel().ultimoNsu));
    EXPECT_TRUE(controle->Painel().ultimaDistribuicao.isValid());
    EXPECT_NE(controle->Painel().ultimaDistribuicao, distribuicaoAntes);
    // Each call carries the digits of the panel's CNPJ.
    const QString cnpj = common::SoNumeros(controle->Painel().cnpj);
    for (const sim::Requisicao& r : inst.sim->requisicoes())
        if (r.funcao == QLatin1String("func_distribuicaoNFe")) {
            EXPECT_TRUE(r.parametros.contains(cnpj)) << r.caminho.toStdString();
        }
}

TEST_F(ComandosServidor, ManifestacaoEConsultaMostramAResposta) {
    const QString manifestacao =
        roda(TipoTarefaServidor::Manifestacao, [&] { controle->ManifestaCiencia(); });
    EXPECT_FALSE(manifestacao.isEmpty());
    EXPECT_FALSE(manifestacao.startsWith(QStringLiteral("Manifestação não concluída")));
    EXPECT_EQ(inst.sim->contagem(QStringLiteral("func_ManifestacaoDestStatus")), 1);

    // Removes the first command's answer, or roda() would find two boxes.
    inst.interacao.mensagens.clear();
    controle->EscolhePeriodo(4);
    ASSERT_TRUE(Espera([&] { return !controle->Carregando(); }));
    const app::VisaoNotas& v = controle->Pendentes();
    ASSERT_GT(v.rowCount(), 0);
    // The first note of the first store; its key is what the request must carry.
    const QModelIndex linha = v.index(0, 0, v.index(0, 0));
    const QString chave = linha.data(app::ModeloNotas::PapelChave).toString();
    // From here the log holds only what the key query sends.
    inst.sim->limpaRequisicoes();
    const QString consulta = roda(TipoTarefaServidor::ConsultaChave, [&] { controle->ConsultaChave(linha); });
    EXPECT_FALSE(consulta.startsWith(QStringLiteral("Consulta não concluída")));
    int comAChave = 0;
    // Each request whose parameters contain the key adds 1. A total of 1 also shows that the
    // second start inside roda() sent no query of its own.
    for (const sim::Requisicao& r : inst.sim->requisicoes())
        comAChave += r.parametros.contains(chave);
    EXPECT_EQ(comAChave, 1);
}
