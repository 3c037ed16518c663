// The main window's figures:
//  1. reloading its list on an NF-e database of 100 000 records, from the query to a filled model with both
//     pages and the counts (the read on the worker with its own connections), against the list query alone
//     (qrNotas with its calculated fields on the session's connection); targets <= 1.3x and <= 1 s;
//  2. the start of tarvix-nfe on the demo (with tarvix-sim answering the version check) until the main window
//     shows its list; target <= 1.5 s, with the share of each start-up step.
//
//   bench_principal [PASTA_DEMO_100K]
// Without a folder the 100k demo is created in a temporary one (about 20 s); a folder without a demo gets one
// and keeps it.

#include "app/controle_principal.h"
#include "app/sessao.h"
#include "common/formatos.h"
#include "common/ini.h"
#include "data/dm_dados.h"
#include "demo/demo.h"
#include "service/config_servico.h"
#include "sim/simulador.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tarvix;

namespace {

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median of `n` runs in milliseconds, after one warm-up run; n = 0: one run, no warm-up.
double mede(int n, const std::function<void()>& f) {
    if (n == 0)
        n = 1;
    else
        f();
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer c;
        c.start();
        f();
        t.push_back(double(c.nsecsElapsed()) / 1e6);
    }
    return mediana(t);
}

QString criaDemo(const QString& pasta, int notas, int dias) {
    demo::OpcoesDemo o;
    o.notas = notas;
    o.itensMaximo = 3;
    o.diasPeriodo = dias;
    o.dataBase = QDate(2024, 6, 30);
    o.gravaArquivos = false;
    std::fprintf(stderr, "Criando a demonstração de %d notas em %s...\n", o.notas, qPrintable(pasta));
    demo::CriaDemo(pasta, o);
    return pasta;
}

bool recarga(QTemporaryDir& tmp, QString pasta) {
    if (pasta.isEmpty()) pasta = tmp.path() + QStringLiteral("/demo100k");
    // A folder given and still empty is kept for the next runs.
    if (!QFile::exists(QDir(pasta).filePath(QStringLiteral("VortaCon.ini")))) criaDemo(pasta, 100000, 365);
    app::Sessao s;
    s.DefinePastaPrograma(pasta);
    s.Inicia();
    const QDate de(2023, 6, 1), ate(2024, 6, 30);
    data::TDMDados& dm = *s.dm;

    size_t linhas = 0;
    app::ControlePrincipal c(s);
    int pendentes = 0, lancadas = 0, grupos = 0;
    double tModelo = 0;
    const auto consulta = [&] {
        dm.ExecCalcFields = true;
        linhas = dm.qrNotas(de.startOfDay(), ate.addDays(1).startOfDay()).size();
        dm.ExecCalcFields = false;
    };
    const auto recarrega = [&] {
        QEventLoop loop;
        const auto ligacao = QObject::connect(&c, &app::ControlePrincipal::listaCarregada, &loop, [&] {
            // Both pages filled: every store of both views mapped, filtered and sorted.
            QElapsedTimer t;
            t.start();
            pendentes = c.Pendentes().Notas();
            lancadas = c.Importados().Notas();
            grupos = c.Pendentes().rowCount() + c.Importados().rowCount();
            tModelo = double(t.nsecsElapsed()) / 1e6;
            loop.quit();
        });
        c.Pesquisa(de, ate);
        loop.exec();
        QObject::disconnect(ligacao);
    };
    // Taken in turns, so a busy machine weighs on both alike.
    std::vector<double> tConsultas, tRecargas, tFornecedoresV, tResumos;
    consulta();
    recarrega();
    for (int i = 0; i < 5; ++i) {
        tConsultas.push_back(mede(0, consulta));
        tRecargas.push_back(mede(0, recarrega));
        tFornecedoresV.push_back(
            mede(0, [&] { dm.qrCountForn(de.startOfDay(), ate.addDays(1).startOfDay()); }));
        tResumos.push_back(mede(0, [&] { app::CarregaResumoNotas(dm, de, ate); }));
    }
    const double tConsulta = mediana(tConsultas), tRecarga = mediana(tRecargas);
    const double tFornecedores = mediana(tFornecedoresV), tResumo = mediana(tResumos);
    const app::ResumoNotas& r = c.Resumo();
    std::printf("Recarga da janela principal (%zu linhas: %d pendentes, %d lançadas, %d grupos de loja)\n",
                linhas, pendentes, lancadas, grupos);
    std::printf("  qrNotas com campos calculados (só a consulta):  %8.1f ms\n", tConsulta);
    std::printf("  qrCountForn (barras):                           %8.1f ms\n", tFornecedores);
    std::printf("  CarregaResumoNotas (lista, barras, grupos):     %8.1f ms\n", tResumo);
    std::printf(
        "  recarga completa (trabalhador -> modelo, 2 páginas, contagens): %8.1f ms  (meta <= 1000 ms)\n",
        tRecarga);
    std::printf("    das quais páginas filtradas e ordenadas:      %8.1f ms\n", tModelo);
    std::printf("  contagens: importadas %d, pendentes %d, sem XML %d\n", r.importadas, r.disponiveis,
                r.aguardando + r.indisponiveis);
    const double razao = tRecarga / tConsulta;
    std::printf("  razão recarga / consulta:                       %8.2fx  (meta <= 1.3x)\n", razao);
    return razao <= 1.3 && tRecarga <= 1000;
}

bool partida(QTemporaryDir& tmp) {
    const QString pasta = tmp.path() + QStringLiteral("/demo");
    demo::OpcoesDemo o;
    o.dataBase = QDate::currentDate();
    o.gravaArquivos = false;
    demo::CriaDemo(pasta, o);
    sim::ConfiguracaoSim cfg;
    cfg.pasta = pasta;
    cfg.versaoApp = 9999;
    sim::Simulador simulador(cfg);
    simulador.inicia(0);
    common::GravaValorIni(QDir(pasta).filePath(service::ArquivoInstalacao), service::SecaoServico,
                          QStringLiteral("UrlServico"), simulador.urlServico());

    const QString programa = QStringLiteral(TARVIX_BIN_DIR) + QStringLiteral("/tarvix-nfe");
    std::vector<double> tempos;
    QString etapas;
    for (int i = 0; i < 6; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARVIX_MEDE_INICIO"), QStringLiteral("1"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        QElapsedTimer c;
        QString saida;
        double pronto = -1;
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
            saida += QString::fromUtf8(p.readAllStandardError());
            if (pronto < 0 && saida.contains(QStringLiteral("\ntotal")))
                pronto = double(c.nsecsElapsed()) / 1e6;
        });
        c.start();
        p.start(programa, {QStringLiteral("--pasta"), pasta});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "tarvix-nfe falhou: %s\n%s\n", qPrintable(p.errorString()),
                         qPrintable(saida));
            return false;
        }
        saida += QString::fromUtf8(p.readAllStandardError());
        if (pronto < 0) pronto = double(c.nsecsElapsed()) / 1e6;
        if (i == 0) continue; // the first run warms the file cache
        tempos.push_back(pronto);
        etapas = saida;
    }
    simulador.para();
    const double t = mediana(tempos);
    std::printf(
        "\nPartida do tarvix-nfe no demo (3 lojas, 240 notas, tarvix-sim), do processo à lista na tela\n");
    std::printf("  mediana de %zu partidas: %8.1f ms  (meta <= 1500 ms)\n", tempos.size(), t);
    std::printf("  etapas da última partida (dentro do processo):\n");
    for (const QString& l : etapas.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (l.contains(QStringLiteral(" ms"))) std::printf("    %s\n", qPrintable(l));
    return t <= 1500;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    QTemporaryDir tmp;
    const bool r1 = recarga(tmp, argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    const bool r2 = partida(tmp);
    return r1 && r2 ? 0 : 1;
}
