/*
 * Loads the product table into memory and searches it as the user types, then links the chosen
 * product to an item of an entry document. The typed text becomes either a sort order with a
 * cursor on the nearest row, or a filter of row indexes. Opening clears the text and may read the
 * table; after that the search moves the cursor, and linking takes the product under it. The
 * generation counter goes up whenever the list, the filter or the order changes, while a cursor
 * move alone leaves it as it is.
 */
#include "editors/consulta_produtos.h"

#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "data/leitor_linhas.h"
#include "editors/vinculo_produto.h"
#include "entry/documento_entrada.h"

#include <algorithm>

namespace tarvix::editors {

namespace {

// LeProdutos reads these columns by position, 0 to 15, so a column added or moved here must be
// changed there too. The break at the end lets SoAtivos be appended directly.
const QString SelecaoProdutos = QStringLiteral(
    "SELECT COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, FLG_UNIDADE_VENDA, FLG_UNIDADE_COMPRA, "
    "VLR_FATOR_CONV_COMPRA, VLR_PRECO, VLR_PRECO_PROMOCAO, DATA_PROM_INICIAL, DATA_PROM_FINAL, "
    "FLG_SITUACAO_TRIB, COD_ICMS, COD_DEPART, COD_GRUPO_FINANC \rFROM PRODUTO \r");
// No ORDER BY: the list sorts the products itself, and SQLite's sort of 200k rows went through temporary
// files for a third of the read.
const QString SoAtivos = QStringLiteral("WHERE CHK_ATIVO = 'T'");

bool TemCuringa(const QString& texto) {
    return texto.contains(QLatin1Char('%')) || texto.contains(QLatin1Char('_'));
}

} // namespace

// The callback receives the same vector that is still being filled, so it must copy whatever it
// wants to keep. The last rows come only with the return value: 5000 products give one partial
// call, at 4096.
std::vector<ProdutoConsulta>
LeProdutos(data::Database& conexao, bool inativos,
           const std::function<void(const std::vector<ProdutoConsulta>&)>& parcial) {
    std::vector<ProdutoConsulta> produtos;
    // Room for every product at once: growing the list step by step moved each row several times.
    produtos.reserve(
        size_t(std::max(0, conexao.escalar(QStringLiteral("SELECT COUNT(*) FROM PRODUTO")).toInt())));
    size_t proximaParte = 4096;
    data::Query q = conexao.consulta(SelecaoProdutos + (inativos ? QString() : SoAtivos));
    data::LeitorLinhas l(q);
    while (l.proxima()) {
        ProdutoConsulta p;
        p.COD_LOJA = l.inteiro(0);
        p.COD_PROD = l.inteiro(1);
        p.CODIGO_BARRAS = l.texto(2);
        p.DESCRICAO = l.texto(3);
        p.CHK_ATIVO = l.texto(4);
        p.FLG_UNIDADE_VENDA = l.texto(5);
        p.FLG_UNIDADE_COMPRA = l.texto(6);
        p.VLR_FATOR_CONV_COMPRA = l.real(7);
        p.VLR_PRECO = common::Currency::FromDouble(l.real(8));
        p.VLR_PRECO_PROMOCAO = common::Currency::FromDouble(l.real(9));
        p.DATA_PROM_INICIAL = l.dataHora(10);
        p.DATA_PROM_FINAL = l.dataHora(11);
        p.FLG_SITUACAO_TRIB = l.texto(12);
        p.COD_ICMS = l.inteiro(13);
        p.COD_DEPART = l.inteiro(14);
        p.COD_GRUPO_FINANC = l.inteiro(15);
        produtos.push_back(std::move(p));
        // Partial calls come at 4096, 32768, 262144 rows and so on, eight times further apart each
        // time.
        if (parcial && produtos.size() == proximaParte) {
            parcial(produtos);
            proximaParte *= 8;
        }
    }
    return produtos;
}

ConsultaProdutos::ConsultaProdutos(data::TDMDados& dm) : m_dm(dm) {}

// Keeps the address of the document, not a copy, so it must outlive its use here or be replaced by
// another opening. With le false nothing is read.
void ConsultaProdutos::AbreVinculo(entry::DocumentoEntrada& doc, int item, bool le) {
    m_abertura = ModoConsulta::Vinculo;
    m_doc = &doc;
    m_item = item;
    DefineTexto({});
    if (le) Ativa();
}

void ConsultaProdutos::AbreNavegacao(bool le) {
    m_abertura = ModoConsulta::Navegacao;
    m_doc = nullptr;
    m_item = -1;
    DefineTexto({});
    if (le) Ativa();
}

// Empty outside multi-company use, so there PrecisaLer depends only on whether a list was already
// loaded.
QString ConsultaProdutos::LojaConectada() const {
    const common::TConfigSistema& cfg = m_dm.ConfigSistema;
    return cfg.MultiEmpresa && cfg.Empresas ? cfg.Empresas->CNPJConectado : QString();
}

bool ConsultaProdutos::PrecisaLer() const {
    return !m_carregada || m_cnpjConsulta != LojaConectada();
}

void ConsultaProdutos::Ativa() {
    if (PrecisaLer()) AtualizaConsulta();
}

void ConsultaProdutos::AtualizaConsulta() {
    DefineProdutos(LeProdutos(m_dm.Conexao, m_inativos));
    MarcaLida(LojaConectada());
}

void ConsultaProdutos::MarcaLida(const QString& loja) {
    m_cnpjConsulta = loja;
    m_carregada = true;
}

// Takes a list built by the caller. With completa false the read mark stays as it was, so a
// partial first list does not stop Ativa from reading. The old filter goes before Pesquisa runs,
// because its indexes belong to the replaced list and could be used for narrowing.
void ConsultaProdutos::DefineLista(ListaProdutos lista, bool completa, const QString& loja) {
    m_lista = std::move(lista);
    m_filtrada = false;
    m_filtro.clear();
    m_textoFiltro.clear();
    ++m_geracao;
    if (completa) MarcaLida(loja);
    Pesquisa();
}

void ConsultaProdutos::DefineProdutos(std::vector<ProdutoConsulta> produtos) {
    m_lista.Define(std::move(produtos));
    m_filtrada = false;
    m_filtro.clear();
    m_textoFiltro.clear();
    m_atual = m_lista.Quantidade() > 0 ? 0 : -1;
    ++m_geracao;
}

void ConsultaProdutos::RecarregaProdutos() {
    AtualizaConsulta();
    Pesquisa();
}

void ConsultaProdutos::MostraInativos(bool mostra) {
    m_inativos = mostra;
    AtualizaConsulta();
}

void ConsultaProdutos::AlternaModo() {
    DefineModo(m_modo == ModoPesquisa::Inicio ? ModoPesquisa::QualquerParte : ModoPesquisa::Inicio);
}

void ConsultaProdutos::DefineModo(ModoPesquisa modo) {
    m_modo = modo;
    Pesquisa();
}

void ConsultaProdutos::DefineTexto(const QString& texto) {
    m_texto = texto;
    Pesquisa();
}

// Leaves the cursor alone; Pesquisa sets it right after each call.
void ConsultaProdutos::TiraFiltro() {
    m_filtrada = false;
    m_filtro.clear();
    m_textoFiltro.clear();
    ++m_geracao;
}

// In the start mode, "123" goes by product code, "7891000" (seven digits) by barcode and "12a" by
// description. The any-part mode filters instead and stays in description order even for digits.
void ConsultaProdutos::Pesquisa() {
    // Digits only: up to six are a product code, more a barcode.
    const QString digitos = common::SoNumeros(m_texto);
    const bool numerico = m_texto == digitos && !digitos.trimmed().isEmpty();
    OrdemProdutos ordem = OrdemProdutos::Descricao;
    if (numerico) ordem = m_texto.size() > 6 ? OrdemProdutos::Codigo_Barras : OrdemProdutos::Cod_Prod;

    if (m_modo == ModoPesquisa::QualquerParte) {
        if (m_ordem != OrdemProdutos::Descricao) {
            m_ordem = OrdemProdutos::Descricao;
            ++m_geracao;
        }
        if (m_texto.isEmpty()) {
            if (m_filtrada) TiraFiltro();
            m_atual = m_lista.Quantidade() > 0 ? 0 : -1;
            return;
        }
        // Typing on narrows the last result instead of searching every product again.
        const QString dobrado = ListaProdutos::Dobra(m_texto);
        // Going from "ARR" to "ARROZ" searches only the rows already found; deleting back to "ARR"
        // searches the whole list again. A wildcard in either text also forces the full search.
        const bool estreita = m_filtrada && !TemCuringa(dobrado) && !TemCuringa(m_textoFiltro) &&
                              dobrado.contains(m_textoFiltro);
        m_filtro = m_lista.Filtra(m_texto, estreita ? &m_filtro : nullptr);
        m_textoFiltro = dobrado;
        m_filtrada = true;
        m_atual = m_filtro.empty() ? -1 : 0;
        ++m_geracao;
        return;
    }

    // A filter left by the other mode goes: every product is visible again.
    if (m_filtrada) TiraFiltro();
    if (ordem != m_ordem) {
        m_ordem = ordem;
        ++m_geracao;
    }
    m_atual = m_lista.Proximo(m_ordem, m_texto);
}

// The values are indexes into Produtos(), while m_atual is a position within this view. The span
// points at member storage, so take it again after a search or a new list.
std::span<const int> ConsultaProdutos::Visiveis() const {
    const std::vector<int>& v = m_filtrada ? m_filtro : m_lista.Ordem(m_ordem);
    return {v.data(), v.size()};
}

const ProdutoConsulta* ConsultaProdutos::ProdutoAtual() const {
    const std::span<const int> v = Visiveis();
    if (m_atual < 0 || m_atual >= int(v.size())) return nullptr;
    return &m_lista.Produtos()[size_t(v[size_t(m_atual)])];
}

// The empty list returns early because clamp needs its upper bound not below the lower. With 10
// rows, moving 5 from position 8 stops at 9.
void ConsultaProdutos::Move(int linhas) {
    const int n = int(Visiveis().size());
    if (n == 0) return;
    m_atual = std::clamp(m_atual + linhas, 0, n - 1);
}

void ConsultaProdutos::DefineAtual(int posicao) {
    if (posicao >= 0 && posicao < int(Visiveis().size())) m_atual = posicao;
}

// Codes are compared as text, so "12" resting on product 123 links nothing, and neither does "012"
// on product 12. In description order the current row is taken as it is.
bool ConsultaProdutos::EnterPesquisa() {
    const ProdutoConsulta* p = ProdutoAtual();
    if (!p) return false;
    // The nearest code is not the code typed: Enter links only the exact one.
    if (m_ordem == OrdemProdutos::Cod_Prod && m_texto != QString::number(p->COD_PROD)) return false;
    if (m_ordem == OrdemProdutos::Codigo_Barras && m_texto != p->CODIGO_BARRAS) return false;
    return Vincular();
}

// Returns true only once the link is made: navigation mode, no current product, an item index
// outside the document or a refused question all return false with the item unchanged.
bool ConsultaProdutos::Vincular() {
    if (m_abertura != ModoConsulta::Vinculo || !m_doc) return false;
    const ProdutoConsulta* p = ProdutoAtual();
    if (!p || m_item < 0 || m_item >= int(m_doc->cdsItensEnt.size())) return false;
    entry::ItemEntrada& item = m_doc->cdsItensEnt[size_t(m_item)];
    if (!m_doc->Interacao().Pergunta(common::IdPergunta::VincularProduto,
                                     QStringLiteral("Vincular o produto \r") + item.DESCRICAO_NOTA +
                                         QStringLiteral("\rAo produto \r") + p->DESCRICAO,
                                     QStringLiteral("Vincular produto")))
        return false;
    VinculaItem(*m_doc, m_item, p->COD_PROD);
    return true;
}

} // namespace tarvix::editors
