// The trust check of an invoice (signature included) against reading the same document once more.
//   BM_Leitura:            CarregaTextXML: parse, flattening and model of the text (the read before a
//   posting). BM_Conferencia:        ConfereTexto: parse into a tree, the layout's shape, key, protocol,
//   totals, the
//                          signature (digest and RSA) and who signed; the certificate's decoding is cached.
//   BM_ConferenciaEModelo: the check and the model read from its tree (CarregaNotaConferida), what a posting
//                          does with one parse.
#include "common/formatos.h"
#include "demo/gerador_nfe.h"
#include "nfe/conferencia_confianca.h"
#include "nfe/digitos.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include "coletor_tempos.h"
#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace tarvix;

namespace {

// A signed, authorised demo invoice of `itens` items.
const QString& nota(int itens) {
    // Each size is generated and signed once and then reused. References to elements of a std::map
    // survive later insertions, so the returned reference stays valid when another size is added.
    static std::map<int, QString> cache;
    auto it = cache.find(itens);
    if (it != cache.end()) return it->second;
    demo::NotaNFe n;
    n.dhEmi = QDateTime(QDate(2026, 11, 20), QTime(9, 15));
    n.nNF = 777;
    n.cNF = 12345678;
    n.emitente.CNPJ = nfe::CompletaCNPJ(QStringLiteral("445556660001"));
    n.emitente.xNome = QStringLiteral("DISTRIBUIDORA ALFA LTDA");
    n.emitente.UF = QStringLiteral("SP");
    n.emitente.cMun = QStringLiteral("3550308");
    n.destinatario.CNPJ = QStringLiteral("11222333000181");
    n.destinatario.xNome = QStringLiteral("MERCADO CENTRAL");
    n.destinatario.UF = QStringLiteral("SP");
    for (int i = 1; i <= itens; ++i) {
        demo::ItemNFe p;
        p.cProd = QStringLiteral("P%1").arg(i);
        p.cEAN = QStringLiteral("7891234567895");
        p.xProd = QStringLiteral("PRODUTO %1").arg(i);
        p.NCM = QStringLiteral("10063021");
        p.CFOP = QStringLiteral("5102");
        p.uCom = QStringLiteral("UN");
        // Two units at 10.50 make each item worth 21.00.
        p.qCom = 2;
        p.vUnCom = 10.5;
        p.CST = QStringLiteral("10");
        p.pICMS = 18;
        p.pMVAST = 40;
        p.pICMSST = 18;
        p.pIPI = 5;
        n.itens.push_back(p);
    }
    return cache.emplace(itens, demo::GeraNFe(n).xml).first->second;
}

// The divisor of the ratio. The invoice is fetched before the loop, so generating it is not timed,
// and each pass fills a new model.
void BM_Leitura(benchmark::State& st) {
    const QString& xml = nota(int(st.range(0)));
    for (auto _ : st) {
        nfe::TNFe n;
        nfe::CarregaTextXML(xml, n);
        benchmark::DoNotOptimize(n.Produtos.data());
    }
}

// The checker is built once outside the loop, so the time covers ConfereTexto and not its
// construction.
void BM_Conferencia(benchmark::State& st) {
    const QString& xml = nota(int(st.range(0)));
    const nfe::ConferenciaConfianca c;
    for (auto _ : st) {
        const nfe::ResultadoConfianca r = c.ConfereTexto(xml);
        if (r.recusada()) st.SkipWithError("a nota de referência foi recusada");
        benchmark::DoNotOptimize(r.achados.data());
    }
}

void BM_ConferenciaEModelo(benchmark::State& st) {
    const QString& xml = nota(int(st.range(0)));
    const nfe::ConferenciaConfianca c;
    for (auto _ : st) {
        const nfe::ResultadoConfianca r = c.ConfereTexto(xml);
        if (r.recusada() || !r.documento) st.SkipWithError("a nota de referência foi recusada");
        nfe::TNFe n;
        nfe::CarregaNotaConferida(*r.documento, n);
        benchmark::DoNotOptimize(n.Produtos.data());
    }
}

BENCHMARK(BM_Leitura)->Arg(1)->Arg(30)->Arg(500);
BENCHMARK(BM_Conferencia)->Arg(1)->Arg(30)->Arg(500);
BENCHMARK(BM_ConferenciaEModelo)->Arg(1)->Arg(30)->Arg(500);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    benchmark::Initialize(&argc, argv);
    bench::ColetorTempos c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::printf("\nconferência (ConfereTexto) / uma leitura (CarregaTextXML) (alvo <= 1,2):\n");
    c.ImprimeRazoes("BM_Conferencia", "BM_Leitura", {1, 30, 500});
    std::printf("conferência + modelo da parte conferida / uma leitura:\n");
    c.ImprimeRazoes("BM_ConferenciaEModelo", "BM_Leitura", {1, 30, 500});
    benchmark::Shutdown();
    return 0;
}
