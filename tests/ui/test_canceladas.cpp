/*
 * Drives the main window through the cancellation of an invoice whose entry was already posted:
 * the notice, the list it opens and the reversal preview. The fixture builds a demo installation,
 * controller and window, and waits on the notice's signal after each load. The windows past the
 * notice are modal, so their checks sit in zero-delay timers queued before the click that opens
 * each one. Flags set inside those timers prove that the checks ran.
 */
#include "app/controle_canceladas.h"
#include "app/controle_principal.h"
#include "app/modelo_tabela.h"
#include "app/sessao.h"
#include "support/principal_teste.h"
#include "ui/captura.h"
#include "ui/principal/aviso_canceladas.h"
#include "ui/principal/janela_canceladas.h"
#include "ui/principal/janela_principal.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvix;
using teste::Espera;

namespace {

// The main window on a two-store demo; a posted entry of the second store whose invoice gets cancelled.
struct Canceladas : ::testing::Test {
    void SetUp() override {
        QString erro;
        ASSERT_TRUE(inst.inicia(&erro)) << erro.toStdString();
        lancada = inst.entradaLancada(demo::NomeBancoDemo(2));
        ASSERT_GT(lancada.codEntrada, 0);
        controle = std::make_unique<app::ControlePrincipal>(*inst.sessao);
        janela = std::make_unique<ui::JanelaPrincipal>(*controle);
        janela->resize(1280, 800);
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
        aviso = janela->findChild<ui::AvisoCanceladas*>(QStringLiteral("avisoCanceladas"));
        ASSERT_TRUE(aviso);
        // The spy is attached before Inicia so that a signal emitted during that call is counted
        // too.
        QSignalSpy mudou(&aviso->Controle(), &app::ControleCanceladas::avisoMudou);
        controle->Inicia();
        ASSERT_TRUE(
            Espera([&] { return mudou.count() > 0 && !controle->Carregando() && !controle->Ocupado(); }));
    }
    void TearDown() override {
        // The window holds a reference to the controller, so it has to be destroyed first.
        janela.reset();
        controle.reset();
    }
    void carrega() {
        // A new spy starts at zero, so the signal of an earlier load cannot end this wait.
        QSignalSpy mudou(&aviso->Controle(), &app::ControleCanceladas::avisoMudou);
        controle->Recarrega();
        ASSERT_TRUE(Espera([&] { return mudou.count() > 0 && !controle->Carregando(); }));
    }

    // Declared first and therefore destroyed last: the controller works on this installation's
    // session.
    teste::InstalacaoPrincipal inst;
    teste::InstalacaoPrincipal::EntradaLancada lancada;
    std::unique_ptr<app::ControlePrincipal> controle;
    std::unique_ptr<ui::JanelaPrincipal> janela;
    // Found among the window's children and not owned here; it dangles once TearDown resets the
    // window.
    ui::AvisoCanceladas* aviso = nullptr;
};

} // namespace

TEST_F(Canceladas, AvisoComAContagemAbreAListaEAPrevia) {
    EXPECT_FALSE(aviso->isVisible()); // nothing cancelled on the demo as made

    inst.cancela(lancada.chave, QDateTime(QDate(2026, 3, 16), QTime(9, 0)));
    carrega();
    ASSERT_TRUE(aviso->isVisible());
    EXPECT_TRUE(aviso->text().endsWith(QStringLiteral("Canceladas após a entrada: 1")))
        << aviso->text().toStdString();
    QApplication::processEvents();
    SalvaCaptura(*janela, QStringLiteral("canceladas_aviso"));

    // The notice opens the list; from its row the preview, and the key to the clipboard.
    bool viuLista = false, viuPrevia = false;
    // Queued before the click because that click does not return until the list closes; the timer
    // fires inside the list's own event loop.
    QTimer::singleShot(0, [&] {
        auto* lista = qobject_cast<ui::JanelaCanceladas*>(QApplication::activeModalWidget());
        if (!lista) return;
        viuLista = true;
        QTableView* g = lista->Grade();
        EXPECT_EQ(g->model()->rowCount(), 1);
        EXPECT_EQ(g->model()->index(0, 1).data().toString(), QString::number(lancada.codEntrada));
        EXPECT_EQ(g->model()->index(0, 0).data().toString(), aviso->Controle().Entradas()[0].loja);
        SalvaCaptura(*lista, QStringLiteral("canceladas_lista"));
        // Emptying the clipboard first means that the key found afterwards can only come from the
        // button.
        QApplication::clipboard()->clear();
        lista->CopiarChave()->click();
        EXPECT_EQ(QApplication::clipboard()->text(), lancada.chave);
        // The same pattern one level deeper: this runs inside the preview's loop, started by the
        // VerEntrada click below. If the preview did not open, the active modal window is another
        // one, and the object name check leaves viuPrevia false.
        QTimer::singleShot(0, [&] {
            auto* previa = QApplication::activeModalWidget();
            if (previa && previa->objectName() == QLatin1String("JanelaPreviaEstorno")) {
                viuPrevia = true;
                auto* estoque = previa->findChild<QTableView*>(QStringLiteral("gridEstoque"));
                auto* movimentos = previa->findChild<QTableView*>(QStringLiteral("gridMovimentos"));
                EXPECT_TRUE(estoque && estoque->model()->rowCount() > 0);
                EXPECT_TRUE(movimentos && movimentos->model()->rowCount() > 0);
                auto* resumo = previa->findChild<QLabel*>(QStringLiteral("lbResumo"));
                EXPECT_TRUE(resumo && resumo->text().contains(lancada.chave));
                SalvaCaptura(*previa, QStringLiteral("canceladas_previa"));
                previa->close();
            }
            // Closed whether or not the preview came up; otherwise the click on the notice would
            // never return and the test would hang.
            lista->close();
        });
        lista->VerEntrada()->click();
    });
    aviso->click();
    EXPECT_TRUE(viuLista);
    EXPECT_TRUE(viuPrevia);
}
