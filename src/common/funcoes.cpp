/*
 * Turns document numbers, phones, SQL literals, version parts and money into the forms the rest of
 * the program uses, keeping no state between calls. SQLNumero and Arredonda both work from the
 * comma-decimal text of FloatToStr, and VersaoArquivo packs its parts through NumeroVersao. Input
 * that does not fit is answered with a plain fallback value, not an exception.
 */
#include "common/funcoes.h"

#include "common/cnpj.h"
#include "common/formatos.h"
#include "common/interacao.h"
#include "versao.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>

namespace tarvix::common {

QString SoNumeros(const QString& texto, int tamanhoMinimo) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) r += c;
    // Zeros are added only up to tamanhoMinimo and a longer result is never cut: "12-3" with 5
    // gives "00123".
    if (r.size() < tamanhoMinimo) r = QString(tamanhoMinimo - r.size(), QLatin1Char('0')) + r;
    return r;
}

QString FormataCNPJCPF(const QString& texto) {
    const QString d = LimpaCNPJ(texto);
    if (d.size() == 14)
        return d.mid(0, 2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3) +
               QLatin1Char('/') + d.mid(8, 4) + QLatin1Char('-') + d.mid(12, 2);
    if (d.size() == 11 && d == SoNumeros(d))
        return d.mid(0, 3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3) +
               QLatin1Char('-') + d.mid(9, 2);
    return texto;
}

QString FormataTelefone(const QString& texto) {
    QString d = SoNumeros(texto);
    if (d.size() > 10) d = d.right(10);
    // Filling to ten digits keeps the cuts below aligned: "1234567" becomes "0001234567", whose
    // "00" area is left out and whose "0123" loses one zero, giving "123-4567".
    d = d.rightJustified(10, QLatin1Char('0'));
    const QString ddd = d.mid(0, 2);
    QString parte1 = d.mid(2, 4);
    const QString parte2 = d.mid(6, 4);
    const QString area = ddd == QLatin1String("00") ? QString() : QLatin1Char('(') + ddd + QLatin1Char(')');
    if (parte1.startsWith(QLatin1Char('0'))) parte1.remove(0, 1);
    return area + parte1 + QLatin1Char('-') + parte2;
}

QString TextoEntre(const QString& inicio, const QString& fim, const QString& texto) {
    const int a = texto.indexOf(inicio);
    if (a < 0) return {};
    const int de = a + inicio.size();
    // Searching from the end of inicio lets both markers be the same text.
    const int b = texto.indexOf(fim, de);
    if (b < 0) return {};
    return texto.mid(de, b - de);
}

QString RemoveZerosEsquerda(const QString& texto) {
    int i = 0;
    while (i < texto.size() && texto[i] == QLatin1Char('0'))
        ++i;
    return texto.mid(i);
}

QString SQLTexto(const QString& texto) {
    QString t = texto;
    // Quotes and commas are dropped, not doubled, and text left empty becomes a single blank.
    t.remove(QLatin1Char('\'')).remove(QLatin1Char(','));
    if (t.isEmpty()) t = QStringLiteral(" ");
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString SQLInteiro(qint64 valor) {
    return QString::number(valor);
}

QString SQLData(const QDateTime& data) {
    if (!data.isValid()) return QStringLiteral("Null");
    return QLatin1Char('\'') + FormatDate(QStringLiteral("dd/mm/yyyy"), data.date()) + QLatin1Char('\'');
}

QString SQLData(const QDate& data) {
    if (!data.isValid()) return QStringLiteral("Null");
    return QLatin1Char('\'') + FormatDate(QStringLiteral("dd/mm/yyyy"), data) + QLatin1Char('\'');
}

QString SQLNumero(double valor) {
    QString s = FloatToStr(valor);
    const int p = s.indexOf(QLatin1Char(','));
    if (p >= 0) s[p] = QLatin1Char('.');
    return s;
}

QString DigitosVersao() {
    return QString::number(tarvix::VersaoMaior) + QString::number(tarvix::VersaoMenor) +
           QString::number(tarvix::VersaoRelease) + QString::number(tarvix::VersaoBuild);
}

int VersaoAppNumero() {
    return DigitosVersao().toInt();
}

int NumeroVersao(int maior, int menor, int release, int build) {
    return maior * 1000 + menor * 100 + release * 10 + build;
}

int VersaoArquivo(const QString& arquivo) {
    // Only our own program carries a version here (no version resources on this platform).
    if (!QCoreApplication::instance()) return 0;
    // Links are resolved before comparing, and a file that does not exist has an empty canonical
    // path, so it gets 0.
    if (QFileInfo(arquivo).canonicalFilePath() !=
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return 0;
    return NumeroVersao(tarvix::VersaoMaior, tarvix::VersaoMenor, tarvix::VersaoRelease, tarvix::VersaoBuild);
}

double Arredonda(double valor, int tipo) {
    if (tipo != 2) return std::round(valor * 100.0) / 100.0;
    double inteira = 0;
    const double fracao = std::modf(valor, &inteira);
    // Only values with more than two decimals (as the float-to-text conversion writes them) are rounded.
    const QString texto = FloatToStr(fracao);
    const int virgula = texto.indexOf(QLatin1Char(','));
    if (virgula < 0 || texto.size() - virgula - 1 < 3) return valor;

    const double v = std::fabs(valor);
    // Splits off the tens so that w holds the units digit and the decimals in cents: 12.345 gives
    // inteiro 1 and w 234.5, from which the last step rebuilds 10 + 2.34. The sign is put back at
    // the end.
    const double p = v / 10.0;
    double inteiro = 0;
    const double fp = std::modf(p, &inteiro);
    double w = fp * 10.0 * 100.0;
    // Clears binary noise, so that 234.49999999999997 counts as the exact half 234.5.
    w = std::round(w * 1e9) / 1e9;
    double dig = 0;
    const double fw = std::modf(w, &dig);
    double restoInt = 0;
    std::modf(fw * 100.0, &restoInt);
    const int resto = int(restoInt);
    long long digitos = (long long)dig;
    if (resto >= 51) {
        ++digitos;
    } else if (resto == 50) {
        // An exact half goes to the even cent: 2.345 stays at 234 and gives 2.34, while 2.355 goes
        // from 235 to 236. With an even digit, anything beyond the half still rounds up, as in
        // 2.34505, which gives 2.35.
        if (digitos % 2 != 0) {
            ++digitos;
        } else {
            double x = 0;
            if (std::modf(w * 10.0, &x) > 0.00001) ++digitos;
        }
    }
    const double r = inteiro * 10.0 + double(digitos) / 100.0;
    return valor < 0 ? -r : r;
}

double ArredondaDuasCasas(double valor) {
    return std::nearbyint(valor / 0.01) * 0.01;
}

bool ValoresIguais(double a, double b) {
    // Signs are ignored, so 10 and -10 count as equal; the difference must stay under half a cent.
    return std::fabs(std::fabs(a) - std::fabs(b)) < 0.005;
}

} // namespace tarvix::common
