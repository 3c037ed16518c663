/*
 * Drives the blind-conference window: it searches invoices, shows them and their items in two
 * table models, and sends commands for the focused invoice. The state lives in
 * orders::ConferenciaCega and the models read its vectors by index, so their lines are set again
 * after a search or a change of focus. A command is prepared on the window's thread, sent by the
 * worker and concluded back on the window's thread, with m_ocupado refusing a second one
 * meanwhile. An accepted command refreshes the grids; a refused one leaves them alone and shows a
 * message.
 */
#include "app/controle_conferencia.h"

#include "app/sessao.h"
#include "common/erro.h"
#include "common/interacao.h"
#include "data/dm_dados.h"
#include "service/dm_rest.h"

namespace tarvix::app {

using orders::ComandoConferencia;
using Coluna = ModeloTabela::Coluna;

namespace {

const QString SemServico = QStringLiteral("O serviço do fabricante não está configurado nesta instalação.");

struct EnvioConferencia {
    orders::OperacaoConferencia envia;
    ComandoConferencia comando;
    QString chave, banco;
};

struct RespostaConferencia {
    ComandoConferencia comando;
    QString chave, resposta, erro;
};

// Runs on the worker, so it touches nothing of the controller: what it needs comes in the request,
// and the command and key are copied into the answer for the closing step.
RespostaConferencia EnviaComando(EnvioConferencia& e, const AndamentoTarefa&) {
    RespostaConferencia r{e.comando, e.chave, {}, {}};
    r.resposta = e.envia(e.comando, e.chave, e.banco, &r.erro);
    return r;
}

} // namespace

// The returned function keeps the bare pointer, so the service object must outlive it. With a null
// pointer each call gives an empty answer and, if the caller passed a place for it, the SemServico
// text.
orders::OperacaoConferencia OperacoesConferencia(service::TDMRest* rest) {
    return [rest](ComandoConferencia comando, const QString& chave, const QString& banco, QString* erro) {
        if (!rest) {
            if (erro) *erro = SemServico;
            return QString();
        }
        switch (comando) {
        case ComandoConferencia::Autorizar:
            return rest->AutorizarConferencia(chave, banco, erro);
        case ComandoConferencia::Reabrir:
            return rest->ReabrirConferencia(chave, banco, erro);
        // Confirmar leaves the switch for the return below it, which gives the function a result
        // on every path.
        case ComandoConferencia::Confirmar:
            break;
        }
        return rest->ConfirmarConferencia(chave, banco, erro);
    };
}

ControleConferencia::ControleConferencia(Sessao& sessao, QObject* pai) : QObject(pai), m_sessao(sessao) {
    m_c = std::make_unique<orders::ConferenciaCega>(*sessao.dm, OperacoesConferencia(sessao.rest.get()));
    orders::ConferenciaCega& c = *m_c;
    // These two helpers are copied into the column functions and outlive the constructor. They
    // refer to the object m_c owns, not to a local, so that object must stay the same one while
    // the models are in use. Neither checks its index: the line counts given to the models are
    // what keep it in range.
    const auto nota = [&c](int l) -> const orders::NotaConferencia& { return c.cdsNotas[size_t(l)]; };
    const auto item = [&c](int l) -> const orders::ItemConferenciaCega& { return c.cdsItens[size_t(l)]; };
    const auto num = ModeloTabela::Numero();

    m_notas = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Data "),
                   .texto = [=](int l) { return TextoData(nota(l).xml_data); },
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Fornecedor"),
                   .texto = [=](int l) { return nota(l).xml_nome; },
                   .largura = 10,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" Valor "),
                   .texto = [=](int l) { return TextoNumero(nota(l).xml_valor, 2); },
                   .alinhamento = num,
                   .largura = 8},
            Coluna{.titulo = QStringLiteral(" Nº Nota "),
                   .texto = [=](int l) { return nota(l).xml_numero; },
                   .largura = 8},
            Coluna{.titulo = QStringLiteral(" Status"),
                   .texto = [=](int l) { return nota(l).flg_status; },
                   .largura = 6},
            Coluna{.titulo = QStringLiteral(" Chave"),
                   .texto = [=](int l) { return nota(l).chnfe; },
                   .largura = 44},
            Coluna{.titulo = QStringLiteral("cnpj"),
                   .texto = [=](int l) { return nota(l).cnpj; },
                   .oculta = true},
            Coluna{.titulo = QStringLiteral("avaliacao"),
                   .texto = [=](int l) { return nota(l).avaliacao; },
                   .oculta = true},
        },
        this);
    m_notas->destaque = [=](int l) { return nota(l).destacada() ? Destaque::Divergente : Destaque::Nenhum; };

    m_itens = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Barras"),
                   .texto = [=](int l) { return item(l).cod_barras_xml; },
                   .oculta = true},
            Coluna{.titulo = QStringLiteral(" Cód Prod"),
                   .texto = [=](int l) { return item(l).cod_prod_xml; },
                   .largura = 6},
            Coluna{.titulo = QStringLiteral(" Descrição"),
                   .texto = [=](int l) { return item(l).descricao_xml; },
                   .largura = 16,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" UN"),
                   .texto = [=](int l) { return item(l).un_xml; },
                   .largura = 4},
            Coluna{.titulo = QStringLiteral(" Qtde Nota"),
                   .texto = [=](int l) { return TextoNumero(item(l).qtde_xml, 3); },
                   .alinhamento = num,
                   .largura = 9},
            // Nothing counted yet shows an empty cell, not a zero.
            Coluna{.titulo = QStringLiteral(" Qtde Conf."),
                   .texto =
                       [=](int l) {
                           const auto& q = item(l).qtde_conferida;
                           return q ? TextoNumero(*q, 3) : QString();
                       },
                   .alinhamento = num,
                   .largura = 9},
            Coluna{.titulo = QStringLiteral(" Funcionário"),
                   .texto = [=](int l) { return item(l).nome_func; },
                   .largura = 14},
        },
        this);
}

ControleConferencia::~ControleConferencia() = default;

QStringList ControleConferencia::Filtros() {
    return {orders::TextoFiltro(orders::FiltroConferencia::Abertas),
            orders::TextoFiltro(orders::FiltroConferencia::Finalizadas),
            orders::TextoFiltro(orders::FiltroConferencia::Confirmadas)};
}

QString ControleConferencia::DicaFiltros() {
    return orders::DicaFiltro();
}

QString ControleConferencia::TextoAguarde() {
    return QStringLiteral("Aguardando resposta do servidor...");
}

QString ControleConferencia::Instrucao() {
    return QStringLiteral(
        "Pressione o Botão Direito do Mouse em cima da nota desejada para abrir os comandos de "
        "conferência.");
}

QStringList ControleConferencia::Lojas() const {
    return m_c->Lojas;
}
QString ControleConferencia::Loja() const {
    return m_c->Loja;
}
QDate ControleConferencia::De() const {
    return m_c->dataIni;
}
QDate ControleConferencia::Ate() const {
    return m_c->dataFin;
}
orders::FiltroConferencia ControleConferencia::Filtro() const {
    return m_c->Filtro;
}

void ControleConferencia::DefineLoja(const QString& banco) {
    m_c->Loja = banco;
}

void ControleConferencia::DefinePeriodo(const QDate& de, const QDate& ate) {
    m_c->dataIni = de;
    m_c->dataFin = ate;
}

void ControleConferencia::DefineFiltro(orders::FiltroConferencia filtro) {
    m_c->Filtro = filtro;
}

// Uses FiltroPesquisado rather than Filtro, so picking another state in the header does not by
// itself change the caption above the old results.
QString ControleConferencia::TituloPagina() const {
    return QLatin1Char(' ') + orders::TextoFiltro(m_c->FiltroPesquisado) + QLatin1Char(' ');
}

// NotaAtual in the logic is an index into cdsNotas, while the grid is sorted; Row translates to
// the grid's row, and Linha in FocaNota goes the other way.
int ControleConferencia::NotaAtual() const {
    return m_notas->Row(m_c->NotaAtual);
}

orders::ComandosConferencia ControleConferencia::Comandos() const {
    return m_ocupado ? orders::ComandosConferencia{} : m_c->ComandosNotaAtual();
}

void ControleConferencia::AbreParaNota(const QString& banco, const QDate& de, const QDate& ate,
                                       const QString& chave) {
    m_c->Loja = banco;
    m_c->dataIni = de;
    m_c->dataFin = ate;
    // The key has to be in place before Pesquisa runs, as do the store and the period.
    m_c->buscarChave = chave;
    Pesquisa();
}

void ControleConferencia::mensagem(const QString& texto, bool erro) {
    m_sessao.Interacao().Mensagem(texto, common::TituloAplicacao,
                                  erro ? common::Interacao::Tipo::Erro : common::Interacao::Tipo::Aviso);
}

void ControleConferencia::Pesquisa() {
    // The grids are refreshed even when the search fails, because the vectors may already have
    // changed and the columns index them directly. Only then does the error go on to the caller.
    try {
        m_c->Pesquisa();
    } catch (...) {
        atualiza();
        throw;
    }
    atualiza();
}

void ControleConferencia::atualiza() {
    // Newest first; an invoice listed once per state keeps the query's order within its date.
    m_notas->DefineLinhas(MaisNovasPrimeiro(m_c->NotasVisiveis(), m_c->cdsNotas,
                                            [](const orders::NotaConferencia& n) { return n.xml_data; }));
    m_itens->DefineLinhas(m_c->cdsItens.size());
    emit alterado();
}

void ControleConferencia::FocaNota(int row) {
    const int linha = m_notas->Linha(row);
    // Focusing the same invoice again stops here and does not read its items a second time. A
    // negative line is passed on, even when nothing was focused before.
    if (linha == m_c->NotaAtual && linha >= 0) return;
    // Item errors leave the item grid empty (the logic catches them).
    m_c->FocaNota(linha);
    m_itens->DefineLinhas(m_c->cdsItens.size());
    emit alterado();
}

void ControleConferencia::Executa(ComandoConferencia comando) {
    if (m_ocupado) return;
    // The logic checks the command first. If it is not valid, its message is shown as a warning
    // and the busy state is never entered.
    const orders::ConferenciaCega::EnvioComando envio = m_c->PreparaComando(comando);
    if (!envio.valido) {
        mensagem(envio.mensagem, false);
        return;
    }
    // Set before the signal, so a slot that asks for Comandos() already gets an empty set.
    m_ocupado = true;
    emit ocupadoMudou(true);
    // The service object serialises its own requests and lives for the whole run; only the answer comes
    // back to this thread.
    const auto fim = [this](const RespostaConferencia& c) {
        m_ocupado = false;
        orders::ResultadoComando r;
        QString falha; // the command went through; reading the list again did not
        try {
            r = m_c->ConcluiComando(c.comando, c.chave, c.resposta, c.erro);
        } catch (const std::exception& e) {
            // The exception concerns the new reading of the list, not the command, so the result
            // counts as accepted: the grids are refreshed, the failure is shown and
            // comandoConcluido reports true.
            r.ok = true;
            falha = common::TextoErro(e);
        }
        if (r.ok) atualiza();
        emit ocupadoMudou(false);
        if (!r.ok) mensagem(r.mensagem, true);
        if (!falha.isEmpty()) mensagem(falha, true);
        emit comandoConcluido(c.comando, r.ok);
    };
    // The key is copied into the request, not moved, because the fallback below still needs it
    // once the request has been handed over.
    EnvioConferencia e{OperacoesConferencia(m_sessao.rest.get()), comando, envio.chave, envio.banco};
    // If the worker does not take the task, the closing step is called directly with an error
    // text. Without that call m_ocupado would stay true and no further command could be sent.
    if (!m_tarefas.Executa(std::move(e), EnviaComando, fim))
        fim(RespostaConferencia{comando,
                                envio.chave,
                                {},
                                QStringLiteral("Não foi possível iniciar o comando em segundo plano.")});
}

} // namespace tarvix::app
