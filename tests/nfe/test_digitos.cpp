#include "nfe/chave_acesso.h"
#include "nfe/digitos.h"
#include "nfe/documento_fiscal.h"
#include "nfe/uf.h"
#include "support/test_support.h"

using namespace tarvix::nfe;

TEST(Digitos, GtinCnpjECpf) {
    EXPECT_EQ(DigitoGtin(QStringLiteral("789100010010")), 3);
    EXPECT_EQ(DigitoGtin(QStringLiteral("1789100010010")), 0);
    EXPECT_EQ(DigitoGtin(QStringLiteral("78a")), -1);
    // Numbers known to be valid come back whole from their bodies.
    for (const char* cnpj : {"11222333000181", "11444777000161", "12345678000195"})
        EXPECT_EQ(CompletaCNPJ(QString::fromLatin1(cnpj).left(12)), QString::fromLatin1(cnpj));
    for (const char* cpf : {"52998224725", "11144477735"})
        EXPECT_EQ(CompletaCPF(QString::fromLatin1(cpf).left(9)), QString::fromLatin1(cpf));
    // The CPF weighs 10..2 and 11..2; the same body as a CNPJ would wrap at 9.
    EXPECT_EQ(DigitoModulo11(QStringLiteral("5299822472"), 11), 5);
    EXPECT_NE(DigitoModulo11(QStringLiteral("5299822472")), 5);
}

// The alphanumeric CNPJ: each character is worth its ASCII code minus 48; the check digits stay digits.
TEST(Digitos, CnpjAlfanumerico) {
    const struct {
        const char* cnpj;
        bool valido;
    } casos[] = {
        {"12ABC34501DE35", true}, // the Receita's example
        {"12ABC34501DE36", false},  {"12ABC34501DE53", false},
        {"12abc34501de35", false}, // letters are upper-case
        {"12ABC34501DEAB", false}, // check digits are never letters
        {"11222333000181", true},   {"11222333000182", false},
        {"00000000000000", false},  {"12ABC34501DE3", false},
        {"12ABC-34501DE35", false}, {"", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CNPJValido(QString::fromLatin1(c.cnpj)), c.valido) << c.cnpj;
    EXPECT_EQ(CompletaCNPJ(QStringLiteral("12ABC34501DE")), QStringLiteral("12ABC34501DE35"));
    // A letter in every one of the twelve positions: the number made whole is valid, and changing its
    // letter to the next one breaks it.
    for (int i = 0; i < 12; ++i) {
        QString corpo = QStringLiteral("112223330001");
        corpo[i] = QLatin1Char('Z' - i);
        const QString cnpj = CompletaCNPJ(corpo);
        EXPECT_TRUE(CNPJValido(cnpj)) << cnpj.toStdString();
        QString trocado = cnpj;
        trocado[i] = QChar(cnpj[i].unicode() - 1);
        EXPECT_FALSE(CNPJValido(trocado)) << trocado.toStdString();
    }
    EXPECT_TRUE(CPFValido(QStringLiteral("52998224725")));
    EXPECT_FALSE(CPFValido(QStringLiteral("52998224726")));
    EXPECT_FALSE(CPFValido(QStringLiteral("11111111111")));
    EXPECT_FALSE(CPFValido(QStringLiteral("5299822472A")));
}

TEST(Digitos, ChaveComLetras) {
    const QString chave =
        MontaChaveAcesso(35, QDate(2026, 8, 3), QStringLiteral("12ABC34501DE35"), 55, 1, 42, 1, 12345678);
    EXPECT_EQ(chave.left(43), QStringLiteral("352608") + QStringLiteral("12ABC34501DE35") +
                                  QStringLiteral("55001000000042112345678"));
    const struct {
        QString chave;
        bool valida;
    } casos[] = {
        {chave, true},
        {chave.left(43) + QString::number((chave.right(1).toInt() + 1) % 10), false},
        {chave.left(6) + QStringLiteral("12ABD") + chave.mid(11), false}, // one letter changed
        {chave.toLower(), false},
        // Letters only where the CNPJ base stands.
        {QStringLiteral("3A") + chave.mid(2), false},
        {chave.left(20) + QStringLiteral("5A") + chave.mid(22), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ChaveValida(c.chave), c.valida) << c.chave.toStdString();
    const auto partes = SeparaChave(chave);
    ASSERT_TRUE(partes);
    EXPECT_EQ(partes->CNPJ, QStringLiteral("12ABC34501DE35"));
    EXPECT_EQ(DigitoChave(chave.left(43)), chave.right(1).toInt());
}

TEST(Digitos, ChaveMontada) {
    const QString chave =
        MontaChaveAcesso(35, QDate(2024, 6, 5), QStringLiteral("11222333000181"), 55, 1, 123, 1, 4567);
    EXPECT_EQ(chave.left(43), QStringLiteral("3524061122233300018155001000000123100004567"));
    EXPECT_TRUE(ChaveValida(chave));
    // A CPF issuer: the number padded to fourteen digits.
    EXPECT_TRUE(MontaChaveAcesso(31, QDate(2024, 6, 5), QStringLiteral("52998224725"), 55, 920, 1, 1, 1)
                    .contains(QStringLiteral("00052998224725")));
}

TEST(Digitos, TabelaDeEstados) {
    const struct {
        const char* uf;
        int codigo;
    } casos[] = {{"RO", 11}, {"AP", 16}, {"TO", 17}, {"MA", 21}, {"BA", 29}, {"MG", 31},
                 {"SP", 35}, {"PR", 41}, {"RS", 43}, {"MS", 50}, {"GO", 52}, {"DF", 53}};
    for (const auto& c : casos) {
        EXPECT_EQ(CodigoUF(QString::fromLatin1(c.uf)), c.codigo) << c.uf;
        EXPECT_EQ(SiglaUF(c.codigo), QString::fromLatin1(c.uf)) << c.codigo;
    }
    EXPECT_EQ(CodigoUF(QStringLiteral("sp")), 35);
    EXPECT_EQ(CodigoUF(QStringLiteral("EX")), 0);
    EXPECT_EQ(CodigoUF(QString()), 0);
    EXPECT_EQ(SiglaUF(99), QString());
    // Every code of the table goes both ways: 27 states.
    int estados = 0;
    for (int c = 0; c < 100; ++c)
        if (!SiglaUF(c).isEmpty()) {
            ++estados;
            EXPECT_EQ(CodigoUF(SiglaUF(c)), c);
        }
    EXPECT_EQ(estados, 27);
}
