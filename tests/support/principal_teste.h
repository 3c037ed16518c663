#pragma once

#include "app/sessao.h"
#include "common/interacao.h"
#include "demo/demo.h"
#include "sim/simulador.h"
#include "support/test_support.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace tarvix::teste {

struct OpcoesPrincipal {
    int lojas = 2;
    int notas = 40;
    int produtos = 200;
    QDate dataBase = QDate(2026, 3, 15); // last day of the invoices
    int diasPeriodo = 60;
    QDateTime agora = QDateTime(QDate(2026, 3, 15), QTime(10, 0)); // the session's clock
    bool simulador = false; // tarvix-sim on 127.0.0.1, its address in VortaCon.ini
    int versaoSimulador = 0;
    bool notificaVersao = false;
    bool recarregaNotas = true;
};

// A demo installation as the desk program finds it, optionally beside a running simulator, and a session
// started on it with the clock fixed and the prompts collected (the scripted answers in `interacao`).
class InstalacaoPrincipal {
public:
    explicit InstalacaoPrincipal(const OpcoesPrincipal& o = {});
    ~InstalacaoPrincipal();

    // Starts the session (servico on); false with the reason in `erro`.
    bool inicia(QString* erro = nullptr);

    PastaPrograma pasta;
    demo::ResumoDemo resumo;
    std::unique_ptr<sim::Simulador> sim;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao;
    OpcoesPrincipal opcoes;
};

// Runs this thread's events until `pronto` holds or `ms` pass; returns `pronto()`.
bool Espera(const std::function<bool()>& pronto, int ms = 20000);

} // namespace tarvix::teste
