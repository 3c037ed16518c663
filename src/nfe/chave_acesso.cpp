#include "nfe/chave_acesso.h"

namespace tarvix::nfe {

namespace {
bool soDigitos(const QString& s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}
} // namespace

int DigitoChave(const QString& chave43) {
    if (chave43.size() != 43 || !soDigitos(chave43)) return -1;
    int soma = 0, peso = 2;
    for (int i = 42; i >= 0; --i) {
        soma += (chave43[i].unicode() - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto <= 1 ? 0 : 11 - resto;
}

bool ChaveValida(const QString& chave) {
    if (chave.size() != 44 || !soDigitos(chave)) return false;
    return DigitoChave(chave.left(43)) == chave[43].unicode() - '0';
}

std::optional<ChaveAcesso> SeparaChave(const QString& chave) {
    if (!ChaveValida(chave)) return std::nullopt;
    ChaveAcesso c;
    c.cUF = chave.mid(0, 2);
    c.AAMM = chave.mid(2, 4);
    c.CNPJ = chave.mid(6, 14);
    c.modelo = chave.mid(20, 2);
    c.serie = chave.mid(22, 3);
    c.numero = chave.mid(25, 9);
    c.tpEmis = chave.mid(34, 1);
    c.cNF = chave.mid(35, 8);
    c.DV = chave.mid(43, 1);
    return c;
}

} // namespace tarvix::nfe
