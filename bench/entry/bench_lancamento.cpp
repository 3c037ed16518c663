// Posting a 100-item invoice through the entry document beside a raw prepared insert of the same rows
// (header, items, accounting rows, ledger rows, product updates) in one transaction; prints the ratio.
#include "common/contexto.h"
#include "common/formatos.h"
#include "common/ini.h"
#include "common/interacao.h"
#include "data/conexao_adm.h"
#include "data/dm_dados.h"
#include "data/esquema_erp.h"
#include "data/inicializacao.h"
#include "data/manutencao.h"
#include "demo/gerador_nfe.h"
#include "entry/documento_entrada.h"
#include "nfe/chave_acesso.h"
#include "nfe/nfe_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarvix;

namespace {

// Shared by the seeded products, the invoice of Nota and the rows of InsereBruto. The three must
// count alike, because item i points to product i by bar code or by number.
constexpr int Itens = 100;
// Measured rounds per side; main runs two more and drops their times. An odd number gives Mediana
// a true middle: with 15 samples it takes index 7, with seven on each side.
constexpr int Rodadas = 15;

// Pads i to seven digits after a fixed prefix of six, so 1 gives 7891000000001 and 100 gives
// 7891000000100. PreparaBanco registers the products under these codes and Nota repeats them,
// which ties an invoice item to its product.
QString Barras(int i) {
    return QStringLiteral("789100%1").arg(i, 7, 10, QLatin1Char('0'));
}

// Creates the store's database and seeds store, settings, tax codes, products and one earlier
// entry with a line per product. db is local, so this connection is gone before main opens its
// own.
void PreparaBanco(const QString& pasta) {
    data::ParametrosConexao p;
    p.servidor = pasta;
    p.banco = QStringLiteral("loja");
    p.criaSeAusente = true;
    data::Database db(p);
    data::CriaEsquemaLoja(db);
    data::VerificaEstruturaBanco(db);
    data::Transaction t(db);
    db.executa(QStringLiteral(
        "INSERT INTO LOJA (COD_LOJA, CNPJ, NOME_REDUZIDO, UF) VALUES (1, '11222333000181', 'LOJA', 'SP')"));
    db.executa(QStringLiteral("INSERT INTO CONFIGURACAO (COD_LOJA, ESTOQUE) VALUES (1, 'F')"));
    // InsereBruto writes this 7 as ORIGEM_TABELA in its ledger rows.
    db.executa(QStringLiteral("INSERT INTO CATALOGO_TABELAS (ID, NOME) VALUES (7, 'ITEMS_ENTRADA')"));
    db.executa(
        QStringLiteral("INSERT INTO CFOP (COD_CFOP, DESCRICAO, CHK_BONIFICA) VALUES (3, '2102', 'F')"));
    db.executa(QStringLiteral(
        "INSERT INTO PROD_CST (COD_CST, CST, COD_ORIGEM, COD_TRIBUTACAO, CHK_SIMPLES_NACIONAL, "
        "CHK_ICMS_ST) VALUES (1, '000', '0', '00', 'F', 'F')"));
    db.executa(QStringLiteral(
        "INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, HORA, COD_FORN, "
        "DOCUMENTO_NF, VLR_TOTAL) VALUES (1, 1, '2026-01-10', '2026-01-10 10:00:00', 99, '1', 0)"));
    // Bought in CX and sold in UN with a factor of 6: the invoice's quantity of 2 makes 2 x 6 =
    // 12, which InsereBruto writes as a constant. A new factor here has to be carried over there
    // by hand.
    data::Query prod = db.prepara(QStringLiteral(
        "INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA, "
        "FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, COD_NCM, QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA) "
        "VALUES (1, ?, ?, ?, 'T', 'UN', 'CX', 6, '2202.10.00', 0, 0)"));
    data::Query hist = db.prepara(QStringLiteral("INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, "
                                                 "COD_ITEM_ENTRADA, COD_PROD, QUANTIDADE, CFOP_DOCUMENTO, "
                                                 "CST_DOCUMENTO, CFOP, COD_TIPO, CHK_ESTOQUE, VLR_TOTAL) "
                                                 "VALUES (1, 1, ?, ?, 1, '5102', '000', '2102', 1, 'T', 0)"));
    for (int i = 1; i <= Itens; ++i) {
        prod.executa(data::Valores{i, Barras(i), QStringLiteral("PRODUTO %1").arg(i)});
        hist.executa(data::Valores{i, i});
    }
    t.commit();
}

// Fills the model, adds up the totals from the items and derives the XML at the end. numero goes
// into both the key and the invoice number, so each round gets an invoice of its own.
nfe::TNFe Nota(int numero) {
    nfe::TNFe n;
    n.DataEmissao = QDate::currentDate().addDays(-1);
    n.Chave =
        nfe::MontaChaveAcesso(35, n.DataEmissao, QStringLiteral("44555666000181"), 55, 1, numero, 1, numero);
    n.SerieNF = QStringLiteral("1");
    n.NumeroNF = QString::number(numero);
    n.TipoNF = QStringLiteral("1");
    n.Emitente.CNPJ = QStringLiteral("44555666000181");
    n.Emitente.Razao = QStringLiteral("FORNECEDOR DE TESTE LTDA");
    n.Emitente.Endereco.UF = QStringLiteral("MG");
    n.Emitente.Endereco.CodUF = QStringLiteral("31");
    n.Emitente.Endereco.CodMunicipio = QStringLiteral("06200");
    n.Emitente.Telefones.push_back({});
    n.Destinatario.CNPJ = QStringLiteral("11222333000181");
    n.Destinatario.Endereco.UF = QStringLiteral("SP");
    n.Destinatario.Telefones.push_back({});
    for (int i = 1; i <= Itens; ++i) {
        nfe::TProduto p;
        p.NumItem = i;
        p.Codigo = QStringLiteral("F%1").arg(i);
        p.CodigoEAN = Barras(i);
        p.Descricao = QStringLiteral("ITEM %1").arg(i);
        p.NCM = QStringLiteral("22021000");
        p.CFOP = QStringLiteral("5102");
        p.Quantidade = 2;
        // Item values run from 11 to 110, so the products add up to 100 x 10 + 5050 = 6050 and the
        // ICMS at 12% to 726.
        p.ValorTotal = 10 + i;
        p.IndicadorTotal = 1;
        p.ICMS_CST = QStringLiteral("00");
        p.ICMS_Valor_BC = p.ValorTotal;
        p.ICMS_Perc_ICMS = 12;
        p.ICMS_Valor_ICMS = p.ValorTotal * 0.12;
        n.Produtos.push_back(p);
        n.ValorProdutos += p.ValorTotal;
        n.ValorBaseCalculoICMS += p.ValorTotal;
        n.ValorICMS += p.ICMS_Valor_ICMS;
    }
    n.ValorNF = n.ValorProdutos;
    // Has to stay the last step: the text is made from the model as it stands, so a field set
    // later would not reach the XML.
    n.TextoXml = demo::NFeDoModelo(n); // signed, so that the trust check passes as for a real invoice
    return n;
}

// The same rows written by hand, prepared once per run, in one transaction.
void InsereBruto(data::Database& db, int codigo) {
    data::Transaction t(db, data::Transaction::Modo::Imediato);
    db.executa(QStringLiteral(
                   "INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, DATA_LANCAMENTO, HORA, "
                   "COD_FORN, DOCUMENTO_NF, SERIE, MODELO, VLR_TOTAL, VLR_MERCADORIA, CHAVE_NFE) VALUES "
                   "(1, ?, ?, ?, ?, 1, ?, '1', '55', 1000, 1000, ?)"),
               data::Valores{codigo, QDate::currentDate(), QDate::currentDate(), QDateTime::currentDateTime(),
                             QString::number(codigo), QStringLiteral("B%1").arg(codigo)});
    data::Query item = db.prepara(QStringLiteral(
        "INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, COD_PROD, DESCRICAO, "
        "DATA_ENTRADA, "
        "QUANTIDADE, VLR_CUSTO, VLR_TOTAL, VLR_TOTAL_BRUTO, CFOP, CFOP_DOCUMENTO, CST, CST_DOCUMENTO, "
        "COD_TIPO, "
        "CHK_MOVE_EST, VLR_BASE_ICMS, VLR_ALIQ_ICMS, VLR_ICMS, CHK_ESTOQUE) "
        "VALUES (1, ?, ?, ?, ?, ?, 12, ?, ?, ?, '2102', '5102', '000', '000', 1, 'T', ?, 12, ?, 'T')"));
    data::Query contabil = db.prepara(QStringLiteral(
        "INSERT INTO ITEMS_ENTRADA_CONTABIL (COD_ENTRADA, COD_ITEM_ENTRADA, VLR_CONTABIL, VLR_BASE_ICMS, "
        "VLR_ISENTO, "
        "VLR_OUTROS, VLR_IPI, VLR_ICMSST, VLR_ICMS_SUBSTITUIDO) VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0)"));
    data::Query ledger = db.prepara(
        QStringLiteral("INSERT INTO PRODUTO_MOVIMENTACAO (DATA_SERVER, DATA, COD_ESTOQUE, COD_PROD, "
                       "QUANTIDADE, FLG_TIPO_MOV, "
                       "ORIGEM_TABELA, ORIGEM_TELA, DOCUMENTO_NOTA, DOCUMENTO_ITEM, CHK_PROD_ESTOQUE) "
                       "VALUES (datetime('now'), ?, 1, ?, 12, 'E', 7, 'BEXORIM DANFE', ?, ?, 'T')"));
    data::Query produto = db.prepara(QStringLiteral(
        "UPDATE PRODUTO SET DATA_ULT_ENTRADA = ?, VLR_ULTIMO_CUSTO = ?, CUSTO_EMB = ?, QTDE_ESTOQUE_LOJA = "
        "QTDE_ESTOQUE_LOJA + 12 WHERE COD_PROD = ?"));
    for (int i = 1; i <= Itens; ++i) {
        // Same amounts as in Nota. Item 1 has a total of 11, a unit cost of 11 / 12 = 0.92, a box
        // cost of 11 / 2 = 5.50 and an ICMS of 1.32.
        const double total = 10 + i;
        item.executa(data::Valores{codigo, i, i, QStringLiteral("PRODUTO %1").arg(i), QDate::currentDate(),
                                   total / 12, total, total, total, total * 0.12});
        // Read right after the item's insert, since SQLite's last row id moves on with the next
        // one; the ledger row needs the item's id, not that of the accounting row.
        const qint64 id = db.ultimoId();
        contabil.executa(data::Valores{codigo, i, total, total});
        ledger.executa(data::Valores{QDateTime::currentDateTime(), i, codigo, id});
        produto.executa(data::Valores{QDate::currentDate(), total / 12, total / 2, i});
    }
    t.commit();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty, as index 0
// would then be out of range; an even count gives the upper of the two middle values.
double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    common::ConfiguraFormatos();
    // Declared ahead of the context and the connections, so it is destroyed after them and the
    // folder is removed last.
    QTemporaryDir dir;
    const QString programa = common::ComBarraFinal(dir.path());
    const QString dados = programa + QStringLiteral("dados");
    QDir().mkpath(dados);
    const QString ini = programa + QStringLiteral("VortaCon.ini");
    common::GravaValorIni(ini, QStringLiteral("CONEXAO"), QStringLiteral("Driver"), QStringLiteral("SQLite"));
    common::GravaValorIni(ini, QStringLiteral("CONEXAO"), QStringLiteral("Servidor"), dados);
    common::GravaValorIni(ini, QStringLiteral("CONEXAO"), QStringLiteral("Banco"), QStringLiteral("loja"));
    PreparaBanco(dados);
    {
        // In a block of its own so that this connection ends before dm opens the databases.
        data::ParametrosConexao p;
        p.servidor = dados;
        p.banco = data::BancoNFe;
        p.criaSeAusente = true;
        data::Database nfe(p);
        data::CriaEsquemaNFe(nfe);
    }

    common::Contexto ctx;
    common::IniciaContexto(ctx, programa, programa);
    common::InteracaoColetora interacao;
    data::TDMDados dm(ctx.ConfigSistema, ctx.Aplicacao);
    // dm gets a bare pointer; interacao is declared first and therefore outlives it.
    dm.Interacao = &interacao;
    if (!data::InicializaConexoes(dm).conectado) {
        std::fprintf(stderr, "sem conexão\n");
        return 1;
    }

    std::vector<double> lancamento, bruto;
    // Numbers 1000 to 1016, each a new invoice with a new key, so no round repeats one already
    // posted.
    for (int r = 0; r < Rodadas + 2; ++r) {
        entry::DocumentoEntrada doc(dm, interacao);
        doc.bShowMessage = false;
        // Building, signing and storing the invoice happen before the clock starts; the time
        // covers the click alone.
        if (!doc.GravaXml(Nota(1000 + r))) return 1;
        QElapsedTimer t;
        t.start();
        const entry::ResultadoLancamento res = doc.btnGravaNotaClick();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // An invoice that was not posted ends the program, so its time can't enter the median.
        if (!res.lancada()) {
            std::fprintf(stderr, "não lançada: %s %s\n", qPrintable(res.erro),
                         qPrintable(doc.MessageLog.join(QLatin1Char('|'))));
            return 1;
        }
        if (r >= 2) lancamento.push_back(ms); // the first two warm the caches
    }
    // Runs after the postings on dm's connection. Codes from 5000 keep these entries apart from
    // the seeded entry 1, and two warm-up rounds are dropped here as well.
    for (int r = 0; r < Rodadas + 2; ++r) {
        QElapsedTimer t;
        t.start();
        InsereBruto(dm.Conexao, 5000 + r);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (r >= 2) bruto.push_back(ms);
    }
    const double l = Mediana(lancamento), b = Mediana(bruto);
    std::printf(
        "Lançamento de nota com %d itens (cabeçalho, itens, contábil, estoque, produtos), mediana de %d:\n",
        Itens, Rodadas);
    std::printf("  DocumentoEntrada::btnGravaNotaClick  %8.2f ms\n", l);
    std::printf("  inserção bruta preparada          %8.2f ms\n", b);
    // 30 ms against 10 ms would print 3.00. The target is shown for the reader; the exit code is 0
    // whatever the ratio.
    std::printf("  razão                             %8.2f x  (meta <= 3)\n", l / b);
    return 0;
}
