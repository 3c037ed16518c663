#pragma once

#include "app/controle_entrada.h"

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace tarvix::app {
class ControleSugestoes;
class Sessao;
} // namespace tarvix::app
namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::ui {

class BarraSugestoes;
class CamposEntrada;
class DelegadoItemEntrada;
enum class ZonaItem;

// The entry window: one supplier invoice as a goods entry being prepared. Pages "Dados da Nota Fiscal"
// and "Dados dos Produtos" (item panels over the controller's item model), the bottom bar with the
// commands and indicators, the wait panel. Everything it shows comes from its ControleEntrada.
//
// One window serves every invoice, as the data module it posts through is the program's one: the desk
// program creates it once and calls AbreNota (a loaded model), Abre (a file or an access key) or AbreXml
// (an XML text) for each invoice; recarregaNotas asks the main list to reload when it closes.
class JanelaEntrada : public QWidget {
    Q_OBJECT
public:
    explicit JanelaEntrada(app::Sessao& sessao, QWidget* pai = nullptr);
    ~JanelaEntrada() override;

    // Shows the window and loads the invoice (a file, or an access key of the NF-e database). False when
    // it could not: the user was told why and the window closes.
    bool Abre(const QString& arquivoOuChave);
    bool AbreXml(const QString& textoXml);
    // The model the main window loaded (its XML text in TextoXml).
    bool AbreNota(const nfe::TNFe& nota);

    app::ControleEntrada& Controle() { return *m_controle; }
    // The link suggestions of the items without product.
    app::ControleSugestoes& Sugestoes() { return *m_sugestoes; }
    // The status refresh, for the order-link and conference windows when they close.
    void AtualizaSituacao();

signals:
    // Closing after a posting, when the settings ask for the main list to be reloaded.
    void recarregaNotas();
    // The item editors open on these (item positions in the controller's model); after changing an item
    // they call Controle().ItemAlterado(item), or ItensAlterados().
    void produtoSolicitado(int item);                 // the product image: product link search
    void fatorSolicitado(int item);                   // the unit/factor panel of an item with a product
    void icmsSolicitado(int item, bool substituicao); // the two ICMS images
    void cfopLoteSolicitado();                        // "CFOP": the CFOP/CST mapping editor
    void vinculoPedidoSolicitado();                   // the order-link indicator
    void conferenciaSolicitada();                     // the conference indicator

protected:
    void closeEvent(QCloseEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QWidget* MontaPaginaDados(app::PaginaDados pagina);
    QWidget* MontaPaginaProdutos();
    QWidget* MontaBarra();
    void AtualizaTela();
    void AjustaPaineis();
    void ClicaZona(const QModelIndex& indice, ZonaItem zona, const QRect& retangulo);
    void MostraItem(int item);
    void PaginaAlterada(int pagina);
    // F6 and the panel's button: the item's first suggestion.
    void AceitaSugestao(int item);
    // Runs a command; its error is shown in a box.
    void Executa(const std::function<void()>& comando);
    bool Carrega(const std::function<bool()>& carga);

    app::Sessao& m_sessao;
    app::ControleEntrada* m_controle;
    DelegadoItemEntrada* m_delegado;
    app::ControleSugestoes* m_sugestoes;
    BarraSugestoes* m_barraSugestoes = nullptr;

    QLabel* m_loja;
    QTabWidget* m_paginas;
    QTabWidget* m_paginasDados;
    std::vector<std::pair<app::PaginaDados, CamposEntrada*>> m_campos;
    QListView* m_lista;
    QToolButton* m_expande;
    QPushButton* m_danfe;
    QPushButton* m_atualiza;
    QPushButton* m_grava;
    QDateEdit* m_data;
    QPushButton* m_vinculoPed;
    QPushButton* m_conferencia;
    QPushButton* m_cfop;
    QFrame* m_semVinculo;
    QLabel* m_qtdeSemVinculo;
    QCheckBox* m_filtro;
    QLabel* m_entrada;
    QLabel* m_diferenca;
    QLabel* m_motivos; // why "Gravar NFe" is off
    QFrame* m_aguarde;
    bool m_aguardando = false; // a command's wait box is up (hidden while a prompt is over the window)
    QLabel* m_info;
    QProgressBar* m_gauge;
};

} // namespace tarvix::ui
