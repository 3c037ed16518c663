/*
 * Checks that the DANFE reader fills a NotaDanfe from invoice XML and refuses other documents with
 * ErroLeitura. Synthetic invoices cover the fields and the situations, while sample files cover
 * layouts and shapes that the generator does not stand for. LeNotaDanfe takes the XML itself plus
 * a name for messages, and LeArquivoDanfe takes a path. Tests based on samples start with
 * SKIP_SEM_AMOSTRAS, so the others do not depend on those files.
 */
#include "common/erro.h"
#include "danfe/danfe_leitor.h"
#include "nota_sintetica.h"
#include "support/test_support.h"

using namespace tarvix;
using namespace tarvix::danfe;
using teste::NotaSintetica;

TEST(DanfeLeitor, LeTudoQueODanfeMostra) {
    NotaSintetica s;
    s.itens = 7;
    s.infAdFisco = QStringLiteral("ICMS recolhido por ST");
    const NotaDanfe n = LeNotaDanfe(s.xml(), QStringLiteral("teste"));
    EXPECT_EQ(n.chave, s.chave());
    EXPECT_EQ(n.nNF, QStringLiteral("123456"));
    EXPECT_EQ(n.emitente.xNome, QStringLiteral("DISTRIBUIDORA EXEMPLO DE ALIMENTOS LTDA"));
    EXPECT_EQ(n.emitente.ender.xCpl, QStringLiteral("GALPAO 3"));
    EXPECT_EQ(n.destinatario.documento, QStringLiteral("98765432000110"));
    // Stops the test here if the count is wrong, because the checks below index into the list.
    ASSERT_EQ(n.itens.size(), 7u);
    // The list counts from 0 and the lots from 1, so index 2 carries lot L3.
    EXPECT_EQ(n.itens[2].infAdProd, QStringLiteral("Lote L3 validade 12/2025"));
    EXPECT_EQ(n.itens[6].uTrib, QStringLiteral("UN"));
    EXPECT_EQ(n.itens[0].CST, QStringLiteral("00"));
    EXPECT_EQ(n.itens[0].pICMS, QStringLiteral("18.00"));
    EXPECT_EQ(n.fatura.duplicatas.size(), 3u);
    EXPECT_EQ(n.transp.placa, QStringLiteral("ABC1D23"));
    EXPECT_EQ(n.transp.volumes.size(), 1u);
    EXPECT_EQ(n.infAdFisco, QStringLiteral("ICMS recolhido por ST"));
    EXPECT_EQ(n.nProt, QStringLiteral("135240001234567"));
    EXPECT_EQ(n.situacao, SituacaoDanfe::Autorizada);
}

// The situation follows the protocol's cStat: 100 and 150 are authorised, 302 denied, 101
// cancelled. A protocol with another code, here 539, makes the note not authorised, which is kept
// apart from having no protocol at all.
TEST(DanfeLeitor, SituacaoPeloProtocolo) {
    struct Caso {
        bool protocolo;
        const char* cStat;
        SituacaoDanfe esperada;
    } casos[] = {
        {true, "100", SituacaoDanfe::Autorizada}, {true, "150", SituacaoDanfe::Autorizada},
        {false, "", SituacaoDanfe::SemProtocolo}, {true, "302", SituacaoDanfe::Denegada},
        {true, "101", SituacaoDanfe::Cancelada},  {true, "539", SituacaoDanfe::NaoAutorizada},
    };
    for (const Caso& c : casos) {
        NotaSintetica s;
        s.protocolo = c.protocolo;
        s.cStat = QString::fromLatin1(c.cStat);
        EXPECT_EQ(LeNotaDanfe(s.xml(), QStringLiteral("t")).situacao, c.esperada) << c.cStat;
    }
}

TEST(DanfeLeitor, AmostrasReais) {
    SKIP_SEM_AMOSTRAS();
    // Cancellation as an event beside the protocol, in both shapes found in the wild.
    for (const char* arq : {"examples__nfe__fixtures__cancelada_55_new.xml", "samples__nota-cancelada.xml"}) {
        // Here the cancellation comes from a separate event, unlike cStat 101 in the table above,
        // and must still win over the note's own protocol.
        const NotaDanfe n = LeArquivoDanfe(teste::Amostra(QString::fromLatin1(arq)));
        EXPECT_EQ(n.situacao, SituacaoDanfe::Cancelada) << arq;
    }
    const NotaDanfe canc =
        LeArquivoDanfe(teste::Amostra(QStringLiteral("examples__nfe__fixtures__cancelada_55_new.xml")));
    // The protocol of the cancellation has a field of its own, so nProt stays free for that of the
    // invoice.
    EXPECT_EQ(canc.nProtCancelamento, QStringLiteral("135210128997350"));

    const NotaDanfe hom = LeArquivoDanfe(teste::Amostra(QStringLiteral("samples__nota-homologacao.xml")));
    EXPECT_TRUE(hom.homologacao());

    // v2.00 layout: date and time of departure in separate tags; prefixed namespaces.
    const NotaDanfe v2 = LeArquivoDanfe(teste::Amostra(
        QStringLiteral("tests__fixtures__xml__11101284613439000180550010000004881093997017-nfe.xml")));
    // The issue date must be filled from this older layout too, since the printed date and the
    // contingency data both start from dhEmi.
    EXPECT_FALSE(v2.dhEmi.isEmpty());
    const NotaDanfe ns = LeArquivoDanfe(teste::Amostra(QStringLiteral("test__nfe_with_ns.xml")));
    // Elements have to be matched by local name: with a prefix compared as part of the name, no
    // item would be found.
    EXPECT_EQ(ns.itens.size(), 2u);
    // The key is the bare 44 characters, without the "NFe" that stands before it in the Id
    // attribute.
    EXPECT_EQ(ns.chave.size(), 44);

    const NotaDanfe veic =
        LeArquivoDanfe(teste::Amostra(QStringLiteral("examples__nfe__fixtures__mod55-nfe-veiculo.xml")));
    ASSERT_EQ(veic.itens.size(), 1u);
    // Checked first so that the failure tells missing details apart from details with another
    // text.
    ASSERT_FALSE(veic.itens[0].detalhes.isEmpty());
    EXPECT_TRUE(
        veic.itens[0].detalhes.join(QLatin1Char(' ')).contains(QStringLiteral("Chassi: 9C2HC1420FR000123")));

    const NotaDanfe vols = LeArquivoDanfe(
        teste::Amostra(QStringLiteral("spec__fixtures__nfe__v2.00__nfe_with_extra_volumes.xml")));
    EXPECT_EQ(vols.transp.volumes.size(), 3u);
}

// Each refusal must give its own reason: another kind of document, an NFC-e (a different invoice
// model) or XML that cannot be read.
TEST(DanfeLeitor, RecusaOQueNaoEhNFeModelo55) {
    SKIP_SEM_AMOSTRAS();
    struct Caso {
        const char* arquivo;
        const char* trecho;
    } casos[] = {
        {"spec__fixtures__mdfe__lib__xml-mdfe.xml", "não é uma NF-e"},
        {"schemes__CCe__CCe.xml", "não é uma NF-e"},
        {"examples__nfe__fixtures__NFCeHom2.xml", "NFC-e"},
        {"tests__fixtures__xml__NFe__xml-sujo.xml", "não pode ser lido"},
    };
    for (const Caso& c : casos) {
        try {
            LeArquivoDanfe(teste::Amostra(QString::fromLatin1(c.arquivo)));
            // Reached only if the reader accepted the file; it records the failure and lets the
            // loop go on to the next case.
            ADD_FAILURE() << c.arquivo << " foi aceito";
        } catch (const common::ErroLeitura& e) {
            EXPECT_TRUE(e.texto().contains(QString::fromUtf8(c.trecho))) << e.texto().toStdString();
            // The message opens with the file's name without its folder, so a user with many files
            // can tell which one was refused.
            EXPECT_TRUE(e.texto().startsWith(QString::fromLatin1(c.arquivo))) << e.texto().toStdString();
        }
    }
}

TEST(DanfeLeitor, RecusaTextoVazioEDTD) {
    EXPECT_THROW(LeNotaDanfe(QByteArray("   "), QStringLiteral("x")), common::ErroLeitura);
    // The document declares its entity and closes its tags, so it is the DTD and the foreign root
    // that stand against it, not broken syntax.
    EXPECT_THROW(LeNotaDanfe(QByteArray("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"),
                             QStringLiteral("x")),
                 common::ErroLeitura);
    // This goes through the overload that takes a QString, which must refuse unclosed elements
    // just as the one for bytes does.
    EXPECT_THROW(LeNotaDanfe(QStringLiteral("<nfeProc><NFe>"), QStringLiteral("x")), common::ErroLeitura);
}
