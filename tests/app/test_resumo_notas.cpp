/*
 * Checks how notes are summed up by store and by situation, and how titles, supplier labels and
 * period starts are worked out. ResumeNotas splits the notes into pending and posted groups whose
 * entries are positions in the note list, so the expected numbers refer to the order of the test's
 * own input. The label and period functions stand apart and are checked with tables of inputs and
 * results.
 */
#include "app/resumo_notas.h"

#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// Every note has the same CNPJ, which appears in a group title when the store name is empty.
data::TNotaLista nota(const QString& loja, const QString& status, int codEntrada = 0) {
    data::TNotaLista n;
    n.loja_nome = loja;
    n.cnpj_loja = QStringLiteral("11222333000181");
    n.xml_status = status;
    n.situacao = data::ClassificaSituacao(status);
    n.cod_entrada = codEntrada;
    return n;
}

} // namespace

TEST(ResumoNotas, AgrupaPorLojaEContaComoAPizza) {
    std::vector<data::TNotaLista> notas{
        nota(QStringLiteral("LOJA B"), QStringLiteral("Disponível")),
        nota(QStringLiteral("LOJA A"), QStringLiteral("DISPONÍVEL")), // compared without case
        nota(QStringLiteral("LOJA A"), QStringLiteral("aguardando")),
        nota(QStringLiteral("LOJA A"), QStringLiteral("Indisponível")),
        nota(QStringLiteral("LOJA B"), QString()), // no status reads as unavailable
        nota(QStringLiteral("LOJA B"), QStringLiteral("Disponível"), 17),
        nota(QString(), QStringLiteral("Disponível")), // a store the list does not know
    };
    const app::ResumoNotas r = app::ResumeNotas(notas, QDate(2026, 12, 7), QDate(2026, 12, 14),
                                                {{QStringLiteral("1"), QStringLiteral("ACME"), 3, 10.0}});

    ASSERT_EQ(r.pendentes.size(), 3u);
    EXPECT_EQ(r.pendentes[0].loja, QStringLiteral("(loja não identificada: 11222333000181)"));
    EXPECT_EQ(r.pendentes[1].loja, QStringLiteral("LOJA A"));
    EXPECT_EQ(r.pendentes[1].linhas, (std::vector<int>{1, 2, 3}));
    // Position 5 also belongs to LOJA B but has an entry code, so it is found among the posted
    // groups instead.
    EXPECT_EQ(r.pendentes[2].linhas, (std::vector<int>{0, 4}));
    ASSERT_EQ(r.lancadas.size(), 1u);
    EXPECT_EQ(r.lancadas[0].linhas, std::vector<int>{5});

    // Each of the seven notes is counted once: 5 as imported, 0, 1 and 6 as available, 2 as
    // waiting, 3 and 4 as unavailable. Note 5 has an available XML too, but being posted takes
    // precedence.
    EXPECT_EQ(r.importadas, 1);
    EXPECT_EQ(r.disponiveis, 3);
    EXPECT_EQ(r.aguardando, 1);
    EXPECT_EQ(r.indisponiveis, 2);
    const std::vector<app::FatiaResumo> fatias = r.FatiasSituacao();
    ASSERT_EQ(fatias.size(), 3u);
    EXPECT_EQ(fatias[0].nome, QStringLiteral("Importadas"));
    EXPECT_EQ(fatias[0].valor, 1);
    EXPECT_EQ(fatias[1].nome, QStringLiteral("Pendentes"));
    EXPECT_EQ(fatias[1].valor, 3);
    EXPECT_EQ(fatias[2].nome, QStringLiteral("Sem XML"));
    // Waiting and unavailable notes share this slice: 1 + 2 = 3. The slices 1 + 3 + 3 add up to
    // all seven notes.
    EXPECT_EQ(fatias[2].valor, 3);
    EXPECT_EQ(r.TituloSituacao(), QStringLiteral("Notas de Entrada (07/12/2026 a 14/12/2026)"));
    EXPECT_EQ(r.TituloFornecedores(), QStringLiteral("Principais Fornecedores (07/12/2026 a 14/12/2026)"));
    EXPECT_EQ(r.fornecedores.size(), 1u);
}

TEST(ResumoNotas, PeriodoVazioDaTresFatiasZeradas) {
    const app::ResumoNotas r = app::ResumeNotas({}, QDate(2026, 1, 1), QDate(2026, 1, 8));
    EXPECT_TRUE(r.pendentes.empty());
    EXPECT_TRUE(r.lancadas.empty());
    // The slices stay in place with zero values, so an empty period does not shorten the list.
    ASSERT_EQ(r.FatiasSituacao().size(), 3u);
    for (const app::FatiaResumo& f : r.FatiasSituacao())
        EXPECT_EQ(f.valor, 0);
    EXPECT_EQ(r.TituloSituacao(), QStringLiteral("Notas de Entrada (01/01/2026 a 08/01/2026)"));
}

// A name with several words is cut to 20 characters, even inside a word, while a single word of 32
// characters stays whole.
TEST(ResumoNotas, RotuloDoFornecedorNaBarra) {
    const struct {
        const char* nome;
        const char* rotulo;
    } casos[] = {
        {"DISTRIBUIDORADEBEBIDASDOVALELTDA", "DISTRIBUIDORADEBEBIDASDOVALELTDA"}, // one word: whole
        {"DISTRIBUIDORA DE BEBIDAS DO VALE", "DISTRIBUIDORA DE BEB"},
        {"ACME LTDA", "ACME LTDA"},
        {"", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(app::RotuloFornecedor(QString::fromUtf8(c.nome)), QString::fromUtf8(c.rotulo)) << c.nome;
}

// Item 0 goes back seven days, 31 to 24 March. The others go back 1, 3, 6 and 12 months and start
// on the first of that month, so it does not matter that February has no 31st.
TEST(ResumoNotas, InicioDoPeriodoEscolhido) {
    const QDate hoje(2026, 3, 31);
    const struct {
        int item;
        QDate inicio;
    } casos[] = {
        {0, QDate(2026, 3, 24)}, {1, QDate(2026, 2, 1)}, {2, QDate(2025, 12, 1)},
        {3, QDate(2025, 9, 1)},  {4, QDate(2025, 3, 1)},
    };
    for (const auto& c : casos)
        EXPECT_EQ(app::InicioPeriodo(c.item, hoje), c.inicio) << c.item;
}
