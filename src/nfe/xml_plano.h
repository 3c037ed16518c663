#pragma once

#include "nfe/mem_ini.h"

#include <QByteArray>
#include <QString>
#include <libxml/tree.h>
#include <vector>

namespace tarvix::nfe {

// Result of the flattening walk of one XML document.
struct DocumentoPlano {
    std::vector<LinhaPlana> linhas;
    int iQtdeProd = 0;
    std::vector<DuplicataLida> duplicatas;
    ReformaLida reforma;    // the tax reform's groups of each item (det) and of the totals
    QString raiz;           // name of the document element
    bool temInfNFe = false; // an infNFe group was met
    QString idInfNFe;       // Id attribute of infNFe ("NFe" + access key)

    QStringList Texto() const;
};

// Deepest nesting of elements read, the document element counting as level 1. An NF-e goes about 10
// levels deep (nfeProc/NFe/infNFe/det/imposto/IBSCBS/gIBSCBS/gIBSUF/gDif/pDif); deeper documents are
// refused before anything walks them.
constexpr int NiveisMaximosXml = 64;
// The refusal of such a document, at the line and column of the element that went too deep.
QString MensagemNiveisExcedidos(const QString& origem, qint64 linha, qint64 coluna);

// Flattens an XML document into sections and keys. Throws common::ErroLeitura naming the origin,
// line and column when the text is not well-formed, is empty, carries a DTD or nests deeper than
// NiveisMaximosXml.
// With nfeAvulsaComoProc a document whose element is a bare NFe is walked as if it sat inside an
// nfeProc (depths start at 1), so that its groups land in the same sections as an authorised one.
DocumentoPlano AchataXml(const QByteArray& xml, const QString& origem, bool nfeAvulsaComoProc = false);
DocumentoPlano AchataXml(const QString& xml, const QString& origem, bool nfeAvulsaComoProc = false);
// The same through Qt's stream reader alone: the road AchataXml takes for a document libxml2 does not find
// plainly well-formed (its messages name the line and column). Both roads give the same result.
DocumentoPlano AchataXmlLeitorDeFluxo(const QByteArray& xml, const QString& origem,
                                      bool nfeAvulsaComoProc = false);

// Flattens the signed part of an authorised NF-e, already parsed: `infNFe` as it sits inside nfeProc/NFe,
// then `infProt` (may be null) under "DadosNFE". Values are what the signature covers: text and CDATA
// joined, comments and processing instructions left out. Nothing outside these two elements is read.
DocumentoPlano AchataAssinado(const xmlNode* infNFe, const xmlNode* infProt);

} // namespace tarvix::nfe
