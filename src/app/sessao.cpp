/*
 * Builds a session in two steps. The constructor settles where prompts go and which folder is
 * used; Inicia then creates the context, the optional service and the data module, in that order,
 * because the last two are built on the context's records. A failed start comes back as false with
 * a text, or as an exception from the overload without arguments. Once dm exists,
 * NovosDadosTrabalho builds separate data modules for worker threads from copies of the session's
 * records.
 */
#include "app/sessao.h"

#include "common/erro.h"
#include "common/ini.h"
#include "data/dm_dados.h"
#include "data/multi_empresa.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"

namespace tarvix::app {

// Defined here because unique_ptr needs the complete TDMDados to delete it, and the header only
// declares that type.
DadosTrabalho::~DadosTrabalho() = default;

Sessao::Sessao(OpcoesSessao opcoes) : m_opcoes(std::move(opcoes)) {
    if (!m_opcoes.interacao) m_coletora = std::make_unique<common::InteracaoColetora>();
    m_interacao = m_opcoes.interacao ? m_opcoes.interacao : m_coletora.get();
    ctx.Aplicacao.PastaPrograma = PastaPrograma();
}

Sessao::Sessao(common::Interacao* interacao)
    : Sessao([interacao] {
          OpcoesSessao o;
          o.interacao = interacao;
          return o;
      }()) {}

Sessao::~Sessao() {
    // Members are destroyed in reverse order of declaration, which would release rest before dm;
    // these resets put dm first.
    dm.reset();
    rest.reset();
}

void Sessao::Inicia() {
    QString erro;
    if (!Inicia(erro)) throw common::Erro(erro);
}

bool Sessao::Inicia(QString& erro) {
    auto* coletora = dynamic_cast<common::InteracaoColetora*>(m_interacao);
    // With 2 messages already collected and 3 added by the start, avisos takes the 3 and the
    // collector keeps its first 2. A failed start returns before that step, so its messages stay
    // in the collector.
    const qsizetype mensagensAntes = coletora ? coletora->mensagens.size() : 0;
    try {
        common::IniciaContexto(ctx, m_opcoes.pastaPrograma,
                               m_opcoes.pastaDocumentos.isEmpty() ? common::PastaDocumentosUsuario()
                                                                  : m_opcoes.pastaDocumentos);
        data::OpcoesInicializacao inicio = m_opcoes.inicio;
        if (m_opcoes.servico) {
            rest =
                std::make_unique<service::TDMRest>(ctx.Aplicacao, service::LeConfigServico(PastaPrograma()));
            rest->InicializaServico();
            rest->setPausaRepeticao(m_opcoes.pausaRepeticaoMs);
            // Only the local copy of the options gets this hook, so m_opcoes never holds a raw
            // pointer to the service.
            if (!inicio.GetVersaoApp) inicio.GetVersaoApp = [r = rest.get()] { return r->GetVersaoApp(); };
        }
        dm = std::make_unique<data::TDMDados>(ctx.ConfigSistema, ctx.Aplicacao);
        dm->Interacao = m_interacao;
        dm->GravaNfexml = m_opcoes.gravaNfexml;
        dm->EsperaBloqueioSegundos = m_opcoes.esperaBloqueioSegundos;
        dm->Relogio = ctx.Relogio;
        this->inicio = data::InicializaConexoes(*dm, inicio);
        if (!this->inicio.conectado) {
            erro = this->inicio.erroConexao;
            return false;
        }
    } catch (const common::Erro& e) {
        erro = e.texto();
        return false;
    }
    if (coletora) {
        avisos = coletora->mensagens.mid(mensagensAntes);
        coletora->mensagens.remove(mensagensAntes, coletora->mensagens.size() - mensagensAntes);
    }
    return true;
}

QString Sessao::PastaPrograma() const {
    return common::PastaProgramaDe(m_opcoes.pastaPrograma);
}

void Sessao::DefinePastaPrograma(const QString& pasta) {
    m_opcoes.pastaPrograma = pasta;
    ctx.Aplicacao.PastaPrograma = PastaPrograma();
}

std::unique_ptr<DadosTrabalho> Sessao::NovosDadosTrabalho() const {
    if (!dm) throw common::Erro(QStringLiteral("A sessão não foi iniciada."));
    auto t = std::make_unique<DadosTrabalho>();
    t->ConfigSistema = ctx.ConfigSistema;
    t->Aplicacao = ctx.Aplicacao;
    // The store list carries the connected store: the worker's own copy keeps the windows' one intact.
    if (ctx.ConfigSistema.Empresas)
        t->ConfigSistema.Empresas = std::make_shared<data::TMultiEmpresa>(*ctx.ConfigSistema.Empresas);
    // The module is built on the copies inside *t, whose addresses stay put when the unique_ptr
    // moves; DMDados is declared after them and so is destroyed before them.
    t->DMDados = std::make_unique<data::TDMDados>(t->ConfigSistema, t->Aplicacao);
    // The session's prompts: the window seam queues a worker's message and answers its question No.
    t->DMDados->Interacao = m_interacao;
    t->DMDados->GravaNfexml = false;
    t->DMDados->EsperaBloqueioSegundos = dm->EsperaBloqueioSegundos;
    t->DMDados->Relogio = ctx.Relogio;
    // Only the parameters are passed on, not the open connection; one the session has not defined
    // stays undefined for the worker.
    if (dm->Conexao.definido()) t->DMDados->Conexao.define(dm->Conexao.parametros());
    if (dm->ConexaoNFE.definido()) t->DMDados->ConexaoNFE.define(dm->ConexaoNFE.parametros());
    return t;
}

} // namespace tarvix::app
