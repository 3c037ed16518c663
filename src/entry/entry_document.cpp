/*
 * Turns one NF-e invoice into a goods entry of the ERP: it loads the document, lets its items be
 * edited, posts it and later updates its fiscal data. Loading connects the right store, finds or
 * registers the supplier, fills header and items and values them; the status refresh then decides
 * which buttons are open. Posting checks the document and writes header, items, product data and
 * accounting rows in one transaction, restoring the in-memory rows if it fails. Product lookups
 * pass their result through one shared record in the data module, so each lookup must be followed
 * by its copy into the item before the next one. Prepared statements are cached for one posting
 * and dropped afterwards, as they belong to the connection then in use.
 */
#include "entry/entry_document.h"

#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/dm_dados.h"
#include "data/pares_sql.h"
#include "nfe/nfe_model.h"
#include "stock/movimento_estoque.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace tarvix::entry {

using common::Currency;
using common::Erro;
using common::ErroBanco;
using data::Query;
using data::Valores;

namespace {

// Serves two purposes: posting runs it for entry 0 to prove that all these columns exist, and
// updating runs it to find the header row. Callers append their own WHERE clause.
const QString ColunasCabecalho = QStringLiteral(
    "SELECT COD_LOJA, COD_ENTRADA, DATA_ENTRADA, DATA_LANCAMENTO, CHK_PEND_FIN, CHK_PEND_PCO, VLR_TOTAL, "
    "FLG_STATUS, "
    "FLG_STS_DANF, VLR_MERCADORIA, VLR_FRETE, TIPO, VLR_DESCONTO, VLR_ICMS, VLR_ICMS_ST, VLR_IPI, "
    "VLR_BASE_ICMS, HORA, "
    "VLR_BASE_SUB, MODELO, SERIE, SUB_SERIE, COD_CFOP, VLR_VAL_ICMS, VLR_ENCARGOS, DOCUMENTO_NF, COD_FORN, "
    "PRAZO, "
    "VLR_BONIFICACAO, PRAZOPAG, DATA_EMIS, VLR_DAE, VLR_COFINS, VLR_PIS, VLR_OUTAS_DESP AS VLR_DESPESAS, "
    "VLR_SEGURO, "
    "VLR_FCP, VLR_FCP_ST, VLR_FCP_ST_RET, VERSAO_APP, VLR_BASE_ICMS_DOCUMENTO, VLR_ICMS_DOCUMENTO, "
    "VLR_BASE_ICMS_SUB_DOCUMENTO, VLR_ICMS_SUB_DOCUMENTO, VLR_FCP_DOCUMENTO, VLR_FCPST_DOCUMENTO, CHAVE_NFE "
    "AS "
    "ChaveNFE, COD_MUNICIPIO FROM ENTRADA_ESTOQUE ");

// AtualizaItens uses this to learn whether an item row exists and reads no column from it. Still,
// each name listed must exist in the table, or the select raises an error.
const QString ColunasItem = QStringLiteral(
    "SELECT COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, COD_LOJA, CFOP_Danfe, ICMSSUB, DATA_ENTRADA, DESCRICAO, "
    "COD_PROD, "
    "QUANTIDADE, VLR_CUSTO, VLR_TOTAL, VLR_TOTAL_BRUTO, ICMS, COD_GRUPO_FINANC, VLR_CUSTOANT, BASEICM, "
    "REDBASEICM, "
    "BASEICMSUB, VLR_ICMS, VLR_ALIQ_IPI, VLR_BASE_IPI, VLR_BASE_ICMS, VLR_ALIQ_ICMS, VLR_BASE_ICMS_SUB, "
    "VLR_ALIQ_ICMS_SUB, VLR_IPI, VLR_ICMS_SUB, VLR_RED_BASE_ICMS, VLR_RED_BASE_ICMS_SUB, CST, CST_IPI, "
    "COD_CFOP, "
    "MOD_BASE_ICMS_SUB, VLR_BASE_PIS, VLR_ALIQ_PIS, VLR_PIS, CST_PIS, VLR_BASE_COFINS, VLR_ALIQ_COFINS, "
    "VLR_COFINS, "
    "CST_COFINS, CST_DOCUMENTO, VLR_MARG_ADIC_ICMS_SUB, VLR_DESC_INDIVIDUAL, VLR_DESCONTO, "
    "VLR_OUTRAS_DESPESAS, NCM, "
    "CEST, COD_TIPO, CFOP, CFOP_DOCUMENTO, VLR_BASE_ICMS_DOCUMENTO, VLR_ALIQ_ICMS_DOCUMENTO, "
    "VLR_ICMS_DOCUMENTO, "
    "VLR_BASE_ICMS_SUB_DOCUMENTO, VLR_ALIQ_ICMS_SUB_DOCUMENTO, VLR_ICMS_SUB_DOCUMENTO, FLG_CSOSN, "
    "CHK_CAMPO_MODIFICADO, REGRA_VALIDACAO, VLR_BASE_PISST, PERC_PISST, VLR_PISST, VLR_BASE_COFINSST, "
    "PERC_COFINSST, "
    "VLR_COFINSST, MOD_BC, MOD_BCST, PERC_MVAST, VLR_BASE_FCP, PERC_FCP, VLR_FCP, VLR_BASE_FCP_DOCUMENTO, "
    "PERC_FCP_DOCUMENTO, VLR_FCP_DOCUMENTO, VLR_BASE_FCPST_DOCUMENTO, PERC_FCPST_DOCUMENTO, "
    "VLR_FCPST_DOCUMENTO, "
    "PERC_PST_DOCUMENTO, VLR_ICMS_SUBSTITUTO_DOCUMENTO, VLR_BASE_ICMSST_RET_DOCUMENTO, "
    "VLR_ICMSST_RET_DOCUMENTO, "
    "CHK_MOVE_EST, COD_ESTOQUE, vICMSOp, vICMSDif, pDif FROM ITEMS_ENTRADA ");

// Nulls carry their type: ODBC drivers want one for every bound value.
template <typename T> QVariant Nulo() {
    return QVariant(QMetaType::fromType<T>());
}

// An unset value is written as null while a set zero is written as 0, so the two stay distinct in
// the table.
template <typename T> QVariant Opcional(const std::optional<T>& v) {
    return v ? QVariant::fromValue(*v) : Nulo<T>();
}

// Used for the pending flags, where an empty text must reach the table as null and not as an empty
// string.
QVariant TextoOuNulo(const QString& s) {
    return s.isEmpty() ? Nulo<QString>() : QVariant(s);
}

// The library's own error carries a QString, taken as it is; other exceptions offer bytes only,
// read as UTF-8.
QString TextoDe(const std::exception& e) {
    if (auto* erro = dynamic_cast<const Erro*>(&e)) return erro->texto();
    return QString::fromUtf8(e.what());
}

// The ERP's text-literal routine drops quotes and commas and writes a blank for an empty text; values that
// go bound keep that shape so that the rows stay as the ERP expects them.
QString ComoLiteralErp(const QString& texto) {
    // For example "O'Neil, SA" becomes "ONeil SA", and a text made up of quotes and commas alone
    // becomes one blank.
    QString t = texto;
    t.remove(QLatin1Char('\'')).remove(QLatin1Char(','));
    return t.isEmpty() ? QStringLiteral(" ") : t;
}

// Guards the file copies that use the access key as a file name: an empty key, or one with a slash
// or a dot, is turned down before the path is built.
bool SoDigitos(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- checks

int VerificaItens(const ItensEntrada& itens, int* indice) {
    // Stops at the first incomplete item and returns what it lacks as a code from 1 to 5, or 0
    // when all items pass; an empty list passes too. `indice` is written only when an item fails,
    // so callers set it beforehand.
    for (size_t i = 0; i < itens.size(); ++i) {
        const ItemEntrada& it = itens[i];
        int codigo = 0;
        // The order decides which message the user sees when an item lacks several things:
        // product, CFOP, type, whole units, quantity. In the "UN" test 12.004 passes, its fraction
        // being under 0.005, while 12.5 gives code 4. A quantity of -2 has no fraction and falls
        // through to code 5.
        if (it.COD_PROD == 0)
            codigo = 1;
        else if (common::SoNumeros(it.CFOP).isEmpty())
            codigo = 2;
        else if (it.COD_TIPO == 0)
            codigo = 3;
        else if (it.FLG_UNIDADE_VENDA == QLatin1String("UN") &&
                 std::fabs(it.QTDE_LANCADA - std::trunc(it.QTDE_LANCADA)) >= 0.005)
            codigo = 4;
        else if (it.QTDE_LANCADA <= 0)
            codigo = 5;
        if (codigo) {
            if (indice) *indice = int(i);
            return codigo;
        }
    }
    return 0;
}

// The numbers are those VerificaItens returns and must change together with it. Any other number,
// 0 included, gives an empty text.
QString MensagemVerificaItens(int codigo) {
    switch (codigo) {
    case 1:
        return QStringLiteral("Existem itens não vinculados nota!");
    case 2:
        return QStringLiteral(
            "Informe o CFOP em todos os itens!\rUtilize o botão \"CFOP\" para informar em lote.");
    case 3:
        return QStringLiteral(
            "Informe o tipo de entrada em todos os itens!\rUtilize o botão \"CFOP\" para informar em lote.");
    case 4:
        return QStringLiteral("Existem produtos vendidos em unidade com quantidade fracionada!\rVerifique o "
                              "fator de conversão.");
    case 5:
        return QStringLiteral("Existem produtos lançados com quantidade zero. Favor verificar o fator de "
                              "conversão dos produtos.");
    default:
        return {};
    }
}

QString FormataNCM(const QString& ncm) {
    // The digits are cut into groups of four, two and two, so "84713012" becomes "8471.30.12".
    const QString d = common::SoNumeros(ncm, 8);
    return d.mid(0, 4) + QLatin1Char('.') + d.mid(4, 2) + QLatin1Char('.') + d.mid(6, 2);
}

// Under the default rounding mode ties go to the even cent: 10.126 gives 10.13, while 0.125 is
// 12.5 cents and gives 0.12.
double ArredondaContabil(double valor) {
    return std::nearbyint(valor / 0.01) * 0.01;
}

// ---------------------------------------------------------------- construction, messages

EntryDocument::EntryDocument(data::TDMDados& dm, common::Interacao& interacao)
    : m_dm(dm), m_interacao(interacao),
      m_tipos(std::make_unique<stock::MovementTypes>(dm.Conexao, dm.ConfigSistema)) {}

EntryDocument::~EntryDocument() = default;

// With bShowMessage off, as suits a batch run, the text is kept in MessageLog and no box
// interrupts. Questions do not pass through here; they go straight to the Interacao.
void EntryDocument::ExibeMensagem(const QString& texto) {
    if (bShowMessage)
        m_interacao.Mensagem(texto, QStringLiteral("Tarvix NFE"), common::Interacao::Tipo::Informacao);
    else
        MessageLog.append(texto);
}

// ---------------------------------------------------------------- loading

bool EntryDocument::ConectaLoja(const std::shared_ptr<data::TBancoEmpresa>& loja) {
    // A null store, a refused connection and a raised error all end the same way: one message, the
    // window marked as closed, and false. Callers therefore just return.
    try {
        if (loja && m_dm.ConectaBanco(*loja)) return true;
    } catch (const Erro&) {
    }
    ExibeMensagem(QStringLiteral("Não foi possível conectar no banco: ") +
                  (loja ? loja->NomeBanco : QString()) + QStringLiteral("\rA nota não será carregada!"));
    Fechada = true;
    return false;
}

// Returns false when no store could be matched or connected; the document must not be used then.
// The order of the steps matters: the store connection comes first because the settings, the
// supplier, the products and the status are all read through it, and the valuation waits until
// every item is in place.
bool EntryDocument::GravaXml(const nfe::TNFe& Nfe) {
    common::TConfigSistema& cfg = m_dm.ConfigSistema;
    bRecarregaNotas = false;
    Fechada = false;
    m_fornecedorNaCarga = false;

    // 1. The store database the entry goes to.
    if (cfg.MultiEmpresa && cfg.ReplicaForn && cfg.Empresas) {
        // Stays null when the configured index is out of range; ConectaLoja then reports it like
        // any failed connection.
        std::shared_ptr<data::TBancoEmpresa> principal;
        if (cfg.Empresas->BancoPrincipal >= 0 && cfg.Empresas->BancoPrincipal < cfg.Empresas->EmpresaCount())
            principal = cfg.Empresas->Empresas[size_t(cfg.Empresas->BancoPrincipal)];
        if (!ConectaLoja(principal)) return false;
        // The supplier gets its code in the main database first, and SincronizaForn copies that
        // code to the other stores. The copy moves the connection from store to store, so the
        // invoice's own store has to be connected after it.
        GravaFornecedor(Nfe);
        SincronizaForn(Nfe);
        // Keeps the header step below from registering the supplier a second time.
        m_fornecedorNaCarga = true;
    }

    // The business is the recipient, except for type "0", where the issuer is the business itself.
    const nfe::TFornecedor& empresa = Nfe.TipoNF != QLatin1String("0") ? Nfe.Destinatario : Nfe.Emitente;
    const QString cnpj = empresa.CNPJ;
    CNPJ_EMPRESA_NOTA = cnpj;
    if (cfg.MultiEmpresa && cfg.Empresas) {
        const int i = cfg.Empresas->GetBanco(common::SoNumeros(cnpj));
        if (i < 0) {
            ExibeMensagem(QStringLiteral("Nenhum banco foi encontrado para essa empresa:\rCNPJ: ") + cnpj +
                          QStringLiteral("\r") + empresa.Razao);
            Fechada = true;
            return false;
        }
        const auto loja = cfg.Empresas->Empresas[size_t(i)];
        if (!ConectaLoja(loja)) return false;
        cfg.Empresas->CNPJConectado = loja->CNPJ;
        lbEmpMulti = loja->Fantasia + QStringLiteral(" - ") + loja->CNPJ;
        nomeBancoConectado = loja->NomeBanco;
    } else {
        const auto& principal = cfg.EmpresaPrincipal;
        // With a single store nothing is reconnected: the connection already open is used once the
        // CNPJ matches as text.
        if (principal && principal->CNPJ == cnpj) {
            lbEmpMulti = principal->Fantasia + QStringLiteral(" - ") + cnpj;
            nomeBancoConectado = principal->NomeBanco;
        } else {
            ExibeMensagem(QStringLiteral("Este XML é referente a outra empresa:\rCNPJ: ") + cnpj +
                          QStringLiteral("\r") + empresa.Razao);
            Fechada = true;
            return false;
        }
    }

    // 2. Header.
    m_tipos->CarregaCFOP(ListaCfop);
    {
        // Read at each load and after the store is connected, because each store has its own
        // requirements. The values overwrite those of the shared configuration, where the status
        // checks find them.
        Query q = m_dm.Conexao.consulta(QStringLiteral("select * from configuracao"));
        const bool linha = q.next();
        // A flag is on for "T" alone; an empty table or any other value turns it off.
        auto flag = [&](const char* coluna) {
            return linha && q.texto(QLatin1String(coluna)) == QLatin1String("T");
        };
        cfg.VinculoPedidos = flag("ENT_CHK_EXIGIR_VINC");
        cfg.ConferenciaPedidos = flag("ENT_CHK_EXIGIR_CONF");
        cfg.RealizaVinculoPedAuto = flag("ENT_CHK_VINC_AUTOMATICO");
        cfg.PriorizaVinculoProd = flag("CHK_PRIORIZA_VINCULO_ENTRADA");
    }

    const nfe::TFornecedor& emi = Nfe.Emitente;
    // Starts from empty boxes so that nothing of a document loaded before remains.
    Fornecedor = CaixasFornecedor{};
    Fornecedor.Razao = emi.Razao;
    Fornecedor.CNPJ = emi.CNPJ;
    Fornecedor.IE = emi.IE;
    Fornecedor.UF = emi.Endereco.UF;
    Fornecedor.Fantasia = emi.Fantasia;
    Fornecedor.Endereco = emi.Endereco.Logradouro + QLatin1Char(' ') + QString::number(emi.Endereco.Numero) +
                          QLatin1Char(' ') + emi.Endereco.Complemento;
    Fornecedor.Municipio = emi.Endereco.Municipio;
    // The two codes are joined as text, not added: "35" and "50308" give "3550308". Posting writes
    // the result to COD_MUNICIPIO.
    sCodMunicipioEmit = emi.Endereco.CodUF + emi.Endereco.CodMunicipio;
    // Runs after the boxes are filled, because registering may replace Fornecedor.Razao with a
    // longer name, and before the code is copied into the box and the header row. A failed
    // registration leaves code 0, which posting refuses later.
    if (!m_fornecedorNaCarga) GravaFornecedor(Nfe);
    Fornecedor.CodForn = QString::number(CodFornecedorAtual);

    const nfe::TFornecedor& dest = Nfe.Destinatario;
    Destinatario = CaixasDestinatario{};
    Destinatario.CNPJ = dest.CNPJ;
    // A recipient without a legal name is shown by its trade name.
    Destinatario.Razao = dest.Razao.isEmpty() ? dest.Fantasia : dest.Razao;
    Destinatario.IE = dest.IE;
    Destinatario.Logradouro = dest.Endereco.Logradouro;
    Destinatario.Numero = QString::number(dest.Endereco.Numero);
    Destinatario.Bairro = dest.Endereco.Bairro;
    Destinatario.Municipio = dest.Endereco.Municipio;
    Destinatario.CEP = dest.Endereco.CEP;
    Destinatario.UF = dest.Endereco.UF;
    if (!dest.Telefones.empty()) Destinatario.Telefone = dest.Telefones.front().Numero;
    cfg.UF_Empresa = dest.Endereco.UF;

    const nfe::TFornecedor& transp = Nfe.Transportadora;
    Transportadora = CaixasTransportadora{
        transp.CNPJ,       transp.Razao, transp.IE, transp.Endereco.Logradouro, transp.Endereco.Municipio,
        transp.Endereco.UF};

    // A fresh row also clears the entry code of a document loaded before; VerificaNota sets it
    // again if this one is already posted.
    cdsNota = NotaEntrada{};
    cdsNota.CHAVE_ACESSO = Nfe.Chave;
    cdsNota.COD_FORN = CodFornecedorAtual;
    cdsNota.SERIE = Nfe.SerieNF;
    cdsNota.DOCUMENTO_NF = Nfe.NumeroNF;
    cdsNota.DATA_EMIS = Nfe.DataEmissao;
    cdsNota.DATA_ENTRADA = edDataEntrada;
    cdsNota.HORA = QDateTime::currentDateTime();
    cdsNota.VLR_TOTAL = Nfe.ValorNF;
    cdsNota.VLR_MERCADORIA = Nfe.ValorProdutos;
    cdsNota.VLR_DESCONTO = Nfe.ValorDesc;
    // The working value and its _DOCUMENTO twin start out equal. They are separate fields so that
    // the invoice's own figure stays on record even if the working one changes.
    cdsNota.VLR_BASE_ICMS = cdsNota.VLR_BASE_ICMS_DOCUMENTO = Nfe.ValorBaseCalculoICMS;
    cdsNota.VLR_ICMS = cdsNota.VLR_ICMS_DOCUMENTO = Nfe.ValorICMS;
    cdsNota.VLR_BASE_SUB = cdsNota.VLR_BASE_ICMS_SUB_DOCUMENTO = Nfe.ValorBaseCalculoST;
    cdsNota.VLR_ICMS_SUB = cdsNota.VLR_ICMS_SUB_DOCUMENTO = Nfe.ValorST;
    cdsNota.VLR_IPI = Nfe.ValorIPI;
    cdsNota.VLR_FRETE = Nfe.ValorFrete;
    cdsNota.VLR_SEGURO = Nfe.ValorSeg;
    cdsNota.VLR_OUTRAS_DESP = Nfe.ValorOutro;
    cdsNota.VLR_PIS = Nfe.ValorPIS;
    cdsNota.VLR_COFINS = Nfe.ValorCOFINS;
    cdsNota.VLR_FCP = Nfe.ValorFCP;
    cdsNota.VLR_FCP_ST = Nfe.ValorFCPST;
    cdsNota.VLR_FCP_ST_RET = Nfe.ValorFCPSTRET;
    cdsNota.VLR_ICMS_DESON = Nfe.ValorICMSDeson;
    cdsNota.VERSAO_APP = common::VersaoAppNumero();
    // The order number the issuer wrote in the invoice; VinculaPedidoAutomatico tries to link by
    // it.
    cdsNota.PEDIDO = Nfe.Pedido;

    // 3. Items.
    QtdeItensNota = QtdeItensSemVinculo = 0;
    // One object can load several documents in turn, so totals, item list and CST/CFOP pairs are
    // all reset before the items are read.
    TotalBonificado = ValorTotalItens = ValorDiferencaNota = 0;
    nValorDiferenca = Currency();
    pnVinc = false;
    cdsItensEnt.clear();
    m_tipos->cdsCstCfop.clear();
    // A reference to the data module's shared lookup record, not a copy. Each lookup in the loop
    // changes it, and AtualizaDadosProduto reads it from there.
    data::TProdutoLocalizado& pl = m_dm.ProdutoLocalizado;
    for (const nfe::TProduto& P : Nfe.Produtos) {
        ItemEntrada it;
        it.COD_ITEM_ENTRADA = P.NumItem;
        it.CFOP_DOC = P.CFOP;
        // Origin and CST are kept apart here and joined where a three-digit code is needed: "0"
        // and "60" give "060".
        it.ORIGEM_CST = QString::number(P.ICMS_Origem);
        it.CST = P.ICMS_CST;
        // An empty indicator counts as "F"; ColunasGravaItens writes the column for "T" alone.
        it.FLG_CSOSN = P.FLG_CSOSN.isEmpty() ? QStringLiteral("F") : P.FLG_CSOSN;
        it.QUANTIDADE = P.Quantidade;
        it.UNIDADE = P.UnidadeCompra;
        it.VLR_CUSTO_LIDO = P.ValorTotal;
        // Both discount fields start from the item's own discount in the XML.
        it.VLR_DESC_INDIVIDUAL = it.VLR_DESCONTO = P.ValorDesconto;
        it.VLR_FRETE = P.ValorFrete;
        it.VLR_SEGURO = P.ValorSeguro;
        it.VLR_OUTRAS_DESPESAS = P.ValorOutro;
        it.CODIGO_PROD_FORNECE = P.Codigo;
        it.COD_NCM = FormataNCM(P.NCM);
        it.CEST = common::SoNumeros(P.CEST);
        it.VLR_BASE_ICMS = it.VLR_BASE_ICMS_DOCUMENTO = P.ICMS_Valor_BC;
        it.VLR_ALIQ_ICMS = it.VLR_ALIQ_ICMS_DOCUMENTO = P.ICMS_Perc_ICMS;
        it.VLR_ICMS = it.VLR_ICMS_DOCUMENTO = P.ICMS_Valor_ICMS;
        it.VLR_RED_BASE_ICMS = P.ICMS_Reducao_BC;
        it.VLR_BASE_ICMS_SUB = it.VLR_BASE_ICMS_SUB_DOCUMENTO = P.ICMS_Valor_BC_ST;
        it.VLR_ALIQ_ICMS_SUB = it.VLR_ALIQ_ICMS_SUB_DOCUMENTO = P.ICMS_Perc_ICMS_ST;
        it.VLR_ICMS_SUB = it.VLR_ICMS_SUB_DOCUMENTO = P.ICMS_Valor_ICMS_ST;
        it.VLR_RED_BASE_ICMS_SUB = P.ICMS_Reducao_BC_ST;
        it.vICMSOp = P.ICMS_vICMSOp;
        it.vICMSDif = P.ICMS_vICMSDif;
        it.pDif = P.ICMS_pDif;
        it.VLR_BASE_PIS = P.PIS_Valor_BC;
        it.VLR_ALIQ_PIS = P.PIS_Perc_PIS;
        it.VLR_PIS = P.PIS_Valor_PIS;
        it.CST_PIS = P.PIS_CST;
        it.VLR_BASE_PISST = P.PIS_VLR_BASE_PISST;
        it.PERC_PISST = P.PIS_PERC_PISST;
        it.VLR_PISST = P.PIS_VLR_PISST;
        it.VLR_BASE_COFINS = P.COFINS_Valor_BC;
        it.VLR_ALIQ_COFINS = P.COFINS_Perc_COFINS;
        it.VLR_COFINS = P.COFINS_Valor_COFINS;
        it.CST_COFINS = P.COFINS_CST;
        it.VLR_BASE_COFINSST = P.COFINS_VLR_BASE_COFINSST;
        it.PERC_COFINSST = P.COFINS_PERC_COFINSST;
        it.VLR_COFINSST = P.COFINS_VLR_COFINSST;
        it.CST_IPI = P.IPI_CST;
        it.VLR_BASE_IPI = P.IPI_Valor_BC;
        it.VLR_ALIQ_IPI = P.IPI_Perc_IPI;
        it.VLR_IPI = P.IPI_Valor_IPI;
        it.DESCRICAO_NOTA = P.Descricao;
        it.INDICADOR_PARTICIPA = QString::number(P.IndicadorTotal);
        it.MOD_BC = P.ICMS_Modo_BC;
        it.MOD_BCST = P.ICMS_Modo_BC_ST;
        it.PERC_MVAST = P.ICMS_Perc_MVA_ST;
        it.VLR_BASE_FCP = it.VLR_BASE_FCP_DOCUMENTO = P.FCP_Valor_BC;
        it.PERC_FCP = it.PERC_FCP_DOCUMENTO = P.FCP_Perc_FCP;
        it.VLR_FCP = it.VLR_FCP_DOCUMENTO = P.FCP_Valor_FCP;
        it.VLR_BASE_FCPST_DOCUMENTO = P.FCPST_Valor_BC;
        it.PERC_FCPST_DOCUMENTO = P.FCPST_Perc_FCP;
        it.VLR_FCPST_DOCUMENTO = P.FCPST_Valor_FCP;

        // EAN: 13 digits stay; a 14-digit GTIN loses its packaging digit unless it is not a "789" code.
        SEan = common::SoNumeros(P.CodigoEAN);
        // Codes of other lengths, such as 8 or 12 digits, stay whole, and an item without a code
        // gets an empty barcode. The supplier's own code then takes its place in the link search.
        it.CODIGO_BARRAS = SEan;
        if (SEan.size() == 13) {
            it.CODIGO_BARRAS = SEan.left(13);
        } else if (SEan.size() == 14) {
            // "17891234567890" has 789 after its first digit and becomes "7891234567890";
            // "07501234567890" starts with 0 and becomes "7501234567890". "17501234567890" meets
            // neither condition and loses its last digit instead, giving "1750123456789".
            if (SEan[0] != QLatin1Char('0') && SEan.mid(1, 3) != QLatin1String("789"))
                it.CODIGO_BARRAS = SEan.left(13);
            else
                it.CODIGO_BARRAS = SEan.mid(1, 13);
        }

        m_tipos->LocalizaCST(it.ORIGEM_CST + it.CST, pl.CodCST);
        // The product must be located before AchaCfopEntrada, which searches by its code in `pl`,
        // and AtualizaDadosProduto comes after both because it copies whatever `pl` holds at that
        // moment. Moving one of these calls would give the item another product's data.
        m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                             cfg.PriorizaVinculoProd);
        m_tipos->AchaCfopEntrada(pl.Codigo, it.CFOP_DOC, it.ORIGEM_CST + it.CST, it.CFOP, it.COD_TIPO);
        // Depends on the movement type just found, so it follows AchaCfopEntrada.
        it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
        AtualizaDadosProduto(it);
        // Code 0 means no own product was found. The item still enters the list, where it can be
        // linked by hand; posting stops on it through VerificaItens.
        if (it.COD_PROD == 0) {
            ++QtdeItensSemVinculo;
            pnVinc = true;
        }
        m_tipos->ContaCstCfop(it.CST, it.CFOP_DOC);
        ++QtdeItensNota;
        cdsItensEnt.push_back(std::move(it));
    }
    // The grid, the valuation and the posting walk the items by their number, whatever order the XML has.
    std::stable_sort(cdsItensEnt.begin(), cdsItensEnt.end(), [](const ItemEntrada& a, const ItemEntrada& b) {
        // Being stable, the sort leaves items with equal numbers in the order of the XML. Such
        // repeats are accepted for display and refused at posting.
        return a.COD_ITEM_ENTRADA < b.COD_ITEM_ENTRADA;
    });

    // Works on the complete, sorted list together with the header. Of the totals it returns,
    // nValorDiferenca matters later: a value above zero makes posting ask for confirmation.
    const ResultadoValoracao r = ValorizaItens(cdsNota, cdsItensEnt);
    TotalBonificado = r.TotalBonificado;
    ValorTotalItens = r.ValorTotalItens;
    ValorDiferencaNota = r.ValorDiferencaNota;
    nValorDiferenca = r.nValorDiferenca;
    lbDif = TextoDiferenca(nValorDiferenca);
    lbProdSemVinc = QStringLiteral("%1/%2").arg(QtdeItensSemVinculo).arg(QtdeItensNota);
    ItemAtual = 0;
    PaginaProdutos = false;
    // Comes last because it searches by the supplier code, number, series and access key filled in
    // above.
    AtualizaSituacaoNota();
    return true;
}

// Needs LocalizaProduto to have run for this same item just before; otherwise the item takes over
// the product of an earlier one. Beyond copying, it works out the stock quantity, the unit cost
// and the bonus flag, so it has to run again whenever the product or CFOP of an item changes.
void EntryDocument::AtualizaDadosProduto(ItemEntrada& item) {
    data::TProdutoLocalizado& pl = m_dm.ProdutoLocalizado;
    item.COD_PROD = pl.Codigo;
    item.DESCRICAO = pl.Descricao;
    item.VLR_FATOR_CONV = pl.Fator;
    item.FLG_UNIDADE_COMPRA = pl.UnidadeCP;
    item.FLG_UNIDADE_VENDA = pl.Unidade;
    item.VLR_CUSTOANT = pl.Custo;
    item.COD_NCM_PROD = pl.NCM;
    // A product without a tax situation leaves the item's present one in place.
    if (!pl.SituacaoTrib.isEmpty()) item.FLG_SITUACAO_TRIB = pl.SituacaoTrib;

    // The supplier's own unit and factor for this item win over the product's.
    const QString codigo = item.CODIGO_BARRAS.isEmpty() ? item.CODIGO_PROD_FORNECE : item.CODIGO_BARRAS;
    {
        // Searches by digits-only CNPJ and by the barcode, or the supplier's code when there is
        // none. That is the key GravaVincItem leaves in the table.
        Query q = m_dm.Conexao.consulta(
            QStringLiteral(
                "SELECT FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA FROM PROD_ENT_NFE WHERE CNPJ = ? AND "
                "COD_FABRICANTE = ?"),
            Valores{common::SoNumeros(Fornecedor.CNPJ), codigo});
        if (q.next()) {
            // Unit and factor are taken independently: an empty unit or a null factor leaves the
            // product's own value in force.
            if (!q.texto(0).isEmpty()) item.FLG_UNIDADE_COMPRA = q.texto(0);
            if (!q.nulo(QStringLiteral("VLR_FATOR_CONV_COMPRA")) && !q.texto(1).isEmpty())
                item.VLR_FATOR_CONV = q.real(1);
        }
    }

    // Three boxes of 12 give 36. For a product sold by "UN" the result is made whole: 4.35 x 100
    // comes out just under 435 in floating point, so it is rounded to two digits before the cut,
    // and 2.5 x 5 = 12.5 becomes 12. For other units the fraction stays.
    if (item.QUANTIDADE > 0) {
        // A factor of zero or less counts as no conversion; multiplying by it would wipe out the
        // quantity.
        if (item.VLR_FATOR_CONV <= 0)
            item.QTDE_LANCADA = item.QUANTIDADE;
        else if (item.FLG_UNIDADE_VENDA != QLatin1String("UN"))
            item.QTDE_LANCADA = item.QUANTIDADE * item.VLR_FATOR_CONV;
        else
            item.QTDE_LANCADA = std::trunc(common::Arredonda(item.QUANTIDADE * item.VLR_FATOR_CONV, 2));
        // The test avoids a division by zero: with "UN", a small quantity such as 0.5 at factor 1
        // is cut to 0.
        if (item.QTDE_LANCADA > 0) item.VLR_CUSTO_UN = item.VLR_TOTAL / item.QTDE_LANCADA;
    }

    // Has to come before the copies below, since it is handed the shared CodCfop and Bonificado
    // that they read.
    if (!item.CFOP.isEmpty())
        m_tipos->LocalizaCfop(item.CFOP, pl.CodCfop, pl.Bonificado);
    else
        // An item without CFOP is no bonus item: the flag must not come from the previous lookup.
        pl.Bonificado = false;

    item.COD_DEPART = pl.CodDepart;
    item.COD_SUB_DEPART = pl.CodSubDepart;
    item.COD_SECAO = pl.CodSecao;
    item.COD_GRUPO_FINANC = pl.GrupoFin;
    item.COD_CFOP = pl.CodCfop;
    item.COD_CST = pl.CodCST;
    item.CHK_BONIFICADO = pl.Bonificado;
    // Marks a product that has no NCM of its own. GravaItens then passes the invoice's NCM to the
    // product update; a product that has one keeps it.
    item.GRAVA_NCM = pl.NCM.trimmed().isEmpty();
    item.COD_ESTOQUE = pl.Cod_Estoque;
}

// Finds a posted entry by number, supplier, model 55 and series. When found, it also stores the
// entry's code and program version in cdsNota, and the update button later relies on that code.
// When not found, cdsNota is left untouched.
bool EntryDocument::VerificaNota(const QString& CodFornecedor, const QString& Documento,
                                 const QString& Serie) {
    Query q = m_dm.Conexao.consulta(
        QStringLiteral(
            "SELECT COD_ENTRADA, VERSAO_APP FROM Entrada_Estoque WHERE DOCUMENTO_NF = ? AND COD_FORN = ? "
            "and Modelo = '55' and Serie = ?"),
        Valores{Documento, CodFornecedor.toInt(), Serie});
    if (!q.next()) return false;
    cdsNota.COD_ENTRADA = q.inteiro(0);
    cdsNota.VERSAO_APP = q.inteiro(1);
    return true;
}

// The posting button starts open, and each check that follows may close it but never opens it
// again. That is why it is set first, and why this refresh should run as a whole rather than check
// by check.
void EntryDocument::AtualizaSituacaoNota() {
    btnGravaNota = true;
    btAtualizaNota = false;
    if (VerificaNota(Fornecedor.CodForn, cdsNota.DOCUMENTO_NF, cdsNota.SERIE)) {
        CaptionGravaNota = QStringLiteral("NFe Lançada");
        btAtualizaNota = true;
        btnGravaNota = false;
    } else {
        CaptionGravaNota = QStringLiteral("Gravar NFe");
    }
    VerificaVinculoPedido();
    VerificaConferencia();
}

void EntryDocument::VerificaVinculoPedido() {
    const bool vinculado =
        m_dm.Conexao
            .escalar(QStringLiteral("select num_ped from pedido_compra_vinc_nfe where chave_nfe = ?"),
                     Valores{cdsNota.CHAVE_ACESSO})
            .isValid();
    // The automatic link is tried when there is no link yet and the setting allows it; the order
    // of the conditions keeps it from running for an invoice already linked.
    if (vinculado || (m_dm.ConfigSistema.RealizaVinculoPedAuto && VinculaPedidoAutomatico())) {
        btVinculoPed = {QStringLiteral("Vinculado!"), true};
        return;
    }
    btVinculoPed = {QStringLiteral("Sem Vínculo!"), false};
    // A missing link is always shown, but it blocks posting only in stores that require one.
    if (m_dm.ConfigSistema.VinculoPedidos) btnGravaNota = false;
}

// Links the invoice to the order it names, provided that order exists. Success is judged by
// reading the link back, not by the insert having run. A database error counts as no link and is
// not shown, so loading goes on.
bool EntryDocument::VinculaPedidoAutomatico() {
    if (cdsNota.PEDIDO.isEmpty()) return false;
    try {
        if (m_dm.Conexao
                .escalar(QStringLiteral("select num_ped from pedido_compra where num_ped = ?"),
                         Valores{cdsNota.PEDIDO})
                .isValid())
            m_dm.Conexao.executa(
                QStringLiteral("insert into pedido_compra_vinc_nfe (num_ped, chave_nfe) values (?, ?)"),
                Valores{cdsNota.PEDIDO, cdsNota.CHAVE_ACESSO});
        return m_dm.Conexao
            .escalar(QStringLiteral("select num_ped from pedido_compra_vinc_nfe where chave_nfe = ?"),
                     Valores{cdsNota.CHAVE_ACESSO})
            .isValid();
    } catch (const Erro&) {
        return false;
    }
}

void EntryDocument::VerificaConferencia() {
    Query q = m_dm.Conexao.consulta(
        QStringLiteral(
            "select count(*) as total, sum(case when FLG_STATUS = 'C' then 1 else 0 end) as conferidos "
            "from NFE_CONFERENCIA_CEGA where CHAVE_NFE = ?"),
        Valores{cdsNota.CHAVE_ACESSO});
    const bool linha = q.next();
    const int total = linha ? q.inteiro(0) : 0;
    const int conferidos = linha ? q.inteiro(1) : 0;
    // Every row must be counted, and there must be at least one: 5 of 5 passes, 4 of 5 does not.
    // With no rows the sum is null, and the test on `total` keeps 0 of 0 from passing.
    if (total > 0 && total == conferidos) {
        btConfPed = {QStringLiteral("Conferido!"), true};
        return;
    }
    btConfPed = {QStringLiteral("Não Conferido!"), false};
    if (m_dm.ConfigSistema.ConferenciaPedidos) btnGravaNota = false;
}

// ---------------------------------------------------------------- item editing

void EntryDocument::EscolheCfopItem(int item, int indice) {
    // A position outside the list is ignored, as when the grid has no current row.
    if (item < 0 || item >= int(cdsItensEnt.size())) return;
    ItemEntrada& it = cdsItensEnt[size_t(item)];
    // The CFOP routines count from 1 and the pick list from 0, hence the added 1. The CFOP also
    // depends on the supplier's state and the item's CST, so the same line can give different
    // codes for different items.
    it.CFOP = m_tipos->AchaCfop(indice + 1, Fornecedor.UF, it.CST);
    it.COD_TIPO = m_tipos->AchaCodTipoCfop(indice + 1);
    it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
    m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                         m_tipos->VerificaPrioridadeVinculo(it.COD_TIPO));
    AtualizaDadosProduto(it);
}

// Applies the CST/CFOP pairs to every item, including items that already had a type. The product
// is searched again because the type decides whether the supplier link or the barcode is tried
// first.
void EntryDocument::AtualizaCfopItens() {
    for (ItemEntrada& it : cdsItensEnt) {
        m_tipos->AchaCfopCst(it.CFOP_DOC, it.CST, it.CFOP, it.COD_TIPO);
        it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
        m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                             m_tipos->VerificaPrioridadeVinculo(it.COD_TIPO));
        AtualizaDadosProduto(it);
    }
}

// Gives one type to all items that have none and returns how many received it. An unknown type
// returns 0 and changes nothing.
int EntryDocument::AplicaTipoSemHistorico(int codTipo) {
    const int indice = m_tipos->AchaIndiceCfop(codTipo);
    if (indice <= 0) return 0;
    int alterados = 0;
    // A pair is changed if at least one item with its CST and CFOP still lacks a type. This loop
    // changes no item, so the test sees the same items for each pair.
    for (stock::CstCfop& par : m_tipos->cdsCstCfop) {
        bool semTipo = false;
        for (const ItemEntrada& it : cdsItensEnt)
            if (it.CST == par.CST && it.CFOP_DOC == par.CFOP_NOTA && it.COD_TIPO == 0) semTipo = true;
        if (!semTipo) continue;
        par.COD_TIPO = codTipo;
        par.CFOP_USU = m_tipos->AchaCfop(indice, Fornecedor.UF, par.CST);
    }
    // As the CFOP editor's "Atualizar", but items that found their type from history keep it.
    for (ItemEntrada& it : cdsItensEnt) {
        if (it.COD_TIPO != 0) continue;
        m_tipos->AchaCfopCst(it.CFOP_DOC, it.CST, it.CFOP, it.COD_TIPO);
        // Still no type means that no pair answered for this item; it is left alone and not
        // counted.
        if (it.COD_TIPO == 0) continue;
        it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
        m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                             m_tipos->VerificaPrioridadeVinculo(it.COD_TIPO));
        AtualizaDadosProduto(it);
        ++alterados;
    }
    return alterados;
}

void EntryDocument::GravaVincItem(const QString& CNPJ, const QString& Barras, const QString& COD_PROD_FORN,
                                  int COD_PROD) {
    // The CNPJ is reduced to digits and then punctuated again, so the input may come in either
    // form.
    const QString digitos = common::SoNumeros(CNPJ);
    const QString pontuado = common::FormataCNPJCPF(digitos);
    const QString codigo = Barras.isEmpty() ? COD_PROD_FORN : Barras;
    // A code of "0" is treated like an empty one. Stored as a link, it would match every item
    // whose code is "0".
    if (COD_PROD == 0 || codigo.trimmed().isEmpty() || codigo.trimmed() == QLatin1String("0")) {
        ExibeMensagem(QStringLiteral("Vinculado não gravado. Código vazio!"));
        return;
    }
    try {
        const QString condicao = QStringLiteral("(COD_FABRICANTE = ? AND (CNPJ = ? OR  CNPJ = ?))");
        const bool existe =
            m_dm.Conexao
                .escalar(QStringLiteral("SELECT COD_FABRICANTE FROM PROD_ENT_NFE WHERE ") + condicao,
                         Valores{codigo, pontuado, digitos})
                .isValid();
        // The update also rewrites the CNPJ as digits. AtualizaDadosProduto searches for digits
        // only, so a row left with punctuation would not give its unit and factor. The values
        // follow the question marks: the two new ones, then the three of `condicao`.
        if (existe)
            m_dm.Conexao.executa(QStringLiteral("UPDATE PROD_ENT_NFE SET COD_INTERNO = ?, CNPJ = ? WHERE ") +
                                     condicao,
                                 Valores{COD_PROD, digitos, codigo, pontuado, digitos});
        else
            m_dm.Conexao.executa(
                QStringLiteral(
                    "INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, CNPJ, COD_INTERNO) VALUES (?, ?, ?)"),
                Valores{ComoLiteralErp(codigo), ComoLiteralErp(digitos), COD_PROD});
        ExibeMensagem(QStringLiteral("Produto vinculado com sucesso!"));
    } catch (const Erro& e) {
        ExibeMensagem(QStringLiteral("Erro ao vincular produto!\r") + e.texto());
    }
    // The counter is not changed here; the caption is redrawn from its present value, and the
    // unlinked panel closes once it is 0.
    lbProdSemVinc = QStringLiteral("%1/%2").arg(QtdeItensSemVinculo).arg(QtdeItensNota);
    if (QtdeItensSemVinculo == 0) pnVinc = false;
}

// ---------------------------------------------------------------- suppliers

int EntryDocument::GravaFornecedor(const nfe::TNFe& Nfe) {
    // Returns the supplier's code, registering the issuer if it is new, and keeps it in
    // CodFornecedorAtual as well. A failure returns 0 after a message, so the document can still
    // be shown.
    const nfe::TFornecedor& emi = Nfe.Emitente;
    const QString digitos = common::SoNumeros(emi.CNPJ);
    const QString pontuado = common::FormataCNPJCPF(digitos);
    data::Database& db = m_dm.Conexao;
    // Both written forms of the CNPJ are searched. It is a lambda because the same search runs
    // twice, before the transaction and inside it.
    const auto acha = [&] {
        Query q = db.consulta(
            QStringLiteral("SELECT COD_FORN AS Codigo, CPF, INSCRICAO_ESTADUAL as InscEstadual FROM "
                           "FORNECEDOR WHERE CPF = ? OR CPF = ?"),
            Valores{pontuado, digitos});
        return q.next() ? std::optional<int>(q.inteiro(0)) : std::nullopt;
    };
    // The usual case: a known supplier needs no transaction and no write lock.
    if (const auto codigo = acha()) return CodFornecedorAtual = *codigo;
    try {
        // Code and row under the write lock, so two workstations never take the same code; the issuer is
        // looked up again there, as another one may have registered it meanwhile.
        data::Transaction reserva(db);
        if (const auto codigo = acha()) {
            // Nothing was written on this path; the commit just ends the transaction and gives the
            // lock back early.
            reserva.commit();
            return CodFornecedorAtual = *codigo;
        }
        CodFornecedorAtual =
            data::ReservaCodigo(db, QStringLiteral("FORNECEDOR"), QStringLiteral("COD_FORN"));
        QString razao = emi.Razao;
        {
            Query q =
                db.consulta(QStringLiteral("SELECT NOME FROM FORNECEDOR WHERE NOME = ?"), Valores{razao});
            if (q.next() && !q.texto(0).trimmed().isEmpty()) {
                // Another supplier already has this name: the legal name gets the CNPJ to tell them apart.
                razao = razao.left(30) + QStringLiteral(" - ") + emi.CNPJ;
                // The supplier box shows the altered name too. With a 14-digit CNPJ the name is at
                // most 30 + 3 + 14 = 47 characters, so the cut to 50 below spares the number.
                Fornecedor.Razao = razao;
            }
        }
        const QString razaoSocial = razao.left(50);
        // Without a trade name the legal name, already cut and made distinct, serves for both
        // columns.
        const QString nome = emi.Fantasia.isEmpty() ? razaoSocial : emi.Fantasia.left(50);
        QString telefone;
        if (!emi.Telefones.empty())
            telefone = common::FormataTelefone(emi.Telefones.front().Prefixo + emi.Telefones.front().Numero);
        // The person type follows the length of the number: 14 digits or more are stored as "J",
        // fewer as "F". Names, street, district and city are cut to 50 characters before they are
        // bound.
        db.executa(QStringLiteral(
                       "INSERT INTO Fornecedor (COD_FORN, RAZAO_SOCIAL, NOME, UF, CPF, INSCRICAO_ESTADUAL,  "
                       "ENDERECO, NUMERO, BAIRRO, CIDADE, CEP, TELEFONE, COD_UF, COD_CIDADE, "
                       "FLG_TIPO_PESSOA, COD_LOJA) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                   Valores{CodFornecedorAtual, razaoSocial, nome, emi.Endereco.UF, digitos, emi.IE,
                           emi.Endereco.Logradouro.left(50), QString::number(emi.Endereco.Numero),
                           emi.Endereco.Bairro.left(50), emi.Endereco.Municipio.left(50), emi.Endereco.CEP,
                           telefone, emi.Endereco.CodUF, emi.Endereco.CodMunicipio,
                           digitos.size() >= 14 ? QStringLiteral("J") : QStringLiteral("F")});
        reserva.commit();
    } catch (const Erro& e) {
        ExibeMensagem(QStringLiteral("Fornecedor não gravado!\rVerifique os campos \"CNPJ\" e \"NOME\".") +
                      e.texto());
        Fornecedor.NomesEditaveis = true;
        // A code may already have been reserved when the insert failed. Going back to 0 keeps the
        // header from pointing to a supplier that does not exist.
        CodFornecedorAtual = 0;
        return 0;
    }
    ExibeMensagem(QStringLiteral("Fornecedor gravado no cadastro com o código: ") +
                  QString::number(CodFornecedorAtual));
    if (m_dm.ConfigSistema.MultiEmpresa && m_dm.ConfigSistema.ReplicaForn)
        ExibeMensagem(QStringLiteral("Sincronizando fornecedor para os demais bancos..."));
    Fornecedor.NomesEditaveis = false;
    return CodFornecedorAtual;
}

// Copies the current supplier to each store that lacks it. It changes the data module's connection
// and leaves it on the last store visited, so the caller has to connect its own store again.
void EntryDocument::SincronizaForn(const nfe::TNFe&) {
    common::TConfigSistema& cfg = m_dm.ConfigSistema;
    if (!cfg.ReplicaForn || !cfg.Empresas) return;
    for (const data::TLojaCds& loja : m_dm.cdsLojas) {
        // Codigo is used as an index into the company list, so entries outside it are passed over.
        if (loja.Codigo < 0 || loja.Codigo >= cfg.Empresas->EmpresaCount()) continue;
        // A connection error ends the copy and reaches the caller.
        m_dm.ConectaBanco(*cfg.Empresas->Empresas[size_t(loja.Codigo)]);
        if (m_dm.AchaForn(CodFornecedorAtual)) continue;
        try {
            // A failed copy is reported and the loop goes on, so one store cannot keep the
            // supplier from the rest.
            m_dm.Conexao.executa(
                m_dm.GeraMergeForn(CodFornecedorAtual, cfg.Empresas->NomeBancoPrincipal, loja.Banco));
        } catch (const Erro& e) {
            ExibeMensagem(QStringLiteral("Erro ao sincronizar fornecedor no banco ") + loja.Banco +
                          QStringLiteral(": \r") + e.texto());
        }
    }
}

// ---------------------------------------------------------------- posting

EntryDocument::Colunas EntryDocument::MoveDadosNota() const {
    // Shared by posting and updating, so it leaves out store, entry code and posting date: posting
    // adds them itself, and an update keeps those already stored. The column name VLR_OUTAS_DESP
    // is spelled as in the table and must stay so.
    const NotaEntrada& n = cdsNota;
    Colunas c{
        {QStringLiteral("DATA_ENTRADA"), n.DATA_ENTRADA},
        {QStringLiteral("HORA"), n.HORA},
        {QStringLiteral("CHK_PEND_FIN"), TextoOuNulo(n.CHK_PEND_FIN)},
        {QStringLiteral("CHK_PEND_PCO"), TextoOuNulo(n.CHK_PEND_PCO)},
        {QStringLiteral("FLG_STATUS"), n.FLG_STATUS},
        {QStringLiteral("VLR_TOTAL"), n.VLR_TOTAL},
        {QStringLiteral("VLR_MERCADORIA"), n.VLR_MERCADORIA},
        {QStringLiteral("VLR_FRETE"), n.VLR_FRETE},
        {QStringLiteral("VLR_DESCONTO"), n.VLR_DESCONTO},
        {QStringLiteral("VLR_SEGURO"), n.VLR_SEGURO},
        {QStringLiteral("VLR_BASE_ICMS"), n.VLR_BASE_ICMS},
        {QStringLiteral("VLR_BASE_SUB"), n.VLR_BASE_SUB},
        {QStringLiteral("VLR_ICMS"), n.VLR_ICMS},
        {QStringLiteral("VLR_IPI"), n.VLR_IPI},
        {QStringLiteral("VLR_FCP"), n.VLR_FCP},
        {QStringLiteral("VLR_FCP_ST"), n.VLR_FCP_ST},
        {QStringLiteral("VLR_FCP_ST_RET"), n.VLR_FCP_ST_RET},
        {QStringLiteral("VLR_BONIFICACAO"), Opcional(n.VLR_BONIFICACAO)},
        {QStringLiteral("VLR_DAE"), Opcional(n.VLR_DAE)},
        {QStringLiteral("VLR_COFINS"), n.VLR_COFINS},
        {QStringLiteral("VLR_PIS"), n.VLR_PIS},
        {QStringLiteral("VLR_OUTAS_DESP"), n.VLR_OUTRAS_DESP},
        {QStringLiteral("VLR_ICMS_ST"), n.VLR_ICMS_SUB},
        {QStringLiteral("VLR_BASE_ICMS_DOCUMENTO"), n.VLR_BASE_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_BASE_ICMS_SUB_DOCUMENTO"), n.VLR_BASE_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_DOCUMENTO"), n.VLR_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_SUB_DOCUMENTO"), n.VLR_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_FCP_DOCUMENTO"), n.VLR_FCP},
        {QStringLiteral("VLR_FCPST_DOCUMENTO"), n.VLR_FCP_ST},
        {QStringLiteral("MODELO"), n.MODELO},
        {QStringLiteral("DOCUMENTO_NF"), n.DOCUMENTO_NF},
        {QStringLiteral("COD_FORN"), n.COD_FORN},
        {QStringLiteral("PRAZO"), Opcional(n.PRAZO)},
        {QStringLiteral("DATA_EMIS"), n.DATA_EMIS},
        {QStringLiteral("VERSAO_APP"), n.VERSAO_APP},
        {QStringLiteral("CHAVE_NFE"), n.CHAVE_ACESSO},
        {QStringLiteral("COD_MUNICIPIO"), sCodMunicipioEmit},
    };
    // Columns added under a condition are absent otherwise: an insert then takes the column's
    // default and an update leaves the stored value alone.
    if (n.VLR_MERCADORIA == 0) c.emplace_back(QStringLiteral("FLG_STS_DANF"), QStringLiteral("11111"));
    if (!n.SERIE.isEmpty()) c.emplace_back(QStringLiteral("SERIE"), n.SERIE);
    if (!n.SUB_SERIE.isEmpty()) c.emplace_back(QStringLiteral("SUB_SERIE"), n.SUB_SERIE);
    return c;
}

// Holds what identifies and values the item, and is used by the insert alone. An update does not
// send these columns, so product, quantity and cost stay as posted. QUANTIDADE receives the
// converted stock quantity, not the invoice's: 3 boxes of 12 are stored as 36.
EntryDocument::Colunas EntryDocument::ColunasGravaItens(const ItemEntrada& it) const {
    Colunas c{
        {QStringLiteral("COD_LOJA"), 1},
        {QStringLiteral("COD_ENTRADA"), cdsNota.COD_ENTRADA},
        {QStringLiteral("COD_ITEM_ENTRADA"), it.COD_ITEM_ENTRADA},
        {QStringLiteral("COD_PROD"), it.COD_PROD},
        {QStringLiteral("DESCRICAO"), it.DESCRICAO},
        {QStringLiteral("COD_GRUPO_FINANC"), it.COD_GRUPO_FINANC},
        {QStringLiteral("DATA_ENTRADA"), cdsNota.DATA_ENTRADA},
        {QStringLiteral("QUANTIDADE"), it.QTDE_LANCADA},
        {QStringLiteral("VLR_TOTAL"), it.VLR_TOTAL},
        {QStringLiteral("VLR_TOTAL_BRUTO"), it.VLR_CUSTO_LIDO},
        {QStringLiteral("VLR_CUSTOANT"), it.VLR_CUSTOANT},
        {QStringLiteral("VLR_DESC_INDIVIDUAL"), it.VLR_DESC_INDIVIDUAL},
        {QStringLiteral("VLR_DESCONTO"), it.VLR_DESCONTO},
        {QStringLiteral("VLR_OUTRAS_DESPESAS"), it.VLR_OUTRAS_DESPESAS},
    };
    // Columns left unset stay out of the insert, so that the ERP's column defaults apply to them.
    if (it.QTDE_LANCADA > 0) c.emplace_back(QStringLiteral("VLR_CUSTO"), it.VLR_TOTAL / it.QTDE_LANCADA);
    // A CFOP code of 0 means that none was found, and the column is then left out.
    if (it.COD_CFOP > 0) c.emplace_back(QStringLiteral("COD_CFOP"), it.COD_CFOP);
    if (it.FLG_CSOSN == QLatin1String("T")) c.emplace_back(QStringLiteral("FLG_CSOSN"), it.FLG_CSOSN);
    return c;
}

// Runs the movement-type rules for the item and returns its tax columns, used by insert and update
// alike. The invoice's figures go to the _DOCUMENTO columns, while the plain ones receive what the
// rules return, so the two may differ on purpose. Some results are written twice because the table
// keeps them under two names, such as ICMS and VLR_ICMS's rate column VLR_ALIQ_ICMS.
EntryDocument::Colunas EntryDocument::MoveDadosItens(const ItemEntrada& it, stock::TManTipoMov& rotina) {
    const QString cst3 = it.CstDocumento();
    m_tipos->TipoMovimentacao(rotina, it.COD_TIPO, cst3, it.FLG_CSOSN, Fornecedor.UF, it.VLR_BASE_ICMS,
                              it.VLR_TOTAL, it.VLR_ALIQ_ICMS, it.VLR_BASE_ICMS_DOCUMENTO,
                              it.VLR_ALIQ_ICMS_DOCUMENTO, it.VLR_ICMS_DOCUMENTO, it.VLR_RED_BASE_ICMS,
                              it.VLR_BASE_ICMS_SUB_DOCUMENTO, it.VLR_ALIQ_ICMS_SUB_DOCUMENTO,
                              it.VLR_ICMS_SUB_DOCUMENTO);
    // A reference into `rotina`, which GravaItens and AtualizaItens reuse for all items. The
    // values must be copied into columns before the next item is calculated.
    const stock::ResultadoTipoMov& r = rotina.Resultado();
    Colunas c{
        {QStringLiteral("VLR_BASE_ICMS_DOCUMENTO"), it.VLR_BASE_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_ALIQ_ICMS_DOCUMENTO"), it.VLR_ALIQ_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_DOCUMENTO"), it.VLR_ICMS_DOCUMENTO},
        {QStringLiteral("VLR_BASE_ICMS_SUB_DOCUMENTO"), it.VLR_BASE_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_ALIQ_ICMS_SUB_DOCUMENTO"), it.VLR_ALIQ_ICMS_SUB_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_SUB_DOCUMENTO"), it.VLR_ICMS_SUB_DOCUMENTO},
        // The values the movement type records.
        {QStringLiteral("BASEICM"), r.Ret_BaseIcm},
        {QStringLiteral("ICMS"), r.Ret_Icms},
        {QStringLiteral("REDBASEICM"), r.Ret_RedBaseIcm},
        {QStringLiteral("VLR_BASE_ICMS"), r.Ret_BaseIcm},
        {QStringLiteral("VLR_ALIQ_ICMS"), r.Ret_Icms},
        {QStringLiteral("VLR_ICMS"), r.Ret_Vlr_icms},
        {QStringLiteral("VLR_RED_BASE_ICMS"), r.Ret_RedBaseIcm},
        {QStringLiteral("BASEICMSUB"), r.Ret_BaseIcmsst},
        {QStringLiteral("ICMSSUB"), r.Ret_Icmsst},
        {QStringLiteral("VLR_BASE_ICMS_SUB"), r.Ret_BaseIcmsst},
        {QStringLiteral("VLR_ALIQ_ICMS_SUB"), r.Ret_Icmsst},
        {QStringLiteral("VLR_ICMS_SUB"), r.Ret_Vlr_Icmsst},
        {QStringLiteral("VLR_RED_BASE_ICMS_SUB"), r.Ret_RedBaseIcm},
        {QStringLiteral("CST"), r.Ret_Cst.isEmpty() ? cst3 : r.Ret_Cst},
        {QStringLiteral("CHK_MOVE_EST"), rotina.Item_MovEst() ? QStringLiteral("T") : QStringLiteral("F")},
        {QStringLiteral("CHK_CAMPO_MODIFICADO"), Opcional(it.CHK_CAMPO_MODIFICADO)},
        {QStringLiteral("VLR_BASE_IPI"), it.VLR_BASE_IPI},
        {QStringLiteral("VLR_ALIQ_IPI"), it.VLR_ALIQ_IPI},
        {QStringLiteral("VLR_IPI"), it.VLR_IPI},
        {QStringLiteral("VLR_BASE_PIS"), it.VLR_BASE_PIS},
        {QStringLiteral("VLR_ALIQ_PIS"), it.VLR_ALIQ_PIS},
        {QStringLiteral("VLR_PIS"), it.VLR_PIS},
        {QStringLiteral("VLR_BASE_PISST"), it.VLR_BASE_PISST},
        {QStringLiteral("PERC_PISST"), it.PERC_PISST},
        {QStringLiteral("VLR_PISST"), it.VLR_PISST},
        {QStringLiteral("VLR_BASE_COFINS"), it.VLR_BASE_COFINS},
        {QStringLiteral("VLR_ALIQ_COFINS"), it.VLR_ALIQ_COFINS},
        {QStringLiteral("VLR_COFINS"), it.VLR_COFINS},
        {QStringLiteral("VLR_BASE_COFINSST"), it.VLR_BASE_COFINSST},
        {QStringLiteral("PERC_COFINSST"), it.PERC_COFINSST},
        {QStringLiteral("VLR_COFINSST"), it.VLR_COFINSST},
        {QStringLiteral("MOD_BC"), it.MOD_BC},
        {QStringLiteral("MOD_BCST"), it.MOD_BCST},
        {QStringLiteral("PERC_MVAST"), it.PERC_MVAST},
        {QStringLiteral("VLR_BASE_FCP"), it.VLR_BASE_FCP},
        {QStringLiteral("PERC_FCP"), it.PERC_FCP},
        {QStringLiteral("VLR_FCP"), it.VLR_FCP},
        {QStringLiteral("VLR_BASE_FCP_DOCUMENTO"), it.VLR_BASE_FCP_DOCUMENTO},
        {QStringLiteral("PERC_FCP_DOCUMENTO"), it.PERC_FCP_DOCUMENTO},
        {QStringLiteral("VLR_FCP_DOCUMENTO"), it.VLR_FCP_DOCUMENTO},
        {QStringLiteral("VLR_BASE_FCPST_DOCUMENTO"), it.VLR_BASE_FCPST_DOCUMENTO},
        {QStringLiteral("PERC_FCPST_DOCUMENTO"), it.PERC_FCPST_DOCUMENTO},
        {QStringLiteral("VLR_FCPST_DOCUMENTO"), it.VLR_FCPST_DOCUMENTO},
        {QStringLiteral("VLR_ICMS_SUBSTITUTO_DOCUMENTO"), Opcional(it.VLR_ICMS_SUBSTITUTO_DOCUMENTO)},
        {QStringLiteral("VLR_BASE_ICMSST_RET_DOCUMENTO"), Opcional(it.VLR_BASE_ICMSST_RET_DOCUMENTO)},
        {QStringLiteral("VLR_ICMSST_RET_DOCUMENTO"), Opcional(it.VLR_ICMSST_RET_DOCUMENTO)},
        {QStringLiteral("PERC_PST_DOCUMENTO"), Opcional(it.PERC_PST_DOCUMENTO)},
        {QStringLiteral("COD_TIPO"), it.COD_TIPO},
        {QStringLiteral("CEST"), it.CEST},
        {QStringLiteral("COD_ESTOQUE"), it.COD_ESTOQUE},
        {QStringLiteral("vICMSOp"), it.vICMSOp},
        {QStringLiteral("vICMSDif"), it.vICMSDif},
        {QStringLiteral("pDif"), it.pDif},
        {QStringLiteral("CFOP"), it.CFOP},
        {QStringLiteral("CFOP_Danfe"), it.CFOP},
        {QStringLiteral("CFOP_DOCUMENTO"), it.CFOP_DOC},
        {QStringLiteral("CST_DOCUMENTO"), cst3},
        {QStringLiteral("NCM"), it.COD_NCM},
        {QStringLiteral("REGRA_VALIDACAO"), 1},
    };
    // An empty CST is left out rather than written blank, so an update does not erase one already
    // stored.
    if (!it.CST_IPI.isEmpty()) c.emplace_back(QStringLiteral("CST_IPI"), it.CST_IPI);
    if (!it.CST_PIS.isEmpty()) c.emplace_back(QStringLiteral("CST_PIS"), it.CST_PIS);
    if (!it.CST_COFINS.isEmpty()) c.emplace_back(QStringLiteral("CST_COFINS"), it.CST_COFINS);
    return c;
}

// Inserts one row through a prepared statement that is reused for rows with the same columns.
// Names and values are taken from the same list in the same order, which is what matches each
// value to its question mark. The statements hold on to the connection they were prepared on, so
// the cache is emptied around each posting.
void EntryDocument::InsereComCache(const QString& tabela, const Colunas& colunas) {
    // Optional columns come and go from row to row: every name is part of the key.
    QString chave = tabela;
    chave.reserve(tabela.size() + qsizetype(colunas.size()) * 24);
    for (const auto& c : colunas)
        chave += QLatin1Char('|') + c.first;
    Valores valores;
    valores.reserve(qsizetype(colunas.size()));
    for (const auto& c : colunas)
        valores << c.second;
    auto it = m_insercoes.find(chave);
    // Two items that differ only in having a CST_IPI get two statements, because their keys differ
    // by "|CST_IPI".
    if (it == m_insercoes.end()) {
        QStringList nomes, marcas;
        for (const auto& c : colunas) {
            nomes << c.first;
            marcas << QStringLiteral("?");
        }
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(tabela, nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
        it = m_insercoes.emplace(chave, std::make_unique<Query>(m_dm.Conexao.prepara(sql))).first;
    }
    it->second->executa(valores);
}

// Updates the product's last entry date, tax base reduction and, where allowed, NCM and cost. It
// does not change the stock; the quantity serves only as a condition. An error is shown and not
// passed on, so by itself it does not stop the posting.
void EntryDocument::AtualizaProduto(int Produto, double Quantidade, double Custo, double CustoEmb,
                                    double RedBase, const QString& CodNCM, bool chk_bonificado,
                                    bool chk_movimentaEstoque) {
    if (m_dm.ConfigSistema.NaoAtualizarProduto || Quantidade <= 0) return;
    const QDate hoje = QDate::currentDate();
    // The ERP's statement carries the numbers as literals of 15 significant digits; bound values keep that.
    auto numero = [](double valor) { return common::SQLNumero(valor).toDouble(); };
    QString sql = QStringLiteral("UPDATE PRODUTO SET DATA_ULT_ENTRADA=?, REDUCAO_BASE_ICMS=?");
    Valores v{hoje, numero(RedBase)};
    // GravaItens passes an empty NCM for products that have one already, and the column then stays
    // out of the statement.
    if (!CodNCM.isEmpty()) {
        sql += QStringLiteral(", COD_NCM=?");
        v << ComoLiteralErp(CodNCM);
    }
    // Bonus items and items that do not move stock leave the cost alone.
    if (!chk_bonificado && chk_movimentaEstoque) {
        sql += QStringLiteral(", DATA_MUDANCA=?, VLR_ULTIMO_CUSTO=?, CUSTO_EMB=?");
        v << hoje << numero(Custo) << numero(CustoEmb);
    }
    sql += QStringLiteral(" WHERE COD_PROD=?");
    v << Produto;
    try {
        // The SQL text itself is the key. With NCM and cost each present or absent there are at
        // most four variants, and they cannot clash with InsereComCache, whose keys begin with a
        // table name.
        auto it = m_insercoes.find(sql);
        if (it == m_insercoes.end())
            it = m_insercoes.emplace(sql, std::make_unique<Query>(m_dm.Conexao.prepara(sql))).first;
        it->second->executa(v);
    } catch (const Erro& e) {
        ExibeMensagem(e.texto());
    }
}

// Splits the item's total into base, exempt, IPI, substitution and the rest. A total of 1000 with
// base 800, substitution 100 and IPI 50 leaves 50 as "outros". `cstGravado` is the CST written to
// the item row, which the movement type may have changed from the invoice's.
void EntryDocument::GravaItemContabil(const ItemEntrada& it, const QString& cstGravado) {
    const double contabil = it.VLR_TOTAL;
    const double base = it.VLR_BASE_ICMS;
    const double ipi = it.VLR_IPI;
    const double icmsst = it.VLR_ICMS_SUB;
    const QString cst = cstGravado.toUpper();
    double substituido = 0;
    if (cst == QLatin1String("060")) {
        // For CST 060 the tax withheld earlier comes first; if it is missing or zero, the
        // substitution tax of the document is taken, and failing both the amount stays 0.
        const double retido = it.VLR_ICMSST_RET_DOCUMENTO.value_or(0);
        if (retido > 0)
            substituido = retido;
        else if (it.VLR_ICMS_SUB_DOCUMENTO > 0)
            substituido = it.VLR_ICMS_SUB_DOCUMENTO;
    }
    double isento = 0;
    if (cst == QLatin1String("030") || cst == QLatin1String("040") || cst == QLatin1String("041"))
        isento = ArredondaContabil(it.VLR_TOTAL - it.VLR_ICMS_SUB);
    else if (it.VLR_RED_BASE_ICMS > 0)
        isento = ArredondaContabil(it.VLR_BASE_ICMS / (it.VLR_RED_BASE_ICMS / 100));
    const double outros = ArredondaContabil(contabil - base - isento - icmsst - ipi - substituido);
    try {
        // Prepared at the first item and reused for the rest of the posting.
        if (!m_qContabil)
            m_qContabil = std::make_unique<Query>(m_dm.Conexao.prepara(
                QStringLiteral("INSERT INTO ITEMS_ENTRADA_CONTABIL (COD_ENTRADA, COD_ITEM_ENTRADA, "
                               "VLR_CONTABIL, VLR_BASE_ICMS, "
                               "VLR_ISENTO, VLR_OUTROS, VLR_IPI, VLR_ICMSST, VLR_ICMS_SUBSTITUIDO) VALUES "
                               "(?, ?, ?, ?, ?, ?, ?, ?, ?)")));
        m_qContabil->executa(Valores{cdsNota.COD_ENTRADA, it.COD_ITEM_ENTRADA, contabil, base, isento, outros,
                                     ipi, icmsst, substituido});
    } catch (const Erro&) {
        // The accounting row is not worth losing the entry.
    }
}

// Returns the highest code plus one. On an empty table the null result converts to 0, so the first
// entry gets code 1. The number is not written anywhere by this call, so it holds only while the
// surrounding transaction keeps its lock.
int EntryDocument::ReservaCodigoEntrada() {
    // Inside the posting's transaction: SQLite holds the write lock since BEGIN IMMEDIATE; on SQL Server the
    // range lock keeps another workstation from reading the same maximum until we commit.
    return m_dm.Conexao.escalar(m_dm.Conexao.dialect().escolhe(data::SqlReservaCodigoEntrada)).toInt() + 1;
}

// Writes each item's row, its product update and its accounting row, in that order. ItemAtual
// moves along, so after an error the grid's cursor stands on the item that failed.
void EntryDocument::GravaItens(int NumNota) {
    stock::TManTipoMov rotina(m_dm.Conexao);
    for (size_t i = 0; i < cdsItensEnt.size(); ++i) {
        ItemEntrada& it = cdsItensEnt[i];
        ItemAtual = int(i);
        it.COD_ENTRADA = NumNota;
        Colunas colunas = ColunasGravaItens(it);
        Colunas fiscais = MoveDadosItens(it, rotina);
        // The CST is picked out of the finished columns so that the accounting row follows the
        // code actually stored.
        QString cstGravado;
        for (const auto& c : fiscais)
            if (c.first == QLatin1String("CST")) cstGravado = c.second.toString();
        colunas.insert(colunas.end(), fiscais.begin(), fiscais.end());
        InsereComCache(QStringLiteral("ITEMS_ENTRADA"), colunas);

        // A total of 120 for 24 units with factor 12 gives a unit cost of 5 and a package cost of
        // 12 x 120 / 24 = 60. Without a factor the package cost is 0.
        if (it.QTDE_LANCADA > 0)
            AtualizaProduto(it.COD_PROD, it.QTDE_LANCADA, it.VLR_TOTAL / it.QTDE_LANCADA,
                            it.VLR_FATOR_CONV > 0 ? it.VLR_FATOR_CONV * it.VLR_TOTAL / it.QTDE_LANCADA : 0,
                            it.VLR_RED_BASE_ICMS, it.GRAVA_NCM ? it.COD_NCM : QString(), it.CHK_BONIFICADO,
                            it.CHK_MOVE_EST);
        GravaItemContabil(it, cstGravado);
    }
}

// Runs the checks that need no lock, then writes everything in one immediate transaction, and
// files text and XML once that is committed. The result starts as not posted, so an early return
// needs only its message. The checks go from cheap to costly, and the duplicate check is repeated
// under the lock.
PostingResult EntryDocument::btnGravaNotaClick() {
    PostingResult resultado;
    common::TConfigSistema& cfg = m_dm.ConfigSistema;

    if (cfg.NaoAtualizarProduto)
        ExibeMensagem(
            QStringLiteral("Os dados do produto, incluindo estoque e custo, não serão atualizados!"));
    if (cdsNota.DATA_ENTRADA < cdsNota.DATA_EMIS) {
        ExibeMensagem(QStringLiteral("A data de entrada não pode ser menor que a data de emissão!"));
        return resultado;
    }
    // This question is asked also during a batch import.
    if (nValorDiferenca > Currency() &&
        !m_interacao.Pergunta(
            QStringLiteral(
                "A nota apresenta uma diferença entre a totalização dos itens e o valor total informado na "
                "nota.\r\nCertifique-se que o DANFE está de acordo com os valores do pedido feito ao seu "
                "fornecedor. \r\nDeseja continuar a importação?"),
            QStringLiteral("NFE")))
        return resultado;

    // Closed while posting runs. Paths the user can put right, such as a missing supplier or an
    // incomplete item, open it again; a document that is already posted leaves it closed.
    btnGravaNota = false;
    if (cdsNota.COD_FORN == 0) {
        ExibeMensagem(QStringLiteral("Fornecedor não cadastrado!"));
        btnGravaNota = true;
        return resultado;
    }
    if (VerificaNota(Fornecedor.CodForn, cdsNota.DOCUMENTO_NF, cdsNota.SERIE)) {
        ExibeMensagem(QStringLiteral("Nota já lançada no Sistema!"));
        return resultado;
    }
    int indice = 0;
    const int codigo = VerificaItens(cdsItensEnt, &indice);
    if (codigo > 0) {
        // The cursor goes to the failing item, and the products page opens after the message.
        ItemAtual = indice;
        ExibeMensagem(MensagemVerificaItens(codigo));
        PaginaProdutos = true;
        btnGravaNota = true;
        resultado.codigoItens = codigo;
        return resultado;
    }

    // Item numbers key the entry's items; an XML outside the layout may repeat them.
    {
        std::set<int> numeros;
        for (const auto& it : cdsItensEnt) {
            // The set's insert reports false for a number it already holds, so the first repeated
            // number ends the posting before anything is written.
            if (numeros.insert(it.COD_ITEM_ENTRADA).second) continue;
            ExibeMensagem(
                QStringLiteral("O XML tem mais de um item com o número %1 (nItem); a nota está fora do "
                               "leiaute da NF-e e não pode ser lançada.")
                    .arg(it.COD_ITEM_ENTRADA));
            btnGravaNota = true;
            return resultado;
        }
    }

    data::Database& db = m_dm.Conexao;
    // Copies of header and items as they were, since posting writes the new entry code into both.
    // The error path puts them back, so a second attempt starts from the same data.
    const NotaEntrada antes = cdsNota;
    const ItensEntrada itensAntes = cdsItensEnt;
    // Column upkeep of the movement-type rules: schema changes stay outside the posting's transaction.
    try {
        stock::TManTipoMov::Atualiza_Itens_Entrada(db);
    } catch (const Erro& e) {
        ExibeMensagem(QStringLiteral("Erro na estrutura do banco!\r") + e.texto());
        Fechada = true;
        resultado.situacao = PostingResult::Situacao::Erro;
        resultado.erro = e.texto();
        return resultado;
    }

    enum class Etapa { Estrutura, Cabecalho, Itens };
    // Tells the error path how far posting got. It starts at the header stage so that a
    // transaction that cannot even begin is reported as a failure to save the invoice.
    Etapa etapa = Etapa::Cabecalho;
    // Drops statements prepared before this posting, which may belong to a connection since
    // replaced by another store's.
    m_insercoes.clear();
    m_qContabil.reset();
    try {
        data::Transaction transacao(db, data::Transaction::Modo::Imediato);
        etapa = Etapa::Estrutura;
        // No row is expected; the query is there to fail early if a header column is missing,
        // which is then reported as a structure error rather than a failed insert.
        db.consulta(ColunasCabecalho + QStringLiteral(" WHERE COD_ENTRADA = 0;"));
        etapa = Etapa::Cabecalho;

        const int NumNota = ReservaCodigoEntrada();
        // The same invoice never enters twice, whatever its supplier code or number says.
        if (!cdsNota.CHAVE_ACESSO.isEmpty() &&
            db.escalar(QStringLiteral("SELECT COD_ENTRADA FROM ENTRADA_ESTOQUE WHERE CHAVE_NFE = ?"),
                       Valores{cdsNota.CHAVE_ACESSO})
                .isValid()) {
            // Undone before the message is shown, so the database lock is not held while a box
            // waits for the user. cdsNota has not been changed yet at this point, so nothing needs
            // restoring.
            transacao.rollback();
            ExibeMensagem(QStringLiteral("Nota já lançada no Sistema!"));
            return resultado;
        }
        cdsNota.COD_ENTRADA = NumNota;
        cdsNota.COD_LOJA = 1;
        // These three columns belong to the insert alone; the rest comes from the list that
        // updating shares.
        Colunas cab{{QStringLiteral("COD_LOJA"), 1},
                    {QStringLiteral("COD_ENTRADA"), NumNota},
                    {QStringLiteral("DATA_LANCAMENTO"), QDate::currentDate()}};
        const Colunas dados = MoveDadosNota();
        cab.insert(cab.end(), dados.begin(), dados.end());
        InsereComCache(QStringLiteral("ENTRADA_ESTOQUE"), cab);
        etapa = Etapa::Itens;

        GravaItens(NumNota);
        // Comes after the items are written and before the commit, so the recalculation falls
        // under the same all-or-nothing rule as they do.
        m_dm.RecalculaICMSNota(NumNota);
        if (cfg.Sistema == QLatin1String("VORTA")) {
            QString erro;
            // The stock step always runs for this system, but its failure undoes the posting only
            // while MovimentaEstoque is on; otherwise a false result is passed over. The exception
            // leads to the same error path as a failed item.
            if (!stock::BilhetaMovEstoque(m_dm.Aplicacao, QStringLiteral("ITEMS_ENTRADA"),
                                          stock::OrigemTelaEntrada, 1, {}, db, &erro) &&
                m_dm.Aplicacao.MovimentaEstoque)
                throw Erro(QStringLiteral("Erro ao bilhetar movimentação de estoque: ") + erro);
        }
        transacao.commit();
        // The statements have done their work, and keeping them would tie them to a connection the
        // next load may change.
        m_insercoes.clear();
        m_qContabil.reset();
        resultado.situacao = PostingResult::Situacao::Lancada;
        resultado.COD_ENTRADA = NumNota;
    } catch (const std::exception& e) {
        // All or nothing: the transaction is gone, and so is what the document took from it.
        m_insercoes.clear();
        m_qContabil.reset();
        // Takes back the entry code given to header and items, so the document no longer looks
        // posted.
        cdsNota = antes;
        cdsItensEnt = itensAntes;
        resultado.situacao = PostingResult::Situacao::Erro;
        resultado.erro = TextoDe(e);
        // Structure and header errors are shown here and close the window. An item error is left
        // to the caller, who finds its text in `erro`.
        switch (etapa) {
        case Etapa::Estrutura:
            ExibeMensagem(QStringLiteral("Erro na estrutura do banco!\r") + resultado.erro);
            Fechada = true;
            break;
        case Etapa::Cabecalho:
            ExibeMensagem(QStringLiteral("Erro ao gravar a nota!\r") + resultado.erro);
            Fechada = true;
            break;
        case Etapa::Itens:
            // An item or its movement-type rules failed: the caller shows the error; nothing was kept, so
            // the document may be posted again once the cause is fixed.
            btnGravaNota = true;
            break;
        }
        return resultado;
    }

    // The entry is committed from here on, so what follows can no longer undo it. That is why a
    // failure to file the XML is swallowed below instead of being returned as a posting error.
    ExibeMensagem(QStringLiteral("NF-e importada com sucesso!"));
    bRecarregaNotas = true;
    GravaTextoNFE();
    PaginaProdutos = false;
    try {
        MoveArquivoXml(cdsNota.DATA_ENTRADA);
    } catch (const std::exception&) {
    }
    return resultado;
}

// Keeps a copy of the invoice's text under its access key. Without the source text, or with a key
// that is not all digits, it does nothing and says nothing.
void EntryDocument::GravaTextoNFE() {
    const QString pasta = common::PastaAplicacao() + QStringLiteral("KTVS");
    QDir().mkpath(pasta);
    const QString origem = common::PastaAplicacao() + QStringLiteral("Texto_Nfe.txt");
    if (!QFileInfo::exists(origem) || !SoDigitos(cdsNota.CHAVE_ACESSO)) return;
    const QString destino = pasta + QStringLiteral("/") + cdsNota.CHAVE_ACESSO + QStringLiteral(".txt");
    // QFile::copy does not overwrite, so an earlier copy is removed first; without this an update
    // would keep the old text.
    QFile::remove(destino);
    QFile::copy(origem, destino);
}

// One folder per company and month: the CNPJ's digits, then month and year in capitals. The CNPJ
// is that of the business the document was loaded for, so GravaXml has to run first.
QString EntryDocument::PastaArquivoXml(const QDate& DataEntrada) const {
    return common::ComBarraFinal(m_dm.ConfigSistema.PastaXML) + QStringLiteral("XML_Importados/") +
           common::SoNumeros(CNPJ_EMPRESA_NOTA) + QStringLiteral("/") +
           common::FormatDate(QStringLiteral("mmmyyyy"), DataEntrada).toUpper();
}

// Tries the NF-e database first and takes a non-empty answer as success; only then does the file
// the document was read from come into play.
void EntryDocument::MoveArquivoXml(const QDate& DataEntrada) {
    const QString pasta = PastaArquivoXml(DataEntrada);
    QDir().mkpath(pasta);
    if (!m_dm.ExportarXML(pasta, cdsNota.CHAVE_ACESSO).isEmpty()) return;
    // An invoice read from a file is not in the NF-e database: file the file itself, so that every
    // posted entry keeps its XML.
    const QString arquivo = m_dm.ConfigSistema.ArquivoEncontrado;
    if (arquivo.isEmpty() || !QFileInfo(arquivo).isFile() || !SoDigitos(cdsNota.CHAVE_ACESSO)) return;
    const QString destino = pasta + QStringLiteral("/") + cdsNota.CHAVE_ACESSO + QStringLiteral(".xml");
    // Removed first because QFile::copy refuses an existing target, which is the normal case when
    // a posted entry is updated.
    QFile::remove(destino);
    QFile::copy(arquivo, destino);
}

// ---------------------------------------------------------------- updating a posted entry

bool EntryDocument::btAtualizaNotaClick() {
    // Answers false if the user declines or an item is incomplete, with nothing written in either
    // case. The item check is the one posting uses, since the user may have edited items after the
    // entry was posted.
    if (!m_interacao.Pergunta(QStringLiteral("Deseja atualizar dados fiscais da NFe?"),
                              QStringLiteral("NFE")))
        return false;
    int indice = 0;
    const int codigo = VerificaItens(cdsItensEnt, &indice);
    if (codigo > 0) {
        ItemAtual = indice;
        ExibeMensagem(MensagemVerificaItens(codigo));
        PaginaProdutos = true;
        return false;
    }
    // Closed after use; AtualizaSituacaoNota opens it again when it finds the entry.
    btAtualizaNota = false;
    // Done before AtualizaNota opens its transaction, so that changes to the table's structure
    // stay outside it, as in posting.
    stock::TManTipoMov::Atualiza_Itens_Entrada(m_dm.Conexao);
    const bool ok = AtualizaNota(cdsNota.COD_ENTRADA);
    try {
        MoveArquivoXml(edDataEntrada);
    } catch (const std::exception&) {
    }
    return ok;
}

// Rewrites the fiscal data of an entry already posted. It first makes sure the invoice is still on
// record under this supplier, number and series, because the entry may have been removed since it
// was loaded.
bool EntryDocument::AtualizaNota(int NumNota) {
    if (!VerificaNota(Fornecedor.CodForn, cdsNota.DOCUMENTO_NF, cdsNota.SERIE)) return false;
    data::Database& db = m_dm.Conexao;
    // Header, items and totals change together.
    data::Transaction transacao(db);
    int codigo = 0;
    {
        Query q = db.consulta(ColunasCabecalho + QStringLiteral(" WHERE COD_ENTRADA = ") +
                              QString::number(NumNota));
        if (!q.next()) {
            ExibeMensagem(QStringLiteral("NFe não encontrada!"));
            // Leaves before any write, so there is nothing to commit.
            return false;
        }
        codigo = q.inteiro(QStringLiteral("COD_ENTRADA"));
    }
    bool cabecalhoOk = true;
    try {
        const Colunas dados = MoveDadosNota();
        QStringList sets;
        Valores valores;
        // Names and values are collected in one pass so that they stay in step; the entry code is
        // added last, for the WHERE clause.
        for (const auto& [nome, valor] : dados) {
            sets << nome + QStringLiteral(" = ?");
            valores << valor;
        }
        valores << codigo;
        db.executa(QStringLiteral("UPDATE ENTRADA_ESTOQUE SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE COD_ENTRADA = ?"),
                   valores);
    } catch (const Erro& e) {
        ExibeMensagem(e.texto());
        cabecalhoOk = false;
    }
    AtualizaItens(codigo);
    // Runs after AtualizaItens so that the recalculation sees the new item values, and before the
    // commit so that they are stored together.
    m_dm.RecalculaICMSNota(codigo);
    transacao.commit();
    if (cabecalhoOk) ExibeMensagem(QStringLiteral("NF-e atualizada com sucesso!"));
    GravaTextoNFE();
    PaginaProdutos = false;
    return cabecalhoOk;
}

// Updates the tax columns of items that exist in the entry. Quantity, product and cost are not
// sent, so a change to them on screen does not reach a posted entry through here.
void EntryDocument::AtualizaItens(int NumNota) {
    data::Database& db = m_dm.Conexao;
    stock::TManTipoMov rotina(db);
    for (size_t i = 0; i < cdsItensEnt.size(); ++i) {
        ItemEntrada& it = cdsItensEnt[i];
        ItemAtual = int(i);
        const bool existe =
            db.consulta(ColunasItem + QStringLiteral(" WHERE (((COD_ENTRADA) =") + QString::number(NumNota) +
                        QStringLiteral(") AND ((COD_ITEM_ENTRADA) = ") +
                        QString::number(it.COD_ITEM_ENTRADA) + QStringLiteral("));"))
                .next();
        // An item without a row is skipped, not inserted: an update does not add items to an
        // entry.
        if (!existe) continue;
        const Colunas dados = MoveDadosItens(it, rotina);
        QStringList sets;
        Valores valores;
        for (const auto& [nome, valor] : dados) {
            sets << nome + QStringLiteral(" = ?");
            valores << valor;
        }
        // The two key values go last, matching the order of the WHERE clause.
        valores << NumNota << it.COD_ITEM_ENTRADA;
        db.executa(QStringLiteral("UPDATE ITEMS_ENTRADA SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE COD_ENTRADA = ? AND COD_ITEM_ENTRADA = ?"),
                   valores);
    }
}

} // namespace tarvix::entry
