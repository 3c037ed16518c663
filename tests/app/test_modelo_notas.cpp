/*
 * Feeds notes through ResumeNotas into a two-level item model, stores on top and notes below, and
 * checks the model and its two page views, pending and posted. Each test builds its notes, wraps
 * the summary in a shared pointer and hands it to Define, after which the views show the new data
 * with no further call. Page contents are compared as text lines, so a mismatch shows the whole
 * page at once.
 */
#include "app/modelo_notas.h"

#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ModeloNotas;
using app::VisaoNotas;

namespace {

// The day alone sets the date, number and key: day 3 gives number 103 and key K03, so keys padded
// to two digits sort as text in date order. A nonzero codEntrada puts the note on the posted page.
data::TNotaLista nota(const char* loja, const char* status, int dia, int codEntrada = 0, double valor = 10) {
    data::TNotaLista n;
    n.loja_nome = QString::fromUtf8(loja);
    n.xml_status = QString::fromUtf8(status);
    n.situacao = data::ClassificaSituacao(n.xml_status);
    n.xml_data = QDateTime(QDate(2026, 3, dia), QTime(8, 0));
    n.cod_entrada = codEntrada;
    n.xml_valor = valor;
    n.xml_numero = QString::number(100 + dia);
    n.chnfe = QStringLiteral("K%1").arg(dia, 2, 10, QLatin1Char('0'));
    return n;
}

std::shared_ptr<app::ResumoNotas> resumo(std::vector<data::TNotaLista> notas) {
    return std::make_shared<app::ResumoNotas>(
        app::ResumeNotas(std::move(notas), QDate(2026, 3, 1), QDate(2026, 3, 31)));
}

// Rows of a page as "STORE: key key ...", stores in view order.
QStringList linhas(const VisaoNotas& v) {
    QStringList r;
    // Without a parent, rowCount counts the stores; with a store's index it counts that store's
    // notes. The indexes must come from the view itself, since its rows differ from the model's.
    for (int g = 0; g < v.rowCount(); ++g) {
        const QModelIndex grupo = v.index(g, 0);
        QStringList chaves;
        for (int i = 0; i < v.rowCount(grupo); ++i)
            chaves << v.index(i, ModeloNotas::Chave, grupo).data().toString();
        // The store's own text already carries its count, so a line reads "LOJA A (3): K09 K04
        // K02".
        r << grupo.data().toString() + QStringLiteral(": ") + chaves.join(QLatin1Char(' '));
    }
    return r;
}

struct ModeloNotasTeste : ::testing::Test {
    // Declared first because the views and testers are built on it: members are destroyed in
    // reverse order, so the model outlives them.
    ModeloNotas modelo;
    VisaoNotas pendentes{VisaoNotas::Pagina::Pendentes, modelo};
    VisaoNotas lancadas{VisaoNotas::Pagina::Lancadas, modelo};
    // The testers check every signal and index of the model and both views from the first reset on.
    QAbstractItemModelTester t1{&modelo, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester t2{&pendentes, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester t3{&lancadas, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(ModeloNotasTeste, PaginasAgrupadasPorLojaDataMaisRecentePrimeiro) {
    modelo.Define(resumo({
        nota("LOJA B", "Disponível", 3),
        nota("LOJA A", "Aguardando", 2),
        nota("LOJA A", "Disponível", 9),
        nota("LOJA B", "Disponível", 5, 41), // posted: only on the other page
        nota("LOJA C", "Disponível", 7, 42),
        nota("LOJA A", "Indisponível", 4),
    }));
    // The model holds stores A, B and C, though each page shows only two of them.
    EXPECT_EQ(modelo.Grupos(), 3);
    // The count in a title covers only the page's own rows: LOJA B has two notes but shows (1) on
    // each page.
    EXPECT_EQ(linhas(pendentes),
              (QStringList{QStringLiteral("LOJA A (3): K09 K04 K02"), QStringLiteral("LOJA B (1): K03")}));
    EXPECT_EQ(linhas(lancadas),
              (QStringList{QStringLiteral("LOJA B (1): K05"), QStringLiteral("LOJA C (1): K07")}));
    EXPECT_EQ(pendentes.Notas(), 4);
    EXPECT_EQ(lancadas.Notas(), 2);

    // Another column and order: the stores keep their name order.
    pendentes.sort(ModeloNotas::Data, Qt::AscendingOrder);
    EXPECT_EQ(linhas(pendentes).first(), QStringLiteral("LOJA A (3): K02 K04 K09"));
    pendentes.sort(ModeloNotas::Numero, Qt::DescendingOrder);
    // Descending order turns only the notes round; LOJA A still comes before LOJA B.
    EXPECT_EQ(linhas(pendentes),
              (QStringList{QStringLiteral("LOJA A (3): K09 K04 K02"), QStringLiteral("LOJA B (1): K03")}));

    // A new read replaces everything; an empty period leaves both pages empty.
    modelo.Define(resumo({}));
    EXPECT_EQ(pendentes.rowCount(), 0);
    EXPECT_EQ(lancadas.rowCount(), 0);
}

TEST_F(ModeloNotasTeste, SituacaoComoPapelEColunas) {
    const struct {
        const char* status;
        app::SituacaoXml situacao;
    } casos[] = {
        {"Disponível", app::SituacaoXml::Disponivel},     {"DISPONÍVEL", app::SituacaoXml::Disponivel},
        {"disponível", app::SituacaoXml::Disponivel},     {"Aguardando", app::SituacaoXml::Aguardando},
        {"Indisponível", app::SituacaoXml::Indisponivel}, {"", app::SituacaoXml::Indisponivel},
    };
    std::vector<data::TNotaLista> notas;
    // The day is the position plus one, so each note gets its own date and key.
    for (const auto& c : casos)
        notas.push_back(nota("LOJA", c.status, int(notas.size()) + 1));
    notas.front().xml_valor = 1234.5;
    notas.front().nsu = 77;
    modelo.Define(resumo(notas));
    // All notes share one store, hence the single group at row 0. The model itself keeps the input
    // order, oldest first here, so row i matches casos[i].
    const QModelIndex grupo = modelo.index(0, 0);
    EXPECT_TRUE(grupo.data(ModeloNotas::PapelGrupo).toBool());
    // A store row has no note position, so it answers -1 and has no situation.
    EXPECT_EQ(grupo.data(ModeloNotas::PapelLinha).toInt(), -1);
    EXPECT_FALSE(grupo.data(ModeloNotas::PapelSituacao).isValid());
    for (int i = 0; i < int(std::size(casos)); ++i) {
        // The status reads the same on every column of the row.
        for (const int coluna : {int(ModeloNotas::Data), int(ModeloNotas::ArquivoXml)})
            EXPECT_EQ(modelo.index(i, coluna, grupo).data(ModeloNotas::PapelSituacao).toInt(),
                      int(casos[i].situacao))
                << casos[i].status;
        // Compares addresses: Nota points into the summary held by the model and does not return a
        // copy.
        EXPECT_EQ(modelo.Nota(modelo.index(i, 0, grupo)), &modelo.Resumo().notas[size_t(i)]);
    }
    const QModelIndex primeira = modelo.index(0, 0, grupo);
    EXPECT_EQ(primeira.siblingAtColumn(ModeloNotas::Data).data().toString(),
              QStringLiteral("01/03/2026 08:00:00"));
    EXPECT_EQ(primeira.siblingAtColumn(ModeloNotas::Valor).data().toString(), QStringLiteral("R$1.234,50"));
    EXPECT_EQ(primeira.siblingAtColumn(ModeloNotas::Nsu).data().toLongLong(), 77);
    EXPECT_FALSE(primeira.siblingAtColumn(ModeloNotas::Entrada).data().isValid()); // not posted: blank
    EXPECT_EQ(modelo.headerData(ModeloNotas::ArquivoXml, Qt::Horizontal).toString(),
              QStringLiteral(" Arquivo XML "));
    // A store row yields null, so callers have to test the pointer before using it.
    EXPECT_EQ(modelo.Nota(grupo), nullptr);
}
