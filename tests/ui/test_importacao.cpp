/*
 * Tests the update window and the three windows that bring in an invoice: the file list, the site
 * download and the import window that opens either of them. The first three run on a session that
 * is not started, with folders set by hand; the import itself needs a started session on a test
 * installation. Prompts, file choices and opened addresses go through a collecting object, so the
 * tests queue answers and inspect what was asked. Modal windows block their caller, so a timer is
 * armed before the click and acts inside the nested event loop.
 */
#include "app/controle_atualizacao.h"
#include "app/controle_importa_documento.h"
#include "app/sessao.h"
#include "common/config_sistema.h"
#include "common/funcoes.h"
#include "ui/principal/janela_atualizacao.h"
#include "ui/principal/janela_importa_browse.h"
#include "ui/principal/janela_importa_documento.h"
#include "ui/principal/janela_importa_xml.h"

#include "support/instalacao_teste.h"
#include "ui/captura.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// Creates missing folders and replaces an existing file. The file is closed when the function
// returns, so its content is on hand for the window under test. A failed open ends this helper,
// not the calling test.
void escreve(const QString& arquivo, const QByteArray& conteudo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

// A session that does not start: folders set by hand, prompts collected.
struct SemBanco {
    // Declaration order matters: members are destroyed in reverse, so the session goes before the
    // prompt collector it points to and the folder it works in.
    teste::PastaPrograma programa;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao;
    SemBanco() {
        app::OpcoesSessao o;
        o.interacao = &interacao;
        o.pastaPrograma = programa.caminho();
        sessao = std::make_unique<app::Sessao>(o);
        common::TConfigSistema& c = sessao->ctx.ConfigSistema;
        // The trailing slash is part of the value, since the tests append file names to it
        // directly. Of the three folders, just this one is created up front.
        c.PastaXML = programa.arquivo(QStringLiteral("XMLs/"));
        c.PastaDownload = programa.arquivo(QStringLiteral("Baixados/"));
        c.PastaDownloadBrowse = programa.arquivo(QStringLiteral("downloads/"));
        QDir().mkpath(c.PastaXML);
    }
};

} // namespace

TEST(JanelaAtualizacao, VersoesEFalhaDeDownload) {
    SemBanco s;
    s.sessao->ctx.ConfigSistema.VersaoWeb = 2110;
    // A refused local connection makes the download fail quickly and without any network.
    s.sessao->ctx.Aplicacao.PakURL = QStringLiteral("http://127.0.0.1:1/upd/"); // nothing listens there
    ui::JanelaAtualizacao janela(*s.sessao);
    // The four parts read as 2105, which is below the 2110 offered, so the button starts enabled.
    janela.Controle().DefineVersaoAtual(common::NumeroVersao(2, 1, 0, 5));
    bool encerrou = false;
    janela.AoEncerrar = [&] { encerrou = true; };
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Atualização do Sistema"));
    EXPECT_EQ(janela.VersaoAtual()->text(), QStringLiteral("2105"));
    EXPECT_EQ(janela.VersaoDisponivel()->text(), QStringLiteral("2110"));
    EXPECT_EQ(janela.ArquivoAtual()->text(), QStringLiteral("..."));
    EXPECT_TRUE(janela.Botao()->isEnabled());
    SalvaCaptura(janela, QStringLiteral("atualizacao"));

    janela.Botao()->click();
    EXPECT_FALSE(janela.Botao()->isEnabled());
    // The download runs in the background; the wait ends as soon as the state leaves Baixando, or
    // after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return janela.Controle().Estado() != app::EstadoAtualizacao::Baixando; }, 10000));
    EXPECT_EQ(janela.Controle().Estado(), app::EstadoAtualizacao::Falhou);
    ASSERT_EQ(s.interacao.mensagens.size(), 1);
    EXPECT_TRUE(
        s.interacao.mensagens.first().startsWith(QStringLiteral("Erro ao baixar http://127.0.0.1:1/upd/")))
        << s.interacao.mensagens.first().toStdString();
    EXPECT_FALSE(janela.Botao()->isEnabled()) << "fica desabilitado até a janela ser aberta de novo";
    // After a failure the program must go on running, so the callback for ending it may not have
    // been called, and no downloaded file may remain.
    EXPECT_FALSE(encerrou);
    EXPECT_FALSE(QFile::exists(s.programa.arquivo(QStringLiteral("Trindel.ex"))));
}

TEST(JanelaImportaXml, F2NumeroEnterEscolheEFecha) {
    SemBanco s;
    const QString pasta = s.sessao->Config().PastaXML;
    // In an access key the invoice number takes nine digits after the series: 000001234 here and
    // 000009999 in the other file. Both names also contain 1234 elsewhere, so a plain text search
    // would match both and could pick the wrong one.
    const QString alvo = QStringLiteral("35240512345678000195550010000012341000012344.xml");
    escreve(pasta + QStringLiteral("35240512345678000195550010000099991000012344.xml"), "x");
    escreve(pasta + alvo, "x");
    ui::JanelaImportaXml janela(*s.sessao);
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    EXPECT_EQ(janela.Lista()->model()->rowCount(), 2);
    EXPECT_EQ(janela.Pasta()->text(), pasta);
    EXPECT_EQ(janela.Legenda()->text(), QStringLiteral("Chave NFe:"));
    EXPECT_EQ(janela.Campo()->maxLength(), 45);
    // Kept from key mode so that the caption's colour can be compared after F2.
    const QColor verde = janela.Legenda()->palette().color(QPalette::WindowText);
    // The key is typed at once, without a click into its box.
    EXPECT_EQ(janela.focusWidget(), janela.Campo());

    QTest::keyClick(janela.Campo(), Qt::Key_F2);
    EXPECT_EQ(janela.Legenda()->text(), QStringLiteral("Número NFe:"));
    // An invoice number has at most nine digits, so the box takes no more in this mode.
    EXPECT_EQ(janela.Campo()->maxLength(), 9);
    EXPECT_NE(janela.Legenda()->palette().color(QPalette::WindowText), verde);
    EXPECT_EQ(janela.Ajuda()->text(), QStringLiteral("[F2]-Pesquisa por Chave da NFe"));
    // F2 toggles: this press goes back to the key and the next returns to the number, the mode in
    // which 1234 is typed below.
    QTest::keyClick(janela.Campo(), Qt::Key_F2);
    EXPECT_EQ(janela.Campo()->maxLength(), 45);
    QTest::keyClick(janela.Campo(), Qt::Key_F2);

    // F5 picks up a file saved meanwhile.
    escreve(pasta + QStringLiteral("35240512345678000195550010000000011000012344.xml"), "x");
    QTest::keyClick(&janela, Qt::Key_F5);
    EXPECT_EQ(janela.Lista()->model()->rowCount(), 3);

    QTest::keyClicks(janela.Campo(), QStringLiteral("1234"));
    QTest::keyClick(janela.Campo(), Qt::Key_Return);
    // The short number matches 000001234, so leading zeros need not be typed. The choice is
    // already set while the window is still showing.
    EXPECT_EQ(janela.Escolhido(), pasta + alvo);
    EXPECT_EQ(janela.Campo()->text(), QStringLiteral("1234"));
    EXPECT_TRUE(janela.Campo()->styleSheet().contains(QStringLiteral("#ddffee")));
    SalvaCaptura(janela, QStringLiteral("importa_xml"));
    EXPECT_TRUE(janela.isVisible()) << "o nome fica à vista um instante";
    // The window closes by itself after a short delay, hence the wait instead of a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !janela.isVisible(); }, 5000));
    EXPECT_EQ(janela.result(), QDialog::Accepted);
}

TEST(JanelaImportaBrowse, ChaveNaAreaDeTransferenciaPaginaAbertaEEsperaParaAoFechar) {
    SemBanco s;
    ui::JanelaImportaBrowse janela(*s.sessao);
    janela.show();
    janela.Chave()->setText(QStringLiteral("123"));
    janela.BotaoAbrir()->click();
    // A short key is refused before any page is opened, which is why exactly one address is
    // expected after the valid key.
    EXPECT_EQ(s.interacao.mensagens.value(0), QStringLiteral("Digite uma chave válida!"));

    // Enter in the key box runs it once (the default button only).
    const QString chave = teste::ChaveTeste(55);
    janela.Chave()->setText(chave);
    QTest::keyClick(janela.Chave(), Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), chave);
    // More than one address would mean that Enter had triggered the action twice.
    ASSERT_EQ(s.interacao.urls.size(), 1);
    EXPECT_FALSE(janela.Endereco()->isVisible()) << "a browser took the page";
    EXPECT_TRUE(janela.Controle().Aguardando());
    EXPECT_TRUE(janela.isVisible());
    EXPECT_TRUE(janela.Situacao()->text().startsWith(QStringLiteral("Aguardando ") + chave))
        << "a espera se vê";
    SalvaCaptura(janela, QStringLiteral("importa_browse"));

    janela.reject();
    // The waiting task may take a moment to stop after the window is closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !janela.Controle().Aguardando(); }, 5000));
    EXPECT_FALSE(janela.Controle().Aguardando()) << "fechar a janela encerra a tarefa";
    // The awaited file arrives after closing. The short wait gives a task still running the chance
    // to pick it up, which would fill Escolhido().
    escreve(s.sessao->Config().PastaXML + chave + QStringLiteral(".xml"), "x");
    QTest::qWait(100);
    EXPECT_TRUE(janela.Escolhido().isEmpty());

    // No browser could be opened: the window says so and shows the page's address to copy.
    s.interacao.abreUrls = false;
    ui::JanelaImportaBrowse outra(*s.sessao);
    outra.show();
    outra.Chave()->setText(teste::ChaveTeste(56));
    QTest::keyClick(outra.Chave(), Qt::Key_Return);
    EXPECT_TRUE(outra.Situacao()->text().startsWith(QStringLiteral("Nenhum navegador pôde ser aberto")))
        << outra.Situacao()->text().toStdString();
    EXPECT_TRUE(outra.Endereco()->isVisible());
    // The collector records the address even when it reports that no browser opened, so the text
    // shown can be compared with it.
    EXPECT_EQ(outra.Endereco()->text(), s.interacao.urls.last());
    outra.reject();
}

TEST(JanelaImportaDocumento, ArquivoEscolhidoGravadoEEntregueDepoisDeFechar) {
    teste::OpcoesInstalacao o;
    o.lojas.push_back(teste::LojaTeste{});
    teste::InstalacaoTeste inst(o);
    common::InteracaoColetora interacao;
    app::OpcoesSessao os;
    os.interacao = &interacao;
    os.pastaPrograma = inst.programa.caminho();
    app::Sessao sessao(os);
    sessao.Inicia();
    // A signed, authorised invoice to the store: the trust check runs before storing.
    const nfe::TNFe nota = inst.nota(777, {teste::ItemTeste{}});
    const QString arquivo = inst.programa.arquivo(QStringLiteral("nota_777.xml"));
    escreve(arquivo, nota.TextoXml.toUtf8());

    ui::JanelaImportaDocumento janela(sessao);
    QString gravada;
    // Starts as true, so that false afterwards proves the slot ran and found the window already
    // closed.
    bool visivelAoGravar = true;
    QObject::connect(&janela, &ui::JanelaImportaDocumento::notaGravada, [&](const QString& chave) {
        gravada = chave;
        visivelAoGravar = janela.isVisible();
    });
    janela.show();
    SalvaCaptura(janela, QStringLiteral("importa_documento"));

    // No empty band between the buttons and the status bar.
    const auto* status = janela.findChild<QStatusBar*>();
    ASSERT_TRUE(status);
    // Both edges are mapped to window coordinates, as the button and the status bar may have
    // different parents.
    const int fundoBotoes =
        janela.BotaoArquivo()->mapTo(&janela, QPoint(0, janela.BotaoArquivo()->height())).y();
    EXPECT_LE(status->mapTo(&janela, QPoint(0, 0)).y() - fundoBotoes, 16);

    // Enter opens "Arquivo XML"; closed without a choice, the window stays.
    bool escolhaAberta = false;
    // Armed before the key press, because the dialog it opens blocks until closed; the timer fires
    // in the dialog's own loop and dismisses it.
    QTimer::singleShot(0, [&] {
        if (auto* xml = qobject_cast<ui::JanelaImportaXml*>(QApplication::activeModalWidget())) {
            escolhaAberta = true;
            xml->reject();
        }
    });
    QTest::keyClick(&janela, Qt::Key_Return);
    EXPECT_TRUE(escolhaAberta);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_TRUE(gravada.isEmpty());

    // Queues the path as the answer to the file dialog, then opens the file list and has the timer
    // press its file button. The last click returns after the list has closed, so the result can
    // be checked straight away.
    const auto escolhe = [&](const QString& escolhido) {
        interacao.arquivos << escolhido;
        QTimer::singleShot(0, [] {
            if (auto* xml = qobject_cast<ui::JanelaImportaXml*>(QApplication::activeModalWidget()))
                xml->BotaoArquivo()->click();
        });
        janela.BotaoArquivo()->click();
    };
    // A file that is not XML: the box says so and the window stays for another choice.
    const QString ruim = inst.programa.arquivo(QStringLiteral("texto.xml"));
    escreve(ruim, "isto não é xml");
    escolhe(ruim);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_TRUE(gravada.isEmpty());
    EXPECT_EQ(interacao.mensagens.size(), 1);
    // Cleared so that the check after the good file sees messages from that import alone.
    interacao.mensagens.clear();

    // A file of the open dialog: stored, then handed over once the window is closed.
    escolhe(arquivo);
    EXPECT_FALSE(janela.isVisible());
    EXPECT_EQ(gravada, nota.Chave);
    EXPECT_FALSE(visivelAoGravar);
    ASSERT_TRUE(janela.Controle().Gravado());
    EXPECT_EQ(janela.Controle().Gravado()->arquivo, arquivo);
    EXPECT_TRUE(interacao.mensagens.isEmpty()) << interacao.mensagens.join(QLatin1Char('|')).toStdString();

    // "Baixar pelo site" closed without a file still closes the import window, with nothing stored.
    ui::JanelaImportaDocumento outra(sessao);
    bool sinal = false;
    QObject::connect(&outra, &ui::JanelaImportaDocumento::notaGravada, [&] { sinal = true; });
    outra.show();
    // Unlike the file list, dismissing this window also ends the import window, with Rejected and
    // without the signal.
    QTimer::singleShot(0, [] {
        if (auto* b = qobject_cast<ui::JanelaImportaBrowse*>(QApplication::activeModalWidget())) b->reject();
    });
    outra.BotaoBrowser()->click();
    EXPECT_FALSE(outra.isVisible());
    EXPECT_EQ(outra.result(), QDialog::Rejected);
    EXPECT_FALSE(sinal);
}
