/*
 * Checks an invoice's XML signature in two separate steps: whether the signature covers the given
 * infNFe and matches the certificate it carries, and whether that certificate chains to a folder
 * of trusted ones. VerificaAssinatura settles which signature, certificate and Id are meant before
 * any cryptography, then reads the outcome from the xmlsec context. VerificaCadeia needs only the
 * certificate bytes, so the caller decides when trust matters. Two process-wide caches, of decoded
 * certificates and of folder stores, are shared between threads behind mutexes.
 */
#include "nfe/assinatura_xml.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <libxml/parser.h>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

namespace tarvix::nfe {

namespace {

void semMensagensXmlSec(const char*, int, const char*, const char*, const char*, int, const char*) {}
void semMensagensXml(void*, const char*, ...) {}

const xmlChar* const NsDsig = BAD_CAST "http://www.w3.org/2000/09/xmldsig#";

// Compares the local name only; the callers test the signature namespace themselves.
bool nome(xmlNodePtr n, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0;
}

// Every descendant element named `local` in the signature namespace.
void junta(xmlNodePtr n, const char* local, std::vector<xmlNodePtr>& achados) {
    // A match is still descended into, so a nested element of the same name is counted as well.
    // VerificaAssinatura relies on this when it demands exactly one certificate.
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (nome(c, local) && c->ns && xmlStrcmp(c->ns->href, NsDsig) == 0) achados.push_back(c);
        junta(c, local, achados);
    }
}

QString texto(xmlNodePtr n) {
    // libxml2 returns an allocated copy of the content, so it is converted first and freed
    // afterwards.
    xmlChar* t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(t));
    xmlFree(t);
    return s;
}

// ASN.1 strings carry their own length and may hold binary data, so the length is passed along.
// Latin-1 maps each byte to one character, which keeps positions in the text equal to positions in
// the bytes.
QString textoAsn1(const ASN1_STRING* s) {
    if (!s) return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                               ASN1_STRING_length(s));
}

// Struct tm counts years from 1900 and months from 0, so tm_year 126 with tm_mon 0 becomes January
// 2026. A missing or unreadable time gives an invalid QDateTime.
QDateTime dataAsn1(const ASN1_TIME* t) {
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

QString soDigitos(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

// An e-CNPJ may carry an alphanumeric CNPJ (2026 on): digits and upper-case letters.
QString soCaracteresCnpj(const QString& s) {
    QString r;
    for (QChar c : s)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            r += c;
    return r;
}

// The holder as ICP-Brasil writes it: the CNPJ (e-CNPJ) or birth date + CPF (e-CPF) in otherNames of the
// alternative names, and "NAME:NUMBER" in the common name.
CertificadoAssinante leCertificado(X509* x, const QByteArray& der) {
    CertificadoAssinante c;
    c.der = der;
    char cn[512] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, cn, sizeof cn) > 0)
        c.titular = QString::fromUtf8(cn);
    c.validoDe = dataAsn1(X509_get0_notBefore(x));
    c.validoAte = dataAsn1(X509_get0_notAfter(x));
    // Returns a structure the caller owns, or null when the certificate has no alternative names;
    // the loop condition and GENERAL_NAMES_free both accept the null.
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type != GEN_OTHERNAME) continue;
        char oid[64] = {};
        // The final 1 asks for the dotted number, so the comparisons below do not depend on
        // OpenSSL knowing a name for the identifier.
        OBJ_obj2txt(oid, sizeof oid, g->d.otherName->type_id, 1);
        const ASN1_TYPE* v = g->d.otherName->value;
        // The value is a union: asn1_string may be read only for string types, so other types are
        // passed over.
        if (!v || (v->type != V_ASN1_OCTET_STRING && v->type != V_ASN1_UTF8STRING &&
                   v->type != V_ASN1_PRINTABLESTRING && v->type != V_ASN1_IA5STRING))
            continue;
        const QString bruto = textoAsn1(v->value.asn1_string);
        const QString cnpj = soCaracteresCnpj(bruto);
        const QString valor = soDigitos(bruto);
        if (qstrcmp(oid, "2.16.76.1.3.3") == 0 && cnpj.size() >= 14) c.cnpj = cnpj.left(14);
        // The date takes the first eight digits. In 01011980 followed by 12345678909, mid(8, 11)
        // gives 12345678909, which is why at least 19 digits are needed.
        if (qstrcmp(oid, "2.16.76.1.3.1") == 0 && valor.size() >= 19) c.cpf = valor.mid(8, 11);
    }
    GENERAL_NAMES_free(nomes);
    // The common name is consulted only when the alternative names gave neither number. The text
    // after the last colon is taken, and its length decides between CNPJ (14) and CPF (11).
    if (c.cnpj.isEmpty() && c.cpf.isEmpty()) {
        const QString numero = soCaracteresCnpj(c.titular.section(QLatin1Char(':'), -1));
        if (numero.size() == 14) c.cnpj = numero;
        // The filter above keeps letters for the CNPJ; a CPF has none, so the text must equal its
        // own digits.
        if (numero.size() == 11 && numero == soDigitos(numero)) c.cpf = numero;
    }
    return c;
}

struct LiberaX509 {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, LiberaX509>;

// d2i_X509 advances the pointer it receives, hence the local copy. Bytes that do not decode give
// an empty pointer.
X509Ptr certificadoDer(const QByteArray& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

// Decoding a certificate (its key above all) costs more than checking a whole small invoice, and a supplier
// signs every invoice with the same one: the last certificates read are kept, by their bytes.
struct CertificadoLido {
    std::shared_ptr<X509> x509;
    CertificadoAssinante dados;
};

// Decoding happens outside the lock, so a slow certificate does not hold up other threads. Two
// threads may decode the same bytes at once; emplace keeps the entry that came first and the other
// caller simply uses its own copy. Null means the bytes are not a certificate, and that outcome is
// not cached.
std::shared_ptr<const CertificadoLido> certificadoLido(const QByteArray& der) {
    static std::mutex trava;
    static std::map<QByteArray, std::shared_ptr<const CertificadoLido>> lidos;
    {
        std::lock_guard<std::mutex> g(trava);
        if (auto it = lidos.find(der); it != lidos.end()) return it->second;
    }
    X509Ptr x = certificadoDer(der);
    if (!x) return nullptr;
    auto lido = std::make_shared<CertificadoLido>();
    lido->dados = leCertificado(x.get(), der);
    lido->x509 = std::shared_ptr<X509>(x.release(), X509_free);
    std::lock_guard<std::mutex> g(trava);
    // A full cache is emptied whole. Callers still holding an entry keep it alive through their
    // shared_ptr.
    if (lidos.size() >= 64) lidos.clear();
    lidos.emplace(der, lido);
    return lido;
}

} // namespace

void IniciaXmlSec() {
    static std::once_flag uma;
    // Concurrent first callers wait here until the setup is complete. The order inside matters:
    // the libxml2 parser first, then the xmlsec core and its version check, then the crypto
    // engine. A failure ends the process, as no signature could be checked without it.
    std::call_once(uma, [] {
        xmlInitParser();
        xmlSecErrorsSetCallback(semMensagensXmlSec);
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
            xmlSecCryptoInit() < 0)
            qFatal("libxmlsec1 não pôde ser iniciada");
    });
    // libxml2 keeps its error handler per thread.
    xmlSetGenericErrorFunc(nullptr, semMensagensXml);
}

// The result starts as Ausente, turns to Invalida once a signature is found and becomes Valida
// only at the last step, so an early return in between is a refusal with its reason. The
// certificate is filled as soon as it is read, even if a later check fails. infNFe must be an
// element of doc, and the call may register its Id in that tree.
ResultadoAssinatura VerificaAssinatura(xmlDocPtr doc, xmlNodePtr infNFe) {
    IniciaXmlSec();
    ResultadoAssinatura r;
    xmlNodePtr assinatura = nullptr;
    int assinaturas = 0;
    // Only siblings of infNFe are looked at; a Signature elsewhere in the tree does not count as
    // the invoice's.
    for (xmlNodePtr c = infNFe->parent ? infNFe->parent->children : nullptr; c; c = c->next)
        if (nome(c, "Signature") && c->ns && xmlStrcmp(c->ns->href, NsDsig) == 0) {
            assinatura = c;
            ++assinaturas;
        }
    if (!assinatura) return r;
    r.situacao = ResultadoAssinatura::Situacao::Invalida;
    if (assinaturas > 1) {
        r.motivo = QStringLiteral("a nota tem mais de uma assinatura.");
        return r;
    }

    // The one certificate of KeyInfo is the key: what is checked afterwards is what verified.
    std::vector<xmlNodePtr> certificados;
    junta(assinatura, "X509Certificate", certificados);
    if (certificados.size() != 1) {
        r.motivo = certificados.empty() ? QStringLiteral("a assinatura não traz o certificado do emitente.")
                                        : QStringLiteral("a assinatura traz mais de um certificado.");
        return r;
    }
    // Qt's default base64 decoding skips characters outside the alphabet, so line breaks inside
    // the element do no harm.
    const QByteArray der = QByteArray::fromBase64(texto(certificados.front()).toLatin1());
    const std::shared_ptr<const CertificadoLido> lido = certificadoLido(der);
    if (!lido) {
        r.motivo = QStringLiteral("o certificado da assinatura não pode ser lido.");
        return r;
    }
    X509* x509 = lido->x509.get();
    r.certificado = lido->dados;

    // The reference must reach this infNFe and nothing else: only its Id is made an ID, so that an Id
    // repeated elsewhere can never make the signature cover another element than the one posted.
    xmlAttrPtr atributoId = xmlHasProp(infNFe, BAD_CAST "Id");
    xmlChar* id = atributoId ? xmlNodeListGetString(doc, atributoId->children, 1) : nullptr;
    const QString idTexto = QString::fromUtf8(reinterpret_cast<const char*>(id));
    // An ID already registered is left alone, which also lets the same tree be verified twice. If
    // the value belongs to another element, xmlGetID returns that element's attribute and the
    // parent test below refuses it.
    if (id && !xmlGetID(doc, id)) xmlAddID(nullptr, doc, id, atributoId);
    xmlAttrPtr alvo = id ? xmlGetID(doc, id) : nullptr;
    xmlFree(id);
    if (idTexto.isEmpty() || !alvo || alvo->parent != infNFe) {
        r.motivo = QStringLiteral("o identificador da nota assinada não é único.");
        return r;
    }

    // No keys manager: the key is the certificate's, set below (a default manager would also read the
    // system's certificate bundle on every document).
    std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> ctx(xmlSecDSigCtxCreate(nullptr),
                                                                   xmlSecDSigCtxDestroy);
    EVP_PKEY* chavePublica = X509_get_pubkey(x509);
    xmlSecKeyDataPtr dados = chavePublica ? xmlSecOpenSSLEvpKeyAdopt(chavePublica) : nullptr;
    // Adoption takes over the public key only when it succeeds; otherwise the reference is still
    // held here and must be freed.
    if (!dados && chavePublica) EVP_PKEY_free(chavePublica);
    xmlSecKeyPtr chave = dados ? xmlSecKeyCreate() : nullptr;
    if (chave && xmlSecKeySetValue(chave, dados) < 0) {
        xmlSecKeyDestroy(chave);
        chave = nullptr;
    } else if (!chave && dados) {
        // No key was created to own the data, so the data is released by itself.
        xmlSecKeyDataDestroy(dados);
    }
    if (!ctx || !chave) {
        // The context may be what failed. A key not yet handed to it has no other owner.
        if (chave) xmlSecKeyDestroy(chave);
        r.motivo = QStringLiteral("a chave do certificado da assinatura não pode ser usada.");
        return r;
    }
    ctx->signKey = chave; // the context frees it
    // Only what an NF-e signature uses: no XSLT, no XPath, no outside documents.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // In xmlsec an empty list of enabled transforms means no restriction, so naming these makes
    // the list the whole allowance. This first list governs canonicalisation and the signature
    // method; the second governs the reference's transforms and digest.
    for (xmlSecTransformId t : {xmlSecTransformInclC14NId, xmlSecTransformExclC14NId,
                                xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id})
        xmlSecDSigCtxEnableSignatureTransform(ctx.get(), t);
    for (xmlSecTransformId t : {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId,
                                xmlSecTransformExclC14NId, xmlSecTransformSha1Id, xmlSecTransformSha256Id})
        xmlSecDSigCtxEnableReferenceTransform(ctx.get(), t);

    // A negative return means the processing itself failed. A wrong digest or RSA value still
    // returns success here and shows only in the statuses read below.
    if (xmlSecDSigCtxVerify(ctx.get(), assinatura) < 0) {
        r.motivo = QStringLiteral("a assinatura está malformada ou usa um método não aceito.");
        return r;
    }
    const xmlSecSize refs = xmlSecPtrListGetSize(&ctx->signedInfoReferences);
    auto* ref =
        refs == 1
            ? static_cast<xmlSecDSigReferenceCtxPtr>(xmlSecPtrListGetItem(&ctx->signedInfoReferences, 0))
            : nullptr;
    const QString uri = ref ? QString::fromUtf8(reinterpret_cast<const char*>(ref->uri)) : QString();
    // The URI must be # followed by this Id. An empty URI, which means the whole document, is
    // refused, and so is a second reference.
    if (!ref || uri != QLatin1Char('#') + idTexto) {
        r.motivo = QStringLiteral("a assinatura não se refere aos dados da nota.");
        return r;
    }
    // Tested before the overall status so that altered data gets its own reason; what remains for
    // the next test is the RSA value.
    if (ref->status != xmlSecDSigStatusSucceeded) {
        r.motivo = QStringLiteral("os dados da nota foram alterados depois de assinados.");
        return r;
    }
    if (ctx->status != xmlSecDSigStatusSucceeded) {
        r.motivo = QStringLiteral("a assinatura não confere com o certificado do emitente.");
        return r;
    }
    std::vector<xmlNodePtr> resumos;
    junta(assinatura, "DigestValue", resumos);
    // With more than one DigestValue inside the signature the field stays empty, as it would be
    // unclear which one the protocol repeats.
    if (resumos.size() == 1) r.digestValue = texto(resumos.front()).trimmed();
    r.situacao = ResultadoAssinatura::Situacao::Valida;
    return r;
}

namespace {

struct LiberaStore {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// The trusted certificates of a folder, read again when the folder or a file in it changes.
std::shared_ptr<X509_STORE> raizes(const QString& pasta, int& quantas) {
    // Guards lidas, including the loading below: a second caller waits for the finished store and
    // does not read the same files again.
    static std::mutex trava;
    struct Lida {
        // Fingerprint of the folder: the paths with their modification times in milliseconds.
        // Adding, removing, renaming or rewriting a file changes it and forces a reload.
        QString marca;
        std::shared_ptr<X509_STORE> store;
        int quantas = 0;
    };
    static std::map<QString, Lida> lidas;

    QStringList arquivos;
    QString marca;
    // Subfolders are not entered.
    QDirIterator it(pasta, QDir::Files | QDir::Readable);
    while (it.hasNext()) {
        const QString a = it.next();
        arquivos << a;
        marca += a + QString::number(QFileInfo(a).lastModified().toMSecsSinceEpoch()) + QLatin1Char('|');
    }
    std::lock_guard<std::mutex> g(trava);
    Lida& l = lidas[pasta];
    if (l.store && l.marca == marca) {
        quantas = l.quantas;
        return l.store;
    }
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), LiberaStore());
    int n = 0;
    for (const QString& a : arquivos) {
        QFile f(a);
        // Files above 1 MiB, or that cannot be opened, are skipped without an error; one of
        // exactly 1 MiB is still read.
        if (f.size() > 1024 * 1024 || !f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        if (bytes.contains("-----BEGIN CERTIFICATE-----")) {
            BIO* bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
            // A PEM file may hold several certificates, read one after another until none can be
            // read.
            while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
                // The store takes its own reference, so x is freed here whether or not it was
                // added.
                if (X509_STORE_add_cert(store.get(), x) == 1) ++n;
                X509_free(x);
            }
            BIO_free(bio);
        } else if (X509Ptr x = certificadoDer(bytes)) {
            if (X509_STORE_add_cert(store.get(), x.get()) == 1) ++n;
        }
    }
    // The new store replaces the old one only when complete. A verification still using the old
    // store keeps it through its shared_ptr.
    l = Lida{marca, store, n};
    quantas = n;
    return store;
}

} // namespace

std::optional<QString> VerificaCadeia(const QByteArray& der, const QString& pasta) {
    X509Ptr folha = certificadoDer(der);
    if (!folha) return QStringLiteral("o certificado não pode ser lido.");
    int quantas = 0;
    const std::shared_ptr<X509_STORE> store = raizes(pasta, quantas);
    // Reported separately, so that an empty or wrong folder is not mistaken for an untrusted
    // certificate.
    if (quantas == 0)
        return QStringLiteral("a pasta de certificados confiáveis (%1) não tem certificados.").arg(pasta);
    std::unique_ptr<X509_STORE_CTX, void (*)(X509_STORE_CTX*)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    // No extra certificates are passed in: an intermediate can come only from the folder.
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), folha.get(), nullptr) != 1)
        return QStringLiteral("a cadeia do certificado não pode ser conferida.");
    // Validity is its own finding (at the issue date); intermediates in the folder may anchor the chain.
    X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
    // With partial chains allowed, a certificate that itself stands in the folder is accepted too.
    // No value means success; a text is the reason for failure.
    if (X509_verify_cert(ctx.get()) == 1) return std::nullopt;
    return QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
}

} // namespace tarvix::nfe
