// Several workstations posting at once: N `tarvix lancar` processes on one installation, every invoice
// from a supplier the store has never seen. Invoices per second for each N, and whether every invoice was
// posted exactly once under a supplier registered exactly once.
//   bench_estacoes [notas=150] [N...=2 4 8]   (the tarvix program beside this one, or TARVIX_PROGRAMA)
#include "common/formatos.h"
#include "data/database.h"
#include "support/estacoes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace tarvix;

namespace {

// The result of one run: `lancadas` comes from what the programs printed, `umaVez` also from what
// the database holds afterwards.
struct Medida {
    double segundos = 0;
    int lancadas = 0; // "lançada" lines printed by the programs
    bool umaVez = false;
    QString problema;
};

// Each run creates its own demo in a new folder, so the suppliers are unknown again and no invoice
// was posted by an earlier run. The clock covers only the programs at work, not the setup or the
// checks.
Medida mede(const QString& programa, int notas, int n) {
    QTemporaryDir dir;
    teste::Estacoes e(programa, dir.path());
    e.criaDemo();
    const QStringList arquivos = e.notasDeFornecedoresNovos(notas);
    QElapsedTimer t;
    t.start();
    const auto execucoes = e.lancaJuntos(teste::Reparte(arquivos, n));
    Medida m;
    m.segundos = double(t.nsecsElapsed()) / 1e9;
    for (const auto& x : execucoes) {
        m.lancadas += int(x.saida.count(QStringLiteral(": lançada, COD_ENTRADA ")));
        // Keeps the output of the first program that failed, cut to 2,000 characters.
        if (x.status != 0 && m.problema.isEmpty()) m.problema = x.saida.left(2000);
    }
    data::Database db(e.parametrosLoja());
    int umaVez = 0;
    const QRegularExpression chave(QStringLiteral("(\\d{44})-procNFe"));
    for (const QString& a : arquivos) {
        const QString c = chave.match(a).captured(1);
        const int entradas =
            db.escalar(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"), {c})
                .toInt();
        // In the 44-digit access key the issuer's CNPJ takes 14 digits after the state (2) and the
        // year and month (4), hence position 6.
        const int fornecedores =
            db.escalar(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CPF = ?"), {c.mid(6, 14)})
                .toInt();
        // An invoice counts only with exactly one entry and exactly one supplier row: a duplicate
        // of either fails it just as an absence does.
        umaVez += entradas == 1 && fornecedores == 1 ? 1 : 0;
    }
    // Both counts must equal the number of invoices, so a posting reported twice fails even if the
    // database looks right.
    m.umaVez = umaVez == notas && m.lancadas == notas;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    const QStringList args = app.arguments().mid(1);
    const int notas = args.isEmpty() ? 150 : args[0].toInt();
    std::vector<int> estacoes;
    for (int i = 1; i < args.size(); ++i)
        estacoes.push_back(args[i].toInt());
    if (estacoes.empty()) estacoes = {2, 4, 8};
    // The variable replaces the default path whenever it is set.
    const QString programa = qEnvironmentVariable("TARVIX_PROGRAMA", QCoreApplication::applicationDirPath() +
                                                                         QStringLiteral("/tarvix"));

    std::printf("%d notas de %d fornecedores novos, lançadas por N processos tarvix ao mesmo tempo\n", notas,
                notas);
    // The single process runs first because its time is the base of the later ratios: 12 s here
    // and 4 s with N=4 print 3.00x.
    const Medida uma = mede(programa, notas, 1);
    std::printf("  N=1: %6.2f s  %6.1f notas/s  (referência)  cada nota lançada uma vez: %s\n", uma.segundos,
                notas / uma.segundos, uma.umaVez ? "sim" : "NÃO");
    bool ok = uma.umaVez;
    for (int n : estacoes) {
        const Medida m = mede(programa, notas, n);
        std::printf("  N=%d: %6.2f s  %6.1f notas/s  (%.2fx N=1)  cada nota lançada uma vez: %s\n", n,
                    m.segundos, notas / m.segundos, uma.segundos / m.segundos, m.umaVez ? "sim" : "NÃO");
        if (!m.problema.isEmpty()) std::printf("%s\n", qPrintable(m.problema));
        ok = ok && m.umaVez;
    }
    // The exit status reports whether every run posted correctly; speed does not affect it. A
    // failed run does not stop the ones after it.
    return ok ? 0 : 1;
}
