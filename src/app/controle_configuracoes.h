#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tarvix::app {

class Sessao;

// The six entry options of a store, as its ERP table `configuracao` holds them ("T" is on).
struct OpcoesLoja {
    bool exigeVinculo = false;      // ENT_CHK_EXIGIR_VINC
    bool exigeConferencia = false;  // ENT_CHK_EXIGIR_CONF
    bool exigeAutorizacao = false;  // ENT_CHK_EXIGIR_CONF_AUTORIZACAO
    bool vinculoAutomatico = false; // ENT_CHK_VINC_AUTOMATICO
    bool replicaFornecedor = false; // CHK_REPLICA_FORN
    bool priorizaVinculo = false;   // CHK_PRIORIZA_VINCULO_ENTRADA
};

// The settings window: two workstation flags written to the settings file at once, the store options
// read-only, the flags taken into the program when the window closes.
class ControleConfiguracoes : public QObject {
    Q_OBJECT
public:
    explicit ControleConfiguracoes(Sessao& sessao, QObject* pai = nullptr);

    // The store databases of the combo: every store in multi-store mode, else the single one.
    QStringList Lojas() const;
    // The flags as the program runs with them (the window opens on these).
    bool RecarregaNotas() const;
    bool NotificaVersao() const;
    bool RealizaDistribuicao() const;

    // Opening writes the current values of the two editable rows.
    void Abre();
    void DefineRecarregaNotas(bool sim);
    void DefineNotificaVersao(bool sim);
    // Reads the options of the store database chosen in the combo. Raises the database error.
    OpcoesLoja CarregaConfigLoja(const QString& nomeBanco);
    // Closing re-reads the three flags from the file into the running program.
    void Fecha();

private:
    Sessao& m_sessao;
};

} // namespace tarvix::app
