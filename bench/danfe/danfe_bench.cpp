// Timing harness: pages per second of our DANFE (reading the XML, laying out, painting, PDF bytes) for a
// 1-sheet and a 40-sheet invoice, and, when given a Node.js timing script, the same invoices through it.
// Then the time of one invoice whose description or additional data is one very long field, against the
// field's length: the time must not grow faster than the length.
//   danfe_bench [--pasta DIR] [--node SCRIPT.js] [--repeticoes N] [--so-campos]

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

using namespace tarvix;

namespace {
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
    if (args.contains(QStringLiteral("--so-campos"))) {
        medeCamposLongos();
        return 0;
    }

    struct Caso {
        const char* nome;
        int folhas;
    } casos[] = {{"1 folha", 1}, {"40 folhas", 40}};
    double piorRazao = -1;
    imprime("%-10s %-8s %7s %12s %12s %10s\n", "nota", "gerador", "folhas", "ms/nota", "folhas/s", "KiB");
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
