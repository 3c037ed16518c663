#pragma once

#include "editors/lista_produtos.h"

#include <QString>
#include <functional>
#include <span>
#include <vector>

namespace tarvix::data {
class Database;
class TDMDados;
} // namespace tarvix::data
namespace tarvix::entry {
class DocumentoEntrada;
}

namespace tarvix::editors {

// How the search box searches (rgPesq): from the start of the current ordering, or a description that holds
// the text anywhere.
enum class ModoPesquisa { Inicio, QualquerParte };

// Opened from the entry window to link its current item, or from the main window to look products up.
enum class ModoConsulta { Vinculo, Navegacao };

// Reads the store's products (in no order: the list sorts them), the inactive ones too when asked.
// `parcial`, when given, sees the products read so far whenever their count reaches 4096, then eight times
// as many each time, so that a window can search what has arrived while the rest is read.
std::vector<ProdutoConsulta>
LeProdutos(data::Database& conexao, bool inativos,
           const std::function<void(const std::vector<ProdutoConsulta>&)>& parcial = {});

// The product link search: the store's products read once into memory, the search box answered from
// there, and the link of the entry's current item to the highlighted product. A window shows Visiveis()
// (the products in the current ordering, filtered or not) with Atual() highlighted; Geracao() changes
// whenever Visiveis() does, so that a model knows when to reset.
class ConsultaProdutos {
public:
    explicit ConsultaProdutos(data::TDMDados& dm);

    // -- Opening. Both clear the search text and, unless `le` is false, read the list when it must be.
    void AbreVinculo(entry::DocumentoEntrada& doc, int item, bool le = true);
    void AbreNavegacao(bool le = true);
    // The window shown: the list is read on the first activation, and again when another store has been
    // connected since (several stores).
    void Ativa();
    bool PrecisaLer() const;
    // The store whose products a read started now would bring (several stores; empty with one).
    QString LojaConectada() const;
    // The list read elsewhere (on a worker, LeProdutos) from store `loja` (LojaConectada() when the read
    // started); `completa` false while more is coming. The text and the mode stay, and the search runs
    // again on the new list.
    void DefineLista(ListaProdutos lista, bool completa, const QString& loja);

    // -- Commands
    // F5 and the inactive-products box: reads the list again; the filter goes, the text stays.
    void AtualizaConsulta();
    // "Recarregar Produtos": reads the list again and runs the search.
    void RecarregaProdutos();
    void MostraInativos(bool mostra);
    // F3: the other search mode, and the search again.
    void AlternaModo();
    void DefineModo(ModoPesquisa modo);
    // Every change of the search text.
    void DefineTexto(const QString& texto);
    // Up and Down in the search box, Page Up and Down, the mouse wheel (a notch is a page), a click.
    void Anterior() { Move(-1); }
    void Proximo() { Move(1); }
    void Move(int linhas);
    void Roda(int delta, int linhasPorPagina) { Move(delta > 0 ? -linhasPorPagina : linhasPorPagina); }
    void DefineAtual(int posicao);
    // Enter in the search box: a code or barcode ordering links only on an exact code. True when linked.
    bool EnterPesquisa();
    // Enter or double-click in the grid, "Vincular": links the entry's item to the highlighted product after
    // the question. True when linked (the window closes).
    bool Vincular();

    // -- What the window shows
    const std::vector<ProdutoConsulta>& Produtos() const { return m_lista.Produtos(); }
    std::span<const int> Visiveis() const;
    int Atual() const { return m_atual; } // position in Visiveis(); -1 when it is empty
    const ProdutoConsulta* ProdutoAtual() const;
    const QString& Texto() const { return m_texto; }
    ModoPesquisa Modo() const { return m_modo; }
    ModoConsulta Abertura() const { return m_abertura; }
    OrdemProdutos Ordem() const { return m_ordem; }
    bool Filtrada() const { return m_filtrada; }
    bool Inativos() const { return m_inativos; }
    bool Carregada() const { return m_carregada; }
    quint64 Geracao() const { return m_geracao; }

    // The list as given instead of read (benchmarks).
    void DefineProdutos(std::vector<ProdutoConsulta> produtos);

private:
    void Pesquisa();
    void TiraFiltro();
    void MarcaLida(const QString& loja); // the list read is the store's

    data::TDMDados& m_dm;
    ListaProdutos m_lista;
    bool m_carregada = false;
    QString m_cnpjConsulta; // the store whose products were read (several stores)

    ModoConsulta m_abertura = ModoConsulta::Navegacao;
    entry::DocumentoEntrada* m_doc = nullptr;
    int m_item = -1;

    QString m_texto;
    ModoPesquisa m_modo = ModoPesquisa::Inicio;
    OrdemProdutos m_ordem = OrdemProdutos::Descricao;
    bool m_inativos = false;
    bool m_filtrada = false;
    QString m_textoFiltro; // the text m_filtro was made from
    std::vector<int> m_filtro;
    int m_atual = -1;
    quint64 m_geracao = 0;
};

} // namespace tarvix::editors
