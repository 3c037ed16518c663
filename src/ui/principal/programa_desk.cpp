#include "ui/principal/programa_desk.h"

#include "app/controle_configuracoes.h"
#include "app/controle_principal.h"
#include "app/inicio_programa.h"
#include "app/sessao.h"
#include "common/ini.h"
#include "ui/comum/janela_espera.h"
#include "ui/comum/janela_log.h"
#include "ui/editors/editores_entrada.h"
#include "ui/editors/janela_produtos.h"
#include "ui/entry/janela_entrada.h"
#include "ui/orders/entrada_pedidos.h"
#include "ui/orders/janela_conferencia_cega.h"
#include "ui/orders/janela_vinculo_pedidos.h"
#include "ui/principal/janela_atualizacao.h"
#include "ui/principal/janela_configuracoes.h"
#include "ui/principal/janela_importa_documento.h"
#include "ui/principal/janela_principal.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTimer>
#include <cstdio>

namespace tarvix::ui {

ProgramaDesk::ProgramaDesk(OpcoesPrograma opcoes) : m_opcoes(std::move(opcoes)) {
    m_relogio.start();
    // Qt's own texts (Sim/Não, the file chooser) in Portuguese; the program carries them.
    if (m_traducao.load(QStringLiteral(":/traducoes/qtbase_pt_BR.qm")))
        QCoreApplication::installTranslator(&m_traducao);
}

ProgramaDesk::~ProgramaDesk() {
    QCoreApplication::removeTranslator(&m_traducao);
    m_janela.reset();
    // Its background tasks stop with it, before the session they use goes.
    m_controle.reset();
    m_abertura.reset();
    m_sessao.reset();
}

void ProgramaDesk::marca(const QString& etapa) {
    const qint64 agora = m_relogio.elapsed();
    m_etapas.push_back({etapa, agora - m_ultimaMarca});
    m_ultimaMarca = agora;
}

bool ProgramaDesk::Inicia() {
    const QString pasta = common::PastaProgramaDe(m_opcoes.pasta);
    // The fonts are read into memory: the files may go or change later.
    for (const QString& fonte : app::FontesInstalacao(pasta)) {
        QFile f(fonte);
        if (f.open(QIODevice::ReadOnly)) QFontDatabase::addApplicationFontFromData(f.readAll());
    }
    app::RemoveSobrasAtualizador(pasta);
    marca(QStringLiteral("fontes e sobras do atualizador"));

    m_abertura = std::make_unique<JanelaEspera>();
    m_abertura->Mostra();
    // The session starts on this thread: the splash paints before it, or never.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    marca(QStringLiteral("janela de espera"));

    app::OpcoesSessao o;
    o.interacao = &m_interacao;
    o.pastaPrograma = pasta;
    o.gravaNfexml = true;
    o.servico = true;
    o.pausaRepeticaoMs = m_opcoes.pausaRepeticaoMs;
    o.esperaBloqueioSegundos = m_opcoes.esperaBloqueioSegundos;
    o.inicio.AbreAtualizador = [this] { abreAtualizacao(); };
    m_sessao = std::make_unique<app::Sessao>(o);
    QString erro;
    if (!m_sessao->Inicia(erro)) {
        m_abertura->Fecha();
        // A connection failure has shown its box already.
        if (m_sessao->inicio.erroConexao.isEmpty())
            m_interacao.Mensagem(erro, common::TituloAplicacao, common::Interacao::Tipo::Erro);
        return false;
    }
    marca(QStringLiteral("sessão: configurações, conexões, versão, lojas e manutenção"));
    if (m_encerrando) {
        // The start-up question handed over to the updater: no main window, the loop ends as it starts.
        m_abertura->Fecha();
        if (!m_opcoes.encerra) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return true;
    }

    m_controle = std::make_unique<app::ControlePrincipal>(*m_sessao);
    m_janela = std::make_unique<JanelaPrincipal>(*m_controle);
    m_interacao.DefineJanela(m_janela.get());
    ligaJanelas();
    marca(QStringLiteral("janela principal"));

    // The first list (on the worker) ends the start: then the window shows, with or without it.
    auto* conexao = new QMetaObject::Connection;
    *conexao = connect(m_controle.get(), &app::ControlePrincipal::carregamentoMudou, this,
                       [this, conexao](bool carregando) {
                           if (carregando) return;
                           disconnect(*conexao);
                           delete conexao;
                           marca(QStringLiteral("lista de notas (trabalhador)"));
                           mostraJanela();
                       });
    m_abertura->Fecha();
    m_controle->Inicia();
    return true;
}

void ProgramaDesk::mostraJanela() {
    m_janela->show();
    // Ready once the loop has laid out and painted what show() posted.
    QTimer::singleShot(0, this, &ProgramaDesk::janelaExibida);
}

void ProgramaDesk::janelaExibida() {
    marca(QStringLiteral("janela exibida"));
    if (!m_opcoes.abrir.isEmpty() && !m_opcoes.medeInicio) m_entrada->Abre(m_opcoes.abrir);
    emit pronto();
    if (!m_opcoes.medeInicio) return;
    const qint64 total = m_relogio.elapsed();
    for (const Etapa& e : m_etapas)
        std::fprintf(stderr, "%-62s %6lld ms  %5.1f%%\n", qPrintable(e.nome), static_cast<long long>(e.ms),
                     total > 0 ? 100.0 * double(e.ms) / double(total) : 0.0);
    std::fprintf(stderr, "%-62s %6lld ms\n", "total", static_cast<long long>(total));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void ProgramaDesk::ligaJanelas() {
    // The other windows of the desk connect here: the entry window through ControlePrincipal::AbreEntrada,
    // the side-menu windows through the main window's signals (abreProdutos, abrePedidos, ...). What stays
    // unconnected says it is not available yet.
    JanelaPrincipal* janela = m_janela.get();
    // One entry window for every invoice, as the desk has it.
    m_entrada = new JanelaEntrada(*m_sessao, janela);
    m_controle->AbreEntrada = [this](std::shared_ptr<nfe::TNFe> nota) { m_entrada->AbreNota(*nota); };
    connect(m_entrada, &JanelaEntrada::recarregaNotas, m_controle.get(), &app::ControlePrincipal::Recarrega);
    // One product window for the program: its list is read once, for linking and for browsing.
    m_produtos = new JanelaProdutos(*m_sessao, janela);
    new EditoresEntrada(*m_entrada, *m_produtos);
    connect(janela, &JanelaPrincipal::abreProdutos, m_produtos, &JanelaProdutos::AbreNavegacao);
    LigaEntrada(*m_entrada, *m_sessao);
    connect(janela, &JanelaPrincipal::abrePedidos, this,
            [this, janela] { AbreVinculoPedidos(*m_sessao, janela); });
    connect(janela, &JanelaPrincipal::abreConferencia, this,
            [this, janela] { AbreConferenciaCega(*m_sessao, janela); });
    connect(janela, &JanelaPrincipal::abreConfiguracoes, this, [this, janela] {
        app::ControleConfiguracoes controle(*m_sessao);
        JanelaConfiguracoes configuracoes(controle, m_interacao, janela);
        configuracoes.exec();
    });
    connect(janela, &JanelaPrincipal::abreLog, this,
            [janela](const QStringList& linhas) { MostraLogMensagens(linhas, janela); });
    connect(janela, &JanelaPrincipal::abreImportacaoXml, this, &ProgramaDesk::importaXml);
    connect(janela, &JanelaPrincipal::abreAtualizacoes, this, &ProgramaDesk::abreAtualizacao);
}

void ProgramaDesk::abreAtualizacao() {
    JanelaAtualizacao atualizacao(*m_sessao, m_janela.get());
    atualizacao.AoEncerrar = [this] {
        m_encerrando = true;
        if (m_opcoes.encerra)
            m_opcoes.encerra();
        else if (m_janela)
            QCoreApplication::exit(0);
    };
    atualizacao.exec();
}

void ProgramaDesk::importaXml() {
    JanelaImportaDocumento importa(*m_sessao, m_janela.get());
    QString arquivo;
    connect(&importa, &JanelaImportaDocumento::notaGravada, this,
            [&arquivo](const QString&, const QString& a) { arquivo = a; });
    importa.exec();
    if (arquivo.isEmpty()) return;
    m_controle->Recarrega();
    m_entrada->Abre(arquivo);
}

} // namespace tarvix::ui
