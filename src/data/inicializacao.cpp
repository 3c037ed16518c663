/*
 * Takes a TDMDados from closed connections to a state the main window can start on: it opens the
 * two connections, reads the store's row, compares versions, sets up several stores or one, and
 * loads the ERP configuration. The connections come first because the later database steps query
 * through them. The outcome goes back in ResultadoInicializacao, while the CNPJ, version and store
 * settings stay in the module's Aplicacao and ConfigSistema.
 */
#include "data/inicializacao.h"

#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/interacao.h"
#include "data/conexao_adm.h"
#include "data/dm_dados.h"
#include "data/loja.h"

namespace tarvix::data {

namespace {
// Keeps the first two characters of the decimal form, so 2315 and 2301 both give 23 while 2290
// gives 22. An unknown version stays -1, the sign being one of the two characters.
int doisPrimeiros(int versao) {
    return QString::number(versao).left(2).toInt();
}

// Needs Conexao open: the upkeep runs on it, and the store record takes its database name and
// server from it.
void modoLojaUnica(TDMDados& dm, const QString& fantasia, const QString& cnpj, ResultadoInicializacao& r) {
    dm.VerificaEstrutura();
    auto principal = std::make_shared<TBancoEmpresa>();
    principal->Fantasia = fantasia;
    principal->CodigoBanco = 1;
    principal->NomeBanco = dm.Conexao.banco();
    principal->CNPJ = common::LimpaCNPJ(cnpj);
    principal->IPBanco = dm.Conexao.parametros().servidor;
    dm.ConfigSistema.EmpresaPrincipal = principal;
    r.bancoAtual = principal->NomeBanco;
}
} // namespace

ResultadoInicializacao InicializaConexoes(TDMDados& dm, const OpcoesInicializacao& opcoes) {
    ResultadoInicializacao r;
    common::TConfigSistema& cfg = dm.ConfigSistema;
    // 1. Both connections from the installation's string.
    try {
        dm.Conexao.fecha();
        dm.Conexao.abre(dm.Parametros(StringConexaoAdm(dm.Aplicacao.PastaPrograma)));
        dm.ConexaoNFE.fecha();
        dm.ConexaoNFE.abre(
            dm.Parametros(TrocaCatalogo(StringConexaoAdm(dm.Aplicacao.PastaPrograma), BancoNFe)));
    } catch (const common::Erro& e) {
        r.erroConexao = QStringLiteral("Não foi possível conectar ao banco de dados!\r") + e.texto();
        common::RegistraLog(dm.Aplicacao, r.erroConexao + QLatin1Char(' ') + e.detalhe(), 0);
        dm.Avisa().Mensagem(r.erroConexao, common::TituloAplicacao, common::Interacao::Tipo::Erro);
        return r;
    }
    r.conectado = true;
    // 2. The store's own row.
    const LinhaLoja linhaLoja = LeLoja(dm.Conexao);
    const QString fantasia = linhaLoja.NomeReduzido, cnpjLoja = linhaLoja.CNPJ;
    dm.Aplicacao.CNPJ = common::LimpaCNPJ(cnpjLoja);
    // 3.-5. Version check and update question.
    cfg.VersaoWeb = opcoes.GetVersaoApp ? opcoes.GetVersaoApp() : -1;
    // The marker compares whole versions, the question only their first two digits: with 2301
    // installed, 2315 shows the marker alone, while 2401 also asks.
    r.mostraNovaVersao = cfg.NotificaVersao && cfg.VersaoWeb > dm.Aplicacao.VerApp;
    if (cfg.NotificaVersao && doisPrimeiros(cfg.VersaoWeb) > doisPrimeiros(dm.Aplicacao.VerApp)) {
        r.perguntouAtualizacao = true;
        if (dm.Avisa().Pergunta(
                common::IdPergunta::AtualizacaoImportante,
                QStringLiteral(
                    "Uma atualização importante está disponível.\r\nDeseja atualizar o aplicativo agora?"),
                QStringLiteral("Confirmação")) &&
            opcoes.AbreAtualizador)
            opcoes.AbreAtualizador();
    }
    // 6.-8. Several stores or one.
    cfg.MultiEmpresa = GetMultiLoja(dm.Aplicacao.PastaPrograma) == 1;
    // The else branch also serves a failed load, so it checks that Conexao is still open before
    // modoLojaUnica uses it.
    if (cfg.MultiEmpresa && dm.CarregaMultiEmpresa()) {
        r.multiLoja = true;
        r.lojas = ListaLojas(cfg);
        if (!r.lojas.isEmpty()) r.bancoAtual = r.lojas.first();
    } else {
        // A store list that cannot be loaded leaves a working single-store installation.
        if (!dm.Conexao.aberto())
            dm.Conexao.abre(dm.Parametros(StringConexaoAdm(dm.Aplicacao.PastaPrograma)));
        modoLojaUnica(dm, fantasia, cnpjLoja, r);
    }
    // 9. ERP configuration; its failure does not stop the start.
    try {
        dm.CarregaConfig();
    } catch (const common::Erro& e) {
        common::RegistraFalha(dm.Aplicacao, QStringLiteral("Configuração do ERP"), e);
    }
    return r;
}

} // namespace tarvix::data
