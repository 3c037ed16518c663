#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace tarvix::nfe {

// Parts of a 44-digit NF-e access key.
struct ChaveAcesso {
    QString cUF;
    QString AAMM;
    QString CNPJ;
    QString modelo;
    QString serie;
    QString numero;
    QString tpEmis;
    QString cNF;
    QString DV;
};

// Check digit (modulo 11, weights 2..9 from the right) of the first 43 digits; -1 when not 43 digits.
int DigitoChave(const QString& chave43);
// True for 44 digits whose last one is the check digit of the others.
bool ChaveValida(const QString& chave);
// Split of a valid key; nothing when the key is not valid.
std::optional<ChaveAcesso> SeparaChave(const QString& chave);
// Key with its check digit: cUF(2) AAMM(4) CNPJ/CPF(14) mod(2) serie(3) nNF(9) tpEmis(1) cNF(8).
QString MontaChaveAcesso(int cUF, const QDate& emissao, const QString& cnpjEmitente, int modelo, int serie,
                         int nNF, int tpEmis, int cNF);

} // namespace tarvix::nfe
