/*
 * Drives the whole desk program through two flows: importing an invoice from an XML file, and
 * updating the program from the question asked at its start. Each test builds a demo installation
 * in its own temporary folder, starts the program on it and then checks windows, lists and files.
 * Modal windows hold up the call that opens them, so a timer-driven Roteiro answers them from
 * inside their event loops; it must exist, with its answers registered, before that call. Work
 * that goes on in the background or in another process is awaited with Espera.
 */
#include "app/controle_principal.h"
#include "app/resumo_notas.h"
#include "app/sessao.h"
#include "common/ini.h"
#include "demo/demo.h"
#include "entry/documento_entrada.h"
#include "service/assinatura.h"
#include "service/atualizacao.h"
#include "service/config_servico.h"
#include "sim/simulador.h"
#include "support/principal_teste.h"
#include "ui/entry/janela_entrada.h"
#include "ui/principal/janela_atualizacao.h"
#include "ui/principal/janela_importa_documento.h"
#include "ui/principal/janela_importa_xml.h"
#include "ui/principal/janela_principal.h"
#include "ui/principal/programa_desk.h"
#include "updater/pacote.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvix;
using teste::Espera;

namespace {

// A missing file reads as empty, which lets a test poll for a file that another process has yet to
// write.
QByteArray le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Plays the user through the modal windows: every 20 ms the visible window of each kind gets its answer
// once (message boxes: the button of the given role; the others: a function). The texts of the boxes are
// kept in order.
struct Roteiro {
    // Besides being checked, these texts are printed when an expectation fails, to show which box
    // got in the way.
    QStringList caixas;
    std::function<QMessageBox::StandardButton(const QString&)> respostaCaixa = [](const QString&) {
        return QMessageBox::Ok;
    };
    // Pairs of class name and action. The name is matched with inherits(), so it carries its
    // namespace and also fits derived classes; the first fitting pair wins.
    std::vector<std::pair<const char*, std::function<void(QWidget*)>>> janelas;

    Roteiro() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || atendidas.contains(w)) continue;
                if (auto* caixa = qobject_cast<QMessageBox*>(w)) {
                    // Marked before the answer runs, since the window may still be visible at the
                    // next tick and would be answered twice.
                    atendidas << w;
                    caixas << caixa->text();
                    // button() gives null when the box lacks the chosen button; the box is then
                    // rejected, so that it cannot block the test.
                    QAbstractButton* b = caixa->button(respostaCaixa(caixa->text()));
                    // The answer is posted, not run here: this handler returns first, and the
                    // timer can then serve a further modal window that the answer opens. With the
                    // box as context, the call is dropped if the box is destroyed before it.
                    QTimer::singleShot(0, caixa, [caixa, b] { b ? b->click() : caixa->reject(); });
                    return;
                }
                for (auto& [classe, acao] : janelas)
                    if (w->inherits(classe)) {
                        atendidas << w;
                        // The action is copied into the posted call, so it does not depend on
                        // `janelas` staying unchanged until then.
                        QTimer::singleShot(0, w, [w, a = acao] { a(w); });
                        return;
                    }
            }
        });
        timer.start(20);
    }
    QTimer timer;
    // A QPointer becomes null when its window is destroyed, so a later window that happens to get
    // the same address is still answered.
    QList<QPointer<QWidget>> atendidas;
};

// A one-store demo installation for the desk program.
void criaDemo(const teste::PastaPrograma& pasta, int notas, bool arquivos, int dias) {
    demo::OpcoesDemo d;
    d.lojas = 1;
    d.produtos = 50;
    d.notas = notas;
    d.diasPeriodo = dias;
    d.gravaArquivos = arquivos;
    demo::CriaDemo(pasta.caminho(), d);
}

QString nomeChave(const QString& chave) {
    return chave + QStringLiteral("-procNFe.xml");
}

} // namespace

TEST(DeskImportarXml, ArquivoEscolhidoFicaDisponivelEAbreNaEntrada) {
    teste::PastaPrograma pasta;
    criaDemo(pasta, 30, true, 5); // all in the main list's first week
    ui::OpcoesPrograma o;
    o.pasta = pasta.caminho();
    o.pausaRepeticaoMs = 0;
    o.esperaBloqueioSegundos = 1;
    ui::ProgramaDesk programa(o);
    // The spy is attached before Inicia, so a signal sent during the start is counted too.
    QSignalSpy pronto(&programa, &ui::ProgramaDesk::pronto);
    ASSERT_TRUE(programa.Inicia());
    ASSERT_TRUE(Espera([&] { return pronto.count() == 1; }));
    app::ControlePrincipal& controle = *programa.Controle();
    // Looks the key up in the current list at each call, because reloading changes it. A key not
    // listed counts as Aguardando, which is neither of the states awaited below, so a lost invoice
    // makes the wait fail.
    auto situacao = [&](const QString& chave) {
        for (const auto& n : controle.Resumo().notas)
            if (n.chnfe == chave) return app::ClassificaSituacao(n.xml_status);
        return app::SituacaoXml::Aguardando;
    };
    // An invoice the distribution listed without its XML; the file is at hand in the XML folder.
    QString chave;
    // There is no break, so the last invoice that fits is taken.
    for (const auto& n : controle.Resumo().notas)
        if (app::ClassificaSituacao(n.xml_status) != app::SituacaoXml::Aguardando) chave = n.chnfe;
    ASSERT_FALSE(chave.isEmpty());
    teste::ApagaXmlGuardado(programa.sessao(), chave);
    // The row was deleted directly in the database, so the list learns of it only by reloading.
    // The wait asks for the new state as well as the end of loading, so a list still holding the
    // old state does not pass.
    controle.Recarrega();
    ASSERT_TRUE(
        Espera([&] { return !controle.Carregando() && situacao(chave) == app::SituacaoXml::Indisponivel; }));
    // Only the database row was removed; the file written with the demo must still be there for
    // the import to find.
    ASSERT_TRUE(QFile::exists(pasta.arquivo(QStringLiteral("XMLs/") + nomeChave(chave))));

    // "Importar XML" -> "Arquivo XML" -> the key typed, Enter.
    Roteiro roteiro;
    roteiro.janelas.push_back({"tarvix::ui::JanelaImportaDocumento", [](QWidget* w) {
                                   static_cast<ui::JanelaImportaDocumento*>(w)->BotaoArquivo()->click();
                               }});
    roteiro.janelas.push_back({"tarvix::ui::JanelaImportaXml", [&](QWidget* w) {
                                   auto* j = static_cast<ui::JanelaImportaXml*>(w);
                                   QTest::keyClicks(j->Campo(), chave);
                                   QTest::keyClick(j->Campo(), Qt::Key_Return);
                               }});
    ui::JanelaPrincipal* janela = programa.Janela();
    // The click is delivered within this call and the dialogs run inside it, answered by
    // `roteiro`. That is why the entry window is checked next without a wait.
    QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btImportarXML")), Qt::LeftButton);

    ui::JanelaEntrada* entrada = programa.Entrada();
    ASSERT_TRUE(entrada);
    EXPECT_TRUE(entrada->isVisible()) << roteiro.caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(entrada->Controle().Documento().ArquivoEncontrado,
              pasta.arquivo(QStringLiteral("XMLs/") + nomeChave(chave)));
    EXPECT_EQ(entrada->Controle().Documento().cdsNota.CHAVE_ACESSO, chave);
    EXPECT_TRUE(entrada->Controle().Carregada());
    // The main list is reloaded in the background, so its new state has to be awaited, unlike the
    // entry window's.
    EXPECT_TRUE(
        Espera([&] { return !controle.Carregando() && situacao(chave) == app::SituacaoXml::Disponivel; }));
    entrada->close();

    // "Atualizações" opens the updater window over the main one.
    bool abriu = false;
    // The same `roteiro` is still running and takes further windows. Rejecting the dialog ends its
    // modal loop, without which the click below would not return.
    roteiro.janelas.push_back({"tarvix::ui::JanelaAtualizacao", [&](QWidget* w) {
                                   abriu = true;
                                   static_cast<QDialog*>(w)->reject();
                               }});
    QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btAtualizacoes")), Qt::LeftButton);
    EXPECT_TRUE(abriu);
    EXPECT_TRUE(janela->isVisible());
}

TEST(DeskAtualizacao, PerguntaDoInicioBaixaVerificaInstalaEReinicia) {
    teste::PastaPrograma pasta;
    criaDemo(pasta, 5, false, 30);
    common::GravaValorIni(pasta.arquivo(common::ArquivoConfiguracao), QStringLiteral("CONFIG"),
                          QStringLiteral("NotificaVersao"), QStringLiteral("Sim"));
    // The installation's "program": a script that writes its version into the file it is given.
    auto programa = [](int versao) { return QStringLiteral("#!/bin/sh\necho %1 >> \"$1\"\n").arg(versao); };
    pasta.escreve(QStringLiteral("tarvix-nfe"), programa(1).toUtf8());
    // A file written through QFile is not executable by itself; the owner's right to run it is
    // added to the permissions it already has.
    QFile::setPermissions(pasta.arquivo(QStringLiteral("tarvix-nfe")),
                          QFile::permissions(pasta.arquivo(QStringLiteral("tarvix-nfe"))) | QFile::ExeOwner);
    const QString marcador = pasta.arquivo(QStringLiteral("execucoes.txt"));

    // The vendor service publishes a version whose leading digits are higher, and the update server the real
    // updater and a package of that version, signed with the key the installation trusts.
    sim::ConfiguracaoSim c;
    c.pasta = pasta.caminho();
    c.versaoApp = 9901;
    sim::Simulador sim(c);
    sim.inicia(0);
    const QString instalacao = pasta.arquivo(service::ArquivoInstalacao);
    // Written once the simulator runs, as its address is read from it, and before the program
    // starts on this folder.
    common::GravaValorIni(instalacao, service::SecaoServico, QStringLiteral("UrlServico"), sim.urlServico());
    common::GravaValorIni(instalacao, service::SecaoServico, QStringLiteral("ChaveAtualizacao"),
                          service::TextoChave(sim.chavePublicaAtualizacao()));
    // The package is built in a folder of its own: tests run in parallel processes.
    const QTemporaryDir pastaPacote;
    const QString arquivoPacote = pastaPacote.filePath(QStringLiteral("pacote-desk.pak"));
    atualizador::CriaPacote(arquivoPacote,
                            {{QStringLiteral("tarvix-nfe"), programa(2).toUtf8(), true},
                             {QStringLiteral("leiame.txt"), "versão 9901", false}},
                            9901);
    // The updater is read from the build's binary folder, so tarvix-atualizador has to be built
    // before this test runs.
    sim.publicaAtualizacao(service::NomeAtualizadorBaixado,
                           le(QStringLiteral(TARVIX_BIN_DIR) + QStringLiteral("/tarvix-atualizador")));
    sim.publicaAtualizacao(service::NomePacote, le(arquivoPacote));

    // Yes to the question; in the updater window the download starts (the program it starts again is the
    // script, and nothing to wait for); OK to "Arquivo baixado com sucesso!".
    Roteiro roteiro;
    roteiro.respostaCaixa = [](const QString& texto) {
        return texto.startsWith(QStringLiteral("Uma atualização importante")) ? QMessageBox::Yes
                                                                              : QMessageBox::Ok;
    };
    QString versoes;
    roteiro.janelas.push_back({"tarvix::ui::JanelaAtualizacao", [&](QWidget* w) {
                                   auto* j = static_cast<ui::JanelaAtualizacao*>(w);
                                   versoes = j->VersaoDisponivel()->text();
                                   // A reference to the controller's own instructions, changed
                                   // before the click that starts the download. The marker path
                                   // becomes the script's first argument, the file to which it
                                   // appends its version.
                                   service::InstrucoesAtualizacao& i = j->Controle().Instrucoes;
                                   i.Processo = 0;
                                   i.Programa = pasta.arquivo(QStringLiteral("tarvix-nfe"));
                                   i.Argumentos = {marcador};
                                   j->Botao()->click();
                               }});
    ui::OpcoesPrograma o;
    o.pasta = pasta.caminho();
    o.pausaRepeticaoMs = 0;
    o.esperaBloqueioSegundos = 1;
    bool encerrou = false;
    // Ending the program only sets a flag here, so the test process goes on to check what follows.
    o.encerra = [&] { encerrou = true; };
    ui::ProgramaDesk desk(o);
    // The question, the updater window and the download all take place inside Inicia, which
    // returns true even though the program then ends without a main window.
    ASSERT_TRUE(desk.Inicia()) << roteiro.caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(encerrou) << roteiro.caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(desk.Janela(), nullptr) << "o programa termina sem abrir a janela principal";
    EXPECT_EQ(versoes, QStringLiteral("9901"));
    // Exactly the question and the success message, in that order. This is an ASSERT because the
    // next line indexes the second box.
    ASSERT_EQ(roteiro.caixas.size(), 2) << roteiro.caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(roteiro.caixas[1].startsWith(QStringLiteral("Arquivo baixado com sucesso!")));

    // The updater installs and starts the new program.
    EXPECT_TRUE(Espera([&] { return !le(marcador).isEmpty(); }));
    // Each run appends a line, so this exact content shows that the new script ran once and the
    // old one, which would add "1", not at all.
    EXPECT_EQ(le(marcador), "2\n");
    EXPECT_EQ(le(pasta.arquivo(QStringLiteral("leiame.txt"))), "versão 9901");
    // The package may still be there when the new program has already run, so its removal is
    // awaited; the ini file must be gone by then.
    EXPECT_TRUE(Espera([&] { return !QFile::exists(pasta.arquivo(QStringLiteral("Pelunor.pak"))); }));
    EXPECT_FALSE(QFile::exists(pasta.arquivo(QStringLiteral("Trindel.ini"))));
    EXPECT_EQ(sim.contagem(QStringLiteral("Pelunor.pak")), 1);
    sim.para();
}
