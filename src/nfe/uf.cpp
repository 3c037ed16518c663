/*
 * Translates between state abbreviations and their numeric codes by scanning one constant table in
 * either direction; a miss gives 0 or an empty text, neither of which occurs in a row.
 */
#include "nfe/uf.h"

namespace tarvix::nfe {

namespace {
struct UF {
    const char* sigla;
    int codigo;
};
constexpr UF Estados[] = {{"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
                          {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
                          {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
                          {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
} // namespace

int CodigoUF(const QString& uf) {
    // The whole text has to match, blanks included: "sp" gives 35, " SP" gives 0.
    for (const UF& e : Estados)
        if (uf.compare(QLatin1String(e.sigla), Qt::CaseInsensitive) == 0) return e.codigo;
    return 0;
}

QString SiglaUF(int codigo) {
    for (const UF& e : Estados)
        if (e.codigo == codigo) return QString::fromLatin1(e.sigla);
    return {};
}

} // namespace tarvix::nfe
