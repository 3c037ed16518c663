/*
 * Runs the invoice loader over public sample files. The first test walks the whole folder and
 * accepts either a loaded TNFe with issuer and items or an ErroLeitura naming the file; the second
 * compares two invoices with known values.
 */
#include "common/erro.h"
#include "nfe/chave_acesso.h"
#include "nfe/leitor_nfe.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

using namespace tarvix::nfe;

// Every public sample either reads into a sound model or is refused with a clear error; nothing crashes.
TEST(Amostras, EverySampleReadsOrIsRefusedCleanly) {
    SKIP_SEM_AMOSTRAS();
    const QStringList arquivos =
        QDir(tarvix::teste::PastaAmostras()).entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_FALSE(arquivos.isEmpty());
    int lidas = 0;
    for (const QString& nome : arquivos) {
        TNFe n;
        try {
            ASSERT_TRUE(CarregaArquivoXML(tarvix::teste::Amostra(nome), n));
        } catch (const tarvix::common::ErroLeitura& e) {
            // The message must begin with the file name, so that a failure among many files can be
            // traced.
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
        // The trailing space in the pattern keeps detPag from being counted as an item.
        EXPECT_EQ(n.ProdutoCount(), f.readAll().count("<det ")) << nome.toStdString();
    }
    // Refusing every file would satisfy the loop, so a minimum of loaded ones is demanded.
    EXPECT_GT(lidas, 50);
}

TEST(Amostras, KnownInvoices) {
    SKIP_SEM_AMOSTRAS();
    struct Caso {
        const char* arquivo;
        int itens;
        double valorNF;
        const char* emitente;
    } casos[] = {
        {"Santana__35190755773964000164550020001169151378998522-NFe.xml", 57, 62086.89, "55773964000164"},
        {"Exemplos__VFP__APP2__XML__33220527863703000108550010000014351800903403-procNfe.xml", 4, -1,
         "27863703000108"},
    };
    for (const auto& c : casos) {
        const QString arq = tarvix::teste::Amostra(QString::fromLatin1(c.arquivo));
        if (!QFile::exists(arq)) continue;
        TNFe n;
        ASSERT_TRUE(CarregaArquivoXML(arq, n));
        EXPECT_EQ(n.ProdutoCount(), c.itens) << c.arquivo;
        // A total of -1 marks a case whose value is not compared.
        if (c.valorNF > 0) {
            EXPECT_DOUBLE_EQ(n.ValorNF, c.valorNF) << c.arquivo;
        }
        EXPECT_EQ(n.Emitente.CNPJ, QString::fromLatin1(c.emitente)) << c.arquivo;
        EXPECT_TRUE(ChaveValida(n.Chave)) << c.arquivo;
        // The issuer's CNPJ follows two characters for the state and four for year and month:
        // 351907, then 55773964000164.
        EXPECT_EQ(n.Chave.mid(6, 14), n.Emitente.CNPJ) << c.arquivo;
    }
}
