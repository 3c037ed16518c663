#include "app/controle_importa_documento.h"

#include "app/sessao.h"
#include "common/erro.h"
#include "common/interacao.h"
#include "nfe/nfe_model.h"

namespace tarvix::app {

ControleImportaDocumento::ControleImportaDocumento(Sessao& sessao, QObject* pai)
    : QObject(pai), m_sessao(sessao) {}

void ControleImportaDocumento::IniciaEscolha() {
    m_gravado.reset();
}

bool ControleImportaDocumento::GravaXmlDocumento(const QString& arquivo) {
    if (arquivo.isEmpty()) return false;
    if (!m_sessao.dm) throw common::Erro(QStringLiteral("A sessão não foi iniciada."));
    m_gravado = app::GravaXmlDocumento(*m_sessao.dm, arquivo);
    emit notaGravada(m_gravado->chave, m_gravado->arquivo);
    return true;
}

} // namespace tarvix::app
