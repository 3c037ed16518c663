/*
 * Fills a store's PRODUTO table with made-up supermarket products for the benchmarks. Each
 * description joins one word drawn from each of four lists, and the other varying columns come
 * from the same seeded generator. A single prepared INSERT, run inside one transaction, writes all
 * the rows, so nothing is committed until the last one is in.
 */
#include "produtos_gerados.h"

#include "data/database.h"

#include <QRandomGenerator>
#include <QString>
#include <iterator>

namespace tarvix::bench {

namespace {

const char* const Nomes[] = {"ARROZ",      "FEIJÃO",   "AÇÚCAR",       "CAFÉ",      "LEITE",     "ÓLEO",
                             "MACARRÃO",   "FARINHA",  "BISCOITO",     "CHOCOLATE", "SABÃO",     "DETERGENTE",
                             "SHAMPOO",    "CREME",    "REFRIGERANTE", "SUCO",      "CERVEJA",   "ÁGUA",
                             "IOGURTE",    "QUEIJO",   "PRESUNTO",     "MORTADELA", "SALSICHA",  "LINGUIÇA",
                             "PÃO",        "BOLO",     "MARGARINA",    "MANTEIGA",  "REQUEIJÃO", "MAIONESE",
                             "KETCHUP",    "MOSTARDA", "VINAGRE",      "SAL",       "TEMPERO",   "MOLHO",
                             "EXTRATO",    "MILHO",    "ERVILHA",      "ATUM",      "SARDINHA",  "PAPEL",
                             "GUARDANAPO", "ESPONJA",  "DESINFETANTE", "AMACIANTE", "ALVEJANTE", "FRALDA"};
// INTEGRAL is listed twice, so it is drawn in 2 of 16 cases and there are 15 distinct qualities.
const char* const Qualidades[] = {
    "INTEGRAL", "TRADICIONAL", "LIGHT",   "ZERO",     "DIET",        "ORGÂNICO",  "TIPO 1",   "EXTRA",
    "PREMIUM",  "CASEIRO",     "CREMOSO", "CROCANTE", "SEM LACTOSE", "DESNATADO", "INTEGRAL", "PARBOILIZADO"};
const char* const Marcas[] = {"BOA VISTA", "SÃO JORGE", "ESTRELA", "AURORA", "TRÊS CORAÇÕES", "PALMEIRA",
                              "SERRANA",   "BELA ROSA", "DOURADO", "PRIMOR", "IDEAL",         "CAMPESTRE"};
const char* const Medidas[] = {"1KG", "500G", "5KG", "200G", "1L", "2L", "350ML", "90G", "12UN", "6X1L"};

// The index runs from 0 to n - 1, so `n` must be the list's real length and above zero. The
// accented words are decoded as UTF-8.
QString Palavra(QRandomGenerator& r, const char* const* lista, int n) {
    return QString::fromUtf8(lista[r.bounded(n)]);
}

} // namespace

// The generator restarts on each call, so the draws follow a row's position in the call, not its
// code. A zero `n` inserts nothing.
void InsereProdutos(data::Database& db, int primeiro, int n) {
    QRandomGenerator r(20261214);
    data::Transaction t(db);
    data::Query ins = db.prepara(QStringLiteral(
        "INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA, "
        "FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_PRECO, FLG_SITUACAO_TRIB, COD_ICMS, COD_DEPART, "
        "COD_GRUPO_FINANC) VALUES (1, ?, ?, ?, ?, 'UN', 'CX', ?, ?, 'T', 1, ?, 1)"));
    for (int i = primeiro; i < primeiro + n; ++i) {
        const QString descricao = Palavra(r, Nomes, int(std::size(Nomes))) + QLatin1Char(' ') +
                                  Palavra(r, Qualidades, int(std::size(Qualidades))) + QLatin1Char(' ') +
                                  Palavra(r, Marcas, int(std::size(Marcas))) + QLatin1Char(' ') +
                                  Palavra(r, Medidas, int(std::size(Medidas)));
        // The draw has at most nine digits and is padded to ten: 42 gives 7890000000042. The last
        // digit is drawn like the others, not computed as a check digit, and two products may get
        // the same barcode.
        const QString barras = QStringLiteral("789%1").arg(r.bounded(1000000000), 10, 10, QLatin1Char('0'));
        // The values must follow the order of the seven placeholders. The factor goes from 1 to
        // 24, the price from 1.00 to 100.99 and the department from 1 to 30.
        ins.executa(data::Valores{
            i, barras, descricao, r.bounded(20) == 0 ? QStringLiteral("F") : QStringLiteral("T"),
            double(1 + r.bounded(24)), 1.0 + r.bounded(10000) / 100.0, 1 + r.bounded(30)});
    }
    t.commit();
}

} // namespace tarvix::bench
