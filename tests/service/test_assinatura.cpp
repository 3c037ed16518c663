/*
 * Checks Ed25519 signatures of update packages against the openssl command line, and the refusal
 * of unusable keys. The text in ChaveAtualizacao goes through ChavePublicaAtualizacao(), which
 * gives 32 raw bytes or nothing, and that result goes to the verifying functions, which return
 * false with a reason in `motivo`. The first test takes its key pair from openssl, the second from
 * GeraParChaves().
 */
#include "service/assinatura.h"
#include "service/config_servico.h"

#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// Runs openssl in `pasta`; false when it is missing or fails.
bool openssl(const QString& pasta, const QStringList& args, QByteArray* saida = nullptr) {
    const QString programa = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (programa.isEmpty()) return false;
    QProcess p;
    p.setWorkingDirectory(pasta);
    p.start(programa, args);
    // The exit code means something only after a normal exit, so a crash and a timeout are ruled
    // out before it is read.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (saida) *saida = p.readAllStandardOutput();
    return true;
}

} // namespace

// The publishing recipe of the README: a key made, a package signed and the public key written down with the
// openssl command line; the program must accept exactly that.
TEST(Assinatura, ArquivoAssinadoPeloOpensslConfereComAChaveDaConfiguracao) {
    teste::PastaPrograma pasta;
    pasta.escreve(QStringLiteral("Pelunor.pak"), QByteArray(100000, 'p') + "fim");
    QByteArray pem;
    // The first openssl call decides whether the test can run: a missing program, or one that
    // cannot make an Ed25519 key, skips it. After that, a failing call is a test failure.
    if (!openssl(pasta.caminho(),
                 {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ED25519"),
                  QStringLiteral("-out"), QStringLiteral("chave.pem")}))
        GTEST_SKIP() << "openssl ausente";
    // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
    ASSERT_TRUE(
        openssl(pasta.caminho(),
                {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                 QStringLiteral("-inkey"), QStringLiteral("chave.pem"), QStringLiteral("-in"),
                 QStringLiteral("Pelunor.pak"), QStringLiteral("-out"), QStringLiteral("Pelunor.pak.sig")}));
    ASSERT_TRUE(openssl(pasta.caminho(),
                        {QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("chave.pem"),
                         QStringLiteral("-pubout")},
                        &pem));
    // The line between the PEM markers, as the setting takes it.
    const QString linha = QString::fromLatin1(pem).split(QLatin1Char('\n')).value(1);
    service::TConfigServico c;
    c.ChaveAtualizacao = linha;
    const QByteArray chave = service::ChavePublicaAtualizacao(c);
    // The PEM line decodes to 44 bytes, a 12-byte DER header and the 32 of the key, so the header
    // has to be gone by now.
    ASSERT_EQ(chave.size(), 32) << linha.toStdString();

    QFile f(pasta.arquivo(QStringLiteral("chave.pem")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(service::ChavePublicaDaPrivada(service::ChavePrivadaDePem(f.readAll())), chave);
    // The raw 32 bytes in base64 name the same key.
    c.ChaveAtualizacao = service::TextoChave(chave);
    EXPECT_EQ(service::ChavePublicaAtualizacao(c), chave);

    const QString pak = pasta.arquivo(QStringLiteral("Pelunor.pak"));
    QString motivo;
    EXPECT_TRUE(service::VerificaArquivoAssinado(pak, pak + QStringLiteral(".sig"), chave, &motivo))
        << motivo.toStdString();
    // One byte changed, another key, no signature file: refused, each with its reason.
    pasta.escreve(QStringLiteral("Pelunor.pak"), QByteArray(100000, 'p') + "fiM");
    // "fiM" has the length of "fim", so the size cannot give the change away; only the signature
    // can.
    EXPECT_FALSE(service::VerificaArquivoAssinado(pak, pak + QStringLiteral(".sig"), chave, &motivo));
    EXPECT_EQ(motivo, QStringLiteral("a assinatura de Pelunor.pak não confere"));
    // Puts the signed content back, so that the next two refusals come from the wrong key and the
    // absent signature file.
    pasta.escreve(QStringLiteral("Pelunor.pak"), QByteArray(100000, 'p') + "fim");
    EXPECT_FALSE(service::VerificaArquivoAssinado(pak, pak + QStringLiteral(".sig"),
                                                  service::GeraParChaves().publica, &motivo));
    EXPECT_FALSE(service::VerificaArquivoAssinado(pak, pak + QStringLiteral(".nada"), chave, &motivo));
    EXPECT_EQ(motivo, QStringLiteral("a assinatura de Pelunor.pak não foi publicada"));
}

TEST(Assinatura, ChaveDaConfiguracaoQueNaoEChaveNaoVerificaNada) {
    // The wrong lengths are made from a good key: 31 bytes and 33. The DER case has 12 + 32 = 44
    // bytes, as long as the accepted form, so its length alone does not betray it.
    const service::ParChaves par = service::GeraParChaves();
    struct Caso {
        const char* nome;
        QString texto;
    } casos[] = {
        {"base64 inválido", QStringLiteral("não é base64!")},
        {"curta", QString::fromLatin1(par.publica.left(31).toBase64())},
        {"longa", QString::fromLatin1((par.publica + "x").toBase64())},
        {"DER de outro algoritmo",
         QString::fromLatin1((QByteArray::fromHex("302a300506032b6571032100") + par.publica).toBase64())},
    };
    teste::PastaPrograma pasta;
    pasta.escreve(QStringLiteral("a.bin"), "dados");
    // File and signature belong together, which leaves the key as the only reason to refuse.
    const QByteArray sig = service::Assina("dados", par.privada);
    for (const Caso& k : casos) {
        service::TConfigServico c;
        c.ChaveAtualizacao = k.texto;
        const QByteArray chave = service::ChavePublicaAtualizacao(c);
        // A malformed setting must come out empty. Falling back to the publisher's key, as the
        // empty setting does below, would hide the mistake.
        EXPECT_TRUE(chave.isEmpty()) << k.nome;
        QString motivo;
        EXPECT_FALSE(service::VerificaArquivo(pasta.arquivo(QStringLiteral("a.bin")), sig, chave, &motivo))
            << k.nome;
        EXPECT_TRUE(motivo.contains(QStringLiteral("não é uma chave Ed25519 válida"))) << k.nome;
    }
    // Empty setting: the publisher's key.
    EXPECT_EQ(service::ChavePublicaAtualizacao({}), service::ChavePublicaDe(service::ChaveAtualizacaoPadrao));
    EXPECT_EQ(service::ChavePublicaAtualizacao({}).size(), 32);
}
