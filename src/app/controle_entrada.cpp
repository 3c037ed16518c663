/*
 * Runs the entry window for one invoice: loading it, showing its header data and items, and
 * posting or updating it. The load methods lead to CarregaDocumento, which fills the
 * DocumentoEntrada that the item model reads directly, with a filter model on top. Commands that
 * write first call ConectaLojaDaNota, since the data module is shared, and then report through
 * signals. Each aguarde signal is matched by an aguardeFim, also when an exception passes through.
 * Item numbers here are rows of the unfiltered model.
 */
#include "app/controle_entrada.h"

#include "app/sessao.h"
#include "app/sessao_entrada.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "data/multi_empresa.h"
#include "editors/escolha_cfop.h"
#include "entry/documento_entrada.h"
#include "nfe/nfe_model.h"

#include <optional>
#include <type_traits>

namespace tarvix::app {

using entry::DocumentoEntrada;

namespace {

// The gauge is repainted at most this often: a 1,000-item invoice must not spend its time painting.
constexpr qint64 IntervaloProgressoMs = 40;

QString Data(const QDate& d) {
    return d.isValid() ? common::FormatDate(QStringLiteral("dd/mm/yyyy"), d) : QString();
}
QString Moeda(double v) {
    return common::FormataMoeda(v);
}
// An absent value gives blank text, so it can be told from a real zero. The choice is made at
// compile time because a QString has no conversion to double for the other branch.
template <typename T> QString Opcional(const std::optional<T>& v) {
    if (!v) return {};
    if constexpr (std::is_same_v<T, QString>)
        return *v;
    else
        return common::FloatToStr(double(*v));
}
QString Cnpj(const QString& cnpj) {
    return cnpj.isEmpty() ? cnpj : common::FormataCNPJCPF(cnpj);
}

} // namespace

ControleEntrada::ControleEntrada(Sessao& sessao, QObject* pai)
    : QObject(pai), m_sessao(sessao),
      m_doc(std::make_unique<DocumentoEntrada>(*sessao.dm, sessao.Interacao())) {
    // The model works on the document's own item vector, so m_doc has to exist before it and its
    // items may change only under the model's reload or change calls.
    m_itens = new ModeloItensEntrada(m_doc->cdsItensEnt, this);
    m_filtro = new FiltroItensSemProduto(this);
    m_filtro->setSourceModel(m_itens);
    m_doc->Progresso = [this](int feitos, int total) { Progresso(feitos, total); };
}

ControleEntrada::~ControleEntrada() = default;

void ControleEntrada::Progresso(int feitos, int total) {
    // The first and last steps always pass, and so does the first call after invalidate(). With
    // 1000 items, step 10 arriving 15 ms after the last repaint is dropped, while step 1000 is
    // emitted however soon it comes, so the gauge ends full.
    if (feitos > 0 && feitos < total && m_ultimoProgresso.isValid() &&
        m_ultimoProgresso.elapsed() < IntervaloProgressoMs)
        return;
    m_ultimoProgresso.start();
    emit progresso(feitos, total);
}

bool ControleEntrada::Carrega(const QString& arquivoOuChave) {
    return Carrega([&](nfe::TNFe& nota) { return CarregaNota(m_sessao, arquivoOuChave, nota); });
}

bool ControleEntrada::CarregaXml(const QString& textoXml) {
    // XML given as text has no file behind it, so the reader returns an empty name.
    return Carrega([&](nfe::TNFe& nota) {
        m_sessao.dm->CarregaTextXML(textoXml, nota);
        return QString();
    });
}

// Takes a model that has already been read, so it repeats the opening steps of Carrega without the
// reading step.
bool ControleEntrada::CarregaModelo(const nfe::TNFe& nota) {
    DefineFiltroSemProduto(false);
    m_ultimoProgresso.invalidate();
    emit aguarde(QStringLiteral("Aguarde, carregando nota ..."));
    return CarregaDocumento(nota, {});
}

bool ControleEntrada::Carrega(const std::function<QString(nfe::TNFe&)>& le) {
    // The filter goes first so the new invoice opens with all its items visible, and the stopped
    // timer lets the first progress step through at once.
    DefineFiltroSemProduto(false);
    m_ultimoProgresso.invalidate();
    emit aguarde(QStringLiteral("Aguarde, carregando nota ..."));
    nfe::TNFe nota;
    QString arquivo;
    // A reading failure must close the wait box here, because CarregaDocumento, which closes it
    // otherwise, is never reached.
    try {
        arquivo = le(nota);
    } catch (...) {
        emit aguardeFim();
        throw;
    }
    return CarregaDocumento(nota, arquivo);
}

// Returns false when GravaXml declines the invoice, and lets exceptions through. The inner try
// ends the model's reload and the outer one closes the wait box, so both are undone whatever step
// fails inside GravaXml.
bool ControleEntrada::CarregaDocumento(const nfe::TNFe& nota, const QString& arquivo) {
    bool ok = false;
    try {
        // GravaXml refills the vector behind the item model, so the reload must be open before it
        // and ended on both the normal and the failing path.
        m_itens->IniciaRecarga();
        m_reforma = nota.Reforma;
        m_temReforma = nota.ReformaInformada();
        // One entry per product, in the invoice's order, including products whose reform data is
        // empty; skipping one would shift those after it.
        std::vector<nfe::TReformaItem> reformaItens;
        for (const nfe::TProduto& p : nota.Produtos)
            reformaItens.push_back(p.Reforma);
        m_itens->DefineReforma(std::move(reformaItens));
        try {
            ok = m_doc->GravaXml(nota, arquivo);
        } catch (...) {
            // A failed load may leave the document half filled. Clearing the flag makes the
            // commands below return at once instead of working on it.
            m_carregada = false;
            m_itens->TerminaRecarga();
            throw;
        }
        m_itens->TerminaRecarga();
    } catch (...) {
        emit aguardeFim();
        throw;
    }
    emit aguardeFim();
    // A store check leaves the window as it was and closes it.
    if (!ok) {
        emit fechaJanela();
        return false;
    }
    m_textoXml = nota.TextoXml; // a model read from a file or a text carries it
    // The flag and the current item are set before the signals, since slots read them through this
    // object. Item 0 is chosen without checking that there are items; ItemTemProduto does its own
    // range check.
    m_carregada = true;
    m_itemAtual = 0;
    emit documentoCarregado();
    emit estadoAlterado();
    return true;
}

const entry::EstadoEntrada& ControleEntrada::Estado() const {
    return m_doc->Estado;
}

entry::LegendasEntrada ControleEntrada::Legendas() const {
    return entry::Legendas(m_doc->Estado);
}

QStringList ControleEntrada::MotivosSemGravacao() const {
    const entry::EstadoEntrada& e = m_doc->Estado;
    // Nothing is explained when there is no invoice, when it can be saved or when it is already
    // posted. After that a refusal takes precedence: its heading is followed by the findings of
    // level Recusa, and the other blocking reasons are left out.
    if (!m_carregada || e.PodeGravar || e.Lancamento == entry::SituacaoLancamento::Lancada) return {};
    if (e.Confianca.recusada()) {
        QStringList r{QStringLiteral("Nota recusada na conferência: não pode ser lançada.")};
        return r << e.Confianca.motivos(nfe::NivelAchado::Recusa);
    }
    return entry::MotivosBloqueio(e.Bloqueio);
}

bool ControleEntrada::MultiLoja() const {
    return m_sessao.Config().MultiEmpresa;
}

QString ControleEntrada::Titulo() const {
    const QString titulo = QStringLiteral("Tarvix NFE");
    const QString loja = Legendas().Loja;
    // The store's name is added only in multi-store mode, with an invoice loaded and a name that
    // is not empty.
    return MultiLoja() && m_carregada && !loja.isEmpty() ? titulo + QStringLiteral(" - ") + loja : titulo;
}

int ControleEntrada::CodigoEntrada() const {
    return m_carregada ? m_doc->cdsNota.COD_ENTRADA : 0;
}

QString ControleEntrada::LegendaEntrada() const {
    const int codigo = CodigoEntrada();
    return codigo > 0 ? QStringLiteral("Entrada %1").arg(codigo) : QString();
}

QList<GrupoEntrada> ControleEntrada::Grupos(PaginaDados pagina) const {
    const entry::NotaEntrada& n = m_doc->cdsNota;
    const bool c = m_carregada;
    // Before an invoice is loaded the amounts are zero in the record; this helper leaves them
    // blank instead of showing a formatted zero.
    auto moeda = [c](double v) { return c ? Moeda(v) : QString(); };
    switch (pagina) {
    case PaginaDados::NotaFiscal: {
        const entry::CaixasFornecedor& f = m_doc->Fornecedor;
        return {
            {QStringLiteral("Nota Fiscal"),
             {{QStringLiteral("Chave de Acesso"), n.CHAVE_ACESSO, 44},
              {QStringLiteral("Número"), n.DOCUMENTO_NF, 10},
              {QStringLiteral("Série"), n.SERIE, 4},
              {QStringLiteral("Modelo"), c ? n.MODELO : QString(), 4},
              {QStringLiteral("Emissão"), Data(n.DATA_EMIS), 10},
              {QStringLiteral("Código da Entrada"),
               n.COD_ENTRADA > 0 ? QString::number(n.COD_ENTRADA) : QString(), 8},
              {QStringLiteral("Pedido"), n.PEDIDO, 10},
              {QStringLiteral("Valor Total"), moeda(n.VLR_TOTAL)},
              {QStringLiteral("Valor dos Produtos"), moeda(n.VLR_MERCADORIA)},
              {QStringLiteral("Desconto"), moeda(n.VLR_DESCONTO)},
              {QStringLiteral("Frete"), moeda(n.VLR_FRETE)},
              {QStringLiteral("Seguro"), moeda(n.VLR_SEGURO)},
              {QStringLiteral("Outras Despesas"), moeda(n.VLR_OUTRAS_DESP)},
              {QStringLiteral("Bonificação"), n.VLR_BONIFICACAO ? Moeda(*n.VLR_BONIFICACAO) : QString()}}},
            {QStringLiteral("Fornecedor "),
             {{QStringLiteral("Código"), f.CodForn, 8},
              {QStringLiteral("Razão Social"), f.Razao, 40},
              {QStringLiteral("CNPJ"), Cnpj(f.CNPJ), 18},
              {QStringLiteral("IE"), f.IE, 14},
              {QStringLiteral("UF"), f.UF, 3},
              {QStringLiteral("Nome Fantasia"), f.Fantasia, 30},
              {QStringLiteral("Endereço"), f.Endereco, 40},
              {QStringLiteral("Município"), f.Municipio, 24}}},
        };
    }
    case PaginaDados::Tributacao:
        return {
            {QStringLiteral("ICMS"),
             {{QStringLiteral("Base de Cálculo ICMS"), moeda(n.VLR_BASE_ICMS)},
              {QStringLiteral("Valor do ICMS"), moeda(n.VLR_ICMS)},
              {QStringLiteral("Base de Cálculo ICMS ST"), moeda(n.VLR_BASE_SUB)},
              {QStringLiteral("Valor do ICMS ST"), moeda(n.VLR_ICMS_SUB)},
              {QStringLiteral("ICMS Desonerado"), moeda(n.VLR_ICMS_DESON)}}},
            {QStringLiteral("Outros Tributos"),
             {{QStringLiteral("Valor do IPI"), moeda(n.VLR_IPI)},
              {QStringLiteral("Valor do PIS"), moeda(n.VLR_PIS)},
              {QStringLiteral("Valor da COFINS"), moeda(n.VLR_COFINS)},
              {QStringLiteral("Valor do FCP"), moeda(n.VLR_FCP)},
              {QStringLiteral("Valor do FCP ST"), moeda(n.VLR_FCP_ST)},
              {QStringLiteral("FCP ST Retido"), moeda(n.VLR_FCP_ST_RET)}}},
            GrupoReforma(c),
        };
    case PaginaDados::Transportadora: {
        const entry::CaixasTransportadora& t = m_doc->Transportadora;
        const entry::CaixasDestinatario& d = m_doc->Destinatario;
        return {
            {QStringLiteral("Transportadora"),
             {{QStringLiteral("CNPJ"), Cnpj(t.CNPJ), 18},
              {QStringLiteral("Razão Social"), t.Razao, 40},
              {QStringLiteral("IE"), t.IE, 14},
              {QStringLiteral("Endereço"), t.Logradouro, 40},
              {QStringLiteral("Município"), t.Municipio, 24},
              {QStringLiteral("UF"), t.UF, 3},
              {QStringLiteral("Placa"), Opcional(n.PLACA_NFE), 8},
              {QStringLiteral("UF Veículo"), Opcional(n.UF_VEICULO_NFE), 3},
              {QStringLiteral("Espécie"), Opcional(n.UNIDADE_VOLUME_NFE), 8},
              {QStringLiteral("Volumes"), Opcional(n.QTDE_VOLUME_NFE), 8},
              {QStringLiteral("Peso Líquido"), Opcional(n.PESO_LIQUIDO_NFE), 10},
              {QStringLiteral("Peso Bruto"), Opcional(n.PESO_BRUTO_NFE), 10}}},
            {QStringLiteral("Destinatário"),
             {{QStringLiteral("CNPJ"), Cnpj(d.CNPJ), 18},
              {QStringLiteral("Razão Social"), d.Razao, 40},
              {QStringLiteral("IE"), d.IE, 14},
              {QStringLiteral("Endereço"), d.Logradouro, 40},
              {QStringLiteral("Número"), d.Numero, 6},
              {QStringLiteral("Bairro"), d.Bairro, 20},
              {QStringLiteral("Município"), d.Municipio, 24},
              {QStringLiteral("CEP"), d.CEP, 9},
              {QStringLiteral("UF"), d.UF, 3},
              {QStringLiteral("Telefone"),
               d.Telefone.isEmpty() ? d.Telefone : common::FormataTelefone(d.Telefone), 14}}},
        };
    }
    }
    return {};
}

GrupoEntrada ControleEntrada::GrupoReforma(bool carregada) const {
    // Shown only: in 2026 they are test rates and never part of the cost.
    const nfe::TReformaNFe& r = m_reforma;
    const nfe::TTotalIBSCBS& t = r.TotalIBSCBS;
    // An amount appears only if the invoice brought it. The zeros from value_or merely fill the
    // argument: when the value is absent the flag is false and the cell stays blank.
    auto moeda = [&](bool tem, double v) { return carregada && tem ? Moeda(v) : QString(); };
    return {QStringLiteral("IBS / CBS / IS"),
            {{QStringLiteral("Base de Cálculo IBS/CBS"), moeda(t.Informado, t.ValorBC)},
             {QStringLiteral("IBS Estadual"), moeda(t.Informado, t.IBSUF.Valor)},
             {QStringLiteral("IBS Municipal"), moeda(t.Informado, t.IBSMun.Valor)},
             {QStringLiteral("Valor do IBS"), moeda(t.Informado, t.ValorIBS)},
             {QStringLiteral("Valor da CBS"), moeda(t.Informado, t.CBS.Valor)},
             {QStringLiteral("Valor do IS"), moeda(r.ValorIS.has_value(), r.ValorIS.value_or(0))},
             {QStringLiteral("Total com IBS/CBS/IS"),
              moeda(r.ValorNFTot.has_value(), r.ValorNFTot.value_or(0))}}};
}

bool ControleEntrada::Lancada() const {
    return m_carregada && m_doc->Estado.Lancamento == entry::SituacaoLancamento::Lancada;
}

QDate ControleEntrada::DataEntrada() const {
    // A posted entry shows the date it was posted with, which an update keeps.
    return Lancada() ? m_doc->cdsNota.DATA_ENTRADA : m_doc->edDataEntrada;
}

void ControleEntrada::DefineDataEntrada(const QDate& data) {
    // Invalid dates are ignored, and so is any change to a posted entry, whose date is fixed.
    if (!data.isValid() || Lancada()) return;
    m_doc->edDataEntrada = data;
    // The record follows the chosen date only while it has no entry code. With COD_ENTRADA 0 both
    // dates change; with code 57 on an entry not yet posted, only edDataEntrada does.
    if (m_carregada && m_doc->cdsNota.COD_ENTRADA == 0) m_doc->cdsNota.DATA_ENTRADA = data;
}

bool ControleEntrada::FiltroSemProduto() const {
    return m_filtro->Ativo();
}

void ControleEntrada::DefineFiltroSemProduto(bool ativo) {
    // Setting the state it already has does nothing, so filtroAlterado is emitted only on a real
    // change and a connected control cannot loop.
    if (ativo == m_filtro->Ativo()) return;
    m_filtro->DefineAtivo(ativo);
    emit filtroAlterado(ativo);
}

int ControleEntrada::LinhaItem(const QModelIndex& visivel) const {
    if (!visivel.isValid()) return -1;
    // Accepts an index of either model: one from the item model is already a real row, any other
    // is taken as the filter's and mapped back. With items 0 and 2 hidden, visible row 1 is item
    // 3.
    if (visivel.model() == m_itens) return visivel.row();
    return m_filtro->mapToSource(visivel).row();
}

QModelIndex ControleEntrada::IndiceVisivel(int linha) const {
    // The result is an invalid index when the filter hides that item, so callers must check it.
    return m_filtro->mapFromSource(m_itens->index(linha));
}

int ControleEntrada::ItemAtual() const {
    return m_itemAtual;
}

void ControleEntrada::DefineItemAtual(int linha) {
    // A row out of range is ignored and the earlier choice stays.
    if (linha >= 0 && linha < m_itens->rowCount()) m_itemAtual = linha;
}

bool ControleEntrada::ItemTemProduto(int linha) const {
    return linha >= 0 && linha < m_itens->rowCount() && m_itens->Item(linha).COD_PROD != 0;
}

QStringList ControleEntrada::ListaCfop() const {
    return m_doc->ListaCfop;
}

// Common ending of the commands. A negative itemPendente means that no item needs attention;
// otherwise that item becomes current before mostraItem is sent. The request to close goes last,
// after the window has been told of the new state.
void ControleEntrada::AposComando(int itemPendente, bool fecha) {
    m_itens->ItensAlterados();
    if (itemPendente >= 0) {
        m_itemAtual = itemPendente;
        emit mostraItem(itemPendente);
    }
    emit estadoAlterado();
    if (fecha) emit fechaJanela();
}

void ControleEntrada::ConectaLojaDaNota() {
    // Does nothing without an invoice or with a single store. Otherwise it raises an error if the
    // store is not found, so callers stop before writing to another store's database.
    if (!m_carregada || !MultiLoja()) return;
    // The data module is the program's: another window may have moved it to another store meanwhile.
    const auto loja = m_sessao.dm->RetornaEmpresa(0, m_doc->Estado.Loja.NomeBanco, QString());
    if (!loja)
        throw common::Erro(QStringLiteral("Não foi possível conectar no banco: ") +
                           m_doc->Estado.Loja.NomeBanco);
    m_sessao.dm->ConectaBanco(*loja);
}

void ControleEntrada::GravarNFe() {
    if (!m_carregada) return;
    // Comes before the wait box opens, so a connection error leaves no box to close.
    ConectaLojaDaNota();
    // Posting walks every item: the filter goes.
    DefineFiltroSemProduto(false);
    m_ultimoProgresso.invalidate();
    emit aguarde(QStringLiteral("Aguarde, gravando nota ..."));
    entry::ResultadoLancamento r;
    try {
        r = m_doc->btnGravaNotaClick();
    } catch (...) {
        // The failure's box must not leave the wait box over the window.
        emit aguardeFim();
        throw;
    }
    emit aguardeFim();
    if (r.lancada()) emit mostraPrimeiraPagina();
    AposComando(r.itemPendente, r.fechaJanela);
    // Thrown only after the window has been brought up to date. An error that was already shown is
    // not raised again, which avoids telling the user twice.
    if (r.situacao == entry::ResultadoLancamento::Situacao::Erro && !r.erroExibido)
        throw common::Erro(r.erro);
}

void ControleEntrada::AtualizarNFe() {
    if (!m_carregada) return;
    ConectaLojaDaNota();
    m_ultimoProgresso.invalidate();
    emit aguarde(QStringLiteral("Aguarde, gravando nota ..."));
    entry::ResultadoAtualizacao r;
    try {
        r = m_doc->btAtualizaNotaClick();
    } catch (...) {
        emit aguardeFim();
        // Unlike GravarNFe, a failure here still redraws the items and the state before it goes
        // on, so the window shows the document as the attempt left it.
        AposComando();
        throw;
    }
    emit aguardeFim();
    if (r.atualizada()) emit mostraPrimeiraPagina();
    AposComando(r.itemPendente);
}

void ControleEntrada::EscolheCfopItem(int linha, int indice) {
    // The row is that of the unfiltered model; a filtered row must go through LinhaItem first.
    if (!m_carregada || linha < 0 || linha >= m_itens->rowCount()) return;
    ConectaLojaDaNota();
    editors::EscolhaCfop(*m_doc).EscolheCfopItem(linha, indice);
    ItemAlterado(linha);
}

void ControleEntrada::AtualizaSituacao() {
    if (!m_carregada) return;
    ConectaLojaDaNota();
    m_doc->AtualizaSituacaoNota();
    emit estadoAlterado();
}

void ControleEntrada::ItemAlterado(int linha) {
    // An item may gain or lose its product (a link, or a type that puts the supplier link first).
    m_doc->ContaItensSemProduto();
    // The count above is renewed before estadoAlterado, whose slots read it from the state. Only
    // this row is redrawn, while ItensAlterados covers changes that may touch the whole list.
    m_itens->ItemAlterado(linha);
    emit estadoAlterado();
}

void ControleEntrada::ItensAlterados() {
    m_doc->ContaItensSemProduto();
    m_itens->ItensAlterados();
    emit estadoAlterado();
}

QString ControleEntrada::PastaXml() const {
    return m_sessao.Config().PastaXML;
}

ParametrosVinculoPedido ControleEntrada::ParametrosPedido() const {
    const entry::NotaEntrada& n = m_doc->cdsNota;
    // The order search covers 30 days on each side of the issue date: an invoice of 31 May gives 1
    // May to 30 June. The last value says whether the invoice is already linked.
    return {m_doc->Estado.Loja.NomeBanco, n.DATA_EMIS.addDays(-30), n.DATA_EMIS.addDays(30), n.CHAVE_ACESSO,
            m_doc->Estado.Vinculo == entry::SituacaoVinculo::Vinculado};
}

bool ControleEntrada::RecarregaNotasAoFechar() const {
    // Both must hold: the document asks for the list to be read again and the running setting
    // allows it.
    return m_doc->bRecarregaNotas && m_sessao.Config().RecarregaNotas;
}

} // namespace tarvix::app
