#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace tarvix::demo {

struct OpcoesAssinatura {
    // Holder of the signing certificate (CNPJ or CPF); empty: the invoice's issuer.
    QString titular;
    QDate validoDe = QDate(2000, 1, 1);
    QDate validoAte = QDate(2099, 12, 31);
};

struct NFeAssinada {
    QString xml;
    QString digestValue; // what the protocol's digVal repeats
};

// Signs the infNFe of an NF-e the way the layout asks (enveloped signature beside infNFe, inclusive C14N,
// RSA-SHA1, the certificate in KeyInfo) with a demo certificate issued by the demo authority. A bare NFe
// comes back as an element to embed (no declaration); an nfeProc comes back whole, its old signature
// replaced and its protocol's digVal set to the new digest. The keys come from fixed seeds, so the same
// input always gives the same bytes. Throws common::Erro for a text that is no NF-e.
NFeAssinada AssinaNFe(const QString& xml, const OpcoesAssinatura& opcoes = {});

// The demo authority's certificate (PEM), for a folder of trusted certificates.
QByteArray CertificadoRaizDemo();
// Another authority's certificate (PEM), which never issued a demo certificate.
QByteArray CertificadoRaizAlheio();

} // namespace tarvix::demo
