/*
 * Checks that a question asked through a real message box returns true for Yes and false for No,
 * and that its line breaks are converted.
 */
#include "ui/comum/interacao_janela.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {
// Answers the next message box with `botao` and keeps its text.
void RespondeCaixa(QMessageBox::StandardButton botao, QString* texto) {
    // Runs only once an event loop turns, which is the one of the message box itself.
    QTimer::singleShot(0, [botao, texto] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* caixa = qobject_cast<QMessageBox*>(w); caixa && caixa->isVisible()) {
                *texto = caixa->text();
                // The text is copied first, since the click ends the box.
                caixa->button(botao)->click();
                return;
            }
    });
}
} // namespace

TEST(InteracaoJanela, PerguntaSimOuNaoEQuebrasDeLinha) {
    QWidget janela;
    ui::InteracaoJanela interacao(&janela);
    const struct {
        QMessageBox::StandardButton botao;
        bool resposta;
    } casos[] = {{QMessageBox::Yes, true}, {QMessageBox::No, false}};
    for (const auto& c : casos) {
        QString texto;
        // Queued before Pergunta, which blocks until a button is pressed.
        RespondeCaixa(c.botao, &texto);
        EXPECT_EQ(interacao.Pergunta(common::IdPergunta::DiferencaTotal, QStringLiteral("Linha 1\rLinha 2"),
                                     QStringLiteral("Confirmação")),
                  c.resposta);
        // A lone carriage return in the question reaches the box as a newline.
        EXPECT_EQ(texto, QStringLiteral("Linha 1\nLinha 2"));
    }
}
