#pragma once

#include "danfe/danfe_modelo.h"

#include <QString>
#include <memory>

class QPaintDevice;
class QPagedPaintDevice;
class QPainter;

namespace tarvix::danfe {

struct OpcoesDanfe {
    // Font sizes in points; the layout never goes below the legal minimums (name 12, address 8, values 10).
    double fonteRazao = 12;
    double fonteEndereco = 8;
    double fonteCampos = 10;
    // Least decimal places of quantity and unit value; more are shown when the XML carries them.
    int casasQuantidade = 3;
    int casasValorUnitario = 2;
    // Margins in millimetres.
    double margemSuperior = 8;
    double margemInferior = 8;
    double margemEsquerda = 6;
    double margemDireita = 5.1;
};

// Family of the DANFE text (Liberation Serif, the metric twin of Times New Roman), registered from the
// system fonts when fontconfig does not list it. Needs a QGuiApplication.
QString FamiliaFonteDanfe();

// Portrait A4 DANFE of one NF-e: first the sheets are laid out on the device that will be painted (so
// "FOLHA n/N" is known from sheet 1), then each sheet is painted.
class DocumentoDanfe {
public:
    explicit DocumentoDanfe(NotaDanfe nota, const OpcoesDanfe& opcoes = {});
    ~DocumentoDanfe();
    DocumentoDanfe(const DocumentoDanfe&) = delete;
    DocumentoDanfe& operator=(const DocumentoDanfe&) = delete;

    // Measures text with the device's fonts and splits items and additional data into sheets.
    void Diagrama(const QPaintDevice* dispositivo);
    int Folhas() const;
    // Paints sheet `folha` (0-based); the painter is open on a device like the one laid out, with its origin
    // at the corner of the paper.
    void PintaFolha(QPainter& p, int folha) const;
    // Lays out and paints every sheet on an open painter of a paged device (newPage between sheets).
    void Imprime(QPainter& p, QPagedPaintDevice& dispositivo);

    const NotaDanfe& Nota() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tarvix::danfe
