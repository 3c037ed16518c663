/*
 * Puts an EditorFator for one entry item behind the factor window: reads and edits go straight to
 * the editor. Abre and Gravar first bring the data module back to the invoice's store. A
 * successful Gravar then has the entry window recount and redraw the item.
 */
#include "app/controle_fator.h"

#include "app/controle_entrada.h"
#include "common/formatos.h"
#include "editors/editor_fator.h"

namespace tarvix::app {

ControleFator::ControleFator(ControleEntrada& entrada, int item, QObject* pai)
    : QObject(pai), m_entrada(entrada), m_item(item),
      m_editor(std::make_unique<editors::EditorFator>(entrada.Documento(), item)) {}

ControleFator::~ControleFator() = default;

bool ControleFator::Abre() {
    m_entrada.ConectaLojaDaNota();
    return m_editor->Abre();
}

ProdutoFator ControleFator::Produto() const {
    const editors::EditorFator& e = *m_editor;
    // The product's factor is formatted here with four decimals, while the item's own factor is
    // given as a number.
    return {QString::number(e.COD_PROD), e.DESCRICAO, e.FLG_UNIDADE_VENDA, e.UnidadeProduto,
            common::FormataNumero(e.FatorProduto, CasasFator, false)};
}

QString ControleFator::Unidade() const {
    return m_editor->Unidade();
}

double ControleFator::Fator() const {
    return m_editor->Fator();
}

bool ControleFator::UsaFatorProduto() const {
    return m_editor->UsaFatorProduto();
}

bool ControleFator::Editavel() const {
    return m_editor->Editavel();
}

void ControleFator::DefineUnidade(const QString& unidade) {
    m_editor->DefineUnidade(unidade);
}

void ControleFator::DefineFator(double fator) {
    m_editor->DefineFator(fator);
}

void ControleFator::DefineUsaFatorProduto(bool usa) {
    m_editor->DefineUsaFatorProduto(usa);
    // The switch can change both boxes and lock them, so the window must read them again.
    emit alterado();
}

bool ControleFator::Gravar() {
    m_entrada.ConectaLojaDaNota();
    // Any result but Gravado leaves the entry window without notice.
    if (m_editor->Gravar() != editors::EditorFator::Resultado::Gravado) return false;
    m_entrada.ItemAlterado(m_item);
    return true;
}

} // namespace tarvix::app
