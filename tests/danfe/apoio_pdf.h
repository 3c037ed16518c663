#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvix::teste {

// Poppler and zbar tools run on PDFs made by the tests; empty results when a tool is missing.
bool TemFerramenta(const QString& programa);
// Runs a program and returns its standard output; exit code in *status.
QByteArray Executa(const QString& programa, const QStringList& args, int* status = nullptr);
// Text of the PDF (one page when pagina > 0); `bruto` keeps the painting order, so a watermark behind the
// table comes out whole.
QString TextoPdf(const QByteArray& pdf, int pagina = 0, bool bruto = false);
int PaginasPdf(const QByteArray& pdf);
// Barcodes zbarimg reads from page `pagina` rendered at 300 dpi.
QStringList CodigosLidos(const QByteArray& pdf, int pagina);
// Text with blanks and line breaks removed, to find texts that wrap.
QString Compacto(const QString& s);

} // namespace tarvix::teste
