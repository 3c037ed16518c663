/*
 * Checks how the supplier (FORNECEDOR) of an incoming invoice is found or registered in a store's
 * database. The tests seed the table through the shared Instalacao, call GravaFornecedor directly
 * or through GravaXml, then read back the rows, the document's fields and the messages recorded by
 * inst.interacao. The later tests follow the result further: a failed registration must stop the
 * posting, and a registration in one store is copied to the others when replication is on.
 * GoogleTest builds a new fixture for each test, so codes and messages do not carry over between
 * them.
 */
#include "instalacao_teste.h"

#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using teste::ItemTeste;

namespace {

// linha() looks up the exact text stored in CPF, so a row saved with the mask is not found by its
// bare digits. It already steps to the first row, so callers read columns at once and must expect
// the supplier to exist.
struct Fornecedor : ::testing::Test {
    teste::Instalacao inst;
    nfe::TNFe nota() { return inst.nota(20, {ItemTeste{}}); }
    data::Query linha(const QString& cpf) {
        data::Query q =
            inst.db().consulta(QStringLiteral("SELECT * FROM FORNECEDOR WHERE CPF = ?"), data::Valores{cpf});
        q.next();
        return q;
    }
};

} // namespace

TEST_F(Fornecedor, AchaPeloCnpjPontuadoOuSoDigitos) {
    // The same CNPJ is stored once with its mask and once as plain digits, while the invoice stays
    // the same. Both forms must lead to the seeded code 42.
    for (const QString& cpf : {QStringLiteral("44.555.666/0001-81"), teste::CnpjFornecedor}) {
        // Emptying the table first leaves one supplier per pass; without it the second insert
        // would meet the code 42 of the first pass.
        inst.db().executa(QStringLiteral("DELETE FROM FORNECEDOR"));
        inst.db().executa(
            QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, RAZAO_SOCIAL, NOME, CPF, INSCRICAO_ESTADUAL) "
                           "VALUES (42, 'ANTIGA', 'ANTIGA', ?, 'OUTRA IE')"),
            data::Valores{cpf});
        // A new document per pass keeps the second lookup from leaning on anything the first one
        // remembered.
        auto doc = inst.documento();
        EXPECT_EQ(doc->GravaFornecedor(nota()), 42) << cpf.toStdString();
        EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR")), 1);
        // Nothing of the registered supplier is changed.
        EXPECT_EQ(inst.db().escalar(QStringLiteral("SELECT INSCRICAO_ESTADUAL FROM FORNECEDOR")).toString(),
                  QStringLiteral("OUTRA IE"));
    }
}

// An alphanumeric CNPJ (2026 on) is stored as its 14 characters and found punctuated or not.
TEST_F(Fornecedor, CnpjAlfanumericoCadastradoEAchadoDeNovo) {
    nfe::TNFe n = nota();
    n.Emitente.CNPJ = QStringLiteral("12ABC34501DE35");
    auto doc = inst.documento();
    const int codigo = doc->GravaFornecedor(n);
    ASSERT_GT(codigo, 0);
    data::Query q = linha(QStringLiteral("12ABC34501DE35"));
    EXPECT_EQ(q.inteiro(QStringLiteral("COD_FORN")), codigo);
    // The letters in the number do not make it a person: 14 characters still give type J.
    EXPECT_EQ(q.texto(QStringLiteral("FLG_TIPO_PESSOA")), QStringLiteral("J"));
    EXPECT_EQ(doc->GravaFornecedor(n), codigo);
    // A registration typed with the mask is the same supplier.
    inst.db().executa(QStringLiteral("UPDATE FORNECEDOR SET CPF = '12.ABC.345/01DE-35'"));
    // The document is new here, so the code has to come from the table, where the CPF now carries
    // the mask. A missed match would register a second supplier and the count below would be 2.
    EXPECT_EQ(inst.documento()->GravaFornecedor(n), codigo);
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR")), 1);
}

// The only row holds code 7, so the new supplier gets 8. With the trade name (Fantasia) cleared,
// NOME falls back to the company name, which is why the two columns are compared with each other.
TEST_F(Fornecedor, CadastraNovo) {
    inst.db().executa(QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, NOME, CPF) VALUES (7, 'X', '1')"));
    nfe::TNFe n = nota();
    n.Emitente.Fantasia.clear();
    auto doc = inst.documento();
    EXPECT_EQ(doc->GravaFornecedor(n), 8);
    EXPECT_EQ(doc->CodFornecedorAtual, 8);
    EXPECT_EQ(inst.interacao.mensagens.last(),
              QStringLiteral("Fornecedor gravado no cadastro com o código: 8"));
    data::Query q = linha(teste::CnpjFornecedor);
    EXPECT_EQ(q.texto(QStringLiteral("RAZAO_SOCIAL")),
              QStringLiteral("DISTRIBUIDORA DE BEBIDAS EXEMPLO LTDA"));
    EXPECT_EQ(q.texto(QStringLiteral("NOME")), q.texto(QStringLiteral("RAZAO_SOCIAL")));
    EXPECT_EQ(q.texto(QStringLiteral("FLG_TIPO_PESSOA")), QStringLiteral("J"));
    EXPECT_EQ(q.texto(QStringLiteral("UF")), QStringLiteral("MG"));
    EXPECT_EQ(q.texto(QStringLiteral("NUMERO")), QStringLiteral("100"));
    EXPECT_EQ(q.texto(QStringLiteral("COD_UF")), QStringLiteral("31"));
    // Compared as text because the leading zero counts: read as a number, 06200 would become 6200.
    EXPECT_EQ(q.texto(QStringLiteral("COD_CIDADE")), QStringLiteral("06200"));
    EXPECT_EQ(q.texto(QStringLiteral("TELEFONE")), QStringLiteral("(31)3333-4444"));
    EXPECT_EQ(q.inteiro(QStringLiteral("COD_LOJA")), 1);
}

// A name already taken by another CPF is made unique by cutting it and adding the CNPJ. Here the
// 37-character name keeps its first 30, up to "EXEMP", then gets " - " and the 14 digits, 47
// characters in all.
TEST_F(Fornecedor, NomeRepetidoGanhaOCnpjEPessoaFisica) {
    inst.db().executa(QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, NOME, CPF) VALUES "
                                     "(1, 'DISTRIBUIDORA DE BEBIDAS EXEMPLO LTDA', '1')"));
    nfe::TNFe n = nota();
    auto doc = inst.documento();
    EXPECT_EQ(doc->GravaFornecedor(n), 2);
    const QString esperado = QStringLiteral("DISTRIBUIDORA DE BEBIDAS EXEMP - 44555666000181");
    EXPECT_EQ(linha(teste::CnpjFornecedor).texto(QStringLiteral("RAZAO_SOCIAL")), esperado);
    // The document shows the changed name too, not the one that came in the invoice.
    EXPECT_EQ(doc->Fornecedor.Razao, esperado);

    // Eleven digits are a CPF, so this supplier is stored as a natural person, type F. Its name is
    // not in use and stays as it is, and the code follows on to 3.
    n.Emitente.CNPJ = QStringLiteral("12345678909");
    n.Emitente.Razao = QStringLiteral("JOSE PRODUTOR");
    EXPECT_EQ(doc->GravaFornecedor(n), 3);
    EXPECT_EQ(linha(QStringLiteral("12345678909")).texto(QStringLiteral("FLG_TIPO_PESSOA")),
              QStringLiteral("F"));
}

// The product and its history are in place, so the missing supplier is what holds the invoice
// back. The trigger makes SQLite refuse each insert into FORNECEDOR with a known text, which must
// reach the user at the end of the message.
TEST_F(Fornecedor, FalhaNoCadastroImpedeOLancamento) {
    inst.produto(1, QStringLiteral("7891000000011"));
    inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    inst.db().executa(
        QStringLiteral("CREATE TRIGGER recusa BEFORE INSERT ON FORNECEDOR BEGIN SELECT RAISE(ABORT, "
                       "'cadastro bloqueado'); END"));
    ItemTeste it;
    it.ean = QStringLiteral("7891000000011");
    auto doc = inst.documento();
    // Loading succeeds even though the registration failed: the invoice stays open with supplier
    // code 0 and the name fields open for editing.
    ASSERT_TRUE(doc->GravaXml(inst.nota(21, {it})));
    EXPECT_EQ(doc->cdsNota.COD_FORN, 0);
    EXPECT_TRUE(doc->Fornecedor.NomesEditaveis);
    ASSERT_FALSE(inst.interacao.mensagens.isEmpty());
    EXPECT_TRUE(inst.interacao.mensagens.first().startsWith(QStringLiteral(
        "Fornecedor não gravado!\rVerifique os campos \"CNPJ\" e \"NOME\".cadastro bloqueado")))
        << inst.interacao.mensagens.first().toStdString();
    // Cleared so that the comparison below sees only what the posting attempt says.
    inst.interacao.mensagens.clear();
    EXPECT_FALSE(doc->btnGravaNotaClick().lancada());
    EXPECT_EQ(inst.interacao.mensagens, QStringList{QStringLiteral("Fornecedor não cadastrado!")});
    // The refusal leaves saving enabled, so the user can try again on the same document.
    EXPECT_TRUE(doc->Estado.PodeGravar);
}

TEST_F(Fornecedor, ReplicaParaAsDemaisLojas) {
    // Two more stores beside the main one ("loja"), empty; "loja3" already uses code 1 for someone else.
    for (const char* nome : {"loja2", "loja3"}) {
        teste::LojaTeste loja;
        loja.banco = QString::fromLatin1(nome);
        loja.vazia = true;
        inst.adicionaLoja(loja);
    }
    inst.abre(QStringLiteral("loja3"))
        ->executa(QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, NOME, CPF) VALUES (1, 'OUTRO', '999')"));
    common::TConfigSistema& cfg = inst.ctx.ConfigSistema;
    cfg.MultiEmpresa = true;
    cfg.ReplicaForn = true;
    cfg.Empresas = std::make_shared<data::TMultiEmpresa>();
    const QString cnpjs[] = {teste::CnpjLoja, QStringLiteral("22333444000181"),
                             QStringLiteral("33444555000166")};
    const QString bancos[] = {QStringLiteral("loja"), QStringLiteral("loja2"), QStringLiteral("loja3")};
    // Position, bank code and name go together: i = 0 is "loja" with code 1, i = 2 is "loja3" with
    // code 3. Only the two extra stores are added to cdsLojas here.
    for (int i = 0; i < 3; ++i) {
        auto e = std::make_shared<data::TBancoEmpresa>();
        e->CNPJ = cnpjs[i];
        e->NomeBanco = bancos[i];
        e->Fantasia = QStringLiteral("LOJA %1").arg(i + 1);
        e->CodigoBanco = i + 1;
        cfg.Empresas->Empresas.push_back(e);
        if (i) inst.dm->cdsLojas.push_back({i, bancos[i], e->Fantasia.toLower(), {}});
    }
    cfg.Empresas->BancoPrincipal = 0;
    cfg.Empresas->NomeBancoPrincipal = QStringLiteral("loja");

    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(inst.nota(22, {ItemTeste{}})));
    EXPECT_TRUE(inst.interacao.mensagens.contains(
        QStringLiteral("Sincronizando fornecedor para os demais bancos...")));
    // Copying visits the other databases, so the document and the shared connection must be back
    // on the main store afterwards; otherwise the next statements would run on the wrong one.
    EXPECT_EQ(doc->Estado.Loja.NomeBanco, QStringLiteral("loja"));
    EXPECT_EQ(entry::Legendas(doc->Estado).Loja, QStringLiteral("LOJA 1 - 11222333000181"));
    EXPECT_EQ(inst.dm->Conexao.banco(), QStringLiteral("loja"));
    // Opens its own connection by database name, so reading another store does not move the shared
    // dm->Conexao.
    auto cpfNa = [&](const char* banco) {
        data::ParametrosConexao p;
        p.servidor = inst.pastaDados();
        p.banco = QString::fromLatin1(banco);
        data::Database db(p);
        return db.escalar(QStringLiteral("SELECT CPF FROM FORNECEDOR WHERE COD_FORN = 1")).toString();
    };
    EXPECT_EQ(cpfNa("loja"), teste::CnpjFornecedor);
    EXPECT_EQ(cpfNa("loja2"), teste::CnpjFornecedor);
    EXPECT_EQ(cpfNa("loja3"), QStringLiteral("999")); // the code was there: skipped

    // Without replication the supplier goes only to the recipient's store.
    cfg.ReplicaForn = false;
    // A second invoice, from an unknown supplier and addressed to the second store. Reassina comes
    // after the last change to the invoice and before GravaXml reads it.
    nfe::TNFe outra = inst.nota(23, {ItemTeste{}});
    outra.Emitente.CNPJ = QStringLiteral("66777888000181");
    outra.Destinatario.CNPJ = cnpjs[1];
    teste::Reassina(outra);
    ASSERT_TRUE(doc->GravaXml(outra));
    EXPECT_EQ(doc->Estado.Loja.NomeBanco, QStringLiteral("loja2"));
    // loja2 already holds code 1 from the replication above, so this supplier gets 2 and the table
    // has two rows.
    EXPECT_EQ(doc->cdsNota.COD_FORN, 2);
    EXPECT_EQ(inst.dm->Conexao.escalar(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR")).toInt(), 2);
    inst.dm->Conexao.fecha();
    data::ParametrosConexao p;
    p.servidor = inst.pastaDados();
    p.banco = QStringLiteral("loja");
    // The main store still has one supplier, which shows that the new one was not copied there.
    data::Database principal(p);
    EXPECT_EQ(principal.escalar(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR")).toInt(), 1);
}
