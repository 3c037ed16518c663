/*
 * Follows the database settings from VortaCon.ini to usable connection parameters. LeConfigConexao
 * reads the file, StringConexaoAdm turns it into a connection string, TrocaCatalogo puts another
 * database in that string, and ParametrosDaString parses it back with the installation's folder at
 * hand. Most checks compare the two ends of that path, so a value must survive both the writing
 * and the parsing. The last test covers the separate conversion to the FireDAC format.
 */
#include "common/erro.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tarvix;
using namespace tarvix::data;

TEST(ConexaoAdm, SqliteDaPastaDoPrograma) {
    teste::PastaPrograma pasta;
    pasta.escreve(
        QStringLiteral("VortaCon.ini"),
        "[CONEXAO]\nDriver=SQLite\nServidor=dados\nBanco=VortaLoja01\nMultiLoja=1\nUsuario=caixa\n");
    const ConfigConexao c = LeConfigConexao(pasta.caminho());
    EXPECT_EQ(c.driver, Driver::SQLite);
    EXPECT_EQ(c.servidor, pasta.caminho() + QStringLiteral("dados"));
    EXPECT_EQ(GetMultiLoja(pasta.caminho()), 1);
    const QString str = StringConexaoAdm(pasta.caminho());
    EXPECT_EQ(ValorStringConexao(str, QStringLiteral("initial catalog")), QStringLiteral("VortaLoja01"));
    // Goes the whole way round with another catalog: the driver and server must come through
    // unchanged while VortaLoja01 gives way to BancoVortaNFE. The SQLite file is then the server
    // folder plus the database name and ".db".
    const ParametrosConexao p = ParametrosDaString(TrocaCatalogo(str, BancoNFe), pasta.caminho());
    EXPECT_EQ(p.driver, Driver::SQLite);
    EXPECT_EQ(p.banco, QStringLiteral("BancoVortaNFE"));
    EXPECT_EQ(p.arquivoSqlite(), pasta.caminho() + QStringLiteral("dados/BancoVortaNFE.db"));
}

// On SQLite the server is a folder: a relative one lies in the folder of VortaCon.ini (wherever that
// folder was copied to), an absolute one stays as written.
TEST(ConexaoAdm, ServidorSqliteRelativoAPastaDaInstalacao) {
    QTemporaryDir instalacao;
    // QTemporaryDir gives its path without a final slash. The expected values for "." and "" have
    // none either, so the loader must normalise the path and not just join the parts.
    const QString pasta = instalacao.path() + QLatin1Char('/');
    const struct {
        const char* servidor;
        QString esperado;
    } casos[] = {{"dados", pasta + QStringLiteral("dados")},
                 {".", instalacao.path()},
                 {"", instalacao.path()},
                 {"bancos/../dados", pasta + QStringLiteral("dados")},
                 {"/srv/tarvix/dados", QStringLiteral("/srv/tarvix/dados")}};
    for (const auto& c : casos) {
        QFile f(pasta + QStringLiteral("VortaCon.ini"));
        // Truncate matters because every case rewrites the same file; leftovers of a longer
        // earlier case could otherwise remain after the new text.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[CONEXAO]\nDriver=SQLite\nServidor=") + c.servidor + "\nBanco=Loja\n");
        // Closing flushes the text to disk before LeConfigConexao opens the file by itself.
        f.close();
        EXPECT_EQ(LeConfigConexao(pasta).servidor, c.esperado) << c.servidor;
    }
}

// Two separate failures: first no VortaCon.ini at all, then one that names a driver but no Banco.
// Both must throw Erro instead of giving a half-filled configuration.
TEST(ConexaoAdm, SemArquivoOuSemBancoEErroClaro) {
    teste::PastaPrograma pasta;
    EXPECT_THROW(LeConfigConexao(pasta.caminho()), common::Erro);
    pasta.escreve(QStringLiteral("VortaCon.ini"), "[CONEXAO]\nDriver=SQLite\n");
    EXPECT_THROW(LeConfigConexao(pasta.caminho()), common::Erro);
}

TEST(ConexaoAdm, SenhaDoAmbienteOuDeArquivoProtegido) {
    teste::PastaPrograma pasta;
    pasta.escreve(QStringLiteral("VortaCon.ini"),
                  "[CONEXAO]\nDriver=SQLServer\nServidor=srv\\SQL,1433\nBanco=Loja1\n"
                  "Usuario=sa\nSenhaArquivo=senha.txt\n");
    pasta.escreve(QStringLiteral("senha.txt"), "p;w\"d\n");
    // A value already set in the environment would win over the file and hide what the next checks
    // are about.
    qunsetenv("TARVIX_SENHA_BANCO");
    QFile f(pasta.arquivo(QStringLiteral("senha.txt")));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_THROW(StringConexaoAdm(pasta.caminho()), common::Erro); // others can read it
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const ParametrosConexao p = ParametrosDaString(StringConexaoAdm(pasta.caminho()), pasta.caminho());
    EXPECT_EQ(p.driver, Driver::SQLServer);
    // The line end of the password file is dropped, while the semicolon and the quote inside the
    // password must survive being written into a string that uses those very characters as syntax.
    EXPECT_EQ(p.senha, QStringLiteral("p;w\"d"));
    EXPECT_EQ(p.usuario, QStringLiteral("sa"));
    EXPECT_EQ(p.servidor, QStringLiteral("srv\\SQL,1433"));
    // The file is still there and readable by now, so this shows that the environment takes
    // precedence.
    qputenv("TARVIX_SENHA_BANCO", "doambiente");
    EXPECT_EQ(ParametrosDaString(StringConexaoAdm(pasta.caminho()), pasta.caminho()).senha,
              QStringLiteral("doambiente"));
    // The variable belongs to the whole process, so leaving it set would reach the tests that run
    // later.
    qunsetenv("TARVIX_SENHA_BANCO");
    // The settings file never holds a password, and the catalog switch keeps the rest.
    const QString trocada =
        TrocaCatalogo(QStringLiteral("Provider=SQLOLEDB.1;Password=\"a;b\";Initial Catalog=X;"
                                     "Data Source=s"),
                      QStringLiteral("BancoVortaNFE"));
    // A semicolon inside quotes does not end the pair, and the quotes are not part of the value.
    EXPECT_EQ(ParametrosDaString(trocada, pasta.caminho()).senha, QStringLiteral("a;b"));
    EXPECT_EQ(ParametrosDaString(trocada, pasta.caminho()).banco, QStringLiteral("BancoVortaNFE"));
}

TEST(ConexaoAdm, StringParaFireDAC) {
    struct Caso {
        const char* ado;
        const char* firedac;
    };
    // The output has a fixed order whatever the order of the input, Provider and Persist Security
    // Info are dropped, and DriverID and MARS are constants. An empty input stays empty instead of
    // yielding a string of empty pairs.
    const Caso casos[] = {
        {"", ""},
        {"Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=Loja1;Data "
         "Source=SRV\\SQL;",
         "Database=Loja1;User_Name=sa;Password=pw;Server=SRV\\SQL;DriverID=MSSQL;MARS=Yes"},
        {"Data Source=S1;User ID=u;Initial Catalog=C;Password=p;",
         "Database=C;User_Name=u;Password=p;Server=S1;DriverID=MSSQL;MARS=Yes"},
        // The last pair without ";" comes out empty.
        {"Password=p;User ID=u;Initial Catalog=C;Data Source=S1",
         "Database=C;User_Name=u;Password=p;Server=;DriverID=MSSQL;MARS=Yes"},
        // A missing key takes the value of the string's first pair.
        {"Provider=SQLOLEDB.1;Initial Catalog=C;Data Source=S;",
         "Database=C;User_Name=SQLOLEDB.1;Password=SQLOLEDB.1;Server=S;DriverID=MSSQL;MARS=Yes"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(StringConexaoADOparaFireDAC(QString::fromUtf8(c.ado)), QString::fromUtf8(c.firedac))
            << c.ado;
}
