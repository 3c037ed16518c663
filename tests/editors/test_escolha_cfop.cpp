#include "instalacao_teste.h"

#include "editors/escolha_cfop.h"
#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using editors::EscolhaCfop;
using teste::ItemTeste;

namespace {

struct Escolha : ::testing::Test {
    teste::Instalacao inst;

    ItemTeste item(const QString& ean, const QString& cfop = QStringLiteral("5102"),
                   const QString& cst = QStringLiteral("00")) {
        ItemTeste i;
        i.ean = ean;
        i.cfop = cfop;
        i.cst = cst;
        return i;
    }
    // Product 1 entered before under 1556 and type 5 for (5102, CST 000), product 2 never; invoice `numero`
    // has one item of each, the second under (5405, CST 60).
    std::unique_ptr<entry::DocumentoEntrada> doisPares(int numero) {
        inst.produto(1, QStringLiteral("7891000000011"));
        inst.produto(2, QStringLiteral("7891000000022"));
        inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("1556"), 5);
        auto doc = inst.documento();
        EXPECT_TRUE(doc->GravaXml(inst.nota(
            numero, {item(QStringLiteral("7891000000011")),
                     item(QStringLiteral("7891000000022"), QStringLiteral("5405"), QStringLiteral("60"))})));
        return doc;
    }
};

} // namespace

TEST_F(Escolha, TipoParaOsParesSemHistorico) {
    auto doc = doisPares(16);
    ASSERT_EQ(doc->Tipos().cdsCstCfop.size(), 2u);
    EXPECT_EQ(doc->cdsItensEnt[1].COD_TIPO, 0);
    EscolhaCfop escolha(*doc);
    EXPECT_EQ(escolha.AplicaTipoSemHistorico(3), 0); // an exit type is not offered
    EXPECT_EQ(escolha.AplicaTipoSemHistorico(1), 1);
    EXPECT_EQ(doc->cdsItensEnt[0].CFOP, QStringLiteral("1556")); // history kept
    EXPECT_EQ(doc->cdsItensEnt[1].COD_TIPO, 1);
    EXPECT_EQ(doc->cdsItensEnt[1].CFOP, QStringLiteral("2403")); // supplier from MG, CST 60
    EXPECT_TRUE(doc->cdsItensEnt[1].CHK_MOVE_EST);

    // The pick list: entry 0 is type 1; CST 60 from another state takes its ST CFOP.
    escolha.EscolheCfopItem(0, 0);
    EXPECT_EQ(doc->cdsItensEnt[0].CFOP, QStringLiteral("2102"));
    EXPECT_EQ(doc->cdsItensEnt[0].COD_TIPO, 1);
    EXPECT_EQ(doc->cdsItensEnt[0].COD_PROD, 1);
}

TEST_F(Escolha, AtualizarAplicaOParDeCadaItemEOProdutoSegueOTipo) {
    // Two pairs: (00, 5102) with two items, (60, 5405) with one. Product 3 is the supplier's link for the
    // barcode of product 2: only a type that puts the link first finds it.
    inst.produto(1, QStringLiteral("7891000000011"));
    inst.produto(2, QStringLiteral("7891000000022"));
    inst.produto(3, QStringLiteral("7891000000033"));
    inst.db().executa(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES "
                                     "('7891000000022', ?, 3)"),
                      data::Valores{teste::CnpjFornecedor});
    inst.db().executa(QStringLiteral("UPDATE TIPO_MOVIMENTACAO SET CHK_MOVE_EST = 'F', "
                                     "CHK_PRIORIZA_VINCULO_ENTRADA = 'T' WHERE COD_TIPO = 6"));
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(inst.nota(
        40, {item(QStringLiteral("7891000000011")), item(QStringLiteral("7891000000022")),
             item(QStringLiteral("7891000000022"), QStringLiteral("5405"), QStringLiteral("60"))})));
    ASSERT_EQ(doc->cdsItensEnt[1].COD_PROD, 2); // the barcode first at load

    stock::MovementTypes& tipos = doc->Tipos();
    ASSERT_EQ(tipos.cdsCstCfop.size(), 2u);
    for (stock::CstCfop& par : tipos.cdsCstCfop) {
        const bool st = par.CST == QLatin1String("60");
        EXPECT_EQ(par.QTDE_ITENS, st ? 1 : 2);
        par.COD_TIPO = st ? 5 : 6;
        par.CFOP_USU = tipos.AchaCfop(tipos.AchaIndiceCfop(par.COD_TIPO), doc->Fornecedor.UF, par.CST);
    }
    EscolhaCfop(*doc).AtualizaCfopItens();

    struct Caso {
        const char* cfop;
        int tipo;
        bool moveEstoque;
        int produto;
        bool bonificado;
    } esperado[] = {
        {"2910", 6, false, 1, true}, // bonus type: its CFOP is a bonus CFOP
        {"2910", 6, false, 3, true}, // the link first
        {"2407", 5, true, 2, false}, // CST 60 from another state: the type's ST CFOP
    };
    for (size_t i = 0; i < std::size(esperado); ++i) {
        const entry::ItemEntrada& it = doc->cdsItensEnt[i];
        EXPECT_EQ(it.CFOP, QString::fromLatin1(esperado[i].cfop)) << i;
        EXPECT_EQ(it.COD_TIPO, esperado[i].tipo) << i;
        EXPECT_EQ(it.CHK_MOVE_EST, esperado[i].moveEstoque) << i;
        EXPECT_EQ(it.COD_PROD, esperado[i].produto) << i;
        EXPECT_EQ(it.CHK_BONIFICADO, esperado[i].bonificado) << i;
    }
}

TEST_F(Escolha, CadaDocumentoComOEstadoDoSeuDestinatario) {
    // The supplier is from MG. A document whose recipient is in MG takes the type's own-state CFOP, one in
    // SP the other-state CFOP, whichever was loaded last.
    inst.produto(1, QStringLiteral("7891000000011"));
    nfe::TNFe paraSp = inst.nota(41, {item(QStringLiteral("7891000000011"))});
    paraSp.Destinatario.Endereco.UF = QStringLiteral("SP");
    teste::Reassina(paraSp);
    nfe::TNFe paraMg = inst.nota(42, {item(QStringLiteral("7891000000011"))});
    paraMg.Destinatario.Endereco.UF = QStringLiteral("MG");
    teste::Reassina(paraMg);
    auto sp = inst.documento();
    ASSERT_TRUE(sp->GravaXml(paraSp));
    auto mg = inst.documento();
    ASSERT_TRUE(mg->GravaXml(paraMg));
    EscolhaCfop(*sp).EscolheCfopItem(0, 0);
    EscolhaCfop(*mg).EscolheCfopItem(0, 0);
    EXPECT_EQ(sp->cdsItensEnt[0].CFOP, QStringLiteral("2102"));
    EXPECT_EQ(mg->cdsItensEnt[0].CFOP, QStringLiteral("1102"));
}

TEST_F(Escolha, AtualizarDeixaComoEstaoOsItensDeParesSemTipo) {
    // Item 1 found 1556 and type 5 from history; the user gives a type only to the pair of item 2.
    auto doc = doisPares(43);
    ASSERT_EQ(doc->cdsItensEnt[0].CFOP, QStringLiteral("1556"));
    stock::MovementTypes& tipos = doc->Tipos();
    const auto par = [&](const char* cst) {
        for (size_t i = 0; i < tipos.cdsCstCfop.size(); ++i)
            if (tipos.cdsCstCfop[i].CST == QLatin1String(cst)) return int(i);
        return -1;
    };
    EscolhaCfop escolha(*doc);
    escolha.EscolheTipoPar(par("60"), 1);
    // Only the chosen row changes: the type's other-state ST CFOP for CST 60.
    EXPECT_EQ(tipos.cdsCstCfop[size_t(par("60"))].CFOP_USU, QStringLiteral("2403"));
    EXPECT_EQ(tipos.cdsCstCfop[size_t(par("00"))].CFOP_USU, QString());
    EXPECT_EQ(tipos.cdsCstCfop[size_t(par("00"))].COD_TIPO, 0);

    escolha.AtualizaCfopItens();
    EXPECT_EQ(doc->cdsItensEnt[0].CFOP, QStringLiteral("1556"));
    EXPECT_EQ(doc->cdsItensEnt[0].COD_TIPO, 5);
    EXPECT_EQ(doc->cdsItensEnt[0].COD_PROD, 1);
    EXPECT_EQ(doc->cdsItensEnt[1].CFOP, QStringLiteral("2403"));
    EXPECT_EQ(doc->cdsItensEnt[1].COD_TIPO, 1);

    // The same type for CST 00 gives the type's other-state CFOP.
    escolha.EscolheTipoPar(par("00"), 1);
    EXPECT_EQ(tipos.cdsCstCfop[size_t(par("00"))].CFOP_USU, QStringLiteral("2102"));
}
