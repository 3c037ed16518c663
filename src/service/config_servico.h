#pragma once

#include <QString>

namespace tarvix::service {

// Installation file beside the program; the service settings live in its section "SERVICO".
inline const QString ArquivoInstalacao = QStringLiteral("VortaCon.ini");
inline const QString SecaoServico = QStringLiteral("SERVICO");
// Environment variable that may carry the fallback service password.
inline constexpr const char* VariavelSenhaServico = "TARVIX_SENHA_SERVICO";

struct TConfigServico {
    QString UrlServico;          // vendor service base; "/getdadosjson/" and "/getdadosfuncao/" go under it
    QString UrlAtualizacao;      // update server base
    QString UsuarioPadrao;       // fallback user when the service hands out no credentials
    QString SenhaServicoArquivo; // file holding the fallback password (readable by its owner only)
    QString HostOverride;        // replaces the fiscal server host the service hands out
    QString ChaveAtualizacao;    // Ed25519 public key the update files must be signed with; empty: ours
    QString PaginaConsultaNFe;   // the national portal's public consultation page; empty: the default
    QString PastaPrograma;       // the program folder the settings were read from (relative files lie there)

    // "<UrlServico>/getdadosjson/" and "<UrlServico>/getdadosfuncao/".
    QString BaseJson() const;
    QString BaseFuncao() const;
};

// The national NF-e portal's public key consultation (summary of one invoice).
inline const QString PaginaConsultaNFePadrao =
    QStringLiteral("https://www.nfe.fazenda.gov.br/portal/"
                   "consultaRecaptcha.aspx?tipoConsulta=resumo&tipoConteudo=7PhJ+gAVw2g=");

// The public key update files are checked with: the installation's setting, else ours. A setting that is
// not a key gives an empty key, which verifies nothing (never a silent fall back to ours).
QByteArray ChavePublicaAtualizacao(const TConfigServico& config);
// The consultation page of the installation, else the default.
QString PaginaConsultaNFe(const TConfigServico& config);

// Reads section SERVICO of VortaCon.ini in the program folder `pasta`; a missing file gives empty settings.
TConfigServico LeConfigServico(const QString& pasta);

// The fallback password: the environment variable when set, else the first line of the file named by
// SenhaServicoArquivo (relative names are under config.PastaPrograma) when only its owner may read it.
// Never throws; a refused or unreadable file gives an empty text and `problema` says why (without the
// secret).
QString SenhaServicoPadrao(const TConfigServico& config, QString* problema = nullptr);

} // namespace tarvix::service
