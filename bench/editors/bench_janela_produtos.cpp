// The product window on 200,000 products, as the user meets it: the first opening (the window painted at
// once, the list read from the store database on the worker, its first rows searchable before the rest),
// then words typed and erased in the search box one key at a time in both search modes, each key taken by
// the window and its grid painted, and keys typed into a second window while its list is still read.
// Prints the opening's times and p50/p99 of one key against one frame of 16 ms, with the share of the
// search in it.
#include "app/controle_produtos.h"
#include "app/sessao.h"
#include "common/formatos.h"
#include "common/interacao.h"
#include "data/database.h"
#include "demo/demo.h"
#include "percentil.h"
#include "produtos_gerados.h"
#include "ui/editors/janela_produtos.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tarvix;
using bench::Percentil;

namespace {

constexpr int Produtos = 200000;
constexpr int Rodadas = 3;
constexpr double Quadro = 16.0; // ms

// The machine may be shared: this thread's processor time says what the key costs, the wall clock what
// the user waited.
double CpuMs(clockid_t relogio = CLOCK_THREAD_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(relogio, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Tempos {
    std::vector<double> tecla;  // the key to the painted grid, processor
    std::vector<double> parede; // the same, wall clock
    std::vector<double> busca;  // of it, the search, the model and the highlight (processor)
    void junta(const Tempos& o) {
        tecla.insert(tecla.end(), o.tecla.begin(), o.tecla.end());
        parede.insert(parede.end(), o.parede.begin(), o.parede.end());
        busca.insert(busca.end(), o.busca.begin(), o.busca.end());
    }
};

void Tecla(QWidget* w, int tecla, const QString& texto = {}) {
    QKeyEvent press(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(w, &release);
}

// Types each word one character at a time, then erases it with Backspace.
Tempos Digita(ui::JanelaProdutos& j, const std::vector<QString>& palavras) {
    auto* pesquisa = j.findChild<QLineEdit*>(QStringLiteral("edSeek"));
    auto* grade = j.findChild<QTableView*>(QStringLiteral("dbgCons"));
    app::ControleProdutos& c = j.Controle();
    Tempos t;
    QElapsedTimer relogio;
    double inicioBusca = 0, emBusca = 0;
    // The search's own time: from the text change the controller gets to the highlight shown.
    auto a = QObject::connect(pesquisa, &QLineEdit::textChanged, [&] { inicioBusca = CpuMs(); });
    auto b =
        QObject::connect(&c, &app::ControleProdutos::atualAlterado, [&] { emBusca = CpuMs() - inicioBusca; });
    for (int r = 0; r < Rodadas; ++r)
        for (const QString& palavra : palavras) {
            std::vector<std::pair<int, QString>> teclas;
            for (const QChar ch : palavra)
                teclas.emplace_back(ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_A, QString(ch));
            for (qsizetype i = 0; i < palavra.size(); ++i)
                teclas.emplace_back(Qt::Key_Backspace, QString());
            for (const auto& [tecla, texto] : teclas) {
                emBusca = 0;
                relogio.start();
                const double cpu = CpuMs();
                Tecla(pesquisa, tecla, texto);
                grade->viewport()->repaint();
                t.tecla.push_back(CpuMs() - cpu);
                t.parede.push_back(double(relogio.nsecsElapsed()) / 1e6);
                t.busca.push_back(emBusca);
            }
        }
    QObject::disconnect(a);
    QObject::disconnect(b);
    return t;
}

void Relata(const char* nome, const Tempos& t) {
    const double p99 = Percentil(t.tecla, 0.99);
    std::printf("  %-26s %4zu teclas  processador p50 %5.2f p99 %5.2f ms (p99/quadro %4.2f), dos quais "
                "busca e modelo p99 %5.2f;  parede p50 %5.2f p99 %5.2f ms\n",
                nome, t.tecla.size(), Percentil(t.tecla, 0.5), p99, p99 / Quadro, Percentil(t.busca, 0.99),
                Percentil(t.parede, 0.5), Percentil(t.parede, 0.99));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    common::ConfiguraFormatos();
    QTemporaryDir dir;
    const QString pasta = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    demo::OpcoesDemo o;
    o.lojas = 1;
    o.produtos = 300;
    o.notas = 5;
    o.gravaArquivos = false;
    demo::CriaDemo(pasta, o);
    {
        data::ParametrosConexao p;
        p.servidor = pasta + QStringLiteral("dados");
        p.banco = demo::NomeBancoDemo(1);
        data::Database db(p);
        bench::InsereProdutos(db, o.produtos + 1, Produtos - o.produtos);
    }

    common::InteracaoColetora interacao;
    app::OpcoesSessao os;
    os.interacao = &interacao;
    os.pastaPrograma = pasta;
    app::Sessao sessao(os);
    sessao.Inicia();

    ui::JanelaProdutos j(sessao);
    j.resize(980, 640);
    auto* grade = j.findChild<QTableView*>(QStringLiteral("dbgCons"));
    QElapsedTimer t;
    double primeiras = -1, completa = -1;
    int linhasPrimeiras = 0;
    auto a = QObject::connect(&j.Controle(), &app::ControleProdutos::listaAlterada, [&] {
        if (primeiras >= 0 || grade->model()->rowCount() == 0) return;
        grade->viewport()->repaint();
        primeiras = double(t.nsecsElapsed()) / 1e6;
        linhasPrimeiras = grade->model()->rowCount();
    });
    auto b = QObject::connect(&j.Controle(), &app::ControleProdutos::leituraTerminada, [&] {
        grade->viewport()->repaint();
        completa = double(t.nsecsElapsed()) / 1e6;
    });
    t.start();
    const double processo = CpuMs(CLOCK_PROCESS_CPUTIME_ID), janela = CpuMs();
    j.AbreNavegacao();
    j.repaint();
    const double exibida = double(t.nsecsElapsed()) / 1e6;
    while (j.Controle().Lendo())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What the worker spent, whatever else the machine runs: the process's processor time less this
    // thread's.
    const double janelaCpu = CpuMs() - janela;
    const double trabalhador = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processo - janelaCpu;
    QObject::disconnect(a);
    QObject::disconnect(b);
    std::printf("Janela de produtos, %d produtos (%d ativos na lista):\n", Produtos,
                grade->model()->rowCount());
    std::printf("  primeira abertura, lida no trabalhador: janela pintada %.0f ms, primeiras %d linhas "
                "pesquisáveis %.0f ms, lista completa na grade %.0f ms (meta <= 1000 ms)\n",
                exibida, linhasPrimeiras, primeiras, completa);
    std::printf("    processador: trabalhador %.0f ms, janela %.0f ms\n", trabalhador, janelaCpu);

    const std::vector<QString> descricoes = {QStringLiteral("CHOCOLATE CREMOSO"),
                                             QStringLiteral("leite zero"), QStringLiteral("SARDINHA EXTRA"),
                                             QStringLiteral("XAROPE")};
    const std::vector<QString> codigos = {QStringLiteral("7891234567895"), QStringLiteral("123456")};
    const std::vector<QString> trechos = {QStringLiteral("CREMOSO"), QStringLiteral("500G"),
                                          QStringLiteral("TRES CORACOES"), QStringLiteral("A"),
                                          QStringLiteral("XAROPE")};
    std::printf("Uma tecla na caixa de pesquisa até a grade pintada (%d rodadas de cada palavra digitada e "
                "apagada):\n",
                Rodadas);
    const Tempos inicio = Digita(j, descricoes);
    const Tempos inicioCodigos = Digita(j, codigos);
    Tecla(j.findChild<QLineEdit*>(QStringLiteral("edSeek")), Qt::Key_F3); // "Qualquer Parte"
    const Tempos qualquerParte = Digita(j, trechos);
    Relata("Início, descrição", inicio);
    Relata("Início, barras e código", inicioCodigos);
    Relata("Qualquer Parte (filtro)", qualquerParte);
    Tempos todas = inicio;
    todas.junta(inicioCodigos);
    todas.junta(qualquerParte);
    Relata("todas", todas);

    // A second window (its own list) typed into while its worker still reads: each key answered from the
    // rows arrived so far.
    ui::JanelaProdutos outra(sessao);
    outra.resize(980, 640);
    outra.AbreNavegacao();
    auto* pesquisa = outra.findChild<QLineEdit*>(QStringLiteral("edSeek"));
    auto* gradeOutra = outra.findChild<QTableView*>(QStringLiteral("dbgCons"));
    Tempos lendo;
    const QString palavra = QStringLiteral("CHOCOLATE");
    for (int i = 0; outra.Controle().Lendo(); ++i) {
        QApplication::processEvents();
        const bool apaga = (i / int(palavra.size())) % 2 == 1;
        const QString texto = apaga ? QString() : QString(palavra[i % palavra.size()]);
        QElapsedTimer relogio;
        relogio.start();
        const double cpu = CpuMs();
        Tecla(pesquisa, apaga ? Qt::Key_Backspace : Qt::Key_A, texto);
        gradeOutra->viewport()->repaint();
        lendo.tecla.push_back(CpuMs() - cpu);
        lendo.parede.push_back(double(relogio.nsecsElapsed()) / 1e6);
        lendo.busca.push_back(0);
    }
    if (!lendo.tecla.empty()) Relata("durante a leitura", lendo);
    std::printf("  meta: p99 <= %.0f ms por tecla\n", Quadro);
    return 0;
}
