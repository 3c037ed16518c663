#include "common/config_sistema.h"

#include "common/arquivos.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvix::common {

void InicializaAplicacao(TAplicacao& a, const QString& pastaPrograma) {
    a.PastaPrograma = PastaProgramaDe(pastaPrograma);
    a.Appname = QStringLiteral("Tarvix NF-e");
    a.SiglaApp = QStringLiteral("KTV");
    a.LogExtenso = false;
    a.Weblog = false;
    a.AgentUser = a.Appname + QStringLiteral(" - ") + DigitosVersao();
    a.VerApp = VersaoAppNumero();
    a.MovimentaEstoque = true;
}

QString PastaDocumentosUsuario() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString PastaDownloadDeDocumentos(const QString& documentos, bool minusculas) {
    QString p = documentos;
    // The lower-case branch changes the whole path; the other keeps its case and swaps each
    // spelling separately, so "/home/u/Documents" gives "/home/u/Downloads/". A path with neither
    // word only gains the closing separator.
    if (minusculas) {
        p = p.toLower().replace(QStringLiteral("documents"), QStringLiteral("downloads"));
    } else {
        p.replace(QStringLiteral("Documents"), QStringLiteral("Downloads"));
        p.replace(QStringLiteral("documents"), QStringLiteral("downloads"));
    }
    // The separator is taken from the path itself: one backslash anywhere makes the closing one a
    // backslash.
    const QChar barra = p.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    if (!p.endsWith(barra)) p += barra;
    return p;
}

void CarregaConfiguracao(TConfigSistema& c, const QString& pastaPrograma, const QString& pastaDocumentos) {
    const QString programa = ComBarraFinal(pastaPrograma);
    const QString ini = programa + ArquivoConfiguracao;
    const QString padrao = programa + QStringLiteral("XMLs/");
    auto le = [&](const QString& secao, const QString& chave, const QString& def) {
        return LeValorIni(ini, secao, chave, def);
    };
    c.PastaXML = le(QStringLiteral("CONFIG"), QStringLiteral("PastaXML"), padrao);
    c.PastaDownload = le(QStringLiteral("CONFIG"), QStringLiteral("PastaDownload"), padrao);
    c.NaoAtualizarProduto =
        FlagSim(le(QStringLiteral("CONFIG"), QStringLiteral("NaoAtualizarProduto"), QStringLiteral("Nao")));
    c.CR_Serie = le(QStringLiteral("CER"), QStringLiteral("Serie"), QString());
    c.CR_Nome = le(QStringLiteral("CER"), QStringLiteral("Nome"), QString());
    c.CR_Doc = le(QStringLiteral("CER"), QStringLiteral("Doc"), QString());
    c.CR_UF = le(QStringLiteral("CER"), QStringLiteral("UF"), QString());
    c.NomeArquivoChaveNF =
        FlagSim(le(QStringLiteral("CONFIG"), QStringLiteral("NomeArquivoChaveNF"), QStringLiteral("Nao")));
    c.RecarregaNotas =
        FlagSim(le(QStringLiteral("CONFIG"), QStringLiteral("RecarregaNotas"), QStringLiteral("Nao")));
    c.NotificaVersao =
        FlagSim(le(QStringLiteral("CONFIG"), QStringLiteral("NotificaVersao"), QStringLiteral("Sim")));
    c.RealizaDistribuicao =
        FlagSim(le(QStringLiteral("CONFIG"), QStringLiteral("RealizaDistribuicao"), QStringLiteral("Nao")));
    c.ExigeAssinatura =
        FlagSim(le(QStringLiteral("CONFIG"), QStringLiteral("ExigeAssinatura"), QStringLiteral("Sim")));
    c.PermiteHomologacao =
        FlagSim(le(QStringLiteral("CONFIG"), QStringLiteral("PermiteHomologacao"), QStringLiteral("Nao")));
    // A relative folder lies beside the program, like the settings file.
    c.PastaCertificadosConfiaveis =
        le(QStringLiteral("CONFIG"), QStringLiteral("PastaCertificadosConfiaveis"), QString()).trimmed();
    if (!c.PastaCertificadosConfiaveis.isEmpty() && QDir::isRelativePath(c.PastaCertificadosConfiaveis))
        c.PastaCertificadosConfiaveis = programa + c.PastaCertificadosConfiaveis;
    c.Sistema = QStringLiteral("VORTA");
#ifdef Q_OS_WIN
    c.PastaDownloadBrowse = PastaDownloadDeDocumentos(QDir::toNativeSeparators(pastaDocumentos), true);
#else
    c.PastaDownloadBrowse = PastaDownloadDeDocumentos(pastaDocumentos, false);
#endif
    c.PastaXML = ComBarraFinal(c.PastaXML);
    c.PastaDownload = ComBarraFinal(c.PastaDownload);
    c.PastaDownloadBrowse = ComBarraFinal(c.PastaDownloadBrowse);
    if (!QFileInfo(c.PastaXML).isDir()) {
        c.PastaXML = padrao;
        QDir().mkdir(padrao); // one level; a failure is ignored
    }
}

void RegistraLog(const TAplicacao& a, const QString& texto, int nivel) {
    if (nivel == 0 || a.LogExtenso) GravaLogArquivo(a.PastaPrograma, texto);
    if (a.Weblog && a.GravaLogWeb) a.GravaLogWeb(texto);
}

void RegistraFalha(const TAplicacao& a, const QString& onde, const std::exception& e) {
    QString texto = onde + QStringLiteral(": ") + TextoErro(e);
    if (const auto* erro = dynamic_cast<const Erro*>(&e); erro && !erro->detalhe().isEmpty())
        texto += QLatin1Char(' ') + erro->detalhe();
    RegistraLog(a, texto, 0);
}

} // namespace tarvix::common
