#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace tarvix::app {
class ControleEntrada;
class ControleProdutos;
class ControleSugestoes;
class Sessao;
} // namespace tarvix::app

namespace tarvix::ui {

class ListaSugestoes;

// "Produtos": the product search over the store's products held in memory. Opened from an entry item to
// link it (the item's panel and "Vincular" shown, the item's suggestions listed on top), or from the main
// window to browse. One window for the program's life, shown modally and hidden on closing, so the list is
// read once.
class JanelaProdutos : public QDialog {
    Q_OBJECT
public:
    explicit JanelaProdutos(app::Sessao& sessao, QWidget* pai = nullptr);
    ~JanelaProdutos() override;

    // `dono`: the window it opens from and stays above (the entry window); none: the active window.
    void AbreVinculo(app::ControleEntrada& entrada, int item, app::ControleSugestoes* sugestoes = nullptr,
                     QWidget* dono = nullptr);
    void AbreNavegacao();

    app::ControleProdutos& Controle() { return *m_controle; }
    // Rows of the grid one page (a wheel notch) moves.
    int LinhasPorPagina() const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void Abre(bool vinculo, const std::function<void()>& abre, QWidget* dono = nullptr);
    bool Tecla(QKeyEvent* evento, bool naPesquisa);
    void MostraAtual(int linha);
    void Comando(const std::function<void()>& comando);
    // The listed suggestion `indice` accepted: the item linked through it and the window closed.
    void AceitaSugestao(int indice);

    app::Sessao& m_sessao;
    app::ControleProdutos* m_controle;
    QFrame* m_item;
    ListaSugestoes* m_listaSugestoes;
    app::ControleSugestoes* m_sugestoes = nullptr; // while linking an item that has suggestions
    int m_itemSugestoes = -1;
    QLineEdit* m_barras;
    QLineEdit* m_descricao;
    QLineEdit* m_custo;
    QLineEdit* m_qtde;
    QLineEdit* m_pesquisa;
    QRadioButton* m_inicio;
    QRadioButton* m_qualquerParte;
    QCheckBox* m_inativos;
    QTableView* m_grade;
    QPushButton* m_vincular;
    QLabel* m_aguarde;
};

} // namespace tarvix::ui
