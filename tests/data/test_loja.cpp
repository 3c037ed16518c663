/*
 * Exercises the functions that read a store's settings, its identity row and the list of stores.
 * The first two tests write known values through SQL, read them back through LeConfiguracao or
 * LeLoja, then delete the row to see what a missing one gives. Every test builds its own
 * InstalacaoTeste, so the rows changed in one are not those the next one reads.
 */
#include "data/loja.h"

#include "data/database.h"
#include "support/instalacao_teste.h"

using namespace tarvix;
using namespace tarvix::data;

TEST(LojaDados, CadaOpcaoDaConfiguracaoVemDaSuaColuna) {
    teste::InstalacaoTeste inst(teste::DuasLojas());
    Database& db = inst.db();
    const struct {
        const char* coluna;
        // A pointer to member lets the same loop read whichever option belongs to the column, as
        // in LeConfiguracao(db).*c.opcao.
        bool ConfiguracaoLoja::*opcao;
    } casos[] = {
        {"ESTOQUE", &ConfiguracaoLoja::Deposito},
        {"CHK_REPLICA_FORN", &ConfiguracaoLoja::ReplicaFornecedor},
        {"CHK_PRIORIZA_VINCULO_ENTRADA", &ConfiguracaoLoja::PriorizaVinculo},
        {"ENT_CHK_EXIGIR_VINC", &ConfiguracaoLoja::ExigeVinculo},
        {"ENT_CHK_EXIGIR_CONF", &ConfiguracaoLoja::ExigeConferencia},
        {"ENT_CHK_EXIGIR_CONF_AUTORIZACAO", &ConfiguracaoLoja::ExigeAutorizacao},
        {"ENT_CHK_VINC_AUTOMATICO", &ConfiguracaoLoja::VinculoAutomatico},
    };
    QStringList todas;
    for (const auto& c : casos)
        todas << QString::fromLatin1(c.coluna) + QStringLiteral(" = 'F'");
    for (const auto& c : casos) {
        // Back to all off before each column, so the option left on by the previous round cannot
        // hide a reader that looks at the wrong column.
        db.executa(QStringLiteral("UPDATE CONFIGURACAO SET ") + todas.join(QStringLiteral(", ")));
        // Only "T" turns an option on.
        db.executa(QStringLiteral("UPDATE CONFIGURACAO SET %1 = 't'").arg(QLatin1String(c.coluna)));
        EXPECT_FALSE(LeConfiguracao(db).*c.opcao) << c.coluna;
        db.executa(QStringLiteral("UPDATE CONFIGURACAO SET %1 = 'T'").arg(QLatin1String(c.coluna)));
        const ConfiguracaoLoja lida = LeConfiguracao(db);
        // Compares addresses, so both loops must walk the array by reference. With ESTOQUE at 'T',
        // Deposito must be true and the other six false.
        for (const auto& outra : casos)
            EXPECT_EQ(lida.*outra.opcao, &outra == &c) << c.coluna << " / " << outra.coluna;
    }

    // A store without its row: every option off.
    db.executa(QStringLiteral("DELETE FROM CONFIGURACAO"));
    const ConfiguracaoLoja vazia = LeConfiguracao(db);
    for (const auto& c : casos)
        EXPECT_FALSE(vazia.*c.opcao) << c.coluna;
}

TEST(LojaDados, LinhaDaLojaComoEscrita) {
    teste::InstalacaoTeste inst(teste::DuasLojas());
    Database& db = inst.db();
    db.executa(QStringLiteral("UPDATE LOJA SET CNPJ = '11.222.333/0001-81', ULTIMO_NSU = 4200, "
                              "ULTIMA_CONSULTA_NSU = '2026-03-04 10:30:00'"));
    const LinhaLoja l = LeLoja(db);
    EXPECT_TRUE(l.lida);
    EXPECT_EQ(l.CNPJ, QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(l.NomeReduzido, QStringLiteral("LOJA TESTE"));
    EXPECT_EQ(l.UF, QStringLiteral("SP"));
    EXPECT_EQ(l.UltimoNsu, 4200);
    EXPECT_EQ(l.UltimaConsultaNsu, QDateTime(QDate(2026, 3, 4), QTime(10, 30)));

    db.executa(QStringLiteral("DELETE FROM LOJA"));
    // A missing row is not an error: lida tells it apart from a row whose fields happen to be
    // empty.
    const LinhaLoja vazia = LeLoja(db);
    EXPECT_FALSE(vazia.lida);
    EXPECT_TRUE(vazia.CNPJ.isEmpty());
    EXPECT_EQ(vazia.UltimoNsu, 0);
}

TEST(LojaDados, ListaDasLojasComUmaOuVarias) {
    for (const bool multi : {true, false}) {
        teste::OpcoesInstalacao o = teste::DuasLojas();
        o.multiLoja = multi;
        o.inicia = true;
        teste::InstalacaoTeste inst(o);
        const QStringList esperadas = multi ? QStringList{QStringLiteral("Loja1"), QStringLiteral("Loja2")}
                                            : QStringList{QStringLiteral("Loja1")};
        EXPECT_EQ(ListaLojas(inst.ctx.ConfigSistema), esperadas) << multi;
    }
}
