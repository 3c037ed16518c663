#pragma once

#include "danfe/danfe_modelo.h"

#include <QString>

namespace tarvix::danfe {

// A decimal written in the XML ("1234.5600") with Brazilian separators and at least minCasas, at most
// maxCasas places: places beyond the minimum are shown only when they are not zeros ("1.234,56").
// Empty text stays empty; text that is not a number is returned as written.
QString FormataDecimalXml(const QString& xml, int minCasas, int maxCasas);
inline QString Valor2(const QString& xml) {
    return FormataDecimalXml(xml, 2, 2);
}
// Same number in both texts (no rounding), e.g. qCom and qTrib.
bool MesmoNumeroXml(const QString& a, const QString& b);

// "12345678000190" -> "12.345.678/0001-90" (letters allowed), CPF "123.456.789-01"; others as written.
QString FormataDocumentoDanfe(const QString& doc);
QString FormataCEPDanfe(const QString& cep);
QString FormataFoneDanfe(const QString& fone);
// "2019-07-01T10:05:00-03:00" -> "01/07/2019" and "10:05:00"; a plain date gives no time.
QString DataXml(const QString& dh);
QString HoraXml(const QString& dh);
// "nnnnnnnnn" -> "000.000.123"; series padded to 3.
QString NumeroNFDanfe(const QString& nNF);
QString SerieDanfe(const QString& serie);
// Groups of four separated by blanks.
QString EmGruposDeQuatro(const QString& s);
// The 36 characters of "Dados da NF-e" printed in security-paper contingency (tpEmis 2 and 5): digits, and
// the letters of a recipient's alphanumeric CNPJ.
QString DadosNFeContingencia(const NotaDanfe& n);
// "0 - Remetente", "1 - Destinatário", ...
QString ModalidadeFrete(const QString& modFrete);

} // namespace tarvix::danfe
