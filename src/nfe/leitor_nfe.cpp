/*
 * Turns an NF-e XML, given as a file, a text or a pair of verified elements, into a filled TNFe.
 * AchataXml or AchataAssinado flattens the document, carregaIni hands the lines and the side data
 * to a TMemIniFile, and CarregaXmlFromIni fills the model from it. completaChave has to come after
 * that load, because the load overwrites Chave, even with an empty text.
 */
#include "nfe/leitor_nfe.h"

#include "common/arquivos.h"
#include "common/erro.h"
#include "nfe/conferencia_confianca.h"
#include "nfe/xml_plano.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace tarvix::nfe {

using common::ErroLeitura;

namespace {
void exigeNFe(const DocumentoPlano& doc, const QString& origem) {
    const bool raizOk = doc.raiz == QLatin1String("nfeProc") || doc.raiz == QLatin1String("NFe");
    if (!raizOk || !doc.temInfNFe)
        throw ErroLeitura(
            QStringLiteral("%1: o documento não é uma NF-e (elemento raiz \"%2\").").arg(origem, doc.raiz));
}

// A document without protocol has no chNFe; its key is in the Id of infNFe.
void completaChave(const DocumentoPlano& doc, TNFe& nfe) {
    if (!nfe.Chave.isEmpty()) return;
    // The Id is "NFe" followed by the 44 characters of the key, 47 in all; an Id of another shape
    // leaves Chave empty.
    const QString id = doc.idInfNFe.trimmed();
    if (id.size() == 47 && id.startsWith(QLatin1String("NFe"))) nfe.Chave = id.mid(3);
}

void carregaIni(DocumentoPlano& doc, TMemIniFile& ini) {
    // The lines are copied, but the two side lists are moved out of doc, so doc must not be read
    // for them after this call.
    ini.Carrega(doc.linhas);
    ini.Duplicatas = std::move(doc.duplicatas);
    ini.Reforma = std::move(doc.reforma);
}

// Text of the document as the reader decoded it (declared encoding, BOM).
QString decodificaDocumento(const QByteArray& bytes) {
    QByteArray b = bytes;
    // With no expected first character given, this call knows an encoding only by its byte order
    // mark; a document without one goes on to the declaration.
    auto enc = QStringConverter::encodingForData(b);
    if (!enc) {
        // Look at the declaration for ISO-8859-1 / Latin-1.
        const QByteArray cab = b.left(200).toLower();
        if (cab.contains("iso-8859-1") || cab.contains("latin1") || cab.contains("windows-1252"))
            enc = QStringConverter::Latin1;
        else
            enc = QStringConverter::Utf8;
    }
    QStringDecoder dec(*enc);
    QString s = dec.decode(b);
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    return s;
}
} // namespace

QByteArray LeArquivoXml(const QString& arquivo) {
    return common::LeArquivoRegular(arquivo, TamanhoMaximoXml);
}

QString XmlToIni(const QString& Arquivo, TMemIniFile& FileIni, int& iQtdeProd) {
    // Read once and used twice, so the flattened form and the returned text come from the same
    // bytes.
    const QByteArray bytes = LeArquivoXml(Arquivo);
    DocumentoPlano doc = AchataXml(bytes, QFileInfo(Arquivo).fileName());
    iQtdeProd = doc.iQtdeProd;
    carregaIni(doc, FileIni);
    return decodificaDocumento(bytes);
}

QString XmlToIniTexto(const QString& sXml, TMemIniFile& FileIni, int& iQtdeProd, const QString& origem) {
    DocumentoPlano doc = AchataXml(sXml, origem.isEmpty() ? QStringLiteral("XML") : origem);
    iQtdeProd = doc.iQtdeProd;
    carregaIni(doc, FileIni);
    return {};
}

bool CarregaArquivoXML(const QString& sFile, TNFe& Nfe, const OpcoesLeitura& opcoes) {
    // Only a missing file gives false; one that exists but cannot be read makes LeArquivoXml
    // throw.
    if (!QFileInfo::exists(sFile)) return false;
    const QByteArray bytes = LeArquivoXml(sFile);
    const QString origem = QFileInfo(sFile).fileName();
    DocumentoPlano doc = AchataXml(bytes, origem, opcoes.nfeAvulsaComoProc);
    // Checked before Nfe is touched, so a refused document leaves the caller's model as it was.
    if (opcoes.exigeNFe) exigeNFe(doc, origem);
    TMemIniFile ini(opcoes.copiaIni);
    const int qtde = doc.iQtdeProd;
    carregaIni(doc, ini);
    Nfe.TextoXml = decodificaDocumento(bytes);
    // A copy that cannot be written throws here, and the fields of the model are then not loaded.
    if (!opcoes.copiaIni.isEmpty()) ini.UpdateFile();
    Nfe.CarregaXmlFromIni(ini, qtde);
    completaChave(doc, Nfe);
    return true;
}

void CarregaTextXML(const QString& sXml, TNFe& Nfe, const OpcoesLeitura& opcoes) {
    const QString origem = QStringLiteral("XML");
    DocumentoPlano doc = AchataXml(sXml, origem, opcoes.nfeAvulsaComoProc);
    if (opcoes.exigeNFe) exigeNFe(doc, origem);
    TMemIniFile ini(opcoes.copiaIni);
    const int qtde = doc.iQtdeProd;
    carregaIni(doc, ini);
    Nfe.TextoXml = sXml; // what the trust check and the DANFE read
    if (!opcoes.copiaIni.isEmpty()) ini.UpdateFile();
    Nfe.CarregaXmlFromIni(ini, qtde);
    completaChave(doc, Nfe);
}

void CarregaNotaConferida(const DocumentoConferido& documento, TNFe& Nfe) {
    DocumentoPlano doc = AchataAssinado(documento.infNFe(), documento.infProt());
    TMemIniFile ini{QString()};
    const int qtde = doc.iQtdeProd;
    carregaIni(doc, ini);
    Nfe.CarregaXmlFromIni(ini, qtde);
    completaChave(doc, Nfe);
}

QStringList LinhasPlanasArquivo(const QString& arquivo) {
    return AchataXml(LeArquivoXml(arquivo), QFileInfo(arquivo).fileName(), true).Texto();
}

} // namespace tarvix::nfe
