#include "support/principal_teste.h"

#include "common/ini.h"
#include "service/config_servico.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

namespace tarvix::teste {

InstalacaoPrincipal::InstalacaoPrincipal(const OpcoesPrincipal& o) : opcoes(o) {
    demo::OpcoesDemo d;
    d.lojas = o.lojas;
    d.produtos = o.produtos;
    d.notas = o.notas;
    d.semente = 5;
    d.dataBase = o.dataBase;
    d.diasPeriodo = o.diasPeriodo;
    d.itensMaximo = 4;
    d.gravaArquivos = false;
    resumo = demo::CriaDemo(pasta.caminho(), d);
    const QString ini = pasta.arquivo(common::ArquivoConfiguracao);
    const auto sim_nao = [](bool v) { return v ? QStringLiteral("Sim") : QStringLiteral("Nao"); };
    common::GravaValorIni(ini, QStringLiteral("CONFIG"), QStringLiteral("NotificaVersao"),
                          sim_nao(o.notificaVersao));
    common::GravaValorIni(ini, QStringLiteral("CONFIG"), QStringLiteral("RecarregaNotas"),
                          sim_nao(o.recarregaNotas));
    if (o.simulador) {
        sim::ConfiguracaoSim c;
        c.pasta = pasta.caminho();
        c.versaoApp = o.versaoSimulador;
        c.hoje = o.agora.date();
        sim = std::make_unique<sim::Simulador>(c);
        sim->inicia(0);
        common::GravaValorIni(pasta.arquivo(service::ArquivoInstalacao), service::SecaoServico,
                              QStringLiteral("UrlServico"), sim->urlServico());
    }
}

InstalacaoPrincipal::~InstalacaoPrincipal() {
    // Background commands hold the session's service object until they end.
    QThreadPool::globalInstance()->waitForDone();
    sessao.reset();
    if (sim) sim->para();
}

bool InstalacaoPrincipal::inicia(QString* erro) {
    app::OpcoesSessao o;
    o.interacao = &interacao;
    o.pastaPrograma = pasta.caminho();
    o.pastaDocumentos = pasta.caminho();
    o.servico = true;
    sessao = std::make_unique<app::Sessao>(o);
    sessao->ctx.Relogio.fixa(opcoes.agora);
    QString e;
    const bool ok = sessao->Inicia(e);
    if (erro) *erro = e;
    return ok;
}

bool Espera(const std::function<bool()>& pronto, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pronto() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return pronto();
}

} // namespace tarvix::teste
