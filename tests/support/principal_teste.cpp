/*
 * Sets up a demo installation in a temporary folder, can put a simulator beside it, and runs an
 * application session on it for the tests. Building the object only prepares files and the
 * simulator; inicia() creates the session, and the methods that read or change databases go
 * through that session, so they need inicia() first. The store queries share one auxiliary
 * connection, which each of them switches to the store it is asked about. The free functions work
 * on any session, and Espera keeps the event loop turning while a test waits for background work.
 */
#include "support/principal_teste.h"

#include "common/ini.h"
#include "data/database.h"
#include "data/dm_dados.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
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
    d.exigeVinculo = o.exigeVinculo;
    d.exigeConferencia = o.exigeConferencia;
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
        // The simulator takes its date from the same value as the session's clock, so both sides
        // agree on what today is.
        c.hoje = o.agora.date();
        sim = std::make_unique<sim::Simulador>(c);
        sim->inicia(0);
        // The address is read from the simulator after its start and written here, before inicia()
        // opens a session on this folder.
        common::GravaValorIni(pasta.arquivo(service::ArquivoInstalacao), service::SecaoServico,
                              QStringLiteral("UrlServico"), sim->urlServico());
    }
}

InstalacaoPrincipal::~InstalacaoPrincipal() {
    // Background commands hold the session's service object until they end.
    QThreadPool::globalInstance()->waitForDone();
    // The session ends while the simulator is still up, and the simulator is stopped only
    // afterwards. `sim` is null when the options asked for none.
    sessao.reset();
    if (sim) sim->para();
}

bool InstalacaoPrincipal::inicia(QString* erro) {
    app::OpcoesSessao o;
    o.interacao = &interacao;
    o.pastaPrograma = pasta.caminho();
    o.pastaDocumentos = pasta.caminho();
    o.servico = true;
    o.pausaRepeticaoMs = 0;
    o.esperaBloqueioSegundos = 1;
    sessao = std::make_unique<app::Sessao>(o);
    // The clock is fixed before Inicia, so whatever the start itself dates already uses `agora`.
    sessao->ctx.Relogio.fixa(opcoes.agora);
    QString e;
    const bool ok = sessao->Inicia(e);
    if (erro) *erro = e;
    return ok;
}

// Gives the first match in the order of `resumo`, or null when there is none. The pointer leads
// into `resumo`, so it must not outlive this object. temXml comes last, so the database is asked
// only about orders that pass the other conditions.
const demo::PedidoNotaDemo* InstalacaoPrincipal::pedidoSemVinculo(char esperado) const {
    for (const demo::PedidoNotaDemo& p : resumo.pedidosNotas)
        if (p.esperado == esperado && !p.naNota && !p.vinculado && temXml(p.chave)) return &p;
    return nullptr;
}

// The row alone counts, whatever its text: after TrocaXmlGuardado this still holds, after
// ApagaXmlGuardado it does not.
bool InstalacaoPrincipal::temXml(const QString& chave) const {
    return sessao->dm->ConexaoNFE
        .escalar(QStringLiteral("select 1 from xml_documento where chave_nfe = ?"), {chave})
        .isValid();
}

void ApagaXmlGuardado(app::Sessao& sessao, const QString& chave) {
    sessao.dm->ConexaoNFE.executa(QStringLiteral("delete from xml_documento where chave_nfe = ?"),
                                  data::Valores{chave});
}

// An update only: a key without a stored row stays without one.
void TrocaXmlGuardado(app::Sessao& sessao, const QString& chave, const QString& texto) {
    sessao.dm->ConexaoNFE.executa(
        QStringLiteral("update xml_documento set documento_xml = ? where chave_nfe = ?"),
        data::Valores{texto, chave});
}

// Needs the `simulador` option as well as a started session, since the URL is made from the
// running simulator's port.
QString InstalacaoPrincipal::contaConferencia(const QString& banco, const QString& chave, bool diferenca) {
    return service::TRestPadrao::GetResult(sessao->rest->ExecutaComandoRest(
        QStringLiteral("http://127.0.0.1:%1/sim").arg(sim->porta()), QStringLiteral("contar"),
        QJsonValue(QJsonObject{{QStringLiteral("chave_nfe"), chave},
                               {QStringLiteral("banco"), banco},
                               {QStringLiteral("diferenca"), diferenca}}),
        QString(), QString(), 10000));
}

int InstalacaoPrincipal::contaNaLoja(const QString& banco, const QString& sql, const QString& chave) {
    data::TDMDados& dm = *sessao->dm;
    // The auxiliary connection stays on this store after the return, so each query method switches
    // it again instead of relying on where it was left.
    dm.TrocaCatalogo(dm.ConexaoAux, banco);
    return dm.ConexaoAux.escalar(sql, {chave}).toInt();
}

QString InstalacaoPrincipal::estadosConferencia(const QString& banco, const QString& chave) {
    data::TDMDados& dm = *sessao->dm;
    dm.TrocaCatalogo(dm.ConexaoAux, banco);
    data::Query q = dm.ConexaoAux.consulta(
        QStringLiteral("select FLG_STATUS from NFE_CONFERENCIA_CEGA where CHAVE_NFE = ? order by NUM_ITEM"),
        {chave});
    QString r;
    while (q.next())
        r += q.texto(0);
    return r;
}

// The join yields one row per ledger movement, so COUNT(*) ranks the entries by movements and
// those without any drop out. On a tie the lowest code wins: entries 7 and 9 with three movements
// each give 7.
InstalacaoPrincipal::EntradaLancada InstalacaoPrincipal::entradaLancada(const QString& banco) {
    data::TDMDados& dm = *sessao->dm;
    dm.TrocaCatalogo(dm.ConexaoAux, banco);
    data::Query q = dm.ConexaoAux.consulta(QStringLiteral(R"(
        SELECT e.COD_ENTRADA, e.CHAVE_NFE
          FROM ENTRADA_ESTOQUE e
          JOIN PRODUTO_MOVIMENTACAO m ON m.DOCUMENTO_NOTA = e.COD_ENTRADA
         WHERE e.CHAVE_NFE <> ''
         GROUP BY e.COD_ENTRADA, e.CHAVE_NFE
         ORDER BY COUNT(*) DESC, e.COD_ENTRADA
         LIMIT 1)"));
    // With no such entry the code is 0 and both texts are empty, `banco` included.
    if (!q.next()) return {};
    return {banco, q.inteiro(0), q.texto(1)};
}

void InstalacaoPrincipal::cancela(const QString& chave, const QDateTime& quando) {
    // The new row takes the highest nsu plus one, or 1 in an empty table, so it sorts after all
    // that is stored.
    sessao->dm->ConexaoNFE.executa(
        QStringLiteral("INSERT INTO xml_nfedistribuicao (nsu, data, chnfe, tipo_operacao, schema_str) "
                       "VALUES ((SELECT COALESCE(MAX(nsu), 0) + 1 FROM xml_nfedistribuicao), ?, ?, "
                       "'Cancelamento', 'procEventoNFe')"),
        data::Valores{quando, chave});
}

// `pronto` runs many times, so it must bear repetition. It is asked once more after the time is
// up, so a condition met by the last events still counts.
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
