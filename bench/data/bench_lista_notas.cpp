// The document list over a demo of 100 000 distribution records: the raw select of its rows beside the list
// as the program loads it (rows into structs, then store, entry code, date and supplier of every row).
//
//   bench_lista_notas [PASTA_DEMO]
// Without a folder a demo is created in a temporary one (about 20 s). Prints the times and the ratio.

#include "app/sessao.h"
#include "common/formatos.h"
#include "common/ini.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "data/pares_sql.h"
#include "demo/demo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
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

// Median of `n` runs in milliseconds, after one warm-up run.
double mede(int n, const std::function<size_t()>& f, size_t& linhas) {
    linhas = f();
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer c;
        c.start();
        linhas = f();
        t.push_back(double(c.nsecsElapsed()) / 1e6);
    }
    return mediana(t);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    QTemporaryDir tmp;
    QString pasta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QDate base(2024, 6, 30);
    if (pasta.isEmpty()) {
        pasta = tmp.path() + QStringLiteral("/demo");
        demo::OpcoesDemo o;
        o.notas = 100000;
        o.itensMaximo = 3;
        o.diasPeriodo = 365;
        o.dataBase = base;
        o.gravaArquivos = false;
        std::fprintf(stderr, "Criando a demonstração de %d notas em %s...\n", o.notas, qPrintable(pasta));
        QElapsedTimer c;
        c.start();
        demo::CriaDemo(pasta, o);
        std::fprintf(stderr, "  criada em %.1f s\n", double(c.elapsed()) / 1000);
    }
    app::Sessao s;
    s.DefinePastaPrograma(pasta);
    s.Inicia();
    data::TDMDados& dm = *s.dm;
    // The whole period of the records.
    data::Query periodo =
        dm.ConexaoNFE.consulta(QStringLiteral("SELECT MIN(data), MAX(data) FROM xml_nfedistribuicao"));
    periodo.next();
    const QDateTime p1(data::LeDataHora(periodo.valor(0)).date(), QTime());
    const QDateTime p2(data::LeDataHora(periodo.valor(1)).date().addDays(1), QTime());
    const QString sql = dm.ConexaoNFE.dialect().escolhe(data::SqlNotas);

    size_t brutas = 0, linhas = 0, calculadas = 0;
    // The statement alone: every row and column read, nothing kept.
    const double tBruto = mede(
        5,
        [&] {
            QSqlQuery q(dm.ConexaoNFE.qt());
            q.setForwardOnly(true);
            q.prepare(sql);
            q.bindValue(0, data::TextoDataSqlite(p1));
            q.bindValue(1, data::TextoDataSqlite(p2));
            q.exec();
            size_t n = 0;
            while (q.next()) {
                for (int i = 0; i < 10; ++i)
                    (void)q.value(i);
                ++n;
            }
            return n;
        },
        brutas);
    const double tLinhas = mede(
        5,
        [&] {
            dm.ExecCalcFields = false;
            return dm.qrNotas(p1, p2).size();
        },
        linhas);
    size_t postadas = 0;
    const double tLista = mede(
        5,
        [&] {
            dm.ExecCalcFields = true;
            const auto r = dm.qrNotas(p1, p2);
            postadas = size_t(std::count_if(r.begin(), r.end(),
                                            [](const data::TNotaLista& n) { return n.cod_entrada > 0; }));
            return r.size();
        },
        calculadas);
    std::printf("Lista de documentos (%zu linhas, %zu já lançadas, %d lojas)\n", calculadas, postadas,
                int(s.inicio.lojas.size()));
    std::printf("  select bruto (QSqlQuery, 10 colunas): %8.1f ms  (%zu linhas)\n", tBruto, brutas);
    std::printf("  qrNotas sem campos calculados:        %8.1f ms\n", tLinhas);
    std::printf("  qrNotas com campos calculados:        %8.1f ms\n", tLista);
    std::printf("  razão lista completa / select bruto:  %8.2fx  (meta <= 2x)\n", tLista / tBruto);
    return tLista / tBruto <= 2.0 ? 0 : 1;
}
