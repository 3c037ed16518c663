// The product link search on 200,000 products: the list read once from a store database, then words typed
// and erased one character at a time in both search modes. Prints the time of one keystroke (the search
// and what a grid model reads of it: the row count and the rows of one page), p50 and p99 per mode, against
// one frame of 16 ms.
#include "common/contexto.h"
#include "common/formatos.h"
#include "data/dm_dados.h"
#include "data/esquema_erp.h"
#include "editors/consulta_produtos.h"
#include "percentil.h"
#include "produtos_gerados.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tarvix;
using bench::Percentil;
using editors::ConsultaProdutos;
using editors::ModoPesquisa;

namespace {

constexpr int Produtos = 200000;
constexpr int Rodadas = 5;
constexpr int LinhasPagina = 30;
constexpr double Quadro = 16.0; // ms

// A store database with `n` generated products, some of them inactive.
void PreparaBanco(data::Database& db, int n) {
    data::CriaEsquemaLoja(db);
    bench::InsereProdutos(db, 1, n);
}

// What a grid model reads after a keystroke: how many rows, and the rows of one page from the highlighted.
int LePagina(const ConsultaProdutos& c) {
    const auto visiveis = c.Visiveis();
    int soma = int(visiveis.size());
    const int de = std::max(0, c.Atual());
    for (int k = de; k < std::min(int(visiveis.size()), de + LinhasPagina); ++k)
        soma += int(c.Produtos()[size_t(visiveis[size_t(k)])].DESCRICAO.size());
    return soma;
}

// Time of each keystroke: on the wall clock, and of the processor for this process (the machine may be busy
// with other work, which the wall clock counts and the processor time does not).
struct Tempos {
    std::vector<double> parede;
    std::vector<double> processador;
    void junta(const Tempos& o) {
        parede.insert(parede.end(), o.parede.begin(), o.parede.end());
        processador.insert(processador.end(), o.processador.begin(), o.processador.end());
    }
};

// Types each word one character at a time, then erases it the same way.
Tempos Digita(ConsultaProdutos& c, const std::vector<QString>& palavras, int& lixo) {
    Tempos tempos;
    QElapsedTimer t;
    for (int rodada = 0; rodada < Rodadas; ++rodada) {
        for (const QString& palavra : palavras) {
            std::vector<QString> passos;
            for (qsizetype i = 1; i <= palavra.size(); ++i)
                passos.push_back(palavra.left(i));
            for (qsizetype i = palavra.size() - 1; i >= 0; --i)
                passos.push_back(palavra.left(i));
            for (const QString& texto : passos) {
                const std::clock_t cpu = std::clock();
                t.start();
                c.DefineTexto(texto);
                lixo += LePagina(c);
                tempos.parede.push_back(double(t.nsecsElapsed()) / 1e6);
                tempos.processador.push_back(double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
            }
        }
    }
    return tempos;
}

void Relata(const char* nome, const Tempos& t) {
    const double p99 = Percentil(t.processador, 0.99);
    std::printf(
        "  %-34s %5zu teclas  processador p50 %6.3f p99 %6.3f ms (p99/quadro %4.2f)   parede p50 %6.3f "
        "p99 %6.3f ms\n",
        nome, t.processador.size(), Percentil(t.processador, 0.5), p99, p99 / Quadro,
        Percentil(t.parede, 0.5), Percentil(t.parede, 0.99));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    QTemporaryDir dir;
    data::ParametrosConexao p;
    p.servidor = dir.path();
    p.banco = QStringLiteral("loja");
    p.criaSeAusente = true;

    common::Contexto ctx;
    data::TDMDados dm(ctx.ConfigSistema, ctx.Aplicacao);
    dm.Conexao.abre(p);
    QElapsedTimer t;
    t.start();
    PreparaBanco(dm.Conexao, Produtos);
    std::printf("Busca de produtos sobre %d produtos gerados (%.1f s para gerar o banco)\n", Produtos,
                double(t.elapsed()) / 1000);

    ConsultaProdutos consulta(dm);
    t.start();
    consulta.AbreNavegacao();
    const double leituraAtivos = double(t.nsecsElapsed()) / 1e6;
    t.start();
    consulta.MostraInativos(true);
    const double leituraTodos = double(t.nsecsElapsed()) / 1e6;
    // Its parts: the orderings and the search text built in memory, and a bare read of the same rows.
    t.start();
    editors::ListaProdutos lista;
    lista.Define(consulta.Produtos());
    const double memoria = double(t.nsecsElapsed()) / 1e6;
    t.start();
    qint64 linhas = 0;
    {
        QSqlQuery q(dm.Conexao.qt());
        q.setForwardOnly(true);
        q.exec(QStringLiteral(
            "SELECT COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA, "
            "FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_PRECO, VLR_PRECO_PROMOCAO, "
            "DATA_PROM_INICIAL, DATA_PROM_FINAL, FLG_SITUACAO_TRIB, COD_ICMS, COD_DEPART, "
            "COD_GRUPO_FINANC FROM PRODUTO ORDER BY DESCRICAO"));
        while (q.next())
            linhas += q.value(1).toInt() > 0;
    }
    const double bruta = double(t.nsecsElapsed()) / 1e6;
    std::printf(
        "  leitura da lista (na primeira abertura da janela, F5): %zu ativos em %.0f ms; com os inativos, "
        "%lld em %.0f ms\n",
        size_t(std::count_if(consulta.Produtos().begin(), consulta.Produtos().end(),
                             [](const editors::ProdutoConsulta& x) { return !x.Inativo(); })),
        leituraAtivos, linhas, leituraTodos);
    std::printf(
        "    dela: ordens e texto da busca em memória %.0f ms; leitura crua das mesmas linhas %.0f ms "
        "(leitura completa / crua: %.2f)\n",
        memoria, bruta, leituraTodos / bruta);

    // Words that match many products, few, and none; a barcode and a product code.
    const std::vector<QString> descricoes = {
        QStringLiteral("CHOCOLATE CREMOSO"), QStringLiteral("leite zero"), QStringLiteral("ÁGUA"),
        QStringLiteral("SARDINHA EXTRA AURORA"), QStringLiteral("XAROPE")};
    const std::vector<QString> codigos = {QStringLiteral("7891234567895"), QStringLiteral("123456")};
    const std::vector<QString> trechos = {QStringLiteral("CREMOSO"),       QStringLiteral("500G"),
                                          QStringLiteral("TRES CORACOES"), QStringLiteral("A"),
                                          QStringLiteral("ZERO BELA"),     QStringLiteral("XAROPE")};

    int lixo = 0;
    std::printf("Uma tecla (a busca e uma página do grid), %d rodadas de cada palavra digitada e apagada:\n",
                Rodadas);
    consulta.DefineModo(ModoPesquisa::Inicio);
    const Tempos inicioDescricao = Digita(consulta, descricoes, lixo);
    const Tempos inicioCodigos = Digita(consulta, codigos, lixo);
    consulta.DefineModo(ModoPesquisa::QualquerParte);
    const Tempos qualquerParte = Digita(consulta, trechos, lixo);
    Relata("Início, descrição", inicioDescricao);
    Relata("Início, código de barras e código", inicioCodigos);
    Relata("Qualquer Parte (filtro)", qualquerParte);
    Tempos todas = inicioDescricao;
    todas.junta(inicioCodigos);
    todas.junta(qualquerParte);
    Relata("todas", todas);
    std::printf("  meta: p99 <= %.0f ms por tecla%s\n", Quadro, lixo == 42 ? " " : "");
    return 0;
}
