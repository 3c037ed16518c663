/*
 * Parses the options of "demo criar PASTA", has demo::CriaDemo build the installation and prints a
 * summary of what it returned. Options that are absent keep the defaults of demo::OpcoesDemo. Bad
 * values are thrown as common::Erro, which executa does not catch, so they reach its caller before
 * anything is created. Progress goes through a callback that shares etapaAtual with executa, and
 * the summary is gathered in one string and written at the end.
 */
#include "cli/comando.h"
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "demo/demo.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix demo criar PASTA [--lojas N] [--produtos N] [--notas N] [--semente S] [--data dd/mm/aaaa]\n"
    "                            [--dias N] [--itens N] [--cnpj CNPJ[,CNPJ...]] [--sem-arquivos]\n"
    "                            [--exigir-vinculo] [--exigir-conferencia]\n\n"
    "Cria em PASTA uma instalação de demonstração completa, sempre a mesma para a mesma semente e data:\n"
    "  PASTA/VortaCon.ini e PASTA/VortaNFE.ini   configurações da instalação e da estação\n"
    "  PASTA/dados/*.db                         os bancos das lojas, BancoVortaNFE e Vorta_Lojas (SQLite)\n"
    "  PASTA/XMLs/                              as NF-e geradas, um arquivo por nota\n"
    "Uma demonstração anterior na mesma pasta é substituída; uma pasta com outros arquivos é recusada.\n\n"
    "Opções:\n"
    "  --lojas N      lojas (1 a 9; padrão 3; mais de uma: instalação multi-loja)\n"
    "  --produtos N   produtos de cada loja (padrão 3000)\n"
    "  --notas N      notas na distribuição (padrão 240)\n"
    "  --semente S    semente dos dados (padrão 1)\n"
    "  --data D       data da nota mais recente (padrão: hoje)\n"
    "  --dias N       dias cobertos pelas notas até a data (padrão 30)\n"
    "  --itens N      itens por nota no máximo (padrão 30)\n"
    "  --cnpj C[,C]   CNPJ da loja principal e das seguintes, na ordem (para lançar notas reais\n"
    "                 destinadas a essas lojas); as demais lojas recebem CNPJs inventados\n"
    "  --sem-arquivos não grava os XMLs em PASTA/XMLs\n"
    "  --exigir-vinculo      as lojas exigem o vínculo da nota com um pedido de compra para gravar a "
    "entrada\n"
    "  --exigir-conferencia  as lojas exigem a conferência cega confirmada para gravar a entrada\n");

// Tests stderr rather than stdout, so the progress display stays on when only the summary is
// redirected to a file.
bool terminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(fileno(stderr));
#endif
}

// Returns padrao when the option is absent. Text that is not a whole number, such as "12x", or one
// too large for an int is an error, never a silent fallback to the default. Only the form is
// tested here, not the range.
int inteiro(const Argumentos& a, const QString& opcao, int padrao) {
    if (!a.tem(opcao)) return padrao;
    bool ok = false;
    const int v = a.valor(opcao).toInt(&ok);
    if (!ok) throw common::Erro(QStringLiteral("Valor inválido para %1: %2").arg(opcao, a.valor(opcao)));
    return v;
}

int executa(const QStringList& args) {
    Argumentos a(args,
                 {QStringLiteral("--lojas"), QStringLiteral("--produtos"), QStringLiteral("--notas"),
                  QStringLiteral("--semente"), QStringLiteral("--data"), QStringLiteral("--dias"),
                  QStringLiteral("--itens"), QStringLiteral("--cnpj")},
                 {QStringLiteral("--sem-arquivos"), QStringLiteral("--exigir-vinculo"),
                  QStringLiteral("--exigir-conferencia")});
    // The first positional is the action word and the second the folder, so exactly two are
    // required.
    if (a.posicionais().size() != 2 || a.posicionais()[0] != QLatin1String("criar")) {
        SaidaErro(QStringLiteral("Informe: tarvix demo criar PASTA\n\n") + Ajuda);
        return 1;
    }
    demo::OpcoesDemo o;
    o.lojas = inteiro(a, QStringLiteral("--lojas"), o.lojas);
    o.produtos = inteiro(a, QStringLiteral("--produtos"), o.produtos);
    o.notas = inteiro(a, QStringLiteral("--notas"), o.notas);
    o.diasPeriodo = inteiro(a, QStringLiteral("--dias"), o.diasPeriodo);
    o.itensMaximo = inteiro(a, QStringLiteral("--itens"), o.itensMaximo);
    // Read apart from the other numbers because the seed is parsed as an unsigned 64-bit value,
    // which inteiro cannot hold.
    if (a.tem(QStringLiteral("--semente"))) {
        bool ok = false;
        o.semente = a.valor(QStringLiteral("--semente")).toULongLong(&ok);
        if (!ok)
            throw common::Erro(
                QStringLiteral("Semente inválida: %1").arg(a.valor(QStringLiteral("--semente"))));
    }
    if (a.tem(QStringLiteral("--data"))) {
        // StrToDate signals bad text through an invalid date, hence the test right after it.
        // Without --data the field keeps its default.
        o.dataBase = common::StrToDate(a.valor(QStringLiteral("--data")));
        if (!o.dataBase.isValid())
            throw common::Erro(
                QStringLiteral("Data inválida: %1 (use dd/mm/aaaa)").arg(a.valor(QStringLiteral("--data"))));
    }
    if (a.tem(QStringLiteral("--cnpj"))) {
        for (const QString& c :
             a.valor(QStringLiteral("--cnpj")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Since 2026 the CNPJ may hold letters (12.ABC.345/01DE-35).
            const QString cnpj = common::LimpaCNPJ(c);
            // Letters are accepted in the first twelve positions only. 12.ABC.345/01DE-35 becomes
            // 12ABC34501DE35: 14 characters ending in the digits 35. With a letter in either of
            // the last two places, SoNumeros returns fewer than two characters and the value is
            // refused.
            if (cnpj.size() != 14 || common::SoNumeros(cnpj.right(2)).size() != 2)
                throw common::Erro(
                    QStringLiteral("CNPJ inválido: %1 (são 14 caracteres, os dois últimos dígitos)")
                        .arg(c.trimmed()));
            // The order is kept, since the first CNPJ belongs to the main shop and the next ones
            // to the shops that follow.
            o.cnpjs.append(cnpj);
        }
        // Needs --lojas to have been read already. Three CNPJs with --lojas 2 are refused, while
        // fewer CNPJs than shops are accepted.
        if (o.cnpjs.size() > o.lojas)
            throw common::Erro(QStringLiteral("Foram informados %1 CNPJs para %2 loja(s); use --lojas.")
                                   .arg(o.cnpjs.size())
                                   .arg(o.lojas));
    }
    o.gravaArquivos = !a.tem(QStringLiteral("--sem-arquivos"));
    o.exigeVinculo = a.tem(QStringLiteral("--exigir-vinculo"));
    o.exigeConferencia = a.tem(QStringLiteral("--exigir-conferencia"));
    // Progress on a terminal: one line per step, the count refreshed in place.
    QString etapaAtual;
    if (terminal())
        o.progresso = [&](const QString& etapa, int feito, int total) {
            // A new step first closes the line of the previous one. The very first step has no
            // line to close, which the empty etapaAtual tells.
            if (etapa != etapaAtual) {
                if (!etapaAtual.isEmpty()) SaidaErro(QStringLiteral("\n"));
                etapaAtual = etapa;
            }
            // Limits the output to about ten refreshes a step: a total of 240 prints at multiples
            // of 24. The max keeps the divisor at 1 for totals below 10, where total / 10 is zero
            // and the remainder would divide by zero. The feito == total test shows the final
            // count even when it is not a multiple, as 25 with a step of 2.
            const int passo = std::max(1, total / 10);
            if (feito == total || feito % passo == 0)
                SaidaErro(QStringLiteral("\r%1: %2 de %3").arg(etapa).arg(feito).arg(total));
        };
    const demo::ResumoDemo r = demo::CriaDemo(a.posicionais()[1], o);
    // The last progress line is still open, because the callback ends a line only when another
    // step begins. Without a terminal etapaAtual stays empty and nothing is written.
    if (!etapaAtual.isEmpty()) SaidaErro(QStringLiteral("\n"));
    const QString pasta = QDir::toNativeSeparators(QDir::cleanPath(r.pasta));
    QString t = QStringLiteral("Demonstração criada em %1\n").arg(pasta);
    // The third placeholder carries its own leading comma, so a single shop prints no dangling
    // separator after "principal".
    t += QStringLiteral("  Lojas: %1 (%2 principal%3)\n")
             .arg(r.bancos.size())
             .arg(r.bancos.value(0))
             .arg(r.bancos.size() > 1 ? QStringLiteral(", ") + r.bancos.mid(1).join(QStringLiteral(", "))
                                      : QString());
    t += QStringLiteral("  Produtos: %1 por loja; fornecedores: %2\n").arg(r.produtos).arg(r.fornecedores);
    t += QStringLiteral(
             "  Notas: %1 (%2 disponíveis, %3 aguardando, %4 indisponíveis, %5 canceladas); %6 já lançadas\n")
             .arg(r.notas)
             .arg(r.disponiveis)
             .arg(r.aguardando)
             .arg(r.indisponiveis)
             .arg(r.canceladas)
             .arg(r.lancadas);
    t += QStringLiteral("  Estrutura do ERP atualizada em cada banco de loja: %1 alterações\n")
             .arg(r.alteracoesEstrutura);
    t += QStringLiteral("  Itens de nota sem produto cadastrado: %1\n").arg(r.itensSemProduto);
    t += QStringLiteral("  Histórico: %1 entradas anteriores; pedidos de compra: %2; conferências: %3\n")
             .arg(r.historico)
             .arg(r.pedidos)
             .arg(r.conferencias);
    // Each comparison adds 0 or 1. The codes T, F and N exclude one another, porFator is a subset
    // of the T orders, and naNota is counted whatever the code. Two T orders, one of them by
    // factor, plus one N give conferem 2, porFator 1 and incompletos 1.
    int conferem = 0, porFator = 0, divergem = 0, incompletos = 0, naNota = 0;
    for (const demo::PedidoNotaDemo& p : r.pedidosNotas) {
        conferem += p.esperado == 'T';
        porFator += p.esperado == 'T' && p.porFator;
        divergem += p.esperado == 'F';
        incompletos += p.esperado == 'N';
        naNota += p.naNota;
    }
    t +=
        QStringLiteral("  Pedidos feitos para notas: %1 (%2 conferem, %3 deles pelo fator; %4 com quantidade "
                       "diferente; %5 com item fora do pedido); %6 citados na nota (vínculo automático)\n")
            .arg(r.pedidosNotas.size())
            .arg(conferem)
            .arg(porFator)
            .arg(divergem)
            .arg(incompletos)
            .arg(naNota);
    // At least one requirement is set inside this block, so the last branch of the choice can only
    // mean the blind check alone.
    if (o.exigeVinculo || o.exigeConferencia)
        t += QStringLiteral("  As lojas exigem para gravar: %1\n")
                 .arg(o.exigeVinculo && o.exigeConferencia
                          ? QStringLiteral("vínculo com pedido e conferência cega")
                      : o.exigeVinculo ? QStringLiteral("vínculo com pedido")
                                       : QStringLiteral("conferência cega"));
    if (r.arquivos > 0)
        t += QStringLiteral("  Arquivos XML: %1 em %2\n")
                 .arg(r.arquivos)
                 .arg(QDir::toNativeSeparators(pasta + QStringLiteral("/XMLs")));
    t +=
        QStringLiteral("\nPróximos passos:\n  tarvix banco atualizar --pasta %1\n  tarvix notas --pasta %1\n")
            .arg(pasta);
    Saida(t);
    return 0;
}

// Objects at namespace scope in one file are built in the order they are defined, so this must
// stay below Ajuda, which it reads.
RegistraComando registro({QStringLiteral("demo"),
                          QStringLiteral("cria uma instalação de demonstração (demo criar PASTA)"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
