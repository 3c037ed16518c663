#pragma once

#include "service/rest_padrao.h"

#include <QMutex>
#include <QString>

namespace tarvix::service {

inline const QString ClasseServidorFiscal = QStringLiteral("TBexorim");
inline const QString SiglaServidorFiscal = QStringLiteral("S04");
// Text of a successful blind-conference command.
inline const QString RespostaConferenciaOk = QStringLiteral("777");

// The program's service object: the version check and server discovery against the vendor service and
// the fiscal operations against the fiscal server. No method throws for remote failures.
//
// The fiscal operations return the server's text. A call that brought back no answer of the server (no
// known address, no connection, an HTTP error, a body that is not JSON, a refusal) returns an error text
// "error: (funcao) ..." instead, and `erro`, when given, gets why in Portuguese for the user (empty when
// the server answered). Nothing is sent, and so no credentials leave, without the address the last
// discovery obtained and checked.
class TDMRest : public TRestPadrao {
public:
    TDMRest(common::TAplicacao& aplicacao, TConfigServico config);
    ~TDMRest() override;

    // Start-up state: no credentials, server class "TBexorim", 5 s timeout, one retry; registers itself as
    // the web-log hook of RegistraLog (until it goes).
    void InicializaServico();

    // -1 without a valid answer; `erro` then says why.
    int GetVersaoApp(QString* erro = nullptr);
    void BuscarConfiguracoesServidor();
    bool ServidorOnline();
    QString DistribuicaoNFe(const QString& cnpj, QString* erro = nullptr);
    QString ManifestacaoDestCiencia(const QString& cnpj, QString* erro = nullptr);
    QString ConsultarChave(const QString& chnfe, QString* erro = nullptr);
    QString AutorizarConferencia(const QString& chnfe, const QString& banco, QString* erro = nullptr);
    QString ConfirmarConferencia(const QString& chnfe, const QString& banco, QString* erro = nullptr);
    QString ReabrirConferencia(const QString& chnfe, const QString& banco, QString* erro = nullptr);

    // Aplicacao.RESTServer read under the module's lock (discovery writes it from a worker thread).
    QString EnderecoServidor() const;
    // Why the fiscal server cannot be used now (no address, or why the last discovery gave none);
    // empty when its address is known.
    QString MotivoSemServidor() const;

private:
    // The address fiscal commands may go to; empty (and `motivo` filled) when there is none.
    QString enderecoFiscal(QString* motivo) const;
    QString comandoFiscal(const QString& funcao, const QStringList& params, QString* erro);
    QString comandoConferencia(const QString& funcao, const QString& chnfe, const QString& banco,
                               QString* erro);
    template <class Envia> QString executaFiscal(const QString& funcao, QString* erro, Envia&& envia);
    QString cnpjAplicacao() const;

    mutable QMutex m_aplicacaoLock;
    QString m_enderecoDescoberto; // what the last discovery obtained and checked
    QString m_falhaDescoberta;    // why the last discovery obtained nothing
    bool m_descobertaFeita = false;
    bool m_ganchoLogWeb = false; // Aplicacao.GravaLogWeb is this object's
};

} // namespace tarvix::service
