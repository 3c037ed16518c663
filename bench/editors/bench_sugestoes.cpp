// Link suggestions. On the demo with every link of three suppliers removed (in all stores): the share of
// the items those links had found whose first suggestion is the product they had been linked to (goal 80 %).
// On 200,000 generated products, once they are in memory: the time to suggest for a 30-item invoice (goal
// 100 ms), p50 and p99.
#include "app/sessao_entrada.h"
#include "common/contexto.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "data/esquema_erp.h"
#include "demo/demo.h"
#include "editors/sugestoes_vinculo.h"
#include "nfe/leitor_nfe.h"
#include "percentil.h"
#include "produtos_gerados.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace tarvix;
using bench::Percentil;
using editors::ItemSugestao;
using editors::SugestoesVinculo;

namespace {

constexpr int Produtos = 200000;
constexpr int ItensNota = 30;
// With 40 timings Percentil takes index 39 for p99 (0.99 * 40 = 39.6, cut to 39), so the p99
// printed for an invoice is the slowest of the run.
constexpr int NotasMedidas = 40;
// The goals only feed the printed ratios: a run that misses them still exits with 0.
constexpr double MetaAcerto = 0.8;
constexpr double MetaNota = 100.0; // ms

// The item as the entry keeps it: a GTIN-14 written with a leading zero is read as its 13 digits.
ItemSugestao ItemDaNota(const nfe::TProduto& p) {
    ItemSugestao i;
    i.item = p.NumItem;
    i.codigo = p.Codigo;
    i.ean = common::SoNumeros(p.CodigoEAN);
    // "07891234567895" becomes "7891234567895"; a 14-digit code that starts with another digit, or
    // a code of another length, stays as it is.
    if (i.ean.size() == 14 && i.ean.startsWith(QLatin1Char('0'))) i.ean = i.ean.mid(1);
    i.eanTrib = common::SoNumeros(p.CodigoEANTrib);
    i.descricao = p.Descricao;
    i.ncm = p.NCM;
    i.unidade = p.UnidadeCompra;
    return i;
}

// Takes the links' own answers as the truth, so the order matters: record what the links find,
// choose the suppliers, delete their links, and only then load the suggestions and compare.
// Returns 1 if the session does not start, 0 once the figures are printed, whatever they are.
int AcertoNaDemo() {
    QTemporaryDir dir;
    const QString pasta = common::ComBarraFinal(dir.path());
    demo::OpcoesDemo o;
    o.semente = 1;
    o.notas = 720; // three times the usual: more items for the share
    o.dataBase = QDate(2026, 11, 30);
    o.gravaArquivos = false;
    QElapsedTimer t;
    t.start();
    const demo::ResumoDemo resumo = demo::CriaDemo(pasta, o);
    std::printf("Demonstração: %d produtos, %d fornecedores, %d notas em %d lojas (%.1f s)\n",
                resumo.produtos, resumo.fornecedores, resumo.notas, int(resumo.bancos.size()),
                double(t.elapsed()) / 1000);
    app::SessaoEntrada sessao;
    sessao.DefinePastaPrograma(pasta);
    QString erro;
    if (!sessao.Inicia(erro)) {
        std::fprintf(stderr, "%s\n", qPrintable(erro));
        return 1;
    }
    // Both references point into the session. Being declared after the temporary folder, the
    // session is destroyed before the folder is removed.
    data::TDMDados& dm = *sessao.dm;
    data::Database& db = dm.Conexao;

    // What the links alone find on the invoices to this store, before any goes.
    const QString cnpjLoja =
        common::SoNumeros(db.escalar(QStringLiteral("SELECT CNPJ FROM LOJA")).toString());
    // An item with its expected answer: `produto` is the code its link led to, `codForn` the key
    // of the supplier's history and `cnpj` what the choice of suppliers groups by.
    struct Medido {
        QString cnpj;
        int codForn;
        ItemSugestao item;
        int produto;
    };
    std::vector<Medido> medidos;
    std::vector<QString> xmls;
    {
        // The texts are gathered first and the query ends with this block, before the loop below
        // runs its own lookups.
        data::Query q = dm.ConexaoNFE.consulta(QStringLiteral("SELECT documento_xml FROM xml_documento"));
        while (q.next())
            xmls.push_back(q.texto(0));
    }
    for (const QString& xml : xmls) {
        nfe::TNFe n;
        nfe::CarregaTextXML(xml, n);
        // The truth comes from this store's links and products, so invoices addressed to another
        // store are left out.
        if (n.Destinatario.CNPJ != cnpjLoja) continue;
        // The column may hold the number as bare digits or formatted, so both forms are tried; the
        // deletion below does the same.
        const int codForn =
            db.escalar(QStringLiteral("SELECT COD_FORN FROM FORNECEDOR WHERE CPF = ? OR CPF = ?"),
                       data::Valores{n.Emitente.CNPJ, common::FormataCNPJCPF(n.Emitente.CNPJ)})
                .toInt();
        for (const nfe::TProduto& p : n.Produtos) {
            const ItemSugestao i = ItemDaNota(p);
            dm.LocalizaProduto(i.ean, i.codigo, n.Emitente.CNPJ, true);
            // Each search leaves its result in `ProdutoLocalizado`, so the first must be copied
            // before the second overwrites it. Code 0 means nothing found: 512 and then 0 keeps
            // the item, 512 and then 512 drops it, as the barcode was enough.
            const int comVinculo = dm.ProdutoLocalizado.Codigo;
            dm.LocalizaProduto(i.ean, {}, {}, false);
            // Only what the links alone found: a barcode finds its product without them.
            if (comVinculo != 0 && dm.ProdutoLocalizado.Codigo == 0)
                medidos.push_back({n.Emitente.CNPJ, codForn, i, comVinculo});
        }
    }
    // The three suppliers with the most of those items written in their own words (not the store's
    // description) lose every link, in every store.
    std::map<QString, int> porFornecedor;
    // The comparison is exact, so a difference of one character counts as the supplier's own
    // words. A supplier with no such item never enters the map and cannot be chosen.
    for (const Medido& m : medidos) {
        data::Query q = db.consulta(QStringLiteral("SELECT DESCRICAO FROM PRODUTO WHERE COD_PROD = ?"),
                                    data::Valores{m.produto});
        if (q.next() && q.texto(0) != m.item.descricao) ++porFornecedor[m.cnpj];
    }
    std::vector<std::pair<int, QString>> ordem;
    for (const auto& [cnpj, n] : porFornecedor)
        ordem.emplace_back(n, cnpj);
    // Sorting through reverse iterators gives descending order: counts 4, 9, 9 come out as 9, 9,
    // 4, and on a tie the greater CNPJ goes first.
    std::sort(ordem.rbegin(), ordem.rend());
    QStringList escolhidos;
    for (size_t k = 0; k < std::min<size_t>(3, ordem.size()); ++k)
        escolhidos << ordem[k].second;
    // Every recorded item of a chosen supplier stays, even one that repeats the store's
    // description, because its link is removed too.
    medidos.erase(std::remove_if(medidos.begin(), medidos.end(),
                                 [&](const Medido& m) { return !escolhidos.contains(m.cnpj); }),
                  medidos.end());
    // One connection reaches the table of each store through its qualified name. This has to come
    // before `Carrega`, or the suggestions would be prepared with the answers still in the
    // database.
    for (const QString& banco : resumo.bancos)
        for (const QString& cnpj : escolhidos)
            db.executa(QStringLiteral("DELETE FROM %1 WHERE CNPJ = ? OR CNPJ = ?")
                           .arg(db.tabelaDe(banco, QStringLiteral("PROD_ENT_NFE"))),
                       data::Valores{cnpj, common::FormataCNPJCPF(cnpj)});

    SugestoesVinculo s;
    t.start();
    s.Carrega(dm);
    const double carga = double(t.nsecsElapsed()) / 1e6;
    // Each supplier's history is read once, at its first item, and reused for the others. The time
    // adds up only those reads, so dividing it by the size of the map gives the mean per supplier.
    std::map<int, std::vector<editors::ItemHistorico>> historicos;
    double tempoHistorico = 0;
    int primeiro = 0, entreTres = 0;
    std::map<QString, int> porMotivo;
    for (const Medido& m : medidos) {
        if (!historicos.count(m.codForn)) {
            t.start();
            historicos[m.codForn] = SugestoesVinculo::Historico(dm, m.codForn);
            tempoHistorico += double(t.nsecsElapsed()) / 1e6;
        }
        const std::vector<editors::Sugestao> r = s.Sugere(m.cnpj, m.item, historicos[m.codForn]);
        if (!r.empty() && r[0].produto == m.produto) {
            ++primeiro;
            // Numbers become N so that reasons differing only in a figure share one count: "abc
            // 12" and "abc 7" both count as "abc N". The text is copied because `replace` changes
            // it in place and `r` is const.
            ++porMotivo[QString(r[0].motivos[0])
                            .replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("N"))];
        }
        // A hit in first place counts here too, so this total is never below `primeiro`.
        for (const editors::Sugestao& x : r)
            entreTres += x.produto == m.produto ? 1 : 0;
    }
    // With no item measured the share is 0 instead of a division by zero. A share of 0.72 prints
    // as 72.0 % with a ratio of 0.90 to the goal.
    const double acerto = medidos.empty() ? 0 : double(primeiro) / double(medidos.size());
    std::printf(
        "  vínculos removidos de %lld fornecedores (os que descrevem com as próprias palavras) em %d lojas; "
        "%zu itens que só eles achavam\n",
        qlonglong(escolhidos.size()), int(resumo.bancos.size()), medidos.size());
    std::printf("  primeira sugestão = produto do vínculo: %d de %zu = %.1f %% (meta %.0f %%, razão %.2f); "
                "entre as três: %.1f %%\n",
                primeiro, medidos.size(), acerto * 100, MetaAcerto * 100, acerto / MetaAcerto,
                medidos.empty() ? 0.0 : 100.0 * entreTres / double(medidos.size()));
    for (const auto& [motivo, n] : porMotivo)
        std::printf("    pelo motivo \"%s\": %d\n", qPrintable(motivo), n);
    std::printf(
        "  leitura da loja para as sugestões %.0f ms; histórico dos fornecedores %.1f ms por fornecedor\n",
        carga, historicos.empty() ? 0.0 : tempoHistorico / double(historicos.size()));
    return 0;
}

// Items as suppliers write them: the store's words abbreviated and shuffled, half without a GTIN.
ItemSugestao ItemDoProduto(const editors::ProdutoSugestao& p, QRandomGenerator& r, int numero) {
    ItemSugestao i;
    i.item = numero;
    // The links of the generated store use codes starting with "C", so this "F-" code never
    // matches one and the product must be found by barcode or description.
    i.codigo = QStringLiteral("F-%1").arg(r.bounded(100000));
    if (r.bounded(2) == 0) i.ean = p.CODIGO_BARRAS;
    // A word of more than 6 characters is cut to 5 half of the time, then the first two words
    // change places if there are at least three: with both cut, "CHOCOLATE CREMOSO 500G" becomes
    // "CREMO CHOCO 500G". Shorter words draw no random number, so changing a condition here shifts
    // every later item.
    QStringList palavras = p.DESCRICAO.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& w : palavras)
        if (w.size() > 6 && r.bounded(2) == 0) w = w.left(5);
    if (palavras.size() > 2) std::swap(palavras[0], palavras[1]);
    i.descricao = palavras.join(QLatin1Char(' '));
    i.unidade = QStringLiteral("CX");
    return i;
}

// Builds a store of its own, loads the catalogue once and then times whole invoices against it;
// the load is reported apart and is in none of the invoice timings.
void TempoPorNota() {
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    data::ParametrosConexao p;
    p.servidor = dir.path();
    p.banco = QStringLiteral("loja");
    p.criaSeAusente = true;
    common::Contexto ctx;
    data::TDMDados dm(ctx.ConfigSistema, ctx.Aplicacao);
    dm.Conexao.abre(p);
    data::CriaEsquemaLoja(dm.Conexao);
    bench::InsereProdutos(dm.Conexao, 1, Produtos);
    // Links of 40 suppliers to a tenth of the products (the table our upkeep makes).
    dm.Conexao.executa(QStringLiteral(R"(
        CREATE TABLE PROD_ENT_NFE (UNICOD INTEGER PRIMARY KEY, COD_FABRICANTE VARCHAR(60), COD_INTERNO INT,
                                   CNPJ VARCHAR(20), COD_TIPO INT, FLG_UNIDADE_COMPRA VARCHAR(6),
                                   VLR_FATOR_CONV_COMPRA FLOAT))"));
    {
        QRandomGenerator r(7);
        data::Transaction t(dm.Conexao);
        data::Query ins = dm.Conexao.prepara(
            QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES (?, ?, ?)"));
        // 20,000 links, coded C0 to C19999. `bounded` leaves out its upper limit, so 1 +
        // bounded(200000) stays within 1 to 200000, the codes just inserted.
        for (int k = 0; k < Produtos / 10; ++k)
            ins.executa(data::Valores{QStringLiteral("C%1").arg(k),
                                      QStringLiteral("%1000191").arg(10000000 + r.bounded(40)),
                                      1 + r.bounded(Produtos)});
        t.commit();
    }
    SugestoesVinculo s;
    QElapsedTimer t;
    t.start();
    s.Carrega(dm);
    std::printf("Sobre %d produtos gerados: catálogo em memória em %.0f ms (%d ativos)\n", Produtos,
                double(t.elapsed()), s.Quantidade());

    // Active products only, filled by position, so this depends on the field order of
    // `ProdutoSugestao`. Just the code, barcode and description are set: the last two make the
    // item, the code is the expected answer.
    std::vector<editors::ProdutoSugestao> amostra;
    {
        data::Query q = dm.Conexao.consulta(
            QStringLiteral("SELECT COD_PROD, CODIGO_BARRAS, DESCRICAO FROM PRODUTO WHERE CHK_ATIVO = 'T'"));
        while (q.next())
            amostra.push_back({q.inteiro(0), q.texto(1), {}, q.texto(2), {}, {}, {}, 0});
    }
    QRandomGenerator r(11);
    std::vector<double> tempos;
    int achados = 0, total = 0;
    for (int nota = 0; nota < NotasMedidas; ++nota) {
        std::vector<std::pair<ItemSugestao, int>> itens;
        for (int k = 0; k < ItensNota; ++k) {
            // Products are drawn with repetition, so one may appear twice in an invoice.
            const editors::ProdutoSugestao& p = amostra[size_t(r.bounded(int(amostra.size())))];
            itens.emplace_back(ItemDoProduto(p, r, k + 1), p.COD_PROD);
        }
        // The items are ready before the clock starts, so a timing covers the 30 searches and the
        // check of their answers, not the making of the invoice.
        t.start();
        for (const auto& [item, produto] : itens) {
            // No supplier history is passed here, unlike in the demo measurement.
            const std::vector<editors::Sugestao> sug = s.Sugere(QStringLiteral("99888777000166"), item);
            achados += !sug.empty() && sug[0].produto == produto;
            ++total;
        }
        tempos.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double p99 = Percentil(tempos, 0.99);
    std::printf("  uma nota de %d itens, %d notas: p50 %.1f ms, p99 %.1f ms (meta %.0f ms, p99/meta %.2f)\n",
                ItensNota, NotasMedidas, Percentil(tempos, 0.5), p99, MetaNota, p99 / MetaNota);
    // The generated catalogue repeats descriptions (48 names, 16 qualities, 12 brands, 10 sizes for 200k
    // products): without a GTIN the first of equal descriptions is a guess.
    std::printf("  (primeira sugestão = produto de origem em %.0f %% dos itens gerados, metade sem GTIN, num "
                "catálogo de descrições repetidas)\n",
                100.0 * achados / std::max(1, total));
}

} // namespace

// The demo part runs first, and its failure ends the program with 1 before the generated catalogue
// is built. Output is unbuffered, so each result shows as soon as it is printed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (AcertoNaDemo() != 0) return 1;
    TempoPorNota();
    return 0;
}
