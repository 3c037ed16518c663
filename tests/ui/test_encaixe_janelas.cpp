#include "app/controle_entrada.h"
#include "app/controle_principal.h"
#include "app/resumo_notas.h"
#include "demo/demo.h"
#include "entry/documento_entrada.h"
#include "support/principal_teste.h"
#include "ui/editors/janela_produtos.h"
#include "ui/entry/janela_entrada.h"
#include "ui/principal/janela_principal.h"
#include "ui/principal/programa_desk.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvix;
using teste::Espera;

namespace {

// The frame of a shown window lies wholly on its screen's free area.
void DentroDaTela(const QWidget& janela) {
    const QRect area = janela.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(janela.frameGeometry()))
        << janela.objectName().toStdString() << ": " << janela.frameGeometry().x() << ","
        << janela.frameGeometry().y() << " " << janela.frameGeometry().width() << "x"
        << janela.frameGeometry().height() << " on " << area.width() << "x" << area.height();
}

} // namespace

// What a file manager's "Open with" gives: the program starts with the entry window on the invoice, in front,
// centred over the main window and on the screen; its prompts then belong to it, not to the main window.
TEST(EncaixeJanelas, ArquivoOuChaveAbreAEntradaNaFrenteDentroDaTela) {
    teste::PastaPrograma pasta;
    demo::OpcoesDemo d;
    d.lojas = 1;
    d.produtos = 50;
    d.notas = 12;
    d.diasPeriodo = 5;
    demo::CriaDemo(pasta.caminho(), d);
    const QStringList arquivos =
        QDir(pasta.arquivo(QStringLiteral("XMLs"))).entryList({QStringLiteral("*.xml")});
    ASSERT_FALSE(arquivos.isEmpty());
    // First a file; then the key of an invoice the NF-e database holds.
    QString abrir = pasta.arquivo(QStringLiteral("XMLs/") + arquivos.first());
    QString chave = arquivos.first().left(44);
    for (int caso = 0; caso < 2; ++caso) {
        SCOPED_TRACE(abrir.toStdString());
        ui::OpcoesPrograma o;
        o.pasta = pasta.caminho();
        o.abrir = abrir;
        ui::ProgramaDesk programa(o);
        QSignalSpy pronto(&programa, &ui::ProgramaDesk::pronto);
        ASSERT_TRUE(programa.Inicia());
        ASSERT_TRUE(Espera([&] { return pronto.count() == 1; }));

        ui::JanelaPrincipal* principal = programa.Janela();
        ui::JanelaEntrada* entrada = programa.Entrada();
        ASSERT_TRUE(entrada->isVisible());
        EXPECT_EQ(entrada->Controle().Documento().cdsNota.CHAVE_ACESSO, chave);
        EXPECT_TRUE(Espera([&] { return QApplication::activeWindow() == entrada; }, 5000));
        DentroDaTela(*principal);
        DentroDaTela(*entrada);
        // Larger than the main window, it is centred over it as far as the screen allows.
        const QRect area = entrada->screen()->availableGeometry();
        const int meioX = std::clamp(principal->frameGeometry().center().x(),
                                     area.left() + entrada->frameGeometry().width() / 2,
                                     area.right() - entrada->frameGeometry().width() / 2);
        EXPECT_NEAR(entrada->frameGeometry().center().x(), meioX, 2);

        // A message while the entry window is in front is the entry window's.
        QWidget* dono = nullptr;
        QTimer::singleShot(0, [&dono] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* caixa = qobject_cast<QMessageBox*>(w); caixa && caixa->isVisible()) {
                    dono = caixa->parentWidget() ? caixa->parentWidget()->window() : nullptr;
                    DentroDaTela(*caixa);
                    caixa->accept();
                }
        });
        programa.Interacao().Mensagem(QStringLiteral("Aviso"), QStringLiteral("Teste"),
                                      common::Interacao::Tipo::Informacao);
        EXPECT_EQ(dono, entrada);
        // The product search opened from the entry window is the entry window's, and fits the screen.
        emit entrada->produtoSolicitado(0);
        ui::JanelaProdutos* produtos = programa.Produtos();
        ASSERT_TRUE(produtos->isVisible());
        EXPECT_EQ(produtos->parentWidget(), entrada);
        DentroDaTela(*produtos);
        produtos->close();
        entrada->close();

        chave.clear();
        for (const auto& n : programa.Controle()->Resumo().notas)
            if (app::ClassificaSituacao(n.xml_status) == app::SituacaoXml::Disponivel) chave = n.chnfe;
        ASSERT_FALSE(chave.isEmpty());
        abrir = chave;
    }
}
