#include "loja_pedidos.h"
#include "orders/conferencia_cega.h"
#include "orders/situacao_nota.h"
#include "service/dm_rest.h"
#include "sim/simulador.h"

using namespace tarvix;
using namespace tarvix::orders;

namespace {

const QString Ean1 = QStringLiteral("7891000000011");
const QString Ean2 = QStringLiteral("7891000000028");

class Conferencia : public ::testing::Test {
protected:
    void SetUp() override {
        // Employee 4 is the one the planted counts refer to, so the items can show a name.
        loja.db().executa(
            QStringLiteral("INSERT INTO FUNCIONARIO (COD_FUNC, NOME) VALUES (4, 'ANA CONFERENTE')"));
    }
    // A window whose commands nobody answers: they must not be sent.
    ConferenciaCega janela(OperacaoConferencia servidor = {}) {
        // Without an operation the window gets one that counts its calls in enviados. It replies
        // "777", the success answer, so a command let through by mistake would look successful and
        // also raise the counter. It captures the fixture, which outlives the windows made in a
        // test.
        if (!servidor)
            servidor = [this](ComandoConferencia, const QString&, const QString&, QString*) {
                ++enviados;
                return QStringLiteral("777");
            };
        return ConferenciaCega(*loja.dm, std::move(servidor));
    }
    // Gives -1 when the search didn't list the invoice. Callers check for that before indexing,
    // since -1 cast to size_t would be a huge position.
    static int indice(const ConferenciaCega& c, const QString& chave) {
        for (int i = 0; i < int(c.cdsNotas.size()); ++i)
            if (c.cdsNotas[size_t(i)].chnfe == chave) return i;
        return -1;
    }
    // Keeps the window's order, so comparing with a list of keys checks the sorting as well as the
    // contents.
    static QStringList chaves(const ConferenciaCega& c) {
        QStringList r;
        for (const NotaConferencia& n : c.cdsNotas)
            r << n.chnfe;
        return r;
    }
    // The defaulted comparison lets one EXPECT_EQ check the three commands together; initialisers
    // follow the order authorise, reopen, confirm.
    struct Menu {
        bool autorizar, reabrir, confirmar;
        bool operator==(const Menu&) const = default;
    };
    static Menu menu(const ComandosConferencia& c) { return {c.Autorizar, c.Reabrir, c.Confirmar}; }

    teste::LojaPedidos loja;
    int enviados = 0;
};

} // namespace

TEST_F(Conferencia, NotasPorEstadoItensEComandos) {
    const QString semLinhas = loja.guardaNota(1, {{Ean1, QStringLiteral("000123"), 6}, {Ean2, {}, 2}});
    const QString aberta = loja.guardaNota(2, {{Ean1, {}, 6}});
    const QString curta = loja.guardaNota(3, {{Ean1, {}, 6}, {Ean2, {}, 2}});
    const QString confirmada = loja.guardaNota(4, {{Ean1, {}, 6}});
    const QString certa = loja.guardaNota(5, {{Ean1, {}, 6}});
    loja.conferencia(aberta, 1, QStringLiteral("A"), 6, -1);
    // Item 2 is planted before item 1 on purpose for the checks below, where the window has to
    // list them by item number.
    loja.conferencia(curta, 2, QStringLiteral("F"), 2, 2, 4);
    loja.conferencia(curta, 1, QStringLiteral("F"), 6, 5, 4, QStringLiteral("123"));
    // Counted 7 against 6 in the XML: a surplus, so that differences in both directions are
    // covered.
    loja.conferencia(confirmada, 1, QStringLiteral("C"), 6, 7, 4);
    loja.conferencia(certa, 1, QStringLiteral("C"), 6, 6, 4);

    ConferenciaCega c = janela();
    EXPECT_EQ(c.Filtro, FiltroConferencia::Abertas);
    EXPECT_EQ(c.Lojas, QStringList{QStringLiteral("loja")});
    c.Pesquisa();
    // Invoice 2 comes before invoice 1, the reverse of the order they were stored in; 5 before 4
    // below follows the same rule.
    EXPECT_EQ(chaves(c), (QStringList{aberta, semLinhas})) << "no rows counts as open";
    c.Filtro = FiltroConferencia::Finalizadas;
    c.Pesquisa();
    EXPECT_EQ(chaves(c), QStringList{curta});
    c.Filtro = FiltroConferencia::Confirmadas;
    c.Pesquisa();
    EXPECT_EQ(chaves(c), (QStringList{certa, confirmada}));
    EXPECT_EQ(TextoFiltro(c.FiltroPesquisado), QStringLiteral("Notas Confirmadas"));

    c.Filtro = FiltroConferencia::Todas;
    c.Pesquisa();
    // The red mark follows the counts and not the state: 5 of 6 and 7 of 6 are marked, 6 of 6 is
    // not, and neither is an invoice with nothing counted. A confirmed conference offers no
    // command, with or without a difference.
    struct Caso {
        const char* nome;
        QString chave;
        EstadoConferencia estado;
        bool vermelha;
        Menu menu;
    } casos[] = {
        {"sem linhas", semLinhas, EstadoConferencia::SemConferencia, false, {true, false, false}},
        {"aberta", aberta, EstadoConferencia::Aberta, false, {false, false, true}},
        {"finalizada com item a menos", curta, EstadoConferencia::Finalizada, true, {false, true, true}},
        {"confirmada com diferença", confirmada, EstadoConferencia::Confirmada, true, {false, false, false}},
        {"confirmada sem diferença", certa, EstadoConferencia::Confirmada, false, {false, false, false}},
    };
    for (const Caso& k : casos) {
        const int i = indice(c, k.chave);
        ASSERT_GE(i, 0) << k.nome;
        // ComandosNotaAtual answers for the focused invoice, so the focus has to move before the
        // menu is compared.
        c.FocaNota(i);
        EXPECT_EQ(c.cdsNotas[size_t(i)].estado(), k.estado) << k.nome;
        EXPECT_EQ(c.cdsNotas[size_t(i)].destacada(), k.vermelha) << k.nome;
        EXPECT_EQ(menu(c.ComandosNotaAtual()), k.menu) << k.nome;
    }
    // A state the program doesn't recognise offers no command at all.
    EXPECT_EQ(menu(ComandosPermitidos(EstadoConferencia::Desconhecido)), (Menu{false, false, false}));

    // Without rows the items come from the XML: supplier codes without leading zeros, nothing counted.
    c.FocaNota(indice(c, semLinhas));
    ASSERT_EQ(c.cdsItens.size(), 2u);
    // The invoice was stored with code "000123".
    EXPECT_EQ(c.cdsItens[0].cod_prod_xml, QStringLiteral("123"));
    EXPECT_EQ(c.cdsItens[0].cod_barras_xml, Ean1);
    EXPECT_DOUBLE_EQ(c.cdsItens[0].qtde_xml, 6);
    EXPECT_FALSE(c.cdsItens[0].qtde_conferida.has_value());
    // With rows: by item, the counted quantities and who counted.
    c.FocaNota(indice(c, curta));
    ASSERT_EQ(c.cdsItens.size(), 2u);
    EXPECT_EQ(c.cdsItens[0].num_item, 1);
    // The planted count of 5 comes back although item 1 was inserted last, which confirms the
    // sorting.
    EXPECT_EQ(c.cdsItens[0].qtde_conferida, 5.0);
    EXPECT_EQ(c.cdsItens[0].nome_func, QStringLiteral("ANA CONFERENTE"));
    c.FocaNota(indice(c, aberta));
    ASSERT_EQ(c.cdsItens.size(), 1u);
    // The row exists but its count is null, and that must stay distinct from a count of zero.
    EXPECT_FALSE(c.cdsItens[0].qtde_conferida.has_value());

    // A command the invoice's state does not offer is refused here and never sent.
    c.FocaNota(indice(c, confirmada));
    const ResultadoComando r = c.Executa(ComandoConferencia::Reabrir);
    EXPECT_FALSE(r.enviado);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mensagem,
              QStringLiteral("Não é possível reabrir a conferência da nota %1: a conferência já foi "
                             "confirmada.")
                  .arg(confirmada));
    EXPECT_EQ(enviados, 0);
}

// Conferred means at least one row and all of them C. The case without rows matters because a mere
// search for rows other than C would find none and accept it. No invoice is stored for these keys,
// so the answer rests on the conference rows alone.
TEST_F(Conferencia, NotaConferidaSoComTodasAsLinhasConfirmadas) {
    struct Caso {
        const char* nome;
        QStringList estados;
        bool conferida;
    } casos[] = {
        {"sem linhas", {}, false},
        {"todas C", {QStringLiteral("C"), QStringLiteral("C")}, true},
        {"uma F entre C", {QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("C")}, false},
        {"aberta", {QStringLiteral("A")}, false},
    };
    int n = 0;
    for (const Caso& c : casos) {
        // Keys run from 901 to 904, which keeps the cases' rows apart in the shared database.
        const QString chave = teste::ChaveTeste(900 + ++n);
        int item = 0;
        for (const QString& e : c.estados)
            loja.conferencia(chave, ++item, e, 1, 1);
        EXPECT_EQ(VerificaConferencia(loja.dm->Conexao, chave), c.conferida) << c.nome;
    }
}

// Takes one invoice through authorise, count, reopen, count again and confirm, checking after each
// command both the rows and what the window shows.
TEST_F(Conferencia, ComandosMudamOEstadoPeloServidorFiscal) {
    const QString chave = loja.guardaNota(7, {{Ean1, {}, 6}, {Ean2, {}, 2}});
    teste::FiscalSimulado fiscal(loja);
    ConferenciaCega c = janela(fiscal.operacao());
    c.AbreParaNota(QStringLiteral("loja"), loja.hoje.addDays(-2), chave);
    // One visible invoice that is also the current one: Executa without an index acts on the
    // current invoice.
    ASSERT_EQ(c.NotasVisiveis().size(), 1u);
    ASSERT_EQ(c.NotaAtual, c.NotasVisiveis()[0]);

    ResultadoComando r = c.Executa(ComandoConferencia::Autorizar);
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_EQ(r.resposta, QStringLiteral("777"));
    // One row per invoice item, both open.
    EXPECT_EQ(loja.estados(chave), QStringLiteral("AA"));
    // The window searched again and still shows the invoice, now open with its rows.
    ASSERT_GE(c.NotaAtual, 0);
    EXPECT_EQ(c.cdsNotas[size_t(c.NotaAtual)].chnfe, chave);
    EXPECT_EQ(c.cdsNotas[size_t(c.NotaAtual)].estado(), EstadoConferencia::Aberta);
    EXPECT_EQ(c.cdsItens.size(), 2u);

    // The count finishes the conference with the first item one short, 5 of 6, which is why the
    // invoice is expected in red below.
    ASSERT_EQ(fiscal.conta(chave, true), QStringLiteral("777"));
    c.Filtro = FiltroConferencia::Finalizadas;
    c.Pesquisa();
    // The new search must find the invoice again and keep it as the current one.
    ASSERT_EQ(indice(c, chave), c.NotaAtual);
    EXPECT_TRUE(c.cdsNotas[size_t(c.NotaAtual)].destacada());
    r = c.Executa(ComandoConferencia::Reabrir);
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_EQ(loja.estados(chave), QStringLiteral("AA"));
    // The command searches again with the finished filter still set, so an invoice that is open
    // again drops out of the list.
    EXPECT_EQ(indice(c, chave), -1) << "reopened, it left the finished invoices";

    ASSERT_EQ(fiscal.conta(chave, false), QStringLiteral("777"));
    // Counted in full this time, the invoice returns under the same filter. Its index is passed
    // explicitly because the reopening had taken it off the list.
    c.Pesquisa();
    r = c.Executa(ComandoConferencia::Confirmar, indice(c, chave));
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_EQ(loja.estados(chave), QStringLiteral("CC"));
    EXPECT_TRUE(VerificaConferencia(loja.dm->Conexao, chave));
    // One request per command shows that neither the window nor the client sent any of them twice.
    EXPECT_EQ(fiscal.sim().contagem(QStringLiteral("func_IniciarConferencia")), 1);
    EXPECT_EQ(fiscal.sim().contagem(QStringLiteral("func_ReabrirConferencia")), 1);
    EXPECT_EQ(fiscal.sim().contagem(QStringLiteral("func_ConfirmarConferencia")), 1);
}

// Whatever way the server fails, the command must count as sent but not successful, carry a
// message with the prefix, and leave the database and the window as they were.
TEST_F(Conferencia, FalhaDoServidorMostradaSemMudarNada) {
    const QString chave = loja.guardaNota(8, {{Ean1, {}, 6}});
    teste::FiscalSimulado fiscal(loja);
    ConferenciaCega c = janela(fiscal.operacao());
    c.AbreParaNota(QStringLiteral("loja"), loja.hoje.addDays(-2), chave);

    struct Caso {
        const char* nome;
        // Installs the case's fault in the simulator just before the command is sent.
        std::function<void(sim::Simulador&)> prepara;
        QString mensagem; // empty: only the prefix is checked
    } casos[] = {
        {"HTTP 500",
         [](sim::Simulador& s) {
             sim::Falhas f;
             f.funcao = QStringLiteral("func_IniciarConferencia");
             f.erros500 = 2; // the client retries once
             s.defineFalhas(f);
         },
         {}},
        {"conexão derrubada",
         [](sim::Simulador& s) {
             sim::Falhas f;
             f.funcao = QStringLiteral("func_IniciarConferencia");
             // Two drops, so that the retry fails as well as the first attempt.
             f.quedas = 2;
             s.defineFalhas(f);
         },
         {}},
        {"recusa do servidor",
         [](sim::Simulador& s) {
             s.defineResposta(QStringLiteral("func_IniciarConferencia"),
                              {200, QStringLiteral("[{\"result\":\"Conferente não cadastrado.\"}]")});
         },
         QStringLiteral("Erro ao autorizar conferência: Conferente não cadastrado.")},
        {"777 com espaço não é sucesso",
         [](sim::Simulador& s) {
             // The reply is compared exactly: "777 " with a trailing space is treated as an error
             // text, and the message keeps that space.
             s.defineResposta(QStringLiteral("func_IniciarConferencia"),
                              {200, QStringLiteral("[{\"result\":\"777 \"}]")});
         },
         QStringLiteral("Erro ao autorizar conferência: 777 ")},
    };
    for (const Caso& k : casos) {
        // Faults and canned replies are cleared first, so that a case doesn't run under what the
        // previous one left behind.
        fiscal.sim().defineFalhas({});
        fiscal.sim().limpaRespostas();
        k.prepara(fiscal.sim());
        const ResultadoComando r = c.Executa(ComandoConferencia::Autorizar);
        EXPECT_TRUE(r.enviado) << k.nome;
        EXPECT_FALSE(r.ok) << k.nome;
        EXPECT_TRUE(r.mensagem.startsWith(QStringLiteral("Erro ao autorizar conferência: "))) << k.nome;
        // Longer than the prefix means some reason was given; for transport failures its wording
        // is left open.
        EXPECT_GT(r.mensagem.size(), QStringLiteral("Erro ao autorizar conferência: ").size()) << k.nome;
        if (!k.mensagem.isEmpty()) {
            EXPECT_EQ(r.mensagem, k.mensagem) << k.nome;
        }
        // An empty string means no conference row was created, in agreement with the state the
        // window still shows.
        EXPECT_EQ(loja.estados(chave), QString()) << k.nome;
        EXPECT_EQ(c.cdsNotas[size_t(c.NotaAtual)].estado(), EstadoConferencia::SemConferencia) << k.nome;
    }
    EXPECT_EQ(TextoErroComando(ComandoConferencia::Confirmar),
              QStringLiteral("Erro ao confirmar conferência:"));

    // Once the server is back the same command goes through.
    fiscal.sim().defineFalhas({});
    fiscal.sim().limpaRespostas();
    // Sent from the same window without reopening it, so the earlier failures left nothing that
    // blocks a later success. The single item gives a single A.
    EXPECT_TRUE(c.Executa(ComandoConferencia::Autorizar).ok);
    EXPECT_EQ(loja.estados(chave), QStringLiteral("A"));
}
