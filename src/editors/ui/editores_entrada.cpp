/*
 * Turns requests signalled by the entry window into editor dialogs that work on that window's
 * controller. The product search goes to a window that already exists, while the factor, ICMS and
 * CFOP/CST editors are created per request and shown without blocking the entry window.
 */
#include "editors/ui/editores_entrada.h"

#include "app/sessao.h"
#include "editors/ui/janela_cfop_cst.h"
#include "editors/ui/janela_fator.h"
#include "editors/ui/janela_icms.h"
#include "editors/ui/janela_produtos.h"
#include "entry/ui/janela_entrada.h"

namespace tarvix::editors::ui {

namespace {
// Qt deletes the dialog when it is closed, so it must come from new, and the caller must not keep
// a pointer to it.
void Mostra(QDialog* janela) {
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->show();
}
} // namespace

EditoresEntrada::EditoresEntrada(entry::ui::JanelaEntrada& entrada, JanelaProdutos& produtos)
    : QObject(&entrada), m_entrada(entrada), m_produtos(&produtos) {
    using entry::ui::JanelaEntrada;
    connect(&entrada, &JanelaEntrada::produtoSolicitado, this, [this](int item) {
        if (m_produtos) m_produtos->AbreVinculo(m_entrada.Controlador(), item);
    });
    connect(&entrada, &JanelaEntrada::fatorSolicitado, this, &EditoresEntrada::AbreFator);
    connect(&entrada, &JanelaEntrada::icmsSolicitado, this, &EditoresEntrada::AbreIcms);
    connect(&entrada, &JanelaEntrada::cfopLoteSolicitado, this, &EditoresEntrada::AbreCfopCst);
}

void EditoresEntrada::AbreFator(int item) {
    auto* janela = new JanelaFator(m_entrada.Controlador(), item,
                                   m_entrada.Controlador().SessaoAtual().Interacao(), &m_entrada);
    // Abre runs before the dialog is shown. On false it was never shown, so no close would free it
    // and it is deleted here.
    if (!janela->Abre()) {
        delete janela;
        return;
    }
    Mostra(janela);
}

void EditoresEntrada::AbreIcms(int item, bool substituicao) {
    Mostra(new JanelaIcms(m_entrada.Controlador(), item, substituicao, &m_entrada));
}

void EditoresEntrada::AbreCfopCst() {
    Mostra(new JanelaCfopCst(m_entrada.Controlador(), m_entrada.Controlador().SessaoAtual().Interacao(),
                             &m_entrada));
}

} // namespace tarvix::editors::ui
