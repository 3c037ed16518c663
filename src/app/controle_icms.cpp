#include "app/controle_icms.h"

#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "common/interacao.h"
#include "editors/editor_icms.h"

namespace tarvix::app {

ControleIcms::ControleIcms(ControleEntrada& entrada, int item, bool substituicao, QObject* pai)
    : QObject(pai), m_entrada(entrada), m_item(item),
      m_editor(std::make_unique<editors::EditorIcms>(
          entrada.Documento(), item, substituicao ? editors::TipoIcms::IcmsST : editors::TipoIcms::Icms)) {}

ControleIcms::~ControleIcms() = default;

QString ControleIcms::Titulo() const {
    return m_editor->Titulo();
}
double ControleIcms::Base() const {
    return m_editor->Base();
}
double ControleIcms::Aliquota() const {
    return m_editor->Aliquota();
}
double ControleIcms::Valor() const {
    return m_editor->Valor();
}

void ControleIcms::DefineBase(double base) {
    m_editor->DefineBase(base);
    // The value is read after the edit, so the signal carries the recomputed one.
    emit valorAlterado(Valor());
}

void ControleIcms::DefineAliquota(double aliquota) {
    m_editor->DefineAliquota(aliquota);
    emit valorAlterado(Valor());
}

void ControleIcms::Salvar() {
    m_editor->Salvar();
    m_entrada.ItemAlterado(m_item);
    if (!m_editor->TipoNaoLancaEdicao()) return;
    m_entrada.SessaoAtual().Interacao().Mensagem(
        QStringLiteral("O tipo de movimentação deste item não trabalha com diferença de ICMS: ao lançar, "
                       "o item recebe os valores da nota e só o registro contábil da entrada guarda os "
                       "valores editados."),
        m_editor->Titulo(), common::Interacao::Tipo::Aviso);
}

} // namespace tarvix::app
