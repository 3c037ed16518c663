/*
 * Signs and verifies bytes and files with Ed25519 through OpenSSL's EVP interface. Keys come in
 * and go out as raw 32-byte arrays; an OpenSSL key object is built for the length of one call and
 * freed by its unique_ptr, so nothing is shared between calls. The file checks are layered:
 * VerificaArquivoAssinado reads the signature file and passes its bytes to VerificaArquivo, which
 * reads the whole file and ends in AssinaturaValida. Failures come back as an empty array or
 * false, while GeraParChaves throws.
 */
#include "service/assinatura.h"

#include "common/arquivos.h"
#include "common/erro.h"

#include <QFileInfo>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tarvix::service {

namespace {

constexpr int TamanhoChave = 32;
constexpr int TamanhoAssinatura = 64;
// DER prefix of an Ed25519 SubjectPublicKeyInfo; the raw key follows it.
const QByteArray PrefixoDer = QByteArray::fromHex("302a300506032b6570032100");

struct LiberaChave {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberaContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Chave = std::unique_ptr<EVP_PKEY, LiberaChave>;
using Contexto = std::unique_ptr<EVP_MD_CTX, LiberaContexto>;

const unsigned char* bytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// OpenSSL takes n as the buffer's capacity and returns the bytes written in it. Anything but a
// full 32-byte key becomes an empty array, which the callers pass on as their own failure.
QByteArray chaveBruta(EVP_PKEY* k, bool privada) {
    QByteArray r(TamanhoChave, '\0');
    size_t n = size_t(r.size());
    const int ok = privada ? EVP_PKEY_get_raw_private_key(k, reinterpret_cast<unsigned char*>(r.data()), &n)
                           : EVP_PKEY_get_raw_public_key(k, reinterpret_cast<unsigned char*>(r.data()), &n);
    return ok == 1 && n == size_t(TamanhoChave) ? r : QByteArray();
}

} // namespace

QByteArray ChavePublicaDe(const QString& texto) {
    // Decoding must abort on errors: by default Qt skips characters outside the base64 alphabet,
    // and a damaged key text could still yield bytes.
    const auto decodificado =
        QByteArray::fromBase64Encoding(texto.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado) return {};
    const QByteArray& b = *decodificado;
    if (b.size() == TamanhoChave) return b;
    // The DER form is the 12-byte prefix plus the key, 44 bytes in all; requiring both the exact
    // size and the prefix rejects keys of other algorithms.
    if (b.size() == PrefixoDer.size() + TamanhoChave && b.startsWith(PrefixoDer))
        return b.mid(PrefixoDer.size());
    return {};
}

QString TextoChave(const QByteArray& chave) {
    return QString::fromLatin1(chave.toBase64());
}

bool AssinaturaValida(const QByteArray& dados, const QByteArray& assinatura, const QByteArray& chavePublica) {
    // The sizes come first because OpenSSL is told to read 32 key bytes from the pointer, whatever
    // the array really holds.
    if (assinatura.size() != TamanhoAssinatura || chavePublica.size() != TamanhoChave) return false;
    Chave k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(chavePublica), TamanhoChave));
    Contexto c(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so the digest argument must stay null and the data goes in one
    // call, without update steps.
    if (!k || !c || EVP_DigestVerifyInit(c.get(), nullptr, nullptr, nullptr, k.get()) != 1) return false;
    // A mismatch gives 0 and other errors may give a negative value, so just 1 counts as a match.
    return EVP_DigestVerify(c.get(), bytes(assinatura), size_t(assinatura.size()), bytes(dados),
                            size_t(dados.size())) == 1;
}

ParChaves GeraParChaves() {
    Chave k(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!k) throw common::Erro(QStringLiteral("Não foi possível gerar o par de chaves Ed25519."));
    return {chaveBruta(k.get(), true), chaveBruta(k.get(), false)};
}

QByteArray Assina(const QByteArray& dados, const QByteArray& chavePrivada) {
    if (chavePrivada.size() != TamanhoChave) return {};
    Chave k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(chavePrivada), TamanhoChave));
    Contexto c(EVP_MD_CTX_new());
    if (!k || !c || EVP_DigestSignInit(c.get(), nullptr, nullptr, nullptr, k.get()) != 1) return {};
    QByteArray r(TamanhoAssinatura, '\0');
    size_t n = size_t(r.size());
    if (EVP_DigestSign(c.get(), reinterpret_cast<unsigned char*>(r.data()), &n, bytes(dados),
                       size_t(dados.size())) != 1 ||
        n != size_t(TamanhoAssinatura))
        return {};
    return r;
}

QByteArray ChavePublicaDaPrivada(const QByteArray& chavePrivada) {
    if (chavePrivada.size() != TamanhoChave) return {};
    Chave k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(chavePrivada), TamanhoChave));
    return k ? chaveBruta(k.get(), false) : QByteArray();
}

QByteArray ChavePrivadaDePem(const QByteArray& pem) {
    // The BIO reads the caller's buffer in place, without a copy, so `pem` has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  &BIO_free);
    if (!bio) return {};
    Chave k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A PEM file with an RSA or EC key parses just as well, hence the type test before the raw
    // bytes are taken.
    if (!k || EVP_PKEY_get_base_id(k.get()) != EVP_PKEY_ED25519) return {};
    return chaveBruta(k.get(), true);
}

bool VerificaArquivo(const QString& arquivo, const QByteArray& assinatura, const QByteArray& chavePublica,
                     QString* motivo) {
    const QString nome = QFileInfo(arquivo).fileName();
    auto falha = [&](const QString& texto) {
        if (motivo) *motivo = texto;
        return false;
    };
    if (motivo) motivo->clear();
    // AssinaturaValida would also refuse this key, but the user would then read that the signature
    // does not match instead of that the setting is wrong.
    if (chavePublica.size() != TamanhoChave)
        return falha(
            QStringLiteral("a chave pública de atualização configurada não é uma chave Ed25519 válida"));
    if (assinatura.isEmpty()) return falha(QStringLiteral("a assinatura de %1 não foi publicada").arg(nome));
    try {
        const QByteArray dados = common::LeArquivoRegular(arquivo, TamanhoMaximoAssinado);
        if (!AssinaturaValida(dados, assinatura, chavePublica))
            return falha(QStringLiteral("a assinatura de %1 não confere").arg(nome));
    } catch (const common::Erro& e) {
        return falha(e.texto());
    }
    return true;
}

bool VerificaArquivoAssinado(const QString& arquivo, const QString& arquivoAssinatura,
                             const QByteArray& chavePublica, QString* motivo) {
    // A signature file that does not exist leaves this empty, and VerificaArquivo then reports it
    // as not published; a file that exists but cannot be read ends here with the read error.
    QByteArray assinatura;
    try {
        if (QFileInfo(arquivoAssinatura).isFile())
            assinatura = common::LeArquivoRegular(arquivoAssinatura, 4096);
    } catch (const common::Erro& e) {
        if (motivo) *motivo = e.texto();
        return false;
    }
    return VerificaArquivo(arquivo, assinatura, chavePublica, motivo);
}

} // namespace tarvix::service
