/*
 * Turns an invoice XML into the header, supplier boxes and items of an entry, ready for the user
 * to complete and post. GravaXml drives the load: it checks the document, connects the store,
 * fills the header, matches each item to a product, values the items and finally works out what
 * the user may do. The steps share cdsNota, cdsItensEnt, Estado and the lookup record
 * ProdutoLocalizado of the data module, which the next product lookup reuses, so its contents must
 * be copied into an item before another one is searched. Posting is first allowed by
 * AtualizaSituacaoNota and then taken away by the checks that fail.
 */
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "data/loja.h"
#include "entry/conferencia_nota.h"
#include "entry/documento_entrada.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"
#include "orders/situacao_nota.h"

#include <algorithm>
#include <cmath>

namespace tarvix::entry {

using common::Currency;
using common::Erro;
using data::Query;
using data::Valores;

// Eight digits such as 22030000 become 2203.00.00, cut as four, two and two.
QString FormataNCM(const QString& ncm) {
    const QString d = common::SoNumeros(ncm, 8);
    return d.mid(0, 4) + QLatin1Char('.') + d.mid(4, 2) + QLatin1Char('.') + d.mid(6, 2);
}

// Converts the invoice quantity into stock units. A factor of zero or less means no conversion.
// For a product sold in "UN" the result must be whole, so it is truncated, but only after rounding
// to 2 places: 0.29 * 100 is 28.999... in floating point and would otherwise give 28 instead of
// 29. A product of 0.5 gives 0, which callers must not divide by.
double QuantidadeLancada(double quantidade, double fator, const QString& unidadeVenda) {
    if (fator <= 0) return quantidade;
    if (unidadeVenda != QLatin1String("UN")) return quantidade * fator;
    return std::trunc(common::Arredonda(quantidade * fator, 2));
}

// A null loja takes the same path as a refused connection: the message is shown, without a name,
// and the load stops. An Erro is also logged; loja cannot be null in that handler, since
// ConectaBanco is called only when it is set.
bool DocumentoEntrada::ConectaLoja(const std::shared_ptr<data::TBancoEmpresa>& loja) {
    try {
        if (loja && m_dm.ConectaBanco(*loja)) return true;
    } catch (const Erro& e) {
        common::RegistraFalha(m_dm.Aplicacao, QStringLiteral("Conexão com a loja ") + loja->NomeBanco, e);
    }
    ExibeMensagem(QStringLiteral("Não foi possível conectar no banco: ") +
                  (loja ? loja->NomeBanco : QString()) + QStringLiteral("\rA nota não será carregada!"));
    return false;
}

// Returns false when no store could be connected or the invoice belongs to none of the configured
// companies. A refused document returns true, since it is shown to the user through
// MostraRecusada; callers must look at Estado to know whether it can be posted.
bool DocumentoEntrada::GravaXml(const nfe::TNFe& lida, const QString& arquivo) {
    common::TConfigSistema& cfg = m_dm.ConfigSistema;
    bRecarregaNotas = false;
    m_fornecedorNaCarga = false;
    ArquivoEncontrado = arquivo;
    // Emptied first and filled only after the check passes, so that MoveArquivoXml cannot file the
    // previous invoice's text under this one's key.
    XmlConferido.clear();

    // 0. Is this XML the authorised invoice it claims to be? Before anything is written (the supplier's
    // registration included).
    Estado.Confianca =
        nfe::ConferenciaConfianca(OpcoesDeConfianca(cfg, &m_dm.ConexaoNFE)).ConfereTexto(lida.TextoXml);
    if (Estado.Confianca.recusada() || !Estado.Confianca.documento) {
        MostraRecusada(lida);
        return true;
    }
    // What is written comes from the very elements the check verified, not from the caller's reading of
    // the whole file.
    nfe::TNFe Nfe;
    Nfe.TextoXml = lida.TextoXml;
    nfe::CarregaNotaConferida(*Estado.Confianca.documento, Nfe);
    XmlConferido = lida.TextoXml;
    // The verified document is needed only for the reading above; the findings in Estado.Confianca
    // stay for later decisions.
    Estado.Confianca.documento.reset();

    // 1. The store database the entry goes to.
    if (cfg.MultiEmpresa && cfg.ReplicaForn && cfg.Empresas) {
        std::shared_ptr<data::TBancoEmpresa> principal;
        // An index outside the list leaves principal null, which ConectaLoja reports as a failed
        // connection.
        if (cfg.Empresas->BancoPrincipal >= 0 && cfg.Empresas->BancoPrincipal < cfg.Empresas->EmpresaCount())
            principal = cfg.Empresas->Empresas[size_t(cfg.Empresas->BancoPrincipal)];
        if (!ConectaLoja(principal)) return false;
        GravaFornecedor(Nfe);
        SincronizaForn(Nfe);
        // Tells the header step that the supplier was already handled in the main store, so
        // GravaFornecedor is not run a second time after the switch to the invoice's own store.
        m_fornecedorNaCarga = true;
    }

    // For type "0" the company is the issuer, otherwise the recipient. PastaArquivoXml later names
    // the filing folder after this CNPJ.
    CNPJ_EMPRESA_NOTA = Nfe.TipoNF != QLatin1String("0") ? Nfe.Destinatario.CNPJ : Nfe.Emitente.CNPJ;
    QString outraEmpresa;
    const auto loja = LojaDaNota(cfg, Nfe, outraEmpresa);
    if (!loja) {
        Estado.Confianca.adiciona(nfe::codigo::OutraEmpresa, outraEmpresa, nfe::NivelAchado::Recusa);
        ExibeMensagem(outraEmpresa);
        return false;
    }
    if (cfg.MultiEmpresa && cfg.Empresas) {
        if (!ConectaLoja(loja)) return false;
        Estado.Loja = {loja->NomeBanco, loja->CNPJ, loja->Fantasia};
    } else {
        // With a single company the connection stays as it is, and the CNPJ shown is the one from
        // the invoice.
        Estado.Loja = {loja->NomeBanco, CNPJ_EMPRESA_NOTA, loja->Fantasia};
    }

    // 2. Header.
    m_tipos->CarregaCFOP(ListaCfop);
    // Read after the connection above, because the settings belong to the store just connected and
    // steer the product search and the blocks below.
    ConfigLoja = data::LeConfiguracao(m_dm.Conexao);

    PreencheCaixas(Nfe);
    if (!m_fornecedorNaCarga) GravaFornecedor(Nfe);
    // Must follow PreencheCaixas, which replaces the whole of Fornecedor. VerificaNota later
    // searches by this code.
    Fornecedor.CodForn = QString::number(CodFornecedorAtual);
    PreencheNota(Nfe);

    // 3. Items.
    Estado.QtdeItensNota = 0;
    TotalBonificado = ValorTotalItens = ValorDiferencaNota = 0;
    Estado.nValorDiferenca = Currency();
    // Clearing the list before the count brings the number of items without a product back to 0.
    cdsItensEnt.clear();
    ContaItensSemProduto();
    m_tipos->cdsCstCfop.clear();
    data::TProdutoLocalizado& pl = m_dm.ProdutoLocalizado;
    const int totalItens = int(Nfe.Produtos.size());
    if (Progresso) Progresso(0, totalItens);
    // The lookups of every item under one read: the database is locked and checked once, not per statement.
    data::Transaction leitura(m_dm.Conexao, data::Transaction::Modo::Normal);
    for (const nfe::TProduto& P : Nfe.Produtos) {
        ItemEntrada it;
        it.COD_ITEM_ENTRADA = P.NumItem;
        it.CFOP_DOC = P.CFOP;
        it.ORIGEM_CST = QString::number(P.ICMS_Origem);
        it.CST = P.ICMS_CST;
        // An empty flag is stored as "F", so that the field has a value in each item loaded here.
        it.FLG_CSOSN = P.FLG_CSOSN.isEmpty() ? QStringLiteral("F") : P.FLG_CSOSN;
        it.QUANTIDADE = P.Quantidade;
        it.UNIDADE = P.UnidadeCompra;
        it.VLR_CUSTO_LIDO = P.ValorTotal;
        it.VLR_DESC_INDIVIDUAL = it.VLR_DESCONTO = P.ValorDesconto;
        it.VLR_FRETE = P.ValorFrete;
        it.VLR_SEGURO = P.ValorSeguro;
        it.VLR_OUTRAS_DESPESAS = P.ValorOutro;
        it.CODIGO_PROD_FORNECE = P.Codigo;
        it.COD_NCM = FormataNCM(P.NCM);
        it.CEST = common::SoNumeros(P.CEST);
        // The working value and its _DOCUMENTO twin start equal; the twin keeps what the invoice
        // declared if the working one is changed later.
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
        // For this tax only the _DOCUMENTO fields are filled here; there is no working copy as
        // there is for FCP above.
        it.VLR_BASE_FCPST_DOCUMENTO = P.FCPST_Valor_BC;
        it.PERC_FCPST_DOCUMENTO = P.FCPST_Perc_FCP;
        it.VLR_FCPST_DOCUMENTO = P.FCPST_Valor_FCP;

        // EAN: 13 digits stay; a 14-digit GTIN loses its packaging digit unless it is not a "789" code.
        SEan = common::SoNumeros(P.CodigoEAN);
        // Lengths other than 13 and 14 keep all their digits, and an item without an EAN is left
        // with an empty code, which makes the supplier's code its key in AtualizaDadosProduto.
        it.CODIGO_BARRAS = SEan;
        if (SEan.size() == 13) {
            it.CODIGO_BARRAS = SEan.left(13);
        } else if (SEan.size() == 14) {
            // Three cases: 17891234567890 becomes 7891234567890, and 07501234567890 loses its
            // leading zero to give 7501234567890, while 17501234567890 keeps its first 13 digits,
            // 1750123456789.
            if (SEan[0] != QLatin1Char('0') && SEan.mid(1, 3) != QLatin1String("789"))
                it.CODIGO_BARRAS = SEan.left(13);
            else
                it.CODIGO_BARRAS = SEan.mid(1, 13);
        }

        it.CODIGO_BARRAS_TRIB = common::SoNumeros(P.CodigoEANTrib);

        // Origin and CST are joined into one code, so "0" and "60" are looked up as "060".
        m_tipos->LocalizaCST(it.ORIGEM_CST + it.CST, pl.CodCST);
        // The order from here on matters: the product found gives pl.Codigo to AchaCfopEntrada,
        // which fills the CFOP and COD_TIPO, which in turn decide the stock movement and the CFOP
        // lookup in AtualizaDadosProduto.
        m_dm.LocalizaProduto(it.CODIGO_BARRAS, it.CODIGO_PROD_FORNECE, Fornecedor.CNPJ,
                             ConfigLoja.PriorizaVinculo);
        m_tipos->AchaCfopEntrada(pl.Codigo, it.CFOP_DOC, it.ORIGEM_CST + it.CST, it.CFOP, it.COD_TIPO);
        it.CHK_MOVE_EST = m_tipos->VerificaMovimentaEstoque(it.COD_TIPO);
        AtualizaDadosProduto(it);
        m_tipos->ContaCstCfop(it.CST, it.CFOP_DOC);
        ++Estado.QtdeItensNota;
        // The item is moved into the list, so it must not be read after this line.
        cdsItensEnt.push_back(std::move(it));
        if (Progresso) Progresso(Estado.QtdeItensNota, totalItens);
    }
    leitura.commit();
    // The grid, the valuation and the posting walk the items by their number, whatever order the XML has.
    std::stable_sort(cdsItensEnt.begin(), cdsItensEnt.end(), [](const ItemEntrada& a, const ItemEntrada& b) {
        return a.COD_ITEM_ENTRADA < b.COD_ITEM_ENTRADA;
    });

    // Runs on the complete, sorted list because its totals cover the whole invoice; the per-item
    // work above cannot supply them.
    const ResultadoValoracao r = ValorizaItens(cdsNota, cdsItensEnt);
    TotalBonificado = r.TotalBonificado;
    ValorTotalItens = r.ValorTotalItens;
    ValorDiferencaNota = r.ValorDiferencaNota;
    Estado.nValorDiferenca = r.nValorDiferenca;
    ContaItensSemProduto();
    AtualizaSituacaoNota();
    return true;
}

// Fills the supplier, recipient and carrier boxes from the document alone, without touching the
// database, which is why MostraRecusada can use it too. Each box is replaced as a whole, so
// nothing of the previous invoice remains in a field this one leaves empty.
void DocumentoEntrada::PreencheCaixas(const nfe::TNFe& Nfe) {
    const nfe::TFornecedor& emi = Nfe.Emitente;
    Fornecedor = CaixasFornecedor{};
    Fornecedor.Razao = emi.Razao;
    Fornecedor.CNPJ = emi.CNPJ;
    Fornecedor.IE = emi.IE;
    Fornecedor.UF = emi.Endereco.UF;
    Fornecedor.Fantasia = emi.Fantasia;
    Fornecedor.Endereco = emi.Endereco.Logradouro + QLatin1Char(' ') + QString::number(emi.Endereco.Numero) +
                          QLatin1Char(' ') + emi.Endereco.Complemento;
    Fornecedor.Municipio = emi.Endereco.Municipio;
    sCodMunicipioEmit = emi.Endereco.CodUF + emi.Endereco.CodMunicipio;

    const nfe::TFornecedor& dest = Nfe.Destinatario;
    Destinatario = CaixasDestinatario{};
    Destinatario.CNPJ = dest.CNPJ;
    Destinatario.Razao = dest.Razao.isEmpty() ? dest.Fantasia : dest.Razao;
    Destinatario.IE = dest.IE;
    Destinatario.Logradouro = dest.Endereco.Logradouro;
    Destinatario.Numero = QString::number(dest.Endereco.Numero);
    Destinatario.Bairro = dest.Endereco.Bairro;
    Destinatario.Municipio = dest.Endereco.Municipio;
    Destinatario.CEP = dest.Endereco.CEP;
    Destinatario.UF = dest.Endereco.UF;
    if (!dest.Telefones.empty()) Destinatario.Telefone = dest.Telefones.front().Numero;
    m_tipos->UF_Empresa = dest.Endereco.UF;

    const nfe::TFornecedor& transp = Nfe.Transportadora;
    // The values are matched to the fields by position, so their order here must follow the
    // declaration of CaixasTransportadora.
    Transportadora = CaixasTransportadora{
        transp.CNPJ,       transp.Razao, transp.IE, transp.Endereco.Logradouro, transp.Endereco.Municipio,
        transp.Endereco.UF};
}

// Starts from an empty header, so COD_ENTRADA is not known until VerificaNota finds a posted
// entry. CodFornecedorAtual must be set beforehand. The entry date and time given here are
// provisional: for an invoice already posted, CarregaDadosLancados puts the stored ones in their
// place.
void DocumentoEntrada::PreencheNota(const nfe::TNFe& Nfe) {
    cdsNota = NotaEntrada{};
    cdsNota.CHAVE_ACESSO = Nfe.Chave;
    cdsNota.COD_FORN = CodFornecedorAtual;
    cdsNota.SERIE = Nfe.SerieNF;
    cdsNota.DOCUMENTO_NF = Nfe.NumeroNF;
    cdsNota.DATA_EMIS = Nfe.DataEmissao;
    cdsNota.DATA_ENTRADA = edDataEntrada;
    cdsNota.HORA = m_dm.Relogio.agora();
    cdsNota.VLR_TOTAL = Nfe.ValorNF;
    cdsNota.VLR_MERCADORIA = Nfe.ValorProdutos;
    cdsNota.VLR_DESCONTO = Nfe.ValorDesc;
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
    cdsNota.PEDIDO = Nfe.Pedido;
}

// Leaves the screen showing a refused invoice with no items, no store and neither posting nor
// updating allowed. Lists and totals are emptied here because GravaXml returns before its own
// resets.
void DocumentoEntrada::MostraRecusada(const nfe::TNFe& Nfe) {
    // What the document says is shown; nothing is looked up or registered for it.
    CodFornecedorAtual = 0;
    PreencheCaixas(Nfe);
    PreencheNota(Nfe);
    Estado.Loja = {};
    Estado.Lancamento = SituacaoLancamento::Pendente;
    Estado.Vinculo = SituacaoVinculo::SemVinculo;
    Estado.Conferencia = SituacaoConferencia::NaoConferida;
    Estado.PodeGravar = Estado.PodeAtualizar = false;
    Estado.QtdeItensNota = 0;
    Estado.nValorDiferenca = Currency();
    TotalBonificado = ValorTotalItens = ValorDiferencaNota = 0;
    cdsItensEnt.clear();
    ContaItensSemProduto();
    m_tipos->cdsCstCfop.clear();
    ExibeMensagem(QStringLiteral("A nota não passou na conferência e não será lançada:\r") +
                  MotivosRecusa(Estado.Confianca, QLatin1Char('\r')));
}

void DocumentoEntrada::ContaItensSemProduto() {
    Estado.QtdeItensSemVinculo = int(std::count_if(cdsItensEnt.begin(), cdsItensEnt.end(),
                                                   [](const ItemEntrada& i) { return i.COD_PROD == 0; }));
}

// Copies the latest product lookup into the item, so LocalizaProduto must have been called for
// this same item just before, as GravaXml and VinculaItem do. Running it again after the user
// picks another product refreshes the unit, factor, quantity and unit cost as well.
void DocumentoEntrada::AtualizaDadosProduto(ItemEntrada& item) {
    data::TProdutoLocalizado& pl = m_dm.ProdutoLocalizado;
    item.COD_PROD = pl.Codigo;
    item.DESCRICAO = pl.Descricao;
    item.VLR_FATOR_CONV = pl.Fator;
    item.FLG_UNIDADE_COMPRA = pl.UnidadeCP;
    item.FLG_UNIDADE_VENDA = pl.Unidade;
    item.VLR_CUSTOANT = pl.Custo;
    item.COD_NCM_PROD = pl.NCM;
    // An empty tax situation in the lookup does not erase the one the item already has.
    if (!pl.SituacaoTrib.isEmpty()) item.FLG_SITUACAO_TRIB = pl.SituacaoTrib;

    // The supplier's own unit and factor for this item win over the product's.
    const QString codigo = item.CODIGO_BARRAS.isEmpty() ? item.CODIGO_PROD_FORNECE : item.CODIGO_BARRAS;
    {
        Query q = m_dm.Conexao.consulta(
            QStringLiteral(
                "SELECT FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA FROM PROD_ENT_NFE WHERE CNPJ = ? AND "
                "COD_FABRICANTE = ?"),
            Valores{common::LimpaCNPJ(Fornecedor.CNPJ), data::CodigoFabricante(codigo)});
        if (q.next()) {
            // Unit and factor are replaced independently. With a product in CX by 12 and a link
            // holding only the factor 10, the item stays in CX and uses 10. After LimpaFator both
            // are NULL and the product's own values remain.
            if (!q.texto(0).isEmpty()) item.FLG_UNIDADE_COMPRA = q.texto(0);
            if (!q.nulo(QStringLiteral("VLR_FATOR_CONV_COMPRA")) && !q.texto(1).isEmpty())
                item.VLR_FATOR_CONV = q.real(1);
        }
    }

    if (item.QUANTIDADE > 0) {
        item.QTDE_LANCADA = QuantidadeLancada(item.QUANTIDADE, item.VLR_FATOR_CONV, item.FLG_UNIDADE_VENDA);
        // Ten boxes by 12 give 120 units, and a total of 240.00 then costs 2.00 each. The test
        // avoids a division by zero when a fraction of a "UN" was truncated to 0.
        if (item.QTDE_LANCADA > 0) item.VLR_CUSTO_UN = item.VLR_TOTAL / item.QTDE_LANCADA;
    }

    if (!item.CFOP.isEmpty())
        m_tipos->LocalizaCfop(item.CFOP, pl.CodCfop, pl.Bonificado);
    else
        // An item without CFOP is no bonus item: the flag must not come from the previous lookup.
        pl.Bonificado = false;

    // Copied only now because LocalizaCfop above fills CodCfop and Bonificado in the same record.
    item.COD_DEPART = pl.CodDepart;
    item.COD_SUB_DEPART = pl.CodSubDepart;
    item.COD_SECAO = pl.CodSecao;
    item.COD_GRUPO_FINANC = pl.GrupoFin;
    item.COD_CFOP = pl.CodCfop;
    item.COD_CST = pl.CodCST;
    item.CHK_BONIFICADO = pl.Bonificado;
    // True when the lookup has no NCM for the product, a value of blanks only included.
    item.GRAVA_NCM = pl.NCM.trimmed().isEmpty();
    item.COD_ESTOQUE = pl.Cod_Estoque;
}

// Looks for a posted model 55 entry with this supplier, number and series. When found, its code
// and application version go into cdsNota, so the call changes the header as well as answering;
// when not found, cdsNota is left untouched. A supplier code that is not a number is searched as
// 0.
bool DocumentoEntrada::VerificaNota(const QString& CodFornecedor, const QString& Documento,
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

// Posting starts allowed and is then only withdrawn, so the order is fixed: the initial values
// first, the two requirement checks last. A new invoice lacking a required order link ends with
// PodeGravar false; one already posted keeps PodeAtualizar true, since those checks do not touch
// it.
void DocumentoEntrada::AtualizaSituacaoNota() {
    Estado.PodeGravar = true;
    Estado.PodeAtualizar = false;
    if (VerificaNota(Fornecedor.CodForn, cdsNota.DOCUMENTO_NF, cdsNota.SERIE)) {
        Query q = m_dm.Conexao.consulta(
            QStringLiteral("SELECT DATA_ENTRADA, HORA, CHK_PEND_FIN, CHK_PEND_PCO FROM ENTRADA_ESTOQUE WHERE "
                           "COD_ENTRADA = ?"),
            Valores{cdsNota.COD_ENTRADA});
        // Brings in the stored date, time and pending flags, so that the header shows the entry as
        // it was posted.
        if (q.next()) CarregaDadosLancados(q);
        Estado.Lancamento = SituacaoLancamento::Lancada;
        Estado.PodeAtualizar = true;
        Estado.PodeGravar = false;
    } else {
        Estado.Lancamento = SituacaoLancamento::Pendente;
    }
    VerificaVinculoPedido();
    VerificaConferencia();
}

void DocumentoEntrada::VerificaVinculoPedido() {
    const QString& chave = cdsNota.CHAVE_ACESSO;
    // The automatic link is tried only when no link exists yet and the store's settings ask for
    // it; a success there counts like a link already recorded.
    if (orders::VerificaVinculoPedido(m_dm.Conexao, chave) ||
        (ConfigLoja.VinculoAutomatico && VinculaPedidoAutomatico())) {
        Estado.Vinculo = SituacaoVinculo::Vinculado;
        Estado.Bloqueio.FaltaVinculoPedido = false;
        return;
    }
    Estado.Vinculo = SituacaoVinculo::SemVinculo;
    // A missing link is always shown in Estado.Vinculo, but it blocks posting only when the store
    // requires one.
    Estado.Bloqueio.FaltaVinculoPedido = ConfigLoja.ExigeVinculo;
    if (ConfigLoja.ExigeVinculo) Estado.PodeGravar = false;
}

bool DocumentoEntrada::VinculaPedidoAutomatico() {
    return orders::VinculaPedidoAutomatico(m_dm.Conexao, cdsNota.PEDIDO, cdsNota.CHAVE_ACESSO);
}

// Follows the same pattern as the order link, without an automatic attempt: a missing check blocks
// posting only if the store demands it, and a check found does not give back a PodeGravar
// withdrawn earlier.
void DocumentoEntrada::VerificaConferencia() {
    if (orders::VerificaConferencia(m_dm.Conexao, cdsNota.CHAVE_ACESSO)) {
        Estado.Conferencia = SituacaoConferencia::Conferida;
        Estado.Bloqueio.FaltaConferencia = false;
        return;
    }
    Estado.Conferencia = SituacaoConferencia::NaoConferida;
    Estado.Bloqueio.FaltaConferencia = ConfigLoja.ExigeConferencia;
    if (ConfigLoja.ExigeConferencia) Estado.PodeGravar = false;
}

} // namespace tarvix::entry
