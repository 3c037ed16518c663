// Opening the entry window on a 1,000-item invoice, from the XML file to a painted first page of items:
// the engine's load (reading, store checks, product lookups, valuation) against the window's share
// (model, view, painting), then paging through every item. With --capturas DIR it also saves both pages
// of the window as PNG files.
#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/interacao.h"
#include "data/database.h"
#include "demo/demo.h"
#include "demo/gerador_nfe.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"
#include "ui/entry/janela_entrada.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tarvix;

namespace {

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of this process: the machine may be shared, and wall time then says more about the others.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// An invoice of `itens` items of the store's products; one in twenty has a barcode no product has, one in
// fifteen another NCM than its product's.
QString GeraNota(const QString& pasta, int itens) {
    data::ParametrosConexao p;
    p.servidor = pasta + QStringLiteral("dados");
    p.banco = demo::NomeBancoDemo(1);
    data::Database db(p);
    const QString cnpj = common::SoNumeros(db.escalar(QStringLiteral("SELECT CNPJ FROM LOJA")).toString());
    data::Query q = db.consulta(QStringLiteral(
        "SELECT CODIGO_BARRAS, DESCRICAO, COD_NCM FROM PRODUTO WHERE CHK_ATIVO = 'T' AND CODIGO_BARRAS <> '' "
        "ORDER BY COD_PROD"));
    struct Prod {
        QString barras, descricao, ncm;
    };
    std::vector<Prod> produtos;
    while (q.next())
        produtos.push_back({q.texto(0), q.texto(1), q.texto(2)});

    demo::NotaNFe n;
    n.dhEmi = QDateTime(QDate(2026, 11, 20), QTime(10, 30));
    n.nNF = 90001;
    n.cNF = 12345678;
    n.emitente = demo::FornecedorExemplo();
    n.destinatario = demo::DestinatarioExemplo(cnpj);
    n.vFrete = 185.40;
    n.modFrete = 0;
    n.transporta = demo::TransportadoraExemplo();
    for (int i = 0; i < itens; ++i) {
        const Prod& pr = produtos[size_t(i) % produtos.size()];
        demo::ItemNFe x;
        x.cProd = QStringLiteral("F-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        x.cEAN = pr.barras;
        x.xProd = pr.descricao;
        x.NCM = i % 15 == 4 ? QStringLiteral("21069090") : pr.ncm;
        x.CFOP = QStringLiteral("6102");
        x.uCom = QStringLiteral("CX");
        x.qCom = double(1 + i % 6);
        x.vUnCom = 4.25 + double(i % 11) * 1.5;
        x.pICMS = 12;
        if (i % 20 == 3) {
            x.cEAN = QStringLiteral("790999%1").arg(i, 7, 10, QLatin1Char('0'));
            x.xProd = QStringLiteral("PRODUTO NOVO DO FORNECEDOR %1").arg(i + 1);
        }
        n.itens.push_back(x);
    }
    const demo::NFeGerada g = demo::GeraNFe(n);
    const QString arquivo = pasta + QStringLiteral("XMLs/") + g.chave + QStringLiteral("-procNFe.xml");
    QDir().mkpath(pasta + QStringLiteral("XMLs"));
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly);
    f.write(g.xml.toUtf8());
    return arquivo;
}

void Captura(ui::JanelaEntrada& j, const QString& pasta) {
    QDir().mkpath(pasta);
    auto* paginas = j.findChild<QTabWidget*>(QStringLiteral("cxPageControl1"));
    auto* lista = j.findChild<QListView*>(QStringLiteral("DBCtrlGrid1"));
    paginas->setCurrentIndex(0);
    QApplication::processEvents();
    j.grab().save(pasta + QStringLiteral("/janela_entrada_nota.png"));
    paginas->setCurrentIndex(1);
    QApplication::processEvents();
    // Items 3 to 5: one with its CFOP chosen, one without product, one whose NCM differs from its product's.
    j.Controle().EscolheCfopItem(2, 0);
    lista->setCurrentIndex(lista->model()->index(3, 0));
    lista->scrollTo(lista->model()->index(2, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    j.grab().save(pasta + QStringLiteral("/janela_entrada_produtos.png"));
    // Without the link panel: five items a page.
    j.findChild<QToolButton*>(QStringLiteral("Image3"))->click();
    QApplication::processEvents();
    j.grab().save(pasta + QStringLiteral("/janela_entrada_produtos_sem_vinculo.png"));
    j.findChild<QToolButton*>(QStringLiteral("Image3"))->click();
    std::printf("Capturas em %s\n", qPrintable(pasta));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    common::ConfiguraFormatos();
    const QStringList args = app.arguments();
    const qsizetype ic = args.indexOf(QStringLiteral("--capturas"));
    const QString capturas = ic > 0 && ic + 1 < args.size() ? args[ic + 1] : QString();
    const qsizetype ii = args.indexOf(QStringLiteral("--itens"));
    const int itens = ii > 0 && ii + 1 < args.size() ? args[ii + 1].toInt() : 1000;
    constexpr int Rodadas = 7;

    QTemporaryDir dir;
    const QString pasta = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    demo::OpcoesDemo o;
    o.lojas = 1;
    o.produtos = 3000;
    o.notas = 20;
    o.semente = 5;
    o.dataBase = QDate(2026, 11, 30);
    o.gravaArquivos = false;
    demo::CriaDemo(pasta, o);
    const QString arquivo = GeraNota(pasta, itens);

    common::InteracaoColetora interacao;
    app::OpcoesSessao os;
    os.interacao = &interacao;
    os.pastaPrograma = pasta;
    app::Sessao sessao(os);
    sessao.Inicia();
    {
        // The first load registers the supplier: the runs below measure the desk's usual case.
        app::ControleEntrada aquecimento(sessao);
        // A refused invoice loads no items: its figures would say nothing.
        if (!aquecimento.Carrega(arquivo) || aquecimento.Itens().rowCount() != itens) {
            std::fprintf(stderr, "%s\n", qPrintable(interacao.mensagens.join(QLatin1Char('\n'))));
            return 1;
        }
    }

    std::vector<double> leitura;
    for (int r = 0; r < Rodadas; ++r) {
        const double cpu = CpuMs();
        nfe::TNFe nota;
        nfe::CarregaArquivoXML(arquivo, nota);
        leitura.push_back(CpuMs() - cpu);
    }
    std::vector<double> motor, janela, paginaNota, paginacao, motorCpu, janelaCpu, parteMotor;
    for (int r = 0; r < Rodadas; ++r) {
        {
            app::ControleEntrada c(sessao);
            QElapsedTimer t;
            t.start();
            const double cpu = CpuMs();
            if (!c.Carrega(arquivo)) return 1;
            motor.push_back(Ms(t));
            motorCpu.push_back(CpuMs() - cpu);
        }
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        ui::JanelaEntrada j(sessao);
        // The engine's part of the opening: from the wait panel to the loaded document.
        double inicioMotor = 0, fimMotor = 0;
        QObject::connect(&j.Controle(), &app::ControleEntrada::aguarde, [&] { inicioMotor = CpuMs(); });
        QObject::connect(&j.Controle(), &app::ControleEntrada::documentoCarregado,
                         [&] { fimMotor = CpuMs(); });
        if (!j.Abre(arquivo)) {
            std::fprintf(stderr, "A janela não abriu a nota: %s\n",
                         qPrintable(interacao.mensagens.join(QLatin1Char('\n'))));
            return 1;
        }
        QApplication::processEvents();
        j.repaint();
        paginaNota.push_back(Ms(t));
        auto* paginas = j.findChild<QTabWidget*>(QStringLiteral("cxPageControl1"));
        paginas->setCurrentIndex(1);
        QApplication::processEvents();
        j.repaint();
        janela.push_back(Ms(t));
        janelaCpu.push_back(CpuMs() - cpu);
        parteMotor.push_back((fimMotor - inicioMotor) / (CpuMs() - cpu));

        // Paging through every item, a page at a time, each page painted.
        auto* lista = j.findChild<QListView*>(QStringLiteral("DBCtrlGrid1"));
        QScrollBar* barra = lista->verticalScrollBar();
        QElapsedTimer tp;
        tp.start();
        int paginasPintadas = 0;
        for (int v = 0; v <= barra->maximum(); v += barra->pageStep()) {
            barra->setValue(v);
            lista->viewport()->repaint();
            ++paginasPintadas;
        }
        paginacao.push_back(Ms(tp) / std::max(1, paginasPintadas));
        if (r == 0 && !capturas.isEmpty()) Captura(j, capturas);
    }

    const double m = Mediana(motor), jt = Mediana(janela);
    const double mc = Mediana(motorCpu), jc = Mediana(janelaCpu);
    std::printf("Janela de entrada, nota de %d itens (mediana de %d aberturas; relógio / CPU do processo):\n",
                itens, Rodadas);
    std::printf("  carga do motor (XML, loja, produtos, valoração):  %7.1f / %7.1f ms\n", m, mc);
    std::printf("    dos quais a leitura do XML:                              %7.1f ms\n", Mediana(leitura));
    std::printf("  janela aberta, \"Dados da Nota Fiscal\" pintada:   %7.1f ms\n", Mediana(paginaNota));
    std::printf(
        "  janela aberta, primeira página de itens pintada:  %7.1f / %7.1f ms (meta 1000 ms: %.2fx)\n", jt,
        jc, jt / 1000.0);
    const double pm = Mediana(parteMotor);
    std::printf("  na abertura: motor %.0f%%, janela %.0f%% (pela CPU)\n", 100.0 * pm, 100.0 * (1 - pm));
    std::printf("  paginando os itens: %.2f ms por página pintada\n", Mediana(paginacao));
    return 0;
}
