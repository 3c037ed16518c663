#include "app/segundo_plano.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace tarvix::app;

namespace {

// A body that holds until the test lets it go or the owner cancels it.
struct Trava {
    QSemaphore libera;
    std::atomic<bool> comecou{false};
    std::atomic<bool> terminou{false};
    std::atomic<bool> viuCancelamento{false};
};

struct Parametros {
    std::unique_ptr<int> valor; // move-only, as a worker's connections are
    std::shared_ptr<Trava> trava;
};

struct Resultado {
    int dobro = 0;
    Qt::HANDLE thread = nullptr;
};

Resultado Dobra(Parametros& p, const AndamentoTarefa& a) {
    Resultado r;
    r.thread = QThread::currentThreadId();
    if (p.trava) {
        p.trava->comecou = true;
        while (!p.trava->libera.tryAcquire(1, 5))
            if (a.Cancelada()) {
                p.trava->viuCancelamento = true;
                break;
            }
    }
    r.dobro = *p.valor * 2;
    if (p.trava) p.trava->terminou = true;
    return r;
}

Parametros Valor(int v, std::shared_ptr<Trava> trava = nullptr) {
    return Parametros{std::make_unique<int>(v), std::move(trava)};
}

// A window that owns its tasks and records what reached it.
struct Janela : QObject {
    SegundoPlano tarefas{1};
    std::shared_ptr<std::vector<int>> recebidos = std::make_shared<std::vector<int>>();
    void Inicia(Parametros p) {
        tarefas.Executa(std::move(p), Dobra, [this](Resultado r) { recebidos->push_back(r.dobro); });
    }
};

bool Espera(const std::function<bool()>& condicao) {
    return QTest::qWaitFor(condicao, 10000);
}

void SemEventos(const std::function<bool()>& condicao) {
    while (!condicao())
        QThread::yieldCurrentThread();
}

} // namespace

TEST(SegundoPlano, ResultadoChegaNaThreadDoDonoEOCorpoRodaForaDela) {
    SegundoPlano tarefas;
    std::optional<Resultado> r;
    Qt::HANDLE conclusaoEm = nullptr;
    ASSERT_TRUE(tarefas.Executa(Valor(21), Dobra, [&](Resultado x) {
        r = x;
        conclusaoEm = QThread::currentThreadId();
    }));
    EXPECT_EQ(tarefas.EmAndamento(), 1);
    ASSERT_TRUE(Espera([&] { return r.has_value(); }));
    EXPECT_EQ(r->dobro, 42);
    EXPECT_NE(r->thread, QThread::currentThreadId());
    EXPECT_EQ(conclusaoEm, QThread::currentThreadId());
    EXPECT_EQ(tarefas.EmAndamento(), 0);
}

// The window closes while its task runs, or after the task posted its result: the result is dropped and
// nothing runs on the closed window.
TEST(SegundoPlano, JanelaFechadaNaoRecebeResultado) {
    for (const bool terminaAntes : {false, true}) {
        SCOPED_TRACE(terminaAntes ? "resultado já enviado" : "corpo ainda rodando");
        auto trava = std::make_shared<Trava>();
        auto* janela = new Janela;
        auto recebidos = janela->recebidos;
        janela->Inicia(Valor(5, trava));
        // Without running this thread's events: the window is closed before any result could reach it.
        SemEventos([&] { return trava->comecou.load(); });
        if (terminaAntes) {
            trava->libera.release();
            SemEventos([&] { return trava->terminou.load(); });
        }
        delete janela; // cancels; a body still running sees it and ends
        EXPECT_TRUE(trava->terminou);
        EXPECT_EQ(trava->viuCancelamento, !terminaAntes);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(recebidos->empty());
    }
}

TEST(SegundoPlano, CancelarDescartaAsQueEsperamEAsQueRodam) {
    Janela janela;
    auto trava = std::make_shared<Trava>();
    janela.Inicia(Valor(1, trava));
    janela.Inicia(Valor(2)); // waits behind the first on the one thread
    ASSERT_TRUE(Espera([&] { return trava->comecou.load(); }));
    janela.tarefas.Cancela();
    EXPECT_EQ(janela.tarefas.EmAndamento(), 0);
    janela.Inicia(Valor(3));
    ASSERT_TRUE(Espera([&] { return !janela.recebidos->empty(); }));
    EXPECT_TRUE(trava->viuCancelamento);
    EXPECT_EQ(*janela.recebidos, std::vector<int>{6});
}

// A body asks the owner (a Yes/No box on the window thread) and waits for the answer on its own thread; a
// window closed while the question is open does not leave the body waiting.
TEST(SegundoPlano, PerguntaVaiAoDonoEFecharNaoDeixaOCorpoPreso) {
    struct P {
        bool resposta = false;
        std::shared_ptr<std::atomic<bool>> perguntou = std::make_shared<std::atomic<bool>>(false);
    };
    struct R {
        std::optional<bool> resposta;
    };
    const auto pergunta = [](P& p, const AndamentoTarefa& a) {
        *p.perguntou = true;
        return R{a.Pergunta([v = p.resposta] { return v; })};
    };
    {
        SegundoPlano tarefas;
        std::optional<R> r;
        tarefas.Executa(P{true}, pergunta, [&](R x) { r = x; });
        ASSERT_TRUE(Espera([&] { return r.has_value(); }));
        EXPECT_EQ(r->resposta, std::optional<bool>(true));
    }
    {
        // Nobody answers: the question sits in the queue of a window thread that never runs it.
        auto tarefas = std::make_unique<SegundoPlano>();
        bool concluiu = false;
        P p{true};
        const auto perguntou = p.perguntou;
        tarefas->Executa(std::move(p), pergunta, [&](R) { concluiu = true; });
        SemEventos([&] { return perguntou->load(); }); // nobody runs the window thread's events
        tarefas.reset();                               // returns: the waiting body sees the cancellation
        QCoreApplication::processEvents();
        EXPECT_FALSE(concluiu);
    }
}
