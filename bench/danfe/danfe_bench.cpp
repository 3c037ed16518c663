// Timing harness of our DANFE (reading the XML, laying out, painting, PDF bytes), all in one process:
// - the marginal cost of the real sample set (README, "Performance") in ms per invoice and per sheet, and its
//   ratio to the figure measured before the last round of work on it;
// - a 1-sheet and a 40-sheet invoice, and, when given a Node.js timing script, the same invoices through it;
// - one invoice whose description or additional data is one very long field, against the field's length:
//   the time must not grow faster than the length.
//   danfe_bench [--amostras DIR] [--pasta DIR] [--node SCRIPT.js] [--repeticoes N] [--so-amostras]
//               [--so-campos] [--callgrind]
// --callgrind: one pass over the sample set after a warm-up, the only part valgrind counts:
//   valgrind --tool=callgrind --instr-atstart=no build/bin/danfe_bench --callgrind
// (the instructions it reports divided by the invoices it prints are the instructions per invoice).

#include "common/formatos.h"
#include "danfe/danfe_leitor.h"
#include "danfe/danfe_pdf.h"
#include "nota_sintetica.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace tarvix;

namespace {
// The sample set: real, authorised model 55 invoices of one or two sheets, read from the public samples
// folder (never copied into the repository).
const char* const Amostras[] = {
    "tests__fixtures__danfe__nfe_reforma_tributaria.xml",
    "DanfeSharp.Test__Xml__NFe__v2.00__v2_Retrato.xml",
    "DanfeSharp.Test__Xml__NFe__v4.00__v4_ComLocalEntrega.xml",
    "nfelib__nfe__samples__v4_0__leiauteNFe__35180834128745000152550010000474281920007498-nfe.xml",
    "nfelib__nfe__samples__v4_0__leiauteNFe__35180834128745000152550010000474501597356342-nfe.xml",
    "nfelib__nfe__samples__v4_0__leiauteNFe__35180834128745000152550010000476491552806942-nfe.xml",
    "spec__fixtures__nfe__v2.00__nfe_with_extra_volumes.xml",
    "test__nfe_with_ns.xml",
    "Exemplos__VFP__APP2__XML__33220527863703000108550010000014351800903403-procNfe.xml",
};

// The figure before the last round of work on the fixed cost per invoice (fonts embedded by QPdfWriter):
// median of three runs on the shared, loaded 2-core development machine, 2026-12-15; callgrind counted
// 84.0 million instructions per invoice then.
constexpr double AnteriorMsNota = 17.63;
constexpr double AnteriorMsFolha = 13.22;

struct Medida {
    double msPorNota = 0;
    int paginas = 0;
    qint64 bytes = 0;
};

Medida medeNossa(const QByteArray& xml, int repeticoes) {
    Medida m;
    QByteArray pdf =
        danfe::PdfDanfe(danfe::LeNotaDanfe(xml, QStringLiteral("bench")), {}, &m.paginas); // warm-up
    std::vector<double> tempos;
    // Best of a few rounds: the machine is shared, the minimum is the least disturbed figure.
    for (int rodada = 0; rodada < 3; ++rodada) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < repeticoes; ++i)
            pdf = danfe::PdfDanfe(danfe::LeNotaDanfe(xml, QStringLiteral("bench")), {}, &m.paginas);
        tempos.push_back(double(t.nsecsElapsed()) / 1e6 / repeticoes);
    }
    m.msPorNota = *std::min_element(tempos.begin(), tempos.end());
    m.bytes = pdf.size();
    return m;
}

bool medeNode(const QString& script, const QString& xml, int repeticoes, Medida& m) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setWorkingDirectory(QFileInfo(script).absolutePath());
    p.start(QStringLiteral("node"), {script, xml, QString::number(repeticoes)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return false;
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    m.msPorNota = o.value(QStringLiteral("ms_por_nota")).toDouble();
    m.paginas = o.value(QStringLiteral("paginas")).toInt();
    m.bytes = qint64(o.value(QStringLiteral("bytes")).toDouble());
    return m.msPorNota > 0;
}

// Items that give `folhas` sheets with our layout (the Node generator gets the same file).
int itensParaFolhas(int folhas) {
    int lo = 1, hi = 4000;
    while (lo < hi) {
        const int meio = (lo + hi) / 2;
        teste::NotaSintetica s;
        s.itens = meio;
        int f = 0;
        danfe::PdfDanfe(danfe::LeNotaDanfe(s.xml(), QStringLiteral("bench")), {}, &f);
        if (f < folhas)
            lo = meio + 1;
        else
            hi = meio;
    }
    return lo;
}

void imprime(const char* fmt, auto... args) {
    std::printf(fmt, args...);
    std::fflush(stdout);
}

struct Amostra {
    QString nome;
    QByteArray xml;
    int folhas = 0;
    double ms = 1e18; // least of the rounds
};

std::vector<Amostra> leAmostras(const QString& pasta) {
    std::vector<Amostra> r;
    for (const char* nome : Amostras) {
        QFile f(QDir(pasta).filePath(QString::fromLatin1(nome)));
        if (f.open(QIODevice::ReadOnly)) r.push_back({QString::fromLatin1(nome), f.readAll()});
    }
    return r;
}

// Every invoice of the set once, each timed on its own.
Q_NEVER_INLINE void passada(std::vector<Amostra>& as) {
    for (Amostra& a : as) {
        QElapsedTimer t;
        t.start();
        danfe::PdfDanfe(danfe::LeNotaDanfe(a.xml, a.nome), {}, &a.folhas);
        a.ms = std::min(a.ms, double(t.nsecsElapsed()) / 1e6);
    }
}

// Marginal cost: the process is warm (fonts loaded, first document done); each invoice's least time of
// `rodadas` rounds, the least disturbed figure on a shared machine.
void medeAmostras(const QString& pasta, int rodadas, bool callgrind) {
    std::vector<Amostra> as = leAmostras(pasta);
    if (as.empty()) {
        imprime("amostras ausentes em %s: conjunto real não medido\n", qPrintable(pasta));
        return;
    }
    passada(as); // warm-up
    if (callgrind) {
        CALLGRIND_START_INSTRUMENTATION;
        passada(as);
        CALLGRIND_STOP_INSTRUMENTATION;
        int folhas = 0;
        for (const Amostra& a : as)
            folhas += a.folhas;
        imprime("passada medida: %d notas, %d folhas\n", int(as.size()), folhas);
        return;
    }
    for (Amostra& a : as)
        a.ms = 1e18;
    for (int r = 0; r < rodadas; ++r)
        passada(as);
    imprime("%-44s %7s %10s\n", "amostra", "folhas", "ms");
    double total = 0;
    int folhas = 0;
    for (const Amostra& a : as) {
        imprime("%-44s %7d %10.2f\n", qPrintable(a.nome.right(44)), a.folhas, a.ms);
        total += a.ms;
        folhas += a.folhas;
    }
    const double msNota = total / double(as.size());
    const double msFolha = total / folhas;
    imprime("conjunto real: %d notas, %d folhas: %.2f ms/nota, %.2f ms/folha (meta: até 5 ms/nota) %s\n",
            int(as.size()), folhas, msNota, msFolha, msNota <= 5 ? "OK" : "ACIMA");
    if (AnteriorMsNota > 0)
        imprime("razão ao anterior (%.2f ms/nota, %.2f ms/folha): %.2fx por nota, %.2fx por folha\n",
                AnteriorMsNota, AnteriorMsFolha, AnteriorMsNota / msNota, AnteriorMsFolha / msFolha);
    if (int(as.size()) < int(std::size(Amostras)))
        imprime("atenção: %d das %d amostras ausentes; a razão não compara o mesmo conjunto\n",
                int(std::size(Amostras)) - int(as.size()), int(std::size(Amostras)));
}

double msDe(const QByteArray& xml) {
    double melhor = 1e18;
    for (int rodada = 0; rodada < 3; ++rodada) {
        QElapsedTimer t;
        t.start();
        danfe::PdfDanfe(danfe::LeNotaDanfe(xml, QStringLiteral("bench")));
        melhor = std::min(melhor, double(t.nsecsElapsed()) / 1e6);
    }
    return melhor;
}

// Long fields: a word without blanks (cut into pieces) and ordinary words, from 10 thousand to a million
// characters. Each row gives the time against the shortest: with a linear layout the time ratio stays at
// or below the length ratio (the text beyond what the layout holds is cut, so it stays near 1).
void medeCamposLongos() {
    struct Campo {
        const char* nome;
        QString teste::NotaSintetica::*texto;
    } campos[] = {{"xProd", &teste::NotaSintetica::xProdItem1}, {"infCpl", &teste::NotaSintetica::infCpl}};
    imprime("\n%-10s %-12s %10s %10s %12s %12s\n", "campo", "texto", "caracteres", "ms", "razão tempo",
            "razão tamanho");
    double pior = 0;
    for (const Campo& c : campos) {
        for (bool brancos : {false, true}) {
            double base = 0;
            for (int n : {10000, 100000, 1000000}) {
                teste::NotaSintetica s;
                s.itens = 3;
                s.*c.texto =
                    brancos ? QStringLiteral("palavra ").repeated(n / 8) : QString(n, QLatin1Char('X'));
                const double ms = msDe(s.xml());
                if (base == 0) base = ms;
                const double razao = ms / base;
                if (n > 10000) pior = std::max(pior, razao / (n / 10000.0));
                imprime("%-10s %-12s %10d %10.1f %12.2f %12.0f\n", c.nome,
                        brancos ? "com brancos" : "sem brancos", n, ms, razao, n / 10000.0);
            }
        }
    }
    imprime("maior razão tempo/tamanho: %.2f (linear: até 1; quadrático: o tamanho) %s\n", pior,
            pior <= 1.5 ? "OK" : "ACIMA");
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    common::ConfiguraFormatos();
    const QStringList args = app.arguments();
    auto valor = [&](const char* nome, const QString& padrao) {
        const int i = int(args.indexOf(QString::fromLatin1(nome)));
        return i > 0 && i + 1 < args.size() ? args[i + 1] : padrao;
    };
    QTemporaryDir temp;
    const QString pasta = valor("--pasta", temp.path());
    const QString node = valor("--node", QString());
    const int repeticoes = std::max(1, valor("--repeticoes", QStringLiteral("20")).toInt());
    QDir().mkpath(pasta);
    const QString amostras = valor("--amostras", QStringLiteral(TARVIX_SAMPLES));
    if (args.contains(QStringLiteral("--callgrind"))) {
        medeAmostras(amostras, 1, true);
        return 0;
    }
    if (!args.contains(QStringLiteral("--so-campos"))) medeAmostras(amostras, repeticoes, false);
    if (args.contains(QStringLiteral("--so-amostras"))) return 0;
    if (args.contains(QStringLiteral("--so-campos"))) {
        medeCamposLongos();
        return 0;
    }

    struct Caso {
        const char* nome;
        int folhas;
    } casos[] = {{"1 folha", 1}, {"40 folhas", 40}};
    double piorRazao = -1;
    imprime("\n%-10s %-8s %7s %12s %12s %10s\n", "nota", "gerador", "folhas", "ms/nota", "folhas/s", "KiB");
    for (const Caso& c : casos) {
        teste::NotaSintetica s;
        s.itens = c.folhas == 1 ? 6 : itensParaFolhas(c.folhas);
        const QByteArray xml = s.xml();
        const QString arq = QDir(pasta).filePath(QStringLiteral("nota-%1-folhas.xml").arg(c.folhas));
        QFile f(arq);
        if (f.open(QIODevice::WriteOnly)) f.write(xml);
        f.close();
        const int rep = c.folhas == 1 ? repeticoes * 5 : repeticoes;
        const Medida nossa = medeNossa(xml, rep);
        imprime("%-10s %-8s %7d %12.2f %12.1f %10.1f\n", c.nome, "tarvix", nossa.paginas, nossa.msPorNota,
                nossa.paginas * 1000.0 / nossa.msPorNota, nossa.bytes / 1024.0);
        if (node.isEmpty()) continue;
        Medida outra;
        if (!medeNode(node, arq, std::max(2, rep / 4), outra)) {
            imprime("%-10s %-8s falhou\n", c.nome, "node");
            return 1;
        }
        imprime("%-10s %-8s %7d %12.2f %12.1f %10.1f\n", c.nome, "node", outra.paginas, outra.msPorNota,
                outra.paginas * 1000.0 / outra.msPorNota, outra.bytes / 1024.0);
        // Same file, same invoice: time per invoice compares the work; pages per second as well.
        const double razaoNota = outra.msPorNota / nossa.msPorNota;
        const double razaoFolhas =
            (nossa.paginas * 1000.0 / nossa.msPorNota) / (outra.paginas * 1000.0 / outra.msPorNota);
        imprime("%-10s razão: %.1fx mais rápido por nota, %.1fx em folhas/s\n", c.nome, razaoNota,
                razaoFolhas);
        piorRazao = piorRazao < 0 ? razaoNota : std::min(piorRazao, razaoNota);
    }
    if (piorRazao >= 0)
        imprime("menor razão: %.1fx (meta: 5x) %s\n", piorRazao, piorRazao >= 5 ? "OK" : "ABAIXO DA META");
    medeCamposLongos();
    return 0;
}
