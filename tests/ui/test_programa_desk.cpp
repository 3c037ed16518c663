/*
 * Starts the desk program on a scratch program folder and checks how startup ends. With a demo
 * database, startup reaches the ready signal, leftover updater files are gone and the main window
 * is up; with no database, startup returns false after a message box and no window exists. Dialogs
 * block the call that opens them, so both tests arm a timer first and let it close the dialog from
 * inside that dialog's own event loop.
 */
#include "app/controle_principal.h"
#include "app/sessao.h"
#include "demo/demo.h"
#include "support/principal_teste.h"
#include "ui/principal/janela_configuracoes.h"
#include "ui/principal/janela_principal.h"
#include "ui/principal/programa_desk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvix;
using teste::Espera;

namespace {

// Closes the first message box that shows and keeps its text (it may come after other event loops).
struct FechaCaixa {
    // Build it before the call that may show the box: the timer can only fire from the event loop
    // that the box runs. `texto` must outlive this object, because the handler writes to it.
    explicit FechaCaixa(QString* texto) {
        QObject::connect(&timer, &QTimer::timeout, [this, texto] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QMessageBox*>(w); d && d->isVisible()) {
                    *texto = d->text();
                    // Stopped before the box closes, so a second box would be neither dismissed
                    // nor allowed to overwrite the text.
                    timer.stop();
                    d->reject();
                    return;
                }
        });
        timer.start(20);
    }
    QTimer timer;
};

} // namespace

TEST(ProgramaDesk, PartidaNaPastaDaInstalacao) {
    teste::PastaPrograma pasta;
    demo::OpcoesDemo d;
    d.lojas = 2;
    d.produtos = 100;
    d.notas = 20;
    d.gravaArquivos = false;
    // The demo data must exist before Inicia; without it startup ends as in the second test.
    demo::CriaDemo(pasta.caminho(), d);
    // What the updater leaves behind goes; the installation's fonts stay.
    const QStringList sobras{QStringLiteral("Trindel.exe"), QStringLiteral("Trindel.ini"),
                             QStringLiteral("Trindel.ver"), QStringLiteral("Pelunor.pak")};
    for (const QString& s : sobras)
        pasta.escreve(s, "x");
    pasta.escreve(QStringLiteral("TW Cen MT.ttf"), "not really a font");

    ui::OpcoesPrograma o;
    o.pasta = pasta.caminho();
    o.pausaRepeticaoMs = 0;
    o.esperaBloqueioSegundos = 1;
    ui::ProgramaDesk programa(o);
    // Connected before Inicia, so a signal sent during that call is counted too.
    QSignalSpy pronto(&programa, &ui::ProgramaDesk::pronto);
    ASSERT_TRUE(programa.Inicia());
    ASSERT_TRUE(Espera([&] { return pronto.count() == 1; }));
    for (const QString& s : sobras)
        EXPECT_FALSE(QFile::exists(pasta.arquivo(s))) << s.toStdString();
    EXPECT_TRUE(QFile::exists(pasta.arquivo(QStringLiteral("TW Cen MT.ttf"))));

    ui::JanelaPrincipal* janela = programa.Janela();
    ASSERT_TRUE(janela);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("Bexorim Danfe"));
    EXPECT_EQ(programa.sessao().PastaPrograma(), pasta.caminho());
    EXPECT_GT(programa.Controle()->Modelo().Grupos(), 0);
    EXPECT_EQ(programa.Etapas().back().nome, QStringLiteral("janela exibida"));

    // "Configurações" opens the settings window over the main one.
    bool abriu = false;
    // `abriu` is checked right after the click with no wait, so this has to fire while the click
    // is still held in the dialog's loop; rejecting the dialog lets the click return.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ui::JanelaConfiguracoes*>(w); c && c->isVisible()) {
                abriu = true;
                c->reject();
            }
    });
    QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btConfiguracoes")), Qt::LeftButton);
    EXPECT_TRUE(abriu);
}

TEST(ProgramaDesk, SemBancoDizPorQueETermina) {
    teste::PastaPrograma pasta;
    ui::OpcoesPrograma o;
    o.pasta = pasta.caminho();
    o.pausaRepeticaoMs = 0;
    o.esperaBloqueioSegundos = 1;
    ui::ProgramaDesk programa(o);
    QString texto;
    FechaCaixa fecha(&texto);
    EXPECT_FALSE(programa.Inicia());
    EXPECT_TRUE(texto.startsWith(QStringLiteral("Não foi possível conectar ao banco de dados!")))
        << texto.toStdString();
    EXPECT_EQ(programa.Janela(), nullptr);
}
