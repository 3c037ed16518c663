#pragma once

#include <QByteArray>
#include <QString>

namespace tarvix::service {

// Ed25519 public key of the update publisher (base64 of its 32 bytes); an installation may name another in
// VortaCon.ini, [SERVICO] ChaveAtualizacao.
inline const QString ChaveAtualizacaoPadrao = QStringLiteral("dT2kE5YzFJIrVEuX/M7TAcK1OyyLiBbHiTQpOUnu0Yk=");

// The 32 bytes of a public key written as base64 of the raw key or of its DER form (the line that
// "openssl pkey -pubout" prints between the PEM markers). Empty when the text is neither.
QByteArray ChavePublicaDe(const QString& texto);
// Base64 of the raw key, as the setting holds it.
QString TextoChave(const QByteArray& chave);

// True when `assinatura` (64 bytes) is the Ed25519 signature of `dados` under `chavePublica` (32 bytes).
// Signatures are over the file's bytes, as "openssl pkeyutl -sign -rawin" makes them.
bool AssinaturaValida(const QByteArray& dados, const QByteArray& assinatura, const QByteArray& chavePublica);

// The publishing side (simulator, tests, packaging): a fresh key pair and a signature.
struct ParChaves {
    QByteArray privada; // 32 bytes
    QByteArray publica; // 32 bytes
};
ParChaves GeraParChaves();
// Empty when the key is not a 32-byte private key.
QByteArray Assina(const QByteArray& dados, const QByteArray& chavePrivada);
// The public half of a private key; empty when it is not one.
QByteArray ChavePublicaDaPrivada(const QByteArray& chavePrivada);
// The private key from a PEM file ("openssl genpkey -algorithm ED25519"); empty when unreadable.
QByteArray ChavePrivadaDePem(const QByteArray& pem);

// Largest file whose signature is checked (it is read whole): far above any installation package.
constexpr qint64 TamanhoMaximoAssinado = 1024ll * 1024 * 1024;

// Checks a file against its signature (an empty one was never published). False with `motivo` (Portuguese,
// names the file) when the signature is missing or does not match, the file cannot be read or the key is not
// a key.
bool VerificaArquivo(const QString& arquivo, const QByteArray& assinatura, const QByteArray& chavePublica,
                     QString* motivo = nullptr);
// Checks a file against its detached signature file. False with `motivo` (Portuguese, names the file) when
// the signature is missing, unreadable or does not match, or the key is not a key.
bool VerificaArquivoAssinado(const QString& arquivo, const QString& arquivoAssinatura,
                             const QByteArray& chavePublica, QString* motivo = nullptr);

} // namespace tarvix::service
