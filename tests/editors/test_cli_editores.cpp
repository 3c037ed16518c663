/*
 * Runs the built tarvix program as a child process and checks its exit status, its two output
 * streams and the links left in the database. Each test starts from a fresh fixture with the same
 * five products, and roda() points the program at that installation's folder. The cases of a table
 * run one after another on one database, so in the "fator" test each case starts from what the
 * previous ones stored. Across the commands, status 0 means done, 1 a refused request and 2 that
 * something was not found or remains open.
 */
#include "instalacao_teste.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tarvix;

namespace {

// Expected values are written as UTF-8 literals, so accented text must be decoded as UTF-8 before
// it is compared.
QStringList Lista(const std::vector<const char*>& textos) {
    QStringList r;
    for (const char* t : textos)
        r << QString::fromUtf8(t);
    return r;
}

struct Execucao {
    // Stays -1 if the program does not start, crashes or runs out of time, which matches none of
    // the statuses the tests expect.
    int status = -1;
    QString saida;
    QString erro;
};

// "produtos" and "fator" as a user runs them, on the installation of the entry tests.
struct LinhaDeComando : ::testing::Test {
    teste::Instalacao inst;

    void SetUp() override {
        // The data is chosen for the searches: two coffees differ in case and accents, code order
        // differs from description order, and product 9 is inactive. The purchase factors differ
        // too, so a printed factor shows which product it came from.
        inst.db().executa(QStringLiteral(R"(
            INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA,
                                 FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA)
            VALUES (1, 100, '7891000001000', 'ARROZ TIPO 1', 'T', 'UN', 'FD', 10, 0, 0),
                   (1, 125, '7891000001255', 'Café Torrado 500g', 'T', 'UN', 'CX', 12, 0, 0),
                   (1, 7, '7890000000007', 'BISCOITO MAISENA', 'T', 'UN', 'CX', 24, 0, 0),
                   (1, 300, '7891000003000', 'CAFÉ SOLÚVEL', 'T', 'UN', 'CX', 6, 0, 0),
                   (1, 9, '7891000000099', 'AÇÚCAR CRISTAL', 'F', 'UN', 'FD', 10, 0, 0))"));
    }

    // The subcommand goes first and the folder of the test installation next, so the case's own
    // arguments come last, as a user would add them.
    Execucao roda(const QString& comando, const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(TARVIX_BIN_DIR "/tarvix"),
                QStringList{comando, QStringLiteral("--pasta"), inst.programa.caminho()} + args);
        Execucao r;
        // waitForFinished() gives up after 60 seconds, so a hanging program fails the test instead
        // of blocking it. The exit code has a meaning only after a normal exit.
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit) r.status = p.exitCode();
        r.saida = QString::fromUtf8(p.readAllStandardOutput());
        r.erro = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // The product codes of the listed rows.
    static QStringList codigos(const QString& saida) {
        // The loop starts at 1 to skip the heading row. Output that is empty or has only the
        // heading gives an empty list, as the error cases expect.
        QStringList r;
        const QStringList linhas = saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < linhas.size(); ++i)
            r << linhas[i].section(QLatin1Char('\t'), 0, 0);
        return r;
    }
};

} // namespace

// Without --qualquer-parte the text only picks the starting row and the list runs on to the end of
// the ordering: 125 lists 125 and 300 by code, while cafe lists 300 and 125 by description,
// ignoring case and accents. The missing code 123 starts at the next one, 125, and adds a notice
// although the status stays 0. With --qualquer-parte only matching rows remain, and none at all
// gives status 2.
TEST_F(LinhaDeComando, ProdutosNaOrdemDaBusca) {
    struct Caso {
        QStringList args;
        int status;
        std::vector<const char*> codigos;
        const char* aviso; // on standard error
    } casos[] = {
        {{QStringLiteral("125")}, 0, {"125", "300"}, ""},
        {{QStringLiteral("123")}, 0, {"125", "300"}, "Nenhum produto com \"123\""},
        {{QStringLiteral("7891000001255"), QStringLiteral("--linhas"), QStringLiteral("1")}, 0, {"125"}, ""},
        {{QStringLiteral("cafe")}, 0, {"300", "125"}, ""},
        {{QStringLiteral("")}, 0, {"100", "7", "300", "125"}, ""},
        {{QStringLiteral("--qualquer-parte"), QStringLiteral("TORRADO")}, 0, {"125"}, ""},
        {{QStringLiteral("--qualquer-parte"), QStringLiteral("xyz")}, 2, {}, "Nenhum produto encontrado."},
        {{QStringLiteral("--inativos"), QStringLiteral("açu")}, 0, {"9", "100", "7", "300", "125"}, ""},
        {{}, 1, {}, "Informe um TEXTO"},
        {{QStringLiteral("a"), QStringLiteral("b")}, 1, {}, "Informe um TEXTO"},
        {{QStringLiteral("--linhas"), QStringLiteral("0"), QStringLiteral("a")}, 1, {}, "Informe um TEXTO"},
        {{QStringLiteral("--modo"), QStringLiteral("a")}, 1, {}, "Opção desconhecida: --modo"},
    };
    for (const Caso& c : casos) {
        const Execucao r = roda(QStringLiteral("produtos"), c.args);
        const std::string nome = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.status, c.status) << nome << '\n' << r.erro.toStdString();
        EXPECT_EQ(codigos(r.saida), Lista(c.codigos)) << nome;
        EXPECT_TRUE(r.erro.contains(QString::fromUtf8(c.aviso))) << nome << '\n' << r.erro.toStdString();
        // The contains() check above passes for any output when no notice is expected, so these
        // cases must also leave standard error empty.
        if (*c.aviso == 0) {
            EXPECT_TRUE(r.erro.isEmpty()) << nome << '\n' << r.erro.toStdString();
        }
    }
    // Pins the exact columns, the tabs between them and the factor with a decimal comma and four
    // places. Only the start is compared because the two coffees follow in description order.
    const Execucao linha = roda(QStringLiteral("produtos"), {QStringLiteral("BISC")});
    EXPECT_TRUE(
        linha.saida.startsWith(QStringLiteral("Código\tCódigo Barras\tDescrição\tUN\tCompra\tFator\tAtivo\n"
                                              "7\t7890000000007\tBISCOITO MAISENA\tUN\tCX\t24,0000\tT\n")))
        << linha.saida.toStdString();
    const Execucao ajuda = roda(QStringLiteral("produtos"), {QStringLiteral("--help")});
    EXPECT_EQ(ajuda.status, 0);
    EXPECT_TRUE(ajuda.saida.startsWith(QStringLiteral("Uso: tarvix produtos")));
}

// A link is created with its product, then changed without naming it, cleared and finally left
// alone by a run of refused requests. Inserting or moving a case changes the starting point of
// those after it, so the expected links would have to follow.
TEST_F(LinhaDeComando, FatorGravaNoVinculoDoFornecedor) {
    // Typed with punctuation here and echoed that way in the messages, but the stored link holds
    // the digits only: 44555666000181.
    const QString forn = QStringLiteral("44.555.666/0001-81");
    auto args = [&](const QString& codigo, QStringList resto) {
        return QStringList{QStringLiteral("--fornecedor"), forn, QStringLiteral("--codigo"), codigo} + resto;
    };
    // Holds the name of the option, not the unit CX that many cases pass right after it.
    const QString cx = QStringLiteral("--unidade");
    const QString f = QStringLiteral("--fator");
    const QString p = QStringLiteral("--produto");
    struct Caso {
        QStringList args;
        int status;
        const char* mensagem;              // standard output on success, standard error otherwise
        // One text per link: item code, supplier, product, unit and factor. Unit and factor read
        // "nulo" once --do-produto has cleared them, which makes the product's own values apply:
        // CX and 12 for product 125.
        std::vector<const char*> vinculos; // afterwards
    } casos[] = {
        {args(QStringLiteral("F-1"), {cx, QStringLiteral("CX"), f, QStringLiteral("12")}),
         1,
         "informe o produto com --produto",
         {}},
        {args(QStringLiteral("F-1"),
              {p, QStringLiteral("125"), cx, QStringLiteral("fd"), f, QStringLiteral("0,5")}),
         0,
         "Dados atualizados com sucesso!\n44.555.666/0001-81 / F-1 -> produto 125 (Café Torrado 500g): "
         "unidade FD, "
         "fator 0,5000",
         {"F-1|44555666000181|125|FD|0.5"}},
        {args(QStringLiteral("F-1"),
              {p, QStringLiteral("7"), cx, QStringLiteral("CX"), f, QStringLiteral("2")}),
         1,
         "é do produto 125, não do 7",
         {"F-1|44555666000181|125|FD|0.5"}},
        {args(QStringLiteral("F-1"), {cx, QStringLiteral("CX"), f, QStringLiteral("12.5")}),
         0,
         "unidade CX, fator 12,5000",
         {"F-1|44555666000181|125|CX|12.5"}},
        {args(QStringLiteral("F-1"), {QStringLiteral("--do-produto")}),
         0,
         "unidade e fator do produto, CX e 12,0000",
         {"F-1|44555666000181|125|nulo|nulo"}},
        {args(QStringLiteral("F-2"), {QStringLiteral("--do-produto")}),
         2,
         "Não há vínculo de 44.555.666/0001-81 / F-2",
         {"F-1|44555666000181|125|nulo|nulo"}},
        {args(QStringLiteral("F-1"), {cx, QStringLiteral("CXA"), f, QStringLiteral("2")}),
         1,
         "Informe --unidade com 1 ou 2 caracteres.",
         {"F-1|44555666000181|125|nulo|nulo"}},
        {args(QStringLiteral("F-1"), {cx, QStringLiteral("CX"), f, QStringLiteral("0")}),
         1,
         "Informe o valor do fator de conversão!",
         {"F-1|44555666000181|125|nulo|nulo"}},
        {args(QStringLiteral("F-1"), {cx, QStringLiteral("CX"), f, QStringLiteral("doze")}),
         1,
         "Informe o valor do fator de conversão!",
         {"F-1|44555666000181|125|nulo|nulo"}},
        {args(QStringLiteral("F-1"), {QStringLiteral("--do-produto"), f, QStringLiteral("2")}),
         1,
         "--do-produto não se combina",
         {"F-1|44555666000181|125|nulo|nulo"}},
        {args(QStringLiteral("F-3"),
              {p, QStringLiteral("999"), cx, QStringLiteral("CX"), f, QStringLiteral("2")}),
         1,
         "Produto 999 não encontrado.",
         {"F-1|44555666000181|125|nulo|nulo"}},
        {{QStringLiteral("--fornecedor"), QStringLiteral("123"), QStringLiteral("--codigo"),
          QStringLiteral("F-1"), cx, QStringLiteral("CX"), f, QStringLiteral("2")},
         1,
         "Informe --fornecedor (CNPJ ou CPF) e --codigo.",
         {"F-1|44555666000181|125|nulo|nulo"}},
    };
    // Looking at the links after refused cases too proves that an error leaves the stored row
    // untouched. For example, naming product 7 for F-1 is rejected and the link still reads 125,
    // FD and 0.5. Both "0,5" and "12.5" are accepted as factors, and "fd" is stored in upper case.
    for (const Caso& c : casos) {
        const Execucao r = roda(QStringLiteral("fator"), c.args);
        const std::string nome = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.status, c.status) << nome << '\n' << r.erro.toStdString();
        // Success messages go to standard output and refusals to standard error, so the status
        // decides which stream has to hold the text.
        EXPECT_TRUE((c.status == 0 ? r.saida : r.erro).contains(QString::fromUtf8(c.mensagem)))
            << nome << '\n'
            << r.saida.toStdString() << r.erro.toStdString();
        EXPECT_EQ(inst.vinculos(), Lista(c.vinculos)) << nome;
    }
    const Execucao ajuda = roda(QStringLiteral("fator"), {QStringLiteral("-h")});
    EXPECT_EQ(ajuda.status, 0);
    EXPECT_TRUE(ajuda.saida.startsWith(QStringLiteral("Uso: tarvix fator")));
}

TEST_F(LinhaDeComando, SugestoesDeUmaNotaEAceiteAcimaDaConfianca) {
    teste::ItemTeste cafe;
    // "SEM GTIN" gives the item no barcode to be found by, which leaves the description as the way
    // to a product.
    cafe.ean = QStringLiteral("SEM GTIN");
    cafe.codigo = QStringLiteral("F-1");
    cafe.descricao = QStringLiteral("CAFE TORRADO 500 G");
    teste::ItemTeste biscoito;
    biscoito.ean = QStringLiteral("SEM GTIN");
    biscoito.codigo = QStringLiteral("F-2");
    biscoito.descricao = QStringLiteral("BISCOITO MAIZENA PACOTE 200G");
    teste::ItemTeste arroz; // found by its barcode: no suggestions wanted
    arroz.ean = QStringLiteral("7891000001000");
    const QString arquivo = inst.programa.caminho() + QStringLiteral("/nota60.xml");
    {
        // The block closes the file, and so flushes it, before the program opens it by name.
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inst.nota(60, {cafe, biscoito, arroz}).TextoXml.toUtf8());
    }

    const Execucao texto = roda(QStringLiteral("sugestoes"), {arquivo});
    EXPECT_EQ(texto.status, 0) << texto.erro.toStdString();
    // The names count as fully alike although they differ in case, in the accent and in the blank
    // before the G. Even so the confidence is 0,80 and not 1.
    EXPECT_TRUE(
        texto.saida.startsWith(QStringLiteral("Item 1 (F-1) CAFE TORRADO 500 G\n  1. 125 Café Torrado 500g, "
                                              "fator 12,0000, confiança 0,80: descrição 100 % parecida\n")))
        << texto.saida.toStdString();

    const Execucao json = roda(QStringLiteral("sugestoes"), {QStringLiteral("--json"), arquivo});
    EXPECT_EQ(json.status, 0) << json.erro.toStdString();
    const QJsonArray itens =
        QJsonDocument::fromJson(json.saida.toUtf8()).object()[QStringLiteral("itens")].toArray();
    // The rice is left out, since its barcode already leads to product 100.
    ASSERT_EQ(itens.size(), 2);
    // Items are numbered from 1 as on the invoice, while the array index starts at 0.
    EXPECT_EQ(itens[0][QStringLiteral("item")].toInt(), 1);
    EXPECT_EQ(itens[0][QStringLiteral("codigo")].toString(), QStringLiteral("F-1"));
    EXPECT_EQ(itens[0][QStringLiteral("descricao")].toString(), QStringLiteral("CAFE TORRADO 500 G"));
    const QJsonObject primeira = itens[0][QStringLiteral("sugestoes")].toArray()[0].toObject();
    EXPECT_EQ(primeira[QStringLiteral("produto")].toInt(), 125);
    EXPECT_EQ(primeira[QStringLiteral("descricao")].toString(), QStringLiteral("Café Torrado 500g"));
    EXPECT_DOUBLE_EQ(primeira[QStringLiteral("fator")].toDouble(), 12);
    EXPECT_DOUBLE_EQ(primeira[QStringLiteral("confianca")].toDouble(), 0.8);
    EXPECT_EQ(primeira[QStringLiteral("motivo")].toString(), QStringLiteral("descrição 100 % parecida"));
    // The field appears only in a run with --aceitar. Listing suggestions alone must not write any
    // link either.
    EXPECT_FALSE(itens[0].toObject().contains(QStringLiteral("vinculado")));
    EXPECT_TRUE(inst.vinculos().isEmpty());

    // Only the coffee is that sure: it is linked, the biscuit stays for the user.
    const Execucao aceite =
        roda(QStringLiteral("sugestoes"),
             {QStringLiteral("--json"), QStringLiteral("--aceitar"), QStringLiteral("0,75"), arquivo});
    // The run did link an item, yet it ends with 2 because the other one still has no product.
    EXPECT_EQ(aceite.status, 2) << aceite.erro.toStdString();
    const QJsonArray aceitos =
        QJsonDocument::fromJson(aceite.saida.toUtf8()).object()[QStringLiteral("itens")].toArray();
    ASSERT_EQ(aceitos.size(), 2);
    EXPECT_TRUE(aceitos[0][QStringLiteral("vinculado")].toBool());
    EXPECT_FALSE(aceitos[1][QStringLiteral("vinculado")].toBool());
    // The suggested 0.8 reaches the limit of 0,75. An accepted suggestion stores no unit or factor
    // of its own, so those of the product stay in force.
    EXPECT_EQ(inst.vinculos(), QStringList{QStringLiteral("F-1|44555666000181|125|nulo|nulo")});
    const Execucao depois = roda(QStringLiteral("sugestoes"), {QStringLiteral("--json"), arquivo});
    // The coffee is now found through its new link, which leaves the biscuit as the only item with
    // suggestions.
    EXPECT_EQ(
        QJsonDocument::fromJson(depois.saida.toUtf8()).object()[QStringLiteral("itens")].toArray().size(), 1);

    struct Caso {
        QStringList args;
        const char* erro;
    } erros[] = {
        {{QStringLiteral("--aceitar"), QStringLiteral("2"), arquivo}, "Confiança inválida: 2"},
        {{QStringLiteral("--aceitar"), QStringLiteral("muito"), arquivo}, "Confiança inválida: muito"},
        {{}, "Informe um arquivo XML ou uma chave de acesso."},
        {{QStringLiteral("nada.xml")}, "nada.xml: arquivo não encontrado e não é uma chave de acesso."},
    };
    // A limit of 2 is a number but out of range, so it is refused just like a word. An argument
    // that names no existing file is tried as an access key before the program gives up.
    for (const Caso& c : erros) {
        const Execucao r = roda(QStringLiteral("sugestoes"), c.args);
        EXPECT_EQ(r.status, 1) << c.erro;
        EXPECT_TRUE(r.erro.contains(QString::fromUtf8(c.erro))) << r.erro.toStdString();
    }
}
