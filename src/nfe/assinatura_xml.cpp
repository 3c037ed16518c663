#include "nfe/assinatura_xml.h"

#include "common/cnpj.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <optional>
#include <string>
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
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type != GEN_OTHERNAME) continue;
        char oid[64] = {};
        OBJ_obj2txt(oid, sizeof oid, g->d.otherName->type_id, 1);
        const ASN1_TYPE* v = g->d.otherName->value;
        if (!v || (v->type != V_ASN1_OCTET_STRING && v->type != V_ASN1_UTF8STRING &&
                   v->type != V_ASN1_PRINTABLESTRING && v->type != V_ASN1_IA5STRING))
            continue;
        const QString bruto = textoAsn1(v->value.asn1_string);
        // An e-CNPJ may carry an alphanumeric CNPJ (2026 on), written as the holder likes.
        const QString cnpj = common::LimpaCNPJ(bruto);
        const QString valor = soDigitos(bruto);
        if (qstrcmp(oid, "2.16.76.1.3.3") == 0 && cnpj.size() >= 14) c.cnpj = cnpj.left(14);
        if (qstrcmp(oid, "2.16.76.1.3.1") == 0 && valor.size() >= 19) c.cpf = valor.mid(8, 11);
    }
    GENERAL_NAMES_free(nomes);
    if (c.cnpj.isEmpty() && c.cpf.isEmpty()) {
        const QString numero = common::LimpaCNPJ(c.titular.section(QLatin1Char(':'), -1));
        if (numero.size() == 14) c.cnpj = numero;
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

// Keyed by the certificate's text as the signature carries it (base64), which spares decoding it too.
std::shared_ptr<const CertificadoLido> certificadoLido(const QByteArray& base64) {
    static std::mutex trava;
    static std::map<QByteArray, std::shared_ptr<const CertificadoLido>> lidos;
    {
        std::lock_guard<std::mutex> g(trava);
        if (auto it = lidos.find(base64); it != lidos.end()) return it->second;
    }
    const QByteArray der = QByteArray::fromBase64(base64);
    X509Ptr x = certificadoDer(der);
    if (!x) return nullptr;
    auto lido = std::make_shared<CertificadoLido>();
    lido->dados = leCertificado(x.get(), der);
    lido->x509 = std::shared_ptr<X509>(x.release(), X509_free);
    std::lock_guard<std::mutex> g(trava);
    if (lidos.size() >= 64) lidos.clear();
    lidos.emplace(base64, lido);
    return lido;
}

// ---- The layout's own form of the signature, verified directly.
// Every NF-e is signed the same way: inclusive canonical XML, RSA with SHA-1 (or SHA-256), one reference to
// the Id of infNFe with the enveloped and canonical transforms. For exactly that form the canonical bytes go
// straight from libxml2 into the digest, the node sets of the general library left out; anything else, and
// any failure, is decided by libxmlsec1 as before (and with its reasons).

const char* const C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const char* const Envelopada = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

const EVP_MD* resumoDoMetodo(const QByteArray& algoritmo) {
    if (algoritmo == "http://www.w3.org/2000/09/xmldsig#sha1") return EVP_sha1();
    if (algoritmo == "http://www.w3.org/2001/04/xmlenc#sha256") return EVP_sha256();
    return nullptr;
}

const EVP_MD* resumoDaAssinatura(const QByteArray& algoritmo) {
    if (algoritmo == "http://www.w3.org/2000/09/xmldsig#rsa-sha1") return EVP_sha1();
    if (algoritmo == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") return EVP_sha256();
    return nullptr;
}

bool dsig(xmlNodePtr n, const char* local) {
    return nome(n, local) && n->ns && xmlStrcmp(n->ns->href, NsDsig) == 0;
}

// The element children of n, or empty when n holds anything but them and blanks.
std::optional<std::vector<xmlNodePtr>> soElementos(xmlNodePtr n) {
    std::vector<xmlNodePtr> r;
    for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            r.push_back(c);
            continue;
        }
        if (c->type != XML_TEXT_NODE) return std::nullopt;
        for (const xmlChar* t = c->content; t && *t; ++t)
            if (*t != ' ' && *t != '\t' && *t != '\n' && *t != '\r') return std::nullopt;
    }
    return r;
}

QByteArray algoritmo(xmlNodePtr n) {
    xmlChar* v = xmlGetNoNsProp(n, BAD_CAST "Algorithm");
    const QByteArray r(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return r;
}

// Base64 of the signature's text: blanks between the characters, nothing else.
std::optional<QByteArray> base64(xmlNodePtr n) {
    xmlChar* t = xmlNodeGetContent(n);
    QByteArray b;
    if (t) {
        const size_t n = std::strlen(reinterpret_cast<const char*>(t));
        b.reserve(qsizetype(n));
        for (const xmlChar* c = t; *c; ++c)
            if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') b.append(char(*c));
    }
    xmlFree(t);
    auto r = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
    if (!r || b.isEmpty()) return std::nullopt;
    return *r;
}

// Inclusive canonical XML 1.0 (no comments) of the subtree of `raiz`, written here for the plain form every
// NF-e has: unprefixed elements in the namespaces in scope at `raiz`, no namespace declarations below it,
// attributes without namespace, only elements and text. Empty for anything else (libxml2 then writes it).
class Canonico {
public:
    explicit Canonico(std::string& saida) : m_saida(saida) {}

    // Into the buffer given, cleared first; false for a form this does not write.
    bool escreve(xmlNodePtr raiz) {
        m_saida.clear();
        // The namespaces in scope at the apex, nearest declaration first; written sorted by prefix.
        std::vector<std::pair<std::string, std::string>> ns;
        for (xmlNodePtr n = raiz; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
            for (xmlNsPtr d = n->nsDef; d; d = d->next) {
                const std::string prefixo(d->prefix ? reinterpret_cast<const char*>(d->prefix) : "");
                bool visto = false;
                for (const auto& [p, u] : ns)
                    visto = visto || p == prefixo;
                if (!visto) ns.emplace_back(prefixo, reinterpret_cast<const char*>(d->href));
            }
            for (xmlAttrPtr a = n->properties; a; a = a->next)
                if (a->ns) return false; // xml:lang and the like are inherited by the apex
        }
        std::sort(ns.begin(), ns.end());
        std::string declaracoes;
        for (const auto& [p, u] : ns) {
            if (p.empty() && u.empty()) continue;
            declaracoes += p.empty() ? std::string(" xmlns=\"") : " xmlns:" + p + "=\"";
            escapa(declaracoes, u.c_str(), true);
            declaracoes += '"';
        }
        return elemento(raiz, &declaracoes);
    }

private:
    bool elemento(xmlNodePtr n, const std::string* declaracoes) {
        if (n->ns && n->ns->prefix) return false;
        if (!declaracoes && n->nsDef) return false;
        const char* nome = reinterpret_cast<const char*>(n->name);
        m_saida += '<';
        m_saida += nome;
        if (declaracoes) m_saida += *declaracoes;
        // An element of the layout has a few attributes at most.
        xmlAttrPtr atributos[16];
        size_t quantos = 0;
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
            if (a->ns || quantos == std::size(atributos)) return false;
            atributos[quantos++] = a;
        }
        std::sort(atributos, atributos + quantos, [](xmlAttrPtr a, xmlAttrPtr b) {
            return std::strcmp(reinterpret_cast<const char*>(a->name),
                               reinterpret_cast<const char*>(b->name)) < 0;
        });
        for (size_t i = 0; i < quantos; ++i) {
            m_saida += ' ';
            m_saida += reinterpret_cast<const char*>(atributos[i]->name);
            m_saida += "=\"";
            for (xmlNodePtr v = atributos[i]->children; v; v = v->next) {
                if (v->type != XML_TEXT_NODE) return false;
                escapa(m_saida, reinterpret_cast<const char*>(v->content), true);
            }
            m_saida += '"';
        }
        m_saida += '>';
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) {
                if (!elemento(c, nullptr)) return false;
            } else if (c->type == XML_TEXT_NODE) {
                escapa(m_saida, reinterpret_cast<const char*>(c->content), false);
            } else {
                return false;
            }
        }
        m_saida += "</";
        m_saida += nome;
        m_saida += '>';
        return true;
    }

    // Text and attribute values as canonical XML escapes them.
    static void escapa(std::string& saida, const char* t, bool atributo) {
        if (!t) return;
        const char* inicio = t;
        for (; *t; ++t) {
            const char* troca = nullptr;
            switch (*t) {
            case '&':
                troca = "&amp;";
                break;
            case '<':
                troca = "&lt;";
                break;
            case '>':
                if (!atributo) troca = "&gt;";
                break;
            case '"':
                if (atributo) troca = "&quot;";
                break;
            case '\t':
                if (atributo) troca = "&#x9;";
                break;
            case '\n':
                if (atributo) troca = "&#xA;";
                break;
            case '\r':
                troca = "&#xD;";
                break;
            default:
                break;
            }
            if (!troca) continue;
            saida.append(inicio, size_t(t - inicio));
            saida += troca;
            inicio = t + 1;
        }
        saida.append(inicio, size_t(t - inicio));
    }

    std::string& m_saida;
};

// Inclusive canonical XML (no comments) of the subtree of `raiz`, into a digest context.
bool canonicoNoResumo(xmlDocPtr doc, xmlNodePtr raiz, EVP_MD_CTX* md) {
    // Kept by the thread: a new buffer of an invoice's size for each digest cost more than the small
    // invoice's canonical form itself (the allocator tidies its free lists on every large request).
    thread_local std::string canonico;
    if (Canonico(canonico).escreve(raiz)) return EVP_DigestUpdate(md, canonico.data(), canonico.size()) == 1;
    auto visivel = [](void* dados, xmlNodePtr no, xmlNodePtr pai) -> int {
        const xmlNode* n = no && no->type != XML_NAMESPACE_DECL ? no : pai;
        for (; n; n = n->parent)
            if (n == dados) return 1;
        return 0;
    };
    auto escreve = [](void* ctx, const char* dados, int tamanho) -> int {
        return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx), dados, size_t(tamanho)) == 1 ? tamanho : -1;
    };
    xmlOutputBufferPtr saida = xmlOutputBufferCreateIO(escreve, nullptr, md, nullptr);
    if (!saida) return false;
    const int escrito = xmlC14NExecute(doc, visivel, raiz, XML_C14N_1_0, nullptr, 0, saida);
    const int fechado = xmlOutputBufferClose(saida);
    return escrito >= 0 && fechado >= 0;
}

struct LiberaMd {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// True only when the signature has the layout's form and verifies: digest of infNFe and RSA over SignedInfo
// with the certificate's key. False says nothing (the general road decides).
bool confereFormaDoLeiaute(xmlDocPtr doc, xmlNodePtr assinatura, xmlNodePtr infNFe, const QString& id,
                           X509* certificado) {
    const auto partes = soElementos(assinatura);
    if (!partes || partes->size() < 2 || partes->size() > 3 || !dsig((*partes)[0], "SignedInfo") ||
        !dsig((*partes)[1], "SignatureValue") || (partes->size() == 3 && !dsig((*partes)[2], "KeyInfo")))
        return false;
    xmlNodePtr signedInfo = (*partes)[0];
    const auto si = soElementos(signedInfo);
    if (!si || si->size() != 3 || !dsig((*si)[0], "CanonicalizationMethod") ||
        !dsig((*si)[1], "SignatureMethod") || !dsig((*si)[2], "Reference"))
        return false;
    if (algoritmo((*si)[0]) != C14N || (*si)[0]->children || (*si)[1]->children) return false;
    const EVP_MD* mdAssinatura = resumoDaAssinatura(algoritmo((*si)[1]));
    xmlNodePtr ref = (*si)[2];
    xmlChar* uri = xmlGetNoNsProp(ref, BAD_CAST "URI");
    const bool uriCerta =
        uri && QString::fromUtf8(reinterpret_cast<const char*>(uri)) == QLatin1Char('#') + id;
    xmlFree(uri);
    const auto r = soElementos(ref);
    if (!mdAssinatura || !uriCerta || !r || r->size() != 3 || !dsig((*r)[0], "Transforms") ||
        !dsig((*r)[1], "DigestMethod") || !dsig((*r)[2], "DigestValue") || (*r)[1]->children)
        return false;
    const auto transformacoes = soElementos((*r)[0]);
    if (!transformacoes || transformacoes->size() != 2) return false;
    const QByteArray t0 = algoritmo((*transformacoes)[0]), t1 = algoritmo((*transformacoes)[1]);
    if (!dsig((*transformacoes)[0], "Transform") || !dsig((*transformacoes)[1], "Transform") ||
        t0 != Envelopada || t1 != C14N || (*transformacoes)[0]->children || (*transformacoes)[1]->children)
        return false;
    const EVP_MD* mdReferencia = resumoDoMetodo(algoritmo((*r)[1]));
    const auto declarado = base64((*r)[2]);
    const auto valorAssinatura = base64((*partes)[1]);
    // The enveloped transform takes out the signature that holds it: here it sits beside infNFe, never in it.
    for (xmlNodePtr n = infNFe; n; n = n->parent)
        if (n == assinatura) return false;
    if (!mdReferencia || !declarado || !valorAssinatura) return false;

    std::unique_ptr<EVP_MD_CTX, LiberaMd> md(EVP_MD_CTX_new());
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (!md || EVP_DigestInit_ex(md.get(), mdReferencia, nullptr) != 1 ||
        !canonicoNoResumo(doc, infNFe, md.get()) || EVP_DigestFinal_ex(md.get(), resumo, &tamanho) != 1)
        return false;
    if (QByteArray(reinterpret_cast<const char*>(resumo), int(tamanho)) != *declarado) return false;

    EVP_PKEY* chave = X509_get0_pubkey(certificado);
    std::unique_ptr<EVP_MD_CTX, LiberaMd> verifica(EVP_MD_CTX_new());
    if (!chave || EVP_PKEY_base_id(chave) != EVP_PKEY_RSA || !verifica ||
        EVP_DigestVerifyInit(verifica.get(), nullptr, mdAssinatura, nullptr, chave) != 1 ||
        !canonicoNoResumo(doc, signedInfo, verifica.get()))
        return false;
    return EVP_DigestVerifyFinal(verifica.get(),
                                 reinterpret_cast<const unsigned char*>(valorAssinatura->constData()),
                                 size_t(valorAssinatura->size())) == 1;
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

ResultadoAssinatura VerificaAssinatura(xmlDocPtr doc, xmlNodePtr infNFe, ViaAssinatura via) {
    IniciaXmlSec();
    ResultadoAssinatura r;
    xmlNodePtr assinatura = nullptr;
    int assinaturas = 0;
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
    xmlChar* base64 = xmlNodeGetContent(certificados.front());
    const std::shared_ptr<const CertificadoLido> lido =
        certificadoLido(QByteArray(reinterpret_cast<const char*>(base64)).trimmed());
    xmlFree(base64);
    if (!lido) {
        r.motivo = QStringLiteral("o certificado da assinatura não pode ser lido.");
        return r;
    }
    X509* x509 = lido->x509.get();
    r.certificado = lido->dados;

    // The reference must reach this infNFe and nothing else: only its Id is made an ID, so that an Id
    // repeated elsewhere can never make the signature cover another element than the one posted.
    // An ID the parser has made already (xml:id) must be this one.
    xmlAttrPtr atributoId = xmlHasProp(infNFe, BAD_CAST "Id");
    const std::unique_ptr<xmlChar, void (*)(void*)> id(
        atributoId ? xmlNodeListGetString(doc, atributoId->children, 1) : nullptr, xmlFree);
    const QString idTexto = QString::fromUtf8(reinterpret_cast<const char*>(id.get()));
    xmlAttrPtr existente = id ? xmlGetID(doc, id.get()) : nullptr;
    if (idTexto.isEmpty() || (existente && existente->parent != infNFe)) {
        r.motivo = QStringLiteral("o identificador da nota assinada não é único.");
        return r;
    }

    if (via != ViaAssinatura::SoBiblioteca && confereFormaDoLeiaute(doc, assinatura, infNFe, idTexto, x509)) {
        std::vector<xmlNodePtr> resumos;
        junta(assinatura, "DigestValue", resumos);
        if (resumos.size() == 1) r.digestValue = texto(resumos.front()).trimmed();
        r.situacao = ResultadoAssinatura::Situacao::Valida;
        return r;
    }
    if (via == ViaAssinatura::SoLeiaute) {
        r.motivo = QStringLiteral("a assinatura não confere na forma do leiaute.");
        return r;
    }

    // The general road finds the reference by the ID table; the layout's form reads infNFe itself.
    if (!existente && !xmlAddID(nullptr, doc, id.get(), atributoId)) {
        r.motivo = QStringLiteral("o identificador da nota assinada não é único.");
        return r;
    }

    // No keys manager: the key is the certificate's, set below (a default manager would also read the
    // system's certificate bundle on every document).
    std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> ctx(xmlSecDSigCtxCreate(nullptr),
                                                                   xmlSecDSigCtxDestroy);
    EVP_PKEY* chavePublica = X509_get_pubkey(x509);
    xmlSecKeyDataPtr dados = chavePublica ? xmlSecOpenSSLEvpKeyAdopt(chavePublica) : nullptr;
    if (!dados && chavePublica) EVP_PKEY_free(chavePublica);
    xmlSecKeyPtr chave = dados ? xmlSecKeyCreate() : nullptr;
    if (chave && xmlSecKeySetValue(chave, dados) < 0) {
        xmlSecKeyDestroy(chave);
        chave = nullptr;
    } else if (!chave && dados) {
        xmlSecKeyDataDestroy(dados);
    }
    if (!ctx || !chave) {
        if (chave) xmlSecKeyDestroy(chave);
        r.motivo = QStringLiteral("a chave do certificado da assinatura não pode ser usada.");
        return r;
    }
    ctx->signKey = chave; // the context frees it
    // Only what an NF-e signature uses: no XSLT, no XPath, no outside documents.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    for (xmlSecTransformId t : {xmlSecTransformInclC14NId, xmlSecTransformExclC14NId,
                                xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id})
        xmlSecDSigCtxEnableSignatureTransform(ctx.get(), t);
    for (xmlSecTransformId t : {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId,
                                xmlSecTransformExclC14NId, xmlSecTransformSha1Id, xmlSecTransformSha256Id})
        xmlSecDSigCtxEnableReferenceTransform(ctx.get(), t);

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
    if (!ref || uri != QLatin1Char('#') + idTexto) {
        r.motivo = QStringLiteral("a assinatura não se refere aos dados da nota.");
        return r;
    }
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
