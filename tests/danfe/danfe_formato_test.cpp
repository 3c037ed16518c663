/*
 * Checks how the DANFE turns the raw texts of the XML into printed ones. Numbers arrive as text
 * with a decimal point and are handled with the places the XML gave, so a table gives the minimum
 * and maximum to show. The last test builds the 36-digit contingency data from a hand-filled
 * NotaDanfe and compares body and check digit apart.
 */
#include "danfe/danfe_formato.h"
#include "support/test_support.h"

using namespace tarvix::danfe;

// Places between min and max are shown only as far as they hold digits other than trailing zeros:
// "10.1234567800" with 2 to 10 gives eight places, "10.0000000000" falls back to two. The tie
// 0.005 goes up to 0,01, unlike Arredonda, which would keep the even zero. Text that is no number
// comes back as it is.
TEST(DanfeFormato, DecimaisDoXmlComMinimoEMaximo) {
    struct Caso {
        const char* xml;
        int min, max;
        const char* esperado;
    } casos[] = {
        {"1234.5600", 2, 2, "1.234,56"},
        {"1.5000", 3, 4, "1,500"},               // quantity: 3 places, zeros beyond are not shown
        {"1.2345", 3, 4, "1,2345"},              // the XML's fourth place is kept
        {"10.1234567800", 2, 10, "10,12345678"}, // unit value as precise as the XML
        {"10.0000000000", 2, 10, "10,00"},
        {"7", 2, 2, "7,00"},
        {"0.005", 2, 2, "0,01"}, // more places than allowed: rounded
        {"1234567.891", 3, 4, "1.234.567,891"},
        {"-0.00", 2, 2, "0,00"},
        {"-12.5", 2, 2, "-12,50"},
        {"", 2, 2, ""},
        {"ABC", 2, 2, "ABC"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FormataDecimalXml(QString::fromLatin1(c.xml), c.min, c.max), QString::fromUtf8(c.esperado))
            << c.xml;
}

TEST(DanfeFormato, MesmoNumeroSemArredondar) {
    EXPECT_TRUE(MesmoNumeroXml(QStringLiteral("12.0000"), QStringLiteral("12")));
    EXPECT_TRUE(MesmoNumeroXml(QStringLiteral("0.00"), QStringLiteral("-0")));
    // The two differ by 0.000018 and would look equal if rounded to four places; every digit
    // counts here.
    EXPECT_FALSE(MesmoNumeroXml(QStringLiteral("14.025833"), QStringLiteral("14.025851")));
    EXPECT_FALSE(MesmoNumeroXml(QStringLiteral("1.5"), QStringLiteral("15")));
}

TEST(DanfeFormato, DocumentosNumerosEDatas) {
    EXPECT_EQ(FormataDocumentoDanfe(QStringLiteral("12345678000190")), QStringLiteral("12.345.678/0001-90"));
    EXPECT_EQ(FormataDocumentoDanfe(QStringLiteral("12ABC678000190")), QStringLiteral("12.ABC.678/0001-90"));
    EXPECT_EQ(FormataDocumentoDanfe(QStringLiteral("12345678901")), QStringLiteral("123.456.789-01"));
    EXPECT_EQ(FormataDocumentoDanfe(QStringLiteral("AB123")), QStringLiteral("AB123"));
    EXPECT_EQ(FormataCEPDanfe(QStringLiteral("13010000")), QStringLiteral("13010-000"));
    // A blank follows the area code here, unlike in FormataTelefone.
    EXPECT_EQ(FormataFoneDanfe(QStringLiteral("1932325555")), QStringLiteral("(19) 3232-5555"));
    EXPECT_EQ(NumeroNFDanfe(QStringLiteral("123456")), QStringLiteral("000.123.456"));
    EXPECT_EQ(SerieDanfe(QStringLiteral("1")), QStringLiteral("001"));
    EXPECT_EQ(DataXml(QStringLiteral("2024-06-10T09:15:00-03:00")), QStringLiteral("10/06/2024"));
    // The clock time is taken as written, without converting the -03:00 offset.
    EXPECT_EQ(HoraXml(QStringLiteral("2024-06-10T09:15:00-03:00")), QStringLiteral("09:15:00"));
    // A date without a time gives an empty text, not midnight; a time without a date, as below, is
    // accepted.
    EXPECT_EQ(HoraXml(QStringLiteral("2010-10-01")), QString());
    EXPECT_EQ(HoraXml(QStringLiteral("14:30:00")), QStringLiteral("14:30:00"));
    EXPECT_EQ(EmGruposDeQuatro(QStringLiteral("12345678")), QStringLiteral("1234 5678"));
    EXPECT_EQ(ModalidadeFrete(QStringLiteral("1")), QStringLiteral("1 - Destinatário"));
}

TEST(DanfeFormato, DadosDaNFeEmContingencia) {
    // Check digit: modulus 11 like the access key, weights 2..9 from the right; a letter of an alphanumeric
    // CNPJ counts as its code minus 48, as in the key.
    struct Caso {
        const char* documento;
        const char* corpo; // cUF, tpEmis, document, total, ICMS, ST, day
        const char* digito;
    };
    // The first body splits as 35 (SP), 5 (tpEmis), 98765432000110, 00000000123450 (1234.50 in
    // cents, fourteen digits), 1 (has ICMS), 2 (no ST) and 10 (day). Its weighted sum is 449, the
    // remainder by 11 is 9, and 11 - 9 gives the digit 2. In the second case A counts as 17, the
    // sum is 844, the remainder 8 and the digit 3.
    const Caso casos[] = {
        {"98765432000110", "35598765432000110000000001234501210", "2"},
        {"12.ABC.345/01DE-35", "35512ABC34501DE35000000001234501210", "3"},
        {"123.456.789-09", "35500012345678909000000001234501210", "2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.documento);
        NotaDanfe n;
        n.tpEmis = QStringLiteral("5");
        n.destinatario.documento = QString::fromLatin1(c.documento);
        n.destinatario.ender.UF = QStringLiteral("SP");
        n.totais.vNF = QStringLiteral("1234.50");
        n.totais.vICMS = QStringLiteral("10.00");
        n.totais.vST = QStringLiteral("0.00");
        n.dhEmi = QStringLiteral("2024-06-10T09:15:00-03:00");
        const QString d = DadosNFeContingencia(n);
        // An ASSERT, since left(35) and right(1) split body from digit properly only at this
        // length.
        ASSERT_EQ(d.size(), 36);
        EXPECT_EQ(d.left(35), QString::fromLatin1(c.corpo));
        EXPECT_EQ(d.right(1), QString::fromLatin1(c.digito));
    }
}
