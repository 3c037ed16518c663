#pragma once

namespace tarvix::app {
class Sessao;
}
namespace tarvix::ui {
class JanelaEntrada;
}

namespace tarvix::ui {

// The entry window's order-link and conference indicators open the order and conference windows for its
// invoice; when they close the entry refreshes its posting, order-link and conference state.
void LigaEntrada(JanelaEntrada& entrada, app::Sessao& sessao);

} // namespace tarvix::ui
