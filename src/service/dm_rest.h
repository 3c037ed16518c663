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
class TDMRest : public TRestPadrao {
public:
    TDMRest(common::TAplicacao& aplicacao, TConfigServico config);
    ~TDMRest() override;

    // Start-up state: no credentials, server class "TBexorim", 5 s timeout, one retry; registers itself as
    // Aplicacao.REST and as the web-log hook of RegistraLog.
    void InicializaServico();

    int GetVersaoApp();
    void BuscarConfiguracoesServidor();
    bool ServidorOnline();
    QString DistribuicaoNFe(const QString& cnpj);
    QString ManifestacaoDestCiencia(const QString& cnpj);
    QString ConsultarChave(const QString& chnfe);
    QString AutorizarConferencia(const QString& chnfe, const QString& banco);
    QString ConfirmarConferencia(const QString& chnfe, const QString& banco);
    QString ReabrirConferencia(const QString& chnfe, const QString& banco);

    // Aplicacao.RESTServer read under the module's lock (discovery writes it from a worker thread).
    QString EnderecoServidor() const;

private:
    QString comandoFiscal(const QString& funcao, const QStringList& params);
    QString comandoConferencia(const QString& funcao, const QString& chnfe, const QString& banco);

    mutable QMutex m_aplicacaoLock;
};

} // namespace tarvix::service
