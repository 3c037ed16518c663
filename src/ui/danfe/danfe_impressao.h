#pragma once

#include "danfe/danfe_documento.h"

#include <QString>

class QAbstractButton;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace tarvix::common {
class Interacao;
}

namespace tarvix::ui {

// Settings the entry window uses for "Imprimir Danfe": fonts (name 8, address 7, other fields 8; the
// layout raises them to the legal minimums) and decimals (quantity 3, unit value 2).
danfe::OpcoesDanfe OpcoesImpressaoEntrada();

// Folder of saved DANFE PDFs: PastaXML + "DANFE_PDF".
QString PastaPdfDanfe(const QString& pastaXml);

// "Imprimir Danfe": disables the button, creates the PDF folder (one level), reads the XML text of the
// current document, shows the print preview (print, or save the PDF into the folder) and enables the
// button again, also when reading or printing fails, after telling the user why.
// Returns true when the preview was shown.
bool ImprimeDanfe(QWidget* pai, QAbstractButton* botao, const QString& textoXml, const QString& pastaXml,
                  common::Interacao& interacao);

// A paper-size printer for the DANFE: A4, no margins, origin at the corner of the paper.
void PreparaImpressora(QPrinter& impressora, const danfe::NotaDanfe& nota);

} // namespace tarvix::ui
