/*
 * Pins how NF-e XML is flattened into INI-style lines and how TMemIniFile reads those lines back.
 * AchataXml walks the elements by depth and yields a DocumentoPlano: Texto() gives the lines, and
 * the other fields carry what the lines don't, such as the item count, the instalments, the infNFe
 * Id and the root name. AchataAssinado starts from a parsed libxml node instead and joins split
 * text. The lines then go into a TMemIniFile, through Carrega or SetStrings, before ReadString can
 * find a value. The expected lists are compared line by line, so order and blank lines count.
 */
#include "common/erro.h"
#include "nfe/mem_ini.h"
#include "nfe/xml_plano.h"
#include "support/test_support.h"

#include <libxml/parser.h>
#include <memory>

using namespace tarvix::nfe;
using tarvix::teste::LeDado;

namespace {
// Keeps only the lines, for tests that look at nothing else; those that check iQtdeProd, idInfNFe,
// raiz or duplicatas call AchataXml themselves.
QStringList achata(const QString& xml) {
    return AchataXml(xml, QStringLiteral("teste")).Texto();
}
} // namespace

TEST(Achatamento, WorkedExampleLineByLine) {
    const DocumentoPlano doc =
        AchataXml(LeDado(QStringLiteral("nfe/exemplo_trabalhado.xml")), QStringLiteral("x"));
    // Each section is preceded by an empty line, including the first. Keys inside prod carry no
    // prefix, while those in a tax group carry the group's name: orig and CST both come out under
    // ICMS_. vTotTrib stands before the first tax group and so stays bare.
    const QStringList esperado = {
        QString(),
        QStringLiteral("[ide]"),
        QStringLiteral("nNF=1234"),
        QString(),
        QStringLiteral("[emit]"),
        QStringLiteral("CNPJ=12345678000195"),
        QStringLiteral("xLgr=Rua A"),
        QStringLiteral("UF=SP"),
        QString(),
        QStringLiteral("[Produto1]"),
        QStringLiteral("NumItem=1"),
        QStringLiteral("cProd=X1"),
        QStringLiteral("qCom=2.0000"),
        QStringLiteral("vTotTrib=1.00"),
        QStringLiteral("ICMS_orig=0"),
        QStringLiteral("ICMS_CST=00"),
        QStringLiteral("PIS_CST=01"),
        QString(),
        QStringLiteral("[total]"),
        QStringLiteral("vNF=10.00"),
        QString(),
        QStringLiteral("[DadosNFE]"),
        QStringLiteral("chNFe=35240512345678000195550010000012341000012344"),
    };
    EXPECT_EQ(doc.Texto(), esperado);
    EXPECT_EQ(doc.iQtdeProd, 1);
}

// Counting nfeProc as depth 0, det is at 3, imposto at 4 and the tax group at 5, and the group
// supplies the prefix. Deeper wrappers add nothing: CST inside IPITrib is still IPI_CST. Leaving
// imposto doesn't clear the prefix, so infAdProd, a sibling of imposto, becomes COFINS_infAdProd.
// The second section is Produto2 although its det has no nItem, so the section number comes from
// counting and not from the attribute.
TEST(Achatamento, ItemsTaxPrefixesAndCarryOver) {
    const QString xml =
        QStringLiteral("<nfeProc><NFe><infNFe>"
                       "<det "
                       "nItem=\"1\"><prod><cProd>A</cProd></prod><imposto><IPI><cEnq>999</"
                       "cEnq><IPITrib><CST>50</CST></IPITrib>"
                       "</IPI><COFINS><COFINSAliq><vCOFINS>1.00</vCOFINS></COFINSAliq></COFINS></"
                       "imposto><infAdProd>lote</infAdProd>"
                       "</det>"
                       "<det><prod><cProd>B</cProd></prod></det>"
                       "<total><ICMSTot><vNF>1</vNF></ICMSTot></total></infNFe></NFe></nfeProc>");
    const QStringList esperado = {
        QString(), QStringLiteral("[Produto1]"), QStringLiteral("NumItem=1"), QStringLiteral("cProd=A"),
        QStringLiteral("IPI_cEnq=999"), QStringLiteral("IPI_CST=50"), QStringLiteral("COFINS_vCOFINS=1.00"),
        QStringLiteral("COFINS_infAdProd=lote"),
        // a det without nItem gets no NumItem line; the prefix is cleared by the next det
        QString(), QStringLiteral("[Produto2]"), QStringLiteral("cProd=B"), QString(),
        QStringLiteral("[total]"), QStringLiteral("vNF=1")};
    EXPECT_EQ(achata(xml), esperado);
}

TEST(Achatamento, TextElementAtTaxDepthBecomesThePrefixAfterItsOwnLine) {
    const QString xml =
        QStringLiteral("<nfeProc><NFe><infNFe><det nItem=\"1\"><imposto><vTotTrib>1.00</vTotTrib>"
                       "<vOutroTexto>2</vOutroTexto></imposto></det></infNFe></NFe></nfeProc>");
    // mid(3) skips the empty line, [Produto1] and NumItem=1. vTotTrib is written while the prefix
    // is still empty and only then becomes the prefix, which is why the next element reads
    // vTotTrib_vOutroTexto.
    EXPECT_EQ(achata(xml).mid(3),
              (QStringList{QStringLiteral("vTotTrib=1.00"), QStringLiteral("vTotTrib_vOutroTexto=2")}));
}

TEST(Achatamento, TextElementsOnly) {
    // Self-closed and whitespace-only elements give no key; CDATA, a comment or a child make a container;
    // a self-closed group at depth 3 gives an empty section; text at depths 0-2 comes before any section.
    const QString xml =
        QStringLiteral("<nfeProc><versao>4</versao><NFe><infNFe>"
                       "<emit><xCpl/><xBairro>   </xBairro><xNome>  Nome  </xNome><obs><![CDATA[x]]></obs>"
                       "<a>t<!--c--></a><b>1 &amp; 2</b></emit><autXML/></infNFe></NFe></nfeProc>");
    const QStringList esperado = {
        QStringLiteral("versao=4"), QString(), QStringLiteral("[emit]"),  QStringLiteral("xNome=  Nome  "),
        QStringLiteral("b=1 & 2"),  QString(), QStringLiteral("[autXML]")};
    EXPECT_EQ(achata(xml), esperado);

    // The flattened line keeps the spaces around Nome; the trimming happens when the ini loads or
    // reads it. Section and key names match in any case. versao came before the first section, so
    // looking for it under emit falls back to the default, and autXML exists as a section although
    // it holds no key.
    TMemIniFile ini;
    ini.SetStrings(esperado);
    EXPECT_EQ(ini.ReadString(QStringLiteral("EMIT"), QStringLiteral("XNOME"), {}), QStringLiteral("Nome"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("emit"), QStringLiteral("versao"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("autXML")));
}

// Without nfeProc each element sits one level higher. prod and imposto land at depth 3 and become
// sections, nNF is text at that depth and gets no section, and ICMS00 reaches depth 5, so it
// replaces ICMS as the prefix.
TEST(Achatamento, BareNFeShiftsEveryDepthWhenWalkedAsWritten) {
    const QByteArray xml =
        "<NFe><infNFe><ide><nNF>1</nNF></ide>"
        "<det nItem=\"1\"><prod><cProd>A</cProd></prod><imposto><ICMS><ICMS00><CST>00</CST>"
        "</ICMS00></ICMS></imposto></det><det nItem=\"2\"/></infNFe></NFe>";
    const DocumentoPlano doc = AchataXml(xml, QStringLiteral("x"));
    // Both det elements count, even the self-closed one and even though neither yields a
    // [ProdutoN] section at this depth.
    EXPECT_EQ(doc.iQtdeProd, 2);
    const QStringList esperado = {QStringLiteral("nNF=1"),        QString(), QStringLiteral("[prod]"),
                                  QStringLiteral("cProd=A"),      QString(), QStringLiteral("[imposto]"),
                                  QStringLiteral("ICMS00_CST=00")};
    EXPECT_EQ(doc.Texto(), esperado);

    // Walked as an authorised document, the same groups land where the loader looks for them.
    const DocumentoPlano comoProc = AchataXml(xml, QStringLiteral("x"), true);
    // The third argument makes the walk treat the bare NFe as if nfeProc enclosed it, so ide is
    // back at depth 3 and det opens [Produto1].
    EXPECT_EQ(
        comoProc.Texto().mid(0, 7),
        (QStringList{QString(), QStringLiteral("[ide]"), QStringLiteral("nNF=1"), QString(),
                     QStringLiteral("[Produto1]"), QStringLiteral("NumItem=1"), QStringLiteral("cProd=A")}));
}

TEST(Achatamento, InstalmentsAndRepeatedKeysFirstWins) {
    const DocumentoPlano doc =
        AchataXml(LeDado(QStringLiteral("nfe/nota_completa.xml")), QStringLiteral("x"));
    TMemIniFile ini;
    ini.Carrega(doc.linhas);
    // The lines keep all three nDup entries, but an ini lookup returns just the first, 001. Code
    // that needs the later instalments has to read doc.duplicatas.
    EXPECT_EQ(doc.Texto().filter(QStringLiteral("nDup=")).size(), 3);
    EXPECT_EQ(ini.ReadString(QStringLiteral("cobr"), QStringLiteral("nDup"), {}), QStringLiteral("001"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("transp"), QStringLiteral("UF"), {}), QStringLiteral("SP"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ide"), QStringLiteral("refNFe"), {}),
              QStringLiteral("35230511222333000181550010000007761123456780"));
    // ASSERT rather than EXPECT, because the next checks index element 2 and must not run on a
    // shorter list.
    ASSERT_EQ(doc.duplicatas.size(), 3u);
    EXPECT_EQ(doc.duplicatas[2].nDup, QStringLiteral("003"));
    EXPECT_EQ(doc.duplicatas[2].dVenc, QStringLiteral("2023-08-16"));
}

TEST(MemIni, LoadAndLookupRules) {
    TMemIniFile ini;
    // Names and values are trimmed, inside the brackets too, and a line splits at its first equals
    // sign: chave gets "v1 = v2". CHAVE is the same key again, so its value loses. An entry with a
    // line break inside stays one value.
    ini.SetStrings({QStringLiteral("solta=antes de secao"), QStringLiteral("  [ A ]  "),
                    QStringLiteral("; nota"), QStringLiteral("\tchave = v1 = v2 \t"),
                    QStringLiteral("CHAVE=segunda"), QStringLiteral("sem igual"),
                    QStringLiteral("multi=l1\nl2"), QStringLiteral("[a]"), QStringLiteral("outra=x"),
                    QStringLiteral("[B]"), QStringLiteral("vazio=")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("Chave"), {}), QStringLiteral("v1 = v2"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("multi"), {}), QStringLiteral("l1\nl2"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("sem igual"), QStringLiteral("d")),
              QStringLiteral("d"));
    // a repeated name opens a second section which lookups never reach
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("outra"), QStringLiteral("d")),
              QStringLiteral("d"));
    // A key present with no value returns the empty string, not the default; the default is for a
    // missing key or section.
    EXPECT_EQ(ini.ReadString(QStringLiteral("b"), QStringLiteral("vazio"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("x"), QStringLiteral("solta"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Sections() lists names in file order with their original case, and keeps the repeated one.
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B")}));
}

// There are two ways to load a document, from the structured lines and from their text. Comparing
// the full dumps keeps them in step, so a change to one loader must be matched in the other.
TEST(MemIni, DirectLoadEqualsLoadingTheLines) {
    const DocumentoPlano doc =
        AchataXml(LeDado(QStringLiteral("nfe/nota_completa.xml")), QStringLiteral("x"));
    TMemIniFile a, b;
    a.Carrega(doc.linhas);
    b.SetStrings(doc.Texto());
    EXPECT_EQ(a.Texto(), b.Texto());
}

// The signed part is read as the signature covers it: canonical XML keeps text and CDATA, drops comments and
// processing instructions, so a value split by them is still the one value that was signed.
TEST(Achatamento, ParteAssinadaLeOsValoresComoAAssinatura) {
    // The CNPJ is cut by a comment, a CDATA block and an instruction; its pieces 1428, 29, 33 and
    // 000123 join to 14282933000123. AchataXml would treat such an element as a group and write no
    // line.
    const QByteArray xml =
        "<NFe><infNFe Id=\"NFe1\"><emit><CNPJ>1428<!---->29<![CDATA[33]]><?x y?>000123</CNPJ>"
        "<xNome>A &amp; B</xNome></emit><det nItem=\"1\"><prod><cProd>X</cProd></prod></det>"
        "</infNFe></NFe>";
    // The smart pointer frees the libxml tree on every exit, including the early return when
    // ASSERT_TRUE finds that parsing failed.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, 0), xmlFreeDoc);
    ASSERT_TRUE(doc);
    // The root's first child is infNFe only because the literal has no whitespace after the NFe
    // tag; a line break there would make it a text node. Sections still open as they would under
    // nfeProc.
    const DocumentoPlano d = AchataAssinado(xmlDocGetRootElement(doc.get())->children, nullptr);
    const QStringList esperado = {QString(),
                                  QStringLiteral("[emit]"),
                                  QStringLiteral("CNPJ=14282933000123"),
                                  QStringLiteral("xNome=A & B"),
                                  QString(),
                                  QStringLiteral("[Produto1]"),
                                  QStringLiteral("NumItem=1"),
                                  QStringLiteral("cProd=X")};
    EXPECT_EQ(d.Texto(), esperado);
    EXPECT_EQ(d.idInfNFe, QStringLiteral("NFe1"));
}

// One document in every form a desk gets it: each declared encoding, a byte order mark, decoded text that
// still declares its old encoding, indented with CRLF; entities and character references in values and
// attributes. Each gives the same lines.
TEST(Achatamento, CodificacoesDeclaradasEReferencias) {
    const QString corpo = QStringLiteral(
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe "
        "Id=\"NFe&amp;1\"><ide><nNF>12</nNF>"
        "</ide><emit><xNome>A\u00c7\u00daCAR &amp; CIA &#231;</xNome></emit><det nItem=\"&#49;\"><prod>"
        "<cProd>X</cProd></prod></det></infNFe></NFe></nfeProc>");
    auto declarado = [&](const char* enc) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(enc)) + corpo;
    };
    QString indentado = declarado("UTF-8");
    // Puts whitespace only between adjacent tags, so no value changes and the expected lines stay
    // the same.
    indentado.replace(QLatin1String("><"), QLatin1String(">\r\n\t<"));
    QByteArray utf16("\xff\xfe");
    const QString t16 = declarado("UTF-16");
    // The length is passed explicitly because ASCII characters in UTF-16 contain zero bytes, which
    // would end a C string. The units are copied in host order, so the FF FE mark fits a
    // little-endian machine.
    utf16.append(reinterpret_cast<const char*>(t16.utf16()), t16.size() * 2);
    const struct {
        const char* nome;
        QByteArray bytes; // empty: the text is read decoded
        QString texto;
    } casos[] = {
        {"UTF-8", declarado("UTF-8").toUtf8(), {}},
        {"UTF-8 com BOM", "\xef\xbb\xbf" + declarado("UTF-8").toUtf8(), {}},
        {"ISO-8859-1", declarado("ISO-8859-1").toLatin1(), {}},
        {"UTF-16", utf16, {}},
        {"texto que declara ISO-8859-1", {}, declarado("ISO-8859-1")},
        {"indentado com CRLF", indentado.toUtf8(), {}},
    };
    // The references are resolved: &#231; is U+00E7, and &#49; in nItem is the digit 1.
    const QStringList esperado = {QString(),
                                  QStringLiteral("[ide]"),
                                  QStringLiteral("nNF=12"),
                                  QString(),
                                  QStringLiteral("[emit]"),
                                  QStringLiteral("xNome=A\u00c7\u00daCAR & CIA \u00e7"),
                                  QString(),
                                  QStringLiteral("[Produto1]"),
                                  QStringLiteral("NumItem=1"),
                                  QStringLiteral("cProd=X")};
    for (const auto& c : casos) {
        // Picks the overload: bytes must be decoded from their mark or declaration, while a
        // QString is already decoded, so the ISO-8859-1 it declares must have no effect.
        const DocumentoPlano d = c.bytes.isEmpty() ? AchataXml(c.texto, QStringLiteral("t"))
                                                   : AchataXml(c.bytes, QStringLiteral("t"));
        EXPECT_EQ(d.Texto(), esperado) << c.nome;
        EXPECT_EQ(d.idInfNFe, QStringLiteral("NFe&1")) << c.nome;
        EXPECT_EQ(d.raiz, QStringLiteral("nfeProc")) << c.nome;
    }

    // Prefixed names stay qualified; CDATA, a comment or an instruction inside a value makes it a group
    // (no line), as the reading always had it.
    const QStringList prefixado = achata(QStringLiteral(
        "<n:nfeProc "
        "xmlns:n=\"urn:x\"><n:NFe><n:infNFe><n:ide><n:nNF>12</n:nNF></n:ide><emit><xNome><![CDATA[A]]>"
        "</xNome><xFant>B<!-- -->C</xFant><fone>1<?pi x?>2</fone><IE>3</IE></emit></n:infNFe></n:NFe>"
        "</n:nfeProc>"));
    // IE is still written after three skipped siblings, so an element without a line doesn't end
    // its section.
    EXPECT_EQ(prefixado, (QStringList{QString(), QStringLiteral("[n:ide]"), QStringLiteral("n:nNF=12"),
                                      QString(), QStringLiteral("[emit]"), QStringLiteral("IE=3")}));
}
