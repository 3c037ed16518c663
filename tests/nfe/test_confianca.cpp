/*
 * Checks the verdict on whether an invoice can be trusted, mostly on one generated invoice that is
 * signed, authorised and then damaged in one place at a time. `notaAssinada` builds the text,
 * `troca` edits it and `reassina` signs it again, so an edit can be tested for its own finding
 * rather than for a broken signature. The copy goes through `ConferenciaConfianca`, and the tests
 * look at the codes and levels of the findings and at `recusada()`. Later tests run the public
 * samples through the same check and compare two ways of verifying a signature. The edits match
 * literal text, so they depend on the values set in `notaAssinada`.
 */
#include "demo/assinatura_demo.h"
#include "demo/gerador_nfe.h"
#include "nfe/assinatura_xml.h"
#include "nfe/chave_acesso.h"
#include "nfe/conferencia_confianca.h"
#include "nfe/digitos.h"
#include "nfe/documento_fiscal.h"
#include "nfe/leitor_nfe.h"
#include "nfe/xml_plano.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <libxml/parser.h>
#include <map>
#include <optional>

using namespace tarvix;
using namespace tarvix::nfe;
using demo::AssinaNFe;

namespace {

// Twelve digits are given and the check digits are computed; the shop's number below is written
// out with its own, 81.
const QString CnpjEmitente = CompletaCNPJ(QStringLiteral("445556660001"));
const QString CnpjLoja = QStringLiteral("11222333000181");

// One real-looking invoice, signed with the demo certificate and authorised.
QString notaAssinada(const QString& cnpjEmitente = CnpjEmitente, bool ibsCbs = false) {
    // Other tests search for these values as text: number 4321, the issue month 2026-11 and the
    // first item's total. Changing one here means changing the patterns that look for it.
    demo::NotaNFe n;
    n.ibsCbs = ibsCbs;
    n.dhEmi = QDateTime(QDate(2026, 11, 20), QTime(9, 15));
    n.nNF = 4321;
    n.cNF = 12345678;
    n.emitente.CNPJ = cnpjEmitente;
    n.emitente.xNome = QStringLiteral("DISTRIBUIDORA EXEMPLO LTDA");
    n.emitente.UF = QStringLiteral("MG");
    n.emitente.cMun = QStringLiteral("3106200");
    n.destinatario.CNPJ = CnpjLoja;
    n.destinatario.xNome = QStringLiteral("LOJA TESTE LTDA");
    n.destinatario.UF = QStringLiteral("SP");
    for (int i = 0; i < 3; ++i) {
        demo::ItemNFe it;
        it.cProd = QStringLiteral("P%1").arg(i);
        it.cEAN = QStringLiteral("SEM GTIN");
        it.xProd = QStringLiteral("PRODUTO %1").arg(i);
        it.NCM = QStringLiteral("22021000");
        it.CFOP = QStringLiteral("6102");
        it.uCom = QStringLiteral("CX");
        // Quantities 4, 5 and 6 at 233.30 give 933.20, 1166.50 and 1399.80, so 933.20 singles out
        // the first item.
        it.qCom = 4 + i;
        it.vUnCom = 233.30;
        it.pICMS = 12;
        n.itens.push_back(it);
    }
    return demo::GeraNFe(n).xml;
}

// The text with the first match of `de` replaced; fails the test when nothing matched.
QString troca(QString xml, const QString& de, const QString& para) {
    // `de` is a regular expression, so a dot in a value matches any character, and `.*` runs
    // across line breaks to the last possible end. `para` is inserted as plain text, without
    // back-references.
    const QRegularExpression re(de, QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(xml);
    EXPECT_TRUE(m.hasMatch()) << de.toStdString();
    // Only the first match changes. Without a match the text comes back as it was and the test
    // goes on, already marked as failed.
    if (m.hasMatch()) xml.replace(m.capturedStart(), m.capturedLength(), para);
    return xml;
}

// Needed after an edit inside the signed part when another finding is being tested; otherwise the
// broken signature would refuse the copy by itself. With default options the certificate fits the
// issuer and the issue date.
QString reassina(const QString& xml, const demo::OpcoesAssinatura& o = {}) {
    return AssinaNFe(xml, o).xml;
}

// Accepts letters because an alphanumeric CNPJ appears in the key. Gives an empty text when there
// is no such Id.
QString chaveDe(const QString& xml) {
    return QRegularExpression(QStringLiteral("Id=\"NFe([0-9A-Z]{44})\"")).match(xml).captured(1);
}

// Another valid key: the same with another code (cNF) and its own check digit.
QString outraChave(const QString& chave) {
    // 35 characters cover everything up to the code, the new code adds 8, and the check digit
    // brings the key to 44. The code differs from the 12345678 of the generated invoice.
    const QString corpo = chave.left(35) + QStringLiteral("87654321");
    return corpo + QString::number(DigitoChave(corpo));
}

// Returns the folder, not the file. The file is closed on return, so the certificate is on disk
// before the check reads it; the caller must keep `dir` alive until then, since its destructor
// deletes the folder.
QString pastaCom(const QTemporaryDir& dir, const QByteArray& pem) {
    QFile f(dir.path() + QStringLiteral("/raiz.pem"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pem);
    return dir.path();
}

} // namespace

TEST(Confianca, NotaAssinadaPassaEUmDigitoAlteradoNao) {
    const QString xml = notaAssinada();
    const ResultadoConfianca r = ConferenciaConfianca().ConfereTexto(xml);
    EXPECT_TRUE(r.legivel);
    EXPECT_FALSE(r.recusada()) << r.motivos(NivelAchado::Recusa).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.chave, chaveDe(xml));
    // Without trusted roots the chain is the only thing left unchecked.
    ASSERT_EQ(r.achados.size(), 1u);
    // A warning is reported but does not refuse: this invoice has one finding and `recusada()` is
    // still false.
    EXPECT_EQ(r.achados[0].codigo, codigo::CadeiaNaoVerificada);
    EXPECT_EQ(r.achados[0].nivel, NivelAchado::Aviso);

    // One digit of an item's vProd: the signature no longer covers what the document says.
    const QString alterado =
        troca(xml, QStringLiteral("<vProd>933.20</vProd>"), QStringLiteral("<vProd>933.29</vProd>"));
    // Deliberately not signed again, so the digest in the signature still belongs to 933.20.
    const ResultadoConfianca a = ConferenciaConfianca().ConfereTexto(alterado);
    EXPECT_TRUE(a.recusada());
    EXPECT_TRUE(a.tem(codigo::AssinaturaInvalida));
    EXPECT_TRUE(a.motivos(NivelAchado::Recusa).join(QLatin1Char(' ')).contains(QStringLiteral("alterados")));

    // The bytes as they came (a file) verify just as the decoded text.
    EXPECT_FALSE(ConferenciaConfianca().Confere(xml.toUtf8()).recusada());
}

// Table of damaged copies. A row names the finding it must produce and that finding's level; other
// findings may come along, as long as the overall verdict agrees with the level.
TEST(Confianca, CopiasDanificadasDeUmaNota) {
    const QString base = notaAssinada();
    const QString chave = chaveDe(base);
    // Declared before the table because `pastaCom` writes the certificates while the table is
    // being built, and kept until the end because the checks read them later.
    QTemporaryDir raizDemo, raizAlheia;
    struct Caso {
        const char* nome;
        // Called in the loop, not when the table is built; the captures by reference refer to
        // `base` and `chave` above.
        std::function<QString()> copia;
        QString codigo;
        NivelAchado nivel;
        // Filled by position: signature required, homologation allowed, folder of trusted roots,
        // test for a cancelled key, and a last member left empty in this test. Rows that omit it
        // use the defaults, under which a missing signature refuses.
        OpcoesConfianca opcoes = {};
    } casos[] = {
        {"dígito da chave",
         [&] {
             // Adding one modulo 10 gives a different digit in all cases, 9 becoming 0. The key is
             // replaced wherever it occurs, so Id and protocol still agree and the check digit is
             // what is wrong.
             QString errada = chave.left(43) + QString::number((chave.right(1).toInt() + 1) % 10);
             return reassina(QString(base).replace(chave, errada));
         },
         codigo::ChaveDigito, NivelAchado::Recusa},
        {"chave do protocolo",
         [&] {
             // The replacement is a well-formed key with a correct check digit, so the mismatch
             // with the invoice is what must be found. The protocol lies outside the signed
             // element, so no new signature is needed.
             return troca(base, QStringLiteral("<chNFe>\\d+</chNFe>"),
                          QStringLiteral("<chNFe>%1</chNFe>").arg(outraChave(chave)));
         },
         codigo::ChaveProtocolo, NivelAchado::Recusa},
        {"número fora da chave",
         [&] {
             // The key still carries 4321 while the field says 4322. Signing again leaves that
             // disagreement as the fault under test.
             return reassina(
                 troca(base, QStringLiteral("<nNF>4321</nNF>"), QStringLiteral("<nNF>4322</nNF>")));
         },
         codigo::ChaveCampos, NivelAchado::Recusa},
        {"série fora da chave",
         [&] {
             return reassina(
                 troca(base, QStringLiteral("<serie>1</serie>"), QStringLiteral("<serie>2</serie>")));
         },
         codigo::ChaveCampos, NivelAchado::Recusa},
        {"mês de emissão fora da chave",
         [&] {
             // The key holds year and month as 2611; the edited date would need 2610.
             return reassina(troca(base, QStringLiteral("<dhEmi>2026-11"), QStringLiteral("<dhEmi>2026-10")));
         },
         codigo::ChaveCampos, NivelAchado::Recusa},
        {"NFC-e",
         [&] {
             return reassina(troca(base, QStringLiteral("<mod>55</mod>"), QStringLiteral("<mod>65</mod>")));
         },
         codigo::Modelo, NivelAchado::Recusa},
        {"sem protocolo", [&] { return troca(base, QStringLiteral("<protNFe.*</protNFe>"), QString()); },
         codigo::ProtocoloAusente, NivelAchado::Recusa},
        {"denegada",
         [&] {
             // Status 302 and the 539 of the next row both refuse, but under different codes, so
             // the user can tell a denied invoice from one that was not authorised.
             return troca(base, QStringLiteral("<cStat>100</cStat>"), QStringLiteral("<cStat>302</cStat>"));
         },
         codigo::Denegada, NivelAchado::Recusa},
        {"rejeitada",
         [&] {
             return troca(base, QStringLiteral("<cStat>100</cStat>"), QStringLiteral("<cStat>539</cStat>"));
         },
         codigo::ProtocoloNaoAutorizado, NivelAchado::Recusa},
        {"cancelada", [&] { return base; }, codigo::Cancelada, NivelAchado::Recusa,
         OpcoesConfianca{true, false, {}, [&](const QString& c) { return c == chave; }, {}}},
        {"homologação",
         [&] {
             return reassina(
                 troca(base, QStringLiteral("<tpAmb>1</tpAmb>"), QStringLiteral("<tpAmb>2</tpAmb>")));
         },
         codigo::Homologacao, NivelAchado::Recusa},
        {"homologação permitida",
         [&] {
             // The same copy as in the row before; the option alone lowers the finding from
             // refusal to warning.
             return reassina(
                 troca(base, QStringLiteral("<tpAmb>1</tpAmb>"), QStringLiteral("<tpAmb>2</tpAmb>")));
         },
         codigo::Homologacao, NivelAchado::Aviso, OpcoesConfianca{true, true, {}, {}, {}}},
        {"item de um milhão",
         [&] {
             // Raises the first item and leaves the totals as generated: the items now add up to
             // 1000000.00 + 1166.50 + 1399.80 = 1002566.30.
             return reassina(troca(base, QStringLiteral("<vProd>933.20</vProd>"),
                                   QStringLiteral("<vProd>1000000.00</vProd>")));
         },
         codigo::SomaItens, NivelAchado::Recusa},
        {"total da nota",
         [&] {
             // Unlike a wrong sum of items, a wrong invoice total is a warning and must not
             // refuse.
             return reassina(
                 troca(base, QStringLiteral("<vNF>[0-9.]+</vNF>"), QStringLiteral("<vNF>1.00</vNF>")));
         },
         codigo::TotalNota, NivelAchado::Aviso},
        {"sem assinatura", [&] { return troca(base, QStringLiteral("<Signature.*</Signature>"), QString()); },
         codigo::AssinaturaAusente, NivelAchado::Recusa},
        {"sem assinatura, não exigida",
         [&] { return troca(base, QStringLiteral("<Signature.*</Signature>"), QString()); },
         codigo::AssinaturaAusente, NivelAchado::Aviso, OpcoesConfianca{false, false, {}, {}, {}}},
        {"nome alterado depois de assinado",
         [&] {
             // Not signed again, so the signature fails although the key and the sums still fit.
             // White space counts too: the reindented rows that follow only add a line break and
             // spaces before a tag inside the signed element.
             return troca(base, QStringLiteral("DISTRIBUIDORA EXEMPLO"),
                          QStringLiteral("DISTRIBUIDORA OUTRA"));
         },
         codigo::AssinaturaInvalida, NivelAchado::Recusa},
        {"XML reindentado",
         [&] { return QString(base).replace(QStringLiteral("<ide>"), QStringLiteral("\n    <ide>")); },
         codigo::AssinaturaInvalida, NivelAchado::Recusa},
        {"XML reindentado, assinatura não exigida",
         [&] { return QString(base).replace(QStringLiteral("<ide>"), QStringLiteral("\n    <ide>")); },
         codigo::AssinaturaInvalida, NivelAchado::Aviso, OpcoesConfianca{false, false, {}, {}, {}}},
        {"certificado de outra empresa",
         [&] { return reassina(base, {CompletaCNPJ(QStringLiteral("998877660001"))}); },
         codigo::CertificadoOutroEmitente, NivelAchado::Recusa},
        {"certificado vencido na emissão",
         [&] {
             // The certificate ended on 2025-12-31 and the invoice is dated 2026-11-20. The empty
             // first member keeps the issuer's own CNPJ, so no other-issuer refusal gets in the
             // way.
             return reassina(base, {{}, QDate(2020, 1, 1), QDate(2025, 12, 31)});
         },
         codigo::CertificadoVencido, NivelAchado::Aviso},
        {"cadeia sem raízes", [&] { return base; }, codigo::CadeiaNaoVerificada, NivelAchado::Aviso},
        {"cadeia de outra autoridade", [&] { return base; }, codigo::CadeiaNaoConfiavel, NivelAchado::Recusa,
         OpcoesConfianca{true, false, pastaCom(raizAlheia, demo::CertificadoRaizAlheio()), {}, {}}},
        {"CNPJ do emitente com SQL",
         [&] {
             // The text stands where the issuer's CNPJ was and the copy is properly signed, which
             // shows that a valid signature does not excuse a malformed document number.
             return reassina(QString(base).replace(QStringLiteral("<CNPJ>%1</CNPJ>").arg(CnpjEmitente),
                                                   QStringLiteral("<CNPJ>'; DROP TABLE PRODUTO; --</CNPJ>")));
         },
         codigo::EmitenteDocumento, NivelAchado::Recusa},
        {"CNPJ do destinatário com dígito errado",
         [&] {
             // The check digits of 112223330001 are 81, so ending in 82 makes the number invalid
             // while its length stays right.
             return reassina(troca(base, QStringLiteral("<CNPJ>%1</CNPJ>").arg(CnpjLoja),
                                   QStringLiteral("<CNPJ>11222333000182</CNPJ>")));
         },
         codigo::DestinatarioDocumento, NivelAchado::Recusa},
        {"duas notas num documento",
         [&] {
             // The space after the name keeps `<NFe ` from matching a longer tag name. The match
             // takes the element with its signature, so the doubled invoice keeps both copies
             // intact and the refusal has to come from the structure.
             const QString nfe = QRegularExpression(QStringLiteral("<NFe .*</NFe>"),
                                                    QRegularExpression::DotMatchesEverythingOption)
                                     .match(base)
                                     .captured(0);
             return QString(base).replace(nfe, nfe + nfe);
         },
         codigo::Estrutura, NivelAchado::Recusa},
    };
    for (const Caso& c : casos) {
        const ResultadoConfianca r = ConferenciaConfianca(c.opcoes).ConfereTexto(c.copia());
        // Collected for the failure messages, so a row that misses its code shows which findings
        // came instead.
        QString achados;
        for (const Achado& a : r.achados)
            achados += a.codigo + QStringLiteral(": ") + a.motivo + QLatin1Char('\n');
        // Even the copies with a broken structure must be legible: damage is reported as findings,
        // not as a reading error.
        EXPECT_TRUE(r.legivel) << c.nome;
        bool achou = false;
        // Looks at all findings instead of stopping at the first match, so a code reported twice
        // must have the expected level and a reason both times.
        for (const Achado& a : r.achados)
            if (a.codigo == c.codigo) {
                achou = true;
                EXPECT_EQ(a.nivel, c.nivel) << c.nome;
                EXPECT_FALSE(a.motivo.isEmpty()) << c.nome;
            }
        EXPECT_TRUE(achou) << c.nome << "\n" << achados.toStdString();
        // For a row expecting a warning this also demands that nothing else refuses the copy,
        // which guards against a warning hidden behind an unrelated refusal.
        EXPECT_EQ(r.recusada(), c.nivel == NivelAchado::Recusa) << c.nome << "\n" << achados.toStdString();
    }
    // With the demo authority trusted nothing is left to say.
    const ResultadoConfianca confiavel =
        ConferenciaConfianca({true, false, pastaCom(raizDemo, demo::CertificadoRaizDemo()), {}, {}})
            .ConfereTexto(base);
    // The message is evaluated only when the expectation fails, that is, when there is a finding
    // for `front()` to return.
    EXPECT_TRUE(confiavel.achados.empty()) << confiavel.achados.front().motivo.toStdString();
}

// What gets posted is read from the checked elements alone; for an authorised invoice that is exactly what
// the whole file says, the signature's own groups aside.
TEST(Confianca, ModeloLidoDaParteConferida) {
    const QString xml = notaAssinada();
    const ResultadoConfianca r = ConferenciaConfianca().ConfereTexto(xml);
    // Fatal because the document is dereferenced below.
    ASSERT_TRUE(r.documento);
    QStringList inteiro;
    bool assinatura = false;
    // Drops the signature's groups from the flattened file. A heading line switches the skipping
    // on for the two named groups and off for any other, so the lines under a heading share its
    // fate; the SignatureValue line is dropped by its own prefix.
    for (const QString& l : AchataXml(xml, QStringLiteral("x")).Texto()) {
        if (l.startsWith(QLatin1Char('[')))
            assinatura = l == QLatin1String("[SignedInfo]") || l == QLatin1String("[KeyInfo]");
        if (!assinatura && !l.startsWith(QLatin1String("SignatureValue="))) inteiro << l;
    }
    // Blank lines left at the end after the cut would make the two lists differ without any
    // difference in content.
    while (!inteiro.isEmpty() && inteiro.last().isEmpty())
        inteiro.removeLast();
    const DocumentoPlano conferido = AchataAssinado(r.documento->infNFe(), r.documento->infProt());
    EXPECT_EQ(conferido.Texto(), inteiro);
    EXPECT_EQ(conferido.iQtdeProd, 3);

    TNFe n;
    // Loads the model from the document kept in the result, without parsing the text a second
    // time.
    CarregaNotaConferida(*r.documento, n);
    EXPECT_EQ(n.Chave, chaveDe(xml));
    EXPECT_EQ(n.Emitente.CNPJ, CnpjEmitente);
    ASSERT_EQ(n.Produtos.size(), 3u);
    // Quantity 4 at 233.30.
    EXPECT_DOUBLE_EQ(n.Produtos[0].ValorTotal, 933.20);
}

// Since July 2026 a supplier may have an alphanumeric CNPJ; its key carries it and its certificate too.
TEST(Confianca, EmitenteComCnpjAlfanumerico) {
    const QString cnpj = QStringLiteral("12ABC34501DE35");
    const QString xml = notaAssinada(cnpj);
    const QString chave = chaveDe(xml);
    // Fatal: the rows below replace this CNPJ and this key in the text and would be meaningless if
    // the key did not carry the letters.
    ASSERT_EQ(chave.mid(6, 14), cnpj);
    const ResultadoConfianca r = ConferenciaConfianca().ConfereTexto(xml);
    EXPECT_FALSE(r.recusada()) << r.motivos(NivelAchado::Recusa).join(QLatin1Char('\n')).toStdString();
    // As with a numeric CNPJ, the unverified chain must be the one finding; letters must not add a
    // warning of their own.
    ASSERT_EQ(r.achados.size(), 1u) << r.motivos(NivelAchado::Aviso).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.achados[0].codigo, codigo::CadeiaNaoVerificada);

    // These copies are built at once as texts, and all four are signed again, so the signature
    // itself holds and the refusal must come from the key, the issuer or the certificate.
    const struct {
        const char* nome;
        QString copia;
        QString codigo;
        NivelAchado nivel;
    } casos[] = {
        {"dígito da chave",
         reassina(QString(xml).replace(chave,
                                       chave.left(43) + QString::number((chave.right(1).toInt() + 1) % 10))),
         codigo::ChaveDigito, NivelAchado::Recusa},
        {"letra do CNPJ na chave e no emitente (dígitos do CNPJ errados)",
         reassina(QString(xml).replace(cnpj, QStringLiteral("12ABD34501DE35"))), codigo::EmitenteDocumento,
         NivelAchado::Recusa},
        {"emitente diferente da chave",
         reassina(troca(xml, QStringLiteral("<emit><CNPJ>12ABC34501DE35</CNPJ>"),
                        QStringLiteral("<emit><CNPJ>11444777000161</CNPJ>"))),
         codigo::ChaveCampos, NivelAchado::Recusa},
        {"certificado de outro CNPJ alfanumérico",
         reassina(xml, {CompletaCNPJ(QStringLiteral("99XYZ8880001"))}), codigo::CertificadoOutroEmitente,
         NivelAchado::Recusa},
    };
    for (const auto& c : casos) {
        const ResultadoConfianca a = ConferenciaConfianca().ConfereTexto(c.copia);
        // Asks for the expected code among the findings, not for it alone: replacing a letter of
        // the CNPJ in the key as well can upset the key's check digit too.
        EXPECT_TRUE(a.tem(c.codigo)) << c.nome << "\n"
                                     << a.motivos(c.nivel).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(a.recusada(), c.nivel == NivelAchado::Recusa) << c.nome;
    }

    // The holder's CNPJ as a certificate may write it (masked, letters in lower case) is still the issuer's.
    const ResultadoConfianca escrito =
        ConferenciaConfianca().ConfereTexto(reassina(xml, {QStringLiteral("12.abc.345/01de-35")}));
    // Without punctuation and in capitals, 12.abc.345/01de-35 is 12ABC34501DE35, the issuer's
    // number.
    EXPECT_FALSE(escrito.tem(codigo::CertificadoOutroEmitente))
        << escrito.motivos(NivelAchado::Recusa).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(escrito.recusada());
}

// The 2026 totals: IBS/CBS never refuse; vItem and vNFTot, when present, are checked to the cent.
TEST(Confianca, TotaisDaReforma) {
    const QString base = notaAssinada(CnpjEmitente, true);
    // Without this field the expectations on its absence of findings would hold without having
    // tested anything.
    ASSERT_TRUE(base.contains(QStringLiteral("<vNFTot>")));
    const ResultadoConfianca r = ConferenciaConfianca().ConfereTexto(base);
    EXPECT_FALSE(r.recusada());
    EXPECT_FALSE(r.tem(codigo::TotalNota));
    EXPECT_FALSE(r.tem(codigo::ValorItem));
    EXPECT_FALSE(r.tem(codigo::TotalComReforma));

    const QString vNF = QRegularExpression(QStringLiteral("<vNF>([0-9.]+)</vNF>")).match(base).captured(1);
    // The neighbouring tags choose the value by its place; a bare `<vCBS>` pattern would take the
    // first one in the document. The IBS pattern below works the same way.
    const QString vCBS =
        QRegularExpression(QStringLiteral("<gCBS><vDif>0.00</vDif><vDevTrib>0.00</vDevTrib><vCBS>([0-9.]+)"))
            .match(base)
            .captured(1);
    const QString vIBS = QRegularExpression(QStringLiteral("</gIBSMun><vIBS>([0-9.]+)</vIBS><vCredPres>"))
                             .match(base)
                             .captured(1);
    const QString vItem =
        QRegularExpression(QStringLiteral("<vItem>([0-9.]+)</vItem>")).match(base).captured(1);
    // An empty capture would convert to zero, and the first row's total would then no longer
    // include the taxes it is meant to include.
    ASSERT_FALSE(vCBS.isEmpty());
    ASSERT_FALSE(vIBS.isEmpty());
    ASSERT_FALSE(vItem.isEmpty());
    // Sums are done in whole cents: 0.29 * 100 is slightly under 29 in binary floating point, and
    // rounding restores 29.
    auto centavos = [](const QString& v) { return qRound64(v.toDouble() * 100); };
    const QString comReforma =
        QString::number(double(centavos(vNF) + centavos(vCBS) + centavos(vIBS)) / 100, 'f', 2);
    // `presente` is a code that must be reported and `ausente` one that must not; an empty text
    // leaves that side unchecked. The edits keep the signature valid, so what remains is the
    // arithmetic.
    const struct {
        const char* nome;
        QString copia;
        QString presente;
        QString ausente;
    } casos[] = {
        // From 2027 the invoice's total takes IBS and CBS in: the old sum differs by them.
        {"vNF com IBS e CBS",
         reassina(troca(troca(base, QStringLiteral("<vNF>[0-9.]+</vNF>"),
                              QStringLiteral("<vNF>%1</vNF>").arg(comReforma)),
                        QStringLiteral("<vNFTot>[0-9.]+</vNFTot>"),
                        QStringLiteral("<vNFTot>%1</vNFTot>").arg(vNF))),
         QString(), codigo::TotalNota},
        {"vNF fora da soma por um centavo",
         reassina(troca(base, QStringLiteral("<vNF>[0-9.]+</vNF>"),
                        QStringLiteral("<vNF>%1</vNF>").arg(QString::number(vNF.toDouble() + 0.01, 'f', 2)))),
         codigo::TotalNota, QString()},
        {"vItem um centavo a mais",
         reassina(troca(
             base, QStringLiteral("<vItem>[0-9.]+</vItem>"),
             QStringLiteral("<vItem>%1</vItem>").arg(QString::number(vItem.toDouble() + 0.01, 'f', 2)))),
         codigo::ValorItem, QString()},
        {"vNFTot diferente da soma dos itens",
         reassina(troca(base, QStringLiteral("<vNFTot>[0-9.]+</vNFTot>"),
                        QStringLiteral("<vNFTot>1.00</vNFTot>"))),
         codigo::TotalComReforma, QString()},
        {"valores de IBS e CBS quaisquer",
         reassina(
             troca(base, QStringLiteral("<vCBS>[0-9.]+</vCBS>"), QStringLiteral("<vCBS>999999.99</vCBS>"))),
         QString(), codigo::TotalComReforma},
    };
    for (const auto& c : casos) {
        const ResultadoConfianca a = ConferenciaConfianca().ConfereTexto(c.copia);
        const QString achados = a.motivos(NivelAchado::Aviso).join(QLatin1Char('\n'));
        // Holds for all rows: a total off by a cent or more is at most a warning.
        EXPECT_FALSE(a.recusada()) << c.nome << "\n"
                                   << a.motivos(NivelAchado::Recusa).join(QLatin1Char('\n')).toStdString();
        if (!c.presente.isEmpty()) {
            EXPECT_TRUE(a.tem(c.presente)) << c.nome << "\n" << achados.toStdString();
        }
        if (!c.ausente.isEmpty()) {
            EXPECT_FALSE(a.tem(c.ausente)) << c.nome << "\n" << achados.toStdString();
        }
    }
}

TEST(Confianca, DocumentosIlegiveis) {
    // Four different ways of being unreadable: no content, tags left open, well-formed XML that is
    // not an invoice, and an invoice preceded by a document type declaration with an entity.
    const struct {
        const char* nome;
        QByteArray xml;
    } casos[] = {
        {"vazio", ""},
        {"malformado", "<nfeProc><NFe>"},
        {"outro documento", "<procEventoNFe><evento/></procEventoNFe>"},
        {"DTD", "<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY a \"x\">]><NFe><infNFe/></NFe>"},
    };
    for (const auto& c : casos) {
        const ResultadoConfianca r = ConferenciaConfianca().Confere(c.xml);
        // An unreadable document has to be refused as well and explain itself through
        // `erroLeitura`, so a caller that looks at `recusada()` alone still rejects it.
        EXPECT_FALSE(r.legivel) << c.nome;
        EXPECT_TRUE(r.recusada()) << c.nome;
        EXPECT_FALSE(r.erroLeitura.isEmpty()) << c.nome;
    }
    // A result never checked is no trust either.
    EXPECT_TRUE(ResultadoConfianca().recusada());
}

TEST(Confianca, DocumentoFiscal) {
    // For 112223330001 the weighted sum is 102, remainder 3 by 11, digit 8; with the 8 included it
    // is 120, remainder 10, digit 1. The next two are a CNPJ with letters and an eleven-digit CPF.
    EXPECT_TRUE(DocumentoFiscalValido(QStringLiteral("11222333000181")));
    EXPECT_TRUE(DocumentoFiscalValido(QStringLiteral("12ABC34501DE35")));
    EXPECT_TRUE(DocumentoFiscalValido(QStringLiteral("12345678909")));
    // All zeros and all ones satisfy the check digit arithmetic, so repeated digits need a rule of
    // their own. The others have a wrong digit, thirteen characters, foreign text or nothing.
    for (const char* n : {"11222333000182", "12345678900", "00000000000000", "11111111111", "1122233300018",
                          "'; DROP TABLE PRODUTO; --", ""})
        EXPECT_FALSE(DocumentoFiscalValido(QString::fromLatin1(n))) << n;
}

// Every public sample is trusted or refused with a precise reason; the tally per code is printed.
TEST(Confianca, AmostrasPublicas) {
    SKIP_SEM_AMOSTRAS();
    const QStringList arquivos =
        QDir(teste::PastaAmostras()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    std::map<QString, int> porCodigo;
    int confiaveis = 0, recusadas = 0, ilegiveis = 0;
    for (const QString& nome : arquivos) {
        QFile f(teste::Amostra(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const ResultadoConfianca r = ConferenciaConfianca().Confere(f.readAll());
        // Counted apart and left out of the tally per code, since an unreadable file is described
        // by its reading error rather than by findings.
        if (!r.legivel) {
            EXPECT_FALSE(r.erroLeitura.isEmpty()) << nome.toStdString();
            ++ilegiveis;
            continue;
        }
        for (const Achado& a : r.achados) {
            EXPECT_FALSE(a.motivo.isEmpty()) << nome.toStdString();
            ++porCodigo[a.codigo];
        }
        if (r.recusada()) {
            // A refusal must carry at least one reason at refusal level; warnings alone would not
            // explain it.
            EXPECT_FALSE(r.motivos(NivelAchado::Recusa).isEmpty()) << nome.toStdString();
            ++recusadas;
        } else {
            ++confiaveis;
        }
    }
    QString resumo = QStringLiteral("%1 confiáveis, %2 recusadas, %3 ilegíveis\n")
                         .arg(confiaveis)
                         .arg(recusadas)
                         .arg(ilegiveis);
    for (const auto& [c, n] : porCodigo)
        resumo += QStringLiteral("  %1: %2\n").arg(c).arg(n);
    std::printf("%s", resumo.toUtf8().constData());
    // Unreadable files are not counted, so a check that could read almost nothing would fail here.
    EXPECT_GT(recusadas + confiaveis, 50);

    // Known cases: a signed invoice without protocol, a homologation invoice.
    const struct {
        const char* arquivo;
        QString codigo;
    } conhecidos[] = {
        {"Santana__35190755773964000164550020001169151378998522-NFe.xml", codigo::ProtocoloAusente},
        {"samples__nota-homologacao.xml", codigo::Homologacao},
    };
    for (const auto& c : conhecidos) {
        QFile f(teste::Amostra(QString::fromLatin1(c.arquivo)));
        // A sample absent from the folder is passed over instead of failing the test.
        if (!f.open(QIODevice::ReadOnly)) continue;
        EXPECT_TRUE(ConferenciaConfianca().Confere(f.readAll()).tem(c.codigo)) << c.arquivo;
    }
}

// The layout's form is verified directly, without the general library; both roads must agree on every
// document: the direct one never takes what the library refuses, and takes every plainly signed invoice.
TEST(Confianca, AssinaturaNaFormaDoLeiauteConcordaComABiblioteca) {
    struct Vias {
        ResultadoAssinatura::Situacao leiaute, biblioteca;
    };
    // Parses once and verifies the same tree by each road separately, with no fallback from one to
    // the other. Gives nothing when the XML does not parse or has no infNFe in the expected place.
    auto verifica = [](const QByteArray& xml, bool utf8) -> std::optional<Vias> {
        // The signature library must be initialised before anything is verified.
        IniciaXmlSec();
        // A given encoding overrides the one declared in the document. The table needs that,
        // because its texts are converted to UTF-8 even where they declare ISO-8859-1; files from
        // disk use their own declaration.
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, utf8 ? "UTF-8" : nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) return std::nullopt;
        xmlNodePtr n = xmlDocGetRootElement(doc);
        // Finds a direct child element by local name, ignoring the namespace. A null parent gives
        // null, so lookups can be chained without checks in between.
        auto filho = [](xmlNodePtr p, const char* nome) -> xmlNodePtr {
            for (xmlNodePtr c = p ? p->children : nullptr; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST nome) == 0) return c;
            return nullptr;
        };
        // The root may be the processed wrapper or the bare invoice; both lead to the same infNFe
        // lookup.
        if (n && xmlStrcmp(n->name, BAD_CAST "nfeProc") == 0) n = filho(n, "NFe");
        xmlNodePtr inf = filho(n, "infNFe");
        std::optional<Vias> r;
        if (inf)
            r = Vias{VerificaAssinatura(doc, inf, ViaAssinatura::SoLeiaute).situacao,
                     VerificaAssinatura(doc, inf, ViaAssinatura::SoBiblioteca).situacao};
        // The result holds only the two situations, no pointers into the tree, so it can be
        // returned after the tree is freed.
        xmlFreeDoc(doc);
        return r;
    };
    using S = ResultadoAssinatura::Situacao;
    const QString base = notaAssinada();
    const QString comXsi =
        troca(base, QStringLiteral("<nfeProc "),
              QStringLiteral("<nfeProc xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "));
    // Characters whose canonical form differs from how they are typed: &#13; is written &#xD;, a
    // quote in text stays plain, and ç becomes UTF-8. The direct road must write them just as the
    // library does.
    const QString escapes = troca(base, QStringLiteral("<xProd>PRODUTO 1</xProd>"),
                                  QStringLiteral("<xProd>A &amp; B &lt;C&gt; \"D\" &#13; ç</xProd>"));
    // The same edit made before signing must verify and made afterwards must not. In the attribute
    // row the source order is changed, yet canonical XML sorts them, Id before versao, so both
    // roads must do the same.
    const struct {
        const char* nome;
        QString xml;
        S esperado;
    } casos[] = {
        {"assinada", base, S::Valida},
        {"valor alterado",
         troca(base, QStringLiteral("<vProd>933.20</vProd>"), QStringLiteral("<vProd>933.21</vProd>")),
         S::Invalida},
        // A namespace declared outside infNFe is in scope and part of what is signed.
        {"prefixo declarado depois de assinar", comXsi, S::Invalida},
        {"prefixo declarado antes de assinar", reassina(comXsi), S::Valida},
        {"escapes depois de assinar", escapes, S::Invalida},
        {"escapes antes de assinar", reassina(escapes), S::Valida},
        {"atributos em outra ordem",
         reassina(troca(base, QStringLiteral("<infNFe ([^>]*)>"),
                        QStringLiteral("<infNFe versao=\"4.00\" Id=\"NFe%1\">").arg(chaveDe(base)))),
         S::Valida},
        {"ISO-8859-1",
         reassina(
             troca(escapes, QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"ISO-8859-1\""))),
         S::Valida},
    };
    for (const auto& c : casos) {
        const auto v = verifica(c.xml.toUtf8(), true);
        ASSERT_TRUE(v) << c.nome;
        // Both roads are held to the expected situation, not merely to each other, so a shared
        // mistake would also show.
        EXPECT_EQ(v->biblioteca, c.esperado) << c.nome;
        EXPECT_EQ(v->leiaute, c.esperado) << c.nome;
    }

    // The real invoices: every one the library verifies also verifies directly, and never the other way.
    if (teste::PastaAmostras().isEmpty() || !QDir(teste::PastaAmostras()).exists()) return;
    int validas = 0;
    for (const QString& nome :
         QDir(teste::PastaAmostras()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile f(teste::Amostra(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto v = verifica(f.readAll(), false);
        if (!v) continue;
        // Compares the whole situation, so the two roads must also agree on how an invoice fails,
        // not just on whether it is valid.
        EXPECT_EQ(v->leiaute, v->biblioteca) << nome.toStdString();
        if (v->biblioteca == S::Valida) ++validas;
    }
    std::printf("amostras com assinatura válida: %d\n", validas);
}
