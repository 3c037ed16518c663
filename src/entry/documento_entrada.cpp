#include "entry/documento_entrada.h"

#include "data/dm_dados.h"

namespace tarvix::entry {

// The ERP's text-literal routine drops quotes and commas and writes a blank for an empty text; values that
// go bound keep that shape so that the rows stay as the ERP expects them.
QString ComoLiteralErp(const QString& texto) {
    QString t = texto;
    t.remove(QLatin1Char('\'')).remove(QLatin1Char(','));
    return t.isEmpty() ? QStringLiteral(" ") : t;
}

DocumentoEntrada::DocumentoEntrada(data::TDMDados& dm, common::Interacao& interacao)
    : edDataEntrada(dm.Relogio.hoje()), m_dm(dm), m_interacao(interacao),
      m_tipos(std::make_unique<stock::MovementTypes>(dm.Conexao)) {}

DocumentoEntrada::~DocumentoEntrada() = default;

void DocumentoEntrada::ExibeMensagem(const QString& texto) {
    if (bShowMessage)
        m_interacao.Mensagem(texto, QStringLiteral("Tarvix NFE"), common::Interacao::Tipo::Informacao);
    else
        MessageLog.append(texto);
}

} // namespace tarvix::entry
