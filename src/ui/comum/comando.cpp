/*
 * Turns the exceptions of a command into a message box and a false result; one that is neither
 * Erro nor a std::exception still passes through to the caller.
 */
#include "ui/comum/comando.h"

#include "common/erro.h"

namespace tarvix::ui {

bool Executa(common::Interacao& interacao, const QString& titulo, const std::function<void()>& comando) {
    try {
        comando();
        return true;
    } catch (const common::Erro& e) {
        interacao.Mensagem(e.texto(), titulo, common::Interacao::Tipo::Erro);
    } catch (const std::exception& e) {
        interacao.Mensagem(QString::fromUtf8(e.what()), titulo, common::Interacao::Tipo::Erro);
    }
    return false;
}

} // namespace tarvix::ui
