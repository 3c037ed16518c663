#include "ui/comum/interacao_janela.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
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

// A message right after a question, before the window manager has given the focus back (what "Atualizar NFe"
// does: "Deseja atualizar?" then "NF-e atualizada com sucesso!"), belongs to the window the question did,
// not to the main window: a box over the main window raises it above the entry window.
TEST(InteracaoJanela, MensagemLogoAposUmaPerguntaFicaNaMesmaJanela) {
    QWidget principal;
    QWidget entrada;
    ui::InteracaoJanela interacao(&principal);
    principal.show();
    entrada.show();
    entrada.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&entrada));
    QWidget* donos[2] = {};
    const auto respondeGuardandoDono = [&](int i, QMessageBox::StandardButton botao) {
        QTimer::singleShot(0, [&donos, i, botao] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* caixa = qobject_cast<QMessageBox*>(w); caixa && caixa->isVisible()) {
                    donos[i] = caixa->parentWidget() ? caixa->parentWidget()->window() : nullptr;
                    caixa->button(botao)->click();
                    return;
                }
        });
    };
    respondeGuardandoDono(0, QMessageBox::Yes);
    ASSERT_TRUE(interacao.Pergunta(common::IdPergunta::DiferencaTotal, QStringLiteral("Deseja atualizar?"),
                                   QStringLiteral("NFE")));
    respondeGuardandoDono(1, QMessageBox::Ok);
    interacao.Mensagem(QStringLiteral("NF-e atualizada com sucesso!"), QStringLiteral("Tarvix NFE"),
                       common::Interacao::Tipo::Informacao);
    EXPECT_EQ(donos[0], &entrada);
    EXPECT_EQ(donos[1], &entrada);
}
