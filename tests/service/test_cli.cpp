/*
 * Runs tarvix and tarvix-sim as separate processes on a demo folder and checks exit status,
 * standard output and standard error. iniciaSimulador() starts the simulator, which leaves its
 * address in the folder's VortaCon.ini, and tarvix() then runs one `servidor` command on the same
 * folder. The simulator's request log is read through paraSimulador(), which stops the process
 * first.
 */
#include "servico_fixture.h"

#include "common/funcoes.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "data/manutencao.h"

#include <QFile>
#include <QProcess>

using namespace tarvix;

namespace {

const QString Bin = QStringLiteral(TARVIX_BIN_DIR);

// A demo folder with one store, and the simulator running as its own program on it.
class LinhaDeComando : public ::testing::Test {
protected:
    void SetUp() override { teste::CriaPastaDemoUmaLoja(pasta); }
    void TearDown() override { paraSimulador(); }
    // Stops the simulator; returns what it wrote to stderr.
    QString paraSimulador() {
        // Makes a second call harmless: a test may stop the simulator itself and TearDown() calls
        // this again, which then only reads the file.
        if (sim.state() != QProcess::NotRunning) {
            // terminate() asks the process to end, with SIGTERM on Unix, and the wait makes sure
            // it has gone before its log is read.
            sim.terminate();
            EXPECT_TRUE(sim.waitForFinished(5000)) << "o simulador termina com SIGTERM";
        }
        QFile f(pasta.arquivo(QStringLiteral("tarvix-sim.err")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Starts tarvix-sim and returns the address it prints.
    QString iniciaSimulador(const QStringList& extra = {}) {
        // To a file: a full pipe nobody reads would stall the simulator.
        sim.setStandardErrorFile(pasta.arquivo(QStringLiteral("tarvix-sim.err")));
        sim.start(Bin + QStringLiteral("/tarvix-sim"),
                  QStringList{QStringLiteral("--pasta"), pasta.caminho()} + extra);
        // An empty address means that the simulator did not start or printed nothing within ten
        // seconds; the tests assert on it.
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(10000)) return {};
        return QString::fromUtf8(sim.readLine()).trimmed();
    }

    struct Saida {
        int status = -1;
        QString out, err;
    };
    // Runs one command to its end, e.g. {"versao"} becomes `tarvix servidor --pasta <folder>
    // versao`. Status and both outputs come back together, so a test can check the message along
    // with the exit code.
    Saida tarvix(const QStringList& args) {
        QProcess p;
        p.start(Bin + QStringLiteral("/tarvix"),
                QStringList{QStringLiteral("servidor"), QStringLiteral("--pasta"), pasta.caminho()} + args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Declared before `sim`, so it is destroyed after it: the process is gone before the folder it
    // works on.
    teste::PastaPrograma pasta;
    QProcess sim;
};

} // namespace

// The commands build on each other: the distribution stores the documents, the manifestation
// handles the six notes it brought, and the query takes its key from one of those rows. Their
// order cannot change.
TEST_F(LinhaDeComando, SimuladorEServidorJuntos) {
    const QString url = iniciaSimulador();
    ASSERT_TRUE(url.startsWith(QLatin1String("http://127.0.0.1:"))) << url.toStdString();
    EXPECT_EQ(common::LeValorIni(pasta.arquivo(QStringLiteral("VortaCon.ini")), QStringLiteral("SERVICO"),
                                 QStringLiteral("UrlServico"), QString()),
              url);

    Saida s = tarvix({QStringLiteral("versao")});
    EXPECT_EQ(s.status, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QString::number(common::VersaoAppNumero()) + QLatin1Char('\n'));

    s = tarvix({QStringLiteral("verificar")});
    EXPECT_EQ(s.status, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("ZelServer04 - Servidor Fiscal disponível\n"));

    s = tarvix({QStringLiteral("distribuicao")});
    EXPECT_EQ(s.status, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("Distribuição finalizada.\n"));
    // Three replies bring documents and a 137 reports that there are no more; the last NSU is then
    // 6.
    EXPECT_EQ(s.err.count(QStringLiteral("138 - ")), 3) << s.err.toStdString();
    EXPECT_TRUE(s.err.contains(QStringLiteral("137 - "))) << s.err.toStdString();
    EXPECT_TRUE(s.err.contains(QStringLiteral("\nÚltimo NSU: 6\n"))) << s.err.toStdString();

    s = tarvix({QStringLiteral("manifestacao")});
    EXPECT_EQ(s.out, QStringLiteral(
                         "135 - Evento registrado e vinculado a NF-e. 6 nota(s) manifestada(s) com Ciência "
                         "da Operação.\n"));

    // The invoice database is reached by swapping the catalogue in the store's own connection
    // string.
    data::Database nfe(data::ParametrosDaString(
        data::TrocaCatalogo(data::StringConexaoAdm(pasta.caminho()), data::BancoNFe), pasta.caminho()));
    const QString chave =
        nfe.escalar(QStringLiteral("select chnfe from xml_nfedistribuicao where nsu = 1")).toString();
    s = tarvix({QStringLiteral("consultar"), chave});
    EXPECT_EQ(s.status, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("138 - Documento localizado. XML da chave %1 armazenado.\n").arg(chave));
    // One row, for the one key queried: the distribution and the manifestation before it left none
    // in this table.
    EXPECT_EQ(nfe.escalar(QStringLiteral("select count(*) from xml_documento")).toInt(), 1);
}

TEST_F(LinhaDeComando, ServidorForaDoArEEntradasInvalidas) {
    // No simulator: the address in the installation file leads nowhere.
    pasta.escreve(QStringLiteral("VortaCon.ini"),
                  "[CONEXAO]\r\nDriver=SQLite\r\nServidor=dados\r\nBanco=loja01\r\n"
                  "[SERVICO]\r\nUrlServico=http://127.0.0.1:1/servico\r\n");
    // Nothing is expected to listen on port 1, so the call fails at the connection. -1 stands in
    // for the version and the status is 1.
    Saida s = tarvix({QStringLiteral("versao")});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, QStringLiteral("-1\n"));
    s = tarvix({QStringLiteral("verificar")});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, QStringLiteral("ZelServer04 - Servidor Fiscal indisponível\n"));

    s = tarvix({QStringLiteral("consultar"), QStringLiteral("123")});
    EXPECT_EQ(s.status, 1);
    EXPECT_TRUE(s.err.startsWith(QStringLiteral("Chave de acesso inválida: 123"))) << s.err.toStdString();
    s = tarvix({QStringLiteral("apagar")});
    EXPECT_EQ(s.status, 1);
    EXPECT_TRUE(s.err.startsWith(QStringLiteral("Comando desconhecido: apagar"))) << s.err.toStdString();

    // With the store's database gone and the server out of reach as well, the message must be
    // about the database.
    QFile::remove(pasta.arquivo(QStringLiteral("dados/loja01.db")));
    s = tarvix({QStringLiteral("distribuicao")});
    EXPECT_EQ(s.status, 1);
    EXPECT_TRUE(s.err.contains(QStringLiteral("Não foi possível conectar ao banco de dados!")))
        << s.err.toStdString();
}

// A failed call is reported as a failure, with its reason, and nothing goes to a server the service did not
// name.
TEST_F(LinhaDeComando, FalhasDoServidorSaoFalhas) {
    const QString naoConcluida = QStringLiteral("Distribuição não concluída: ");
    // One failure: the extra arguments for the simulator, the command to run, and its outputs.
    // `out` must match exactly, so an empty one means that nothing may be printed there, while
    // `err` only has to appear somewhere in stderr.
    struct Caso {
        const char* nome;
        QStringList simulador;
        QString comando;
        QString out;
        QString err; // must appear in stderr
    };
    const Caso casos[] = {
        {"serverconfig em HTML",
         {QStringLiteral("--nao-json"), QStringLiteral("100"), QStringLiteral("--falha-funcao"),
          QStringLiteral("serverconfig")},
         QStringLiteral("distribuicao"),
         QString(),
         naoConcluida +
             QStringLiteral("o endereço do servidor fiscal não foi obtido: o serviço do fabricante "
                            "enviou uma resposta fora do formato esperado (text/html) ao pedido "
                            "\"serverconfig\". Nada foi enviado.\n")},
        {"serverconfig HTTP 500",
         {QStringLiteral("--erro500"), QStringLiteral("100"), QStringLiteral("--falha-funcao"),
          QStringLiteral("serverconfig")},
         QStringLiteral("manifestacao"),
         QString(),
         QStringLiteral("Manifestação não concluída: o endereço do servidor fiscal não foi obtido: o serviço "
                        "do fabricante respondeu com erro HTTP 500 ao pedido \"serverconfig\". Nada foi "
                        "enviado.\n")},
        {"versão em HTML",
         {QStringLiteral("--nao-json"), QStringLiteral("100")},
         QStringLiteral("versao"),
         QStringLiteral("-1\n"),
         QStringLiteral("Versão não obtida: o serviço do fabricante enviou uma resposta fora do formato "
                        "esperado (text/html).\n")},
        {"distribuição HTTP 500",
         {QStringLiteral("--erro500"), QStringLiteral("100"), QStringLiteral("--falha-funcao"),
          QStringLiteral("func_distribuicaoNFe")},
         QStringLiteral("distribuicao"),
         QString(),
         naoConcluida + QStringLiteral("o servidor fiscal respondeu com erro HTTP 500.\n")},
        {"distribuição em HTML",
         {QStringLiteral("--nao-json"), QStringLiteral("100"), QStringLiteral("--falha-funcao"),
          QStringLiteral("func_distribuicaoNFe")},
         QStringLiteral("distribuicao"),
         QString(),
         naoConcluida +
             QStringLiteral("o servidor fiscal enviou uma resposta fora do formato esperado (text/html).\n")},
        {"distribuição sem fim",
         {QStringLiteral("--sempre-138")},
         QStringLiteral("distribuicao"),
         QString(),
         QStringLiteral("Último NSU: 41\nDistribuição interrompida após 200 consultas: o servidor fiscal "
                        "continua respondendo \"138 -\".\n")},
    };
    {
        // Gives the store a known starting NSU. The last case must still report 41 after its 200
        // queries. The inner block closes the database before the other processes open it.
        data::Database loja(
            data::ParametrosDaString(data::StringConexaoAdm(pasta.caminho()), pasta.caminho()));
        loja.executa(QStringLiteral("update loja set ULTIMO_NSU = 41"));
    }
    for (const Caso& c : casos) {
        // Each case gets a new simulator with its own failure, and --verboso makes it write the
        // requests it receives to stderr. The error file is truncated at each start, so a log
        // holds one case only.
        ASSERT_FALSE(iniciaSimulador(c.simulador + QStringList{QStringLiteral("--verboso")}).isEmpty())
            << c.nome;
        const Saida s = tarvix({c.comando});
        // The simulator is stopped before any check, so the log is complete and the next case can
        // start its own.
        const QString requisicoes = paraSimulador();
        EXPECT_EQ(s.status, 1) << c.nome;
        EXPECT_EQ(s.out, c.out) << c.nome;
        EXPECT_TRUE(s.err.contains(c.err)) << c.nome << "\n" << s.err.toStdString();
        EXPECT_FALSE(requisicoes.contains(QLatin1String("(recusada)"))) << c.nome;
        // Holds the message to its word: when it says that nothing was sent, the simulator must
        // not have seen a request under /datasnap/.
        if (c.err.contains(QLatin1String("Nada foi enviado"))) {
            EXPECT_FALSE(requisicoes.contains(QLatin1String(" /datasnap/"))) << c.nome;
        }
        if (c.simulador.contains(QLatin1String("--sempre-138"))) {
            // Counts the queries on the receiving side, which confirms the 200 that the message
            // claims and that the loop ends although each reply asks for more.
            EXPECT_EQ(requisicoes.count(QLatin1String("func_distribuicaoNFe")), 200) << c.nome;
        }
    }
}
