#pragma once

#include "danfe/danfe_documento.h"

#include <QByteArray>
#include <QString>

namespace tarvix::danfe {

// The DANFE as PDF bytes (A4 portrait, fonts embedded); `folhas` receives the sheet count.
QByteArray PdfDanfe(const NotaDanfe& nota, const OpcoesDanfe& opcoes = {}, int* folhas = nullptr);

// Writes the PDF through a temporary file that replaces `arquivo` only when complete: a failure leaves
// no partial file behind. Returns the sheet count; throws common::Erro when the file cannot be written.
int GravaPdfDanfe(const NotaDanfe& nota, const QString& arquivo, const OpcoesDanfe& opcoes = {});

} // namespace tarvix::danfe
