#pragma once

#include "data/consultas.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace tarvix::common {
class Interacao;
}
namespace tarvix::data {
class Database;
class TBancoEmpresa;
class TDMDados;
} // namespace tarvix::data

namespace tarvix::orders {

// Outcome of the item check, for one invoice item and for a whole invoice (the in-memory column
// chk_vinc_valido).
enum class StatusVinculo {
    NaoAvaliado,  // nothing matched or failed (yet)
    Valido,       // the ordered quantity matches ("T")
    Divergente,   // an ordered product with another quantity ("F")
    NaoVinculado, // not an ordered product: no code, no product found, or a product not ordered ("N")
};
// "", "T", "F", "N".
QString LetraStatus(StatusVinculo status);
// Hints of the invoice's "Data" column and of the item's "Cód Prd Forn" column.
QString DicaNota(StatusVinculo status);
QString DicaItem(StatusVinculo status);

// The factor of the check: the link's when greater than 0, else the product's own.
double FatorConversao(double fatorVinculo, double fatorProduto);
// The invoiced quantity converted by the factor (two decimals, halves to even) is within 0.03 of the
// ordered quantity.
bool QuantidadeConfere(double qtdeNota, double fator, double qtdePedido);

// Rows of the window's four lists.
struct NotaVinculo : data::TNotaLoja {
    bool chk_marcado = false;
    StatusVinculo chk_vinc_valido = StatusVinculo::NaoAvaliado;
};

struct ItemNotaVinculo {
    QString cod_prod; // the supplier's product code
    QString descricao;
    double valor = 0;
    double qtde = 0;
    QString chave_nfe;
    QString un;
    QString codigo_barras;
    StatusVinculo chk_vinc_valido = StatusVinculo::NaoAvaliado;
    double fator = 0;
    int produto = 0; // the own product the check found (0: none)
};

struct PedidoVinculo : data::TPedidoLista {
    bool chk_marcado = false;
};

// The items of an invoice and the lines of an order, added once per (key, supplier code) and (order,
// product). An invoice contributes its first 200 items.
void AdicionaItensNota(data::Database& nfe, const QString& chave, std::vector<ItemNotaVinculo>& itens);
void AdicionaItensPedido(data::Database& loja, int numPed, std::vector<data::TPedidoItem>& itens);

// Checks each invoice item against the order lines for the issuer `cnpj`: the item's product (by barcode,
// package barcode or the issuer's link), its factor and the first order line of that product. Fills each
// item's status and factor and returns the invoice's: NaoVinculado when an item is not an ordered product,
// else Divergente when a quantity differs, else Valido when some item matched. `paraNaPrimeiraFalha` ends
// the check at the first item that fails.
StatusVinculo ValidaItens(data::Database& loja, const QString& cnpj, std::vector<ItemNotaVinculo>& itens,
                          const std::vector<data::TPedidoItem>& pedidos, bool paraNaPrimeiraFalha);

// An invoice checked against a set of orders: its items with their status and factor, the order lines,
// and the invoice's status.
struct AvaliacaoNota {
    StatusVinculo status = StatusVinculo::NaoAvaliado;
    std::vector<ItemNotaVinculo> itens;
    std::vector<data::TPedidoItem> linhas;
};
// The items of invoice `chave` (NF-e database) against the lines of `pedidos` (store database), for its
// issuer `cnpj`.
AvaliacaoNota AvaliaNota(data::Database& nfe, data::Database& loja, const QString& chave, const QString& cnpj,
                         const std::vector<int>& pedidos, bool paraNaPrimeiraFalha);

// The supplier of an order as FORNECEDOR holds it; none when the store has no such order.
struct FornecedorPedido {
    int cod_forn = 0;
    QString cnpj; // FORNECEDOR.CPF as written
    QString nome;
};
std::optional<FornecedorPedido> LocalizaPedido(data::Database& loja, int numPed);

// The type list of the window.
enum class TipoNotas { SemVinculo, Vinculadas };

// The purchase-order linking window without widgets: received invoices and open orders of a store side by
// side, marks, the pairs recorded, and the item check of linked invoices. The window reads the header
// fields, calls the commands and shows the lists; errors of Pesquisa and Vincula are raised (common::Erro)
// for the window to show.
class VinculoPedidos {
public:
    // The period starts from the data module's clock.
    VinculoPedidos(data::TDMDados& dm, common::Interacao& interacao);

    // -- Header (FormCreate fills it)
    QStringList Lojas; // cbLojas
    QString Loja;      // the chosen database name
    QDate dataIni;
    QDate dataFin;
    TipoNotas Tipo = TipoNotas::SemVinculo;
    bool FiltrarPorCnpj = true; // chkFiltro
    // Restricts the invoice list to this key at the next search, which clears it.
    QString buscarChave;
    // The next search switches to the linked invoices, and clears it.
    bool jaVinculado = false;

    // Opened from the entry window for one invoice: store, period around its issue date, its key, and
    // whether it is linked already; the search runs once.
    void AbreParaNota(const QString& nomeBanco, const QDate& emissao, const QString& chave, bool vinculada);

    // -- State
    std::shared_ptr<data::TBancoEmpresa> Emp;
    bool MostrarPedidosVinculados = false;
    bool PodeVincular = true; // btSalvar
    std::vector<NotaVinculo> cdsNotas;
    std::vector<ItemNotaVinculo> cdsNotasItens;
    std::vector<PedidoVinculo> cdsPedidos;
    std::vector<data::TPedidoItem> cdsPedidosItens;
    int NotaAtual = -1;   // focused invoice (index in cdsNotas), -1 for none
    int PedidoAtual = -1; // focused order (index in cdsPedidos)

    // Rows the grids show: the key restriction of the search, the CNPJ filter of the orders.
    std::vector<int> NotasVisiveis() const;
    std::vector<int> PedidosVisiveis() const;

    // -- Commands
    void Pesquisa(); // btPesquisarClick
    // Focus change in the invoice grid; with linked invoices the order list follows the focused invoice.
    void FocaNota(int indice);
    void MarcaNota(int indice, bool marcado);
    void MarcaPedido(int indice, bool marcado);
    // The left "Itens" page shown: the check of the marked items, without stopping.
    void MostraItensNota();
    StatusVinculo ValidaItens(bool paraNaPrimeiraFalha);
    // The check of every listed invoice against the lines of all the orders linked to it.
    void ValidaNotasVinculadas();

    struct ResultadoVinculo {
        bool selecionados = false; // some invoice and some order were marked
        int pares = 0;             // pairs of marked invoices and orders
        int gravados = 0;          // pairs recorded now (the others were there)
    };
    // Records every pair of marked invoice and marked order, then searches again.
    ResultadoVinculo Vincula();
    // btSalvarClick: asks, links, tells the outcome. False when nothing was recorded.
    bool btSalvarClick();

private:
    void abrePedidos(const QString& chave);
    QString m_filtroChave;
    data::TDMDados& m_dm;
    common::Interacao& m_interacao;
};

} // namespace tarvix::orders
