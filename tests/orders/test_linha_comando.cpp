/*
 * Checks the command-line program against a demo installation built in a temporary folder. Two of
 * the tests start the program as a child process and judge its exit status and output, while
 * opening the same databases directly to see which rows a command left. The other test calls the
 * order evaluation in-process and compares it with the result planned for each demo order. Steps
 * inside a test build on each other: a refusal comes first, then the change that lifts it, then
 * the same command again.
 */
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "data/consultas.h"
#include "data/database.h"
#include "demo/demo.h"
#include "orders/vinculo_pedidos.h"
#include "service/config_servico.h"
#include "sim/simulador.h"
#include "support/test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace tarvix;

namespace {

// The build has to define TARVIX_BIN_DIR as a string literal, because QStringLiteral accepts
// nothing else.
const QString Bin = QStringLiteral(TARVIX_BIN_DIR);
// Fixed, so results do not depend on the day the tests run. The search period and the entry date
// 15/12/2026 used below are chosen around it.
const QDate Base(2026, 12, 10);

// Two stores are needed by the conference test, which numbers them 1 and 2. With gravaArquivos
// off, the tests rely on the databases alone.
demo::OpcoesDemo pequena(bool exigeVinculo) {
    demo::OpcoesDemo o;
    o.lojas = 2;
    o.produtos = 300;
    o.notas = 60;
    o.semente = 7;
    o.dataBase = Base;
    o.itensMaximo = 12;
    o.gravaArquivos = false;
    o.exigeVinculo = exigeVinculo;
    return o;
}

// The server is the "dados" folder of the demo and banco picks the database in it. Each call
// builds a separate Database owned by the caller; used as a temporary, it is gone at the end of
// the statement.
std::unique_ptr<data::Database> abre(const QString& pasta, const QString& banco) {
    data::ParametrosConexao p;
    p.servidor = pasta + QStringLiteral("/dados");
    p.banco = banco;
    return std::make_unique<data::Database>(p);
}

struct Saida {
    int status = -1;
    QString out, err;
};

// Blocks until the program ends, for at most 120000 ms (two minutes). Both streams are decoded as
// UTF-8 because the expected messages contain accented letters.
Saida roda(const QStringList& args) {
    QProcess p;
    p.start(Bin + QStringLiteral("/tarvix"), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Puts the status and both streams into the assertion message, so a failing command shows what it
// printed.
std::string texto(const Saida& s) {
    return (QStringLiteral("status %1\n").arg(s.status) + s.out + s.err).toStdString();
}

// The demo the order and conference commands work on.
class DemoPedidos : public ::testing::Test {
protected:
    // The demo is created with the link required. The posting test depends on that: otherwise the
    // first "lancar" would have no missing link to refuse.
    void SetUp() override {
        pasta = dir.path() + QStringLiteral("/demo");
        resumo = demo::CriaDemo(pasta, pequena(true));
    }
    // Takes the list by value, so the caller's list stays as it was and the folder option goes
    // after the arguments given.
    QStringList comPasta(QStringList args) const { return args << QStringLiteral("--pasta") << pasta; }

    // Deletes the folder when the fixture is destroyed, so each test starts from its own demo and
    // leaves nothing behind.
    QTemporaryDir dir;
    QString pasta;
    // What the demo planned: the store databases and, per order, the letter its invoice should
    // get. The tests pick their invoices from it.
    demo::ResumoDemo resumo;
};

} // namespace

TEST_F(DemoPedidos, PedidosDasNotasConferemComoPlanejados) {
    auto nfe = abre(pasta, data::BancoNFe);
    // Reading a letter that never occurred yields 0, so the checks after the loop fail normally
    // when a case is absent.
    std::map<char, int> porClasse;
    int porFator = 0, foraDaNota = 0;
    for (const demo::PedidoNotaDemo& p : resumo.pedidosNotas) {
        // Invoices whose XML has not arrived yet have no items to check.
        if (!nfe->escalar(QStringLiteral("SELECT 1 FROM xml_documento WHERE chave_nfe = ?"), {p.chave})
                 .isValid())
            continue;
        auto loja = abre(pasta, p.banco);
        const QString cnpj =
            nfe->escalar(QStringLiteral("SELECT cnpj FROM xml_nfedistribuicao WHERE chnfe = ?"), {p.chave})
                .toString();
        // The list holds just this order, so the letter judges the invoice against it alone and
        // not against other orders of the supplier.
        const orders::AvaliacaoNota a = orders::AvaliaNota(*nfe, *loja, p.chave, cnpj, {p.num_ped}, false);
        EXPECT_EQ(orders::LetraStatus(a.status), QString(QLatin1Char(p.esperado)))
            << p.banco.toStdString() << " pedido " << p.num_ped;
        ++porClasse[p.esperado];
        // The condition adds 1 or 0: an order expected as 'T' with porFator set counts, one
        // expected as 'F' does not.
        porFator += p.esperado == 'T' && p.porFator;
        foraDaNota += !p.naNota;
    }
    // The demo shows every case: matching (some only through the factor), a quantity off, an item not
    // ordered; orders the invoice names and orders it does not.
    EXPECT_GT(porClasse['T'], 0);
    EXPECT_GT(porFator, 0);
    EXPECT_GT(porClasse['F'], 0);
    EXPECT_GT(porClasse['N'], 0);
    EXPECT_GT(foraDaNota, 0);
    EXPECT_LT(foraDaNota, int(resumo.pedidosNotas.size()));

    // Blind counts in every state, across the stores.
    std::set<QString> estados;
    // The set gathers letters over all stores, so no single store has to show all three.
    for (const QString& banco : resumo.bancos) {
        auto loja = abre(pasta, banco);
        data::Query q =
            loja->consulta(QStringLiteral("SELECT DISTINCT FLG_STATUS FROM NFE_CONFERENCIA_CEGA"));
        while (q.next())
            estados.insert(q.texto(0));
        // An order's lines share one date: the order lists once.
        EXPECT_EQ(
            loja->escalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT NUM_PED FROM PEDIDO_COMPRA GROUP BY "
                                         "NUM_PED HAVING COUNT(DISTINCT DATA_GRV) > 1)"))
                .toInt(),
            0);
    }
    // Equality, not containment: an unexpected fourth letter fails too.
    EXPECT_EQ(estados, (std::set<QString>{QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("C")}));
}

// Follows one invoice from refusal to posting. The posting command is identical both times, so the
// link made in between is what changes its result.
TEST_F(DemoPedidos, NotaSemVinculoNaoLancaVinculadaLanca) {
    // An invoice whose order it does not name: the store requires the link, so it waits for it.
    const demo::PedidoNotaDemo* alvo = nullptr;
    // Quantities must already match ('T'), and the order must be neither named by the invoice nor
    // linked, so that the missing link is what holds the invoice back.
    for (const demo::PedidoNotaDemo& p : resumo.pedidosNotas)
        if (!p.naNota && !p.vinculado && p.esperado == 'T') {
            alvo = &p;
            break;
        }
    // Stops the test here when the demo has no such order, before alvo is dereferenced.
    ASSERT_NE(alvo, nullptr);
    const QString chave = alvo->chave;
    const QStringList lancar = comPasta({QStringLiteral("lancar"), QStringLiteral("--data-entrada"),
                                         QStringLiteral("15/12/2026"), QStringLiteral("--tipo"),
                                         QStringLiteral("1"), QStringLiteral("--aceitar-diferenca"), chave});
    Saida s = roda(lancar);
    // These tests expect status 2 when the operation itself is refused or fails, and 1 when an
    // argument is missing or invalid or no fiscal server is known.
    EXPECT_EQ(s.status, 2) << texto(s);
    EXPECT_TRUE(s.out.contains(QStringLiteral(": não lançada"))) << texto(s);
    EXPECT_TRUE(s.out.contains(QStringLiteral("A loja exige o vínculo da nota com um pedido de compra")))
        << texto(s);
    EXPECT_TRUE(s.out.contains(QStringLiteral("tarvix pedidos vincular --pedido N --chave %1").arg(chave)))
        << texto(s);

    // The invoice with the open orders of its supplier, each checked against it.
    s = roda(
        comPasta({QStringLiteral("pedidos"), QStringLiteral("--chave"), chave, QStringLiteral("--json")}));
    ASSERT_EQ(s.status, 0) << texto(s);
    const QJsonArray lojas = QJsonDocument::fromJson(s.out.toUtf8()).array();
    ASSERT_EQ(lojas.size(), 1) << texto(s);
    EXPECT_EQ(lojas[0][QLatin1String("loja")].toString(), alvo->banco);
    const QJsonArray semVinculo = lojas[0][QLatin1String("notas_sem_vinculo")].toArray();
    ASSERT_EQ(semVinculo.size(), 1);
    EXPECT_EQ(semVinculo[0][QLatin1String("chnfe")].toString(), chave);
    bool candidato = false;
    // The supplier may have other open orders, so the list only has to contain the planned one,
    // and that one must be marked as matching.
    for (const QJsonValue c : semVinculo[0][QLatin1String("candidatos")].toArray())
        if (c[QLatin1String("num_ped")].toInt() == alvo->num_ped) {
            candidato = true;
            EXPECT_EQ(c[QLatin1String("chk_vinc_valido")].toString(), QStringLiteral("T"));
        }
    EXPECT_TRUE(candidato) << texto(s);
    EXPECT_TRUE(lojas[0][QLatin1String("notas_vinculadas")].toArray().isEmpty());

    const QStringList vincular =
        comPasta({QStringLiteral("pedidos"), QStringLiteral("vincular"), QStringLiteral("--pedido"),
                  QString::number(alvo->num_ped), QStringLiteral("--chave"), chave});
    s = roda(vincular);
    EXPECT_EQ(s.status, 0) << texto(s);
    EXPECT_TRUE(s.out.startsWith(QStringLiteral("Vínculo realizado com sucesso.\n"))) << texto(s);
    EXPECT_TRUE(s.out.contains(QStringLiteral("A nota está válida."))) << texto(s);
    // Repeating the link is no error: the status stays 0, only the message differs, and the count
    // below must still be one row.
    s = roda(vincular);
    EXPECT_EQ(s.status, 0) << texto(s);
    EXPECT_TRUE(
        s.out.startsWith(QStringLiteral("O pedido %1 já estava vinculado à nota.").arg(alvo->num_ped)))
        << texto(s);
    EXPECT_EQ(abre(pasta, alvo->banco)
                  ->escalar(QStringLiteral("SELECT COUNT(*) FROM PEDIDO_COMPRA_VINC_NFE WHERE CHAVE_NFE = ?"),
                            {chave})
                  .toInt(),
              1);

    s = roda(lancar);
    EXPECT_EQ(s.status, 0) << texto(s);
    EXPECT_TRUE(s.out.contains(QStringLiteral(": lançada, COD_ENTRADA"))) << texto(s);

    // What cannot be linked is refused and says why.
    struct Caso {
        const char* nome;
        // Given without the folder, which the loop appends through comPasta.
        QStringList args;
        int status;
        // Compared as the beginning of the error stream, so text may follow it.
        QString erro;
    } casos[] = {
        {"pedido que a loja não tem",
         {QStringLiteral("pedidos"), QStringLiteral("vincular"), QStringLiteral("--pedido"),
          QStringLiteral("999999"), QStringLiteral("--chave"), chave},
         2,
         QStringLiteral("Pedido 999999 não encontrado na loja %1.").arg(alvo->banco)},
        {"sem chave",
         {QStringLiteral("pedidos"), QStringLiteral("vincular"), QStringLiteral("--pedido"),
          QStringLiteral("1")},
         1,
         QStringLiteral("Informe a chave de acesso (--chave).")},
        {"chave inválida",
         {QStringLiteral("pedidos"), QStringLiteral("--chave"), QStringLiteral("123")},
         1,
         QStringLiteral("Chave de acesso inválida: 123")},
        {"loja que não existe",
         {QStringLiteral("pedidos"), QStringLiteral("--loja"), QStringLiteral("Outra")},
         1,
         QStringLiteral("Loja não encontrada: Outra")},
    };
    for (const Caso& c : casos) {
        s = roda(comPasta(c.args));
        EXPECT_EQ(s.status, c.status) << c.nome << texto(s);
        EXPECT_TRUE(s.err.startsWith(c.erro)) << c.nome << texto(s);
    }
    // Runs without a folder: the help has to appear with no installation to open.
    s = roda({QStringLiteral("pedidos"), QStringLiteral("vincular"), QStringLiteral("--help")});
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.out.startsWith(QStringLiteral("Uso: tarvix pedidos"))) << texto(s);
}

// Takes one invoice through its blind count: no rows, then open ('A'), then confirmed ('C'). Every
// refused or failed command in between must leave the stored letters alone.
TEST_F(DemoPedidos, ConferenciaPeloServidorFiscalSimulado) {
    // An invoice without conference rows.
    auto nfe = abre(pasta, data::BancoNFe);
    QString chave, banco;
    for (const QString& b : resumo.bancos) {
        auto loja = abre(pasta, b);
        // Searches from 31 October 2026 up to the start of 11 December, which takes in the whole
        // base day.
        for (const data::TNotaLoja& n :
             data::qrNotasConf(*nfe, Base.addDays(-40).startOfDay(), Base.addDays(1).startOfDay(),
                               b == resumo.bancos[0] ? 1 : 2, QString(), b, QStringLiteral("A")))
            if (n.flg_status.isEmpty() && chave.isEmpty()) {
                chave = n.chnfe;
                banco = b;
            }
    }
    ASSERT_FALSE(chave.isEmpty());
    auto loja = abre(pasta, banco);
    // Joins the status letters in item order, so three open items read "AAA" and an invoice
    // without rows gives an empty string. It queries again on each call and so sees what the child
    // process wrote.
    auto estados = [&] {
        QString r;
        data::Query q = loja->consulta(
            QStringLiteral(
                "SELECT FLG_STATUS FROM NFE_CONFERENCIA_CEGA WHERE CHAVE_NFE = ? ORDER BY NUM_ITEM"),
            {chave});
        while (q.next())
            r += q.texto(0);
        return r;
    };
    auto conferencia = [&](const QString& comando) {
        return roda(comPasta({QStringLiteral("conferencia"), comando, QStringLiteral("--chave"), chave}));
    };

    // No fiscal server known: nothing is sent.
    Saida s = conferencia(QStringLiteral("autorizar"));
    EXPECT_EQ(s.status, 1) << texto(s);
    EXPECT_TRUE(s.err.startsWith(QStringLiteral("Servidor fiscal indisponível: "))) << texto(s);

    sim::ConfiguracaoSim cfg;
    cfg.pasta = pasta;
    cfg.documentos = 0;
    sim::Simulador fiscal(cfg);
    fiscal.inicia(0);
    // The child process learns the server's address from this ini entry, so it is written after
    // the simulator has started and can give its URL.
    common::GravaValorIni(pasta + QStringLiteral("/VortaCon.ini"), service::SecaoServico,
                          QStringLiteral("UrlServico"), fiscal.urlServico());

    // Failures of the server are shown, and change nothing.
    fiscal.defineResposta(QStringLiteral("func_IniciarConferencia"),
                          {200, QStringLiteral("[{\"result\":\"Servidor ocupado, tente mais tarde.\"}]")});
    // The answer is HTTP 200 with an error text as its result, so success must not be judged by
    // the HTTP status alone.
    s = conferencia(QStringLiteral("autorizar"));
    EXPECT_EQ(s.status, 2) << texto(s);
    EXPECT_EQ(s.err, QStringLiteral("Erro ao autorizar conferência: Servidor ocupado, tente mais tarde.\n"))
        << texto(s);
    // The canned answer is removed first, so the next command meets the HTTP failure instead of
    // the old text.
    fiscal.limpaRespostas();
    sim::Falhas falhas;
    falhas.funcao = QStringLiteral("func_IniciarConferencia");
    falhas.erros500 = 2;
    fiscal.defineFalhas(falhas);
    s = conferencia(QStringLiteral("autorizar"));
    EXPECT_EQ(s.status, 2) << texto(s);
    EXPECT_TRUE(s.err.startsWith(QStringLiteral("Erro ao autorizar conferência: "))) << texto(s);
    // Checked after both kinds of failure: neither may leave a partly opened conference.
    EXPECT_EQ(estados(), QString());
    fiscal.defineFalhas({});

    s = conferencia(QStringLiteral("autorizar"));
    EXPECT_EQ(s.status, 0) << texto(s);
    EXPECT_EQ(s.out, QStringLiteral("Conferência autorizada: nota %1 (agora aberta).\n").arg(chave));
    // Needed before the next check, which compares with a string of the same length and would pass
    // for an invoice without rows.
    EXPECT_FALSE(estados().isEmpty());
    EXPECT_EQ(estados(), QString(estados().size(), QLatin1Char('A')));

    // Open: reopening is not offered, and not sent.
    const int antes = fiscal.contagem(QStringLiteral("func_ReabrirConferencia"));
    s = conferencia(QStringLiteral("reabrir"));
    EXPECT_EQ(s.status, 2) << texto(s);
    EXPECT_TRUE(s.err.contains(QStringLiteral("a conferência está aberta"))) << texto(s);
    EXPECT_EQ(fiscal.contagem(QStringLiteral("func_ReabrirConferencia")), antes);

    s = conferencia(QStringLiteral("confirmar"));
    EXPECT_EQ(s.status, 0) << texto(s);
    EXPECT_EQ(estados(), QString(estados().size(), QLatin1Char('C')));

    s = roda(comPasta(
        {QStringLiteral("conferencia"), QStringLiteral("--chave"), chave, QStringLiteral("--json")}));
    ASSERT_EQ(s.status, 0) << texto(s);
    const QJsonArray lojas = QJsonDocument::fromJson(s.out.toUtf8()).array();
    ASSERT_EQ(lojas.size(), 1);
    const QJsonArray notas = lojas[0][QLatin1String("notas")].toArray();
    ASSERT_EQ(notas.size(), 1);
    EXPECT_EQ(notas[0][QLatin1String("flg_status")].toString(), QStringLiteral("C"));
    // The whole object is compared, so a confirmed conference must offer none of the three
    // commands and an extra key would fail as well.
    EXPECT_EQ(notas[0][QLatin1String("comandos")].toObject(),
              (QJsonObject{{QStringLiteral("autorizar"), false},
                           {QStringLiteral("reabrir"), false},
                           {QStringLiteral("confirmar"), false}}));
    // One letter per row makes the string length the number of stored items.
    EXPECT_EQ(notas[0][QLatin1String("itens")].toArray().size(), estados().size());
    fiscal.para();
}
