#include "common/cnpj.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"
#include "nfe/documento_fiscal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

namespace tarvix::entry {

void DocumentoEntrada::GravaTextoNFE() {
    const QString pasta = m_dm.Aplicacao.PastaPrograma + QStringLiteral("KTVS");
    QDir().mkpath(pasta);
    const QString origem = m_dm.Aplicacao.PastaPrograma + QStringLiteral("Texto_Nfe.txt");
    if (!QFileInfo::exists(origem) || !nfe::FormaDeChave(cdsNota.CHAVE_ACESSO)) return;
    const QString destino = pasta + QStringLiteral("/") + cdsNota.CHAVE_ACESSO + QStringLiteral(".txt");
    QFile::remove(destino);
    QFile::copy(origem, destino);
}

QString DocumentoEntrada::PastaArquivoXml(const QDate& DataEntrada) const {
    return common::ComBarraFinal(m_dm.ConfigSistema.PastaXML) + QStringLiteral("XML_Importados/") +
           common::LimpaCNPJ(CNPJ_EMPRESA_NOTA) + QStringLiteral("/") +
           common::FormatDate(QStringLiteral("mmmyyyy"), DataEntrada).toUpper();
}

namespace {
// The text in the encoding its declaration names, so that the filed file reads as the document it is.
QByteArray codificado(const QString& xml) {
    static const QRegularExpression declaracao(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = declaracao.match(xml);
    if (m.hasMatch()) {
        QStringEncoder e(m.captured(1).toLatin1().constData());
        if (e.isValid()) {
            const QByteArray r = e.encode(xml);
            if (!e.hasError()) return r;
        }
    }
    return xml.toUtf8();
}
} // namespace

void DocumentoEntrada::MoveArquivoXml(const QDate& DataEntrada) {
    const QString pasta = PastaArquivoXml(DataEntrada);
    QDir().mkpath(pasta);
    // What was checked and posted is what is filed: neither the NF-e database's text for the key nor the
    // file as it lies now may have other content.
    if (!XmlConferido.isEmpty() && nfe::FormaDeChave(cdsNota.CHAVE_ACESSO)) {
        QSaveFile f(pasta + QStringLiteral("/") + cdsNota.CHAVE_ACESSO + QStringLiteral(".xml"));
        if (!f.open(QIODevice::WriteOnly) || f.write(codificado(XmlConferido)) < 0 || !f.commit())
            throw common::Erro(QStringLiteral("Não foi possível gravar %1.").arg(f.fileName()),
                               f.errorString());
        return;
    }
    if (!m_dm.ExportarXML(pasta, cdsNota.CHAVE_ACESSO).isEmpty()) return;
    // An invoice read from a file is not in the NF-e database: file the file itself, so that every
    // posted entry keeps its XML.
    const QString& arquivo = ArquivoEncontrado;
    if (arquivo.isEmpty() || !QFileInfo(arquivo).isFile() || !nfe::FormaDeChave(cdsNota.CHAVE_ACESSO)) return;
    const QString destino = pasta + QStringLiteral("/") + cdsNota.CHAVE_ACESSO + QStringLiteral(".xml");
    QFile::remove(destino);
    QFile::copy(arquivo, destino);
}

} // namespace tarvix::entry
