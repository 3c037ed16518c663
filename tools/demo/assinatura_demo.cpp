/*
 * Signs NF-e XML with keys and certificates computed from fixed seeds. AssinaNFe parses the text,
 * drops old signatures, appends an empty signature template, attaches the signer's key and a
 * certificate made for the holder, and lets xmlsec fill in digest and signature. The authority,
 * the signer's key and the finished certificates are built on first use and kept for the life of
 * the process. The public functions take one mutex before they reach this shared state, and the
 * helpers rely on it being held.
 */
#include "demo/assinatura_demo.h"

#include "common/erro.h"
#include "nfe/assinatura_xml.h"

#include <QCryptographicHash>
#include <QHash>
#include <libxml/parser.h>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

namespace tarvix::demo {

namespace {

using common::Erro;

// Owns one BIGNUM and converts to the raw pointer, so it can be passed straight to OpenSSL calls.
// Do not copy it: both copies would free the same number.
struct Bn {
    BIGNUM* p = BN_new();
    ~Bn() { BN_free(p); }
    operator BIGNUM*() const { return p; }
};

// A prime of `bits` bits from a seed: the first prime after a hash-stream start. Deterministic, so the
// demo's certificates and signatures are the same on every run; never a key for anything real.
void primo(BIGNUM* p, const QByteArray& semente, int bits, BN_CTX* ctx) {
    QByteArray bytes;
    // Each SHA-256 hash gives 32 bytes, so a 1024-bit prime takes four rounds, with the counter
    // appended to the seed to make them differ.
    for (int i = 0; bytes.size() < bits / 8; ++i)
        bytes += QCryptographicHash::hash(semente + QByteArray::number(i), QCryptographicHash::Sha256);
    bytes.truncate(bits / 8);
    // Setting the two top bits makes each prime at least three quarters of its range, so the
    // product of two 1024-bit primes has the full 2048 bits.
    bytes[0] = char(bytes[0] | 0xC0);
    // The start must be odd, because the search below moves in steps of two.
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] | 0x01);
    BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), p);
    Bn e, menos1, mdc;
    BN_set_word(e, RSA_F4);
    for (;; BN_add_word(p, 2)) {
        if (BN_check_prime(p, ctx, nullptr) != 1) continue;
        BN_copy(menos1, p);
        BN_sub_word(menos1, 1);
        BN_gcd(mdc, menos1, e, ctx);
        // The public exponent needs an inverse modulo (p-1)(q-1), which exists when it shares no
        // factor with p-1 or q-1. A prime that fails this is passed over.
        if (BN_is_one(mdc)) return;
    }
}

// Derives a whole RSA key from a seed: two primes from the seed with different endings, the
// private exponent, and the values for the Chinese remainder shortcut. Caller owns the result.
EVP_PKEY* chaveRsa(const QByteArray& semente) {
    BN_CTX* ctx = BN_CTX_new();
    Bn p, q, n, e, d, phi, p1, q1, dp, dq, qinv;
    primo(p, semente + "/p", 1024, ctx);
    primo(q, semente + "/q", 1024, ctx);
    BN_set_word(e, RSA_F4);
    BN_mul(n, p, q, ctx);
    BN_copy(p1, p);
    BN_sub_word(p1, 1);
    BN_copy(q1, q);
    BN_sub_word(q1, 1);
    BN_mul(phi, p1, q1, ctx);
    BN_mod_inverse(d, e, phi, ctx);
    BN_mod(dp, d, p1, ctx);
    BN_mod(dq, d, q1, ctx);
    // The coefficient is the inverse of q modulo p, so p must go in as FACTOR1 and q as FACTOR2
    // below; swapping them would make it wrong.
    BN_mod_inverse(qinv, q, p, ctx);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, p);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, q);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv);
    // The builder just remembers the numbers it was given, so the Bn objects must live until this
    // call copies them.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* chave = nullptr;
    if (EVP_PKEY_fromdata_init(pctx) <= 0 || EVP_PKEY_fromdata(pctx, &chave, EVP_PKEY_KEYPAIR, params) <= 0)
        chave = nullptr;
    EVP_PKEY_CTX_free(pctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_CTX_free(ctx);
    // The throw waits until all OpenSSL objects are freed, so a failure leaks nothing of them.
    if (!chave) throw Erro(QStringLiteral("A chave de demonstração não pôde ser criada."));
    return chave;
}

// The value uses OpenSSL's configuration syntax, where a leading "critical," marks the extension.
// X509_add_ext stores a copy, so the local extension is freed afterwards.
void extensao(X509* x, X509* emissor, int nid, const char* valor) {
    X509V3_CTX v;
    X509V3_set_ctx(&v, emissor, x, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &v, nid, valor);
    if (!e) throw Erro(QStringLiteral("Extensão de certificado inválida: %1").arg(QString::fromUtf8(valor)));
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
}

// Gives midnight UTC at the start of the day: 1 January 2000 becomes 20000101000000Z. Used as an
// end date, it means the certificate expires as that day begins.
QByteArray tempo(const QDate& d) {
    return d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "000000Z";
}

// An authority: its key and its self-signed certificate.
struct Autoridade {
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
};

Autoridade criaAutoridade(const QByteArray& semente, const char* nomeAc, quint64 serie) {
    Autoridade a;
    a.chave = chaveRsa(semente);
    X509* x = X509_new();
    // Version numbers count from zero, so 2 stands for X.509 v3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serie);
    ASN1_TIME_set_string_X509(X509_getm_notBefore(x), tempo(QDate(2000, 1, 1)).constData());
    ASN1_TIME_set_string_X509(X509_getm_notAfter(x), tempo(QDate(2099, 12, 31)).constData());
    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("BR"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Tarvix Demo"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nomeAc), -1,
                               -1, 0);
    X509_set_issuer_name(x, nome);
    X509_set_pubkey(x, a.chave);
    extensao(x, x, NID_basic_constraints, "critical,CA:TRUE");
    extensao(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Signing comes last because the signature covers all fields and extensions set before it.
    X509_sign(x, a.chave, EVP_sha256());
    a.certificado = x;
    return a;
}

// Guards the certificate cache, a plain map, and the shared OpenSSL and xmlsec work. It is not
// recursive, so no public function here may call another while holding it.
std::mutex trava;

const Autoridade& autoridadeDemo() {
    static const Autoridade a = criaAutoridade("tarvix-demo-ac", "AC TARVIX DEMO", 1);
    return a;
}

// All holders share this one key; their certificates differ in name, serial and dates. It is kept
// because the prime search is slow.
EVP_PKEY* chaveAssinante() {
    static EVP_PKEY* const c = chaveRsa("tarvix-demo-assinante");
    return c;
}

QByteArray pem(X509* x) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    // The data pointer belongs to the BIO, so the bytes are copied before it is freed.
    QByteArray r(dados, int(n));
    BIO_free(bio);
    return r;
}

// The certificate of a holder as ICP-Brasil issues it: "NAME:NUMBER" and the number in an otherName.
QByteArray certificado(const QString& titular, const QDate& de, const QDate& ate) {
    static std::map<QString, QByteArray> feitos;
    // The ISO dates have a fixed length, so holder and dates joined without a separator cannot be
    // confused.
    const QString chave = titular + de.toString(Qt::ISODate) + ate.toString(Qt::ISODate);
    if (auto it = feitos.find(chave); it != feitos.end()) return it->second;
    const Autoridade& ac = autoridadeDemo();
    X509* x = X509_new();
    X509_set_version(x, 2);
    // An alphanumeric CNPJ is no number: its hash keeps the serials of different holders apart.
    bool numerico = false;
    const quint64 numero = titular.toULongLong(&numerico);
    // Serials start at 1000, clear of the serials 1 and 2 given to the two authorities.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(x),
                            1000 + ((numerico ? numero : quint64(qHash(titular))) % 1000000007ull));
    ASN1_TIME_set_string_X509(X509_getm_notBefore(x), tempo(de).constData());
    ASN1_TIME_set_string_X509(X509_getm_notAfter(x), tempo(ate).constData());
    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("BR"), -1, -1,
                               0);
    const QByteArray cn = QStringLiteral("EMPRESA DEMONSTRACAO:%1").arg(titular).toUtf8();
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(ac.certificado));
    X509_set_pubkey(x, chaveAssinante());
    // A holder of 11 characters is a CPF and gets its own OID, with eight digits ahead of the
    // number; other holders get the CNPJ form with the bare number.
    const QByteArray outro = titular.size() == 11
                                 ? "otherName:2.16.76.1.3.1;UTF8:01011980" + titular.toLatin1()
                                 : "otherName:2.16.76.1.3.3;UTF8:" + titular.toLatin1();
    extensao(x, ac.certificado, NID_subject_alt_name, outro.constData());
    extensao(x, ac.certificado, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment");
    X509_sign(x, ac.chave, EVP_sha256());
    unsigned char* der = nullptr;
    const int n = i2d_X509(x, &der);
    QByteArray r(reinterpret_cast<const char*>(der), n);
    // Given a null pointer, i2d_X509 allocates the buffer itself, so it has to be released with
    // OPENSSL_free.
    OPENSSL_free(der);
    X509_free(x);
    feitos[chave] = r;
    return r;
}

// Compares the local name alone, so the NF-e namespace does not matter, and accepts null. That
// lets filho calls be nested without checks between them.
bool nome(xmlNodePtr n, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0;
}

xmlNodePtr filho(xmlNodePtr n, const char* local) {
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (nome(c, local)) return c;
    return nullptr;
}

QString textoNo(xmlNodePtr n) {
    xmlChar* t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(t)).trimmed();
    xmlFree(t);
    return s;
}

} // namespace

NFeAssinada AssinaNFe(const QString& xml, const OpcoesAssinatura& opcoes) {
    nfe::IniciaXmlSec();
    std::lock_guard<std::mutex> g(trava);
    const QByteArray bytes = xml.toUtf8();
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(xmlReadMemory(bytes.constData(), int(bytes.size()),
                                                                   nullptr, "UTF-8",
                                                                   XML_PARSE_NONET | XML_PARSE_NOERROR),
                                                     xmlFreeDoc);
    xmlNodePtr raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNodePtr nfeNo = nome(raiz, "nfeProc") ? filho(raiz, "NFe") : nome(raiz, "NFe") ? raiz : nullptr;
    xmlNodePtr inf = filho(nfeNo, "infNFe");
    if (!inf) throw Erro(QStringLiteral("O texto a assinar não é uma NF-e."));
    // The search starts again after each removal, because a freed node cannot lead to its next
    // sibling.
    for (xmlNodePtr antiga = filho(nfeNo, "Signature"); antiga; antiga = filho(nfeNo, "Signature")) {
        xmlUnlinkNode(antiga);
        xmlFreeNode(antiga);
    }
    xmlChar* id = xmlGetProp(inf, BAD_CAST "Id");
    const QByteArray uri = "#" + QByteArray(reinterpret_cast<const char*>(id));
    xmlFree(id);
    QString titular = opcoes.titular;
    // Without a holder from the options, the issuer's CNPJ is used, then its CPF.
    if (titular.isEmpty()) {
        xmlNodePtr emi = filho(inf, "emit");
        titular = textoNo(filho(emi, "CNPJ"));
        if (titular.isEmpty()) titular = textoNo(filho(emi, "CPF"));
    }

    xmlNodePtr assinatura =
        xmlSecTmplSignatureCreate(doc.get(), xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
    xmlAddChild(nfeNo, assinatura);
    xmlNodePtr ref = xmlSecTmplSignatureAddReference(assinatura, xmlSecTransformSha1Id, nullptr,
                                                     BAD_CAST uri.constData(), nullptr);
    // The order counts: the signature itself is taken out first, then the rest is canonicalised
    // and digested.
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId);
    xmlSecTmplX509DataAddCertificate(
        xmlSecTmplKeyInfoAddX509Data(xmlSecTmplSignatureEnsureKeyInfo(assinatura, nullptr)));
    const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
    // The parser does not know without a DTD that Id is an identifier; registering it lets the
    // "#..." reference find infNFe.
    xmlSecAddIDs(doc.get(), raiz, ids);

    EVP_PKEY* privada = chaveAssinante();
    // xmlsec takes over one reference to the key. The extra one keeps the shared static key alive
    // when the context is destroyed.
    EVP_PKEY_up_ref(privada);
    xmlSecKeyPtr chave = xmlSecKeyCreate();
    xmlSecKeySetValue(chave, xmlSecOpenSSLEvpKeyAdopt(privada));
    const QByteArray der = certificado(titular, opcoes.validoDe, opcoes.validoAte);
    xmlSecCryptoAppKeyCertLoadMemory(chave, reinterpret_cast<const xmlSecByte*>(der.constData()),
                                     static_cast<xmlSecSize>(der.size()), xmlSecKeyDataFormatCertDer);
    std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> ctx(xmlSecDSigCtxCreate(nullptr),
                                                                   xmlSecDSigCtxDestroy);
    // The context now owns the key and frees it together with itself.
    ctx->signKey = chave;
    if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0)
        throw Erro(QStringLiteral("A NF-e não pôde ser assinada."));

    NFeAssinada r;
    for (xmlNodePtr c = ref->children; c; c = c->next)
        if (nome(c, "DigestValue")) r.digestValue = textoNo(c);
    if (nfeNo != raiz) {
        // The protocol lies outside infNFe, so changing digVal leaves the signature valid.
        if (xmlNodePtr dig = filho(filho(filho(raiz, "protNFe"), "infProt"), "digVal"))
            xmlNodeSetContent(dig, BAD_CAST r.digestValue.toUtf8().constData());
    }
    xmlBufferPtr buf = xmlBufferCreate();
    // No indentation is asked for, because added white space inside infNFe would change the signed
    // content.
    xmlNodeDump(buf, doc.get(), nfeNo == raiz ? nfeNo : raiz, 0, 0);
    r.xml = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    if (nfeNo != raiz) r.xml.prepend(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    return r;
}

QByteArray CertificadoRaizDemo() {
    std::lock_guard<std::mutex> g(trava);
    return pem(autoridadeDemo().certificado);
}

QByteArray CertificadoRaizAlheio() {
    std::lock_guard<std::mutex> g(trava);
    // A different seed gives this authority another key, so it cannot verify certificates signed
    // by the demo authority.
    static const Autoridade a = criaAutoridade("tarvix-demo-ac-alheia", "AC ALHEIA DEMO", 2);
    return pem(a.certificado);
}

} // namespace tarvix::demo
