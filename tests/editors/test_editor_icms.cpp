/*
 * Checks the editor that changes the base and rate of one item's ICMS or ICMS-ST. The editor works
 * on its own values, showing base times rate, until Salvar writes them to the item and moves the
 * invoice header by the difference. The tests compare both the item and the four header totals,
 * starting from a freshly loaded invoice.
 */
#include "instalacao_teste.h"

#include "editors/editor_icms.h"
#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using editors::EditorIcms;
using editors::TipoIcms;

namespace {

// Two items of base 100 at 12%; the first also carries ICMS-ST.
struct Icms : ::testing::Test {
    teste::Instalacao inst;
    std::unique_ptr<entry::DocumentoEntrada> doc;

    void SetUp() override {
        inst.produto(1, QStringLiteral("7891000000011"));
        carrega();
    }
    // Callable again from a test to get back the original totals. An ASSERT that fails in here
    // returns from this helper only, not from the test that called it.
    void carrega() {
        teste::ItemTeste a;
        a.ean = QStringLiteral("7891000000011");
        a.valor = 100;
        a.baseIcms = 100;
        a.aliqIcms = 12;
        a.st = 14;
        teste::ItemTeste b = a;
        b.st = 0;
        nfe::TNFe n = inst.nota(80, {a, b});
        // Changed on the invoice already built, so Reassina has to come after it and before
        // GravaXml.
        n.ValorBaseCalculoST = 140;
        teste::Reassina(n);
        // Frees the previous document, so references into its items or header end here.
        doc = inst.documento();
        ASSERT_TRUE(doc->GravaXml(n));
    }
    // The header's ICMS base, ICMS, ST base and ST.
    std::vector<double> totais() const {
        const entry::NotaEntrada& n = doc->cdsNota;
        return {n.VLR_BASE_ICMS, n.VLR_ICMS, n.VLR_BASE_SUB, n.VLR_ICMS_SUB};
    }
};

} // namespace

// Each total becomes old total - old item value + new item value. With base 150 at 18% the base
// goes 200 - 100 + 150 = 250 and the ICMS 24 - 12 + 27 = 39. For ST the whole 14 belongs to item
// 0, so 14 - 14 + 10 = 10. The other tax's totals must not move.
TEST_F(Icms, SalvarLevaADiferencaDoItemAosTotais) {
    ASSERT_EQ(totais(), (std::vector<double>{200, 24, 140, 14}));
    struct Caso {
        TipoIcms tipo;
        double base, aliquota;
        double valor;               // shown and saved
        std::vector<double> totais; // after saving, from the totals above
    } casos[] = {
        {TipoIcms::Icms, 100, 18, 18, {200, 30, 140, 14}},
        {TipoIcms::Icms, 150, 18, 27, {250, 39, 140, 14}},
        {TipoIcms::Icms, 33.33, 17, 5.67, {133.33, 17.67, 140, 14}}, // 5.6661 to the cent
        {TipoIcms::IcmsST, 100, 10, 10, {200, 24, 100, 10}},
    };
    for (const Caso& c : casos) {
        // The expected totals count from the original invoice, so an earlier row's save must not
        // carry over.
        carrega();
        EditorIcms editor(*doc, 0, c.tipo);
        editor.DefineBase(c.base);
        editor.DefineAliquota(c.aliquota);
        EXPECT_DOUBLE_EQ(editor.Valor(), c.valor) << c.base;
        editor.Salvar();
        const entry::ItemEntrada& it = doc->cdsItensEnt[0];
        const bool st = c.tipo == TipoIcms::IcmsST;
        EXPECT_DOUBLE_EQ(st ? it.VLR_BASE_ICMS_SUB : it.VLR_BASE_ICMS, c.base);
        EXPECT_DOUBLE_EQ(st ? it.VLR_ALIQ_ICMS_SUB : it.VLR_ALIQ_ICMS, c.aliquota);
        EXPECT_DOUBLE_EQ(st ? it.VLR_ICMS_SUB : it.VLR_ICMS, c.valor);
        EXPECT_EQ(it.CHK_CAMPO_MODIFICADO, std::optional<QString>(QStringLiteral("T")));
        const std::vector<double> t = totais();
        // Adding and subtracting cents in binary leaves tiny residues, hence a tolerance instead
        // of equality.
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.totais[i], 1e-9) << c.base << ' ' << i;
    }
}

TEST_F(Icms, CancelarOuSalvarSemMudarNaoMexeEmNada) {
    {
        EditorIcms editor(*doc, 0, TipoIcms::Icms);
        EXPECT_EQ(editor.Titulo(), QStringLiteral("ICMS"));
        editor.DefineBase(500);
        // The rate is still the item's 12%: 500 x 12% = 60, seen in the editor alone.
        EXPECT_DOUBLE_EQ(editor.Valor(), 60);
        // Closed without saving.
    }
    EXPECT_DOUBLE_EQ(doc->cdsItensEnt[0].VLR_BASE_ICMS, 100);
    EXPECT_EQ(totais(), (std::vector<double>{200, 24, 140, 14}));

    // Item 1 has no ST, so a base of 0 changes nothing and Salvar must leave the modified flag
    // without a value.
    EditorIcms editor(*doc, 1, TipoIcms::IcmsST);
    EXPECT_EQ(editor.Titulo(), QStringLiteral("ICMS Substituição Tributária"));
    editor.DefineBase(0);
    editor.Salvar();
    EXPECT_EQ(totais(), (std::vector<double>{200, 24, 140, 14}));
    EXPECT_FALSE(doc->cdsItensEnt[1].CHK_CAMPO_MODIFICADO.has_value());
}
