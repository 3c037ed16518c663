// The SQL Server texts against golden files: tests/fixtures/sql/<name>.sql holds each text byte for byte
// (no final newline). A named pair is stored as written, with its %1.. placeholders; a fragment as the
// dialect renders it for the sample arguments below. TARVIX_ATUALIZA_SQL=1 rewrites the files from the code;
// review the diff before committing it.
#include "data/database.h"
#include "data/dialect.h"
#include "data/manutencao.h"
#include "data/pares_sql.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <set>

using namespace tarvix;
using namespace tarvix::data;

namespace {

struct TextoSql {
    QString nome;
    QString sql;
};

QString pastaSql() {
    return teste::Dado(QStringLiteral("sql"));
}

// Every SQL Server text with a golden file: the named pairs, then the fragments.
std::vector<TextoSql> textosSqlServer() {
    const Dialect& s = DialectPara(Driver::SQLServer);
    std::vector<TextoSql> r;
    for (const SqlPar* p : ParesSql())
        r.push_back({QString::fromLatin1(p->nome), s.escolhe(*p)});
    // A connection that is only defined: the SQL Server fragments never reach the server.
    ParametrosConexao param;
    param.driver = Driver::SQLServer;
    param.banco = QStringLiteral("Loja1");
    Database db;
    db.define(param);
    const QStringList chaves{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const std::vector<TextoSql> fragmentos = {
        {QStringLiteral("fragmento_top"),
         QStringLiteral("SELECT ") + s.top(8) + QStringLiteral("X") + s.limite(8)},
        {QStringLiteral("fragmento_agora"), s.agora()},
        {QStringLiteral("fragmento_ultimo_id"), s.sqlUltimoId()},
        {QStringLiteral("fragmento_nome_qualificado"),
         s.nomeQualificado(QStringLiteral("Loja2"), QStringLiteral("entrada_estoque"))},
        {QStringLiteral("fragmento_catalogo"), s.catalogo(db, QStringLiteral("Loja2"))},
        {QStringLiteral("fragmento_lista_em"), s.listaEm(chaves).at(0).filtro},
        {QStringLiteral("fragmento_coluna_identidade"), s.colunaIdentidade()},
        {QStringLiteral("fragmento_tipo_texto"), s.tipoTexto(20)},
        {QStringLiteral("fragmento_tipo_xml"), s.tipoXml()},
        {QStringLiteral("fragmento_cria_tabela"),
         s.criaTabelaSeAusente(QStringLiteral("LOJA"),
                               QStringLiteral("(COD_LOJA INT NOT NULL PRIMARY KEY)"))},
        {QStringLiteral("fragmento_cria_indice"),
         s.criaIndiceSeAusente(false, QStringLiteral("IX_PRODUTO_BARRAS"), QStringLiteral("PRODUTO"),
                               QStringLiteral("(CODIGO_BARRAS)"))},
        {QStringLiteral("fragmento_cria_indice_unico"),
         s.criaIndiceSeAusente(true, QStringLiteral("UK_ITEMS_ENTRADA_ITEM"), QStringLiteral("ITEMS_ENTRADA"),
                               QStringLiteral("(COD_ITEM_ENTRADA, COD_ENTRADA)"))},
        {QStringLiteral("fragmento_traduz_ddl"), s.traduzDDL(ColunasProdEntNfe)},
    };
    r.insert(r.end(), fragmentos.begin(), fragmentos.end());
    return r;
}

// Empty when equal; otherwise where they part.
std::string diferenca(const QByteArray& esperado, const QByteArray& obtido) {
    if (esperado == obtido) return {};
    const QList<QByteArray> e = esperado.split('\n'), o = obtido.split('\n');
    for (qsizetype i = 0; i < std::max(e.size(), o.size()); ++i) {
        const QByteArray le = i < e.size() ? e[i] : QByteArray("<fim do arquivo>");
        const QByteArray lo = i < o.size() ? o[i] : QByteArray("<fim do texto>");
        if (le == lo) continue;
        qsizetype c = 0;
        while (c < le.size() && c < lo.size() && le[c] == lo[c])
            ++c;
        return QStringLiteral("primeira diferença na linha %1, coluna %2\n  arquivo: %3\n  código:  %4")
            .arg(i + 1)
            .arg(c + 1)
            .arg(QString::fromUtf8(le), QString::fromUtf8(lo))
            .toStdString();
    }
    return "diferem só no fim (espaços ou quebra de linha final)";
}

} // namespace

TEST(SqlServerDourado, CadaTextoIgualAoSeuArquivo) {
    const bool atualiza = qEnvironmentVariable("TARVIX_ATUALIZA_SQL") == QLatin1String("1");
    std::set<QString> nomes;
    for (const TextoSql& t : textosSqlServer()) {
        SCOPED_TRACE(t.nome.toStdString());
        EXPECT_TRUE(nomes.insert(t.nome).second) << "nome repetido";
        EXPECT_FALSE(t.sql.isEmpty() && !t.nome.startsWith(QLatin1String("fragmento_")))
            << "par sem texto de SQL Server";
        const QString caminho = pastaSql() + QLatin1Char('/') + t.nome + QStringLiteral(".sql");
        if (atualiza) {
            QFile f(caminho);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(t.sql.toUtf8());
            continue;
        }
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "sem arquivo " << caminho.toStdString();
        const std::string d = diferenca(f.readAll(), t.sql.toUtf8());
        EXPECT_TRUE(d.empty()) << caminho.toStdString() << ": " << d;
    }
    // A file no text claims is a statement that went away.
    const QStringList arquivos = QDir(pastaSql()).entryList({QStringLiteral("*.sql")}, QDir::Files);
    for (const QString& a : arquivos)
        EXPECT_TRUE(nomes.count(a.chopped(4))) << "arquivo sem texto: " << a.toStdString();
}

TEST(SqlServerDourado, DiferencaApontaALinha) {
    EXPECT_EQ(diferenca("select\nfrom x", "select\nfrom x"), "");
    EXPECT_EQ(diferenca("select\nfrom x\nwhere", "select\nfrom y\nwhere"),
              "primeira diferença na linha 2, coluna 6\n  arquivo: from x\n  código:  from y");
    EXPECT_EQ(diferenca("a\nb", "a"),
              "primeira diferença na linha 2, coluna 1\n  arquivo: b\n  código:  <fim do texto>");
}

TEST(Dialect, ParesTemOsMesmosArgumentos) {
    // A placeholder used on one side only would leave "%n" in the other database's statement.
    static const QRegularExpression marcador(QStringLiteral(R"(%(\d))"));
    auto marcadores = [](const QString& s) {
        QSet<QString> r;
        for (auto it = marcador.globalMatch(s); it.hasNext();)
            r.insert(it.next().captured(1));
        return r;
    };
    for (const SqlPar* p : ParesSql()) {
        if (p->sqlite.isEmpty()) continue;
        EXPECT_EQ(marcadores(p->sqlServer), marcadores(p->sqlite)) << p->nome;
    }
}

TEST(Dialect, ListaLongaDividida) {
    QStringList chaves;
    for (int i = 0; i < 1201; ++i)
        chaves << QString::number(i);
    // SQL Server: at most 500 markers per statement (it takes 2100 values), every value once, in order.
    const std::vector<ListaLigada> partes = DialectPara(Driver::SQLServer).listaEm(chaves);
    ASSERT_EQ(partes.size(), 3u);
    QVariantList todos;
    for (const ListaLigada& p : partes) {
        EXPECT_EQ(p.filtro.count(QLatin1Char('?')), p.valores.size());
        EXPECT_TRUE(p.filtro.startsWith(QLatin1Char('(')) && p.filtro.endsWith(QLatin1Char(')')));
        todos += p.valores;
    }
    EXPECT_EQ(partes[2].valores.size(), 201);
    ASSERT_EQ(todos.size(), chaves.size());
    EXPECT_EQ(todos.last().toString(), QStringLiteral("1200"));
    // SQLite: the whole list as one JSON value.
    const std::vector<ListaLigada> uma = DialectPara(Driver::SQLite).listaEm(chaves);
    ASSERT_EQ(uma.size(), 1u);
    ASSERT_EQ(uma[0].valores.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(uma[0].valores[0].toString().toUtf8()).array().size(), 1201);
    for (Driver d : {Driver::SQLServer, Driver::SQLite})
        EXPECT_TRUE(DialectPara(d).listaEm({}).empty());
}
