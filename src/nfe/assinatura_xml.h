#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <libxml/tree.h>
#include <optional>

namespace tarvix::nfe {

// libxml2, libxmlsec1 and its OpenSSL engine, once per process; their own messages stay off the
// terminal. Every user of the signature library calls it first.
void IniciaXmlSec();

// The certificate that signed a document, as the ICP-Brasil profile describes its holder.
struct CertificadoAssinante {
    QString titular; // subject CN
    QString cnpj;    // e-CNPJ: the holder's CNPJ (14 digits); empty for a person's certificate
    QString cpf;     // e-CPF: the holder's CPF (11 digits)
    QDateTime validoDe, validoAte;
    QByteArray der;
};

struct ResultadoAssinatura {
    enum class Situacao { Ausente, Valida, Invalida };
    Situacao situacao = Situacao::Ausente;
    QString motivo;      // why it is invalid, for the clerk
    QString digestValue; // of the one reference, as written (what the protocol's digVal repeats)
    std::optional<CertificadoAssinante> certificado;
};

// How the signature is verified: the layout's own form directly, then libxmlsec1 for anything else or
// any doubt (Qualquer); or one road alone, so that they can be held against each other.
enum class ViaAssinatura { Qualquer, SoLeiaute, SoBiblioteca };

// Verifies the enveloped signature beside `infNFe` (a child of the same NFe element): one reference, to
// the Id of this infNFe, digest and RSA with the one certificate of its KeyInfo. Trust in the
// certificate is a separate question (VerificaCadeia).
ResultadoAssinatura VerificaAssinatura(xmlDocPtr doc, xmlNodePtr infNFe,
                                       ViaAssinatura via = ViaAssinatura::Qualquer);

// Empty when the certificate (DER) chains up to one of the certificates in `pasta` (PEM or DER files;
// intermediates may stand there too); otherwise the reason. Validity dates are not looked at here.
std::optional<QString> VerificaCadeia(const QByteArray& der, const QString& pasta);

} // namespace tarvix::nfe
