#pragma once

#include "app/modelo_itens_entrada.h"
#include "entry/estado_entrada.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tarvix::entry {
class DocumentoEntrada;
}
namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::app {

class Sessao;

// One read-only box of the header pages: its label and its text.
struct CampoEntrada {
    QString rotulo;
    QString texto;
    int largura = 12; // characters the box is meant for
};

// A group of boxes of a header page ("Fornecedor ", "Destinatário", ...).
struct GrupoEntrada {
    QString titulo;
    QList<CampoEntrada> campos;
};

// The inner pages of "Dados da Nota Fiscal".
enum class PaginaDados { NotaFiscal, Tributacao, Transportadora };

// What the order-link window needs of the entry (store, period around the issue date, key, linked or not).
struct ParametrosVinculoPedido {
    QString NomeBanco;
    QDate De;
    QDate Ate;
    QString Chave;
    bool Vinculado = false;
};

// The entry window's logic: loads one invoice (a file, or the NF-e database by its key) into an entry
// document on the session's data module, exposes its state as values and its items as a model, and runs
// the window's commands. Prompts go through the session's Interacao by id; nothing here knows a widget.
class ControleEntrada : public QObject {
    Q_OBJECT
public:
    explicit ControleEntrada(Sessao& sessao, QObject* pai = nullptr);
    ~ControleEntrada() override;

    // -- Loading. False when a store check closed the window (its message was shown); throws common::Erro
    // when the invoice cannot be read.
    bool Carrega(const QString& arquivoOuChave);
    // The XML text the main window read from the NF-e database.
    bool CarregaXml(const QString& textoXml);
    // A model the main window loaded already (its XML text in TextoXml).
    bool CarregaModelo(const nfe::TNFe& nota);
    bool Carregada() const { return m_carregada; }

    // -- State
    const entry::EstadoEntrada& Estado() const;
    entry::LegendasEntrada Legendas() const;
    // Why "Gravar NFe" is off for an invoice not posted yet (the store's requirements in the texts
    // `tarvix lancar` prints, or the trust check's refusal); empty when it is on or the invoice is posted.
    QStringList MotivosSemGravacao() const;
    // "Tarvix NFE"; in multi-store mode followed by the store.
    QString Titulo() const;
    // The entry code once the invoice is posted ("Entrada 123"), empty before.
    QString LegendaEntrada() const;
    int CodigoEntrada() const;
    bool MultiLoja() const;
    QList<GrupoEntrada> Grupos(PaginaDados pagina) const;
    // The invoice carries some group of the tax reform (IBS, CBS, IS).
    bool TemReforma() const { return m_carregada && m_temReforma; }

    // The invoice has its entry already (opened so, not posted in this window).
    bool Lancada() const;
    // "Data  da Entrada:": the date the entry is posted with; a posted entry's own date, not editable.
    QDate DataEntrada() const;
    void DefineDataEntrada(const QDate& data);

    // -- Items
    ModeloItensEntrada& Itens() { return *m_itens; }
    // The items the view shows: all, or those without product while the filter is on.
    QAbstractItemModel* ItensVisiveis() { return m_filtro; }
    bool FiltroSemProduto() const;
    void DefineFiltroSemProduto(bool ativo);
    // A row of ItensVisiveis as an item position, and back (invalid when filtered out).
    int LinhaItem(const QModelIndex& visivel) const;
    QModelIndex IndiceVisivel(int linha) const;
    int ItemAtual() const;
    void DefineItemAtual(int linha);
    bool ItemTemProduto(int linha) const;
    // The item CFOP pick list: the entry movement types.
    QStringList ListaCfop() const;

    // -- Commands
    void GravarNFe();    // "Gravar NFe"; throws common::Erro with the error the posting did not show
    void AtualizarNFe(); // "Atualizar NFe"
    void EscolheCfopItem(int linha, int indice); // the item CFOP pick list, entry `indice` from 0
    // Status refresh (order link, conference, posted or not), also after their windows close.
    void AtualizaSituacao();
    // After an editor changed one item, or many.
    void ItemAlterado(int linha);
    void ItensAlterados();

    // "Imprimir Danfe": the XML text of the document and the settings' XML folder.
    QString TextoXml() const { return m_textoXml; }
    QString PastaXml() const;
    ParametrosVinculoPedido ParametrosPedido() const;
    // On closing: the main list is reloaded after a posting when the settings ask for it.
    bool RecarregaNotasAoFechar() const;

    // The engine's document, for the item editors' logic; they call ConectaLojaDaNota before they write.
    entry::DocumentoEntrada& Documento() { return *m_doc; }
    // Multi-store: points the data module back at the invoice's store (the main window's store choice
    // moves it). Every command of this window does it first. Throws common::Erro.
    void ConectaLojaDaNota();
    Sessao& SessaoAtual() { return m_sessao; }

signals:
    // A new document: the window goes to its first pages and first item.
    void documentoCarregado();
    // Anything shown may have changed: captions, header boxes, indicators.
    void estadoAlterado();
    void filtroAlterado(bool ativo);
    // The wait panel: shown with a text, its gauge moving, then hidden.
    void aguarde(const QString& texto);
    void progresso(int feitos, int total);
    void aguardeFim();
    // A check stopped on an item: show the products page at it.
    void mostraItem(int linha);
    // After posting or updating: the first page of both page controls.
    void mostraPrimeiraPagina();
    // A store check or a structure error closed the window.
    void fechaJanela();

private:
    // `le` fills the model and gives the file's path (empty when not from a file).
    bool Carrega(const std::function<QString(nfe::TNFe&)>& le);
    bool CarregaDocumento(const nfe::TNFe& nota, const QString& arquivo);
    GrupoEntrada GrupoReforma(bool carregada) const;
    // Signals that follow any command: the products page at the item a check stopped at (-1: none),
    // closing, state.
    void AposComando(int itemPendente = -1, bool fecha = false);
    void Progresso(int feitos, int total);

    Sessao& m_sessao;
    std::unique_ptr<entry::DocumentoEntrada> m_doc;
    ModeloItensEntrada* m_itens = nullptr;
    FiltroItensSemProduto* m_filtro = nullptr;
    QString m_textoXml;
    nfe::TReformaNFe m_reforma; // the tax reform's groups of the loaded invoice
    bool m_temReforma = false;
    bool m_carregada = false;
    int m_itemAtual = 0; // the cursor of the item grid
    QElapsedTimer m_ultimoProgresso;
};

} // namespace tarvix::app
