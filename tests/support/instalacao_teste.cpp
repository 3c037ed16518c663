/*
 * Creates small installations for the tests: a program folder with its connection file, the NF-e
 * database, the list of stores and one SQLite database per real store. CriaInstalacao lays these
 * out from the options, and InstalacaoTeste can then start the application's context and data
 * module on them. Once that stands, its methods insert products, past entries and pending entries,
 * or build invoices as TNFe objects with matching XML. Those that write to the store go through
 * db(), which is the data module's connection when there is one and otherwise a connection opened
 * on first use.
 */
#include "support/instalacao_teste.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "data/esquema_erp.h"
#include "data/inicializacao.h"
#include "data/manutencao.h"
#include "demo/gerador_nfe.h"
#include "nfe/chave_acesso.h"

#include <QDir>

namespace tarvix::teste {

namespace {

// An absolute `servidor` is used as it is; a relative one is taken from the program folder, so
// "dados" under /tmp/x becomes /tmp/x/dados. Creation and later access both resolve the folder
// here and cannot disagree.
QString pastaDados(const QString& programa, const QString& servidor) {
    return QDir::isAbsolutePath(servidor) ? servidor
                                          : QDir::cleanPath(common::ComBarraFinal(programa) + servidor);
}

// Creates the database if it is absent, so the same call serves for making an installation and for
// reopening it.
std::unique_ptr<data::Database> abreEm(const QString& dados, const QString& banco) {
    data::ParametrosConexao p;
    p.servidor = dados;
    p.banco = banco;
    p.criaSeAusente = true;
    return std::make_unique<data::Database>(p);
}

// A name given in the options wins, then the first store's; "Loja1" is used only when there are no
// stores.
QString bancoDaConexao(const OpcoesInstalacao& o) {
    if (!o.banco.isEmpty()) return o.banco;
    return o.lojas.empty() ? QStringLiteral("Loja1") : o.lojas.front().banco;
}

void escreveConexao(const QString& pasta, const OpcoesInstalacao& o) {
    QFile f(common::ComBarraFinal(pasta) + data::ArquivoConexao);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw common::Erro(QStringLiteral("Não foi possível gravar %1.").arg(f.fileName()));
    // Both names go in through a single arg call, so a "%2" inside the folder name is not taken
    // for a placeholder. The folder is written as given, not resolved.
    f.write(QStringLiteral("[CONEXAO]\nDriver=SQLite\nServidor=%1\nBanco=%2\nMultiLoja=%3\nUsuario=tarvix\n")
                .arg(o.servidor, bancoDaConexao(o))
                .arg(o.multiLoja ? 1 : 0)
                .toUtf8());
}

// An empty field is stored as NULL, so tests can produce a row in which the ERP left the column
// unfilled.
QVariant nuloSeVazio(const QString& s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The ERP's rows of a new store database.
void linhasDaLoja(data::Database& db, const LojaTeste& l) {
    db.executa(QStringLiteral(R"(
        INSERT INTO LOJA (COD_LOJA, CNPJ, NOME_REDUZIDO, RAZAO_SOCIAL, UF)
        VALUES (1, ?, ?, ?, ?))"),
               data::Valores{l.cnpj, l.nome, nuloSeVazio(l.razao), nuloSeVazio(l.uf)});
    // The ESTOQUE value 'F' is the starting point of the stores here; a test that wants the
    // deposit updates the row afterwards.
    if (l.configuracao)
        db.executa(QStringLiteral(R"(
            INSERT INTO CONFIGURACAO (COD_LOJA, ESTOQUE, CHK_REPLICA_FORN)
            VALUES (1, 'F', ?))"),
                   data::Valores{nuloSeVazio(l.replicaFornecedor)});
    // An id of zero leaves the table out of the catalogue, for tests that need the row to be
    // missing.
    if (l.idItensEntrada > 0)
        db.executa(QStringLiteral(R"(
            INSERT INTO CATALOGO_TABELAS (ID, NOME)
            VALUES (?, 'ITEMS_ENTRADA'))"),
                   data::Valores{l.idItensEntrada});
    if (!l.tabelasFiscais) return;
    db.executa(QStringLiteral(R"(
        INSERT INTO CFOP (COD_CFOP, DESCRICAO, CHK_BONIFICA)
        VALUES (1, '1102', 'F'), (2, '1403', 'F'), (3, '2102', 'F'), (4, '2403', 'F'),
               (5, '1910', 'T'), (6, '2910', 'T'))"));
    // A CST is stored whole and also split into its origin digit and its two taxation digits:
    // '060' is origin 0 and taxation 60.
    db.executa(QStringLiteral(R"(
        INSERT INTO PROD_CST (COD_CST, CST, COD_ORIGEM, COD_TRIBUTACAO, CHK_SIMPLES_NACIONAL, CHK_ICMS_ST,
                              CHK_CALC_BASE, CHK_CALC_SUBST)
        VALUES (1, '000', '0', '00', 'F', 'F', 'T', 'F'),
               (2, '060', '0', '60', 'F', 'T', 'F', 'T'),
               (3, '010', '0', '10', 'F', 'T', 'T', 'T'),
               (4, '040', '0', '40', 'F', 'F', 'F', 'F'),
               (5, '102', '1', '02', 'T', 'F', 'F', 'F'))"));
}

// Makes the store's database and its line in the list of stores, two things that are independent
// of each other. A store that is not `real` is only listed and gets no database.
void criaLoja(const QString& dados, const LojaTeste& l, bool listaLojas) {
    if (l.real) {
        auto db = abreEm(dados, l.banco);
        data::CriaEsquemaLoja(*db);
        // The ERP's schema has to exist before our upkeep can complete it, and the rows come after
        // both. With `vazia` the store keeps its tables but has no rows at all.
        data::VerificaEstruturaBanco(*db);
        if (!l.vazia) linhasDaLoja(*db, l);
    }
    // The list has its own database, whose schema CriaInstalacao must have made before this
    // insert.
    if (!listaLojas) return;
    abreEm(dados, data::BancoLojas)
        ->executa(QStringLiteral(R"(
            INSERT INTO LOJA (ID, CNPJ, NOME, INSTANCIA, FLG_EMPRESA_REAL, NOME_BANCO, CHK_PRINCIPAL, FLG_ATIVO)
            VALUES (?, ?, ?, '.', ?, ?, ?, ?))"),
                  data::Valores{l.id, l.cnpj, l.nome, l.real ? QStringLiteral("T") : QStringLiteral("F"),
                                l.banco, l.principal ? QStringLiteral("T") : QStringLiteral("F"),
                                l.ativa ? QStringLiteral("T") : QStringLiteral("F")});
}

} // namespace

// The first store keeps the defaults and remains the principal one; the second differs in id,
// database and CNPJ. The order matters, since the front of the list is what principal() and the
// connection file use.
OpcoesInstalacao DuasLojas() {
    OpcoesInstalacao o;
    o.lojas.push_back(LojaTeste{});
    LojaTeste segunda;
    segunda.id = 2;
    segunda.banco = QStringLiteral("Loja2");
    segunda.cnpj = QStringLiteral("11222333000262");
    segunda.principal = false;
    o.lojas.push_back(segunda);
    return o;
}

// The folder comes first because the databases are created in it, and the list of stores comes
// before the loop that writes to it. The temporary connections close at the end of their
// statements.
void CriaInstalacao(const QString& pasta, const OpcoesInstalacao& o) {
    const QString dados = pastaDados(pasta, o.servidor);
    QDir().mkpath(dados);
    if (o.conexao) escreveConexao(pasta, o);
    if (o.bancoNFe) data::CriaEsquemaNFe(*abreEm(dados, data::BancoNFe));
    if (o.listaLojas) data::CriaEsquemaLojas(*abreEm(dados, data::BancoLojas));
    for (const LojaTeste& l : o.lojas)
        criaLoja(dados, l, o.listaLojas);
}

// Counted from today, so a test invoice is two days old whenever the tests run. Tests should
// compare with this function, not with a written date.
QDate EmissaoTeste() {
    return QDate::currentDate().addDays(-2);
}

// The number is used both as invoice number and as numeric code, so different numbers give
// different keys. The key contains the year and month of issue and therefore changes over time:
// compare with this function, not with a stored key.
QString ChaveTeste(int numero) {
    return nfe::MontaChaveAcesso(35, EmissaoTeste(), CnpjFornecedor, 55, 1, numero, 1, numero);
}

// Creates the files and, unless `inicia` is off, starts the context and opens the connections as
// well. Without that start `dm` stays null, and db() and guardaXml() open the databases
// themselves.
InstalacaoTeste::InstalacaoTeste(const OpcoesInstalacao& opcoes) : m_o(opcoes) {
    CriaInstalacao(programa.caminho(), m_o);
    ctx.Aplicacao.PastaPrograma = programa.caminho();
    if (!m_o.inicia) return;
    common::IniciaContexto(ctx, programa.caminho(), programa.caminho());
    dm = std::make_unique<data::TDMDados>(ctx.ConfigSistema, ctx.Aplicacao);
    // Set before the connections are opened, so that a question asked while opening already
    // reaches the test's own object.
    dm->Interacao = &interacao;
    const data::ResultadoInicializacao r = data::InicializaConexoes(*dm);
    // A failed connection ends the construction, so no test body runs on an installation that is
    // not connected.
    if (!r.conectado) throw common::Erro(r.erroConexao);
}

// The data module was given the context and the interaction object and has databases open in the
// program folder. Resetting it here ends it before any member is destroyed, whatever order they
// are declared in.
InstalacaoTeste::~InstalacaoTeste() {
    dm.reset();
}

QString InstalacaoTeste::pastaDados() const {
    return teste::pastaDados(programa.caminho(), m_o.servidor);
}

std::unique_ptr<data::Database> InstalacaoTeste::abre(const QString& banco) const {
    return abreEm(pastaDados(), banco);
}

// The first store of the list, whatever its `principal` flag says. adicionaLoja() appends at the
// end, so later stores do not change the answer.
const LojaTeste& InstalacaoTeste::principal() const {
    if (m_o.lojas.empty()) throw common::Erro(QStringLiteral("Instalação de teste sem lojas."));
    return m_o.lojas.front();
}

// With a data module, the test shares the application's connection and sees its work at once.
// Otherwise the first call opens the first store's database and later calls reuse that connection.
data::Database& InstalacaoTeste::db() {
    if (dm) return dm->Conexao;
    if (!m_db) m_db = abre(principal().banco);
    return *m_db;
}

int InstalacaoTeste::conta(const QString& sql) {
    return db().escalar(sql).toInt();
}

void InstalacaoTeste::adicionaLoja(const LojaTeste& loja) {
    // The options are extended only after the store has been created, so a failure leaves them as
    // they were.
    criaLoja(pastaDados(), loja, m_o.listaLojas);
    m_o.lojas.push_back(loja);
}

void InstalacaoTeste::adicionaLoja(int id, const QString& banco, const QString& cnpj, const QString& nome,
                                   bool principal, bool ativa, bool real) {
    LojaTeste l;
    l.id = id;
    l.banco = banco;
    l.cnpj = cnpj;
    l.nome = nome;
    l.principal = principal;
    l.ativa = ativa;
    l.real = real;
    adicionaLoja(l);
}

void InstalacaoTeste::escreveConexao(bool multiLoja, const QString& banco) {
    // Works on a copy: the file changes, but m_o does not. A later call starts again from the
    // original options, not from what was last written, and an empty `banco` keeps the name they
    // lead to.
    OpcoesInstalacao o = m_o;
    o.multiLoja = multiLoja;
    if (!banco.isEmpty()) o.banco = banco;
    teste::escreveConexao(programa.caminho(), o);
}

// Adds an active product with zero in both stock columns. `unidade` serves for sale and purchase
// alike, and `fator` is the purchase conversion; an empty `ncm` is stored as NULL.
void InstalacaoTeste::produto(int codigo, const QString& barras, const QString& unidade, double fator,
                              const QString& ncm) {
    db().executa(QStringLiteral(R"(
        INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA,
                             FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_ULTIMO_CUSTO, COD_NCM,
                             COD_GRUPO_FINANC, QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA)
        VALUES (1, ?, ?, ?, 'T', ?, ?, ?, 1.5, ?, 3, 0, 0))"),
                 data::Valores{codigo, barras, QStringLiteral("PRODUTO %1").arg(codigo), unidade, unidade,
                               fator, nuloSeVazio(ncm)});
}

// Records a past entry with one item, linking the product and the document's CFOP and CST to the
// CFOP and type chosen then. CHK_ESTOQUE is 'T', so a stock run does not treat it as pending.
void InstalacaoTeste::historico(int produto, const QString& cfopDoc, const QString& cst3, const QString& cfop,
                                int tipo) {
    // Numbers run 1, 2, 3 over the calls and share COD_ENTRADA with entrada(); a test using both
    // should pass entrada() higher numbers.
    const int entrada = ++m_historicos;
    db().executa(QStringLiteral(R"(
        INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, HORA, COD_FORN, DOCUMENTO_NF, SERIE,
                                     MODELO, VLR_TOTAL)
        VALUES (1, ?, '2026-01-10', '2026-01-10 10:00:00', 99, ?, '1', '55', 0))"),
                 data::Valores{entrada, QString::number(entrada)});
    db().executa(QStringLiteral(R"(
        INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, COD_PROD, QUANTIDADE,
                                   CFOP_DOCUMENTO, CST_DOCUMENTO, CFOP, COD_TIPO, CHK_ESTOQUE, VLR_TOTAL)
        VALUES (1, ?, 1, ?, 1, ?, ?, ?, ?, 'T', 0))"),
                 data::Valores{entrada, produto, cfopDoc, cst3, cfop, tipo});
}

// Adds an entry whose items still wait for the stock run, as CHK_ESTOQUE is not filled in. The
// date and time are fixed because the stock tests expect to find them in the ledger.
void InstalacaoTeste::entrada(int codEntrada, const std::vector<ItemEntrada>& itens) {
    db().executa(QStringLiteral(R"(
        INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, HORA, COD_FORN, DOCUMENTO_NF, VLR_TOTAL)
        VALUES (1, ?, ?, ?, 1, ?, 0))"),
                 data::Valores{codEntrada, QDate(2026, 12, 3), QDateTime(QDate(2026, 12, 3), QTime(14, 5, 6)),
                               QString::number(codEntrada)});
    // Items are numbered from 1 in list order; a null `excluido` becomes NULL, not 'F'.
    int n = 0;
    for (const ItemEntrada& i : itens)
        db().executa(QStringLiteral(R"(
            INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, COD_PROD, QUANTIDADE,
                                       CHK_MOVE_EST, CHK_EXCLUIDO)
            VALUES (1, ?, ?, ?, ?, ?, ?))"),
                     data::Valores{codEntrada, ++n, i.codProd, i.quantidade, QString::fromLatin1(i.moveEst),
                                   i.excluido ? QVariant(QString::fromLatin1(i.excluido)) : QVariant()});
}

// Builds an invoice to the principal store with totals that agree with its items. Empty codes and
// descriptions are made up from the item's position, such as F1 and ITEM 1 DA NOTA. Nothing is
// stored; guardaXml() does that separately.
nfe::TNFe InstalacaoTeste::nota(int numero, const std::vector<ItemTeste>& itens, double frete,
                                double descontoNota) {
    const LojaTeste& loja = principal();
    nfe::TNFe n;
    n.Chave = ChaveTeste(numero);
    n.SerieNF = QStringLiteral("1");
    n.NumeroNF = QString::number(numero);
    n.TipoNF = QStringLiteral("1");
    n.DataEmissao = EmissaoTeste();
    n.Emitente.CNPJ = CnpjFornecedor;
    n.Emitente.Razao = QStringLiteral("DISTRIBUIDORA DE BEBIDAS EXEMPLO LTDA");
    n.Emitente.Fantasia = QStringLiteral("BEBIDAS EXEMPLO");
    n.Emitente.IE = QStringLiteral("0620012340099");
    n.Emitente.Endereco.Logradouro = QStringLiteral("RUA DAS INDUSTRIAS");
    n.Emitente.Endereco.Numero = 100;
    n.Emitente.Endereco.Bairro = QStringLiteral("CENTRO");
    n.Emitente.Endereco.Municipio = QStringLiteral("BELO HORIZONTE");
    n.Emitente.Endereco.UF = QStringLiteral("MG");
    n.Emitente.Endereco.CodUF = QStringLiteral("31");
    n.Emitente.Endereco.CodMunicipio = QStringLiteral("06200");
    n.Emitente.Endereco.CEP = QStringLiteral("30110000");
    n.Emitente.Telefones.push_back({QString(), QStringLiteral("3133334444"), nfe::TTipoTel::Comercial});
    n.Destinatario.CNPJ = common::SoNumeros(loja.cnpj);
    n.Destinatario.Razao = loja.razao;
    n.Destinatario.Endereco.UF = loja.uf;
    n.Destinatario.Telefones.push_back({});
    int i = 0;
    for (const ItemTeste& t : itens) {
        nfe::TProduto p;
        p.NumItem = ++i;
        p.Codigo = t.codigo.isEmpty() ? QStringLiteral("F%1").arg(i) : t.codigo;
        p.CodigoEAN = t.ean;
        p.CodigoEANTrib = t.eanTrib;
        p.Descricao = t.descricao.isEmpty() ? QStringLiteral("ITEM %1 DA NOTA").arg(i) : t.descricao;
        p.NCM = t.ncm;
        p.CFOP = t.cfop;
        p.UnidadeCompra = t.unidade;
        p.Quantidade = t.quantidade;
        p.ValorTotal = t.valor;
        p.ValorDesconto = t.desconto;
        p.IndicadorTotal = 1;
        p.ICMS_Origem = 0;
        p.ICMS_CST = t.cst;
        p.ICMS_Valor_BC = t.baseIcms;
        p.ICMS_Perc_ICMS = t.aliqIcms;
        // A base of 200 at 12 percent gives 24. The base is the caller's and is not derived from
        // the item's value.
        p.ICMS_Valor_ICMS = t.baseIcms * t.aliqIcms / 100;
        p.ICMS_Valor_ICMS_ST = t.st;
        // The ST base is the item's value plus 40 percent, present only when there is ST: a value
        // of 100 gives 140.
        p.ICMS_Valor_BC_ST = t.st > 0 ? t.valor * 1.4 : 0;
        p.IPI_CST = t.ipi > 0 ? QStringLiteral("50") : QString();
        p.IPI_Valor_IPI = t.ipi;
        p.PIS_CST = QStringLiteral("01");
        p.COFINS_CST = QStringLiteral("01");
        n.Produtos.push_back(p);
        n.ValorProdutos += t.valor;
        n.ValorDesc += t.desconto;
        n.ValorST += t.st;
        n.ValorIPI += t.ipi;
        n.ValorBaseCalculoICMS += t.baseIcms;
        n.ValorICMS += p.ICMS_Valor_ICMS;
    }
    n.ValorFrete = frete;
    // From here ValorDesc holds the item discounts plus the discount on the whole invoice, and the
    // total below subtracts both.
    n.ValorDesc += descontoNota;
    // Products 100, discount 10, ST 5, IPI 2 and freight 8 give 105. If that item has CST 60, the
    // loop below takes the 5 off again and the total is 100.
    n.ValorNF = n.ValorProdutos - n.ValorDesc + n.ValorST + n.ValorIPI + frete;
    for (const ItemTeste& t : itens)
        if (t.cst == QLatin1String("60")) n.ValorNF -= t.st; // retained ST is not charged again
    // The XML is generated last, from the finished object, so that it carries the final totals.
    n.TextoXml = demo::NFeDoModelo(n);
    return n;
}

// To be called after a test changes the number, series, date or issuer of an invoice: key and XML
// were derived from the old values. The key is set first because the XML is generated from the
// object that holds it.
void Reassina(nfe::TNFe& n) {
    const int numero = n.NumeroNF.toInt();
    n.Chave =
        nfe::MontaChaveAcesso(35, n.DataEmissao, n.Emitente.CNPJ, 55, n.SerieNF.toInt(), numero, 1, numero);
    n.TextoXml = demo::NFeDoModelo(n);
}

void InstalacaoTeste::guardaXml(const nfe::TNFe& nota) {
    // `proprio` keeps the connection opened here alive until the insert is done; with a data
    // module it stays null and the application's NF-e connection is used.
    const auto proprio = dm ? nullptr : abre(data::BancoNFe);
    data::Database& nfe = dm ? dm->ConexaoNFE : *proprio;
    // Stores a minimal document holding only the key, not the invoice's TextoXml. A test that has
    // to read items back from the database needs another source.
    nfe.executa(
        QStringLiteral("INSERT INTO xml_documento (chave_nfe, documento_xml) VALUES (?, ?)"),
        data::Valores{nota.Chave, QStringLiteral("<nfeProc><chNFe>%1</chNFe></nfeProc>").arg(nota.Chave)});
}

} // namespace tarvix::teste
