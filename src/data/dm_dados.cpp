/*
 * Implements the data work behind importing invoices: connecting to store databases, finding
 * products, checking or undoing posted entries, exporting XML and filling the document list. Three
 * connections are in play: Conexao for the store in use, ConexaoNFE for the stored documents and
 * ConexaoAux for employee names. CarregaMultiEmpresa reads the store list, visits each store to
 * check its structure and ends on the principal one; after that, methods that use Conexao act on
 * whichever database it was last pointed at. Product searches leave their result in the shared
 * ProdutoLocalizado, which the next search overwrites. Statements that differ between SQLite and
 * SQL Server are picked through the connection's dialect.
 */
#include "data/dm_dados.h"

#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "common/interacao.h"
#include "data/conexao_adm.h"
#include "data/loja.h"
#include "data/pares_sql.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringConverter>
#include <cmath>
#include <map>

namespace tarvix::data {

using common::Erro;
using common::ErroBanco;

namespace {

// Shared by produtoPorCodigo and produtoPorBarras. preencheProduto reads these columns by name, so
// their order is free, but a name dropped here would silently read as empty or 0 there.
const QString ColunasProduto = QStringLiteral("COD_PROD, DESCRICAO, FLG_SITUACAO_TRIB, COD_DEPART, "
                                              "COD_GRUPO_FINANC, VLR_FATOR_CONV_COMPRA, FLG_UNIDADE_VENDA, "
                                              "FLG_UNIDADE_COMPRA, VLR_ULTIMO_CUSTO, COD_NCM");

// Accepts ASCII digits alone, not the digits of other scripts, and refuses an empty text.
// ExportarXML relies on this before it uses a key as a file name.
bool soDigitos(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Rounds to cents, halves away from zero: 10.126 becomes 1012.6, then 1013, then 10.13. It lets
// sums of doubles be compared as money.
double duasCasas(double v) {
    return std::round(v * 100.0) / 100.0;
}

// The text in the encoding its declaration names (NF-e files are UTF-8; older ones may say ISO-8859-1).
QByteArray codificaXml(const QString& xml) {
    // Static, so the pattern is compiled once. It is anchored at the start of the text and cannot
    // run past the first ">", so an "encoding" word deeper in the document is not taken for the
    // declaration's.
    static const QRegularExpression declaracao(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = declaracao.match(xml);
    if (m.hasMatch()) {
        const QString enc = m.captured(1).toLower();
        if (enc == QLatin1String("iso-8859-1") || enc == QLatin1String("latin1") ||
            enc == QLatin1String("windows-1252")) {
            QStringEncoder e(QStringConverter::Latin1);
            return e.encode(xml);
        }
    }
    // Also the path for a text without a declaration, which XML reads as UTF-8.
    return xml.toUtf8();
}

} // namespace

// Drops apostrophes and commas, so "12'3,4" becomes "1234". LocalizaProduto passes both of its
// codes through here before comparing them with COD_FABRICANTE.
QString CodigoFabricante(const QString& codigo) {
    QString c = codigo;
    return c.remove(QLatin1Char('\'')).remove(QLatin1Char(','));
}

TDMDados::TDMDados(common::TConfigSistema& config, common::TAplicacao& aplicacao)
    : ConfigSistema(config), Aplicacao(aplicacao) {}

// Falls back to the console when no Interacao was set, so callers can use the result without a
// null check.
common::Interacao& TDMDados::Avisa() const {
    return Interacao ? *Interacao : common::InteracaoConsole();
}

// ---------------------------------------------------------------- connections

ParametrosConexao TDMDados::Parametros(const QString& stringConexao) const {
    // The lock wait is not taken from the connection string: it is set here afterwards, so a
    // connection defined through this method waits EsperaBloqueioSegundos, whatever string it came
    // from.
    ParametrosConexao p = ParametrosDaString(stringConexao, Aplicacao.PastaPrograma);
    p.esperaBloqueioSegundos = EsperaBloqueioSegundos;
    return p;
}

// Starts from the administrative connection string and changes just its catalog. The connection is
// defined, not opened, so a wrong server or password shows up at the first statement and not here.
void TDMDados::TrocaCatalogo(Database& conexao, const QString& banco) {
    ValidaNomeBanco(banco);
    conexao.define(Parametros(data::TrocaCatalogo(StringConexaoAdm(Aplicacao.PastaPrograma), banco)));
}

// User and password come from the loaded store list when filled in there, each on its own, and
// otherwise from the installation's configuration. The list can therefore supply the user while
// the password still comes from the configuration.
QString TDMDados::StringConexaoLoja(const TBancoEmpresa& Banco) const {
    const ConfigConexao cfg = LeConfigConexao(Aplicacao.PastaPrograma);
    const TMultiEmpresa* lista = ConfigSistema.Empresas.get();
    const QString usuario =
        lista && !lista->UsuarioBanco.isEmpty() ? lista->UsuarioBanco : UsuarioBancoLojas(cfg);
    const QString senha = lista && !lista->SenhaBanco.isEmpty() ? lista->SenhaBanco : SenhaBancoLojas(cfg);
    QString fonte = Banco.IPBanco.trimmed();
    const bool sqlite = BancoEmArquivo(cfg.driver);
    if (sqlite) {
        // The store list names a folder of the installation's server (empty or relative: inside it).
        const QString f = QDir::fromNativeSeparators(fonte);
        // With the server folder "/dados", a store folder "filial" gives "/dados/filial" and an
        // empty one gives "/dados", because cleanPath removes the "." part. An absolute path is
        // kept as it is.
        fonte = f.isEmpty() || !QDir::isAbsolutePath(f)
                    ? QDir::cleanPath(QDir(cfg.servidor).filePath(f.isEmpty() ? QStringLiteral(".") : f))
                    : f;
    }
    // Password, user and source pass through ValorAdo, but NomeBanco goes in as it is. The name
    // must therefore be validated before the string is used, as ConectaBanco does.
    QString s = QStringLiteral("Provider=") +
                (sqlite ? QStringLiteral("SQLite") : QStringLiteral("SQLOLEDB.1")) +
                QStringLiteral(";Persist Security Info=True;Password=") + ValorAdo(senha) +
                QStringLiteral(";") + QStringLiteral("User ID=") + ValorAdo(usuario) + QStringLiteral(";") +
                QStringLiteral("Initial Catalog=") + Banco.NomeBanco + QStringLiteral(";") +
                QStringLiteral("Data Source=") + ValorAdo(fonte) + QStringLiteral(";") +
                QStringLiteral("Workstation ID=.");
    if (!cfg.odbcDriver.isEmpty()) s += QStringLiteral(";ODBC Driver=") + ValorAdo(cfg.odbcDriver);
    return s;
}

// Never returns false: an invalid name or a failed opening leaves as an exception. Callers that
// need to go on without the store have to catch it.
bool TDMDados::ConectaBanco(const TBancoEmpresa& Banco) {
    if (!ConfigSistema.Empresas) ConfigSistema.Empresas = std::make_shared<TMultiEmpresa>();
    TMultiEmpresa& lista = *ConfigSistema.Empresas;
    // Staying on the same store costs nothing. An empty CNPJ never counts as a match, so a store
    // without one is connected again on each call.
    if (!lista.CNPJConectado.isEmpty() && lista.CNPJConectado == Banco.CNPJ && Conexao.definido())
        return true;
    ValidaNomeBanco(Banco.NomeBanco);
    Conexao.define(Parametros(StringConexaoLoja(Banco)));
    Conexao.abre();
    lista.BancoConectado = Banco.NomeBanco;
    lista.CNPJConectado = Banco.CNPJ;
    lista.InstanciaBanco = Banco.IPBanco;
    return true;
}

// ---------------------------------------------------------------- stores

std::shared_ptr<TBancoEmpresa> TDMDados::RetornaEmpresa(int multilojas_id, const QString& nome_banco,
                                                        const QString& cnpj_banco) const {
    // Tests the stores in list order and returns the first that meets any one of the criteria;
    // within a store the id is tried first, then the name, then the CNPJ. Zero and empty arguments
    // are ignored, so passing none of them gives null. Texts are compared exactly, case included.
    if (!ConfigSistema.Empresas) return nullptr;
    for (const auto& e : ConfigSistema.Empresas->Empresas) {
        if (multilojas_id > 0 && multilojas_id == e->CodigoBanco) return e;
        if (!nome_banco.isEmpty() && nome_banco == e->NomeBanco) return e;
        if (!cnpj_banco.isEmpty() && cnpj_banco == e->CNPJ) return e;
    }
    return nullptr;
}

bool TDMDados::CarregaMultiEmpresa() {
    cdsLojas.clear();
    try {
        const Dialect& d = Conexao.dialect();
        // All rows of this query must be read before ConectaBanco runs further down, since that
        // points this same connection at another database.
        Query q = Conexao.consulta(d.escolhe(SqlLojas).arg(d.catalogo(Conexao, BancoLojas)));
        if (!ConfigSistema.Empresas) ConfigSistema.Empresas = std::make_shared<TMultiEmpresa>();
        TMultiEmpresa& lista = *ConfigSistema.Empresas;
        // Reached only once the query has succeeded, so a failure to read the list leaves the
        // previously loaded stores in place.
        lista.Empresas.clear();
        // Conexao is on the administrative catalog now, not on a listed store.
        lista.BancoConectado.clear();
        // With this empty, the next ConectaBanco cannot take its early return and really connects,
        // even to the store that was in use before the reload.
        lista.CNPJConectado.clear();
        lista.InstanciaBanco.clear();
        const ConfigConexao cfg = LeConfigConexao(Aplicacao.PastaPrograma);
        lista.UsuarioBanco = UsuarioBancoLojas(cfg);
        lista.SenhaBanco = SenhaBancoLojas(cfg);
        while (q.next()) {
            const int i = lista.AddEmpresa();
            TBancoEmpresa& e = *lista.Empresas[size_t(i)];
            e.Fantasia = q.texto(QStringLiteral("NOME_REDUZIDO"));
            e.CodigoBanco = q.inteiro(QStringLiteral("CODIGO"));
            e.NomeBanco = q.texto(QStringLiteral("NOME_BANCO"));
            // Stored in the form LimpaCNPJ gives, because RetornaEmpresa compares exact text: a
            // CNPJ passed there has to be in the same form.
            e.CNPJ = common::LimpaCNPJ(q.texto(QStringLiteral("CNPJ")));
            e.IPBanco = q.texto(QStringLiteral("IP_BANCO"));
            if (q.texto(QStringLiteral("CHK_PRINCIPAL")) == QLatin1String("T")) {
                lista.BancoPrincipal = i;
                lista.NomeBancoPrincipal = e.NomeBanco;
            } else {
                // Holds the stores not marked as principal. The first value is the store's index
                // in lista.Empresas, so it stays meaningful only until the list is loaded again.
                cdsLojas.push_back({i, e.NomeBanco.toLower(), e.Fantasia.toLower(), QString()});
            }
        }
        if (lista.EmpresaCount() == 0) throw Erro(QStringLiteral("Nenhuma loja ativa na lista de lojas."));
        // An index outside the list falls back to the first store: with 3 stores, 0 to 2 are kept,
        // while -1 or 3 becomes 0. Without this the connection after the loop would index past the
        // list.
        if (lista.BancoPrincipal < 0 || lista.BancoPrincipal >= lista.EmpresaCount())
            lista.BancoPrincipal = 0;
        // Loops over a copy of the list, whose shared pointers keep the stores alive whatever
        // happens to the original meanwhile. One store that cannot be opened ends the whole load,
        // because ConectaBanco throws.
        for (const auto& e : std::vector<std::shared_ptr<TBancoEmpresa>>(lista.Empresas))
            if (ConectaBanco(*e)) VerificaEstrutura();
        // Has to come after the loop, which leaves Conexao on the last store visited.
        ConectaBanco(*lista.Empresas[size_t(lista.BancoPrincipal)]);
        return true;
    } catch (const Erro& e) {
        // The user sees a general message, while the cause goes to the log. Turning MultiEmpresa
        // off makes qrNotasCalcFields use EmpresaPrincipal for its rows.
        common::RegistraLog(
            Aplicacao, QStringLiteral("Lista de lojas: ") + e.texto() + QLatin1Char(' ') + e.detalhe(), 0);
        Avisa().Mensagem(QStringLiteral("Problemas ao conectar com o banco de dados multi-empresas!"),
                         common::TituloAplicacao, common::Interacao::Tipo::Aviso);
        ConfigSistema.MultiEmpresa = false;
        return false;
    }
}

// ---------------------------------------------------------------- lookups

void TDMDados::CarregaConfig() {
    try {
        if (!Conexao.aberto()) Conexao.abre();
    } catch (const Erro& e) {
        Avisa().Mensagem(e.texto(), common::TituloAplicacao, common::Interacao::Tipo::Aviso);
    }
    try {
        {
            const ConfiguracaoLoja c = LeConfiguracao(Conexao);
            ConfigSistema.Deposito = c.Deposito;
            ConfigSistema.ReplicaForn = c.ReplicaFornecedor;
        }
        // Day-first literals of this connection are read that way from now on.
        ExecutaPar(Conexao, SqlDataDiaPrimeiro);
        ConfigSistema.LojaBanco = LeLoja(Conexao).NomeReduzido;
    } catch (const Erro& e) {
        Avisa().Mensagem(e.texto(), common::TituloAplicacao, common::Interacao::Tipo::Aviso);
    }
    try {
        ConfigSistema.QtdeNotas =
            Conexao
                .escalar(QStringLiteral("SELECT Count(COD_ENTRADA) AS QtdeNotas FROM ENTRADA_ESTOQUE WHERE "
                                        "Versao_APP > 0"))
                .toInt();
    } catch (const Erro& e) {
        Avisa().Mensagem(e.texto(), common::TituloAplicacao, common::Interacao::Tipo::Aviso);
        throw;
    }
}

// Copies the row the query stands on, so next() must have returned true first. It leaves
// Cod_Estoque alone: both LocalizaProduto versions fill that afterwards with a query of its own.
void TDMDados::preencheProduto(Query& q) {
    TProdutoLocalizado& p = ProdutoLocalizado;
    p.Codigo = q.inteiro(QStringLiteral("COD_PROD"));
    p.Descricao = q.texto(QStringLiteral("DESCRICAO"));
    p.CodDepart = q.inteiro(QStringLiteral("COD_DEPART"));
    p.GrupoFin = q.inteiro(QStringLiteral("COD_GRUPO_FINANC"));
    p.SituacaoTrib = q.texto(QStringLiteral("FLG_SITUACAO_TRIB"));
    p.Fator = q.real(QStringLiteral("VLR_FATOR_CONV_COMPRA"));
    p.Unidade = q.texto(QStringLiteral("FLG_UNIDADE_VENDA"));
    p.UnidadeCP = q.texto(QStringLiteral("FLG_UNIDADE_COMPRA"));
    p.Custo = q.real(QStringLiteral("VLR_ULTIMO_CUSTO"));
    p.NCM = q.texto(QStringLiteral("COD_NCM"));
}

// Leaves ProdutoLocalizado untouched when the code does not exist; clearing the old result is the
// caller's job. The code can be written into the text because an int cannot carry SQL.
bool TDMDados::produtoPorCodigo(int codigo) {
    Query q = Conexao.consulta(QStringLiteral("SELECT ") + ColunasProduto +
                               QStringLiteral(" FROM PRODUTO WHERE COD_PROD = ") + QString::number(codigo));
    if (!q.next()) return false;
    preencheProduto(q);
    return true;
}

// The column name becomes part of the statement, so it must be a fixed name from the code and
// never outside input; the barcode itself is bound. An empty barcode is refused before the query.
// When several products share a barcode, the first row the database returns is taken.
bool TDMDados::produtoPorBarras(const QString& coluna, const QString& barras) {
    if (barras.isEmpty()) return false;
    Query q =
        Conexao.consulta(QStringLiteral("SELECT ") + ColunasProduto + QStringLiteral(" FROM PRODUTO WHERE ") +
                             coluna + QStringLiteral(" = :barras AND ") + coluna +
                             QStringLiteral(" IS NOT NULL AND ") + coluna + QStringLiteral(" <> ''"),
                         Valores{barras});
    if (!q.next()) return false;
    preencheProduto(q);
    return true;
}

// Clears the previous result first, so after a false return ProdutoLocalizado does not still show
// the last product found. Code 0 stands for no product and skips the query.
bool TDMDados::LocalizaProduto(int iCod_Prod) {
    ProdutoLocalizado.Reinicia();
    if (iCod_Prod == 0) return false;
    Query q =
        Conexao.consulta(QStringLiteral("SELECT COD_PROD, DESCRICAO, COD_DEPART, COD_GRUPO_FINANC, "
                                        "FLG_SITUACAO_TRIB, VLR_FATOR_CONV_COMPRA, FLG_UNIDADE_VENDA, "
                                        "FLG_UNIDADE_COMPRA, VLR_ULTIMO_CUSTO, COD_NCM FROM PRODUTO WHERE "
                                        "COD_PROD = ") +
                         QString::number(iCod_Prod));
    if (!q.next()) return false;
    preencheProduto(q);
    ProdutoLocalizado.Cod_Estoque =
        RetornaIdEstoque(QString::number(ProdutoLocalizado.Codigo), ProdutoLocalizado.AlteraCodEstoque);
    return true;
}

// Returns nothing: the caller learns the outcome from ProdutoLocalizado, which is left reset when
// no product is found. PriorizaVinculo decides whether the link table or the barcodes are tried
// first.
void TDMDados::LocalizaProduto(const QString& Cod_Barra, const QString& Cod_Fab, const QString& CNPJ,
                               bool PriorizaVinculo) {
    ProdutoLocalizado.Reinicia();
    if (Cod_Barra.isEmpty() && Cod_Fab.isEmpty()) return;
    // 0: no link, 1: product found through the link, -1: a link to a product that does not exist.
    auto porVinculo = [&]() -> int {
        // Either code may match the link, and the CNPJ is tried both formatted and bare, so a link
        // is found whichever way it was stored.
        Query q = Conexao.consulta(
            QStringLiteral("SELECT COD_INTERNO, COD_FABRICANTE FROM Prod_Ent_Nfe WHERE "
                           "(COD_FABRICANTE = ? OR COD_FABRICANTE = ?) AND (CNPJ = ? OR CNPJ = ?)"),
            Valores{CodigoFabricante(Cod_Barra), CodigoFabricante(Cod_Fab), common::FormataCNPJCPF(CNPJ),
                    common::LimpaCNPJ(CNPJ)});
        if (!q.next()) return 0;
        const int interno = q.inteiro(QStringLiteral("COD_INTERNO"));
        return produtoPorCodigo(interno) ? 1 : -1;
    };
    bool achou = false;
    if (PriorizaVinculo) {
        // A result of -1 matches neither branch below, so a link to a missing product ends the
        // search as not found, without trying the barcodes. Only a missing link (0) lets them
        // decide.
        const int v = porVinculo();
        if (v == 1)
            achou = true;
        else if (v == 0)
            achou = produtoPorBarras(QStringLiteral("CODIGO_BARRAS"), Cod_Barra) ||
                    produtoPorBarras(QStringLiteral("BARRAS_EMBALAGEM"), Cod_Barra);
    } else {
        // The order is the precedence: the unit barcode, then the package barcode, then the link.
        // Each search stops the rest once it succeeds, so a later one cannot overwrite the product
        // already filled in.
        achou = produtoPorBarras(QStringLiteral("CODIGO_BARRAS"), Cod_Barra) ||
                produtoPorBarras(QStringLiteral("BARRAS_EMBALAGEM"), Cod_Barra) || porVinculo() == 1;
    }
    if (!achou) {
        ProdutoLocalizado.Reinicia();
        return;
    }
    ProdutoLocalizado.Cod_Estoque =
        RetornaIdEstoque(QString::number(ProdutoLocalizado.Codigo), ProdutoLocalizado.AlteraCodEstoque);
}

// Stock 1 with Altera true is the answer when the code is not a number or the query gives no row:
// "abc" returns 1 without a query, while " 42 " is trimmed and looked up as 42. With a row, both
// values come from it.
int TDMDados::RetornaIdEstoque(const QString& sCod_prod, bool& Altera) {
    bool ok = false;
    const int codigo = sCod_prod.trimmed().toInt(&ok);
    Altera = true;
    if (!ok) return 1;
    Query q = Conexao.consulta(Conexao.dialect().escolhe(SqlRetornaIdEstoque).arg(codigo));
    if (!q.next()) return 1;
    Altera = q.texto(QStringLiteral("CHK_ALTERA")) == QLatin1String("T");
    return q.inteiro(QStringLiteral("COD_ESTOQUE"));
}

bool TDMDados::AchaForn(int Codigo) {
    return Conexao
        .consulta(QStringLiteral("select cod_forn from fornecedor where cod_forn = ") +
                  QString::number(Codigo))
        .next();
}

// Builds the statement text and leaves running it to the caller. Both names are validated because
// they become part of the SQL. On SQLite, catalogo may have to attach a file, which cannot be done
// inside a transaction, so call this before starting one.
QString TDMDados::GeraMergeForn(int Codigo, const QString& BancoOrig, const QString& BancoDest) {
    ValidaNomeBanco(BancoOrig);
    ValidaNomeBanco(BancoDest);
    const Dialect& d = Conexao.dialect();
    const QString destino = d.catalogo(Conexao, BancoDest);
    const QString origem = d.catalogo(Conexao, BancoOrig);
    // A new supplier takes the source's COD_LOJA; an existing one keeps its own.
    return d.escolhe(SqlMergeForn).arg(destino, origem, QString::number(Codigo));
}

// Empty when no row has this id, the same as for a row whose XML is empty.
QString TDMDados::xml_text(qint64 id) {
    return ConexaoNFE.escalar(ConexaoNFE.dialect().escolhe(SqlXmlText).arg(id)).toString();
}

// The count is zeroed before reading, so if the reader throws, iQtdeProd does not keep the number
// of the previous invoice. PastaPrograma is joined to the file name as it is, so it has to end
// with a separator.
void TDMDados::CarregaTextXML(const QString& sXml, nfe::TNFe& Nfe) {
    iQtdeProd = 0;
    nfe::OpcoesLeitura opcoes;
    if (GravaNfexml) opcoes.copiaIni = Aplicacao.PastaPrograma + QStringLiteral("Nfexml.txt");
    nfe::CarregaTextXML(sXml, Nfe, opcoes);
    iQtdeProd = Nfe.ProdutoCount();
}

// An empty result means the entry is consistent, or that no key was given; otherwise the text
// names the first check that failed. The checks run in order: the entry exists, its items add up
// to its total, and there are as many stock movements as items. entradaSaida receives -1 until the
// entry is found.
QString TDMDados::ChecaImportacao(const QString& chave_nfe, int* entradaSaida) {
    if (entradaSaida) *entradaSaida = -1;
    if (chave_nfe.isEmpty()) return {};
    const QString prefixo = QStringLiteral("Erro ao verificar nota importada: ");
    Query q = Conexao.consulta(
        QStringLiteral("select cod_entrada, vlr_total from ENTRADA_ESTOQUE where chave_nfe = ?"),
        Valores{chave_nfe});
    if (!q.next()) return prefixo + QStringLiteral("Entrada não encontrada!");
    const int entrada = q.inteiro(QStringLiteral("cod_entrada"));
    if (entradaSaida) *entradaSaida = entrada;
    const double totalNota = duasCasas(q.real(QStringLiteral("vlr_total")));
    Query i =
        Conexao.consulta(QStringLiteral("select sum(vlr_total) as vlr_total, count(1) as qtde_itens from "
                                        "ITEMS_ENTRADA where cod_entrada = ") +
                         QString::number(entrada) + QLatin1Char(' '));
    // An aggregate without GROUP BY gives one row even for an entry without items; the null sum
    // then reads as 0 and the count is 0.
    i.next();
    const double totalItens = duasCasas(i.real(QStringLiteral("vlr_total")));
    const int itens = i.inteiro(QStringLiteral("qtde_itens"));
    // Allows for small rounding differences: a total of 100.00 against items of 99.98 passes,
    // against 99.95 it does not.
    if (std::fabs(totalNota - totalItens) > 0.03)
        return prefixo + QStringLiteral("valores dos itens não batem com o total da nota!");
    const Dialect& d = Conexao.dialect();
    const int movimentos =
        Conexao
            .escalar(QStringLiteral(
                         "select count(1) as qtde_itens from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = ") +
                     QString::number(entrada) +
                     QStringLiteral(" and ORIGEM_TELA = 'BEXORIM DANFE' and ORIGEM_TABELA = (select ") +
                     d.top(1) + QStringLiteral("ID from CATALOGO_TABELAS where nome = 'ITEMS_ENTRADA'") +
                     d.limite(1) + QStringLiteral(") "))
            .toInt();
    // With 5 items, 4 movements mean one item never reached the stock ledger, and 6 are just as
    // wrong.
    if (movimentos == itens) return {};
    return prefixo + QStringLiteral("Existem itens ausentes na Movimentação de Estoque!");
}

// Does more than check: an entry that fails ChecaImportacao is removed together with its items and
// movements. An empty result means there was nothing to undo, a message means the removal was
// committed, and an exception means it was rolled back.
QString TDMDados::VerificarImportacao(const QString& chave_nfe) {
    if (chave_nfe.isEmpty()) return {};
    int entrada = -1;
    const QString mensagem = ChecaImportacao(chave_nfe, &entrada);
    if (mensagem.isEmpty()) return {};
    // An incomplete entry goes away, so that the invoice can be posted again: whole or not at all.
    const Dialect& d = Conexao.dialect();
    const QString e = QString::number(entrada);
    // One filter serves both the stock sums and the delete, so exactly the movements being removed
    // are the ones undone. It ends with a space because the sum query appends further conditions
    // to it.
    const QString doEntrada =
        QStringLiteral(" where DOCUMENTO_NOTA = ") + e +
        QStringLiteral(" and ORIGEM_TELA = 'BEXORIM DANFE' and ORIGEM_TABELA = (select ") + d.top(1) +
        QStringLiteral("ID from CATALOGO_TABELAS where nome = 'ITEMS_ENTRADA'") + d.limite(1) +
        QStringLiteral(") ");
    try {
        // Takes the immediate mode by default, so on SQLite the write lock is held before the sums
        // are read. Any exception before commit() rolls everything back as t is destroyed.
        Transaction t(Conexao);
        // The quantities these ledger rows already added to the products go back out with them; otherwise
        // posting the invoice again would count its stock twice.
        const QString coluna = LeConfiguracao(Conexao).Deposito ? QStringLiteral("QTDE_DEPOSITO")
                                                                : QStringLiteral("QTDE_ESTOQUE_LOJA");
        // The sums are copied out and the query closed before the updates run on the same
        // connection.
        std::vector<std::pair<QVariant, QVariant>> aplicados;
        {
            // Nets the movements per product: "E" adds, "S" subtracts, other types count as 0. An
            // "E" of 10 and an "S" of 2 give 8, so the update below takes a stock of 50 down to
            // 42.
            Query q = Conexao.consulta(
                QStringLiteral("select COD_PROD, sum(case when FLG_TIPO_MOV = 'S' then 0 - QUANTIDADE when "
                               "FLG_TIPO_MOV = 'E' then QUANTIDADE else 0 end) from PRODUTO_MOVIMENTACAO") +
                doEntrada +
                QStringLiteral("and CHK_PROD_ESTOQUE = 'T' and COD_PROD is not null group by COD_PROD"));
            while (q.next())
                aplicados.emplace_back(q.valor(0), q.valor(1));
        }
        for (const auto& [produto, quantidade] : aplicados)
            Conexao.executa(
                QStringLiteral("update PRODUTO set %1 = coalesce(%1, 0) - ? where COD_PROD = ?").arg(coluna),
                Valores{quantidade, produto});
        // Must follow the sums above, which read these same rows. Movements and items go before
        // the entry they refer to.
        Conexao.executa(QStringLiteral("delete from PRODUTO_MOVIMENTACAO") + doEntrada);
        Conexao.executa(QStringLiteral("delete from ITEMS_ENTRADA where cod_entrada = ") + e +
                        QLatin1Char(' '));
        Conexao.executa(QStringLiteral("delete from ENTRADA_ESTOQUE where chave_nfe = ?"),
                        Valores{chave_nfe});
        t.commit();
    } catch (const Erro& falha) {
        // Nothing was removed: the caller must not take the invoice for free to be posted again.
        throw ErroBanco(mensagem + QStringLiteral("\rA entrada incompleta não pôde ser removida: ") +
                            falha.texto(),
                        falha.detalhe());
    }
    return mensagem;
}

// Returns empty, with no file written, when the key has no document or its stored key is not all
// digits. The file is named after the stored key, and the digit check keeps path separators and
// other special characters out of that name.
QString TDMDados::ExportarXML(const QString& path, const QString& chave) {
    QDir().mkpath(path);
    const std::optional<TDocumentoXml> doc = data::qrExportarXML(ConexaoNFE, chave);
    if (!doc || !soDigitos(doc->chave_nfe)) return {};
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure midway
    // leaves an existing file of that name intact. An error in write() also makes commit() return
    // false, which is why write() is not checked itself.
    QSaveFile f(common::ComBarraFinal(path) + doc->chave_nfe + QStringLiteral(".xml"));
    if (!f.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("Não foi possível gravar %1.").arg(f.fileName()));
    f.write(codificaXml(doc->documento_xml));
    if (!f.commit()) throw Erro(QStringLiteral("Não foi possível gravar %1.").arg(f.fileName()));
    return QStringLiteral("Exportação de XML ") + chave + QStringLiteral(" finalizada.");
}

// Reads through ConexaoAux, not the store connection Conexao. An unknown employee gives an empty
// name.
QString TDMDados::RetornaNomeFunc(int cod_func) {
    return ConexaoAux
        .escalar(QStringLiteral("select nome from funcionario where cod_func = ") + QString::number(cod_func))
        .toString();
}

// Codes of 0 or less stand for no entry, the value TNotaLista uses for a row not posted yet. The
// text runs through executaLote, which accepts several statements at once.
void TDMDados::RecalculaICMSNota(int cod_entrada) {
    if (cod_entrada <= 0) return;
    Conexao.executaLote(Conexao.dialect().escolhe(SqlRecalculaICMSNota).arg(cod_entrada));
}

// ---------------------------------------------------------------- upkeep

ResultadoManutencao TDMDados::VerificaEstrutura() {
    // Checks whichever database Conexao is on at that moment. Results are appended, so the loop in
    // CarregaMultiEmpresa leaves one for each store checked.
    ResultadoManutencao r = VerificaEstruturaBanco(Conexao, &Avisa());
    Manutencoes.push_back(r);
    return r;
}

void TDMDados::InsereTipoMovimentacao() {
    data::InsereTipoMovimentacao(Conexao, nullptr, &Avisa());
}

// ---------------------------------------------------------------- document list

std::vector<TNotaLista> TDMDados::qrNotas(const QDateTime& p1, const QDateTime& p2) {
    // A long period on a large NF-e database may take minutes; the list gives it 300 seconds.
    struct Prazo {
        Database& db;
        int antes;
        // Members are set in declaration order, so the old limit is saved before the new one
        // replaces it.
        explicit Prazo(Database& d) : db(d), antes(d.tempoLimite()) { db.defineTempoLimite(300); }
        // Puts the old limit back even when the query throws, so later statements on ConexaoNFE do
        // not inherit the 300 seconds.
        ~Prazo() { db.defineTempoLimite(antes); }
    } prazo(ConexaoNFE);
    std::vector<TNotaLista> r = data::qrNotas(ConexaoNFE, p1, p2);
    // With ExecCalcFields off, the store and entry fields keep their empty or zero defaults, which
    // look the same as an invoice that was not posted.
    if (ExecCalcFields) qrNotasCalcFields(r);
    return r;
}

std::vector<TContagemForn> TDMDados::qrCountForn(const QDateTime& p1, const QDateTime& p2) {
    return data::qrCountForn(ConexaoNFE, p1, p2);
}

// Works in two passes: the first finds each row's store and fills in its name and CNPJ, the second
// asks each store database for the entries of its keys. Rows are referred to by index, so the
// vector must not be reordered or resized in between.
void TDMDados::qrNotasCalcFields(std::vector<TNotaLista>& notas) {
    // Rows grouped by their store's database: one batch of keys per store, not one query per row.
    std::map<QString, std::vector<size_t>> porBanco;
    for (size_t i = 0; i < notas.size(); ++i) {
        TNotaLista& n = notas[i];
        std::shared_ptr<TBancoEmpresa> loja;
        // A full CNPJ has 14 characters, so a shorter text cannot identify the store and
        // multilojas_id is used instead. With a single store, every row belongs to
        // EmpresaPrincipal.
        if (ConfigSistema.MultiEmpresa)
            loja = n.cnpj_loja.size() < 14 ? RetornaEmpresa(n.multilojas_id, QString(), QString())
                                           : RetornaEmpresa(0, QString(), n.cnpj_loja);
        else
            loja = ConfigSistema.EmpresaPrincipal;
        if (!loja) continue;
        n.loja_cnpj = loja->CNPJ;
        n.loja_nome = loja->Fantasia;
        // A row without a key still shows its store, but has nothing to look up there.
        if (!n.chnfe.isEmpty()) porBanco[loja->NomeBanco].push_back(i);
    }
    for (const auto& [banco, indices] : porBanco) {
        // Inside the loop so that a store whose database fails costs just its own rows; the
        // remaining stores are still looked up.
        try {
            const Dialect& d = Conexao.dialect();
            const QString sql = d.escolhe(SqlEntradasPorChave);
            const QString catalogo = d.catalogo(Conexao, banco);
            // Maps each key to all the rows that show it. If rows 2 and 7 share a key, the key is
            // sent once, and the answer fills both.
            QHash<QString, std::vector<size_t>> porChave;
            porChave.reserve(qsizetype(indices.size()));
            QStringList chaves;
            for (size_t i : indices) {
                auto& lista = porChave[notas[i].chnfe];
                if (lista.empty()) chaves << notas[i].chnfe;
                lista.push_back(i);
            }
            // A long list may come back as several statements. Results are merged through
            // porChave, so it does not matter which part a key was in.
            for (const ListaLigada& parte : d.listaEm(chaves)) {
                Query q = Conexao.consulta(sql.arg(catalogo, parte.filtro), parte.valores);
                // No ORDER BY: it would make the database walk the whole table in code order. A key posted
                // twice keeps its lowest entry code.
                while (q.next()) {
                    const auto it = porChave.constFind(q.texto(0));
                    // The database may compare text more loosely than this hash, for example
                    // ignoring case, so a returned key can be absent here; it is skipped.
                    if (it == porChave.constEnd()) continue;
                    const int entrada = q.inteiro(1);
                    // The first row speaks for all rows of the key, since they are filled
                    // together. Zero means nothing found yet: if codes 310, 205 and 400 arrive in
                    // that order, 310 is stored, 205 replaces it and 400 is skipped.
                    const int atual = notas[it->front()].cod_entrada;
                    if (atual > 0 && atual <= entrada) continue;
                    const QDateTime data = LeDataHora(q.valor(2));
                    const int forn = q.inteiro(3);
                    for (size_t i : *it) {
                        notas[i].cod_entrada = entrada;
                        notas[i].data_entrada = data;
                        notas[i].cod_forn = forn;
                    }
                }
            }
        } catch (const Erro& e) {
            // The list shows what it could find.
            common::RegistraFalha(Aplicacao, QStringLiteral("Entradas da loja ") + banco, e);
        }
    }
}

} // namespace tarvix::data
