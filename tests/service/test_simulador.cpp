/*
 * Runs the service client and the simulated fiscal server together on a demo folder and checks the
 * result in the databases themselves. Commands go through rest to the simulator, which works on
 * the SQLite files of the folder, and the tests then read those files with plain SQL, apart from
 * the service. The notes are generated from the store list, the quantity and a fixed date, so a
 * test can work out the same keys on its own. The order of steps matters: the server is discovered
 * first, full XMLs arrive only after the notes are acknowledged, and the blind check needs the XML
 * to be stored. The last test uses the generators alone, with no server or folder.
 */
#include "servico_fixture.h"

#include "common/funcoes.h"
#include "nfe/chave_acesso.h"
#include "nfe/documento_fiscal.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"
#include "service/tarefas_servidor.h"
#include "sim/banco_sim.h"
#include "sim/documentos_sim.h"

#include "data/conexao_adm.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "data/manutencao.h"

using namespace tarvix;
using namespace tarvix::service;

namespace {

// A fixed date keeps keys and issue dates the same on any day the tests run. It goes both to the
// simulator and to the local generator, and the limit 2024-03-08 used below is seven days before
// it.
const QDate Hoje(2024, 3, 15);

// Statements on a database of the demo folder, through the data layer.
class Sql {
public:
    // Starts from the administrative connection string of the folder, swaps its catalog for banco
    // and resolves the result against the folder, so the tests open the databases by the folder's
    // own settings.
    Sql(const QString& pasta, const QString& banco)
        : m_db(data::ParametrosDaString(data::TrocaCatalogo(data::StringConexaoAdm(pasta), banco), pasta)) {}
    void executa(const QString& sql) { m_db.executa(sql); }
    QVariant valor(const QString& sql) { return m_db.escalar(sql); }
    // Turns each row into one string with its fields joined by "|", such as "1|12345678000195|1",
    // so a whole result can be compared with a QStringList. A query without rows gives an empty
    // list.
    QStringList linhas(const QString& sql) {
        data::Query q = m_db.consulta(sql);
        QStringList r;
        while (q.next()) {
            QStringList campos;
            for (int i = 0; i < q.registro().count(); ++i)
                campos << q.texto(i);
            r << campos.join(QLatin1Char('|'));
        }
        return r;
    }
    data::Database& db() { return m_db; }

private:
    data::Database m_db;
};

// A demo folder with one store: the store database with its row and the conference table.
class SimuladorComBanco : public teste::ServicoTeste {
protected:
    // The folder has to be created before its path goes into the configuration. Three documents in
    // batches of two are what the call counts below rest on: a batch of 2, a batch of 1, then the
    // answer that nothing is left.
    void preparaSimulador() override {
        teste::CriaPastaDemoUmaLoja(pasta);
        sim.configura([this](sim::ConfiguracaoSim& c) {
            c.pasta = pasta.caminho();
            c.documentos = 3;
            c.lote = 2;
            c.hoje = Hoje;
        });
    }

    QString nfe() const { return data::BancoNFe; }
    QString lojaDb() const { return QStringLiteral("loja01"); }

    // Runs the task body directly in the calling thread, so the tables can be read as soon as it
    // returns. The result is the number of calls the task made, the final empty one included.
    int distribui() {
        TTarefaServidor t;
        t.tipo = TipoTarefaServidor::Distribuicao;
        t.cnpj = teste::CnpjLoja;
        ExecutaCorpoTarefa(*rest, t);
        return t.chamadas;
    }
    // Must repeat the store, quantity and date given to the simulator; with any other values the
    // keys worked out here would not be those the server holds.
    QList<sim::DocumentoSim> documentos() const {
        return sim::GeraDocumentos({{1, teste::CnpjLoja, QStringLiteral("LOJA CENTRO")}}, 3, Hoje);
    }
    // Plays the part of the person counting the goods, through a simulator command outside the
    // fiscal service. With diferenca true, one item is left with a quantity different from the
    // XML.
    QString conta(const QString& chave, bool diferenca) {
        return TRestPadrao::GetResult(rest->ExecutaComandoRest(
            QStringLiteral("http://127.0.0.1:%1/sim").arg(sim.porta()), QStringLiteral("contar"),
            QJsonValue(QJsonObject{{QStringLiteral("chave_nfe"), chave},
                                   {QStringLiteral("banco"), QStringLiteral("loja01")},
                                   {QStringLiteral("diferenca"), diferenca}}),
            QString(), QString(), 10000));
    }
};

} // namespace

TEST_F(SimuladorComBanco, DistribuicaoManifestacaoEXml) {
    descobreServidor();
    EXPECT_EQ(distribui(), 3) << "138 (2 resumos), 138 (1 resumo), 137";
    Sql n(pasta.caminho(), nfe());
    EXPECT_EQ(n.linhas(QStringLiteral("select nsu, cnpj_loja, multilojas_id, tipo_operacao, schema_str, "
                                      "flg_manifestacao from xml_nfedistribuicao order by nsu")),
              (QStringList{QStringLiteral("1|12345678000195|1|Saida|resNFe|F"),
                           QStringLiteral("2|12345678000195|1|Saida|resNFe|F"),
                           QStringLiteral("3|12345678000195|1|Saida|resNFe|F")}));
    // Before the acknowledgement only summaries have arrived, so the document table must still be
    // empty.
    EXPECT_EQ(n.valor(QStringLiteral("select count(*) from xml_documento")).toInt(), 0);
    // Issue dates within the week before "today", so the default list period shows them.
    EXPECT_EQ(
        n.valor(QStringLiteral("select count(*) from xml_nfedistribuicao where data < '2024-03-08'")).toInt(),
        0);

    EXPECT_EQ(
        rest->ManifestacaoDestCiencia(teste::CnpjLoja),
        QStringLiteral(
            "135 - Evento registrado e vinculado a NF-e. 3 nota(s) manifestada(s) com Ciência da Operação."));
    EXPECT_EQ(
        n.valor(QStringLiteral("select count(*) from xml_nfedistribuicao where flg_manifestacao = 'T' and "
                               "tipo_manifestacao = 'ManifDestCiencia'"))
            .toInt(),
        3);
    // The first call marked the three rows 'T', so a repeat finds nothing pending and registers no
    // second event.
    EXPECT_EQ(rest->ManifestacaoDestCiencia(teste::CnpjLoja),
              QStringLiteral("Nenhuma nota pendente de manifestação."));

    // The acknowledgement makes the full XMLs available as new entries: 2, then 1, then the empty
    // answer, again three calls.
    EXPECT_EQ(distribui(), 3) << "os três XMLs, em dois lotes";
    const QStringList chaves =
        n.linhas(QStringLiteral("select chave_nfe from xml_documento order by autonum"));
    ASSERT_EQ(chaves.size(), 3);
    for (const QString& chave : chaves) {
        EXPECT_TRUE(nfe::ChaveValida(chave)) << chave.toStdString();
        const QString xml =
            n.valor(
                 QStringLiteral("select documento_xml from xml_documento where chave_nfe = '%1'").arg(chave))
                .toString();
        nfe::TNFe nota;
        nfe::CarregaTextXML(xml, nota);
        EXPECT_EQ(nota.Chave, chave);
        EXPECT_EQ(nota.Destinatario.CNPJ, teste::CnpjLoja);
        EXPECT_EQ(nota.Destinatario.Razao, QStringLiteral("LOJA CENTRO"));
        EXPECT_GE(nota.ProdutoCount(), 1);
        double soma = 0;
        for (const auto& p : nota.Produtos)
            soma += p.ValorTotal;
        // The item totals are summed as doubles, so they are compared with the note's value within
        // half a cent.
        EXPECT_NEAR(soma, nota.ValorNF, 0.005);
    }
    // A single call means the task went on from where it had stopped and got the empty answer at
    // once.
    EXPECT_EQ(distribui(), 1) << "nada mais a entregar";

    // The same documents on the next run: nothing new.
    sim.para();
    // Port 0 lets the system choose a free port, so the address may change. The configuration has
    // to receive the new one before the server is discovered again.
    sim.inicia(0);
    TConfigServico cfg = rest->Config();
    cfg.UrlServico = sim.urlServico();
    rest->setConfig(cfg);
    descobreServidor();
    // One call after the restart shows that the position reached was kept. Starting over would
    // fetch the earlier entries again and take more calls.
    EXPECT_EQ(distribui(), 1);
    EXPECT_EQ(n.valor(QStringLiteral("select count(*) from xml_nfedistribuicao")).toInt(), 3);
}

TEST_F(SimuladorComBanco, ConsultaPorChave) {
    descobreServidor();
    const QString chave = documentos()[1].chave;
    EXPECT_EQ(rest->ConsultarChave(chave),
              QStringLiteral("138 - Documento localizado. XML da chave %1 armazenado.").arg(chave));
    Sql n(pasta.caminho(), nfe());
    EXPECT_EQ(n.valor(QStringLiteral("select count(*) from xml_documento where chave_nfe = '%1'").arg(chave))
                  .toInt(),
              1);
    // A lookup by key leaves a row in the distribution table as well as the XML, although no
    // distribution has run in this test.
    EXPECT_EQ(
        n.valor(QStringLiteral("select count(*) from xml_nfedistribuicao where chnfe = '%1'").arg(chave))
            .toInt(),
        1);

    // Builds a key that is well formed but unknown. Position 30, counted from 0, falls inside the
    // note number; a 9 there becomes 8 and any other digit becomes 9, so the key always changes.
    // The check digit is then worked out again, because with the old one the key could be turned
    // down as invalid and never reach the 217 answer.
    QString outra = chave.left(43);
    outra[30] = outra[30] == QLatin1Char('9') ? QLatin1Char('8') : QLatin1Char('9');
    outra += QString::number(nfe::DigitoChave(outra));
    EXPECT_EQ(rest->ConsultarChave(outra),
              QStringLiteral("217 - Rejeição: NF-e não consta na base de dados da SEFAZ"));
    // An X in place of the check digit breaks the key's format, and the message differs from that
    // of a valid key that is not found.
    EXPECT_EQ(rest->ConsultarChave(chave.left(43) + QLatin1Char('X')),
              QStringLiteral("Chave de acesso inválida: ") + chave.left(43) + QLatin1Char('X'));
}

TEST_F(SimuladorComBanco, CicloDaConferenciaCega) {
    descobreServidor();
    const sim::DocumentoSim doc = documentos()[0];
    const QString banco = QStringLiteral("loja01");
    // Authorising needs the stored XML, as the items to check come from it. The lookup that
    // follows stores it, and the same call then succeeds.
    EXPECT_EQ(rest->AutorizarConferencia(doc.chave, banco),
              QStringLiteral("XML da nota %1 não encontrado no servidor.").arg(doc.chave));
    rest->ConsultarChave(doc.chave);

    EXPECT_EQ(rest->AutorizarConferencia(doc.chave, banco), RespostaConferenciaOk);
    Sql l(pasta.caminho(), lojaDb());
    // Joins the status letters of the items in order into one string. Comparing it with a repeated
    // letter checks the number of rows and their state together: a note with three open items
    // gives "AAA".
    const QString estados =
        QStringLiteral(
            "select group_concat(FLG_STATUS, '') from (select FLG_STATUS from NFE_CONFERENCIA_CEGA where "
            "CHAVE_NFE = '%1' order by NUM_ITEM)")
            .arg(doc.chave);
    nfe::TNFe nota;
    nfe::CarregaTextXML(doc.xml, nota);
    EXPECT_EQ(l.valor(estados).toString(), QString(nota.ProdutoCount(), QLatin1Char('A')));
    // Items are numbered from 1 in the table and from 0 in Produtos, so NUM_ITEM 1 is compared
    // with Produtos[0].
    EXPECT_EQ(l.valor(QStringLiteral("select COD_BARRAS_XML || '|' || UN_XML from NFE_CONFERENCIA_CEGA where "
                                     "NUM_ITEM = 1"))
                  .toString(),
              nota.Produtos[0].CodigoEAN + QLatin1Char('|') + nota.Produtos[0].UnidadeCompra);
    EXPECT_DOUBLE_EQ(
        l.valor(QStringLiteral("select QTDE_XML from NFE_CONFERENCIA_CEGA where NUM_ITEM = 1")).toDouble(),
        nota.Produtos[0].Quantidade);

    // An open check can be neither started again nor reopened; reopening is accepted only once
    // counting has moved the items from A to F.
    EXPECT_EQ(rest->AutorizarConferencia(doc.chave, banco),
              QStringLiteral("Conferência já iniciada para a nota %1.").arg(doc.chave));
    EXPECT_EQ(rest->ReabrirConferencia(doc.chave, banco),
              QStringLiteral("A conferência da nota %1 não está finalizada.").arg(doc.chave));

    EXPECT_EQ(conta(doc.chave, true), QStringLiteral("777"));
    EXPECT_EQ(l.valor(estados).toString(), QString(nota.ProdutoCount(), QLatin1Char('F')));
    // The count was made with a difference, so exactly one item must disagree with the XML.
    EXPECT_EQ(
        l.valor(QStringLiteral("select count(*) from NFE_CONFERENCIA_CEGA where QTDE_CONFERIDA <> QTDE_XML"))
            .toInt(),
        1);
    EXPECT_EQ(rest->ReabrirConferencia(doc.chave, banco), RespostaConferenciaOk);
    EXPECT_EQ(l.valor(estados).toString(), QString(nota.ProdutoCount(), QLatin1Char('A')));
    // The reopened items are back at A, so they are counted again, this time without a difference,
    // before being confirmed.
    conta(doc.chave, false);
    EXPECT_EQ(rest->ConfirmarConferencia(doc.chave, banco), RespostaConferenciaOk);
    EXPECT_EQ(l.valor(estados).toString(), QString(nota.ProdutoCount(), QLatin1Char('C')));
    // C is the end of the cycle: a second confirmation is refused with its own message and does
    // not pass as a success.
    EXPECT_EQ(rest->ConfirmarConferencia(doc.chave, banco),
              QStringLiteral("A conferência da nota %1 já foi confirmada.").arg(doc.chave));

    // The database name never leaves the data folder.
    EXPECT_EQ(rest->AutorizarConferencia(doc.chave, QStringLiteral("../loja01")),
              QStringLiteral("Banco de dados inválido: ../loja01"));
    // This name is well formed but has no database behind it, so the message differs from the one
    // for a name with a path in it.
    EXPECT_EQ(rest->AutorizarConferencia(doc.chave, QStringLiteral("loja99")),
              QStringLiteral("Banco de dados não encontrado: loja99"));
}

TEST_F(SimuladorComBanco, VariasLojasRecebemSuasNotas) {
    pasta.escreve(QStringLiteral("VortaCon.ini"),
                  "[CONEXAO]\r\nDriver=SQLite\r\nServidor=dados\r\nBanco=loja01\r\nMultiLoja=1\r\n");
    {
        // The inner block closes this connection before the simulator and the service start using
        // the same file.
        data::ParametrosConexao p = data::ParametrosDaString(
            data::TrocaCatalogo(data::StringConexaoAdm(pasta.caminho()), data::BancoLojas), pasta.caminho());
        // The demo folder was made for one store, so the database with the store list may not
        // exist yet and is created here.
        p.criaSeAusente = true;
        data::Database lojas(p);
        data::CriaEsquemaLojas(lojas);
        // Store 2 is active but its database loja02 is never created, and store 3 is inactive. The
        // test expects notes for the first and second stores and none for the third.
        lojas.executa(
            QStringLiteral("insert into LOJA (ID, CNPJ, NOME, INSTANCIA, FLG_EMPRESA_REAL, FLG_ATIVO, "
                           "NOME_BANCO, CHK_PRINCIPAL) values (1, '12345678000195', 'CENTRO', '', 'T', 'T', "
                           "'loja01', 'T'), (2, '98765432000198', 'BAIRRO', '', 'T', 'T', 'loja02', 'F'), "
                           "(3, '11111111000191', 'FECHADA', '', 'T', 'F', 'loja03', 'F')"));
    }
    // A batch of 10 holds the three notes at once, so the run takes two calls instead of three.
    sim.configura([](sim::ConfiguracaoSim& c) { c.lote = 10; });
    descobreServidor();
    EXPECT_EQ(distribui(), 2) << "138 (3 resumos), 137; a loja sem banco não atrapalha";
    Sql n(pasta.caminho(), nfe());
    // The three notes are split two to store 1 and one to store 2, although the task was started
    // with the CNPJ of store 1 alone.
    EXPECT_EQ(n.linhas(QStringLiteral("select cnpj_loja || '|' || multilojas_id || '|' || count(*) from "
                                      "xml_nfedistribuicao group by cnpj_loja, multilojas_id order by 1")),
              (QStringList{QStringLiteral("12345678000195|1|2"), QStringLiteral("98765432000198|2|1")}));
    // The fiscal server keeps the store's counters, which the store panel shows.
    Sql loja(pasta.caminho(), lojaDb());
    // The counter is compared with the highest NSU among this store's own rows; the other store's
    // entries must not move it.
    EXPECT_EQ(
        loja.valor(QStringLiteral("select ULTIMO_NSU from loja")).toLongLong(),
        n.valor(QStringLiteral("select max(nsu) from xml_nfedistribuicao where cnpj_loja = '12345678000195'"))
            .toLongLong());
    EXPECT_TRUE(loja.valor(QStringLiteral("select ULTIMA_CONSULTA_NSU from loja")).toDateTime().isValid());
}

TEST(DocumentosSimulados, ChavesEDigitosValidos) {
    // Adds the two check digits to the 12 characters given: 112223330001 gets 81 and becomes
    // 11222333000181.
    EXPECT_EQ(sim::CompletaCNPJ(QStringLiteral("112223330001")), QStringLiteral("11222333000181"));
    EXPECT_EQ(sim::CompletaEAN13(QStringLiteral("789100010001")).size(), 13);
    const auto docs = sim::GeraDocumentos(
        {{1, teste::CnpjLoja, QString()}, {2, QStringLiteral("98765432000198"), QString()}}, 8, Hoje);
    ASSERT_EQ(docs.size(), 8);
    QStringList chaves;
    for (const auto& d : docs) {
        EXPECT_TRUE(nfe::ChaveValida(d.chave)) << d.chave.toStdString();
        EXPECT_TRUE(nfe::CNPJValido(d.cnpjEmitente)) << d.cnpjEmitente.toStdString();
        // In an access key the issuer's CNPJ takes the 14 characters from position 6, after two
        // for the state and four for year and month.
        EXPECT_EQ(d.chave.mid(6, 14), d.cnpjEmitente);
        chaves << d.chave;
    }
    // One supplier of the simulated server has an alphanumeric CNPJ (2026 on).
    int alfanumericos = 0;
    for (const auto& d : sim::GeraDocumentos({{1, teste::CnpjLoja, QString()}}, 40, Hoje))
        if (d.cnpjEmitente != common::SoNumeros(d.cnpjEmitente)) ++alfanumericos;
    EXPECT_GT(alfanumericos, 0);
    // The size is compared after duplicates are removed, so 8 means that no two notes share a key.
    chaves.removeDuplicates();
    EXPECT_EQ(chaves.size(), 8);
    // The same input must give the same key on separate runs; the fixture's documentos relies on
    // this to predict what the server holds.
    EXPECT_EQ(sim::GeraDocumentos({{1, teste::CnpjLoja, QString()}}, 2, Hoje)[1].chave,
              sim::GeraDocumentos({{1, teste::CnpjLoja, QString()}}, 2, Hoje)[1].chave);
    // A separator in the name is refused because it could lead to another folder, while letters of
    // either case, digits and the underscore are accepted.
    EXPECT_FALSE(sim::NomeBancoValido(QStringLiteral("a/b")));
    EXPECT_FALSE(sim::NomeBancoValido(QStringLiteral("")));
    EXPECT_TRUE(sim::NomeBancoValido(QStringLiteral("Loja_01")));
}
