/*
 * Checks how the conferência made while GravaXml loads an invoice decides whether it may be
 * posted, and that a refused one writes nothing. The fixture tests take a signed invoice from
 * inst.nota, spoil its text, the database or the settings, load it, read Estado.Confianca and then
 * try btnGravaNotaClick while counting rows. GravaXml returns true for a refused invoice too,
 * because it is still shown, so the verdict has to be read from Confianca. The last test runs the
 * tarvix program on a demo folder and checks its exit statuses and printed reasons.
 */
#include "instalacao_teste.h"

#include "common/ini.h"
#include "data/dm_dados.h"
#include "demo/assinatura_demo.h"
#include "demo/demo.h"
#include "demo/gerador_nfe.h"
#include "entry/conferencia_nota.h"
#include "entry/documento_entrada.h"
#include "entry/importacao.h"
#include "nfe/conferencia_confianca.h"
#include "nfe/digitos.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvix;
using entry::ResultadoLancamento;
using teste::ItemTeste;

namespace {

struct Conferencia : ::testing::Test {
    teste::Instalacao inst;

    // With its product registered and its history in place the invoice can be posted, so when a
    // test sees it stopped the cause is the conferência and not an unlinked item.
    void SetUp() override {
        inst.produto(1, QStringLiteral("7891000100103"));
        inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    }
    // Two units for 60 in total. The tests search the XML for <vProd>60.00</vProd> and expect a
    // total of 60, so a change of value here has to be carried over to them.
    std::vector<ItemTeste> itens() {
        ItemTeste a;
        a.ean = QStringLiteral("7891000100103");
        a.quantidade = 2;
        a.valor = 60;
        return {a};
    }
    // Starts at zero, because the supplier is created by the posting; tests can compare it with 0
    // directly.
    int fornecedores() { return inst.conta(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR")); }
    // May already hold rows before a posting, so tests take the count first and compare against
    // that.
    int entradas() { return inst.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE")); }
};

} // namespace

// A refused invoice is shown with its reasons; nothing of it is written, not even its supplier.
TEST_F(Conferencia, NotaRecusadaNaoGravaNada) {
    const int antes = entradas();
    // codigo is left empty where the case asks for a refusal without saying which finding causes
    // it.
    struct Caso {
        const char* nome;
        std::function<void(nfe::TNFe&)> estraga;
        QString codigo;
    } casos[] = {
        {"valor alterado depois de assinado",
         [](nfe::TNFe& n) {
             // Including <indTot> picks the vProd of the item and leaves the one in the totals
             // alone. The text changes after signing, so the digest in the signature no longer
             // fits it.
             n.TextoXml.replace(QStringLiteral("<vProd>60.00</vProd><indTot>"),
                                QStringLiteral("<vProd>1000000.00</vProd><indTot>"));
         },
         nfe::codigo::AssinaturaInvalida},
        {"sem XML", [](nfe::TNFe& n) { n.TextoXml.clear(); }, QString()},
        {"CNPJ do emitente com SQL",
         [](nfe::TNFe& n) {
             // The XML is generated again from the model, because the text is what gets read: a
             // CNPJ changed in the model alone would not be examined.
             n.Emitente.CNPJ = QStringLiteral("'; DROP TABLE PRODUTO; --");
             n.TextoXml = demo::NFeDoModelo(n);
         },
         nfe::codigo::EmitenteDocumento},
    };
    for (const Caso& c : casos) {
        nfe::TNFe n = inst.nota(700, itens());
        c.estraga(n);
        auto doc = inst.documento();
        // Cleared before the load, since the refusal message is given by GravaXml and first() must
        // find that one.
        inst.interacao.mensagens.clear();
        ASSERT_TRUE(doc->GravaXml(n)) << c.nome;
        EXPECT_TRUE(doc->Estado.Confianca.recusada()) << c.nome;
        if (!c.codigo.isEmpty()) {
            EXPECT_TRUE(doc->Estado.Confianca.tem(c.codigo)) << c.nome;
        }
        EXPECT_FALSE(doc->Estado.PodeGravar) << c.nome;
        EXPECT_FALSE(doc->Estado.PodeAtualizar) << c.nome;
        ASSERT_FALSE(inst.interacao.mensagens.isEmpty()) << c.nome;
        EXPECT_TRUE(inst.interacao.mensagens.first().startsWith(
            QStringLiteral("A nota não passou na conferência e não será lançada:\r- ")))
            << c.nome;
        // Counted here and again after the clicks: neither the load nor the attempts to post or
        // update may create the supplier.
        EXPECT_EQ(fornecedores(), 0) << c.nome;
        // Posting and updating refuse it even when asked directly.
        EXPECT_EQ(doc->btnGravaNotaClick().situacao, ResultadoLancamento::Situacao::Recusada) << c.nome;
        EXPECT_FALSE(doc->btAtualizaNotaClick().atualizada()) << c.nome;
        EXPECT_EQ(entradas(), antes) << c.nome;
        EXPECT_EQ(fornecedores(), 0) << c.nome;
    }
    // PRODUTO is still there.
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO")), 1);
}

namespace {

// The text with the first match of `de` (dot matches newlines) replaced; unchanged when nothing matched.
QString troca(QString xml, const QString& de, const QString& para) {
    // The dot also matches line breaks, so a pattern can span elements however the XML is laid
    // out.
    const auto m = QRegularExpression(de, QRegularExpression::DotMatchesEverythingOption).match(xml);
    // A pattern that finds nothing fails the test; otherwise a forgery case would go on with an
    // unaltered invoice.
    EXPECT_TRUE(m.hasMatch()) << de.toStdString();
    // Replaces by position, so later matches stay as they are and para goes in literally, with no
    // group references.
    if (m.hasMatch()) xml.replace(m.capturedStart(), m.capturedLength(), para);
    return xml;
}

// .* is greedy: <det .*</det> runs from the first <det to the last </det>, which is a single item
// here because the invoice has one. Without a match the result is empty.
QString trecho(const QString& xml, const QString& re) {
    return QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption).match(xml).captured(0);
}

} // namespace

// Forgeries built around a signed invoice, as a forger would: whatever is beside, inside or around the
// signed part, or whoever signed it, the document is refused before anything is written. The invoice they
// were made from still posts, with the values it was signed with.
TEST_F(Conferencia, FalsificacoesSaoRecusadas) {
    const int antes = entradas();
    const nfe::TNFe original = inst.nota(705, itens());
    const QString xml = original.TextoXml;
    // An unsigned invoice of one million, with an item of its own.
    const QString falsa = troca(
        troca(trecho(xml, QStringLiteral("<infNFe .*</infNFe>")), QStringLiteral("<vNF>[0-9.]+</vNF>"),
              QStringLiteral("<vNF>1000000.00</vNF>")),
        QStringLiteral("<vProd>60.00</vProd><indTot>"), QStringLiteral("<vProd>1000000.00</vProd><indTot>"));
    const QString det = trecho(xml, QStringLiteral("<det .*</det>"));
    const QString prot = trecho(xml, QStringLiteral("<protNFe.*</protNFe>"));
    // prepara is empty unless a case needs rows in the database, and the loop tests it before
    // calling.
    struct Caso {
        const char* nome;
        std::function<QString()> forja;
        QString codigo;
        std::function<void()> prepara = {};
    } casos[] = {
        {"nota sem assinatura antes da assinada",
         [&] {
             // The signed NFe stays byte for byte as it was, so its signature still verifies; the
             // refusal has to come from the second invoice standing beside it.
             return troca(xml, QStringLiteral("<NFe "),
                          QStringLiteral("<Anexo>") + falsa + QStringLiteral("</Anexo><NFe "));
         },
         nfe::codigo::Estrutura},
        {"nota sem assinatura depois do protocolo",
         [&] {
             return troca(xml, QStringLiteral("</protNFe>"),
                          QStringLiteral("</protNFe><Anexo>") + falsa + QStringLiteral("</Anexo>"));
         },
         nfe::codigo::Estrutura},
        {"item a mais depois da parte assinada",
         [&] {
             // The copied item is renumbered 2 so that it looks like a further line, and it goes
             // after </infNFe>, outside what the signature covers. A reader that collected det
             // elements from the whole document would take it in.
             return troca(xml, QStringLiteral("</infNFe>"),
                          QStringLiteral("</infNFe>") + QString(det).replace(QStringLiteral("nItem=\"1\""),
                                                                             QStringLiteral("nItem=\"2\"")));
         },
         nfe::codigo::Estrutura},
        {"segundo infNFe antes do assinado",
         [&] {
             // The false part gets a different Id, so the signature's reference still leads to the
             // genuine infNFe and verifies. Code that simply took the first infNFe would read one
             // million.
             return troca(xml, QStringLiteral("<infNFe "),
                          QString(falsa).replace(QStringLiteral("Id=\"NFe"), QStringLiteral("Id=\"Falsa")) +
                              QStringLiteral("<infNFe "));
         },
         nfe::codigo::Estrutura},
        // Canonical XML drops comments and unwraps CDATA: the signature still verifies.
        {"comentário dentro do CNPJ assinado",
         [&] { return troca(xml, QStringLiteral("<CNPJ>4455566"), QStringLiteral("<CNPJ>4455566<!---->")); },
         nfe::codigo::Estrutura},
        {"CDATA num valor assinado",
         [&] {
             return troca(xml, QStringLiteral("<xNome>DISTRIBUIDORA"),
                          QStringLiteral("<xNome><![CDATA[DISTRIBUIDORA]]>"));
         },
         nfe::codigo::Estrutura},
        {"dois protocolos",
         [&] { return troca(xml, QStringLiteral("</protNFe>"), QStringLiteral("</protNFe>") + prot); },
         nfe::codigo::Estrutura},
        {"certificado de outra empresa",
         [&] { return demo::AssinaNFe(xml, {nfe::CompletaCNPJ(QStringLiteral("998877660001"))}).xml; },
         nfe::codigo::CertificadoOutroEmitente},
        {"protocolo de outra nota (digVal)",
         [&] {
             // The protocol lies outside the signed infNFe, so changing digVal leaves the
             // invoice's signature intact. The mismatch shows when the protocol's digest is
             // compared with the invoice's.
             return troca(xml, QStringLiteral("<digVal>[^<]*</digVal>"),
                          QStringLiteral("<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal>"));
         },
         nfe::codigo::ProtocoloDivergente},
        {"protocolo de cancelamento",
         [&] {
             // Status 100 authorises an invoice and 101 reports its cancellation, so the same
             // protocol now counts against it.
             return troca(xml, QStringLiteral("<cStat>100</cStat>"), QStringLiteral("<cStat>101</cStat>"));
         },
         nfe::codigo::Cancelada},
        {"resumo da distribuição com outro valor", [&] { return xml; }, nfe::codigo::ResumoDivergente,
         [&] {
             // The XML is untouched here; what disagrees is the stored summary, 6000 against the
             // invoice's 60. This case stays last because its row remains in the table and would
             // add the same finding to the loads of any case after it.
             inst.dm->ConexaoNFE.executa(
                 QStringLiteral(
                     "INSERT INTO xml_nfedistribuicao (nsu, chnfe, schema_str, tipo_operacao, cnpj, "
                     "valor_nf, data) VALUES (90, ?, 'resNFe', 'Saida', ?, 6000, ?)"),
                 data::Valores{original.Chave, teste::CnpjFornecedor,
                               QDateTime(teste::EmissaoTeste(), QTime(10, 0))});
         }},
    };
    for (const Caso& c : casos) {
        if (c.prepara) c.prepara();
        // Just the text is replaced. The model keeps the genuine values, so a case is caught
        // through its XML or, for the last one, through the database.
        nfe::TNFe n = original;
        n.TextoXml = c.forja();
        auto doc = inst.documento();
        ASSERT_TRUE(doc->GravaXml(n)) << c.nome;
        // Asking for the particular code shows that the forgery was caught for the expected
        // reason; the reasons found are printed if it was not.
        EXPECT_TRUE(doc->Estado.Confianca.tem(c.codigo))
            << c.nome << "\n"
            << entry::MotivosRecusa(doc->Estado.Confianca).toStdString();
        EXPECT_TRUE(doc->Estado.Confianca.recusada()) << c.nome;
        EXPECT_EQ(doc->btnGravaNotaClick().situacao, ResultadoLancamento::Situacao::Recusada) << c.nome;
        EXPECT_EQ(fornecedores(), 0) << c.nome;
        EXPECT_EQ(entradas(), antes) << c.nome;
    }
    // The row with 6000 has to go before the original is loaded, or the genuine invoice would be
    // refused as well.
    inst.dm->ConexaoNFE.executa(QStringLiteral("DELETE FROM xml_nfedistribuicao"));
    // The summary that agrees is no obstacle.
    inst.dm->ConexaoNFE.executa(
        QStringLiteral(
            "INSERT INTO xml_nfedistribuicao (nsu, chnfe, schema_str, tipo_operacao, cnpj, valor_nf, "
            "data) VALUES (91, ?, 'resNFe', 'Saida', ?, 60, ?)"),
        data::Valores{original.Chave, teste::CnpjFornecedor, QDateTime(teste::EmissaoTeste(), QTime(10, 0))});
    // What the caller's model says is not what is posted: the signed XML is.
    nfe::TNFe n = original;
    // The model now claims one million and has no issuer, while TextoXml is still the signed
    // original. The document must show 60 and post with the issuer from the XML.
    n.ValorNF = 1000000;
    n.Produtos.front().ValorTotal = 1000000;
    n.Emitente.CNPJ.clear();
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_FALSE(doc->Estado.Confianca.recusada())
        << entry::MotivosRecusa(doc->Estado.Confianca).toStdString();
    EXPECT_DOUBLE_EQ(doc->cdsNota.VLR_TOTAL, 60);
    ASSERT_EQ(doc->cdsItensEnt.size(), 1u);
    EXPECT_DOUBLE_EQ(doc->cdsItensEnt.front().VLR_CUSTO_LIDO, 60);
    EXPECT_TRUE(doc->btnGravaNotaClick().lancada());
    EXPECT_EQ(entradas(), antes + 1);
    // The supplier has a document number although n.Emitente.CNPJ was cleared, so the number came
    // from the signed XML.
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CPF <> ''")), 1);
}

TEST_F(Conferencia, AvisosNaoImpedemOLancamento) {
    nfe::TNFe n = inst.nota(701, itens());
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_FALSE(doc->Estado.Confianca.recusada());
    // Confianca keeps notices and refusals together, so tem alone does not mean that posting is
    // blocked; recusada() gives the verdict.
    EXPECT_TRUE(doc->Estado.Confianca.tem(nfe::codigo::CadeiaNaoVerificada));
    EXPECT_TRUE(doc->btnGravaNotaClick().lancada());
}

TEST_F(Conferencia, AssinaturaNaoExigidaPassaXmlReindentado) {
    nfe::TNFe n = inst.nota(702, itens());
    // White space inside infNFe is part of the canonical text, so even this harmless line break
    // spoils the digest while the values stay the same.
    n.TextoXml.replace(QStringLiteral("<ide>"), QStringLiteral("\n  <ide>"));
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_TRUE(doc->Estado.Confianca.recusada());

    // The setting is read at load time, so the same document has to go through GravaXml again for
    // the change to count.
    inst.ctx.ConfigSistema.ExigeAssinatura = false;
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_FALSE(doc->Estado.Confianca.recusada());
    // The bad signature is still reported, but as a notice that leaves the posting open.
    EXPECT_TRUE(doc->Estado.Confianca.tem(nfe::codigo::AssinaturaInvalida));
    EXPECT_TRUE(doc->btnGravaNotaClick().lancada());
}

TEST_F(Conferencia, CancelamentoNoBancoDeNFeRecusa) {
    nfe::TNFe n = inst.nota(703, itens());
    // The invoice's own XML and protocol are left unchanged, so this event row, found by the key,
    // is the one sign of the cancellation. It has to be there before the load, which is when the
    // check is made.
    inst.dm->ConexaoNFE.executa(
        QStringLiteral("INSERT INTO xml_nfedistribuicao (nsu, chnfe, schema_str, tipo_operacao) VALUES "
                       "(1, ?, 'procEventoNFe', 'Cancelamento')"),
        data::Valores{n.Chave});
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_TRUE(doc->Estado.Confianca.tem(nfe::codigo::Cancelada));
    EXPECT_EQ(doc->btnGravaNotaClick().situacao, ResultadoLancamento::Situacao::Recusada);
}

TEST_F(Conferencia, ConfiguracaoDaEstacao) {
    inst.programa.escreve(QStringLiteral("VortaNFE.ini"),
                          "[CONFIG]\nExigeAssinatura=Nao\nPermiteHomologacao=Sim\n"
                          "PastaCertificadosConfiaveis=certificados\n");
    common::TConfigSistema c;
    common::CarregaConfiguracao(c, inst.programa.caminho(), inst.programa.caminho());
    EXPECT_FALSE(c.ExigeAssinatura);
    EXPECT_TRUE(c.PermiteHomologacao);
    // A relative folder is resolved against the program's folder. Both sides go through cleanPath
    // so that differences in how the path is written do not matter.
    EXPECT_EQ(QDir::cleanPath(c.PastaCertificadosConfiaveis),
              QDir::cleanPath(inst.programa.arquivo(QStringLiteral("certificados"))));
    // Without the keys: the signature is required, homologation refused, the chain unchecked.
    inst.programa.escreve(QStringLiteral("VortaNFE.ini"), "[CONFIG]\n");
    // A new object, because values read from the first file would otherwise hide what the defaults
    // are.
    common::TConfigSistema padrao;
    common::CarregaConfiguracao(padrao, inst.programa.caminho(), inst.programa.caminho());
    EXPECT_TRUE(padrao.ExigeAssinatura);
    EXPECT_FALSE(padrao.PermiteHomologacao);
    EXPECT_TRUE(padrao.PastaCertificadosConfiaveis.isEmpty());
}

// The stock application fails on one product: the whole posting is undone, no product keeps a quantity.
TEST_F(Conferencia, FalhaNaAplicacaoDoEstoqueDesfazOLancamento) {
    inst.produto(2, QStringLiteral("7891000200209"));
    inst.historico(2, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    ItemTeste b;
    b.ean = QStringLiteral("7891000200209");
    b.quantidade = 3;
    b.valor = 30;
    // Product 1 comes first and product 2 second, so a failure on the second can find the first
    // already updated, which is what the rollback must put right.
    std::vector<ItemTeste> dois = itens();
    dois.push_back(b);
    // In SQLite, ABORT undoes just the failing statement and leaves the transaction open. The rows
    // written earlier vanish only if the posting rolls back by itself.
    inst.db().executa(
        QStringLiteral("CREATE TRIGGER recusa_estoque BEFORE UPDATE OF QTDE_ESTOQUE_LOJA ON PRODUTO "
                       "WHEN NEW.COD_PROD = 2 BEGIN SELECT RAISE(ABORT, 'estoque recusado'); END"));
    const int antes = entradas();
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(inst.nota(704, dois)));
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    // A failure in the database is reported as Erro, apart from the Recusada of an invoice that
    // did not pass the conferência.
    EXPECT_EQ(r.situacao, ResultadoLancamento::Situacao::Erro);
    EXPECT_EQ(entradas(), antes);
    // Covers both products: product 1 would show 2 here if its update had survived.
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE QTDE_ESTOQUE_LOJA <> 0")), 0);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_MOVIMENTACAO")), 0);
}

namespace {

demo::OpcoesDemo OpcoesDemo() {
    demo::OpcoesDemo o;
    o.lojas = 1;
    o.produtos = 200;
    o.notas = 12;
    o.semente = 11;
    o.dataBase = QDate(2026, 11, 30);
    o.itensMaximo = 4;
    return o;
}

// The exit status; `saida` gets standard output (and standard error unless `soSaida`).
int Roda(const QStringList& args, QString* saida, bool soSaida = false) {
    QProcess p;
    // JSON output is read with the channels apart, since a line from standard error mixed into it
    // would break the parsing.
    p.setProcessChannelMode(soSaida ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"), args);
    // Waits up to two minutes for the program to end.
    p.waitForFinished(120000);
    *saida = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

} // namespace

// The command line on a demo installation: conferir's statuses and report, lancar, atualizar and
// importar-todos refusing what the check refuses.
TEST(ConferenciaDemo, LinhaDeComando) {
    teste::PastaPrograma programa;
    demo::CriaDemo(programa.caminho(), OpcoesDemo());
    const QString pasta = programa.caminho();
    const QStringList xmls =
        QDir(programa.arquivo(QStringLiteral("XMLs"))).entryList({QStringLiteral("*.xml")});
    ASSERT_GE(xmls.size(), 2);
    const QString boa = programa.arquivo(QStringLiteral("XMLs/") + xmls[0]);
    QFile f(boa);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray conteudo = f.readAll();
    // Every name gets an extra X: the file is still well-formed XML but no longer what was signed.
    // quebrada.xml, by contrast, has unclosed elements and cannot be read at all.
    conteudo.replace("<xNome>", "<xNome>X");
    programa.escreve(QStringLiteral("alterada.xml"), conteudo);
    programa.escreve(QStringLiteral("quebrada.xml"), "<nfeProc><NFe>");
    const QString alterada = programa.arquivo(QStringLiteral("alterada.xml"));
    const QString quebrada = programa.arquivo(QStringLiteral("quebrada.xml"));

    QString saida;
    // The demo trusts its own authority: a demo invoice passes without a word.
    EXPECT_EQ(Roda({QStringLiteral("conferir"), QStringLiteral("--pasta"), pasta, boa}, &saida), 0)
        << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral(": confiavel\n"))) << saida.toStdString();
    // Exit status 0 means that all files passed and 2 that one was refused. An unreadable file
    // gives 1, which wins over 2 when both occur, as in the next call.
    EXPECT_EQ(Roda({QStringLiteral("conferir"), QStringLiteral("--pasta"), pasta, boa, alterada}, &saida), 2);
    EXPECT_TRUE(saida.contains(QStringLiteral("[recusa] assinatura-invalida: "))) << saida.toStdString();
    EXPECT_EQ(Roda({QStringLiteral("conferir"), boa, alterada, quebrada}, &saida), 1);
    EXPECT_TRUE(saida.contains(QStringLiteral("3 arquivos: 1 confiáveis, 1 recusados, 1 ilegíveis")))
        << saida.toStdString();
    EXPECT_EQ(Roda({QStringLiteral("conferir"), QStringLiteral("--json"), QStringLiteral("--pasta"), pasta,
                    boa, alterada},
                   &saida, true),
              2);
    const QJsonArray lista = QJsonDocument::fromJson(saida.toUtf8()).array();
    // ASSERT, because the lines below index both entries, which come in the order of the
    // arguments.
    ASSERT_EQ(lista.size(), 2) << saida.toStdString();
    EXPECT_EQ(lista[0].toObject()[QStringLiteral("situacao")].toString(), QStringLiteral("confiavel"));
    EXPECT_EQ(lista[1].toObject()[QStringLiteral("situacao")].toString(), QStringLiteral("recusada"));
    EXPECT_EQ(lista[1].toObject()[QStringLiteral("achados")].toArray()[0].toObject()[QStringLiteral("nivel")],
              QStringLiteral("recusa"));

    EXPECT_EQ(Roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta, alterada}, &saida), 2);
    EXPECT_TRUE(saida.contains(QStringLiteral("recusada na conferência, não lançada")))
        << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("não confere"))) << saida.toStdString();
    // With a type to apply: the refusal is reported and the next file still goes its way.
    EXPECT_EQ(Roda({QStringLiteral("lancar"), QStringLiteral("--pasta"), pasta, QStringLiteral("--tipo"),
                    QStringLiteral("1"), alterada, quebrada},
                   &saida),
              2);
    // Same refusal as without --tipo. The unreadable second file is reported too, yet the status
    // stays 2 here, whereas conferir gives 1 for such a mix.
    EXPECT_TRUE(saida.contains(QStringLiteral("recusada na conferência, não lançada")))
        << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("não confere"))) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("não é um tipo de entrada"))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(quebrada + QStringLiteral(": erro"))) << saida.toStdString();

    // A refused file is not stored: the list never shows a forgery as "Disponível".
    EXPECT_EQ(Roda({QStringLiteral("importar-xml"), QStringLiteral("--pasta"), pasta, alterada}, &saida), 1);
    EXPECT_TRUE(saida.contains(QStringLiteral("não passou na conferência e não foi gravada")))
        << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("- A assinatura digital não confere"))) << saida.toStdString();

    // The stored XML of a listed invoice edited in the NF-e database: importar-todos leaves it alone and says
    // why; atualizar refuses it too.
    data::ParametrosConexao p;
    // Opens the demo's NF-e database directly, to see what the commands stored and to alter it
    // behind their back.
    p.servidor = programa.arquivo(QStringLiteral("dados"));
    p.banco = data::BancoNFe;
    data::Database nfe(p);
    // Looks for the X put into alterada.xml. It has to run before the UPDATE below, which writes
    // the same mark into a stored invoice.
    EXPECT_EQ(nfe.escalar(QStringLiteral(
                              "SELECT COUNT(*) FROM xml_documento WHERE documento_xml LIKE '%<xNome>X%'"))
                  .toInt(),
              0);
    // MIN gives the same invoice on each query, and its key is what the later checks follow.
    const QString chave = nfe.escalar(QStringLiteral("SELECT MIN(chave_nfe) FROM xml_documento")).toString();
    nfe.executa(QStringLiteral("UPDATE xml_documento SET documento_xml = REPLACE(documento_xml, '<xNome>', "
                               "'<xNome>X') WHERE chave_nfe = ?"),
                data::Valores{chave});
    // The status is not checked, since the other invoices of the period are handled in the same
    // run; what counts is the printed reason and the missing entry.
    Roda({QStringLiteral("importar-todos"), QStringLiteral("--pasta"), pasta, QStringLiteral("--de"),
          QStringLiteral("01/10/2026"), QStringLiteral("--ate"), QStringLiteral("30/11/2026")},
         &saida);
    EXPECT_TRUE(saida.contains(QStringLiteral("A nota não passou na conferência e não será lançada")))
        << saida.toStdString();
    // Same server folder, but the database of store 1, where a posting would have written its
    // ENTRADA_ESTOQUE row.
    data::ParametrosConexao pl = p;
    pl.banco = demo::NomeBancoDemo(1);
    data::Database loja(pl);
    EXPECT_EQ(loja.escalar(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"),
                           data::Valores{chave})
                  .toInt(),
              0);
    // Takes the key instead of a file, so it works from the altered XML in the database and must
    // reach the same refusal and status 2.
    EXPECT_EQ(Roda({QStringLiteral("atualizar"), QStringLiteral("--pasta"), pasta, chave}, &saida), 2);
    EXPECT_TRUE(saida.contains(QStringLiteral("recusada na conferência"))) << saida.toStdString();
}
