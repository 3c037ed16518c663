#pragma once

#include "common/contexto.h"
#include "common/interacao.h"
#include "data/inicializacao.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tarvix::data {
class TDMDados;
}
namespace tarvix::service {
class TDMRest;
}

namespace tarvix::app {

// What a worker thread works with: its own connections (opened on first use, in the thread that uses them)
// over a copy of the session's settings, so nothing it does reaches the windows' records.
struct DadosTrabalho {
    common::TConfigSistema ConfigSistema;
    common::TAplicacao Aplicacao;
    std::unique_ptr<data::TDMDados> DMDados;
    ~DadosTrabalho();
};

struct OpcoesSessao {
    // Where prompts go; null: the session collects them (command line, batch).
    common::Interacao* interacao = nullptr;
    // The installation's folder (VortaCon.ini, VortaNFE.ini, logs); empty: the program's own folder.
    QString pastaPrograma;
    // The user's Documents folder (settings file and log folders); empty: the system's.
    QString pastaDocumentos;
    // The desk program keeps the flattened copy "Nfexml.txt" beside itself; headless runs do not.
    bool gravaNfexml = false;
    // Creates the service object and asks it for the published version at start (the desk program).
    bool servico = false;
    // Pause before the service sends a failed request again; tests make it 0.
    int pausaRepeticaoMs = 1000;
    // How long a statement waits for a lock another program holds.
    int esperaBloqueioSegundos = 15;
    // Start-up seams; a version hook given here takes the place of the service's.
    data::OpcoesInicializacao inicio;
};

// The program's start and what it owns afterwards: the context (records, clock), the data module, the
// service object and the prompt seam. The command line and the desk program start the same way.
class Sessao {
public:
    explicit Sessao(OpcoesSessao opcoes = {});
    // Prompts go to `interacao`; the other options as they come.
    explicit Sessao(common::Interacao* interacao);
    virtual ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    // Identity and settings, the service (when asked), both connections, the store's row, the version check,
    // the store list or the single store with the schema upkeep, the ERP configuration. Throws common::Erro
    // with the connection message when the databases cannot be reached.
    void Inicia();
    // The same, reporting the failure in `erro`.
    virtual bool Inicia(QString& erro);

    common::Contexto ctx;
    std::unique_ptr<data::TDMDados> dm;
    std::unique_ptr<service::TDMRest> rest; // only with OpcoesSessao::servico
    data::ResultadoInicializacao inicio;
    // Messages the start showed while collecting (warnings of the store list, the upkeep).
    QStringList avisos;

    const common::TConfigSistema& Config() const { return ctx.ConfigSistema; }
    common::Interacao& Interacao() { return *m_interacao; }
    QDateTime Agora() const { return ctx.Relogio.agora(); }
    QDate Hoje() const { return ctx.Relogio.hoje(); }
    // Where the installation lives, with a trailing "/".
    QString PastaPrograma() const;
    // Points the session at another installation folder (before Inicia; empty: the program's own).
    void DefinePastaPrograma(const QString& pasta);

    // A data module for a worker thread, pointed at the current store and the NF-e database. Create it on
    // any thread; use and destroy it on the one thread that runs the work (QtSql connections belong to the
    // thread that opened them).
    std::unique_ptr<DadosTrabalho> NovosDadosTrabalho() const;

private:
    OpcoesSessao m_opcoes;
    std::unique_ptr<common::InteracaoColetora> m_coletora;
    common::Interacao* m_interacao;
};

} // namespace tarvix::app
