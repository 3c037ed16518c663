/*
 * Drives the print action as a user would: opens the preview, looks at it, optionally saves the
 * PDF and closes it. ImprimeDanfe blocks while its dialog is open, so olhaEFecha must be called
 * first; its timer then fires inside the dialog's own event loop and records what it finds in a
 * Visto. The tests afterwards check the button, the messages collected by InteracaoColetora and
 * the files on disk.
 */
#include "common/interacao.h"
#include "nota_sintetica.h"
#include "support/test_support.h"
#include "ui/danfe/danfe_impressao.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

using namespace tarvix;

namespace {
// What the preview showed, read while it is open; then it is closed as a user would.
struct Visto {
    // Stays at -1 if the preview never appeared, which no expected page count matches.
    int paginas = -1;
    bool botaoDesligado = false;
};

// Tries every 20 ms, up to about 10 seconds with 500 attempts. The button and v are used later,
// when the timer fires, so both must outlive the wait. Saving comes before reject, while the
// dialog's actions still exist.
void olhaEFecha(QPushButton* botao, Visto& v, bool salvar, int tentativas = 500) {
    QTimer::singleShot(20, [botao, &v, salvar, tentativas]() {
        auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            // Not open yet: look again a little later (a slow machine), never leaving exec() waiting.
            if (tentativas > 0) olhaEFecha(botao, v, salvar, tentativas - 1);
            return;
        }
        if (auto* w = dlg->findChild<QPrintPreviewWidget*>()) v.paginas = w->pageCount();
        v.botaoDesligado = !botao->isEnabled();
        if (salvar)
            for (QAction* a : dlg->findChild<QToolBar*>()->actions())
                if (a->text() == QLatin1String("Salvar PDF")) a->trigger();
        dlg->reject();
    });
}
} // namespace

TEST(DanfeImpressao, PreviaDuasVezesSeguidasEPdfNaPasta) {
    QTemporaryDir dir;
    const QString pastaXml = dir.filePath(QStringLiteral("XML"));
    QDir().mkpath(pastaXml);
    teste::NotaSintetica s;
    s.itens = 45;
    QPushButton botao(QStringLiteral("Imprimir Danfe"));
    common::InteracaoColetora interacao;
    const QString xml = QString::fromUtf8(s.xml());
    Visto primeira, segunda;
    // The first round only looks and the second also saves, which is why a single message is
    // expected at the end. Running twice shows that the first preview left the button and printing
    // usable.
    olhaEFecha(&botao, primeira, false);
    EXPECT_TRUE(ui::ImprimeDanfe(nullptr, &botao, xml, pastaXml, interacao));
    olhaEFecha(&botao, segunda, true);
    EXPECT_TRUE(ui::ImprimeDanfe(nullptr, &botao, xml, pastaXml, interacao));
    EXPECT_EQ(primeira.paginas, 2);
    EXPECT_EQ(segunda.paginas, 2);
    EXPECT_TRUE(primeira.botaoDesligado);
    EXPECT_TRUE(botao.isEnabled());
    const QString pdf =
        ui::PastaPdfDanfe(pastaXml) + QLatin1Char('/') + s.chave() + QStringLiteral("-nfe.pdf");
    EXPECT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    ASSERT_EQ(interacao.mensagens.size(), 1);
    EXPECT_TRUE(interacao.mensagens[0].contains(QStringLiteral("DANFE gravado em")));
}

TEST(DanfeImpressao, XmlInvalidoAvisaEReligaOBotao) {
    QTemporaryDir dir;
    QPushButton botao(QStringLiteral("Imprimir Danfe"));
    // Nothing at all, XML cut off midway, and well-formed XML that is not an invoice. Each must
    // give one warning, counted by a collector made anew per round.
    for (const QString& xml : {QString(), QStringLiteral("<nfeProc><NFe>"), QStringLiteral("<evento/>")}) {
        common::InteracaoColetora interacao;
        EXPECT_FALSE(ui::ImprimeDanfe(nullptr, &botao, xml, dir.path(), interacao));
        EXPECT_TRUE(botao.isEnabled());
        ASSERT_EQ(interacao.mensagens.size(), 1) << xml.toStdString();
    }
    // The PDF folder is made even when printing fails (one level, beside the XML folder's files).
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("DANFE_PDF"))).exists());
}
