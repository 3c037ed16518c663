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
    // The stores' ERP requires an order link or a confirmed blind count before posting.
    bool exigeVinculo = false;
    bool exigeConferencia = false;
};

// A demo installation as the desk program finds it, optionally beside a running simulator, and a session
// started on it with the clock fixed and the prompts collected (the scripted answers in `interacao`).
class InstalacaoPrincipal {
public:
    explicit InstalacaoPrincipal(const OpcoesPrincipal& o = {});
    ~InstalacaoPrincipal();

    // Starts the session (servico on); false with the reason in `erro`.
    bool inicia(QString* erro = nullptr);

    // After inicia: an invoice with its XML stored whose demo order the item check finds as `esperado`
    // ('T', 'F', 'N'), not linked and not named in the invoice (the entry's automatic link leaves it alone).
    const demo::PedidoNotaDemo* pedidoSemVinculo(char esperado) const;
    // The counting devices, through the simulator: the open conference of `chave` becomes finished, its
    // first item one unit short when asked. "777" on success.
    QString contaConferencia(const QString& banco, const QString& chave, bool diferenca);
    // On store `banco`: an int `sql` gives for the key (one "?"), and the FLG_STATUS of the key's conference
    // rows by item ("AAF").
    bool temXml(const QString& chave) const; // the NF-e database holds the invoice's XML
    int contaNaLoja(const QString& banco, const QString& sql, const QString& chave);
    QString estadosConferencia(const QString& banco, const QString& chave);
    // After inicia: the posted entry of store `banco` with the most stock-ledger rows, and its key.
    struct EntradaLancada {
        QString banco;
        int codEntrada = 0;
        QString chave;
    };
    EntradaLancada entradaLancada(const QString& banco);
    // The issuer's cancellation of `chave` as the distribution stores it.
    void cancela(const QString& chave, const QDateTime& quando);

    PastaPrograma pasta;
    demo::ResumoDemo resumo;
    std::unique_ptr<sim::Simulador> sim;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao;
    OpcoesPrincipal opcoes;
};

// Removes the invoice's stored XML from the NF-e database of `sessao`, as a distribution that listed the
// invoice without its document leaves it.
void ApagaXmlGuardado(app::Sessao& sessao, const QString& chave);
// Replaces the invoice's stored XML text, as a damaged row would hold it.
void TrocaXmlGuardado(app::Sessao& sessao, const QString& chave, const QString& texto);

// Runs this thread's events until `pronto` holds or `ms` pass; returns `pronto()`.
bool Espera(const std::function<bool()>& pronto, int ms = 20000);

} // namespace tarvix::teste
