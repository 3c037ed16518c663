/*
 * Turns the raw strings of an NF-e XML into the text printed on the DANFE. Amounts are split into
 * sign, integer and fraction digits and handled as text, so formatting and comparing them normally
 * involve no floating point. The other formatters check only the shape of their input, such as its
 * digit count or separator positions, and mostly hand back text that does not fit instead of
 * failing. No function keeps state, so they can be called in any order.
 */
#include "danfe/danfe_formato.h"

#include "common/cnpj.h"
#include "common/funcoes.h"
#include "nfe/digitos.h"
#include "nfe/uf.h"

#include <cmath>

namespace tarvix::danfe {

namespace {
// Only when `ok` is true has `inteiro` lost its extra leading zeros and are both parts known to be
// digits; `fracao` keeps its trailing zeros.
struct NumeroXml {
    bool ok = false;
    bool negativo = false;
    QString inteiro;
    QString fracao;
};

// Accepts an optional minus, digits and one point; a plus sign, an exponent or a second point
// leaves `ok` false. ".5" gets the integer part "0".
NumeroXml separa(const QString& xml) {
    NumeroXml n;
    QString s = xml.trimmed();
    if (s.isEmpty()) return n;
    if (s.startsWith(QLatin1Char('-'))) {
        n.negativo = true;
        s.remove(0, 1);
    }
    const qsizetype p = s.indexOf(QLatin1Char('.'));
    n.inteiro = p >= 0 ? s.left(p) : s;
    n.fracao = p >= 0 ? s.mid(p + 1) : QString();
    if (n.inteiro.isEmpty()) n.inteiro = QStringLiteral("0");
    for (QChar c : n.inteiro)
        if (!c.isDigit()) return n;
    for (QChar c : n.fracao)
        if (!c.isDigit()) return n;
    // The last digit stays, so zero is "0", the form MesmoNumeroXml tests for.
    while (n.inteiro.size() > 1 && n.inteiro[0] == QLatin1Char('0'))
        n.inteiro.remove(0, 1);
    n.ok = true;
    return n;
}

// Works from the right so the positions still to visit do not shift: "1234567" becomes "1234.567",
// then "1.234.567".
QString comMilhar(QString inteiro) {
    for (qsizetype i = inteiro.size() - 3; i > 0; i -= 3)
        inteiro.insert(i, QLatin1Char('.'));
    return inteiro;
}

QString soDigitos(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

} // namespace

// With 2 to 4 places, "1234.5000" is trimmed to "5", padded to "50" and returned as "1.234,50".
// Empty input gives an empty string.
QString FormataDecimalXml(const QString& xml, int minCasas, int maxCasas) {
    NumeroXml n = separa(xml);
    if (xml.trimmed().isEmpty()) return {};
    if (!n.ok) return xml.trimmed();
    QString fracao = n.fracao;
    while (fracao.size() > minCasas && fracao.endsWith(QLatin1Char('0')))
        fracao.chop(1);
    if (fracao.size() > maxCasas) {
        // More places than the column may show: round the value itself.
        const double v = (n.inteiro + QLatin1Char('.') + n.fracao).toDouble();
        const QString r = QString::number(v, 'f', maxCasas);
        const qsizetype p = r.indexOf(QLatin1Char('.'));
        // Rounding can carry into the integer part: "9.999" at two places is "10.00", so both
        // parts are replaced.
        n.inteiro = p >= 0 ? r.left(p) : r;
        fracao = p >= 0 ? r.mid(p + 1) : QString();
    }
    while (fracao.size() < minCasas)
        fracao += QLatin1Char('0');
    // Tested after rounding, so "-0.001" at two places prints "0,00" without a minus.
    bool zero = true;
    for (QChar c : n.inteiro + fracao)
        if (c != QLatin1Char('0')) zero = false;
    QString r = (n.negativo && !zero ? QStringLiteral("-") : QString()) + comMilhar(n.inteiro);
    if (!fracao.isEmpty()) r += QLatin1Char(',') + fracao;
    return r;
}

// Compares digits as text, so long values lose no precision: "1.50" equals "1.5", and "-0" equals
// "0".
bool MesmoNumeroXml(const QString& a, const QString& b) {
    const NumeroXml x = separa(a), y = separa(b);
    if (!x.ok || !y.ok) return a.trimmed() == b.trimmed();
    QString fx = x.fracao, fy = y.fracao;
    while (fx.endsWith(QLatin1Char('0')))
        fx.chop(1);
    while (fy.endsWith(QLatin1Char('0')))
        fy.chop(1);
    const bool zx = x.inteiro == QLatin1String("0") && fx.isEmpty();
    const bool zy = y.inteiro == QLatin1String("0") && fy.isEmpty();
    if (zx && zy) return true;
    return x.negativo == y.negativo && x.inteiro == y.inteiro && fx == fy;
}

QString FormataDocumentoDanfe(const QString& doc) {
    return common::FormataCNPJCPF(doc.trimmed());
}

QString FormataCEPDanfe(const QString& cep) {
    const QString d = soDigitos(cep);
    return d.size() == 8 ? d.left(5) + QLatin1Char('-') + d.mid(5) : cep.trimmed();
}

QString FormataFoneDanfe(const QString& fone) {
    const QString d = soDigitos(fone);
    if (d.size() == 10) return QStringLiteral("(%1) %2-%3").arg(d.left(2), d.mid(2, 4), d.mid(6));
    if (d.size() == 11) return QStringLiteral("(%1) %2-%3").arg(d.left(2), d.mid(2, 5), d.mid(7));
    return fone.trimmed();
}

// Rearranges the date as written, with no time zone conversion: "2024-03-15T10:20:30-03:00" gives
// "15/03/2024".
QString DataXml(const QString& dh) {
    if (dh.size() >= 10 && dh[4] == QLatin1Char('-') && dh[7] == QLatin1Char('-'))
        return dh.mid(8, 2) + QLatin1Char('/') + dh.mid(5, 2) + QLatin1Char('/') + dh.left(4);
    return dh.trimmed();
}

QString HoraXml(const QString& dh) {
    const qsizetype t = dh.indexOf(QLatin1Char('T'));
    if (t < 0) {
        // A time on its own ("hSaiEnt")
        return dh.size() >= 5 && dh[2] == QLatin1Char(':') ? dh.left(8) : QString();
    }
    // Eight characters are "hh:mm:ss", which leaves out the zone offset.
    return dh.mid(t + 1, 8);
}

// "1234" becomes "000.001.234"; beyond nine digits the first group grows.
QString NumeroNFDanfe(const QString& nNF) {
    QString d = soDigitos(nNF);
    if (d.isEmpty()) return nNF;
    while (d.size() < 9)
        d.prepend(QLatin1Char('0'));
    return d.left(d.size() - 6) + QLatin1Char('.') + d.mid(d.size() - 6, 3) + QLatin1Char('.') + d.right(3);
}

QString SerieDanfe(const QString& serie) {
    QString d = serie.trimmed();
    while (!d.isEmpty() && d.size() < 3)
        d.prepend(QLatin1Char('0'));
    return d;
}

QString EmGruposDeQuatro(const QString& s) {
    QString r;
    r.reserve(s.size() + s.size() / 4);
    for (qsizetype i = 0; i < s.size(); i += 4) {
        if (i) r += QLatin1Char(' ');
        r += s.mid(i, 4);
    }
    return r;
}

// Fields have fixed positions, hence the zero padding: 2 + 1 + 14 + 14 + 1 + 1 + 2 characters,
// then the check digit, which is computed last because it covers all the others.
QString DadosNFeContingencia(const NotaDanfe& n) {
    // A recipient abroad, or of an unknown state: 99.
    const int uf = n.destinatario.estrangeiro ? 0 : nfe::CodigoUF(n.destinatario.ender.UF);
    QString r = QString::number(uf ? uf : 99).rightJustified(2, QLatin1Char('0'));
    r += n.tpEmis.left(1);
    // An alphanumeric CNPJ keeps its letters; the check digit counts them like the key's.
    r += (n.destinatario.estrangeiro ? QString() : common::LimpaCNPJ(n.destinatario.documento))
             .rightJustified(14, QLatin1Char('0'));
    const NumeroXml v = separa(n.totais.vNF);
    const QString centavos =
        v.ok ? v.inteiro + (v.fracao + QStringLiteral("00")).left(2) : QStringLiteral("0");
    // The value in cents, cut and not rounded: "150.5" becomes "15050", then "00000000015050".
    r += centavos.rightJustified(14, QLatin1Char('0')).right(14);
    r += n.totais.vICMS.toDouble() > 0 ? QLatin1Char('1') : QLatin1Char('2');
    r += n.totais.vST.toDouble() > 0 ? QLatin1Char('1') : QLatin1Char('2');
    r += n.dhEmi.size() >= 10 ? n.dhEmi.mid(8, 2) : QStringLiteral("00");
    return r + QString::number(nfe::DigitoModulo11(r));
}

QString ModalidadeFrete(const QString& modFrete) {
    // Indexed by the freight code, so the order matters.
    static const char* const nomes[] = {"Remetente", "Destinatário", "Terceiros", "Próprio/Remetente",
                                        "Próprio/Destinatário"};
    bool ok = false;
    const int m = modFrete.toInt(&ok);
    if (!ok) return modFrete;
    if (m >= 0 && m <= 4) return QStringLiteral("%1 - %2").arg(m).arg(QString::fromUtf8(nomes[m]));
    if (m == 9) return QStringLiteral("9 - Sem Frete");
    return modFrete;
}

} // namespace tarvix::danfe
