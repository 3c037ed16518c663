#include "servico_fixture.h"

#include "common/arquivos.h"
#include "common/erro.h"
#include "data/conexao_adm.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "data/manutencao.h"

#include <QDir>

namespace tarvix::teste {

void ServicoTeste::SetUp() {
    preparaSimulador();
    sim.inicia(0);
    common::InicializaAplicacao(app);
    app.CNPJ = CnpjLoja;
    service::TConfigServico cfg;
    cfg.UrlServico = sim.urlServico();
    rest = std::make_unique<service::TDMRest>(app, cfg);
    rest->InicializaServico();
}

void ServicoTeste::TearDown() {
    rest.reset();
    sim.para();
}

QString ServicoTeste::log() const {
    try {
        return common::LeLogDia(QDate::currentDate());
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
    pasta.escreve(QStringLiteral("VortaCon.ini"),
                  "[CONEXAO]\r\nDriver=SQLite\r\nServidor=dados\r\nBanco=loja01\r\nMultiLoja=0\r\n");
    QDir().mkpath(pasta.arquivo(QStringLiteral("dados")));
    data::ParametrosConexao p = data::ParametrosDaString(data::StringConexaoAdm(data::LeConfigConexao()));
    p.criaSeAusente = true;
    data::Database loja(p);
    data::CriaEsquemaLoja(loja);
    data::VerificaEstruturaBanco(loja);
    loja.executa(QStringLiteral("insert into LOJA (COD_LOJA, CNPJ, NOME_REDUZIDO) values (1, "
                                "'12.345.678/0001-95', 'LOJA CENTRO')"));
}

Ambiente::Ambiente(const char* nome, const QByteArray& valor)
    : m_nome(nome), m_antes(qgetenv(nome)), m_tinha(qEnvironmentVariableIsSet(nome)) {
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
