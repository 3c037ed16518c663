/*
 * Links the settings window to the settings file and to the running configuration. Edits go to the
 * file at once, but the running flags change only in Fecha, which reads them back. Store options
 * take another path: CarregaConfigLoja reads them from the store's database through the auxiliary
 * connection and changes nothing in the configuration.
 */
#include "app/controle_configuracoes.h"

#include "app/sessao.h"
#include "common/ini.h"
#include "data/dm_dados.h"
#include "data/loja.h"
#include "data/multi_empresa.h"

namespace tarvix::app {

namespace {
const QString Secao = QStringLiteral("Config");
const QString ChaveRecarrega = QStringLiteral("RecarregaNotas");
const QString ChaveNotifica = QStringLiteral("NotificaVersao");
const QString ChaveDistribuicao = QStringLiteral("RealizaDistribuicao");

void grava(const Sessao& s, const QString& chave, bool sim) {
    common::GravaValorIni(s.PastaPrograma() + common::ArquivoConfiguracao, Secao, chave,
                          sim ? QStringLiteral("Sim") : QStringLiteral("Nao"));
}
// A key that is absent from the file takes the default "Nao" and so reads as false.
bool le(const Sessao& s, const QString& chave) {
    return common::FlagSim(common::LeValorIni(s.PastaPrograma() + common::ArquivoConfiguracao,
                                              QStringLiteral("CONFIG"), chave, QStringLiteral("Nao")));
}
} // namespace

ControleConfiguracoes::ControleConfiguracoes(Sessao& sessao, QObject* pai) : QObject(pai), m_sessao(sessao) {}

QStringList ControleConfiguracoes::Lojas() const {
    return data::ListaLojas(m_sessao.Config());
}

bool ControleConfiguracoes::RecarregaNotas() const {
    return m_sessao.Config().RecarregaNotas;
}
bool ControleConfiguracoes::NotificaVersao() const {
    return m_sessao.Config().NotificaVersao;
}
bool ControleConfiguracoes::RealizaDistribuicao() const {
    return m_sessao.Config().RealizaDistribuicao;
}

// Writes the running values first, so that Fecha finds both keys even if the user changes nothing.
// RealizaDistribuicao is not written here; Fecha only reads it.
void ControleConfiguracoes::Abre() {
    grava(m_sessao, ChaveRecarrega, RecarregaNotas());
    grava(m_sessao, ChaveNotifica, NotificaVersao());
}

void ControleConfiguracoes::DefineRecarregaNotas(bool sim) {
    grava(m_sessao, ChaveRecarrega, sim);
}

void ControleConfiguracoes::DefineNotificaVersao(bool sim) {
    grava(m_sessao, ChaveNotifica, sim);
}

OpcoesLoja ControleConfiguracoes::CarregaConfigLoja(const QString& nomeBanco) {
    data::TDMDados& dm = *m_sessao.dm;
    const common::TConfigSistema& cfg = m_sessao.Config();
    QString banco = nomeBanco;
    // In multi-store mode the name is looked up and kept as given when no store matches. Otherwise
    // the main store's database, if there is one, replaces the name passed in.
    if (cfg.MultiEmpresa) {
        const auto loja = dm.RetornaEmpresa(0, nomeBanco, QString());
        if (loja) banco = loja->NomeBanco;
    } else if (cfg.EmpresaPrincipal) {
        banco = cfg.EmpresaPrincipal->NomeBanco;
    }
    // The catalogue must be switched before the read below, which takes whatever database
    // ConexaoAux points at.
    dm.TrocaCatalogo(dm.ConexaoAux, banco);
    const data::ConfiguracaoLoja c = data::LeConfiguracao(dm.ConexaoAux);
    OpcoesLoja o;
    o.exigeVinculo = c.ExigeVinculo;
    o.exigeConferencia = c.ExigeConferencia;
    o.exigeAutorizacao = c.ExigeAutorizacao;
    o.vinculoAutomatico = c.VinculoAutomatico;
    o.replicaFornecedor = c.ReplicaFornecedor;
    o.priorizaVinculo = c.PriorizaVinculo;
    return o;
}

void ControleConfiguracoes::Fecha() {
    common::TConfigSistema& cfg = m_sessao.ctx.ConfigSistema;
    cfg.RecarregaNotas = le(m_sessao, ChaveRecarrega);
    cfg.NotificaVersao = le(m_sessao, ChaveNotifica);
    cfg.RealizaDistribuicao = le(m_sessao, ChaveDistribuicao);
}

} // namespace tarvix::app
