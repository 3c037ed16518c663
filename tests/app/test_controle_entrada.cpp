/*
 * Drives the entry window's controller without a window, on demo databases and with an interaction
 * object that collects messages and supplies answers. The usual path is to generate an invoice
 * with a chosen link state per item, load it by file or access key, pick the entry types, post,
 * and then compare the controller's state, its signals and the stored rows. Controllers made in
 * one test share a session, so a second one can reopen what the first one posted. Types must be
 * picked after loading and before a posting that is meant to succeed.
 */
#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "common/erro.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"

#include "support/entrada_demo.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tarvix;
using app::ControleEntrada;
using app::ModeloItensEntrada;
using teste::Vinculo;

namespace {

// The member order matters: the session is built from `demo` and `interacao`, so it is declared
// after them and destroyed before them. GoogleTest builds a new fixture for each test, so entries
// posted in one are not seen by another.
struct ControleDaEntrada : ::testing::Test {
    teste::DemoEntrada demo;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao = demo.sessao(interacao);

    // Both testers are children of the controller and are deleted with it. Fatal mode aborts the
    // run at the first broken model rule, which may be far from the expectation being read.
    std::unique_ptr<ControleEntrada> controle() {
        auto c = std::make_unique<ControleEntrada>(*sessao);
        // Every load, reset and filter change is checked against the model rules.
        new QAbstractItemModelTester(&c->Itens(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     c.get());
        new QAbstractItemModelTester(c->ItensVisiveis(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal, c.get());
        return c;
    }
    // `linha` is a row of the full item model, not of the filtered one. A role without data reads
    // as an empty text, which the tests use to check that nothing is shown.
    QString texto(ControleEntrada& c, int linha, int papel) {
        return c.Itens().index(linha).data(papel).toString();
    }
    // Entry type 1 for every item through the item pick list (entry 0).
    void escolheTipo(ControleEntrada& c) {
        // Walks the full model, so a filter that is on does not leave items without a type.
        for (int i = 0; i < c.Itens().rowCount(); ++i)
            c.EscolheCfopItem(i, 0);
    }
};

} // namespace

TEST_F(ControleDaEntrada, AbrePorArquivoOuPelaChaveNoBancoDeNFe) {
    // The position of each link state drives the expectations below: items 2 and 4 have no
    // product, and item 3 has a differing NCM.
    const auto nota = demo.nota(501, {Vinculo::Produto, Vinculo::SemProduto, Vinculo::NcmDiferente,
                                      Vinculo::SemProduto, Vinculo::Produto});
    // Both origins must give the same result. Each round has its own controller and spies, so the
    // signal counts start from zero.
    for (const QString& origem : {nota.arquivo, nota.chave()}) {
        auto c = controle();
        QSignalSpy carregado(c.get(), &ControleEntrada::documentoCarregado);
        QSignalSpy progresso(c.get(), &ControleEntrada::progresso);
        ASSERT_TRUE(c->Carrega(origem)) << origem.toStdString();
        EXPECT_EQ(carregado.size(), 1);
        ASSERT_FALSE(progresso.isEmpty());
        EXPECT_EQ(progresso.last().at(0).toInt(), 5); // the gauge ends full
        EXPECT_EQ(c->TextoXml(), nota.gerada.xml);

        ASSERT_EQ(c->Itens().rowCount(), 5);
        // Two of the five items were generated without a product, hence "2/5".
        EXPECT_EQ(c->Legendas().ItensSemVinculo, QStringLiteral("2/5"));
        EXPECT_TRUE(c->Legendas().MostraItensSemVinculo);
        EXPECT_EQ(c->Titulo(), QStringLiteral("Tarvix NFE"));
        const QList<bool> semProduto{false, true, false, true, false};
        const QList<bool> ncmDifere{false, false, true, false, false};
        for (int i = 0; i < 5; ++i) {
            const QModelIndex ix = c->Itens().index(i);
            EXPECT_EQ(ix.data(ModeloItensEntrada::SemProduto).toBool(), semProduto[i]) << i;
            // Items without a product stay Normal; only the one generated with a differing NCM is
            // marked.
            EXPECT_EQ(ix.data(ModeloItensEntrada::CorNcmProduto).toInt(),
                      int(ncmDifere[i] ? app::CorNcm::Difere : app::CorNcm::Normal))
                << i;
            // Item codes count from 1, model rows from 0.
            EXPECT_EQ(ix.data(ModeloItensEntrada::COD_ITEM_ENTRADA).toString(), QString::number(i + 1));
        }
        // Item 1: product 1, quantity 1 at 3,50 (the texts as the panel shows them).
        const teste::DemoEntrada::Produto& p = demo.produtos[0];
        EXPECT_EQ(texto(*c, 0, ModeloItensEntrada::CODIGO_BARRAS), p.barras);
        EXPECT_EQ(texto(*c, 0, ModeloItensEntrada::COD_PROD), QString::number(p.codigo));
        EXPECT_EQ(texto(*c, 0, ModeloItensEntrada::QUANTIDADE), QStringLiteral("1"));
        EXPECT_EQ(texto(*c, 0, ModeloItensEntrada::VLR_CUSTO_LIDO), QStringLiteral("R$3,50"));
        EXPECT_EQ(texto(*c, 0, ModeloItensEntrada::VLR_ALIQ_ICMS), QStringLiteral("12,00"));
        EXPECT_EQ(texto(*c, 0, ModeloItensEntrada::Rateio), QStringLiteral("0,000"));
        EXPECT_EQ(texto(*c, 0, ModeloItensEntrada::CFOP_DOC), QStringLiteral("6102"));
        EXPECT_TRUE(c->Itens().index(0).data(ModeloItensEntrada::Participa).toBool());
        // An item without product shows no product, factor or stock quantity.
        EXPECT_EQ(texto(*c, 1, ModeloItensEntrada::COD_PROD), QString());
        EXPECT_EQ(texto(*c, 1, ModeloItensEntrada::VLR_FATOR_CONV), QString());
        EXPECT_EQ(c->Legendas().Diferenca, QStringLiteral("R$0,00"));
    }
}

TEST_F(ControleDaEntrada, FiltroDeItensSemProdutoSegueOsVinculos) {
    auto c = controle();
    ASSERT_TRUE(c->Carrega(
        demo.nota(502, {Vinculo::SemProduto, Vinculo::Produto, Vinculo::SemProduto, Vinculo::Produto})
            .arquivo));
    QAbstractItemModel* visiveis = c->ItensVisiveis();
    EXPECT_EQ(visiveis->rowCount(), 4);
    c->DefineFiltroSemProduto(true);
    ASSERT_EQ(visiveis->rowCount(), 2);
    // LinhaItem turns a filtered row into a document row: visible rows 0 and 1 are items 0 and 2.
    // IndiceVisivel goes the other way and gives an invalid index for item 1, which the filter
    // hides.
    EXPECT_EQ(c->LinhaItem(visiveis->index(0, 0)), 0);
    EXPECT_EQ(c->LinhaItem(visiveis->index(1, 0)), 2);
    EXPECT_FALSE(c->IndiceVisivel(1).isValid());

    // The product link window's work on item 3: the item leaves the filter and the count follows.
    entry::DocumentoEntrada& doc = c->Documento();
    // The product has to be located first, because AtualizaDadosProduto receives only the item to
    // fill.
    ASSERT_TRUE(doc.dm().LocalizaProduto(demo.produtos[5].codigo));
    doc.AtualizaDadosProduto(doc.cdsItensEnt[2]);
    // The item was changed in the document, behind the model's back. This call makes the filter
    // and the caption catch up: two items without product become one of four.
    c->ItemAlterado(2);
    EXPECT_EQ(visiveis->rowCount(), 1);
    EXPECT_EQ(c->Legendas().ItensSemVinculo, QStringLiteral("1/4"));

    // A new document starts unfiltered.
    QSignalSpy filtro(c.get(), &ControleEntrada::filtroAlterado);
    ASSERT_TRUE(c->Carrega(demo.nota(503, {Vinculo::Produto}).arquivo));
    EXPECT_FALSE(c->FiltroSemProduto());
    EXPECT_EQ(filtro.size(), 1);
    // `visiveis` was fetched before this load and still serves: the controller keeps the same
    // filtered model from one document to the next.
    EXPECT_EQ(visiveis->rowCount(), 1);
    EXPECT_FALSE(c->Legendas().MostraItensSemVinculo);
}

TEST_F(ControleDaEntrada, GravarLancaEMostraOCodigoDaEntrada) {
    const auto nota = demo.nota(504, {Vinculo::Produto, Vinculo::NcmDiferente, Vinculo::Produto},
                                teste::DemoEntrada::Opcoes::ComFrete(12.5));
    auto c = controle();
    ASSERT_TRUE(c->Carrega(nota.arquivo));
    // Code 0 stands for an invoice not posted yet.
    EXPECT_EQ(c->CodigoEntrada(), 0);
    EXPECT_TRUE(c->Estado().PodeGravar);
    escolheTipo(*c);
    QSignalSpy primeira(c.get(), &ControleEntrada::mostraPrimeiraPagina);
    QSignalSpy progresso(c.get(), &ControleEntrada::progresso);
    // Cleared so that the text printed on a failure comes from the posting alone.
    interacao.mensagens.clear();
    c->GravarNFe();
    ASSERT_GT(c->CodigoEntrada(), 0) << interacao.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(c->LegendaEntrada(), QStringLiteral("Entrada %1").arg(c->CodigoEntrada()));
    EXPECT_FALSE(c->Estado().PodeGravar);
    EXPECT_EQ(primeira.size(), 1);
    // The gauge counts items, three in this invoice.
    EXPECT_EQ(progresso.last().at(0).toInt(), 3);
    EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("NF-e importada com sucesso!"));
    // Asks the database itself, so the success message alone does not pass the test.
    EXPECT_EQ(demo.conta(QStringLiteral("SELECT COUNT(*) FROM ITEMS_ENTRADA WHERE COD_ENTRADA = %1")
                             .arg(c->CodigoEntrada())),
              3);
    EXPECT_TRUE(c->RecarregaNotasAoFechar()); // the demo settings reload the list

    // Opened again: posted, "Atualizar NFe" instead of "Gravar NFe".
    auto outra = controle();
    // A new controller loads by key, so the state checked below has to come from what was stored,
    // not from the first controller's memory.
    ASSERT_TRUE(outra->Carrega(nota.chave()));
    EXPECT_EQ(outra->Estado().Lancamento, entry::SituacaoLancamento::Lancada);
    EXPECT_EQ(outra->Legendas().GravaNota, QStringLiteral("NFe Lançada"));
    EXPECT_FALSE(outra->Estado().PodeGravar);
    EXPECT_TRUE(outra->Estado().PodeAtualizar);
    EXPECT_EQ(outra->CodigoEntrada(), c->CodigoEntrada());
}

// A supplier registered since July 2026: alphanumeric CNPJ, invoices with IBS/CBS. Trusted, posted, the
// supplier registered under its CNPJ and found again on its next invoice.
TEST_F(ControleDaEntrada, FornecedorComCnpjAlfanumerico) {
    teste::DemoEntrada::Opcoes o;
    o.emitente = QStringLiteral("12ABC34501DE35");
    o.ibsCbs = true;
    int fornecedor = 0;
    // The first invoice registers the supplier and the second has to find that same record.
    for (const int numero : {611, 612}) {
        const auto nota = demo.nota(numero, {Vinculo::Produto, Vinculo::Produto}, o);
        // An access key starts with two digits for the state and four for year and month, so the
        // 14 characters of the issuer's CNPJ begin at index 6. The letters must come through
        // unchanged.
        ASSERT_EQ(nota.chave().mid(6, 14), o.emitente);
        auto c = controle();
        ASSERT_TRUE(c->Carrega(nota.arquivo)) << interacao.mensagens.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(c->Estado().PodeGravar) << interacao.mensagens.join(QLatin1Char('|')).toStdString();
        // The reform's values are shown (header tax page, item panel) and stay out of the item cost.
        const app::GrupoEntrada reforma = c->Grupos(app::PaginaDados::Tributacao).back();
        EXPECT_EQ(reforma.titulo, QStringLiteral("IBS / CBS / IS"));
        // Fields are reached by position, so the label is checked before the value; a field
        // inserted earlier in the group would fail here first.
        EXPECT_EQ(reforma.campos[4].rotulo, QStringLiteral("Valor da CBS"));
        EXPECT_FALSE(reforma.campos[4].texto.isEmpty());
        const QModelIndex item = c->Itens().index(0);
        EXPECT_EQ(item.data(ModeloItensEntrada::IBSCBS_CST).toString(), QStringLiteral("000"));
        EXPECT_FALSE(item.data(ModeloItensEntrada::VLR_CBS).toString().isEmpty());
        // Compared with the generated cost to within half a cent, so a reform tax added to the
        // item total would show.
        EXPECT_NEAR(c->Itens().Item(0).VLR_TOTAL, nota.gerada.itens[0].custo, 0.005);
        escolheTipo(*c);
        interacao.mensagens.clear();
        c->GravarNFe();
        ASSERT_GT(c->CodigoEntrada(), 0) << interacao.mensagens.join(QLatin1Char('|')).toStdString();
        const int codForn =
            demo.conta(QStringLiteral("SELECT COD_FORN FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA = %1")
                           .arg(c->CodigoEntrada()));
        // The first round only records the code, which makes its comparison trivially true; the
        // second round is the real check.
        if (numero == 611) fornecedor = codForn;
        EXPECT_EQ(codForn, fornecedor) << numero;
    }
    EXPECT_GT(fornecedor, 0);
    // Two invoices but one row: the second did not register the supplier again. The CPF column
    // holds the CNPJ too.
    EXPECT_EQ(demo.conta(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CPF = '12ABC34501DE35'")), 1);
    EXPECT_EQ(demo.conta(QStringLiteral("SELECT COD_FORN FROM FORNECEDOR WHERE CPF = '12ABC34501DE35'")),
              fornecedor);
}

TEST_F(ControleDaEntrada, GravarRecusadoLevaAoItemPendente) {
    auto c = controle();
    ASSERT_TRUE(
        c->Carrega(demo.nota(505, {Vinculo::Produto, Vinculo::Produto, Vinculo::SemProduto}).arquivo));
    escolheTipo(*c);
    // With the filter on, only the third item is visible. Posting has to switch it off by itself.
    c->DefineFiltroSemProduto(true);
    QSignalSpy item(c.get(), &ControleEntrada::mostraItem);
    c->GravarNFe();
    ASSERT_EQ(item.size(), 1);
    // The signal carries the document row, counted from 0: 2 is the third item, the one without a
    // product.
    EXPECT_EQ(item.first().at(0).toInt(), 2);
    EXPECT_EQ(c->ItemAtual(), 2);
    EXPECT_FALSE(c->FiltroSemProduto()); // posting walks every item
    EXPECT_TRUE(c->Estado().PodeGravar);
    EXPECT_EQ(c->CodigoEntrada(), 0);
    EXPECT_EQ(interacao.mensagens.last(), QStringLiteral("Existem itens não vinculados nota!"));
    // A refused posting must leave no header row behind.
    EXPECT_EQ(demo.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = '%1'")
                             .arg(c->Documento().cdsNota.CHAVE_ACESSO)),
              0);
}

TEST_F(ControleDaEntrada, ErroAoGravarOCabecalhoFechaAJanela) {
    auto c = controle();
    ASSERT_TRUE(c->Carrega(demo.nota(511, {Vinculo::Produto}).arquivo));
    escolheTipo(*c);
    // The trigger makes the database reject the header row, so posting meets a real error after
    // the invoice's own checks have passed.
    sessao->dm->Conexao.executa(QStringLiteral("CREATE TRIGGER recusa_nota BEFORE INSERT ON ENTRADA_ESTOQUE "
                                               "BEGIN SELECT RAISE(ABORT, 'recusada'); END"));
    QSignalSpy fecha(c.get(), &ControleEntrada::fechaJanela);
    QSignalSpy item(c.get(), &ControleEntrada::mostraItem);
    c->GravarNFe(); // the message was shown: nothing thrown
    EXPECT_EQ(fecha.size(), 1);
    // An error closes the window and does not also lead to an item, unlike a refusal over an
    // unlinked item.
    EXPECT_TRUE(item.isEmpty());
    EXPECT_TRUE(interacao.mensagens.last().startsWith(QStringLiteral("Erro ao gravar a nota!")));

    // A refusal that is not an error leaves the window open.
    sessao->dm->Conexao.executa(QStringLiteral("DROP TRIGGER recusa_nota"));
    auto outro = controle();
    ASSERT_TRUE(outro->Carrega(demo.nota(512, {Vinculo::SemProduto}).arquivo));
    QSignalSpy fechaOutro(outro.get(), &ControleEntrada::fechaJanela);
    // The trigger is gone by now, so the refusal comes from the invoice itself, whose only item
    // has no product.
    outro->GravarNFe();
    EXPECT_TRUE(fechaOutro.isEmpty());
}

TEST_F(ControleDaEntrada, AtualizarPerguntaPeloIdentificador) {
    const auto nota = demo.nota(506, {Vinculo::Produto, Vinculo::Produto});
    {
        // Posts the invoice in a scope of its own, so this controller is gone before the cases
        // reopen the invoice by its key.
        auto c = controle();
        ASSERT_TRUE(c->Carrega(nota.arquivo));
        escolheTipo(*c);
        c->GravarNFe();
        ASSERT_GT(c->CodigoEntrada(), 0);
    }
    // The "no" case comes first because it changes nothing and leaves the invoice ready for the
    // "yes" case. Its expected last message is still the one from the posting above, as the list
    // is not cleared in between.
    const struct {
        bool resposta;
        QString ultimaMensagem;
    } casos[] = {{false, QStringLiteral("NF-e importada com sucesso!")},
                 {true, QStringLiteral("NF-e atualizada com sucesso!")}};
    for (const auto& caso : casos) {
        auto c = controle();
        ASSERT_TRUE(c->Carrega(nota.chave()));
        ASSERT_TRUE(c->Estado().PodeAtualizar);
        interacao.idsPerguntas.clear();
        interacao.respostas = {caso.resposta};
        c->AtualizarNFe();
        // Exactly one question, recognised by its identifier, so its wording can change without
        // breaking the test.
        ASSERT_EQ(interacao.idsPerguntas.size(), 1);
        EXPECT_EQ(interacao.idsPerguntas[0], common::IdPergunta::AtualizarNota);
        EXPECT_EQ(interacao.mensagens.last(), caso.ultimaMensagem);
        // The update leaves the button off until the invoice is opened again.
        EXPECT_EQ(c->Estado().PodeAtualizar, !caso.resposta);
    }
}

TEST_F(ControleDaEntrada, NotaDeOutraEmpresaFechaAJanela) {
    auto c = controle();
    QSignalSpy fecha(c.get(), &ControleEntrada::fechaJanela);
    // The invoice is addressed to a CNPJ that is not one of the demo's stores. This is reported by
    // a message, a false result and the close signal, not by an exception.
    EXPECT_FALSE(c->Carrega(
        demo.nota(507, {Vinculo::Produto}, teste::DemoEntrada::Opcoes::Para(QStringLiteral("11222333000181")))
            .arquivo));
    EXPECT_EQ(fecha.size(), 1);
    EXPECT_FALSE(c->Carregada());
    EXPECT_TRUE(
        interacao.mensagens.last().startsWith(QStringLiteral("Este XML é referente a outra empresa:")));
    // A key that no stored invoice has raises instead of returning false, so callers of Carrega
    // have to handle both outcomes.
    EXPECT_THROW(c->Carrega(QStringLiteral("35261100000000000000550010000000011000000000")), common::Erro);
    EXPECT_FALSE(c->Carregada());
}

TEST(ControleDaEntradaLojas, TituloMostraALojaComVariasLojas) {
    // The number of stores is fixed when the demo is built, so each round builds its own and the
    // shared fixture is not used. With one store the title stays plain; with two it gains the
    // store's caption.
    for (const int lojas : {1, 2}) {
        teste::DemoEntrada demo(lojas);
        common::InteracaoColetora interacao;
        auto sessao = demo.sessao(interacao);
        ControleEntrada c(*sessao);
        ASSERT_TRUE(c.Carrega(demo.nota(510, {Vinculo::Produto}).arquivo));
        const QString loja = c.Legendas().Loja;
        EXPECT_TRUE(loja.startsWith(QStringLiteral("MATRIZ CENTRO - "))) << loja.toStdString();
        EXPECT_EQ(c.Titulo(),
                  lojas > 1 ? QStringLiteral("Tarvix NFE - ") + loja : QStringLiteral("Tarvix NFE"));
    }
}

TEST_F(ControleDaEntrada, DataDaEntradaDaNotaEDaEntradaLancada) {
    auto c = controle();
    ASSERT_TRUE(c->Carrega(demo.nota(508, {Vinculo::Produto}).arquivo));
    // Before the issue date: posting refuses.
    c->DefineDataEntrada(QDate(2026, 11, 1));
    // The date is accepted into the document as given; only posting compares it with the issue
    // date.
    EXPECT_EQ(c->Documento().cdsNota.DATA_ENTRADA, QDate(2026, 11, 1));
    escolheTipo(*c);
    c->GravarNFe();
    EXPECT_EQ(interacao.mensagens.last(),
              QStringLiteral("A data de entrada não pode ser menor que a data de emissão!"));
    // The same controller can post after the date is corrected, so the refusal has not locked the
    // document.
    c->DefineDataEntrada(QDate(2026, 11, 25));
    c->GravarNFe();
    ASSERT_GT(c->CodigoEntrada(), 0);
    // DATE() drops any time of day, so only the day is compared.
    EXPECT_EQ(demo.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA = %1 AND "
                                        "DATE(DATA_ENTRADA) = '2026-11-25'")
                             .arg(c->CodigoEntrada())),
              1);

    // Opened again, the box shows the entry's own date, which the update keeps: it no longer changes.
    auto outra = controle();
    ASSERT_TRUE(outra->Carrega(c->Documento().cdsNota.CHAVE_ACESSO));
    ASSERT_TRUE(outra->Lancada());
    EXPECT_EQ(outra->DataEntrada(), QDate(2026, 11, 25));
    outra->DefineDataEntrada(QDate(2026, 11, 28));
    // The attempt to change the date is ignored without an error, and the document agrees with
    // what is shown.
    EXPECT_EQ(outra->DataEntrada(), QDate(2026, 11, 25));
    EXPECT_EQ(outra->Documento().cdsNota.DATA_ENTRADA, QDate(2026, 11, 25));
}

TEST(ControleDaEntradaLojas, GravarVaiParaALojaDaNotaMesmoDepoisDeOutraJanelaTrocarALoja) {
    teste::DemoEntrada demo(2);
    common::InteracaoColetora interacao;
    auto sessao = demo.sessao(interacao);
    ControleEntrada c(*sessao);
    ASSERT_TRUE(c.Carrega(demo.nota(520, {Vinculo::Produto}).arquivo));
    // Does the work of the fixture's escolheTipo, which a plain TEST cannot reach.
    for (int i = 0; i < c.Itens().rowCount(); ++i)
        c.EscolheCfopItem(i, 0);
    // The main window's "Produtos" moves the data module to the other store while the entry window is open.
    data::TDMDados& dm = *sessao->dm;
    // Looks up the second store by its database name. The result may be empty, so it is asserted
    // before being dereferenced.
    const auto outra = dm.RetornaEmpresa(0, demo::NomeBancoDemo(2), QString());
    ASSERT_TRUE(outra);
    dm.ConectaBanco(*outra);
    // The data module points at the second store at this moment, so posting has to use the store
    // of the loaded invoice and not the current connection.
    c.GravarNFe();
    ASSERT_GT(c.CodigoEntrada(), 0);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = '%1'")
                            .arg(c.Documento().cdsNota.CHAVE_ACESSO);
    // Both counts are needed: one row here shows that the entry was stored, and zero in the other
    // store shows that it did not go there as well.
    EXPECT_EQ(demo.conta(sql), 1);
    // Connects to the second store again, since posting may have moved the data module; otherwise
    // the count below could be read from the wrong database.
    dm.ConectaBanco(*outra);
    EXPECT_EQ(dm.Conexao.escalar(sql).toInt(), 0);
}
