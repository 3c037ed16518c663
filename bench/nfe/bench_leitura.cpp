// Reading an NF-e (flatten + memory INI + model, from the bytes in memory) beside a bare token scan of the
// same bytes: synthetic invoices of 1, 50 and 500 items and the real invoices of the shared samples.
#include "common/formatos.h"
#include "nfe/mem_ini.h"
#include "nfe/nfe_model.h"
#include "nfe/xml_plano.h"

#include "coletor_tempos.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

using namespace tarvix;

namespace {

// Joins a fixed head, one det block per item and a fixed tail, so the size grows linearly with
// itens. The totals are the literal 1 whatever the item count: the text serves to be read, not to
// have its sums checked.
QByteArray geraNota(int itens) {
    QByteArray x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
        "versao=\"4.00\"><NFe><infNFe Id=\"NFe35230511222333000181550010000007771123456787\" versao=\"4.00\">"
        "<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie>"
        "<nNF>777</nNF><dhEmi>2023-05-17T10:20:30-03:00</dhEmi><tpNF>1</tpNF><tpAmb>1</tpAmb></ide>"
        "<emit><CNPJ>11222333000181</CNPJ><xNome>DISTRIBUIDORA ALFA LTDA</xNome><enderEmit>"
        "<xLgr>Avenida Brasil</xLgr><nro>100</nro><xBairro>Centro</xBairro><cMun>3550308</cMun>"
        "<xMun>Sao Paulo</xMun><UF>SP</UF><CEP>01001000</CEP><fone>1133334444</fone></enderEmit>"
        "<IE>111222333444</IE><CRT>3</CRT></emit><dest><CNPJ>44555666000172</CNPJ>"
        "<xNome>MERCADO CENTRAL</xNome><enderDest><xLgr>Rua das Flores</xLgr><nro>120</nro>"
        "<xMun>Campinas</xMun><UF>SP</UF></enderDest><IE>555666777888</IE></dest>";
    for (int i = 1; i <= itens; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The amounts of an item agree: 2 x 10.50 = 21.00, ICMS 18% = 3.78, ST base 21.00 x 1.40 =
        // 29.40 and ST 29.40 x 18% - 3.78 = 1.51. Between blocks just the item number varies.
        x += "<det nItem=\"" + n + "\"><prod><cProd>P" + n +
             "</cProd><cEAN>7891234567895</cEAN><xProd>PRODUTO " + n +
             "</xProd><NCM>10063021</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom>"
             "<vUnCom>10.5000</vUnCom><vProd>21.00</vProd><cEANTrib>7891234567895</cEANTrib><uTrib>UN</uTrib>"
             "<qTrib>2.0000</qTrib><vUnTrib>10.5000</vUnTrib><indTot>1</indTot></prod><imposto>"
             "<vTotTrib>3.00</vTotTrib><ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>21.00</"
             "vBC>"
             "<pICMS>18.00</pICMS><vICMS>3.78</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST>"
             "<vBCST>29.40</vBCST><pICMSST>18.00</pICMSST><vICMSST>1.51</vICMSST></ICMS10></ICMS>"
             "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>21.00</vBC><pIPI>5.00</pIPI><vIPI>1.05</vIPI>"
             "</IPITrib></IPI><PIS><PISAliq><CST>01</CST><vBC>21.00</vBC><pPIS>1.65</pPIS><vPIS>0.35</vPIS>"
             "</PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>21.00</vBC><pCOFINS>7.60</pCOFINS>"
             "<vCOFINS>1.60</vCOFINS></COFINSAliq></COFINS></imposto></det>";
    }
    x += "<total><ICMSTot><vBC>1</vBC><vICMS>1</vICMS><vProd>1</vProd><vNF>1</vNF></ICMSTot></total>"
         "<transp><modFrete>0</modFrete></transp><cobr><dup><nDup>001</nDup><dVenc>2023-06-17</dVenc>"
         "<vDup>1.00</vDup></dup></cobr><infAdic><infCpl>texto</infCpl></infAdic></infNFe></NFe>"
         "<protNFe versao=\"4.00\"><infProt><chNFe>35230511222333000181550010000007771123456787</chNFe>"
         "<nProt>135230000012345</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
    return x;
}

// Builds the text of each size once, when first asked. References into a std::map survive later
// inserts, so a returned one stays valid for the rest of the run.
const QByteArray& nota(int itens) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(itens);
    if (it == cache.end()) it = cache.emplace(itens, geraNota(itens)).first;
    return it->second;
}

// The reading's steps, as the file pipeline takes them.
void le(const QByteArray& xml, nfe::TNFe& n) {
    nfe::DocumentoPlano doc = nfe::AchataXml(xml, QStringLiteral("bench"), true);
    nfe::TMemIniFile ini;
    ini.Carrega(doc.linhas);
    // Both lists go into ini before the model is read from it. They are moved because doc ends
    // with this function; iQtdeProd, still needed below, is not touched by the moves.
    ini.Duplicatas = std::move(doc.duplicatas);
    ini.Reforma = std::move(doc.reforma);
    n.CarregaXmlFromIni(ini, doc.iQtdeProd);
}

void BM_Leitura(benchmark::State& st) {
    // Fetched ahead of the loop, which keeps the generation of the text out of the time.
    const QByteArray& xml = nota(int(st.range(0)));
    for (auto _ : st) {
        // A new model per iteration, so items can't pile up from one reading to the next; its
        // construction and destruction count in the time.
        nfe::TNFe n;
        le(xml, n);
        benchmark::DoNotOptimize(n.Produtos.data());
    }
    // Bytes of all iterations together, from which the library works out bytes_per_second.
    st.SetBytesProcessed(int64_t(st.iterations()) * xml.size());
}

// Every sample that reads as an NF-e, one after the other.
const std::vector<QByteArray>& amostras() {
    // Runs once, at the first call, so file access and the trial parse stay out of the measured
    // loops.
    static const std::vector<QByteArray> lidas = [] {
        std::vector<QByteArray> r;
        const QDir pasta(QStringLiteral(TARVIX_SAMPLES));
        // Sorted by name, for the same order in each run; a missing folder gives an empty list.
        for (const QString& nome : pasta.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            QFile f(pasta.filePath(nome));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray b = f.readAll();
            // The trial reading decides: a file that throws is left out, as is one without infNFe
            // or with another root. An NFe without its nfeProc wrapper is kept.
            try {
                const nfe::DocumentoPlano d = nfe::AchataXml(b, nome, true);
                if (d.temInfNFe && (d.raiz == QLatin1String("nfeProc") || d.raiz == QLatin1String("NFe")))
                    r.push_back(b);
            } catch (const std::exception&) {
            }
        }
        return r;
    }();
    return lidas;
}

// One iteration reads the whole set, so the time is that of all samples together and compares with
// BM_VarreduraAmostras, which makes the same pass.
void BM_LeituraAmostras(benchmark::State& st) {
    const std::vector<QByteArray>& xmls = amostras();
    if (xmls.empty()) {
        st.SkipWithError("sem as amostras públicas");
        return;
    }
    int64_t bytes = 0;
    for (const QByteArray& x : xmls)
        bytes += x.size();
    for (auto _ : st)
        for (const QByteArray& x : xmls) {
            nfe::TNFe n;
            le(x, n);
            benchmark::DoNotOptimize(n.Produtos.data());
        }
    st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
    st.counters["notas"] = double(xmls.size());
}

void BM_VarreduraAmostras(benchmark::State& st) {
    const std::vector<QByteArray>& xmls = amostras();
    int64_t bytes = 0;
    for (const QByteArray& x : xmls)
        bytes += x.size();
    for (auto _ : st)
        for (const QByteArray& x : xmls) {
            QXmlStreamReader r(x);
            int tokens = 0;
            // atEnd is also true after a parse error, so malformed text ends the loop instead of
            // hanging it.
            while (!r.atEnd()) {
                r.readNext();
                ++tokens;
            }
            benchmark::DoNotOptimize(tokens);
        }
    st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
}

// The baseline for BM_Leitura: the same bytes from nota, tokenised with nothing kept. The count is
// there to give DoNotOptimize a result.
void BM_VarreduraPura(benchmark::State& st) {
    const QByteArray& xml = nota(int(st.range(0)));
    for (auto _ : st) {
        QXmlStreamReader r(xml);
        int tokens = 0;
        while (!r.atEnd()) {
            r.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * xml.size());
}

// The size becomes part of the run's name, as in BM_Leitura/50. A size missing here, in
// BM_VarreduraPura or in main's list gets no ratio printed.
BENCHMARK(BM_Leitura)->Arg(1)->Arg(50)->Arg(500);
BENCHMARK(BM_LeituraAmostras);
BENCHMARK(BM_VarreduraPura)->Arg(1)->Arg(50)->Arg(500);
BENCHMARK(BM_VarreduraAmostras);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    benchmark::Initialize(&argc, argv);
    bench::ColetorTempos c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::printf("\nleitura / varredura pura (QXmlStreamReader só lendo os tokens):\n");
    c.ImprimeRazoes("BM_Leitura", "BM_VarreduraPura", {1, 50, 500});
    // A filter on the command line may leave either run out; without the test operator[] would add
    // a zero entry and the ratio would be meaningless.
    if (c.tempos.count("BM_LeituraAmostras") && c.tempos.count("BM_VarreduraAmostras"))
        std::printf("  amostras: %.2fx\n", c.tempos["BM_LeituraAmostras"] / c.tempos["BM_VarreduraAmostras"]);
    std::printf(
        "MB/s da leitura (alvo >= 60): a coluna bytes_per_second de BM_Leitura e BM_LeituraAmostras\n");
    benchmark::Shutdown();
    return 0;
}
