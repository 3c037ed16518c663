/*
 * Keeps the main window's period, store and server state and runs three kinds of background work:
 * list reads, fiscal-server commands and the bulk import. A job's parameters are packed on the
 * owner's thread and moved into a worker body, and the result returns to a member function that
 * updates the state. carrega and aplicaCarga fold the reloads asked for during a read into one
 * further read. Server commands go through iniciaTarefa and fimTarefa, which keep the running list
 * and the busy counter balanced. The current store is empty until Inicia or EscolheLoja sets it.
 */
#include "app/controle_principal.h"

#include "app/inicio_programa.h"
#include "app/interacao_tarefa.h"
#include "app/sessao.h"
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "data/loja.h"
#include "entry/documento_entrada.h"
#include "entry/importacao.h"
#include "nfe/nfe_model.h"
#include "service/dm_rest.h"

namespace tarvix::app {

using service::TipoTarefaServidor;
using service::TTarefaServidor;

// There are three cases: a fixed 0 before the first read, the number itself when it is positive,
// and nothing after the colon when the table held zero or less. A caption ending in 0 on its own
// therefore means that no store was read yet.
QString PainelLoja::LegendaNsu() const {
    if (!lido) return QStringLiteral("Último NSU: 0");
    return QStringLiteral("Último NSU: ") + (ultimoNsu > 0 ? QString::number(ultimoNsu) : QString());
}

QString PainelLoja::LegendaDistribuicao() const {
    // This date is fixed text for the time before the first read; it does not come from the
    // store's table.
    if (!lido) return QStringLiteral("Última Distribuição: 01/01/2020");
    // A date-time of zero (30/12/1899) or none shows nothing.
    const bool tem = ultimaDistribuicao.isValid() && ultimaDistribuicao.date() > QDate(1899, 12, 30);
    return QStringLiteral("Última Distribuição: ") +
           (tem ? common::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), ultimaDistribuicao)
                : QString());
}

QString EstadoServidor::Legenda() const {
    return online ? service::ServidorDisponivel : service::ServidorIndisponivel;
}

// One read of the list as the worker hands it back.
struct ControlePrincipal::Carga {
    // Null when the read failed or could not start; aplicaCarga hands it to the model only when
    // erro is empty.
    std::shared_ptr<const ResumoNotas> resumo;
    QString erro;
    bool mostraErro = false;
};

// "Importar Todos" as the worker hands it back.
struct ControlePrincipal::FimImportacao {
    QStringList log;
    QString erro;
};

namespace {

struct ParametrosCarga {
    // Being a unique_ptr, this makes the parameters move-only, so they are moved into Executa and
    // the body takes the ownership over.
    std::unique_ptr<DadosTrabalho> trabalho;
    QDate de, ate;
    bool mostraErro = false;
};

struct ParametrosServidor {
    service::TDMRest* rest = nullptr; // the session's, which outlives every window
    TTarefaServidor tarefa;
};

// The task is worked on in place and then returned whole, so the request fields come back beside
// the answer; fimTarefa relies on the returned tipo to know which command ended.
TTarefaServidor RodaTarefaServidor(ParametrosServidor& p, const AndamentoTarefa& andamento) {
    service::ExecutaCorpoTarefa(*p.rest, p.tarefa, nullptr, [&andamento] { return andamento.Cancelada(); });
    return p.tarefa;
}

struct ParametrosImportacao {
    std::unique_ptr<DadosTrabalho> trabalho;
    common::Interacao* interacao = nullptr; // the window's: reached only through the task's owner thread
    QDateTime de, ate;
    std::function<void(int, int)> progresso; // runs on the owner's thread
};

} // namespace

ControlePrincipal::ControlePrincipal(Sessao& sessao, QObject* parent)
    : QObject(parent), m_sessao(sessao), m_pendentes(VisaoNotas::Pagina::Pendentes, m_modelo),
      m_importados(VisaoNotas::Pagina::Lancadas, m_modelo) {
    m_ate = m_sessao.Hoje();
    m_de = InicioPeriodo(0, m_ate);
}

ControlePrincipal::~ControlePrincipal() = default;

bool ControlePrincipal::MultiLoja() const {
    return m_sessao.inicio.multiLoja;
}

QStringList ControlePrincipal::Lojas() const {
    return m_sessao.inicio.lojas;
}

bool ControlePrincipal::MostraNovaVersao() const {
    return m_sessao.inicio.mostraNovaVersao;
}

// The server check is never held back, so several checks may be pending together; each other type
// is refused while one of its kind is in m_emExecucao.
bool ControlePrincipal::ComandoLivre(TipoTarefaServidor tipo) const {
    return tipo == TipoTarefaServidor::VerificaServidor || !m_emExecucao.contains(tipo);
}

// Two separate conditions govern the key consultation: the last server check decides whether it
// shows, a running consultation whether it is enabled. With the server online and a consultation
// running, the entry is visible but off.
MenuNotas ControlePrincipal::Menu(PaginaPrincipal pagina) const {
    MenuNotas m;
    m.consultarVisivel = m_servidor.online;
    m.consultarChave = ComandoLivre(TipoTarefaServidor::ConsultaChave);
    m.importarXml = m.importarTodos = pagina == PaginaPrincipal::Pendentes;
    return m;
}

// An index has meaning only for the model that made it, so the same row number can be another
// invoice on another page. An invalid index has a null model and falls through to the last line.
const data::TNotaLista* ControlePrincipal::NotaDe(const QModelIndex& indice) const {
    if (indice.model() == &m_pendentes) return m_pendentes.Nota(indice);
    if (indice.model() == &m_importados) return m_importados.Nota(indice);
    return m_modelo.Nota(indice);
}

void ControlePrincipal::mensagem(const QString& texto, bool erro) {
    m_sessao.Interacao().Mensagem(texto, common::TituloAplicacao,
                                  erro ? common::Interacao::Tipo::Erro : common::Interacao::Tipo::Informacao);
}

void ControlePrincipal::Inicia() {
    // value(0) gives an empty name when the store list is empty, where indexing would be out of
    // bounds.
    m_loja = m_sessao.inicio.multiLoja ? m_sessao.inicio.lojas.value(0) : m_sessao.inicio.bancoAtual;
    m_item = 0;
    m_ate = m_sessao.Hoje();
    m_de = InicioPeriodo(0, m_ate);
    emit periodoMudou();
    // The first read is silent: a failure closes the wait state but opens no box.
    carrega(false);
    CarregaDadosLoja(m_loja);
    VerificaServidor();
}

void ControlePrincipal::EscolhePeriodo(int item) {
    m_item = item;
    // Today is asked for again on each choice, so the period ends on the session's current day and
    // not on the day the window opened.
    m_ate = m_sessao.Hoje();
    m_de = InicioPeriodo(item, m_ate);
    emit periodoMudou();
    carrega(true);
}

// The dates are taken as given and m_item stays as it was, so ItemPeriodo still answers with the
// last period chosen by item.
void ControlePrincipal::Pesquisa(const QDate& de, const QDate& ate) {
    m_de = de;
    m_ate = ate;
    emit periodoMudou();
    carrega(true);
}

void ControlePrincipal::Recarrega() {
    carrega(true);
}

// Only one list read runs at a time. A call made during a read just leaves a mark, and aplicaCarga
// starts the follow-up when the running read ends.
void ControlePrincipal::carrega(bool mostraErro) {
    if (m_carregando) {
        // The reload that follows takes the dates as they are then.
        m_recarregar = true;
        // The flag accumulates: if a silent request and a request with errors shown both arrive
        // during one read, the single follow-up shows its errors.
        m_recarregarMostraErro = m_recarregarMostraErro || mostraErro;
        return;
    }
    ParametrosCarga p;
    try {
        // This can raise, and it comes before m_carregando is set; a failure here leaves the state
        // idle, with no wait signal to take back.
        p.trabalho = m_sessao.NovosDadosTrabalho();
    } catch (const common::Erro& e) {
        if (mostraErro) mensagem(e.texto(), true);
        return;
    }
    p.de = m_de;
    p.ate = m_ate;
    p.mostraErro = mostraErro;
    m_carregando = true;
    emit carregamentoMudou(true);
    // The body captures nothing and works only on its parameters, so the worker thread never
    // touches this object's members.
    const auto corpo = [](ParametrosCarga& p, const AndamentoTarefa&) {
        Carga c;
        c.mostraErro = p.mostraErro;
        // Its connections open and close on this thread.
        const std::unique_ptr<DadosTrabalho> t = std::move(p.trabalho);
        try {
            c.resumo = std::make_shared<const ResumoNotas>(CarregaResumoNotas(*t->DMDados, p.de, p.ate));
        } catch (const std::exception& e) {
            // The exception ends here as text and travels in the result, since the owner's thread
            // has to be the one that shows it.
            c.erro = common::TextoErro(e);
        }
        return c;
    };
    // When the worker cannot start, the same closing function is called by hand with an error, so
    // m_carregando and the wait signal are reset by one path in both cases.
    if (!m_tarefasLista.Executa(std::move(p), corpo, [this](const Carga& c) { aplicaCarga(c); }))
        aplicaCarga(
            Carga{nullptr, QStringLiteral("Não foi possível iniciar a leitura da lista."), mostraErro});
}

// The order matters: the loading flag drops first so that a new read can start, and the wait
// signal ends before the error box opens. After a failure the model keeps the list it had.
void ControlePrincipal::aplicaCarga(const Carga& c) {
    m_carregando = false;
    if (c.erro.isEmpty()) {
        m_modelo.Define(c.resumo);
        emit listaCarregada();
    }
    emit carregamentoMudou(false);
    if (!c.erro.isEmpty() && c.mostraErro) mensagem(c.erro, true);
    if (m_recarregar) {
        // Both marks are copied and cleared before carrega runs. If that call cannot start a
        // worker it comes straight back into this function, and a mark still set would repeat the
        // cycle without end.
        const bool mostra = m_recarregarMostraErro;
        m_recarregar = m_recarregarMostraErro = false;
        carrega(mostra);
    }
}

void ControlePrincipal::EscolheLoja(const QString& banco) {
    // The choice is kept even when the panel cannot be read; PreparaProdutos and the refresh after
    // a distribution use this name.
    m_loja = banco;
    CarregaDadosLoja(banco);
}

void ControlePrincipal::CarregaDadosLoja(const QString& banco) {
    // Any failure leaves the panel as it was.
    try {
        data::TDMDados& dm = *m_sessao.dm;
        // Only the auxiliary connection is switched to the store's catalogue here, so looking at
        // another store's panel does not move the main connection.
        dm.TrocaCatalogo(dm.ConexaoAux, banco);
        const data::LinhaLoja l = data::LeLoja(dm.ConexaoAux);
        // The panel is filled in a local copy and assigned whole after the read, so an exception
        // halfway cannot leave a mix of two stores.
        PainelLoja p;
        p.lido = true;
        p.banco = banco;
        p.cnpj = l.CNPJ;
        p.ultimoNsu = l.UltimoNsu;
        p.ultimaDistribuicao = l.UltimaConsultaNsu;
        m_painel = p;
        emit painelMudou();
    } catch (const std::exception& e) {
        common::RegistraFalha(m_sessao.ctx.Aplicacao, QStringLiteral("Painel da loja ") + banco, e);
    }
}

void ControlePrincipal::iniciaTarefa(TTarefaServidor t,
                                     const std::function<void(const TTarefaServidor&)>& fim) {
    // Saved now because t is moved into the parameters below, while the type is still needed if
    // the start fails.
    const TipoTarefaServidor tipo = t.tipo;
    if (!m_sessao.rest) {
        TTarefaServidor r = t;
        r.erro = QStringLiteral("O serviço do fabricante não está configurado nesta instalação.");
        // With no service configured the answer is given at once, before the list and the counter
        // are touched, so fimTarefa must not run on this path.
        fim(r);
        return;
    }
    m_emExecucao.append(tipo);
    if (tipo != TipoTarefaServidor::VerificaServidor) emit comandoMudou(tipo, false);
    // Only the step from zero to one signals busy, and fimTarefa signals the step back to zero.
    // With a check and a consultation together the counter goes 0, 1, 2, 1, 0 and the signal is
    // sent twice: on at the start, off at the end.
    if (m_tarefas++ == 0) emit ocupadoMudou(true);
    const bool iniciou = m_tarefasServidor.Executa(ParametrosServidor{m_sessao.rest.get(), std::move(t)},
                                                   RodaTarefaServidor, [this, fim](const TTarefaServidor& r) {
                                                       // Done before its answer box: the spinner
                                                       // does not turn behind it.
                                                       fimTarefa(r.tipo);
                                                       fim(r);
                                                   });
    // Undoes the entry and the counter of a task that never started; fim is not called in this
    // case.
    if (!iniciou) fimTarefa(tipo);
}

void ControlePrincipal::fimTarefa(TipoTarefaServidor tipo) {
    // Removes one entry only, since the list may hold several server checks at once.
    m_emExecucao.removeOne(tipo);
    if (ComandoLivre(tipo) && tipo != TipoTarefaServidor::VerificaServidor) emit comandoMudou(tipo, true);
    if (--m_tarefas == 0) emit ocupadoMudou(false);
}

void ControlePrincipal::ConsultaChave(const QModelIndex& linha) {
    const data::TNotaLista* n = NotaDe(linha);
    if (!n || !ComandoLivre(TipoTarefaServidor::ConsultaChave)) return;
    TTarefaServidor t;
    t.tipo = TipoTarefaServidor::ConsultaChave;
    // The key is copied while the row pointer is fresh; the callback does not use n, because a
    // list reload may replace the data behind it before the answer comes.
    t.chave = n->chnfe;
    emit aviso(service::TituloAvisoTarefa(t.tipo), service::TextoAguardandoServidor);
    iniciaTarefa(
        t, [this](const TTarefaServidor& r) { mensagem(service::TextoConclusaoTarefa(r), r.falhou()); });
}

void ControlePrincipal::RealizaDistribuicao() {
    if (!ComandoLivre(TipoTarefaServidor::Distribuicao)) return;
    TTarefaServidor t;
    t.tipo = TipoTarefaServidor::Distribuicao;
    t.cnpj = common::LimpaCNPJ(m_painel.cnpj);
    emit aviso(service::TituloAvisoTarefa(t.tipo), service::TextoAguardandoServidor);
    iniciaTarefa(t, [this](const TTarefaServidor& r) {
        mensagem(service::TextoConclusaoTarefa(r), r.falhou());
        // The panel is read again after success and failure alike. m_loja is looked up when the
        // answer arrives, so the panel follows the store selected by then.
        CarregaDadosLoja(m_loja);
    });
}

void ControlePrincipal::ManifestaCiencia() {
    if (!ComandoLivre(TipoTarefaServidor::Manifestacao)) return;
    TTarefaServidor t;
    t.tipo = TipoTarefaServidor::Manifestacao;
    t.cnpj = common::LimpaCNPJ(m_painel.cnpj);
    emit aviso(service::TituloAvisoTarefa(t.tipo), service::TextoAguardandoServidor);
    iniciaTarefa(
        t, [this](const TTarefaServidor& r) { mensagem(service::TextoConclusaoTarefa(r), r.falhou()); });
}

// The result goes only into the server state and servidorMudou; no answer box opens, even when the
// button asked for the check.
void ControlePrincipal::VerificaServidor(bool doBotao) {
    if (doBotao) emit aviso(QStringLiteral("Buscando Servidor"), service::TextoAguardandoServidor);
    TTarefaServidor t;
    t.tipo = TipoTarefaServidor::VerificaServidor;
    t.nomeDispositivo = service::NomeDispositivo();
    t.tokenDispositivo = service::IdentificadorDispositivo();
    iniciaTarefa(t, [this](const TTarefaServidor& r) {
        m_servidor.online = r.online;
        emit servidorMudou();
    });
}

void ControlePrincipal::AbreNota(const QModelIndex& linha) {
    const data::TNotaLista* n = NotaDe(linha);
    if (!n) return;
    if (n->situacao != SituacaoXml::Disponivel) {
        mensagem(QStringLiteral("A NF-e ainda não está disponível!"));
        return;
    }
    // The XML is read and parsed before AbreEntrada is tested, so an unreadable invoice raises
    // even when no entry window is connected.
    const QString xml = m_sessao.dm->xml_text(n->autonum);
    auto nota = std::make_shared<nfe::TNFe>();
    m_sessao.dm->CarregaTextXML(xml, *nota);
    if (!AbreEntrada) {
        AvisaIndisponivel(QStringLiteral("Entrada de NF-e"));
        return;
    }
    AbreEntrada(std::move(nota));
}

void ControlePrincipal::ImportaTodos() {
    if (Importando()) return;
    if (!m_sessao.Interacao().Pergunta(common::IdPergunta::ImportarTodos, entry::PerguntaImportarTodos,
                                       QStringLiteral("Confirmação")))
        return;
    ParametrosImportacao p;
    // Raises before importacaoIniciada is emitted, so a failed connection leaves no gauge open.
    p.trabalho = m_sessao.NovosDadosTrabalho();
    p.interacao = &m_sessao.Interacao();
    p.de = m_de.startOfDay();
    // The end is the midnight after the last day, so that day counts in full: 1 to 31 March
    // becomes 1 March 00:00 to 1 April 00:00.
    p.ate = m_ate.addDays(1).startOfDay();
    p.progresso = [this](int posicao, int total) { emit progressoImportacao(posicao, total); };
    emit importacaoIniciada(m_pendentes.Notas());
    const auto corpo = [](ParametrosImportacao& p, const AndamentoTarefa& andamento) {
        FimImportacao r;
        const std::unique_ptr<DadosTrabalho> t = std::move(p.trabalho);
        InteracaoTarefa interacao(andamento, p.interacao);
        try {
            entry::DocumentoEntrada doc(*t->DMDados, interacao);
            entry::OpcoesImportacao o;
            o.de = p.de;
            o.ate = p.ate;
            o.confirma = false;
            o.progresso = [&](int posicao, int total) {
                // This callback runs on the worker, and Informa carries the call to the owner's
                // thread. The function and both numbers are captured by value, because the call
                // may run after this scope has moved on.
                andamento.Informa([f = p.progresso, posicao, total] { f(posicao, total); });
            };
            o.parar = [&andamento] { return andamento.Cancelada(); };
            r.log = entry::ImportaTodos(*t->DMDados, doc, o).MessageLog;
        } catch (const std::exception& e) {
            r.erro = common::TextoErro(e);
        }
        return r;
    };
    if (!m_tarefasImportacao.Executa(std::move(p), corpo,
                                     [this](const FimImportacao& r) { fimImportacao(r); }))
        fimImportacao(FimImportacao{{}, QStringLiteral("Não foi possível iniciar a importação.")});
}

// The gauge ends before any box or log opens. An error takes precedence over the log, and the
// configured reload happens in either case.
void ControlePrincipal::fimImportacao(const FimImportacao& r) {
    emit importacaoTerminada();
    if (!r.erro.isEmpty())
        mensagem(r.erro, true);
    else if (!r.log.isEmpty())
        emit logImportacao(r.log);
    if (m_sessao.Config().RecarregaNotas) carrega(true);
}

void ControlePrincipal::Cancela() {
    m_tarefasLista.Cancela();
    m_tarefasServidor.Cancela();
    m_tarefasImportacao.Cancela();
}

bool ControlePrincipal::PreparaProdutos() {
    if (!MultiLoja()) return true;
    try {
        data::TDMDados& dm = *m_sessao.dm;
        const auto loja = dm.RetornaEmpresa(0, m_loja, QString());
        // Reached only when the store was found; otherwise the connection stays as it is and the
        // function still answers true.
        if (loja) dm.ConectaBanco(*loja);
        return true;
    } catch (const common::Erro& e) {
        mensagem(e.texto(), true);
        return false;
    }
}

void ControlePrincipal::AvisaConferencia() {
    // Relies on the last check and starts no new one; until the first answer arrives the server
    // counts as offline and the warning shows.
    if (m_servidor.online) return;
    m_sessao.Interacao().Mensagem(
        QStringLiteral(
            "ATENÇÃO!\r\nAs funcionalidades de Conferência necessitam do ZelServer04 (Servidor Fiscal) "
            "para autorizar, reabrir e finalizar a conferência."),
        common::TituloAplicacao, common::Interacao::Tipo::Aviso);
}

void ControlePrincipal::AvisaIndisponivel(const QString& funcao) {
    AvisaFuncaoIndisponivel(m_sessao.Interacao(), funcao);
}

} // namespace tarvix::app
