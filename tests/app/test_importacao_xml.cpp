/*
 * Tests how an invoice's XML gets into the program: choosing a file from the folder list, from a
 * dialog or after a browser download, and then storing it in the NF-e database. The choosing tests
 * share the Escolha fixture and look at the path a controller ends up with, the configuration and
 * the scripted messages. The storing tests build an installation with a store, because the result
 * shows only in the database rows and in the status of the notes list. The last of them runs the
 * tarvix executable on such an installation as a separate process.
 */
#include "app/controle_importa_browse.h"
#include "app/controle_importa_documento.h"
#include "app/controle_importa_xml.h"
#include "app/resumo_notas.h"
#include "app/sessao.h"
#include "common/config_sistema.h"
#include "common/erro.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "data/consultas.h"
#include "data/database.h"
#include "data/dm_dados.h"
#include "data/inicializacao.h"

#include "support/instalacao_teste.h"
#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <tuple>

using namespace tarvix;

namespace {

// Name of an XML file as the chooser finds them: a key whose number (characters 26 to 34) is `numero`.
QString nomeChave(int numero, int serie = 1) {
    // The fixed start has 22 characters and the series is padded to 3, so the number, padded to 9,
    // fills characters 26 to 34; ten fixed digits complete the 44. For example, number 1234 of
    // series 2 gives 002 followed by 000001234.
    return QStringLiteral("3524051234567800019555%1%2%3.xml")
        .arg(serie, 3, 10, QLatin1Char('0'))
        .arg(numero, 9, 10, QLatin1Char('0'))
        .arg(QStringLiteral("1000012344"));
}

// Creates the missing folders, then replaces the file's content. The file is closed when f goes
// out of scope, so on return it is complete for whoever looks for it. A failed open ends this
// function but not the test that called it.
void escreve(const QString& arquivo, const QByteArray& conteudo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

// A session that never starts (no databases): the folders are set by hand, prompts are scripted.
struct Escolha : ::testing::Test {
    teste::PastaPrograma programa;
    common::InteracaoColetora interacao;
    // Declared last so that it is destroyed first: the session holds a pointer to interacao and
    // works in the folder of programa.
    std::unique_ptr<app::Sessao> sessao;

    void SetUp() override {
        app::OpcoesSessao o;
        o.interacao = &interacao;
        o.pastaPrograma = programa.caminho();
        sessao = std::make_unique<app::Sessao>(o);
        common::TConfigSistema& c = sessao->ctx.ConfigSistema;
        // The folders end in a slash because file names are appended to them directly, here and in
        // the tests.
        c.PastaXML = programa.arquivo(QStringLiteral("XMLs/"));
        c.PastaDownload = programa.arquivo(QStringLiteral("Baixados/"));
        c.PastaDownloadBrowse = programa.arquivo(QStringLiteral("usuario/downloads/"));
        for (const QString& p : {c.PastaXML, c.PastaDownload, c.PastaDownloadBrowse})
            QDir().mkpath(p);
    }
    QString pastaXml() const { return sessao->Config().PastaXML; }
};

// The summary of `chave` as the fiscal server's distribution leaves it (listed, its XML not stored yet).
void resumoDistribuido(teste::InstalacaoTeste& inst, const QString& chave, double valor = 10,
                       const QString& cnpj = QStringLiteral("44555666000177"),
                       const QDate& emissao = QDate(2023, 5, 17)) {
    // The four placeholders take data, chnfe, valor_nf and cnpj in that order; the remaining
    // columns are fixed, among them nsu, so every summary made here is number 1 and belongs to the
    // same store.
    inst.abre(data::BancoNFe)
        ->executa(
            QStringLiteral("INSERT INTO xml_nfedistribuicao (nsu, data, descricao, chnfe, valor_nf, cnpj, "
                           "cnpj_loja, multilojas_id, tipo_operacao, schema_str, flg_manifestacao) "
                           "VALUES (1, ?, 'FORNECEDOR', ?, ?, ?, '11222333000181', 1, "
                           "'Saida', 'resNFe', 'F')"),
            data::Valores{QDateTime(emissao, QTime(10, 20)), chave, valor, cnpj});
}

// A signed, authorised invoice to the test store written to a file, with the distribution's summary of it:
// what importar-xml stores once the trust check passes.
struct NotaAssinada {
    // Kept beside the path because the tests compare the stored record with the note's key.
    nfe::TNFe nota;
    QString arquivo;
};
NotaAssinada notaDistribuida(teste::InstalacaoTeste& inst, int numero) {
    NotaAssinada a{inst.nota(numero, {teste::ItemTeste{}}), {}};
    a.arquivo = inst.programa.arquivo(QStringLiteral("nota_%1.xml").arg(numero));
    // The XML is written exactly as it was signed, since changing the signed content would break
    // the signature.
    escreve(a.arquivo, a.nota.TextoXml.toUtf8());
    // The summary repeats the note's own key, value, supplier and issue date, so that the list can
    // pair it with the document and finds it around that day.
    resumoDistribuido(inst, a.nota.Chave, a.nota.ValorNF, teste::CnpjFornecedor, teste::EmissaoTeste());
    return a;
}

} // namespace

TEST_F(Escolha, NumeroProcuraOsCaracteres26a34EEnterEscolhe) {
    // 1234 appears elsewhere in every name; only the number's place counts.
    for (const QString& nome : {nomeChave(91234), nomeChave(1234, 2), nomeChave(1234, 1), nomeChave(12340)})
        escreve(pastaXml() + nome, "<nfeProc/>");
    // A file with another extension in the same folder, which the list has to leave out.
    escreve(pastaXml() + QStringLiteral("leiame.txt"), "x");
    app::ControleImportaXml c(*sessao);
    QAbstractItemModelTester tester(c.Modelo(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(c.Modelo()->rowCount(), 4) << "só os .xml, em ordem";
    // Sorted by name the order is 1234 of series 1, 12340, 91234, and then 1234 of series 2,
    // because the series stands before the number. The indexes in the cases below depend on it.
    EXPECT_EQ(c.Modelo()->stringList().first(), nomeChave(1234, 1));

    c.MudaPesquisa();
    // Leading zeros do not matter: "1234" and "000001234" both give row 0. Row 3 has the same
    // number in series 2, but the first match wins. 91234 ends in 1234 and is still a different
    // number, so the whole field is compared. Text that matches no number gives -1.
    struct Caso {
        const char* texto;
        int esperado;
    } casos[] = {{"1234", 0}, {"000001234", 0}, {"12340", 1}, {"91234", 2},
                 {"77", -1},  {"abc", -1},      {"", -1}};
    for (const Caso& k : casos)
        EXPECT_EQ(c.ProcuraNumero(QString::fromLatin1(k.texto)), k.esperado) << k.texto;

    // Confirma does the search itself, so the number typed is enough without selecting a row
    // first, and the choice becomes the full path.
    EXPECT_TRUE(c.Confirma(QStringLiteral("1234")));
    EXPECT_EQ(c.Escolhido(), pastaXml() + nomeChave(1234, 1));
    // The search mode is kept in the session's configuration, 1 for number and 0 for key, as the
    // next test shows on switching back.
    EXPECT_EQ(sessao->Config().FormaPesquisa, 1);
    // A new controller has no earlier selection that a failed search could fall back on.
    EXPECT_FALSE(app::ControleImportaXml(*sessao).Confirma(QStringLiteral("77")))
        << "nada selecionado, nada escolhido";
}

TEST_F(Escolha, F2AlternaModoLegendaELimite) {
    app::ControleImportaXml c(*sessao);
    // A reference to the controller's live state, so the same name shows each new mode after
    // MudaPesquisa.
    const app::EstadoPesquisa& e = c.Estado();
    EXPECT_EQ(e.Legenda(), QStringLiteral("Chave NFe:"));
    EXPECT_EQ(e.Cor(), app::CorLegenda::Verde);
    EXPECT_EQ(e.Limite(), 45);
    EXPECT_EQ(
        e.Ajuda(),
        QStringLiteral("[F2]-Pesquisa por número de série            [F5]-Atualiza a lista de arquivos"));
    c.MudaPesquisa();
    EXPECT_EQ(e.Legenda(), QStringLiteral("Número NFe:"));
    EXPECT_EQ(e.Cor(), app::CorLegenda::Marinho);
    // Nine is the width of the number inside the key, so a longer text could not match.
    EXPECT_EQ(e.Limite(), 9);
    EXPECT_EQ(e.Ajuda(), QStringLiteral("[F2]-Pesquisa por Chave da NFe"));
    c.MudaPesquisa();
    EXPECT_EQ(e.modo, app::ModoPesquisa::Chave);
    EXPECT_EQ(e.Legenda(), QStringLiteral("Chave NFe:"));
    EXPECT_EQ(e.Limite(), 45);
    // The help after coming back to key mode is not the one shown at the start, which also
    // mentions F5; both texts are therefore checked.
    EXPECT_EQ(e.Ajuda(), QStringLiteral("[F2]-Pesquisa por Número de Série"));
    EXPECT_EQ(sessao->Config().FormaPesquisa, 0);
}

TEST_F(Escolha, ChaveSelecionaPeloPrefixoComoAListaProcura) {
    // The list is sorted without regard to case, giving 35aaa, 35AAB, 41x. A sort by character
    // code would put 35AAB first and shift the indexes below.
    for (const char* nome : {"35aaa.xml", "35AAB.xml", "41x.xml"})
        escreve(pastaXml() + QString::fromLatin1(nome), "x");
    app::ControleImportaXml c(*sessao);
    // The list box starts at the second entry and tries the first last; case does not matter.
    EXPECT_EQ(c.ProcuraPrefixo(QStringLiteral("35")), 1);
    // Only entry 0 begins with this text. The search starts at entry 1 and goes round, so it is
    // found on the last try, while "35" alone already stops at entry 1.
    EXPECT_EQ(c.ProcuraPrefixo(QStringLiteral("35aaa")), 0);
    EXPECT_EQ(c.ProcuraPrefixo(QStringLiteral("35AAA")), 0);
    EXPECT_EQ(c.ProcuraPrefixo(QStringLiteral("4")), 2);
    EXPECT_EQ(c.ProcuraPrefixo(QStringLiteral("9")), -1);
    c.TextoMudou(QStringLiteral("41"));
    EXPECT_EQ(c.Selecionado(), 2);
    // One character too many clears the selection instead of keeping the last match, so confirming
    // cannot take a file the text no longer names.
    c.TextoMudou(QStringLiteral("419"));
    EXPECT_EQ(c.Selecionado(), -1);
    // Number mode: typing selects nothing.
    c.MudaPesquisa();
    c.TextoMudou(QStringLiteral("35"));
    EXPECT_EQ(c.Selecionado(), -1);
}

TEST_F(Escolha, TrocaDePastaGravadaNoArquivoDeConfiguracaoMantendoAsOutrasLinhas) {
    // The content mixes a comment line, CRLF line ends, a blank line and a second section, all of
    // which a plain rewrite of the settings could lose.
    const QByteArray antes =
        "; estação do recebimento\r\n[CONFIG]\r\nPastaXML=C:\\Antiga\\\r\nRecarregaNotas=Sim\r\n"
        "NotificaVersao=Nao\r\n\r\n[CER]\r\nSerie=123\r\nNome=Fulano\r\n";
    programa.escreve(common::ArquivoConfiguracao, antes);
    const QString nova = programa.arquivo(QStringLiteral("Outra pasta"));
    escreve(nova + QStringLiteral("/") + nomeChave(5), "x");
    // One scripted answer for the folder dialog. The second MudaPasta finds none left, which
    // counts as a cancelled dialog.
    interacao.arquivos << nova;
    app::ControleImportaXml c(*sessao);
    QString mostrada;
    // The signal gives the window the path to show, and it must equal the one stored in the
    // configuration.
    QObject::connect(&c, &app::ControleImportaXml::pastaMudou, [&](const QString& p) { mostrada = p; });
    ASSERT_TRUE(c.MudaPasta());

    // The dialog returns the folder without its final slash; the controller adds it before storing
    // and announcing the path.
    const QString esperada = nova + QLatin1Char('/');
    EXPECT_EQ(sessao->Config().PastaXML, esperada);
    EXPECT_EQ(mostrada, esperada);
    // The list is read again from the new folder, so it holds just the file placed there.
    EXPECT_EQ(c.Modelo()->stringList(), QStringList{nomeChave(5)});
    ASSERT_EQ(interacao.mensagens.size(), 1);
    EXPECT_EQ(interacao.mensagens.first(), QStringLiteral("Pasta depósito de xml alterada!"));

    QFile f(programa.arquivo(common::ArquivoConfiguracao));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString depois = QString::fromUtf8(f.readAll());
    QString esperado = QString::fromUtf8(antes);
    // The expected text is the old one with this single value replaced. Comparing the whole file
    // catches any other line that was changed, moved or dropped.
    esperado.replace(QStringLiteral("PastaXML=C:\\Antiga\\"), QStringLiteral("PastaXML=") + esperada);
    EXPECT_EQ(depois, esperado);

    // A cancelled dialog changes nothing.
    EXPECT_FALSE(c.MudaPasta());
    EXPECT_EQ(sessao->Config().PastaXML, esperada);
}

// A file picked outside the XML folder keeps its own path, so Escolhido must not be rebuilt from
// PastaXML and the file name.
TEST_F(Escolha, ArquivoAvulsoUsaOCaminhoCompleto) {
    const QString fora = programa.arquivo(QStringLiteral("em/outro/lugar/nota.xml"));
    escreve(fora, "x");
    interacao.arquivos << fora;
    app::ControleImportaXml c(*sessao);
    EXPECT_TRUE(c.EscolheArquivoAvulso());
    EXPECT_EQ(c.Escolhido(), fora);
    EXPECT_FALSE(c.EscolheArquivoAvulso()) << "diálogo cancelado";
}

TEST_F(Escolha, NavegadorUsaOArquivoOndeEleEstaNasTresPastas) {
    const QString chave = teste::ChaveTeste(321);
    app::ControleImportaBrowse c(*sessao);
    // No folder has the file yet. The name looked for is the key followed by .xml, the same in all
    // three folders.
    EXPECT_FALSE(c.VerificaArquivo(chave));
    const QString emDownloads = sessao->Config().PastaDownloadBrowse + chave + QStringLiteral(".xml");
    escreve(emDownloads, "x");
    ASSERT_TRUE(c.VerificaArquivo(chave));
    EXPECT_EQ(c.Escolhido(), emDownloads);
    EXPECT_FALSE(QFile::exists(pastaXml() + chave + QStringLiteral(".xml"))) << "usado no lugar, sem cópia";

    // The XML folder comes first, then the download folder.
    const QString emBaixados = sessao->Config().PastaDownload + chave + QStringLiteral(".xml");
    escreve(emBaixados, "x");
    // The key now exists in two folders. The program's download folder wins over the browser's, so
    // the choice changes although the first file is still there.
    ASSERT_TRUE(c.VerificaArquivo(chave));
    EXPECT_EQ(c.Escolhido(), emBaixados);

    // The folders are looked at before any page is opened: with the file already present the
    // result is Encontrado and no address goes to the browser.
    EXPECT_EQ(c.AbreNavegador(chave), app::ResultadoBrowse::Encontrado);
    EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("Arquivo encontrado!"));
    EXPECT_TRUE(interacao.urls.isEmpty());
}

TEST_F(Escolha, ChaveInvalidaNaoAbreNadaNemViraCaminho) {
    app::ControleImportaBrowse c(*sessao);
    // Exactly 44 characters but not digits: it could name another folder.
    const QString fora = QStringLiteral("../../../../../../../../../../../../../etc/a");
    // Guards the test itself: with any other length the text would be refused for its size, and
    // the check for digits would go untested.
    ASSERT_EQ(fora.size(), 44);
    // Three ways to be wrong: too short, the right length without being digits, and a good key
    // with one digit too many.
    for (const QString& chave : {QStringLiteral("123"), fora, teste::ChaveTeste(1) + QLatin1Char('0')}) {
        EXPECT_EQ(c.AbreNavegador(chave), app::ResultadoBrowse::ChaveInvalida) << chave.toStdString();
        EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("Digite uma chave válida!"));
    }
    EXPECT_TRUE(interacao.urls.isEmpty());
    // A refused key must not leave a search running in the background either.
    EXPECT_FALSE(c.Aguardando());
}

TEST_F(Escolha, TarefaDeEsperaAchaOArquivoEParaQuandoAJanelaFecha) {
    const QString chave = teste::ChaveTeste(77);
    QString copiada;
    {
        // The controller lives in its own block, so it is gone before the second part begins with
        // another key.
        app::ControleImportaBrowse c(*sessao);
        // The second value is the pause between looks in milliseconds: 20 here to finish quickly,
        // 1000 in the second part, where the pause itself is tested.
        c.DefineEspera(200, 20);
        QObject::connect(&c, &app::ControleImportaBrowse::copiaChave, [&](const QString& k) { copiada = k; });
        QString achado;
        QEventLoop loop;
        // The find is reported by a signal, so the test needs a running event loop, which this
        // handler ends.
        QObject::connect(&c, &app::ControleImportaBrowse::arquivoEncontrado, [&](const QString& a) {
            achado = a;
            loop.quit();
        });
        ASSERT_EQ(c.AbreNavegador(chave), app::ResultadoBrowse::Aguardando);
        // The key is handed out through copiaChave when the page opens, ready to be pasted there.
        EXPECT_EQ(copiada, chave);
        ASSERT_EQ(interacao.urls.size(), 1);
        EXPECT_TRUE(interacao.urls.first().contains(
            QStringLiteral("/portal/consultaRecaptcha.aspx?tipoConsulta=resumo")));
        EXPECT_TRUE(c.Aguardando());
        // The user saves the file from the browser.
        QTimer::singleShot(
            60, [&] { escreve(sessao->Config().PastaDownload + chave + QStringLiteral(".xml"), "x"); });
        // A limit for the case where the signal never comes: the loop ends after 5 seconds, achado
        // is still empty and the comparison below fails instead of hanging. The loop is the
        // timer's receiver, so the timer dies with it.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(achado, sessao->Config().PastaDownload + chave + QStringLiteral(".xml"));
        EXPECT_EQ(c.Escolhido(), achado);
    }

    // Closed while waiting: the task ends at its next look and never reports the file found afterwards.
    const QString outra = teste::ChaveTeste(78);
    app::ControleImportaBrowse c(*sessao);
    // With a pause of 1000 ms, an end in less than that shows that Cancela interrupts the pause
    // rather than waiting for it to run out.
    c.DefineEspera(600, 1000);
    bool achou = false, terminou = false;
    QObject::connect(&c, &app::ControleImportaBrowse::arquivoEncontrado, [&] { achou = true; });
    QObject::connect(&c, &app::ControleImportaBrowse::esperaTerminada, [&] { terminou = true; });
    ASSERT_EQ(c.AbreNavegador(outra), app::ResultadoBrowse::Aguardando);
    c.Cancela();
    QElapsedTimer t;
    t.start();
    // Cancela does not wait for the task, so events are processed until it has ended. The limit of
    // 3000 ms keeps a task that never stops from blocking the test.
    while (c.Aguardando() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(c.Aguardando());
    EXPECT_LT(t.elapsed(), 1000) << "a tarefa não espera o intervalo inteiro";
    // Written only after the task has ended, followed by one more round of events, so that a late
    // report would still be caught.
    escreve(pastaXml() + outra + QStringLiteral(".xml"), "x");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // A cancelled wait still announces its end, so a window can rely on esperaTerminada in either
    // case, but it reports no file and leaves no choice behind.
    EXPECT_TRUE(terminou);
    EXPECT_FALSE(achou);
    EXPECT_TRUE(c.Escolhido().isEmpty());
}

TEST(ImportaDocumento, GravadoAparececomoDisponivelELidoParaAEntrada) {
    teste::OpcoesInstalacao o;
    o.lojas.push_back(teste::LojaTeste{});
    teste::InstalacaoTeste inst(o);
    const NotaAssinada nota = notaDistribuida(inst, 777);
    const QString chave = nota.nota.Chave;
    app::OpcoesSessao os;
    os.pastaPrograma = inst.programa.caminho();
    app::Sessao sessao(os);
    sessao.Inicia();
    const QDate dia = teste::EmissaoTeste();
    // Reads the list from the database on each call, so it shows the state after the last step.
    // The range is one day either side of the issue date. If there is not exactly one note, the
    // text gives their number, which makes a failed comparison readable.
    auto situacao = [&] {
        const app::ResumoNotas r = app::CarregaResumoNotas(*sessao.dm, dia.addDays(-1), dia.addDays(1));
        return r.notas.size() == 1 ? r.notas.front().xml_status
                                   : QStringLiteral("(%1 notas)").arg(r.notas.size());
    };
    // With the summary alone the note is listed but cannot be entered yet; storing its document is
    // what changes the status.
    ASSERT_EQ(situacao(), data::StatusIndisponivel);

    app::ControleImportaDocumento c(sessao);
    QString gravada;
    QObject::connect(&c, &app::ControleImportaDocumento::notaGravada, [&](const QString& k) { gravada = k; });
    ASSERT_TRUE(c.GravaXmlDocumento(nota.arquivo));
    EXPECT_EQ(gravada, chave);
    EXPECT_EQ(situacao(), data::StatusDisponivel);
    // Gravado keeps the parsed note and its path after storing, so the entry can go on from there
    // without reading the file again.
    ASSERT_TRUE(c.Gravado());
    EXPECT_EQ(c.Gravado()->nota->Chave, chave);
    EXPECT_EQ(c.Gravado()->arquivo, nota.arquivo);
    // Stored again: the same record, replaced.
    ASSERT_TRUE(c.GravaXmlDocumento(nota.arquivo));
    // The count covers the whole table: a second insert for the same key would give 2.
    EXPECT_EQ(
        inst.abre(data::BancoNFe)->escalar(QStringLiteral("select count(*) from xml_documento")).toInt(), 1);
}

TEST(ImportaDocumento, ChaveDoIdSemChNFeERecusaSemChave) {
    teste::OpcoesInstalacao o;
    o.lojas.push_back(teste::LojaTeste{});
    teste::InstalacaoTeste inst(o);
    app::OpcoesSessao os;
    common::InteracaoColetora interacao;
    os.interacao = &interacao;
    os.pastaPrograma = inst.programa.caminho();
    app::Sessao sessao(os);
    sessao.Inicia();
    app::ControleImportaDocumento c(sessao);

    // An invoice without its protocol (no <chNFe>) is not an authorised one: refused, nothing stored.
    QString texto = inst.nota(777, {teste::ItemTeste{}}).TextoXml;
    // The text is cut at the protocol and its outer element closed again, so it remains
    // well-formed XML and the refusal is about the missing protocol, not the syntax.
    const qsizetype prot = texto.indexOf(QStringLiteral("<protNFe"));
    ASSERT_GT(prot, 0);
    texto = texto.left(prot) + QStringLiteral("</nfeProc>\n");
    // Confirms that the Id attribute is now the only place that still gives the key, which the
    // first case below then removes.
    ASSERT_FALSE(texto.contains(QStringLiteral("<chNFe>")));
    // Must be the key of the note made above with the same number, otherwise the replacement below
    // would find nothing to remove.
    const QString id1 = teste::ChaveTeste(777);
    const QString a1 = inst.programa.arquivo(QStringLiteral("sem_protocolo.xml"));
    escreve(a1, texto.toUtf8());
    // A refusal is thrown as an exception and not returned as false; ErroDe gives back its
    // message.
    const QString erro = teste::ErroDe([&] { c.GravaXmlDocumento(a1); });
    EXPECT_TRUE(erro.contains(QStringLiteral("protocolo de autorização"))) << erro.toStdString();
    auto nfe = inst.abre(data::BancoNFe);
    EXPECT_EQ(nfe->escalar(QStringLiteral("select count(*) from xml_documento")).toInt(), 0);

    struct Caso {
        const char* nome;
        QByteArray conteudo;
        const char* motivo;
    } casos[] = {
        {"sem_chave.xml",
         QString(texto).replace(QStringLiteral(" Id=\"NFe") + id1 + QLatin1Char('"'), QString()).toUtf8(),
         "não informa a chave de acesso"},
        {"evento.xml", teste::LeDado(QStringLiteral("xml_invalido/evento_cce.xml")), "não é uma NF-e"},
        {"texto.xml", "isto não é xml", ""},
    };
    // Each file fails for a different reason: an invoice without any key, a correction event
    // instead of an invoice, and text that is not XML. All have to end in a message for the user.
    for (const Caso& k : casos) {
        const QString arquivo = inst.programa.arquivo(QString::fromLatin1(k.nome));
        escreve(arquivo, k.conteudo);
        const QString erro = teste::ErroDe([&] { c.GravaXmlDocumento(arquivo); });
        EXPECT_FALSE(erro.isEmpty()) << k.nome;
        EXPECT_TRUE(erro.contains(QString::fromUtf8(k.motivo))) << erro.toStdString();
    }
    // Counted again after all the refusals: none of them may leave a partly stored document.
    EXPECT_EQ(nfe->escalar(QStringLiteral("select count(*) from xml_documento")).toInt(), 0);
}

TEST(ImportaDocumento, LinhaDeComandoGravaERecusaComOMotivo) {
    teste::OpcoesInstalacao o;
    o.lojas.push_back(teste::LojaTeste{});
    teste::InstalacaoTeste inst(o);
    const NotaAssinada nota = notaDistribuida(inst, 777);
    const QString chave = nota.nota.Chave;
    const QString ruim = inst.programa.arquivo(QStringLiteral("evento.xml"));
    escreve(ruim, teste::LeDado(QStringLiteral("xml_invalido/evento_cce.xml")));
    // Runs the built program and returns its exit code, standard output and standard error,
    // waiting at most 60 seconds. It is a process of its own and knows the installation only
    // through --pasta, so the results pass through the database on disk.
    auto tarvix = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"), args);
        p.waitForFinished(60000);
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    // A good and a bad file in one call: the first is stored even though the second is refused,
    // and a single refusal is enough for exit code 1.
    auto [status, out, err] = tarvix({QStringLiteral("importar-xml"), QStringLiteral("--pasta"),
                                      inst.programa.caminho(), nota.arquivo, ruim});
    EXPECT_EQ(status, 1) << "um arquivo recusado";
    EXPECT_TRUE(out.contains(QStringLiteral("gravada a NF-e ") + chave)) << out.toStdString();
    // The message starts with the file's path, so that in a call with several files the user can
    // tell which one was refused.
    EXPECT_TRUE(err.startsWith(ruim + QStringLiteral(": recusado: "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("não é uma NF-e"))) << err.toStdString();

    const QDate dia = teste::EmissaoTeste();
    // A second process lists the notes, which shows that the document was really saved by the
    // first. Dates are passed as day/month/year, one day either side of the issue date.
    std::tie(status, out, err) =
        tarvix({QStringLiteral("notas"), QStringLiteral("--pasta"), inst.programa.caminho(),
                QStringLiteral("--de"), dia.addDays(-1).toString(QStringLiteral("dd/MM/yyyy")),
                QStringLiteral("--ate"), dia.addDays(1).toString(QStringLiteral("dd/MM/yyyy"))});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Disponível"))) << out.toStdString();

    std::tie(status, out, err) =
        tarvix({QStringLiteral("importar-xml"), QStringLiteral("--pasta"), inst.programa.caminho()});
    // Without files there is nothing to import, and this counts as a failure with its message on
    // standard error, so a script does not take it for success.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Informe ao menos um arquivo XML."))) << err.toStdString();
}
