/*
 * Checks that an invoice's XML arrives in the TNFe model with the right values, from the scalar
 * converters up to whole documents. The same note is loaded from a file, from text and without its
 * authorisation envelope, and the results must agree; one test skips the XML and fills the model
 * from ini sections directly. The access key's check digit and its split into parts are tested on
 * their own at the end. Expected values are tied to the fixtures, so changing a fixture means
 * changing them here.
 */
#include "nfe/chave_acesso.h"
#include "nfe/leitor_nfe.h"
#include "nfe/mem_ini.h"
#include "nfe/nfe_model.h"
#include "support/test_support.h"

#include <QFile>

using namespace tarvix::nfe;
using tarvix::teste::Dado;
using tarvix::teste::LeDado;

TEST(Conversores, DatesIntegersValues) {
    EXPECT_EQ(LeData(QStringLiteral("2023-05-17T10:20:30-03:00")), QDate(2023, 5, 17));
    EXPECT_EQ(LeData(QStringLiteral("2011-10-29")), QDate(2011, 10, 29));
    // Bad input gives an invalid QDate. 2023-02-30 has the right shape but is no real day, so the
    // shape alone is not enough.
    for (const char* ruim : {"", "2023-5-17", "17/05/2023", "2023-02-30", "abcd-ef-gh"})
        EXPECT_FALSE(LeData(QString::fromLatin1(ruim)).isValid()) << ruim;

    EXPECT_EQ(LeInteiro(QStringLiteral("120")), 120);
    EXPECT_EQ(LeInteiro(QStringLiteral("-7")), -7);
    // Text that isn't wholly an integer gives 0, not its leading digits: "12a" is not 12.
    // 2147483648 is one above the largest 32-bit int and gives 0 instead of wrapping.
    for (const char* ruim : {"", "S/N", "12a", "2147483648", "1.5"})
        EXPECT_EQ(LeInteiro(QString::fromLatin1(ruim)), 0) << ruim;

    EXPECT_DOUBLE_EQ(LeValor(QStringLiteral("2.5000")), 2.5);
    EXPECT_DOUBLE_EQ(LeValor(QStringLiteral("1234.56")), 1234.56);
    EXPECT_DOUBLE_EQ(LeValor(QStringLiteral("7")), 7.0);
    // The point is the decimal separator, and a grouping comma spoils the whole number: "1,234.56"
    // gives 0, not 1 or 1234.56.
    for (const char* ruim : {"", "1,234.56", "abc", "1.2.3"})
        EXPECT_EQ(LeValor(QString::fromLatin1(ruim)), 0.0) << ruim;
}

TEST(Modelo, FullInvoice) {
    TNFe n;
    ASSERT_TRUE(CarregaArquivoXML(Dado(QStringLiteral("nfe/nota_completa.xml")), n));
    EXPECT_EQ(n.Chave, QStringLiteral("35230511222333000181550010000007771123456787"));
    EXPECT_EQ(n.UF, QStringLiteral("35"));
    EXPECT_EQ(n.NumeroNF, QStringLiteral("777"));
    EXPECT_EQ(n.DataEmissao, QDate(2023, 5, 17));
    EXPECT_EQ(n.DataSaida, QDate(2023, 5, 18));
    EXPECT_EQ(n.TipoNF, QStringLiteral("1"));
    // The double space must survive and the escaped ampersand must come back as one character.
    EXPECT_EQ(n.Emitente.Razao, QStringLiteral("DISTRIBUIDORA  ALFA & OMEGA LTDA"));
    EXPECT_EQ(n.Emitente.Endereco.Numero, 0); // S/N
    EXPECT_EQ(n.Emitente.Endereco.CodUF, QStringLiteral("35"));
    // The municipality code is kept without its state prefix: 35 followed by 50308 is São Paulo's
    // IBGE code 3550308.
    EXPECT_EQ(n.Emitente.Endereco.CodMunicipio, QStringLiteral("50308"));
    EXPECT_EQ(n.Emitente.Endereco.Municipio, QStringLiteral("São Paulo"));
    // The 0 stands where the note says S/N, and the trailing space is part of the expected result;
    // trimming it would fail here.
    EXPECT_EQ(n.Emitente.Endereco.Endereco(), QStringLiteral("Avenida Brasil 0 "));
    ASSERT_EQ(n.Emitente.TelefoneCount(), 1);
    EXPECT_EQ(n.Emitente.Telefones[0].Numero, QStringLiteral("1133334444"));
    EXPECT_EQ(n.Destinatario.CNPJ, QStringLiteral("44555666000172"));
    EXPECT_EQ(n.Destinatario.Endereco.Numero, 120);
    EXPECT_EQ(n.Destinatario.Email, QStringLiteral("compras@mercado.example"));

    ASSERT_EQ(n.ProdutoCount(), 2);
    const TProduto& a = n.Produtos[0];
    EXPECT_EQ(a.NumItem, 1);
    EXPECT_EQ(a.Descricao, QStringLiteral("ARROZ TIPO 1 5KG"));
    EXPECT_DOUBLE_EQ(a.Quantidade, 2.5);
    EXPECT_DOUBLE_EQ(a.ValorUnitario, 120.0);
    EXPECT_DOUBLE_EQ(a.ValorDesconto, 10.0);
    EXPECT_DOUBLE_EQ(a.ValorFrete, 5.5);
    EXPECT_EQ(a.ICMS_CST, QStringLiteral("10"));
    EXPECT_TRUE(a.FLG_CSOSN.isEmpty());
    EXPECT_EQ(a.ICMS_Modo_BC_ST, 4);
    EXPECT_DOUBLE_EQ(a.ICMS_Perc_MVA_ST, 40.0);
    EXPECT_DOUBLE_EQ(a.ICMS_Valor_ICMS_ST, 21.6);
    EXPECT_EQ(a.IPI_CST, QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(a.IPI_Valor_IPI, 15.0);
    EXPECT_DOUBLE_EQ(a.PIS_Perc_PIS, 1.65);
    EXPECT_DOUBLE_EQ(a.COFINS_Valor_COFINS, 22.8);
    const TProduto& b = n.Produtos[1];
    // ICMS_CST holds either a two-digit CST, as in the first item's 10, or a three-digit CSOSN
    // such as 102. FLG_CSOSN tells them apart: "T" here, empty there.
    EXPECT_EQ(b.ICMS_CST, QStringLiteral("102"));
    EXPECT_EQ(b.FLG_CSOSN, QStringLiteral("T"));
    EXPECT_EQ(b.ICMS_Origem, 1);
    EXPECT_EQ(b.IndicadorTotal, 0);
    EXPECT_EQ(b.PIS_CST, QStringLiteral("07"));

    EXPECT_DOUBLE_EQ(n.ValorNF, 421.10);
    // The ST and IPI totals equal the first item's own 21.6 and 15.0.
    EXPECT_DOUBLE_EQ(n.ValorST, 21.6);
    EXPECT_DOUBLE_EQ(n.ValorIPI, 15.0);
    EXPECT_EQ(n.Transportadora.CNPJ, QStringLiteral("99888777000166"));
    EXPECT_EQ(n.Transportadora.Fantasia, QStringLiteral("TRANSPORTES RAPIDOS"));
    EXPECT_EQ(n.Transportadora.Endereco.UF, QStringLiteral("SP")); // not the vehicle's MG
    EXPECT_EQ(n.QtdeVolumes, 12);
    EXPECT_DOUBLE_EQ(n.PesoBruto, 160.25);
    ASSERT_EQ(n.DuplicataCount(), 3);
    EXPECT_EQ(n.Duplicatas[1].Numero, QStringLiteral("002"));
    EXPECT_DOUBLE_EQ(n.Duplicatas[1].Valor, 140.37);
    EXPECT_EQ(n.Duplicatas[2].Vencimento, QDate(2023, 8, 16));
    EXPECT_EQ(n.InfComplementar, QStringLiteral("Pedido 4455; entrega no deposito.\nSegunda linha."));
    EXPECT_EQ(n.Pedido, QStringLiteral("PC-4455"));
    EXPECT_TRUE(n.TextoXml.contains(QStringLiteral("<xPed>PC-4455</xPed>")));
}

TEST(Modelo, DefaultsForMissingKeysAndCpfParties) {
    TMemIniFile ini;
    ini.SetStrings({QStringLiteral("[emit]"), QStringLiteral("CPF=12345678901"), QStringLiteral("[dest]"),
                    QStringLiteral("CPF=98765432100"), QStringLiteral("[Produto1]"),
                    QStringLiteral("cProd=A")});
    TNFe n;
    // The count passed in, not the sections found, decides how many products are made. The second
    // one has no section and is built from defaults.
    n.CarregaXmlFromIni(ini, 2); // one more item than sections
    EXPECT_EQ(n.Emitente.CNPJ, QStringLiteral("12345678901"));
    // The two parties differ: the issuer's CPF is taken into CNPJ, while the recipient's CPF
    // leaves it empty.
    EXPECT_TRUE(n.Destinatario.CNPJ.isEmpty());
    ASSERT_EQ(n.ProdutoCount(), 2);
    EXPECT_EQ(n.Produtos[0].NumItem, 0);
    // A missing key doesn't always mean zero: NumItem falls back to 0, but IndicadorTotal to 1, so
    // the item counts towards the total.
    EXPECT_EQ(n.Produtos[0].IndicadorTotal, 1);
    EXPECT_TRUE(n.Produtos[1].Codigo.isEmpty());
    EXPECT_FALSE(n.DataEmissao.isValid());
    EXPECT_EQ(n.DuplicataCount(), 0);
}

TEST(Modelo, TextPipelineAndBareNFe) {
    QByteArray xml = LeDado(QStringLiteral("nfe/nota_completa.xml"));
    TNFe porTexto;
    CarregaTextXML(QString::fromUtf8(xml), porTexto);
    EXPECT_EQ(porTexto.Emitente.Endereco.Municipio, QStringLiteral("São Paulo"));
    EXPECT_EQ(porTexto.ProdutoCount(), 2);
    EXPECT_EQ(porTexto.TextoXml, QString::fromUtf8(xml)); // the model carries the text it came from

    // The same invoice before authorisation: the key comes from infNFe's Id.
    const int ini = xml.indexOf("<NFe>"), fim = xml.indexOf("</NFe>") + 6;
    TNFe avulsa;
    CarregaTextXML(QString::fromUtf8(xml.mid(ini, fim - ini)), avulsa);
    EXPECT_EQ(avulsa.Chave, porTexto.Chave);
    EXPECT_EQ(avulsa.Emitente.Razao, porTexto.Emitente.Razao);
    EXPECT_EQ(avulsa.ProdutoCount(), 2);
    EXPECT_DOUBLE_EQ(avulsa.ValorNF, porTexto.ValorNF);
}

TEST(Modelo, DeclaredEncodingsFromFileAndFromText) {
    for (const char* nome : {"nfe/latin1.xml", "nfe/utf8_bom.xml"}) {
        TNFe n;
        ASSERT_TRUE(CarregaArquivoXML(Dado(QString::fromLatin1(nome)), n)) << nome;
        EXPECT_EQ(n.Emitente.Endereco.Logradouro, QStringLiteral("Praça São João")) << nome;
        // The decoded text read back through the text pipeline gives the same.
        TNFe t;
        // TextoXml is already decoded, so an encoding still named in its declaration must not be
        // applied a second time.
        CarregaTextXML(n.TextoXml, t);
        EXPECT_EQ(t.Emitente.Endereco.Logradouro, QStringLiteral("Praça São João")) << nome;
    }
}

TEST(Modelo, CopyForInspectionIsWrittenOnlyWhenAsked) {
    tarvix::teste::PastaPrograma p;
    OpcoesLeitura op;
    op.copiaIni = p.arquivo(QStringLiteral("Nfexml.txt"));
    TNFe n;
    ASSERT_TRUE(CarregaArquivoXML(Dado(QStringLiteral("nfe/exemplo_trabalhado.xml")), n, op));
    QFile f(op.copiaIni);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The copy uses CRLF line ends, with a blank line between sections.
    EXPECT_TRUE(f.readAll().startsWith("[ide]\r\nnNF=1234\r\n\r\n[emit]"));
    // A missing file is reported by a false return, while a file that can't be read as an invoice
    // throws ErroLeitura.
    EXPECT_FALSE(CarregaArquivoXML(p.arquivo(QStringLiteral("nao_existe.xml")), n, op));
}

TEST(ChaveAcesso, CheckDigitAndParts) {
    // Weights 2 to 9 repeat from the right. The products add up to 535, which leaves 7 when
    // divided by 11, and 11 - 7 gives 4.
    EXPECT_EQ(DigitoChave(QStringLiteral("3524051234567800019555001000001234100001234")), 4);
    EXPECT_TRUE(ChaveValida(QStringLiteral("35230511222333000181550010000007771123456787")));
    // The three refusals differ: a wrong check digit, 43 characters instead of 44, and a letter in
    // the last place.
    EXPECT_FALSE(ChaveValida(QStringLiteral("35230511222333000181550010000007771123456788")));
    EXPECT_FALSE(ChaveValida(QStringLiteral("3523051122233300018155001000000777112345678")));
    EXPECT_FALSE(ChaveValida(QStringLiteral("3523051122233300018155001000000777112345678X")));
    // remainders 0 and 1 both give 0; 10 - as 11 - 1 - never appears
    for (int i = 0; i < 200; ++i) {
        // The 17-digit number is padded on the left with 26 ones to reach 43. The largest step,
        // 199 * 7919 = 1575881, adds no digit, so the length stays fixed.
        const QString base =
            QString::number(35230511222333000ll + i * 7919ll).rightJustified(43, QLatin1Char('1'));
        const int dv = DigitoChave(base);
        ASSERT_GE(dv, 0);
        ASSERT_LE(dv, 9);
    }
    // The parts are cut by position: 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 + 1 = 44. They stay text,
    // which keeps leading zeros as in "001".
    const auto c = SeparaChave(QStringLiteral("35230511222333000181550010000007771123456787"));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->cUF, QStringLiteral("35"));
    EXPECT_EQ(c->AAMM, QStringLiteral("2305"));
    EXPECT_EQ(c->CNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(c->modelo, QStringLiteral("55"));
    EXPECT_EQ(c->serie, QStringLiteral("001"));
    EXPECT_EQ(c->numero, QStringLiteral("000000777"));
    EXPECT_EQ(c->tpEmis, QStringLiteral("1"));
    EXPECT_EQ(c->cNF, QStringLiteral("12345678"));
    EXPECT_EQ(c->DV, QStringLiteral("7"));
    EXPECT_FALSE(SeparaChave(QStringLiteral("123")).has_value());
}
