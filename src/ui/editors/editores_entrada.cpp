/*
 * Opens the editor that matches each request signalled by the entry window. The product search is
 * an existing window that is reused, while the others are created per request as children of the
 * entry window and delete themselves on closing.
 */
#include "ui/editors/editores_entrada.h"

#include "app/sessao.h"
#include "ui/editors/janela_cfop_cst.h"
#include "ui/editors/janela_fator.h"
#include "ui/editors/janela_icms.h"
#include "ui/editors/janela_produtos.h"
#include "ui/entry/janela_entrada.h"

namespace tarvix::ui {

namespace {
// show() returns at once and closing frees the window, so callers must not keep the pointer.
void Mostra(QDialog* janela) {
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->show();
}
} // namespace

EditoresEntrada::EditoresEntrada(JanelaEntrada& entrada, JanelaProdutos& produtos)
    : QObject(&entrada), m_entrada(entrada), m_produtos(&produtos) {
    connect(&entrada, &JanelaEntrada::produtoSolicitado, this, [this](int item) {
        // The product window is not owned here; the QPointer turns null if it is destroyed first,
        // and the request is then ignored.
        if (m_produtos)
            m_produtos->AbreVinculo(m_entrada.Controle(), item, &m_entrada.Sugestoes(), &m_entrada);
    });
    connect(&entrada, &JanelaEntrada::fatorSolicitado, this, &EditoresEntrada::AbreFator);
    connect(&entrada, &JanelaEntrada::icmsSolicitado, this, &EditoresEntrada::AbreIcms);
    connect(&entrada, &JanelaEntrada::cfopLoteSolicitado, this, &EditoresEntrada::AbreCfopCst);
}

void EditoresEntrada::AbreFator(int item) {
    auto* janela = new JanelaFator(m_entrada.Controle(), item, m_entrada.Controle().SessaoAtual().Interacao(),
                                   &m_entrada);
    if (!janela->Abre()) {
        // Never shown, so it will never close and delete itself; it is freed by hand.
        delete janela;
        return;
    }
    Mostra(janela);
}

void EditoresEntrada::AbreIcms(int item, bool substituicao) {
    Mostra(new JanelaIcms(m_entrada.Controle(), item, substituicao, &m_entrada));
}

void EditoresEntrada::AbreCfopCst() {
    Mostra(
        new JanelaCfopCst(m_entrada.Controle(), m_entrada.Controle().SessaoAtual().Interacao(), &m_entrada));
}

} // namespace tarvix::ui
