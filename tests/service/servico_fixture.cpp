/*
 * Prepares what the service tests share: a running simulator, an application initialised on a
 * temporary folder and a service object aimed at that simulator. SetUp() starts the simulator
 * before asking for its URL, which goes into the configuration that `rest` is built with. Separate
 * from the fixture are a builder for the one-store demo folder and a guard for environment
 * variables.
 */
#include "servico_fixture.h"

#include "common/arquivos.h"
#include "common/erro.h"
#include "support/instalacao_teste.h"

namespace tarvix::teste {

void ServicoTeste::SetUp() {
    preparaSimulador();
    sim.inicia(0);
    common::InicializaAplicacao(app, pasta.caminho());
    app.CNPJ = CnpjLoja;
    service::TConfigServico cfg;
    cfg.UrlServico = sim.urlServico();
    rest = std::make_unique<service::TDMRest>(app, cfg);
    rest->InicializaServico();
}

void ServicoTeste::TearDown() {
    // The service object goes first, while the simulator it points at is still running.
    rest.reset();
    sim.para();
}

QString ServicoTeste::log() const {
    try {
        return common::LeLogDia(pasta.caminho(), QDate::currentDate());
    } catch (const common::Erro&) {
        return {};
    }
}

std::vector<sim::Requisicao> ServicoTeste::requisicoes(const QString& funcao) const {
    std::vector<sim::Requisicao> r;
    for (const auto& q : sim.requisicoes())
        if (q.funcao == funcao) r.push_back(q);
    return r;
}

void ServicoTeste::descobreServidor() {
    rest->BuscarConfiguracoesServidor();
    ASSERT_EQ(rest->EnderecoServidor(), sim.enderecoFiscal());
}

void CriaPastaDemoUmaLoja(PastaPrograma& pasta) {
    LojaTeste loja;
    loja.banco = QStringLiteral("loja01");
    loja.cnpj = QStringLiteral("12.345.678/0001-95");
    loja.nome = QStringLiteral("LOJA CENTRO");
    loja.uf.clear();
    loja.configuracao = false;
    loja.idItensEntrada = 0;
    OpcoesInstalacao o;
    o.lojas = {loja};
    o.multiLoja = false;
    o.bancoNFe = false; // the simulator creates it
    o.listaLojas = false;
    CriaInstalacao(pasta.caminho(), o);
}

Ambiente::Ambiente(const char* nome, const QByteArray& valor)
    : m_nome(nome), m_antes(qgetenv(nome)), m_tinha(qEnvironmentVariableIsSet(nome)) {
    // A null value removes the variable; an empty but non-null one sets it to empty text.
    if (valor.isNull())
        qunsetenv(nome);
    else
        qputenv(nome, valor);
}

Ambiente::~Ambiente() {
    if (m_tinha)
        qputenv(m_nome, m_antes);
    else
        qunsetenv(m_nome);
}

} // namespace tarvix::teste
