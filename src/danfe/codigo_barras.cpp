/*
 * Encodes text with the Zint library and converts its vector drawing into bars measured in whole
 * modules. Text that is empty or fails to encode gives a symbol whose valido() is false.
 */
#include "danfe/codigo_barras.h"

#include <cmath>
#include <zint.h>

namespace tarvix::danfe {

CodigoBarras CodigoBarras128(const QString& texto) {
    CodigoBarras c;
    const QByteArray dados = texto.toLatin1();
    if (dados.isEmpty()) return c;
    zint_symbol* s = ZBarcode_Create();
    if (!s) return c;
    s->symbology = BARCODE_CODE128;
    s->show_hrt = 0;
    s->scale = 0.5f; // one vector unit per module
    const int erro =
        ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(dados.constData()), dados.size());
    // Zint's warnings rank below ZINT_ERROR, so a symbol with a warning is still used.
    if (erro < ZINT_ERROR && ZBarcode_Buffer_Vector(s, 0) < ZINT_ERROR && s->vector && s->width > 0) {
        // Vector units per module; dividing by it and rounding puts each bar on a whole module.
        const double unidade = double(s->vector->width) / double(s->width);
        for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next) {
            CodigoBarras::Barra b;
            b.inicio = int(std::lround(r->x / unidade));
            b.largura = int(std::lround(r->width / unidade));
            if (b.largura > 0) c.barras.push_back(b);
        }
        c.modulos = s->width;
    }
    // Also frees the vector rectangles, so the bars must be copied before this.
    ZBarcode_Delete(s);
    return c;
}

} // namespace tarvix::danfe
