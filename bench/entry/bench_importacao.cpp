// "Importar Todos" over a demo installation of 1,000 invoices: invoices per second (loaded, checked and,
// when ready, posted and verified).
#include "app/sessao_entrada.h"
#include "common/formatos.h"
#include "common/ini.h"
#include "demo/demo.h"
#include "editors/escolha_cfop.h"
#include "entry/importacao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace tarvix;

// Creates the demo installation, opens a session on its folder and times a single `ImportaTodos`
// call. Creation is timed apart, and opening the session is in neither figure.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    // An argument that is not a number gives 0 invoices, not the default of 1000.
    const int notas = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    const QString pasta = common::ComBarraFinal(dir.path());
    demo::OpcoesDemo o;
    o.notas = notas;
    o.semente = 3;
    o.dataBase = QDate(2026, 11, 30);
    o.diasPeriodo = 60;
    o.gravaArquivos = false;
    QElapsedTimer t;
    t.start();
    const demo::ResumoDemo resumo = demo::CriaDemo(pasta, o);
    std::printf("Demonstração: %d notas (%d com XML disponível) em %d lojas, criada em %.1f s\n",
                resumo.notas, resumo.disponiveis, int(resumo.bancos.size()), double(t.elapsed()) / 1000);

    app::SessaoEntrada sessao;
    sessao.DefinePastaPrograma(pasta);
    QString erro;
    if (!sessao.Inicia(erro)) {
        std::fprintf(stderr, "%s\n", qPrintable(erro));
        return 1;
    }
    entry::OpcoesImportacao op;
    // The range is derived from the demo's own period, so changing `diasPeriodo` moves both
    // together. With 60 days it starts at midnight 61 days before the base date and ends in the
    // last second of the base date.
    op.de = QDateTime(o.dataBase.addDays(-o.diasPeriodo - 1), QTime(0, 0));
    op.ate = QDateTime(o.dataBase, QTime(23, 59, 59));
    op.confirma = false;
    // The batch decision of the desk: entry type 1 for the CST/CFOP pairs that history does not know.
    op.aposCarga = [](entry::DocumentoEntrada& doc) { editors::EscolhaCfop(doc).AplicaTipoSemHistorico(1); };
    t.restart();
    const entry::ResultadoImportacao r = entry::ImportaTodos(*sessao.dm, *sessao.doc, op);
    const double s = double(t.nsecsElapsed()) / 1e9;
    // The result also lists pending invoices that are not available, so the available ones are
    // counted here for the rate.
    int disponiveis = 0;
    for (const auto& n : r.notas)
        disponiveis += n.disponivel ? 1 : 0;
    std::printf("Importar Todos: %d notas pendentes, %d disponíveis, %d lançadas em %.2f s\n",
                int(r.notas.size()), disponiveis, r.lancadas(), s);
    // Both rates divide by the time of the whole call: 900 available and 600 posted in 30 s give
    // 30.0 and 20.0.
    std::printf("  %.1f notas disponíveis por segundo (%.1f lançadas por segundo)\n", disponiveis / s,
                r.lancadas() / s);
    return 0;
}
