/*
 * Files copies of an invoice's text and XML on disk, named by its access key. MoveArquivoXml takes
 * the folder of the company and month from PastaArquivoXml, tries the export first and falls back
 * to the file the invoice was read from.
 */
#include "common/cnpj.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"
#include "nfe/documento_fiscal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvix::entry {

void DocumentoEntrada::GravaTextoNFE() {
    const QString pasta = common::PastaAplicacao() + QStringLiteral("KTVS");
    QDir().mkpath(pasta);
    const QString origem = common::PastaAplicacao() + QStringLiteral("Texto_Nfe.txt");
    // The key becomes the file name, so a key of the wrong form copies nothing, and neither does a
    // missing source text.
    if (!QFileInfo::exists(origem) || !nfe::FormaDeChave(cdsNota.CHAVE_ACESSO)) return;
    const QString destino = pasta + QStringLiteral("/") + cdsNota.CHAVE_ACESSO + QStringLiteral(".txt");
    // QFile::copy refuses to overwrite, so a copy from an earlier run has to go first.
    QFile::remove(destino);
    QFile::copy(origem, destino);
}

QString DocumentoEntrada::PastaArquivoXml(const QDate& DataEntrada) const {
    return common::ComBarraFinal(m_dm.ConfigSistema.PastaXML) + QStringLiteral("XML_Importados/") +
           common::LimpaCNPJ(CNPJ_EMPRESA_NOTA) + QStringLiteral("/") +
           common::FormatDate(QStringLiteral("mmmyyyy"), DataEntrada).toUpper();
}

void DocumentoEntrada::MoveArquivoXml(const QDate& DataEntrada) {
    const QString pasta = PastaArquivoXml(DataEntrada);
    QDir().mkpath(pasta);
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
