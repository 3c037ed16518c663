/*
 * Turns an invoice's XML text into a print preview from which it can be printed or saved as a PDF.
 * ImprimeDanfe reads the note once, sets up the printer for it and runs the preview; the paint and
 * save handlers use that same note and the same options by reference. Both handlers catch their
 * own errors, since they run from Qt signals, while errors in the setup reach the outer catch and
 * give a false result.
 */
#include "ui/danfe/danfe_impressao.h"

#include "common/erro.h"
#include "common/ini.h"
#include "common/interacao.h"
#include "danfe/danfe_leitor.h"
#include "danfe/danfe_pdf.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

namespace tarvix::ui {

namespace {
// Enables the button again however the command ends.
class ReativaBotao {
public:
    // The button may be null: then nothing is disabled, and the command runs the same way.
    explicit ReativaBotao(QAbstractButton* b) : m_botao(b) {
        if (m_botao) m_botao->setEnabled(false);
    }
    ~ReativaBotao() {
        if (m_botao) m_botao->setEnabled(true);
    }

private:
    // The preview runs a nested event loop in which the button could be destroyed; QPointer then
    // turns null and the destructor leaves it alone.
    QPointer<QAbstractButton> m_botao;
};

const QString TituloDanfe = QStringLiteral("Imprimir Danfe");
} // namespace

danfe::OpcoesDanfe OpcoesImpressaoEntrada() {
    danfe::OpcoesDanfe o;
    o.fonteRazao = 8;
    o.fonteEndereco = 7;
    o.fonteCampos = 8;
    o.casasQuantidade = 3;
    o.casasValorUnitario = 2;
    return o;
}

QString PastaPdfDanfe(const QString& pastaXml) {
    return common::ComBarraFinal(pastaXml) + QStringLiteral("DANFE_PDF");
}

void PreparaImpressora(QPrinter& impressora, const danfe::NotaDanfe& nota) {
    impressora.setPageSize(QPageSize(QPageSize::A4));
    impressora.setPageOrientation(QPageLayout::Portrait);
    // Full-page mode comes before the zero margins because Qt's standard mode holds margins to the
    // printer's minimum.
    impressora.setFullPage(true);
    impressora.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    impressora.setDocName(QStringLiteral("DANFE %1").arg(nota.chave));
}

bool ImprimeDanfe(QWidget* pai, QAbstractButton* botao, const QString& textoXml, const QString& pastaXml,
                  common::Interacao& interacao) {
    // Declared outside the try, so it outlives the catch: the button stays disabled until any
    // error box there has been closed.
    ReativaBotao reativa(botao);
    const QString pastaPdf = PastaPdfDanfe(pastaXml);
    // An empty XML folder skips this step, and the result of mkdir is not needed here, as saving
    // makes the path again.
    if (!pastaXml.isEmpty() && !QDir(pastaPdf).exists()) QDir().mkdir(pastaPdf);
    try {
        // A fresh document each time: printing twice shows the same invoice once each time.
        const danfe::NotaDanfe nota = danfe::LeNotaDanfe(textoXml, QStringLiteral("XML da nota"));
        const danfe::OpcoesDanfe opcoes = OpcoesImpressaoEntrada();
        QPrinter impressora(QPrinter::HighResolution);
        PreparaImpressora(impressora, nota);
        QPrintPreviewDialog dlg(&impressora, pai);
        dlg.setWindowTitle(QStringLiteral("DANFE - NF-e %1").arg(nota.nNF));
        QString erroPintura;
        // The preview asks for painting whenever it needs the pages, and again for the real print,
        // so each request builds its own document and painter. The captured references stay valid
        // because exec() below returns before these locals end.
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* imp) {
            try {
                danfe::DocumentoDanfe doc(nota, opcoes);
                QPainter p;
                if (!p.begin(imp))
                    throw common::Erro(QStringLiteral("Não foi possível iniciar a impressão do DANFE."));
                doc.Imprime(p, *imp);
                p.end();
            } catch (const std::exception& e) {
                // Kept for after the dialog closes instead of opening a box in the middle of
                // painting; a later failure replaces an earlier one.
                erroPintura = common::TextoErro(e);
            }
        });
        if (QToolBar* barra = dlg.findChild<QToolBar*>()) {
            QAction* salvar = barra->addAction(QStringLiteral("Salvar PDF"));
            salvar->setToolTip(
                QStringLiteral("Grava o DANFE em PDF na pasta %1").arg(QDir::toNativeSeparators(pastaPdf)));
            QObject::connect(salvar, &QAction::triggered, &dlg, [&]() {
                const QString arquivo = QDir(pastaPdf).filePath(nota.chave + QStringLiteral("-nfe.pdf"));
                try {
                    // Unlike the mkdir above, mkpath also creates missing parent folders.
                    QDir().mkpath(pastaPdf);
                    danfe::GravaPdfDanfe(nota, arquivo, opcoes);
                    interacao.Mensagem(
                        QStringLiteral("DANFE gravado em %1").arg(QDir::toNativeSeparators(arquivo)),
                        TituloDanfe, common::Interacao::Tipo::Informacao);
                } catch (const std::exception& e) {
                    interacao.Mensagem(common::TextoErro(e), TituloDanfe, common::Interacao::Tipo::Erro);
                }
            });
        }
        // Tall as the screen and at the page's width: the DANFE reads without zooming.
        if (const QScreen* tela = pai ? pai->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = tela->availableGeometry();
            // The width is capped at 1100: a free width of 1920 gives 1100, one of 1024 gives
            // 1024.
            dlg.resize(std::min(1100, area.width()), area.height());
        }
        if (auto* previa = dlg.findChild<QPrintPreviewWidget*>()) previa->fitToWidth();
        dlg.exec();
        // A painting error is reported here but the result is still true, because the preview was
        // shown.
        if (!erroPintura.isEmpty())
            interacao.Mensagem(erroPintura, TituloDanfe, common::Interacao::Tipo::Erro);
        return true;
    } catch (const std::exception& e) {
        interacao.Mensagem(common::TextoErro(e), TituloDanfe, common::Interacao::Tipo::Erro);
    }
    return false;
}

} // namespace tarvix::ui
