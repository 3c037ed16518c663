#pragma once

#include "nfe/conferencia_confianca.h"

#include <QString>
#include <memory>

namespace tarvix::common {
struct TConfigSistema;
}
namespace tarvix::data {
class Database;
class TBancoEmpresa;
} // namespace tarvix::data
namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::entry {

// The trust check as the workstation is set up: its settings and, given the NF-e database, the
// cancellation events stored there.
nfe::OpcoesConfianca OpcoesDeConfianca(const common::TConfigSistema& cfg, data::Database* bancoNFe);

// The reasons a refused document was refused, one "- " line each (or why it could not be read).
QString MotivosRecusa(const nfe::ResultadoConfianca& r, QChar quebra = QLatin1Char('\n'));

// The store the document goes to: by the business's CNPJ (the recipient, or the issuer of an entry note)
// among the stores, or the single store. None: `mensagem` says why, in the entry window's words.
std::shared_ptr<data::TBancoEmpresa> LojaDaNota(const common::TConfigSistema& cfg, const nfe::TNFe& Nfe,
                                                QString& mensagem);
// That message alone; empty when the document is for a store.
QString MensagemOutraEmpresa(const common::TConfigSistema& cfg, const nfe::TNFe& Nfe);

} // namespace tarvix::entry
