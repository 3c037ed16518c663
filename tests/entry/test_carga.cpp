/*
 * Loads built invoices through DocumentoEntrada::GravaXml and checks the item rows, totals,
 * legends and messages that come out. A Carga test first puts the products, history or settings it
 * needs into its test installation, because loading looks them up, then builds an invoice with
 * inst.nota, loads it and reads cdsItensEnt, cdsNota and Estado. Some tests go on to
 * btnGravaNotaClick to see what stops the posting. An invoice changed after nota built it goes
 * through teste::Reassina before it is loaded. The two plain TESTs at the end call VerificaItens
 * and Legendas on values built in memory.
 */
#include "instalacao_teste.h"

#include "entry/documento_entrada.h"

#include <gtest/gtest.h>

using namespace tarvix;
using entry::DocumentoEntrada;
using entry::ResultadoLancamento;
using teste::ItemTeste;

namespace {

struct Carga : ::testing::Test {
    teste::Instalacao inst;

    // valor is the total of the line, not a unit price: 1.5 units with valor 18 and a factor of 12
    // give 18 pieces at a cost of 1.
    ItemTeste item(const QString& ean, double quantidade = 1, double valor = 10) {
        ItemTeste i;
        i.ean = ean;
        i.quantidade = quantidade;
        i.valor = valor;
        return i;
    }
};

} // namespace

TEST_F(Carga, CodigoDeBarrasDoItem) {
    // A 14-digit code is cut to 13 in more than one way: 17891234567892 loses its leading 1 and
    // keeps its last digit 2, with no new EAN-13 check digit worked out, while 12345678901234
    // keeps its first 13 digits and loses the final 4. Eight digits pass unchanged, and SEM GTIN
    // becomes an empty code.
    struct Caso {
        const char* ean;
        const char* barras;
    } casos[] = {{"7891234567895", "7891234567895"},
                 {"17891234567892", "7891234567892"},
                 {"07891234567895", "7891234567895"},
                 {"12345678901234", "1234567890123"},
                 {"12345670", "12345670"},
                 {"SEM GTIN", ""}};
    std::vector<ItemTeste> itens;
    for (const Caso& c : casos)
        itens.push_back(item(QString::fromLatin1(c.ean)));
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(inst.nota(10, itens)));
    for (size_t i = 0; i < std::size(casos); ++i)
        EXPECT_EQ(doc->cdsItensEnt[i].CODIGO_BARRAS, QString::fromLatin1(casos[i].barras)) << casos[i].ean;
    // Unlinked items over items in the invoice; no product was registered, so all six count on the
    // left.
    EXPECT_EQ(entry::Legendas(doc->Estado).ItensSemVinculo, QStringLiteral("6/6"));
}

TEST_F(Carga, QuantidadeLancadaPeloFatorEUnidade) {
    inst.produto(1, QStringLiteral("7891000000011"), QStringLiteral("UN"), 12);
    inst.produto(2, QStringLiteral("7891000000022"), QStringLiteral("UN"), 1);
    inst.produto(3, QStringLiteral("7891000000033"), QStringLiteral("KG"), 1);
    inst.produto(4, QStringLiteral("7891000000044"), QStringLiteral("UN"), 0);
    inst.produto(5, QStringLiteral("7891000000055"), QStringLiteral("UN"), 1);
    inst.produto(6, QStringLiteral("7891000000066"), QStringLiteral("UN"), 100);
    // The supplier's own unit and factor for product 5 win over the product's.
    inst.db().executa(
        QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO, FLG_UNIDADE_COMPRA, "
                       "VLR_FATOR_CONV_COMPRA) VALUES ('7891000000055', ?, 5, 'FD', 6)"),
        data::Valores{teste::CnpjFornecedor});
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(inst.nota(
        11, {item(QStringLiteral("7891000000011"), 1.5, 18), item(QStringLiteral("7891000000022"), 2.5, 5),
             item(QStringLiteral("7891000000033"), 2.5, 5), item(QStringLiteral("7891000000044"), 3, 6),
             item(QStringLiteral("7891000000055"), 2, 12),
             // 0.29 x 100 is 28.999... in binary: the rounding comes before the truncation.
             item(QStringLiteral("7891000000066"), 0.29, 29)})));
    const auto& it = doc->cdsItensEnt;
    // 1.5 x 12 = 18, already whole, so nothing is cut.
    EXPECT_DOUBLE_EQ(it[0].QTDE_LANCADA, 18);
    // 2.5 x 1 in UN is cut down to 2, not rounded to 3; the KG item below keeps its 2.5.
    EXPECT_DOUBLE_EQ(it[1].QTDE_LANCADA, 2);
    EXPECT_DOUBLE_EQ(it[2].QTDE_LANCADA, 2.5);
    // A factor of 0 counts as 1; multiplying by it would post a quantity of zero.
    EXPECT_DOUBLE_EQ(it[3].QTDE_LANCADA, 3);
    // 2 x 6 with the supplier's factor; the product's own factor of 1 would give 2.
    EXPECT_DOUBLE_EQ(it[4].QTDE_LANCADA, 12);
    EXPECT_EQ(it[4].FLG_UNIDADE_COMPRA, QStringLiteral("FD"));
    EXPECT_DOUBLE_EQ(it[5].QTDE_LANCADA, 29);
    // Unit cost is the line value over the posted quantity, 18 / 18 = 1; over the invoiced 1.5 it
    // would be 12.
    EXPECT_DOUBLE_EQ(it[0].VLR_CUSTO_UN, 1);
    EXPECT_EQ(entry::Legendas(doc->Estado).ItensSemVinculo, QStringLiteral("0/6"));
}

TEST_F(Carga, ItensNaOrdemDoNumeroDoItem) {
    // An XML whose det elements are out of order still shows, values and totals the items by number.
    nfe::TNFe n =
        inst.nota(19,
                  {item(QStringLiteral("7891000000011"), 1, 60), item(QStringLiteral("7891000000022"), 1, 40),
                   item(QStringLiteral("7891000000033"), 1, 20)},
                  12);
    // The elements stay in the order 60, 40, 20 but are numbered 3, 1, 2, so by number the values
    // read 40, 20, 60.
    n.Produtos[0].NumItem = 3;
    n.Produtos[1].NumItem = 1;
    n.Produtos[2].NumItem = 2;
    // Loading takes its values from the signed XML, so the new numbers must be written into the
    // text and signed again; changes to the model alone would not reach the document.
    teste::Reassina(n);
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    const auto& it = doc->cdsItensEnt;
    ASSERT_EQ(it.size(), 3u);
    const double lidos[] = {40, 20, 60};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(it[size_t(i)].COD_ITEM_ENTRADA, i + 1);
        EXPECT_DOUBLE_EQ(it[size_t(i)].VLR_CUSTO_LIDO, lidos[i]);
        // The 12 given to nota is spread by item value over a sum of 120, so an item gets a tenth
        // of its value: 4, 2 and 6. Shares left in the order of the elements would fail here.
        EXPECT_NEAR(it[size_t(i)].Rateio, lidos[i] / 10, 1e-9);
    }
    EXPECT_EQ(doc->Estado.nValorDiferenca, common::Currency());
}

TEST_F(Carga, ItensSemProdutoNoIndicador) {
    std::vector<ItemTeste> itens;
    for (int i = 1; i <= 10; ++i) {
        // Items 3 and 7 get no product, hence the 2/10 below. The others also get a history row,
        // the source of a linked item's entry CFOP, so that the missing product is what stops the
        // posting.
        if (i != 3 && i != 7) {
            inst.produto(i, QStringLiteral("78910000001%1").arg(i, 2, 10, QLatin1Char('0')));
            inst.historico(i, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
        }
        itens.push_back(item(QStringLiteral("78910000001%1").arg(i, 2, 10, QLatin1Char('0'))));
    }
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(inst.nota(12, itens)));
    EXPECT_EQ(entry::Legendas(doc->Estado).ItensSemVinculo, QStringLiteral("2/10"));
    EXPECT_TRUE(entry::Legendas(doc->Estado).MostraItensSemVinculo);
    EXPECT_EQ(doc->Estado.QtdeItensSemVinculo, 2);

    // Posting stops at the first unlinked item, on the products page, and writes nothing.
    inst.interacao.mensagens.clear();
    const ResultadoLancamento r = doc->btnGravaNotaClick();
    EXPECT_EQ(r.pendencia, entry::PendenciaItens::SemProduto);
    // The index counts from zero: 2 is item number 3, the first of the two without a product.
    EXPECT_EQ(r.itemPendente, 2);
    // Unlinked items do not turn PodeGravar off; they are caught when the button is clicked.
    EXPECT_TRUE(doc->Estado.PodeGravar);
    EXPECT_EQ(inst.interacao.mensagens, QStringList{QStringLiteral("Existem itens não vinculados nota!")});
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE IS NOT NULL")),
              0);
}

TEST_F(Carga, NotaDeOutraEmpresaNaoCarrega) {
    nfe::TNFe n = inst.nota(13, {item(QStringLiteral("7891000000011"))});
    // An outgoing note is matched to the store by its recipient. With a foreign CNPJ there the
    // load returns false and leaves no item rows.
    n.Destinatario.CNPJ = QStringLiteral("99888777000100");
    n.Destinatario.Razao = QStringLiteral("OUTRA EMPRESA SA");
    teste::Reassina(n);
    auto doc = inst.documento();
    EXPECT_FALSE(doc->GravaXml(n));
    EXPECT_TRUE(doc->cdsItensEnt.empty());
    EXPECT_EQ(inst.interacao.mensagens,
              QStringList{QStringLiteral(
                  "Este XML é referente a outra empresa:\rCNPJ: 99888777000100\rOUTRA EMPRESA SA")});

    // An entry note issued by the business itself is matched by its issuer.
    n.TipoNF = QStringLiteral("0");
    // The recipient is still the other company, so this load can succeed through the issuer alone.
    // It also shows that a document can be used again after a refused load.
    n.Emitente.CNPJ = teste::CnpjLoja;
    teste::Reassina(n);
    EXPECT_TRUE(doc->GravaXml(n));
    EXPECT_EQ(doc->CNPJ_EMPRESA_NOTA, teste::CnpjLoja);
    EXPECT_EQ(entry::Legendas(doc->Estado).Loja, QStringLiteral("LOJA TESTE - 11222333000181"));

    // Several stores, none with that CNPJ.
    inst.ctx.ConfigSistema.MultiEmpresa = true;
    // With MultiEmpresa on, the store is looked for in this list, whose one entry matches neither
    // the issuer nor the recipient. The message then speaks of a missing database instead of
    // another company's invoice.
    inst.ctx.ConfigSistema.Empresas = std::make_shared<data::TMultiEmpresa>();
    auto loja = std::make_shared<data::TBancoEmpresa>();
    loja->CNPJ = QStringLiteral("55444333000122");
    loja->NomeBanco = QStringLiteral("outra");
    inst.ctx.ConfigSistema.Empresas->Empresas.push_back(loja);
    inst.interacao.mensagens.clear();
    // Back to an outgoing note, so the recipient decides again although the issuer now has the
    // store's CNPJ.
    n.TipoNF = QStringLiteral("1");
    teste::Reassina(n);
    EXPECT_FALSE(doc->GravaXml(n));
    EXPECT_EQ(
        inst.interacao.mensagens,
        QStringList{QStringLiteral("Nenhum banco foi encontrado para essa empresa:\rCNPJ: 99888777000100\r"
                                   "OUTRA EMPRESA SA")});
}

TEST_F(Carga, VinculoDePedidoEConferenciaNaSituacao) {
    inst.produto(1, QStringLiteral("7891000000011"));
    inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    // The link is required and the check is not: both legends show pending below, but it is the
    // missing link that blocks posting.
    inst.db().executa(
        QStringLiteral("UPDATE CONFIGURACAO SET ENT_CHK_EXIGIR_VINC = 'T', ENT_CHK_EXIGIR_CONF = 'F'"));
    nfe::TNFe n = inst.nota(14, {item(QStringLiteral("7891000000011"))});
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_EQ(entry::Legendas(doc->Estado).VinculoPedido.Texto, QStringLiteral("Sem Vínculo!"));
    EXPECT_FALSE(entry::Legendas(doc->Estado).VinculoPedido.Verde);
    EXPECT_EQ(entry::Legendas(doc->Estado).Conferencia.Texto, QStringLiteral("Não Conferido!"));
    EXPECT_FALSE(doc->Estado.PodeGravar);

    // The invoice's order number links itself when the configuration asks for it.
    inst.db().executa(
        QStringLiteral("UPDATE CONFIGURACAO SET ENT_CHK_VINC_AUTOMATICO = 'T', ENT_CHK_EXIGIR_CONF = 'T'"));
    inst.db().executa(
        QStringLiteral("INSERT INTO PEDIDO_COMPRA (NUM_PED, COD_PROD, QTDE_PED) VALUES (321, 1, 1)"));
    // The check is found by the invoice key, which stays the same when n is signed again with an
    // order number.
    inst.db().executa(
        QStringLiteral("INSERT INTO NFE_CONFERENCIA_CEGA (DATA_CONF, CHAVE_NFE, NUM_ITEM, FLG_STATUS) "
                       "VALUES ('2026-12-01', ?, 1, 'C')"),
        data::Valores{n.Chave});
    n.Pedido = QStringLiteral("321");
    teste::Reassina(n);
    // Loading again rereads the configuration and the tables, so the same document goes from
    // blocked to ready for posting.
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_EQ(entry::Legendas(doc->Estado).VinculoPedido.Texto, QStringLiteral("Vinculado!"));
    EXPECT_EQ(entry::Legendas(doc->Estado).Conferencia.Texto, QStringLiteral("Conferido!"));
    EXPECT_TRUE(doc->Estado.PodeGravar);
    // The link row is written by the load itself; nothing has been posted at this point.
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM PEDIDO_COMPRA_VINC_NFE WHERE NUM_PED = 321")),
              1);
}

TEST_F(Carga, ExigenciasDaLojaFicamComODocumento) {
    // A document keeps the rules its store had when it was loaded, whatever another document reads later.
    inst.produto(1, QStringLiteral("7891000000011"));
    inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    inst.db().executa(QStringLiteral("UPDATE CONFIGURACAO SET ENT_CHK_EXIGIR_VINC = 'T'"));
    // This load has to come before the setting changes to F, so that ConfigLoja holds a rule the
    // database no longer has.
    auto exige = inst.documento();
    ASSERT_TRUE(exige->GravaXml(inst.nota(24, {item(QStringLiteral("7891000000011"))})));
    EXPECT_TRUE(exige->ConfigLoja.ExigeVinculo);
    EXPECT_FALSE(exige->Estado.PodeGravar);

    inst.db().executa(QStringLiteral("UPDATE CONFIGURACAO SET ENT_CHK_EXIGIR_VINC = 'F'"));
    auto outro = inst.documento();
    ASSERT_TRUE(outro->GravaXml(inst.nota(25, {item(QStringLiteral("7891000000011"))})));
    EXPECT_TRUE(outro->Estado.PodeGravar);

    // Works out the situation again without a reload. Taken from the database the rule would now
    // be F and posting would open; it stays closed because the document uses its own ConfigLoja.
    exige->AtualizaSituacaoNota();
    EXPECT_FALSE(exige->Estado.PodeGravar);
}

TEST_F(Carga, ItemSemCfopNaoHerdaABonificacaoDoAnterior) {
    inst.produto(1, QStringLiteral("7891000000011"));
    inst.produto(2, QStringLiteral("7891000000022"));
    // Product 1 gets a history with entry CFOP 2910 and product 2 gets none, so the second item
    // has nothing of its own to fill its CFOP from.
    inst.historico(1, QStringLiteral("5910"), QStringLiteral("000"), QStringLiteral("2910"), 6);
    ItemTeste bonus = item(QStringLiteral("7891000000011"), 1, 20);
    bonus.cfop = QStringLiteral("5910");
    auto doc = inst.documento();
    // The bonus item has to come first, or a flag carried over from the previous row could not
    // show on the other one.
    ASSERT_TRUE(doc->GravaXml(inst.nota(15, {bonus, item(QStringLiteral("7891000000022"), 1, 30)})));
    EXPECT_TRUE(doc->cdsItensEnt[0].CHK_BONIFICADO);
    EXPECT_TRUE(doc->cdsItensEnt[1].CFOP.isEmpty());
    EXPECT_FALSE(doc->cdsItensEnt[1].CHK_BONIFICADO);
    // Just the bonus line's 20; an inherited flag would make it 50.
    EXPECT_DOUBLE_EQ(*doc->cdsNota.VLR_BONIFICACAO, 20);
}

TEST_F(Carga, ChecagensAntesDeGravar) {
    inst.produto(1, QStringLiteral("7891000000011"));
    inst.historico(1, QStringLiteral("5102"), QStringLiteral("000"), QStringLiteral("2102"), 1);
    nfe::TNFe n = inst.nota(17, {item(QStringLiteral("7891000000011"), 1, 100)});
    // The item's 100 and the 5 in ValorICMSDeson leave 0.04 of the 105.04 uncovered, which is the
    // difference the posting later asks about.
    n.ValorNF = 105.04;
    n.ValorICMSDeson = 5;
    teste::Reassina(n);
    auto doc = inst.documento();
    ASSERT_TRUE(doc->GravaXml(n));
    EXPECT_EQ(entry::Legendas(doc->Estado).Diferenca, QStringLiteral("R$0,04"));

    // Entry date before the issue date.
    doc->cdsNota.DATA_ENTRADA = n.DataEmissao.addDays(-1);
    EXPECT_FALSE(doc->btnGravaNotaClick().lancada());
    EXPECT_EQ(inst.interacao.mensagens.last(),
              QStringLiteral("A data de entrada não pode ser menor que a data de emissão!"));
    // The date is checked before the difference, so nobody is asked about a posting that cannot go
    // ahead.
    EXPECT_TRUE(inst.interacao.perguntas.isEmpty());

    // A difference asks; No writes nothing, Yes posts.
    doc->cdsNota.DATA_ENTRADA = QDate::currentDate();
    inst.interacao.respostas = {false};
    EXPECT_FALSE(doc->btnGravaNotaClick().lancada());
    ASSERT_EQ(inst.interacao.perguntas.size(), 1);
    EXPECT_EQ(inst.interacao.idsPerguntas, QList<common::IdPergunta>{common::IdPergunta::DiferencaTotal});
    EXPECT_TRUE(inst.interacao.perguntas[0].startsWith(QStringLiteral(
        "A nota apresenta uma diferença entre a totalização dos itens e o valor total informado")));
    EXPECT_EQ(inst.conta(QStringLiteral("SELECT COUNT(*) FROM ENTRADA_ESTOQUE WHERE COD_ENTRADA > 1")), 0);
    inst.interacao.respostas = {true};
    // Answering No leaves the document open: the same one posts on the next click, without another
    // load.
    EXPECT_TRUE(doc->btnGravaNotaClick().lancada());

    // With "do not update products" the posting warns and leaves the product as it was.
    inst.ctx.ConfigSistema.NaoAtualizarProduto = true;
    nfe::TNFe outra = inst.nota(18, {item(QStringLiteral("7891000000011"), 1, 100)});
    auto doc2 = inst.documento();
    ASSERT_TRUE(doc2->GravaXml(outra));
    // Cleared after the load, so that first() below is the first message of the posting itself.
    inst.interacao.mensagens.clear();
    EXPECT_TRUE(doc2->btnGravaNotaClick().lancada());
    EXPECT_EQ(inst.interacao.mensagens.first(),
              QStringLiteral("Os dados do produto, incluindo estoque e custo, não serão atualizados!"));
}

TEST(VerificaItens, PrimeiroItemQueFalhaDecide) {
    using entry::PendenciaItens;
    // An item that passes every check, so a case's result comes from what its muda changes.
    auto completo = [] {
        entry::ItemEntrada i;
        i.COD_PROD = 1;
        i.CFOP = QStringLiteral("1102");
        i.COD_TIPO = 1;
        i.FLG_UNIDADE_VENDA = QStringLiteral("UN");
        i.QTDE_LANCADA = 2;
        return i;
    };
    // For an item sold in UN, 2.5 is a fraction but 2.004 is close enough to 2 to pass; in KG the
    // same 2.5 is accepted. Exactly 0 reports QuantidadeZero, while -0.5 is reported as a fraction
    // and not as a missing quantity.
    struct Caso {
        const char* nome;
        std::function<void(entry::ItemEntrada&)> muda;
        PendenciaItens pendencia;
    } casos[] = {
        {"completo", [](entry::ItemEntrada&) {}, PendenciaItens::Nenhuma},
        {"sem produto", [](entry::ItemEntrada& i) { i.COD_PROD = 0; }, PendenciaItens::SemProduto},
        {"sem cfop", [](entry::ItemEntrada& i) { i.CFOP = QStringLiteral("-"); }, PendenciaItens::SemCfop},
        {"sem tipo", [](entry::ItemEntrada& i) { i.COD_TIPO = 0; }, PendenciaItens::SemTipo},
        {"fracionado", [](entry::ItemEntrada& i) { i.QTDE_LANCADA = 2.5; },
         PendenciaItens::FracionadoEmUnidade},
        {"quase inteiro", [](entry::ItemEntrada& i) { i.QTDE_LANCADA = 2.004; }, PendenciaItens::Nenhuma},
        {"fracionado kg",
         [](entry::ItemEntrada& i) { i.QTDE_LANCADA = 2.5, i.FLG_UNIDADE_VENDA = QStringLiteral("KG"); },
         PendenciaItens::Nenhuma},
        {"zero", [](entry::ItemEntrada& i) { i.QTDE_LANCADA = 0; }, PendenciaItens::QuantidadeZero},
        {"negativo fracionado", [](entry::ItemEntrada& i) { i.QTDE_LANCADA = -0.5; },
         PendenciaItens::FracionadoEmUnidade},
    };
    for (const Caso& c : casos) {
        entry::ItensEntrada itens{completo(), completo(), completo()};
        // Spoiling the middle one of three shows that the scan goes past a good item and gives the
        // failing position counted from zero.
        c.muda(itens[1]);
        int indice = -1;
        EXPECT_EQ(entry::VerificaItens(itens, &indice), c.pendencia) << c.nome;
        if (c.pendencia != PendenciaItens::Nenhuma) {
            EXPECT_EQ(indice, 1) << c.nome;
            EXPECT_FALSE(entry::MensagemVerificaItens(c.pendencia).isEmpty());
        }
    }
    EXPECT_EQ(entry::MensagemVerificaItens(PendenciaItens::FracionadoEmUnidade),
              QStringLiteral(
                  "Existem produtos vendidos em unidade com quantidade fracionada!\rVerifique o fator de "
                  "conversão."));
}

TEST(Legendas, DerivadasDoEstado) {
    using namespace entry;
    EstadoEntrada pendente;
    pendente.Loja = {QStringLiteral("loja2"), QStringLiteral("22333444000155"), QStringLiteral("LOJA 2")};
    pendente.QtdeItensNota = 10;
    pendente.QtdeItensSemVinculo = 2;
    pendente.nValorDiferenca = common::Currency::FromDouble(0.04);
    // Loja stays empty here and must give an empty legend, without a stray separator.
    EstadoEntrada lancada;
    lancada.Lancamento = SituacaoLancamento::Lancada;
    lancada.Vinculo = SituacaoVinculo::Vinculado;
    lancada.Conferencia = SituacaoConferencia::Conferida;
    lancada.QtdeItensNota = 3;
    // verdes serves both the link and the check legend, which works because a state here has the
    // two pending or the two done. A count of zero is still written, as 0/3, but mostraSemVinculo
    // says that it is not to be shown.
    struct Caso {
        const char* nome;
        EstadoEntrada estado;
        QString loja, grava, vinculo, conferencia, semVinculo, diferenca;
        bool verdes, mostraSemVinculo;
    } casos[] = {
        {"pendente", pendente, QStringLiteral("LOJA 2 - 22333444000155"), QStringLiteral("Gravar NFe"),
         QStringLiteral("Sem Vínculo!"), QStringLiteral("Não Conferido!"), QStringLiteral("2/10"),
         QStringLiteral("R$0,04"), false, true},
        {"lancada", lancada, QString(), QStringLiteral("NFe Lançada"), QStringLiteral("Vinculado!"),
         QStringLiteral("Conferido!"), QStringLiteral("0/3"), QStringLiteral("R$0,00"), true, false},
    };
    for (const Caso& c : casos) {
        const LegendasEntrada l = Legendas(c.estado);
        EXPECT_EQ(l.Loja, c.loja) << c.nome;
        EXPECT_EQ(l.GravaNota, c.grava) << c.nome;
        EXPECT_EQ(l.VinculoPedido.Texto, c.vinculo) << c.nome;
        EXPECT_EQ(l.VinculoPedido.Verde, c.verdes) << c.nome;
        EXPECT_EQ(l.Conferencia.Texto, c.conferencia) << c.nome;
        EXPECT_EQ(l.Conferencia.Verde, c.verdes) << c.nome;
        EXPECT_EQ(l.ItensSemVinculo, c.semVinculo) << c.nome;
        EXPECT_EQ(l.MostraItensSemVinculo, c.mostraSemVinculo) << c.nome;
        EXPECT_EQ(l.Diferenca, c.diferenca) << c.nome;
    }
}
