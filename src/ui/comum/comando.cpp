/*
 * Runs a callable inside a catch for std::exception, so a failure becomes an error box and a false
 * result.
 */
#include "ui/comum/comando.h"

#include "common/erro.h"

namespace tarvix::ui {

bool Executa(common::Interacao& interacao, const QString& titulo, const std::function<void()>& comando) {
    try {
        comando();
        return true;
    } catch (const std::exception& e) {
        interacao.Mensagem(common::TextoErro(e), titulo, common::Interacao::Tipo::Erro);
    }
    return false;
}

} // namespace tarvix::ui
