#pragma once

#include "common/interacao.h"
#include "data/loja.h"
#include "entry/estado_entrada.h"
#include "entry/nota_entrada.h"
#include "entry/valoracao.h"
#include "stock/tipos_movimento.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tarvix::data {
class TDMDados;
class TBancoEmpresa;
class Database;
class Query;
} // namespace tarvix::data
namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::entry {

// What the entry window shows of the parties of the document.
struct CaixasFornecedor {
    QString CodForn; // EdtCodForn
    QString Razao;
    QString CNPJ; // edtCnpjForn, as written in the document
    QString IE;
    QString UF; // EdtUfForn
    QString Fantasia;
    QString Endereco;
    QString Municipio;
    bool NomesEditaveis = false; // the name boxes open for editing after a failed registration
};

struct CaixasDestinatario {
    QString CNPJ;
    QString Razao;
    QString IE;
    QString Logradouro;
    QString Numero;
    QString Bairro;
    QString Municipio;
    QString CEP;
    QString UF;
    QString Telefone;
};

struct CaixasTransportadora {
    QString CNPJ;
    QString Razao;
    QString IE;
    QString Logradouro;
    QString Municipio;
    QString UF;
};

// What the item check found, in the order the items are tested.
enum class PendenciaItens {
    Nenhuma,             // every item is complete
    SemProduto,          // no own product
    SemCfop,             // no entry CFOP
    SemTipo,             // no movement type
    FracionadoEmUnidade, // a product sold by the unit with a fractional stock quantity
    QuantidadeZero,      // no stock quantity
};

// Outcome of "Gravar NFe".
struct ResultadoLancamento {
    enum class Situacao {
        Lancada,  // posted: COD_ENTRADA holds the new code
        Recusada, // a check stopped it (the messages say why); nothing written
        Erro      // a database error: everything undone; `erro` holds the text for the error display
    };
    Situacao situacao = Situacao::Recusada;
    int COD_ENTRADA = 0;
    PendenciaItens pendencia = PendenciaItens::Nenhuma; // VerificaItens when it refused
    int itemPendente = -1;                              // the item it stopped at; the window shows it
    BloqueioGravacao bloqueio;                          // the store's requirements that refused it
    QString erro;
    bool erroExibido = false; // the messages carry `erro` already (structure and header errors)
    bool fechaJanela = false; // a structure or header error: the document is not to be used again
    bool lancada() const { return situacao == Situacao::Lancada; }
};

// Outcome of "Atualizar NFe".
struct ResultadoAtualizacao {
    bool cabecalhoGravado = false;                      // the posted entry's header was rewritten
    PendenciaItens pendencia = PendenciaItens::Nenhuma; // VerificaItens when it refused
    int itemPendente = -1;                              // the item it stopped at; the window shows it
    bool atualizada() const { return cabecalhoGravado; }
};

// The item check of posting and updating: what the first incomplete item lacks; `indice` receives that
// item's position.
PendenciaItens VerificaItens(const ItensEntrada& itens, int* indice = nullptr);
QString MensagemVerificaItens(PendenciaItens pendencia);

// "22021000" -> "2202.10.00" (digits only, at least eight).
QString FormataNCM(const QString& ncm);

// The stock quantity of `quantidade` purchase units of `fator` sales units each: whole units for a product
// sold by the unit ("UN", rounded to cents first so that 0.29 x 100 stays 29), the quantity itself for a
// factor of 0 or less.
double QuantidadeLancada(double quantidade, double fator, const QString& unidadeVenda);

// Rounding of the accounting row's values: the platform's round to two digits, ties to even.
double ArredondaContabil(double valor);

// The ERP's text-literal routine drops quotes and commas and writes a blank for an empty text; values that
// go bound keep that shape so that the rows stay as the ERP expects them.
QString ComoLiteralErp(const QString& texto);

// The goods-entry document being prepared from one invoice: its rows, its parties, the state the entry
// window shows, and the routines on them, one file per group: carga_nota.cpp (loading and the status
// refresh), lancamento.cpp (checks and posting), atualizacao.cpp (updating a posted entry), fornecedor.cpp
// (the supplier's registration and copy), arquivo_xml.cpp (filing the XML and its text copy). It works on
// the data module's store connection. Messages go through ExibeMensagem: a box through the Interacao while
// bShowMessage is on, otherwise a line of MessageLog.
class DocumentoEntrada {
public:
    DocumentoEntrada(data::TDMDados& dm, common::Interacao& interacao);
    ~DocumentoEntrada();
    DocumentoEntrada(const DocumentoEntrada&) = delete;
    DocumentoEntrada& operator=(const DocumentoEntrada&) = delete;

    // -- The datasets and the window's state
    NotaEntrada cdsNota;
    ItensEntrada cdsItensEnt;
    stock::MovementTypes& Tipos() { return *m_tipos; } // TiposMovEntrada and cdsCstCfop
    QStringList ListaCfop;                             // the item CFOP pick list

    EstadoEntrada Estado;              // what the window shows; Legendas(Estado) gives its captions
    data::ConfiguracaoLoja ConfigLoja; // of the store the entry goes to, read again at each load
    QString ArquivoEncontrado; // the XML file the document was read from; empty when from the NF-e database
    QString XmlConferido;      // the XML text the trust check verified: what is posted and filed

    QString CNPJ_EMPRESA_NOTA;
    QString sCodMunicipioEmit;
    QString SEan;
    bool bRecarregaNotas = false;
    bool bShowMessage = true;
    QStringList MessageLog;

    double TotalBonificado = 0;
    double ValorTotalItens = 0;
    double ValorDiferencaNota = 0;
    int CodFornecedorAtual = 0; // the current supplier code

    CaixasFornecedor Fornecedor;
    CaixasDestinatario Destinatario;
    CaixasTransportadora Transportadora;
    QDate edDataEntrada; // today by the session's clock
    // The wait panel's gauge: items done of the total, while loading, posting or updating.
    std::function<void(int feitos, int total)> Progresso;

    // -- Loading (returns false when a store check refused the document: the window closes). The trust
    // check of Nfe.TextoXml (the XML as read) runs first; a refused document is shown without being posted
    // (Estado.Confianca).
    bool GravaXml(const nfe::TNFe& Nfe, const QString& arquivo = {});
    // Copies ProdutoLocalizado into the item and derives unit, factor, quantity and codes; also run by the
    // item editors after they change an item.
    void AtualizaDadosProduto(ItemEntrada& item);
    // Counts the items without own product into Estado.QtdeItensSemVinculo, after anything that may link
    // or unlink one.
    void ContaItensSemProduto();
    bool VerificaNota(const QString& CodFornecedor, const QString& Documento, const QString& Serie);
    void AtualizaSituacaoNota();
    void VerificaVinculoPedido();
    bool VinculaPedidoAutomatico();
    void VerificaConferencia();
    void ExibeMensagem(const QString& texto);

    // -- Suppliers
    int GravaFornecedor(const nfe::TNFe& Fornecedor);
    void SincronizaForn(const nfe::TNFe& Nfe);

    // -- Posting ("Gravar NFe") and updating ("Atualizar NFe")
    ResultadoLancamento btnGravaNotaClick();
    // Asks, checks and rewrites the fiscal data of the posted entry.
    ResultadoAtualizacao btAtualizaNotaClick();
    bool AtualizaNota(int NumNota);
    void AtualizaItens(int NumNota);
    void GravaTextoNFE();
    void MoveArquivoXml(const QDate& DataEntrada);
    // Folder the XML of a posted entry is filed into.
    QString PastaArquivoXml(const QDate& DataEntrada) const;

    data::TDMDados& dm() { return m_dm; }
    common::Interacao& Interacao() { return m_interacao; }

private:
    using Colunas = std::vector<std::pair<QString, QVariant>>;
    // Posting and updating stop here for a document the trust check refused (or never checked).
    bool ConfiancaPermite();
    // The key has a cancellation event, asked of the NF-e database again (it may have arrived since the
    // document was loaded): the cancellation's reason is shown and nothing may be written.
    bool NotaCancelada();
    // VerificaItens with its message; `indice` receives the failing item's position.
    PendenciaItens ChecaItens(int& indice);
    Colunas MoveDadosNota() const;
    // The posted entry's date, load time and the ERP's pending flags: an update keeps them, for the items,
    // the stock ledger and the payables the ERP made from them keep theirs.
    void CarregaDadosLancados(const data::Query& cabecalho);
    Colunas ColunasGravaItens(const ItemEntrada& item) const;
    Colunas MoveDadosItens(const ItemEntrada& item, stock::TManTipoMov& rotina);
    void GravaItens(int NumNota);
    void AtualizaProduto(int Produto, double Quantidade, double Custo, double CustoEmb, double RedBase,
                         const QString& CodNCM, bool chk_bonificado, bool chk_movimentaEstoque);
    void GravaItemContabil(const ItemEntrada& item, const QString& cstGravado);
    bool ConectaLoja(const std::shared_ptr<data::TBancoEmpresa>& loja);
    // The boxes of the parties and the header row from the document (nothing looked up).
    void PreencheCaixas(const nfe::TNFe& Nfe);
    void PreencheNota(const nfe::TNFe& Nfe);
    // A document the trust check refused: shown with its reasons, nothing posted, nothing written.
    void MostraRecusada(const nfe::TNFe& Nfe);
    void InsereComCache(const QString& tabela, const Colunas& colunas);
    int ReservaCodigoEntrada();

    data::TDMDados& m_dm;
    common::Interacao& m_interacao;
    std::unique_ptr<stock::MovementTypes> m_tipos;
    std::map<QString, std::unique_ptr<data::Query>> m_insercoes;
    std::unique_ptr<data::Query> m_qContabil;
    bool m_fornecedorNaCarga = false;
};

} // namespace tarvix::entry
