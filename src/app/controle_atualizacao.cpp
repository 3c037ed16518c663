/*
 * Drives the program's own update as a chain of states: a download may begin only from Pronto,
 * runs as Baixando, and its end decides between Pronto, Falhou and Encerrando. IniciaDownload
 * builds a BaixaAtualizacao from the session's settings, passes its signals on and starts it; the
 * end comes back through the event loop to concluido. After a full download concluido tells the
 * user, writes the instruction file, starts the updater and asks the program to end.
 */
#include "app/controle_atualizacao.h"

#include "app/sessao.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/interacao.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"

#include <QCoreApplication>

namespace tarvix::app {

namespace {
const QString Titulo = QStringLiteral("Atualização");

// Prefers the settings held by the session's rest object; without one they are read from the
// program's folder.
service::TConfigServico configuracao(const Sessao& s) {
    return s.rest ? s.rest->Config() : service::LeConfigServico(s.PastaPrograma());
}
} // namespace

ControleAtualizacao::ControleAtualizacao(Sessao& sessao, QObject* pai)
    : QObject(pai), Instrucoes(service::InstrucoesDesteProcesso()), m_sessao(sessao),
      m_versaoAtual(common::VersaoArquivo(QCoreApplication::applicationFilePath())) {}

ControleAtualizacao::~ControleAtualizacao() = default;

int ControleAtualizacao::VersaoDisponivel() const {
    return m_sessao.Config().VersaoWeb;
}

service::EnderecosAtualizacao ControleAtualizacao::Enderecos() const {
    return service::EnderecosDe(m_sessao.ctx.Aplicacao.PakURL, configuracao(m_sessao).UrlAtualizacao);
}

QString ControleAtualizacao::Pasta() const {
    return m_sessao.PastaPrograma();
}

void ControleAtualizacao::defineEstado(EstadoAtualizacao e) {
    m_estado = e;
    emit estadoMudou(e);
}

void ControleAtualizacao::IniciaDownload() {
    // A second call while a download runs is ignored, and so is one after Falhou.
    if (!PodeIniciar()) return;
    defineEstado(EstadoAtualizacao::Baixando);
    m_baixa = std::make_unique<service::BaixaAtualizacao>(
        Pasta(), Enderecos(), service::ChavePublicaAtualizacao(configuracao(m_sessao)));
    m_baixa->DefineAgente(m_sessao.ctx.Aplicacao.AgentUser);
    m_baixa->DefineVersoes(VersaoDisponivel(), Instrucoes.VersaoAtual);
    connect(m_baixa.get(), &service::BaixaAtualizacao::arquivoIniciado, this, [this](const QString& nome) {
        emit arquivoMudou(nome);
        emit progresso(0, 0);
    });
    connect(m_baixa.get(), &service::BaixaAtualizacao::progresso, this, &ControleAtualizacao::progresso);
    connect(m_baixa.get(), &service::BaixaAtualizacao::arquivoTerminado, this,
            [this] { emit arquivoMudou(QString()); });
    // Queued, so concluido runs after the download object has finished emitting; its message boxes
    // would otherwise hold up that object in the middle of its signal.
    connect(m_baixa.get(), &service::BaixaAtualizacao::terminado, this, &ControleAtualizacao::concluido,
            Qt::QueuedConnection);
    m_baixa->Inicia();
}

void ControleAtualizacao::concluido() {
    if (!m_baixa) return;
    const service::ResultadoDownload r = m_baixa->Resultado();
    common::Interacao& ui = m_sessao.Interacao();
    switch (r.situacao) {
    case service::SituacaoDownload::Concluido:
        break;
    case service::SituacaoDownload::FalhaRenomear:
        ui.Mensagem(r.erro, Titulo, common::Interacao::Tipo::Aviso);
        // Back to Pronto, so the user may try again at once, unlike the two failures below that
        // end in Falhou.
        defineEstado(EstadoAtualizacao::Pronto);
        return;
    case service::SituacaoDownload::NaoVerificado:
        ui.Mensagem(r.erro, Titulo, common::Interacao::Tipo::Aviso);
        defineEstado(EstadoAtualizacao::Falhou);
        return;
    case service::SituacaoDownload::FalhaDownload:
        ui.Mensagem(r.erro, Titulo, common::Interacao::Tipo::Erro);
        defineEstado(EstadoAtualizacao::Falhou);
        return;
    case service::SituacaoDownload::Cancelado:
        defineEstado(EstadoAtualizacao::Pronto);
        return;
    }
    ui.Mensagem(
        QStringLiteral(
            "Arquivo baixado com sucesso!\rTecle enter para fechar o aplicativo e iniciar a atualização..."),
        Titulo, common::Interacao::Tipo::Informacao);
    bool iniciou = false;
    try {
        // Works on a copy, so the announced version does not stay in the public Instrucoes. The
        // file is written before the updater starts, and an Erro from either step counts as not
        // started.
        service::InstrucoesAtualizacao i = Instrucoes;
        i.VersaoAnunciada = VersaoDisponivel();
        service::GravaInstrucoes(Pasta(), i);
        iniciou = service::IniciaAtualizador(Pasta());
    } catch (const common::Erro&) {
        iniciou = false;
    }
    if (!iniciou) {
        ui.Mensagem(QStringLiteral("Falha ao atualizar o aplicativo!"), Titulo,
                    common::Interacao::Tipo::Aviso);
        defineEstado(EstadoAtualizacao::Pronto);
        return;
    }
    // The state changes before the signal, so a listener already finds Encerrando when told to end
    // the program.
    defineEstado(EstadoAtualizacao::Encerrando);
    emit encerraPrograma();
}

} // namespace tarvix::app
