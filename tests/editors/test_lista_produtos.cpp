/*
 * Checks the in-memory product list on its own, without a database: the folding of text, the three
 * orderings, the search for the nearest position and the filter. Define takes the products, and
 * the orderings and filter results are then vectors of indices into them. The first tests use five
 * products and results written by hand. The last two build long lists and compare them with a
 * plain sort or search over folded descriptions, so they rely on the folding that the first test
 * checks.
 */
#include "editors/lista_produtos.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <string>

using namespace tarvix;
using editors::ListaProdutos;
using editors::OrdemProdutos;
using editors::ProdutoConsulta;

namespace {

// The description is read as UTF-8 because the tests put accents in it; the barcodes are plain
// ASCII.
ProdutoConsulta Produto(int codigo, const char* barras, const char* descricao) {
    ProdutoConsulta p;
    p.COD_PROD = codigo;
    p.CODIGO_BARRAS = QString::fromLatin1(barras);
    p.DESCRICAO = QString::fromUtf8(descricao);
    return p;
}

// Five products, in description order (folded): ACUCAR CRISTAL, ARROZ, BISCOITO, CAFE TORRADO, ZEBRA.
ListaProdutos Lista() {
    ListaProdutos l;
    // Given in no order at all. One barcode is empty and one has 14 digits starting with 1, which
    // sets the text order of barcodes apart from a numeric one.
    l.Define({Produto(5, "7891000000050", "Café Torrado"), Produto(123, "7891000001230", "ARROZ"),
              Produto(124, "17891000000000", "açúcar cristal"), Produto(2000, "", "Zebra"),
              Produto(7, "7890000000007", "BISCOITO")});
    return l;
}

// Goes from a position in the ordering to an index into the products and then to the code. A
// negative position, the answer for an empty list, passes through as -1.
int CodigoEm(const ListaProdutos& l, OrdemProdutos ordem, int posicao) {
    return posicao < 0 ? -1 : l.Produtos()[size_t(l.Ordem(ordem)[size_t(posicao)])].COD_PROD;
}

std::vector<int> Codigos(const ListaProdutos& l, const std::vector<int>& indices) {
    std::vector<int> r;
    for (int i : indices)
        r.push_back(l.Produtos()[size_t(i)].COD_PROD);
    return r;
}

} // namespace

// Folding gives capitals without accents and turns line breaks and tabs into blanks. The signs %
// and _ survive, which the filter needs because it reads them as wildcards.
TEST(ListaProdutos, DobraSemCaixaNemAcento) {
    struct Caso {
        const char* texto;
        const char* dobrado;
    } casos[] = {
        {"Açúcar", "ACUCAR"},
        {"pão de queijo", "PAO DE QUEIJO"},
        {"ÀÉÎÕÜ ñ", "AEIOU N"},
        {"linha\nquebrada\t", "LINHA QUEBRADA "},
        {"a\xcc\x81gua", "AGUA"}, // the accent typed as a mark of its own
        {"100% ALGODÃO_X", "100% ALGODAO_X"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ListaProdutos::Dobra(QString::fromUtf8(c.texto)), QString::fromUtf8(c.dobrado)) << c.texto;
}

TEST(ListaProdutos, OrdensEPosicaoMaisProxima) {
    const ListaProdutos l = Lista();
    auto ordem = [&](OrdemProdutos o) {
        std::vector<int> r;
        for (int i = 0; i < l.Quantidade(); ++i)
            r.push_back(CodigoEm(l, o, i));
        return r;
    };
    EXPECT_EQ(ordem(OrdemProdutos::Descricao), (std::vector<int>{124, 123, 7, 5, 2000}));
    // Barcodes compare as text: the empty one comes first, and "17891000000000" precedes
    // "7890000000007" although it is the larger number.
    EXPECT_EQ(ordem(OrdemProdutos::Codigo_Barras), (std::vector<int>{2000, 124, 7, 5, 123}));
    // Codes compare as numbers; as text, 123 would come before 5.
    EXPECT_EQ(ordem(OrdemProdutos::Cod_Prod), (std::vector<int>{5, 7, 123, 124, 2000}));

    struct Caso {
        OrdemProdutos ordem;
        const char* texto;
        int codigo; // the product highlighted
    } casos[] = {
        {OrdemProdutos::Cod_Prod, "123", 123},
        {OrdemProdutos::Cod_Prod, "100", 123},
        {OrdemProdutos::Cod_Prod, "6", 7},
        {OrdemProdutos::Cod_Prod, "99999", 2000}, // past the last: the last
        {OrdemProdutos::Descricao, "acu", 124},
        {OrdemProdutos::Descricao, "AÇÚ", 124},
        {OrdemProdutos::Descricao, "b", 7},
        {OrdemProdutos::Descricao, "caf", 5},
        {OrdemProdutos::Descricao, "", 124},
        {OrdemProdutos::Descricao, "ZZ", 2000},
        {OrdemProdutos::Codigo_Barras, "7891000000050", 5},
        {OrdemProdutos::Codigo_Barras, "7891000000051", 123},
        {OrdemProdutos::Codigo_Barras, "1", 124},
    };
    // The nearest position is the first value not below the text, or the last one if there is
    // none. Barcode "7891000000051" is just past that of product 5, so it lands on 123, and "1"
    // skips the empty barcode to reach 124.
    for (const Caso& c : casos)
        EXPECT_EQ(CodigoEm(l, c.ordem, l.Proximo(c.ordem, QString::fromUtf8(c.texto))), c.codigo) << c.texto;

    EXPECT_EQ(ListaProdutos().Proximo(OrdemProdutos::Descricao, QStringLiteral("A")), -1);
}

// The text may match anywhere, % stands for any run of characters and _ for exactly one. "c%l"
// finds ACUCAR CRISTAL but not CAFE TORRADO, which has no L after its C.
TEST(ListaProdutos, FiltroComoLikeSemCaixaNemAcento) {
    const ListaProdutos l = Lista();
    struct Caso {
        const char* texto;
        std::vector<int> codigos; // in description order
    } casos[] = {
        {"caf", {5}},
        {"CAFÉ", {5}},
        {"ar", {124, 123}}, // ACUCAR, ARROZ
        {"c%l", {124}},
        {"z_bra", {2000}},
        {"%", {124, 123, 7, 5, 2000}},
        {"e t", {5}},
        {"", {124, 123, 7, 5, 2000}},
        {"xyz", {}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Codigos(l, l.Filtra(QString::fromUtf8(c.texto))), c.codigos) << c.texto;
}

// The one-pass filter and the narrowing of an earlier result against a plain search of each description.
TEST(ListaProdutos, FiltroIgualABuscaEmCadaDescricao) {
    const char* palavras[] = {"CAFE", "CHÁ",  "LEITE", "PÃO",    "AÇÚCAR",
                              "SAL",  "ÓLEO", "ARROZ", "FEIJÃO", "MILHO"};
    // The fixed seed gives the same 3000 descriptions on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    std::vector<ProdutoConsulta> produtos;
    for (int i = 1; i <= 3000; ++i) {
        QString d;
        // One to four words, each followed by a blank. Texts such as "CAFE L" or "E A" can
        // therefore match only across the border between two words.
        for (int w = 0, n = 1 + int(rng.bounded(4)); w < n; ++w)
            d += QString::fromUtf8(palavras[rng.bounded(int(std::size(palavras)))]) + QLatin1Char(' ');
        produtos.push_back(Produto(i, "", d.toUtf8().constData()));
    }
    ListaProdutos l;
    l.Define(produtos);

    for (const char* texto : {"C", "CA", "CAF", "CAFE ", "CAFE L", "O", "OL", "ÃO P", "SAL SAL", "E A"}) {
        // None of the texts holds % or _, so a plain substring search is a valid reference for the
        // filter.
        const QString agulha = ListaProdutos::Dobra(QString::fromUtf8(texto));
        std::vector<int> esperado;
        // Walking the products in description order gives the expected indices in the same order
        // as the filter.
        for (int i : l.Ordem(OrdemProdutos::Descricao))
            if (ListaProdutos::Dobra(l.Produtos()[size_t(i)].DESCRICAO).contains(agulha))
                esperado.push_back(i);
        EXPECT_EQ(l.Filtra(QString::fromUtf8(texto)), esperado) << texto;
        // Narrowing the result of the text less its last character.
        const std::vector<int> antes = l.Filtra(QString::fromUtf8(texto).chopped(1));
        EXPECT_EQ(l.Filtra(QString::fromUtf8(texto), &antes), esperado) << texto;
    }
}

TEST(ListaProdutos, ListaLongaOrdenadaEFiltradaPelaDobra) {
    // A list long enough to be folded and sorted on two threads, with descriptions that share their first
    // eight bytes, accents as marks of their own, three-byte characters and one outside the BMP.
    const char* const bases[] = {"Açúcar", "AÇÚCAR MASCAVO", "ACUCAR", "€uro", "ÁGUA 😀",
                                 "água",   "a\xcc\x81gua",   "Ωmega",  "PÃO",  "pao",
                                 "ZEBRA",  "ABACAXI PEROLA"};
    std::vector<ProdutoConsulta> produtos;
    constexpr int N = 24000;
    // Each of the twelve descriptions occurs 2000 times, and the codes run backwards. Equal
    // descriptions must therefore come out in the reverse of their input order, which a stable
    // sort on the description alone would get wrong.
    for (int i = 0; i < N; ++i)
        produtos.push_back(Produto(N - i, "", bases[size_t(i) % std::size(bases)]));
    // Makes one "Ωmega" longer than the others, so it must sort after them yet still be found by
    // the same search.
    produtos[7].DESCRICAO += QStringLiteral(" %1").arg(7);
    ListaProdutos l;
    l.Define(produtos);

    std::vector<int> esperado(N);
    std::iota(esperado.begin(), esperado.end(), 0);
    // The keys are UTF-8, whose byte order is the order of the code points, also for the character
    // outside the BMP.
    std::vector<std::string> chaves;
    for (const ProdutoConsulta& p : produtos)
        chaves.push_back(ListaProdutos::Dobra(p.DESCRICAO).toStdString());
    // The codes are unique, so ties are fully resolved and only one order is correct, whichever
    // way the list is sorted.
    std::sort(esperado.begin(), esperado.end(), [&](int a, int b) {
        const int c = chaves[size_t(a)].compare(chaves[size_t(b)]);
        return c != 0 ? c < 0 : produtos[size_t(a)].COD_PROD < produtos[size_t(b)].COD_PROD;
    });
    EXPECT_EQ(l.Ordem(OrdemProdutos::Descricao), esperado);
    for (const char* base : bases) {
        const std::string agulha = ListaProdutos::Dobra(QString::fromUtf8(base)).toStdString();
        // Counts by folded key, so different spellings add up: "Açúcar" finds its own 2000 rows,
        // those of ACUCAR and those of AÇÚCAR MASCAVO, 6000 in all.
        const auto contem = size_t(std::count_if(chaves.begin(), chaves.end(), [&](const std::string& k) {
            return k.find(agulha) != std::string::npos;
        }));
        EXPECT_EQ(l.Filtra(QString::fromUtf8(base)).size(), contem) << base;
    }
}
