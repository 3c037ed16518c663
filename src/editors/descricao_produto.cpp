/*
 * Turns a supplier's product text into words that can be compared, and checks and aligns GTINs. De
 * folds the text with ListaProdutos::Dobra, cuts it with Atomos into runs of letters or digits,
 * then walks the runs once, looking one or two ahead to join a number with the word that gives it
 * meaning. The small word lists decide whether that pair is a size, a pack count or plain words.
 * They are written in upper case without accents because they are compared with folded text. The
 * GTIN functions stand apart and share no state with it.
 */
#include "editors/descricao_produto.h"

#include "editors/lista_produtos.h"
#include "nfe/digitos.h"

#include <cmath>

namespace tarvix::editors {

namespace {

// One run of the text; `numero` tells De whether it may be read as a quantity.
struct Atomo {
    QString texto;
    bool numero = false;
};

// Runs of letters or of digits; a comma or a point between digits stays in the number as a point.
std::vector<Atomo> Atomos(const QString& dobrado) {
    std::vector<Atomo> r;
    Atomo atual;
    auto fecha = [&]() {
        if (!atual.texto.isEmpty()) r.push_back(atual);
        // The reset also clears `numero`, so a comma that follows a separator can't be joined to
        // an earlier number.
        atual = {};
    };
    for (qsizetype i = 0; i < dobrado.size(); ++i) {
        const QChar c = dobrado[i];
        const bool digito = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letra = c.isLetter();
        if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && atual.numero && i + 1 < dobrado.size() &&
            dobrado[i + 1].isDigit()) {
            atual.texto += QLatin1Char('.');
            continue;
        }
        if (!digito && !letra) {
            fecha();
            continue;
        }
        // A change between letters and digits ends a run without a space, so "500GR" gives "500"
        // and "GR".
        if (!atual.texto.isEmpty() && atual.numero != digito) fecha();
        atual.numero = digito;
        atual.texto += c;
    }
    fecha();
    return r;
}

// Grams or millilitres in one unit of each spelling.
double Multiplicador(const QString& u, QString& base) {
    static const QStringList gramas = {QStringLiteral("G"), QStringLiteral("GR"), QStringLiteral("GRS"),
                                       QStringLiteral("GRAMAS")};
    static const QStringList quilos = {QStringLiteral("KG"), QStringLiteral("KGS"), QStringLiteral("K"),
                                       QStringLiteral("QUILO")};
    static const QStringList litros = {QStringLiteral("L"), QStringLiteral("LT"), QStringLiteral("LTS"),
                                       QStringLiteral("LITRO"), QStringLiteral("LITROS")};
    // `base` is set before the lists are tried, so it holds a unit even when the result is 0;
    // callers may use it only with a result above 0.
    base = QStringLiteral("G");
    if (gramas.contains(u)) return 1;
    if (quilos.contains(u)) return 1000;
    if (u == QLatin1String("MG")) return 0.001;
    base = QStringLiteral("ML");
    if (u == QLatin1String("ML")) return 1;
    if (litros.contains(u)) return 1000;
    return 0;
}

// Words that make the number before them a count, as in "12 UN" or "12X".
bool UnidadeDeContagem(const QString& u) {
    static const QStringList s = {QStringLiteral("UN"), QStringLiteral("UND"), QStringLiteral("UNID"),
                                  QStringLiteral("UNIDADES"), QStringLiteral("X")};
    return s.contains(u);
}

// Words that make the number after them a count. "X" is in both lists because it is written on
// either side: "12X" and "X12".
bool Pacote(const QString& u) {
    static const QStringList s = {QStringLiteral("CX"),      QStringLiteral("C"),     QStringLiteral("FD"),
                                  QStringLiteral("PCT"),     QStringLiteral("PC"),    QStringLiteral("PAC"),
                                  QStringLiteral("PACOTE"),  QStringLiteral("CAIXA"), QStringLiteral("FARDO"),
                                  QStringLiteral("DISPLAY"), QStringLiteral("DP"),    QStringLiteral("X")};
    return s.contains(u);
}

// Words dropped from the result. "C" is here and in Pacote: De tries the pack first, so "C/12"
// becomes "X12" and a "C" without a count disappears.
bool Vazia(const QString& p) {
    static const QStringList s = {QStringLiteral("DE"),   QStringLiteral("DA"),  QStringLiteral("DO"),
                                  QStringLiteral("DAS"),  QStringLiteral("DOS"), QStringLiteral("E"),
                                  QStringLiteral("COM"),  QStringLiteral("EM"),  QStringLiteral("P"),
                                  QStringLiteral("PARA"), QStringLiteral("C"),   QStringLiteral("A"),
                                  QStringLiteral("O")};
    return s.contains(p);
}

// Ten significant digits hide binary rounding noise, and 'g' drops trailing zeros, so equal
// amounts give equal text: 0.5 x 1000 and 500 x 1 are both "500".
QString Numero(double v) {
    return QString::number(v, 'g', 10);
}

} // namespace

// Each step tries the readings in a fixed order: number with a size unit, number with a count
// word, pack word with a number, then a plain word. When a text holds several sizes or packs,
// `palavras` keeps them all, while `medida` and `embalagem` hold the last one.
DescricaoProduto DescricaoProduto::De(const QString& descricao) {
    DescricaoProduto d;
    const std::vector<Atomo> a = Atomos(ListaProdutos::Dobra(descricao));
    for (size_t i = 0; i < a.size(); ++i) {
        const bool proximoNumero = i + 1 < a.size() && a[i + 1].numero;
        if (a[i].numero && i + 1 < a.size() && !a[i + 1].numero) {
            QString base;
            const double m = Multiplicador(a[i + 1].texto, base);
            const double v = a[i].texto.toDouble();
            if (m > 0 && v > 0) {
                d.medida = Numero(v * m) + base;
                d.palavras << d.medida;
                // The unit is used up together with its number; without this step it would come
                // back as a word of its own.
                ++i;
                continue;
            }
            if (UnidadeDeContagem(a[i + 1].texto) && v >= 1) {
                d.embalagem = QStringLiteral("X") + Numero(v);
                d.palavras << d.embalagem;
                ++i;
                continue;
            }
        }
        if (!a[i].numero && proximoNumero && Pacote(a[i].texto)) {
            const double v = a[i + 1].texto.toDouble();
            // "CX 12" is a pack, "CX 12 X 1L" too; "C 1KG" is a size, left to the next step.
            const bool medidaSegue = i + 2 < a.size() && !a[i + 2].numero && [&]() {
                QString b;
                return Multiplicador(a[i + 2].texto, b) > 0;
            }();
            if (v >= 1 && !medidaSegue) {
                d.embalagem = QStringLiteral("X") + Numero(v);
                d.palavras << d.embalagem;
                ++i;
                continue;
            }
        }
        // Comes after the pack test, which needs to see "C" before it is dropped.
        if (!a[i].numero && Vazia(a[i].texto)) continue;
        // Numbers without a unit are rewritten too, so "2,50" and "2.5" are the same word.
        d.palavras << (a[i].numero ? Numero(a[i].texto.toDouble()) : a[i].texto);
    }
    return d;
}

// Skips the "X" and reads the rest. A count with decimals, such as "X1.5", gives 0 because toInt
// refuses it.
int DescricaoProduto::Unidades() const {
    return embalagem.isEmpty() ? 0 : embalagem.mid(1).toInt();
}

bool GtinValido(const QString& codigo) {
    const qsizetype n = codigo.size();
    // Also keeps empty text away from back() below.
    if (n != 8 && n != 12 && n != 13 && n != 14) return false;
    for (QChar c : codigo)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // All zeros is what some issuers write for "no GTIN".
    if (codigo.count(QLatin1Char('0')) == n) return false;
    // The check digit is worked out from all digits but the last: 789123456789 gives 5, which is
    // the last digit of 7891234567895.
    return nfe::DigitoGtin(codigo.left(n - 1)) == codigo.back().unicode() - '0';
}

// Zeros in front don't change the check digit, because GTIN weights count from the right. A valid
// code has at most 14 digits, so the padding is 0 to 6 zeros.
QString GtinComparavel(const QString& codigo) {
    if (!GtinValido(codigo)) return {};
    return QString(14 - codigo.size(), QLatin1Char('0')) + codigo;
}

} // namespace tarvix::editors
