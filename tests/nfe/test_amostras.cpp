/*
 * Runs the invoice reader over a folder of sample XML files and checks that a file either fills
 * the model or is refused with a read error naming it. The first test covers the whole folder
 * loosely, the second pins exact figures for two known invoices, and the third feeds the same
 * bytes to two flattening functions and compares the results field by field. The tests share no
 * state; they depend on the sample folder and begin with the skip macro for runs without it.
 * Minimum counts at the end keep a loop that refused nearly everything from passing.
 */
#include "common/erro.h"
#include "nfe/chave_acesso.h"
#include "nfe/leitor_nfe.h"
#include "nfe/xml_plano.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <utility>

using namespace tarvix::nfe;

// Every public sample either reads into a sound model or is refused with a clear error; nothing crashes.
TEST(Amostras, EverySampleReadsOrIsRefusedCleanly) {
    // Has to come before the folder is listed: without samples the non-empty assertion below would
    // fail instead of the test being skipped.
    SKIP_SEM_AMOSTRAS();
    const QStringList arquivos =
        QDir(tarvix::teste::PastaAmostras()).entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_FALSE(arquivos.isEmpty());
    int lidas = 0;
    for (const QString& nome : arquivos) {
        // A fresh model per file, so items or fields of the previous invoice cannot satisfy the
        // checks on this one.
        TNFe n;
        try {
            ASSERT_TRUE(CarregaArquivoXML(tarvix::teste::Amostra(nome), n));
        } catch (const tarvix::common::ErroLeitura& e) {
            // A refusal must open with the file's name, so a user importing many files knows which
            // one failed. Another exception type is not caught here and fails the test.
            EXPECT_TRUE(e.texto().startsWith(nome)) << e.texto().toStdString();
            continue;
        }
        ++lidas;
        // Some hand-made samples carry placeholders ("string", "NFeTest"); only what every NF-e has is
        // checked.
        EXPECT_FALSE(n.Emitente.CNPJ.isEmpty()) << nome.toStdString();
        EXPECT_GT(n.ProdutoCount(), 0) << nome.toStdString();
        QFile f(tarvix::teste::Amostra(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Counts the items independently, in the raw bytes. The trailing space matters: "<det "
        // matches the item tag with its attribute but not "<detPag>".
        EXPECT_EQ(n.ProdutoCount(), f.readAll().count("<det ")) << nome.toStdString();
    }
    EXPECT_GT(lidas, 50);
}

TEST(Amostras, KnownInvoices) {
    SKIP_SEM_AMOSTRAS();
    struct Caso {
        const char* arquivo;
        int itens;
        // A value of zero or less means the total is not checked, as in the second row with -1.
        double valorNF;
        const char* emitente;
    } casos[] = {
        {"Santana__35190755773964000164550020001169151378998522-NFe.xml", 57, 62086.89, "55773964000164"},
        {"Exemplos__VFP__APP2__XML__33220527863703000108550010000014351800903403-procNfe.xml", 4, -1,
         "27863703000108"},
    };
    for (const auto& c : casos) {
        const QString arq = tarvix::teste::Amostra(QString::fromLatin1(c.arquivo));
        // A known invoice missing from the local folder is passed over, so a partial set of
        // samples still runs.
        if (!QFile::exists(arq)) continue;
        TNFe n;
        ASSERT_TRUE(CarregaArquivoXML(arq, n));
        EXPECT_EQ(n.ProdutoCount(), c.itens) << c.arquivo;
        if (c.valorNF > 0) {
            EXPECT_DOUBLE_EQ(n.ValorNF, c.valorNF) << c.arquivo;
        }
        EXPECT_EQ(n.Emitente.CNPJ, QString::fromLatin1(c.emitente)) << c.arquivo;
        EXPECT_TRUE(ChaveValida(n.Chave)) << c.arquivo;
        // Characters 6 to 19 of the key are the issuer's CNPJ: in 35 1907 55773964000164... they
        // follow two digits of state and four of year and month.
        EXPECT_EQ(n.Chave.mid(6, 14), n.Emitente.CNPJ) << c.arquivo;
    }
}

// The reading's fast road (libxml2) and Qt's stream reader give the same flattening of every public sample,
// whole and cut short: the same lines, instalments, item count and reform groups, or the same refusal.
TEST(Amostras, AsDuasViasDeLeituraAchatamIgual) {
    SKIP_SEM_AMOSTRAS();
    const QStringList arquivos =
        QDir(tarvix::teste::PastaAmostras()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    // Turns a read into a pair so that both roads can be compared: the document with an empty
    // text, or no document with the refusal's text.
    auto le = [](auto&& via, const QByteArray& b) -> std::pair<std::optional<DocumentoPlano>, QString> {
        try {
            return {via(b), {}};
        } catch (const tarvix::common::ErroLeitura& e) {
            return {std::nullopt, e.texto()};
        }
    };
    int comparadas = 0;
    for (const QString& nome : arquivos) {
        QFile f(tarvix::teste::Amostra(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray inteiro = f.readAll();
        // The first third usually ends inside an element, which exercises the error path of both
        // readers: 9000 bytes are cut to 3000.
        for (const QByteArray& b : {inteiro, inteiro.left(inteiro.size() / 3)}) {
            const auto [rapida, erroRapida] =
                le([&](const QByteArray& x) { return AchataXml(x, nome, true); }, b);
            const auto [fluxo, erroFluxo] =
                le([&](const QByteArray& x) { return AchataXmlLeitorDeFluxo(x, nome, true); }, b);
            const std::string caso = nome.toStdString() + (b.size() == inteiro.size() ? "" : " (cortado)");
            // Once both are known to have accepted or both to have refused, testing `rapida` alone
            // is enough for the `continue` below.
            ASSERT_EQ(rapida.has_value(), fluxo.has_value())
                << caso << erroRapida.toStdString() << erroFluxo.toStdString();
            EXPECT_EQ(erroRapida, erroFluxo) << caso;
            if (!rapida) continue;
            ++comparadas;
            EXPECT_EQ(rapida->Texto(), fluxo->Texto()) << caso;
            EXPECT_EQ(rapida->raiz, fluxo->raiz) << caso;
            EXPECT_EQ(rapida->idInfNFe, fluxo->idInfNFe) << caso;
            EXPECT_EQ(rapida->iQtdeProd, fluxo->iQtdeProd) << caso;
            // Fatal on purpose: the loop indexes both vectors by the size of the first. The same
            // holds for the reform items further down.
            ASSERT_EQ(rapida->duplicatas.size(), fluxo->duplicatas.size()) << caso;
            for (size_t i = 0; i < rapida->duplicatas.size(); ++i)
                EXPECT_EQ(rapida->duplicatas[i].vDup + rapida->duplicatas[i].dVenc +
                              rapida->duplicatas[i].nDup,
                          fluxo->duplicatas[i].vDup + fluxo->duplicatas[i].dVenc + fluxo->duplicatas[i].nDup)
                    << caso;
            ASSERT_EQ(rapida->reforma.Itens.size(), fluxo->reforma.Itens.size()) << caso;
            for (size_t i = 0; i < rapida->reforma.Itens.size(); ++i) {
                const TReformaItem &a = rapida->reforma.Itens[i], &b2 = fluxo->reforma.Itens[i];
                EXPECT_EQ(a.IBSCBS.CST + a.IBSCBS.cClassTrib, b2.IBSCBS.CST + b2.IBSCBS.cClassTrib) << caso;
                EXPECT_EQ(a.IBSCBS.CBS.Valor, b2.IBSCBS.CBS.Valor) << caso;
                EXPECT_EQ(a.ValorItem, b2.ValorItem) << caso;
            }
            EXPECT_EQ(rapida->reforma.Total.ValorNFTot, fluxo->reforma.Total.ValorNFTot) << caso;
            EXPECT_EQ(rapida->reforma.Total.TotalIBSCBS.ValorIBS, fluxo->reforma.Total.TotalIBSCBS.ValorIBS)
                << caso;
        }
    }
    // Counts the inputs both roads could read, whole or cut; equal refusals do not count towards
    // the minimum.
    EXPECT_GT(comparadas, 50);
}
