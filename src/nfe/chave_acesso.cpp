/*
 * Checks, splits and builds access keys by fixed character positions. The check digit links the
 * operations: validation recomputes it from the first 43 characters, splitting refuses a key that
 * fails validation, and building appends it.
 */
#include "nfe/chave_acesso.h"

#include "nfe/digitos.h"
#include "nfe/documento_fiscal.h"

namespace tarvix::nfe {

int DigitoChave(const QString& chave43) {
    // FormaDeChave judges a whole key, so a placeholder digit completes the 44 characters; its
    // value plays no part in the result.
    if (chave43.size() != 43 || !FormaDeChave(chave43 + QLatin1Char('0'))) return -1;
    return DigitoModulo11(chave43);
}

bool ChaveValida(const QString& chave) {
    if (!FormaDeChave(chave)) return false;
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

QString MontaChaveAcesso(int cUF, const QDate& emissao, const QString& cnpjEmitente, int modelo, int serie,
                         int nNF, int tpEmis, int cNF) {
    // Numbers are padded to their fixed widths: series 1 becomes 001 and number 123 becomes
    // 000000123. An 11-digit CPF gets three zeros in front.
    const QString corpo = QStringLiteral("%1%2%3%4%5%6%7%8")
                              .arg(cUF, 2, 10, QLatin1Char('0'))
                              .arg(emissao.toString(QStringLiteral("yyMM")))
                              .arg(cnpjEmitente.toUpper().rightJustified(14, QLatin1Char('0')))
                              .arg(modelo, 2, 10, QLatin1Char('0'))
                              .arg(serie, 3, 10, QLatin1Char('0'))
                              .arg(nNF, 9, 10, QLatin1Char('0'))
                              .arg(tpEmis)
                              .arg(cNF, 8, 10, QLatin1Char('0'));
    return corpo + QString::number(DigitoChave(corpo));
}

} // namespace tarvix::nfe
