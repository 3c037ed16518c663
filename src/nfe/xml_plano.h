#pragma once

#include "nfe/mem_ini.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tarvix::nfe {

// Result of the flattening walk of one XML document.
struct DocumentoPlano {
    std::vector<LinhaPlana> linhas;
    int iQtdeProd = 0;
    std::vector<DuplicataLida> duplicatas;
    QString raiz;           // name of the document element
    bool temInfNFe = false; // an infNFe group was met
    QString idInfNFe;       // Id attribute of infNFe ("NFe" + access key)

    QStringList Texto() const;
};

// Flattens an XML document into sections and keys. Throws common::ErroLeitura naming the origin,
// line and column when the text is not well-formed, is empty or carries a DTD.
// With nfeAvulsaComoProc a document whose element is a bare NFe is walked as if it sat inside an
// nfeProc (depths start at 1), so that its groups land in the same sections as an authorised one.
DocumentoPlano AchataXml(const QByteArray& xml, const QString& origem, bool nfeAvulsaComoProc = false);
DocumentoPlano AchataXml(const QString& xml, const QString& origem, bool nfeAvulsaComoProc = false);

} // namespace tarvix::nfe
