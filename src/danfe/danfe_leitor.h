#pragma once

#include "danfe/danfe_modelo.h"

#include <QByteArray>
#include <QString>

namespace tarvix::danfe {

// Reads an NF-e model 55 (nfeProc, a bare NFe, or an NFe inside a batch) with its protocol and any
// cancellation event in the same file. Throws common::ErroLeitura, naming the origin, for malformed
// XML, a DTD, nesting deeper than nfe::NiveisMaximosXml, a document that is not an NF-e, or an NFC-e.
NotaDanfe LeNotaDanfe(const QByteArray& xml, const QString& origem);
NotaDanfe LeNotaDanfe(const QString& xml, const QString& origem);
NotaDanfe LeArquivoDanfe(const QString& arquivo);

} // namespace tarvix::danfe
