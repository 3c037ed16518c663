#pragma once

#include "common/config_sistema.h"
#include "data/manutencao.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tarvix::data {

class TDMDados;

// Seams of the start-up that belong to other layers.
struct OpcoesInicializacao {
    // The newest version the web service publishes, or -1 (the service client fills it in).
    std::function<int()> GetVersaoApp;
    // Runs the updater when the user answers Yes to the update question.
    std::function<void()> AbreAtualizador;
};

struct ResultadoInicializacao {
    bool conectado = false;
    QString erroConexao;           // "Não foi possível conectar ao banco de dados!\r" + the error text
    bool mostraNovaVersao = false; // the new-version marker
    bool perguntouAtualizacao = false;
    bool multiLoja = false;
    QStringList lojas;  // the store box: database names in list order (multi-store)
    QString bancoAtual; // the store database the main window starts on
};

// The database half of the start-up, without windows: both connections, the store's row and
// Aplicacao.CNPJ, the version check, multi- or single-store set-up with the schema upkeep of every store
// database, and the ERP configuration. A connection failure is reported (message and result) and ends
// the routine; a failing store list falls back to the single store; other database errors are raised.
ResultadoInicializacao InicializaConexoes(TDMDados& dm, const OpcoesInicializacao& opcoes = {});

} // namespace tarvix::data
