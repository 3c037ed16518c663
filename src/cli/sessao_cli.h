#pragma once

#include "cli/comando.h"

#include <QDate>
#include <QString>

namespace tarvix::app {
class Sessao;
class SessaoEntrada;
} // namespace tarvix::app

namespace tarvix::cli {

// Option reading and session start shared by the entry commands (lancar, importar-todos, atualizar,
// vincular, produtos, fator). On failure each prints its message to standard error and returns false: the
// command exits 1.

// "--tipo N": 0 when absent; N must be a positive whole number.
bool LeTipo(const Argumentos& a, int& tipo);

// A dd/mm/aaaa option; `data` keeps its default when the option is absent. `erro` is the message for an
// invalid date, with %1 standing for the value given.
bool LeData(const Argumentos& a, const QString& opcao, QDate& data, const QString& erro);

// Starts the session; "--aceitar-diferenca", when the command takes it, answers Yes to the question about a
// difference between the items and the invoice total. The failure, or else each start-up warning, goes to
// standard error.
bool IniciaSessao(app::SessaoEntrada& sessao, const Argumentos& a);

// Starts a session without a document; its start-up warnings go to standard error. Throws common::Erro
// with the connection message.
void IniciaSessao(app::Sessao& sessao);

// With several stores, connects the data module to the store of "--loja CNPJ", or to the main store without
// the option. False (message on standard error) when no store has that CNPJ; database errors are thrown.
bool ConectaLojaEscolhida(app::Sessao& sessao, const Argumentos& a);

} // namespace tarvix::cli
