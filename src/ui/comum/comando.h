#pragma once

#include "common/interacao.h"

#include <QString>
#include <functional>

namespace tarvix::ui {

// Runs a command of an editor window; an error it raises is shown in a box captioned `titulo`. False when
// it raised one.
bool Executa(common::Interacao& interacao, const QString& titulo, const std::function<void()>& comando);

} // namespace tarvix::ui
