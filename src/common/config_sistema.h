#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tarvix::data {
class TMultiEmpresa;
class TBancoEmpresa;
} // namespace tarvix::data

namespace tarvix::common {

inline const QString ArquivoConfiguracao = QStringLiteral("VortaNFE.ini");

// Settings and run-time state of the workstation; one per run, held by the context object. What belongs to
// one document (its file, its recipient's state, the store's order-link and conference rules, the store it
// goes to) stays with the document, so that a background task never changes what an open window shows.
struct TConfigSistema {
    QString Sistema;
    bool VersaoLiberada = false;
    int VersaoWeb = 0;
    int iSistema = 0;
    bool Validado = false;
    bool Deposito = false;
    QString PastaXML;
    QString PastaDownload;
    QString PastaDownloadBrowse;
    int FormaPesquisa = 0;
    int QtdeNotas = 0;
    QString VersaoApp;
    QString ChaveResult;
    bool NaoAtualizarProduto = false;
    bool MultiEmpresa = false;
    bool ReplicaForn = false;
    std::shared_ptr<data::TMultiEmpresa> Empresas;
    QString UltimaMensagem;
    QString CR_Serie;
    QString CR_Nome;
    QString CR_Doc;
    QString CR_UF;
    QString BancoWS;
    QString IPWS;
    QString UserWS;
    QString PasswordWS;
    bool NomeArquivoChaveNF = false;
    QString LojaBanco;
    bool RecarregaNotas = false;
    bool NotificaVersao = false;
    bool RealizaDistribuicao = false;
    bool AutorizaConferencia = false;
    std::shared_ptr<data::TBancoEmpresa> EmpresaPrincipal;
    // The trust check before posting: a missing or broken XML signature refuses the invoice (off: it only
    // warns, for a desk whose suppliers' systems re-indent the XML); homologation invoices are accepted
    // (testing only); the folder of trusted ICP-Brasil certificates (empty: the chain is not checked).
    bool ExigeAssinatura = true;
    bool PermiteHomologacao = false;
    QString PastaCertificadosConfiaveis;
};

// How the running program identifies itself to the web service and the fiscal server.
struct TAplicacao {
    // The installation's folder (settings files, day logs, files kept beside the program), with a trailing
    // "/".
    QString PastaPrograma;
    QString CNPJ;
    QString Appname;
    QString SiglaApp;
    bool LogExtenso = false;
    bool Weblog = false;
    QString AgentUser;
    int VerApp = 0;
    QString RESTServer;
    QString Instancia;
    QString Banco;
    int IntRestId = 0;
    QString ServerCNPJ;
    bool MovimentaEstoque = false;
    QString PakURL;
    // Hands a log line to the web log when Weblog is on (set by the service layer).
    std::function<void(const QString&)> GravaLogWeb;
};

// Fills Aplicacao with the program's identity (Appname, SiglaApp, AgentUser, VerApp, flags) and its folder
// (common::PastaProgramaDe(pastaPrograma)).
void InicializaAplicacao(TAplicacao& aplicacao, const QString& pastaPrograma);

// Reads VortaNFE.ini of the program folder into ConfigSistema and derives the folders (creating the default
// XML folder when the configured one does not exist). pastaDocumentos is the user's Documents folder.
void CarregaConfiguracao(TConfigSistema& config, const QString& pastaPrograma,
                         const QString& pastaDocumentos);
// Documents folder of the user as the system reports it.
QString PastaDocumentosUsuario();
// "C:\Users\U\Documents" -> "c:\users\u\downloads\" (lower case only where paths ignore case).
QString PastaDownloadDeDocumentos(const QString& documentos, bool minusculas);

// Level 0 (error) always goes to the day log; level 1 only with LogExtenso. Web log when Weblog is on.
void RegistraLog(const TAplicacao& aplicacao, const QString& texto, int nivel);
// A failure the program goes on after: "onde: text detail" in the day log (level 0).
void RegistraFalha(const TAplicacao& aplicacao, const QString& onde, const std::exception& e);

} // namespace tarvix::common
