#pragma once

#include <QString>
#include <vector>

namespace tarvix::danfe {

// A Code 128 symbol as bars in module units (quiet zones not included).
struct CodigoBarras {
    struct Barra {
        int inicio = 0;  // first module
        int largura = 0; // modules
    };
    std::vector<Barra> barras;
    int modulos = 0; // total width of the symbol
    bool valido() const { return modulos > 0; }
};

// Code 128 of the access key: set C for an all-digit key (44 digits give 277 modules); keys with letters
// switch sets as the encoder finds shortest. An empty symbol when the text cannot be encoded.
CodigoBarras CodigoBarras128(const QString& texto);

} // namespace tarvix::danfe
