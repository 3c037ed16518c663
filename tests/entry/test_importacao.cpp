/*
 * Imports demo invoices in one batch and checks the outcome, both by calling ImportaTodos in the
 * test process and by running the command-line program. The fixture builds a demo installation,
 * starts a session on it and supplies the import period and a count of posted entries. Tests hand
 * the session's data module and document to the import, then compare the returned notes with the
 * store databases, the log and what the interaction recorded.
 */
#include "app/sessao_entrada.h"
#include "common/contexto.h"
#include "common/erro.h"
#include "data/dm_dados.h"
#include "data/inicializacao.h"
#include "demo/demo.h"
#include "editors/escolha_cfop.h"
#include "entry/documento_entrada.h"
#include "entry/importacao.h"

#include "support/test_support.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <map>

using namespace tarvix;

namespace {

// The base date is also the last day of periodo() and of the range typed in the command-line test,
// so these dates have to move together.
demo::OpcoesDemo Opcoes() {
    demo::OpcoesDemo o;
    o.lojas = 2;
    o.produtos = 400;
    o.notas = 40;
    o.semente = 7;
    o.dataBase = QDate(2026, 11, 30);
    o.itensMaximo = 8;
    return o;
}

// A demo installation started as the program starts.
struct Demo : ::testing::Test {
    teste::PastaPrograma programa;
    demo::ResumoDemo resumo;
    std::unique_ptr<app::SessaoEntrada> sessao;

    // The demo has to exist before the session starts on its folder. A failed start is a fatal
    // assertion, so the test body is skipped.
    void SetUp() override {
        resumo = demo::CriaDemo(programa.caminho(), Opcoes());
        sessao = std::make_unique<app::SessaoEntrada>();
        sessao->DefinePastaPrograma(programa.caminho());
        QString erro;
        ASSERT_TRUE(sessao->Inicia(erro)) << erro.toStdString();
    }
    entry::OpcoesImportacao periodo() {
        entry::OpcoesImportacao o;
        o.de = QDateTime(QDate(2026, 10, 1), QTime(0, 0));
        o.ate = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
        o.confirma = false;
        return o;
    }
    // Sums the entries of the demo's stores through connections of its own, one per database.
    // Entries that exist before an import count too, so tests compare with an earlier call.
    int entradas() {
        int total = 0;
        for (const QString& banco : resumo.bancos) {
            data::ParametrosConexao p;
            p.servidor = programa.arquivo(QStringLiteral("dados"));
            p.banco = banco;
            data::Database db(p);
            total += db.escalar(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE")).toInt();
        }
        return total;
    }
};

} // namespace

TEST_F(Demo, ImportaTodosLancaAsNotasProntasEUmaNotaRuimNaoPara) {
    // One stored XML is broken: that invoice fails, the run goes on.
    data::Database& nfe = sessao->dm->ConexaoNFE;
    // MIN makes the choice repeatable. The row stays in place with unclosed tags, so the invoice
    // still counts as available and fails later, when its XML is used.
    const QString chaveRuim =
        nfe.escalar(QStringLiteral("SELECT MIN(chave_nfe) FROM xml_documento")).toString();
    nfe.executa(
        QStringLiteral("UPDATE xml_documento SET documento_xml = '<nfeProc><NFe>' WHERE chave_nfe = ?"),
        data::Valores{chaveRuim});

    // The list comes in NSU order; make it disagree with the dates.
    nfe.executa(QStringLiteral("UPDATE xml_nfedistribuicao SET nsu = 0 - nsu"));

    const int antes = entradas();
    int progresso = 0;
    entry::OpcoesImportacao o = periodo();
    o.progresso = [&](int, int) { ++progresso; };
    const entry::ResultadoImportacao r = entry::ImportaTodos(*sessao->dm, *sessao->doc, o);
    ASSERT_TRUE(r.confirmada);
    EXPECT_EQ(progresso, int(r.notas.size()));
    int disponiveis = 0;
    // Without this flag the checks on the broken invoice would pass unnoticed if it were absent
    // from the list or marked unavailable.
    bool viuRuim = false;
    for (const entry::NotaImportada& n : r.notas) {
        if (!n.disponivel) continue;
        ++disponiveis;
        if (n.chave == chaveRuim) {
            viuRuim = true;
            EXPECT_FALSE(n.lancada);
            EXPECT_FALSE(n.erro.isEmpty());
        }
        // An available invoice ends in one of three ways: posted with a code and an empty check,
        // failed with an error text, or held back with no error, in which case the check reports
        // that the entry was not found.
        if (n.lancada) {
            EXPECT_GT(n.COD_ENTRADA, 0);
            EXPECT_TRUE(n.verificacao.isEmpty());
        } else if (n.erro.isEmpty()) {
            // What stopped it is in the log, and the check found no entry.
            EXPECT_EQ(n.verificacao,
                      QStringLiteral("Erro ao verificar nota importada: Entrada não encontrada!"));
        }
    }
    EXPECT_TRUE(viuRuim);
    // The grid's order: by store, the newest first within a store.
    sessao->dm->ExecCalcFields = true;
    std::map<QString, QDateTime> datas;
    for (const data::TNotaLista& l : sessao->dm->qrNotas(o.de, o.ate))
        datas[l.chnfe] = l.xml_data;
    sessao->dm->ExecCalcFields = false;
    // Comparing neighbours is enough to prove the whole order. Equal dates are accepted, and a
    // change of store starts a new date sequence.
    for (size_t i = 1; i < r.notas.size(); ++i) {
        const entry::NotaImportada& a = r.notas[i - 1];
        const entry::NotaImportada& b = r.notas[i];
        ASSERT_LE(a.loja, b.loja);
        if (a.loja == b.loja) {
            EXPECT_GE(datas[a.chave], datas[b.chave]) << i;
        }
    }
    EXPECT_GT(r.lancadas(), 0);
    EXPECT_LT(r.lancadas(), disponiveis);
    EXPECT_EQ(entradas(), antes + r.lancadas());
    // The log: one block per available invoice, each ended by an empty line; no boxes were shown.
    EXPECT_EQ(r.MessageLog.count(QString()), disponiveis);
    EXPECT_TRUE(r.MessageLog.first().startsWith(QStringLiteral("Importando XML da nota ")));
    EXPECT_TRUE(r.MessageLog.contains(QStringLiteral("NF-e importada com sucesso!")));
    EXPECT_TRUE(sessao->interacao.mensagens.isEmpty());
    EXPECT_TRUE(sessao->doc->bShowMessage);

    // A second run posts nothing.
    const entry::ResultadoImportacao r2 = entry::ImportaTodos(*sessao->dm, *sessao->doc, periodo());
    EXPECT_EQ(r2.lancadas(), 0);
    EXPECT_EQ(entradas(), antes + r.lancadas());
}

// Runs the import twice on the same demo. Since a plain second run posts nothing, as the previous
// test shows, what the second run posts here is due to the type applied by the hook.
TEST_F(Demo, TipoParaOsParesSemHistoricoLancaMais) {
    const entry::ResultadoImportacao sem = entry::ImportaTodos(*sessao->dm, *sessao->doc, periodo());
    entry::OpcoesImportacao o = periodo();
    o.aposCarga = [](entry::DocumentoEntrada& doc) { editors::EscolhaCfop(doc).AplicaTipoSemHistorico(1); };
    const entry::ResultadoImportacao com = entry::ImportaTodos(*sessao->dm, *sessao->doc, o);
    EXPECT_GT(com.lancadas(), 0);
    for (const entry::NotaImportada& n : com.notas)
        if (n.lancada) {
            EXPECT_TRUE(n.verificacao.isEmpty());
        }
    // The first run posted what history alone allowed; the type decision lets the waiting ones through.
    EXPECT_GT(sem.lancadas(), 0);
}

// A refused confirmation gives an unconfirmed result with an empty list. Comparing the whole lists
// of questions also proves that it was asked just once.
TEST_F(Demo, PerguntaDeConfirmacao) {
    sessao->interacao.respostaPadrao = false;
    entry::OpcoesImportacao o = periodo();
    o.confirma = true;
    const entry::ResultadoImportacao r = entry::ImportaTodos(*sessao->dm, *sessao->doc, o);
    EXPECT_FALSE(r.confirmada);
    EXPECT_TRUE(r.notas.empty());
    EXPECT_EQ(sessao->interacao.perguntas,
              QStringList{QStringLiteral("Deseja tentar importar todos os XMLs disponíveis?")});
    EXPECT_EQ(sessao->interacao.idsPerguntas, QList<common::IdPergunta>{common::IdPergunta::ImportarTodos});
}

// Of these questions, only the total difference follows aceitaDiferenca. Updating an invoice is
// accepted even with the option off, while importing all and the important update are declined
// even with it on.
TEST(InteracaoLote, RespondePeloIdDaPergunta) {
    using common::IdPergunta;
    struct Caso {
        IdPergunta id;
        bool aceitaDiferenca;
        bool resposta;
    } casos[] = {
        {IdPergunta::DiferencaTotal, false, false},       {IdPergunta::DiferencaTotal, true, true},
        {IdPergunta::AtualizarNota, false, true},         {IdPergunta::ImportarTodos, true, false},
        {IdPergunta::AtualizacaoImportante, true, false},
    };
    for (const Caso& c : casos) {
        // A new object for each case, because it keeps the questions it was asked and the lists
        // below must hold one element.
        app::InteracaoLote lote;
        lote.aceitaDiferenca = c.aceitaDiferenca;
        // The text plays no part in the answer.
        EXPECT_EQ(lote.Pergunta(c.id, QStringLiteral("outro texto"), QStringLiteral("NFE")), c.resposta)
            << int(c.id) << ' ' << c.aceitaDiferenca;
        EXPECT_EQ(lote.idsPerguntas, QList<IdPergunta>{c.id});
        EXPECT_EQ(lote.perguntas, QStringList{QStringLiteral("outro texto")});
    }
}

// The command line as a user runs it, on a demo folder.
TEST_F(Demo, LinhaDeComando) {
    const QString tarvix = QStringLiteral(TARVIX_BIN_DIR "/tarvix");
    // Runs the program, with up to 120 seconds to finish, and returns its exit code. Error output
    // is merged into the standard one, so saida holds both; it is replaced on each call, not
    // appended to.
    auto roda = [&](const QStringList& args, QString* saida = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tarvix, args);
        p.waitForFinished(120000);
        if (saida) *saida = QString::fromUtf8(p.readAll());
        return p.exitCode();
    };
    const QString pasta = programa.caminho();
    QString saida;
    const int status =
        roda({QStringLiteral("importar-todos"), QStringLiteral("--pasta"), pasta, QStringLiteral("--de"),
              QStringLiteral("01/10/2026"), QStringLiteral("--ate"), QStringLiteral("30/11/2026")},
             &saida);
    EXPECT_EQ(status, 2) << saida.toStdString(); // some invoices wait for a decision
    EXPECT_TRUE(saida.contains(QStringLiteral("NF-e importada com sucesso!")));
    EXPECT_TRUE(saida.contains(QStringLiteral(" lançadas, "))) << saida.toStdString();

    // A posted invoice's file: already posted, status 2; an unknown key: an error for that argument.
    const QString chave =
        sessao->dm->ConexaoNFE.escalar(QStringLiteral("SELECT MIN(chave_nfe) FROM xml_documento")).toString();
    // The invoice may be posted already, may wait for a decision or may go in now, so 0 and 2 are
    // both accepted. After a 0 the second call must find it posted.
    const int lancar = roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta, chave}, &saida);
    EXPECT_TRUE(lancar == 0 || lancar == 2) << saida.toStdString();
    const int denovo = roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta, chave}, &saida);
    if (lancar == 0) {
        EXPECT_EQ(denovo, 2);
        EXPECT_TRUE(saida.contains(QStringLiteral("já lançada (COD_ENTRADA "))) << saida.toStdString();
    }
    // A listed invoice whose XML has not arrived yet.
    const QString semXml =
        sessao->dm->ConexaoNFE
            .escalar(QStringLiteral("SELECT MIN(chnfe) FROM xml_nfedistribuicao WHERE chnfe NOT "
                                    "IN (SELECT chave_nfe FROM xml_documento)"))
            .toString();
    ASSERT_EQ(semXml.size(), 44);
    EXPECT_EQ(roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta, semXml}, &saida), 2);
    EXPECT_TRUE(saida.contains(semXml + QStringLiteral(": A NF-e ainda não está disponível!")))
        << saida.toStdString();
    EXPECT_EQ(
        roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta, QStringLiteral("123")}, &saida), 2);
    EXPECT_TRUE(saida.contains(QStringLiteral("não é uma chave de acesso"))) << saida.toStdString();
    // Status 1 is for a command that cannot start: no invoice given, a date that does not exist, a
    // folder that was not set up. Status 2, as above, is for an invoice that was not posted.
    EXPECT_EQ(roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta}, &saida), 1);
    EXPECT_EQ(roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta,
                    QStringLiteral("--data-entrada"), QStringLiteral("31/02/2026"), chave},
                   &saida),
              1);
    EXPECT_EQ(roda({QStringLiteral("lancar"), QStringLiteral("--pasta"),
                    programa.arquivo(QStringLiteral("nada")), chave},
                   &saida),
              1);
    EXPECT_EQ(roda({QStringLiteral("verificar"), QStringLiteral("--pasta"), pasta, QStringLiteral("--todas"),
                    QStringLiteral("--somente-verificar")},
                   &saida),
              0)
        << saida.toStdString();
}
