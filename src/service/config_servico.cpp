/*
 * Loads the service settings from the installation file into a TConfigServico and derives from
 * them the command addresses, update key, consultation page and fallback password. LeConfigServico
 * fills the structure once; the other functions work from that structure and do not read the INI
 * again. Only SenhaServicoPadrao looks further, at the environment and at a separate password
 * file.
 */
#include "service/config_servico.h"

#include "common/ini.h"
#include "service/assinatura.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tarvix::service {

namespace {
// Strips every trailing slash, so "srv//" and "srv" give the same command base.
QString semBarraFinal(QString s) {
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}
} // namespace

QString TConfigServico::BaseJson() const {
    return semBarraFinal(UrlServico) + QStringLiteral("/getdadosjson/");
}
QString TConfigServico::BaseFuncao() const {
    return semBarraFinal(UrlServico) + QStringLiteral("/getdadosfuncao/");
}

TConfigServico LeConfigServico(const QString& pasta) {
    const QString arquivo = common::ComBarraFinal(pasta) + ArquivoInstalacao;
    auto le = [&](const char* chave) {
        return common::LeValorIni(arquivo, SecaoServico, QString::fromLatin1(chave), QString());
    };
    TConfigServico c;
    // Kept so that a relative SenhaServicoArquivo resolves against this folder and not the working
    // directory.
    c.PastaPrograma = common::ComBarraFinal(pasta);
    c.UrlServico = le("UrlServico");
    c.UrlAtualizacao = le("UrlAtualizacao");
    c.UsuarioPadrao = le("UsuarioPadrao");
    c.SenhaServicoArquivo = le("SenhaServicoArquivo");
    c.HostOverride = le("HostOverride");
    c.ChaveAtualizacao = le("ChaveAtualizacao");
    c.PaginaConsultaNFe = le("PaginaConsultaNFe");
    return c;
}

QByteArray ChavePublicaAtualizacao(const TConfigServico& config) {
    return ChavePublicaDe(config.ChaveAtualizacao.isEmpty() ? ChaveAtualizacaoPadrao
                                                            : config.ChaveAtualizacao);
}

QString PaginaConsultaNFe(const TConfigServico& config) {
    return config.PaginaConsultaNFe.isEmpty() ? PaginaConsultaNFePadrao : config.PaginaConsultaNFe;
}

QString SenhaServicoPadrao(const TConfigServico& config, QString* problema) {
    auto falha = [&](const QString& texto) {
        if (problema) *problema = texto;
        return QString();
    };
    // Cleared first, so text from an earlier call is not taken for a failure of this one. With
    // neither variable nor file configured the result is empty and no problem is reported.
    if (problema) problema->clear();
    const QByteArray ambiente = qgetenv(VariavelSenhaServico);
    if (!ambiente.isEmpty()) return QString::fromUtf8(ambiente);
    if (config.SenhaServicoArquivo.isEmpty()) return {};
    QString caminho = config.SenhaServicoArquivo;
    if (QFileInfo(caminho).isRelative() && !config.PastaPrograma.isEmpty())
        caminho = common::ComBarraFinal(config.PastaPrograma) + caminho;
    const QFileInfo info(caminho);
    if (!info.isFile())
        return falha(QStringLiteral("Arquivo de senha do serviço não encontrado: %1").arg(caminho));
#ifdef Q_OS_UNIX
    // Group or other read or write bits refuse the file: 640 fails, 600 passes.
    const auto abertas =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (info.permissions() & abertas)
        return falha(QStringLiteral("Arquivo de senha do serviço recusado: outros usuários podem lê-lo (%1). "
                                    "Use permissão 600.")
                         .arg(caminho));
    // The permission bits do not say who the owner is, so the file must also belong to the
    // effective user of the process.
    if (info.ownerId() != uint(::geteuid()))
        return falha(QStringLiteral("Arquivo de senha do serviço recusado: pertence a outro usuário (%1).")
                         .arg(caminho));
#endif
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return falha(QStringLiteral("Arquivo de senha do serviço ilegível: %1").arg(caminho));
    QString texto = QString::fromUtf8(f.readLine());
    // readLine keeps the line end; LF and CRLF both go, while spaces stay part of the password.
    while (texto.endsWith(QLatin1Char('\n')) || texto.endsWith(QLatin1Char('\r')))
        texto.chop(1);
    return texto;
}

} // namespace tarvix::service
