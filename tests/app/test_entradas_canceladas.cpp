/*
 * Checks how the desk learns that the invoice of an already posted entry was cancelled, and what
 * undoing that entry would give back. The fixture starts a two-store demo and posts one entry
 * before the test body runs. The first test cancels through the simulator and the distribution,
 * then reads the result from the search function, from the command run as a separate process and
 * from the controller. The second cancels directly and compares the reversal preview with the
 * store's own tables. Controllers answer through signals, so the tests wait with Espera before
 * reading their lists.
 */
#include "app/controle_canceladas.h"
#include "app/controle_principal.h"
#include "app/modelo_tabela.h"
#include "app/sessao.h"
#include "data/dm_dados.h"
#include "entry/entrada_cancelada.h"
#include "support/principal_teste.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>

using namespace tarvix;
using teste::Espera;

namespace {

// Result of one run of the command-line program, with both streams decoded as UTF-8. The starting
// status of -1 matches neither 0 nor 2, the values the tests expect.
struct Tarvix {
    int status = -1;
    QString saida, erros;
};

// The demo with two stores beside tarvix-sim, as the desk finds it.
struct Canceladas : ::testing::Test {
    // Static because it is called in the initializer of `inst`, while the fixture object is still
    // being built.
    static teste::OpcoesPrincipal opcoes() {
        teste::OpcoesPrincipal o;
        o.lojas = 2;
        o.simulador = true;
        return o;
    }
    // A fatal failure here keeps the test body from running, so the tests can rely on a started
    // installation and a positive entry code.
    void SetUp() override {
        QString erro;
        ASSERT_TRUE(inst.inicia(&erro)) << erro.toStdString();
        // The entry goes into the second database, so a search that stopped at the first store
        // would not find it.
        lancada = inst.entradaLancada(demo::NomeBancoDemo(2));
        ASSERT_GT(lancada.codEntrada, 0);
    }
    // Runs the real program on the same installation folder, so it sees what this session has
    // stored. The call blocks for up to 60 seconds; `extra` goes after the folder argument.
    Tarvix canceladas(const QStringList& extra = {}) {
        QProcess p;
        p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"),
                QStringList{QStringLiteral("canceladas"), QStringLiteral("--pasta"), inst.pasta.caminho()} +
                    extra);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The ledger of an entry as the store has it, by product (exits count negative).
    std::map<int, double> razao(const QString& banco, int entrada) {
        // The auxiliary connection belongs to the session's data module and stays on `banco` after
        // the call. Code that uses it later has to choose its own database first.
        data::TDMDados& dm = *inst.sessao->dm;
        dm.TrocaCatalogo(dm.ConexaoAux, banco);
        data::Query q = dm.ConexaoAux.consulta(QStringLiteral(R"(
            SELECT COD_PROD, SUM(CASE WHEN FLG_TIPO_MOV = 'S' THEN -QUANTIDADE ELSE QUANTIDADE END)
              FROM PRODUTO_MOVIMENTACAO
             WHERE DOCUMENTO_NOTA = ?
             GROUP BY COD_PROD)"),
                                               data::Valores{entrada});
        // A product with no movement has no key in the map, and an entry without ledger rows gives
        // an empty map. Rows of 10 in and 3 with 'S' for one product come back as 7.
        std::map<int, double> r;
        while (q.next())
            r[q.inteiro(0)] = q.real(1);
        return r;
    }

    // Constructed with the fixture but started in SetUp, where a failure can be asserted with its
    // message.
    teste::InstalacaoPrincipal inst{opcoes()};
    teste::InstalacaoPrincipal::EntradaLancada lancada;
};

} // namespace

TEST_F(Canceladas, DistribuicaoEntregaOCancelamentoEADeskVe) {
    // A demo as made: nothing to see, the command says so with status 0 and the notice stays hidden.
    EXPECT_TRUE(entry::EntradasCanceladas(*inst.sessao->dm).entradas.empty());
    Tarvix t = canceladas();
    EXPECT_EQ(t.status, 0) << t.erros.toStdString();
    EXPECT_EQ(t.saida, QStringLiteral("Nenhuma entrada lançada tem a nota cancelada.\n"));

    // The controller is attached and the spy connected before Inicia, so the first load of the
    // main list is already followed and counted.
    app::ControlePrincipal principal(*inst.sessao);
    app::ControleCanceladas controle(*inst.sessao);
    controle.Acompanha(principal);
    QSignalSpy aviso(&controle, &app::ControleCanceladas::avisoMudou);
    principal.Inicia();
    // avisoMudou comes even when nothing was found, which is what makes it possible to wait for a
    // notice that stays hidden.
    ASSERT_TRUE(Espera([&] { return aviso.count() > 0 && !principal.Ocupado(); }));
    EXPECT_FALSE(controle.Aviso().Visivel());
    EXPECT_EQ(controle.Lista()->rowCount(), 0);

    // The issuer cancels the posted invoice and one the desk never posted; the next distribution brings both.
    const demo::PedidoNotaDemo* pendente = inst.pedidoSemVinculo('T');
    ASSERT_NE(pendente, nullptr);
    inst.sim->configura([&](sim::ConfiguracaoSim& c) { c.cancelar = {lancada.chave, pendente->chave}; });
    // A second distribution hands nothing out again.
    for (int vez = 0; vez < 2; ++vez) {
        principal.RealizaDistribuicao();
        ASSERT_TRUE(Espera([&] { return !principal.Ocupado(); }));
    }
    // One cancellation row for each of the two keys, after two distributions. A row stored again
    // by the second round would raise the count above 2.
    EXPECT_EQ(inst.sessao->dm->ConexaoNFE
                  .escalar(QStringLiteral("SELECT COUNT(*) FROM xml_nfedistribuicao WHERE tipo_operacao = "
                                          "'Cancelamento' AND chnfe IN (?, ?)"),
                           data::Valores{lancada.chave, pendente->chave})
                  .toInt(),
              2);

    const entry::ResultadoCanceladas r = entry::EntradasCanceladas(*inst.sessao->dm);
    EXPECT_TRUE(r.falhas.isEmpty()) << r.falhas.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(r.entradas.size(), 1u); // the invoice never posted is not the desk's concern here
    EXPECT_EQ(r.entradas[0].banco, demo::NomeBancoDemo(2));
    EXPECT_EQ(r.entradas[0].entrada.COD_ENTRADA, lancada.codEntrada);
    EXPECT_EQ(r.entradas[0].entrada.CHAVE_NFE, lancada.chave);
    // True here because SetUp posted the entry before the simulator was told to cancel its
    // invoice.
    EXPECT_TRUE(r.entradas[0].entrada.antesDoEvento);
    EXPECT_FALSE(r.entradas[0].entrada.RAZAO_SOCIAL.isEmpty());

    t = canceladas();
    // Status 2 means something was found, against 0 for the empty run above, so a script can tell
    // the two apart without reading the text.
    EXPECT_EQ(t.status, 2) << t.erros.toStdString();
    EXPECT_TRUE(t.saida.startsWith(QStringLiteral("Canceladas após a entrada: 1\n")))
        << t.saida.toStdString();
    EXPECT_TRUE(t.saida.contains(QStringLiteral("entrada %1 de ").arg(lancada.codEntrada)));
    EXPECT_TRUE(t.saida.contains(lancada.chave));
    t = canceladas({QStringLiteral("--json")});
    EXPECT_EQ(t.status, 2);
    // The whole output has to be JSON: any stray text would make the parse fail, give an empty
    // array and stop at the size check.
    const QJsonArray lista = QJsonDocument::fromJson(t.saida.toUtf8()).array();
    ASSERT_EQ(lista.size(), 1);
    EXPECT_EQ(lista[0][QStringLiteral("cod_entrada")].toInt(), lancada.codEntrada);
    EXPECT_EQ(lista[0][QStringLiteral("banco")].toString(), demo::NomeBancoDemo(2));
    EXPECT_TRUE(lista[0][QStringLiteral("antes_do_evento")].toBool());

    // The notice follows the main list.
    aviso.clear();
    // The spy has just been cleared because the distributions may already have emitted; the count
    // now has to come from this reload.
    principal.Recarrega();
    ASSERT_TRUE(Espera([&] { return aviso.count() > 0; }));
    EXPECT_TRUE(controle.Aviso().Visivel());
    EXPECT_EQ(controle.Aviso().Legenda(), QStringLiteral("Canceladas após a entrada: 1"));
    ASSERT_EQ(controle.Lista()->rowCount(), 1);
    EXPECT_EQ(controle.Lista()->index(0, 1).data().toString(), QString::number(lancada.codEntrada));
    EXPECT_EQ(controle.Chave(0), lancada.chave);
}

// Compares the preview with figures read independently from the store, then with the controller's
// tables, and checks that reading it leaves the ledger alone.
TEST_F(Canceladas, PreviaMostraOQueAEntradaGravouSemAlterarNada) {
    inst.cancela(lancada.chave, QDateTime(QDate(2026, 3, 16), QTime(9, 0)));
    const entry::ResultadoCanceladas r = entry::EntradasCanceladas(*inst.sessao->dm);
    ASSERT_EQ(r.entradas.size(), 1u);
    // Read before the preview because it serves twice: as the expected quantities and, compared
    // with a second reading, as proof that nothing was written.
    const std::map<int, double> antes = razao(lancada.banco, lancada.codEntrada);
    ASSERT_FALSE(antes.empty());

    const entry::PreviaEstorno p = entry::PreviaDeEstorno(*inst.sessao->dm, r.entradas[0]);
    // The stock as the store keeps it (CONFIGURACAO.ESTOQUE picks the column).
    ASSERT_FALSE(p.estoque.empty());
    {
        data::TDMDados& dm = *inst.sessao->dm;
        // Chosen again because the preview ran after razao had set the database.
        dm.TrocaCatalogo(dm.ConexaoAux, lancada.banco);
        EXPECT_DOUBLE_EQ(p.estoque[0].estoqueAtual, dm.ConexaoAux
                                                        .escalar(QStringLiteral(R"(
                                 SELECT CASE WHEN (SELECT ESTOQUE FROM CONFIGURACAO) = 'T' THEN QTDE_DEPOSITO
                                             ELSE QTDE_ESTOQUE_LOJA END
                                   FROM PRODUTO
                                  WHERE COD_PROD = ?)"),
                                                                 data::Valores{p.estoque[0].COD_PROD})
                                                        .toDouble());
    }
    // One preview line is expected for each item row of the entry, not one per product.
    EXPECT_EQ(
        int(p.itens.size()),
        inst.contaNaLoja(lancada.banco,
                         QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE COD_ENTRADA = "
                                        "(SELECT COD_ENTRADA FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?)"),
                         lancada.chave));
    // The stock each product would give back is what the entry's ledger rows put in.
    std::map<int, double> previa;
    for (const entry::EstoqueEstorno& e : p.estoque)
        previa[e.COD_PROD] = e.movimentado;
    // Sizes go first because previa[produto] below inserts a zero for a missing product, which
    // would hide the difference in size.
    ASSERT_EQ(previa.size(), antes.size());
    for (const auto& [produto, quantidade] : antes)
        EXPECT_NEAR(previa[produto], quantidade, 1e-6) << produto;
    // The movement lines are signed, so their total must equal the net ledger: lines of 10 and -3
    // add up to the 7 that razao gives.
    double linhas = 0, soma = 0;
    for (const entry::MovimentoEstorno& m : p.movimentos)
        linhas += m.efeito();
    for (const auto& [produto, quantidade] : antes)
        soma += quantidade;
    EXPECT_NEAR(linhas, soma, 1e-6);
    // With 20 in stock and 7 applied, the stock after the reversal is 13.
    for (const entry::EstoqueEstorno& e : p.estoque)
        EXPECT_NEAR(e.estoqueAposEstorno(), e.estoqueAtual - e.aplicado, 1e-9);

    // Read only: the ledger is as it was.
    EXPECT_EQ(razao(lancada.banco, lancada.codEntrada), antes);

    // The controller's tables carry the same rows.
    app::ControleCanceladas controle(*inst.sessao);
    QSignalSpy lida(&controle, &app::ControleCanceladas::avisoMudou);
    // AbrePrevia takes a row of the list, so the list has to be loaded before row 0 exists.
    controle.Atualiza();
    ASSERT_TRUE(Espera([&] { return lida.count() > 0; }));
    ASSERT_TRUE(controle.AbrePrevia(0));
    EXPECT_EQ(controle.Itens()->rowCount(), int(p.itens.size()));
    EXPECT_EQ(controle.Movimentos()->rowCount(), int(p.movimentos.size()));
    EXPECT_EQ(controle.Estoque()->rowCount(), int(p.estoque.size()));
    EXPECT_EQ(controle.TituloPrevia(),
              QStringLiteral("Entrada %1 - %2").arg(lancada.codEntrada).arg(r.entradas[0].loja));
    EXPECT_FALSE(controle.AbrePrevia(5)); // no such row
}
