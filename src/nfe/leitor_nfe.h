#pragma once

#include "nfe/mem_ini.h"
#include "nfe/nfe_model.h"

#include <QString>

namespace tarvix::nfe {

// Flattens an XML file into FileIni. Returns the document text (decoded) and sets the item count.
QString XmlToIni(const QString& Arquivo, TMemIniFile& FileIni, int& iQtdeProd);
// The same from XML text held in the database; returns an empty text (the caller holds the text).
QString XmlToIniTexto(const QString& sXml, TMemIniFile& FileIni, int& iQtdeProd, const QString& origem = {});

struct OpcoesLeitura {
    // Refuse documents that are not NF-e (no nfeProc/NFe with infNFe).
    bool exigeNFe = true;
    // Walk a bare NFe (not yet inside nfeProc) as an authorised one; otherwise it reads almost empty.
    bool nfeAvulsaComoProc = true;
    // Where the flattened copy for inspection goes ("Nfexml.txt" in the program); empty: none.
    QString copiaIni;
};

// File pipeline: fills Nfe from the file; false when the file does not exist (nothing reported).
// Throws common::ErroLeitura for unreadable input.
bool CarregaArquivoXML(const QString& sFile, TNFe& Nfe, const OpcoesLeitura& opcoes = {});
// Text pipeline.
void CarregaTextXML(const QString& sXml, TNFe& Nfe, const OpcoesLeitura& opcoes = {});

class DocumentoConferido;
// The model of the elements the trust check verified (infNFe and its protocol), read as the signature
// covers them; nothing else of the file reaches it. TextoXml is left as it is.
void CarregaNotaConferida(const DocumentoConferido& documento, TNFe& Nfe);

// Flattened lines of a file (for inspection, "tarvix ler --ini").
QStringList LinhasPlanasArquivo(const QString& arquivo);

// Largest XML file read. Real NF-e stay under 1 MB (at most 990 items); this leaves room for invoices of
// tens of thousands of items while keeping a device or a runaway file from eating the memory.
constexpr qint64 TamanhoMaximoXml = 50ll * 1024 * 1024;

// Reads an XML file: a regular file of at most TamanhoMaximoXml bytes. Throws common::ErroLeitura when it
// cannot be opened, is not a regular file (device, pipe, folder) or is larger.
QByteArray LeArquivoXml(const QString& arquivo);

} // namespace tarvix::nfe
