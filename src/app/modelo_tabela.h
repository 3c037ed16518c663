#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

namespace tarvix::app {

// How a row of the order and conference grids is drawn; the view's delegate picks the colour.
enum class Destaque { Nenhum, Valido, Divergente };

// A read-only grid over rows a controller keeps: the columns are described once (caption, text, hint), the
// rows are positions in the controller's list in the order shown. An optional mark column is the only
// editable cell; ticking it calls `marca`.
class ModeloTabela : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Papel {
        PapelDestaque = Qt::UserRole + 1, // Destaque of the row (int), on every column
        PapelLinha,                       // position in the controller's list
    };
    struct Coluna {
        QString titulo = {};
        std::function<QString(int linha)> texto = {}; // empty for the mark column
        Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
        std::function<QString(int linha)> dica = {}; // tooltip; none when unset
        bool marca = false;                          // the " [X] " column
        bool oculta = false;                         // kept in the model, not shown
        int largura = 0;                             // characters a typical value takes (0: the caption's)
        bool preenche = false;                       // takes the room the other columns leave
    };
    static Qt::Alignment Numero() { return Qt::AlignRight | Qt::AlignVCenter; }

    explicit ModeloTabela(QList<Coluna> colunas, QObject* pai = nullptr);

    std::function<Destaque(int linha)> destaque;
    std::function<bool(int linha)> marcada;
    std::function<void(int linha, bool marcada)> marca;

    // The rows shown, as positions in the controller's list (a reset).
    void DefineLinhas(std::vector<int> linhas);
    // Every row of a list of `total`, in its order.
    void DefineLinhas(size_t total);
    const std::vector<int>& Linhas() const { return m_linhas; }
    // Position in the list of a row shown, and back; -1 when none.
    int Linha(int row) const;
    int Row(int linha) const;
    // A row's cells changed in place (a mark, a status).
    void LinhaAlterada(int linha);
    void TudoAlterado();
    const QList<Coluna>& Colunas() const { return m_colunas; }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int role = Qt::EditRole) override;

private:
    QList<Coluna> m_colunas;
    std::vector<int> m_linhas;
};

// The grids list their rows newest first; rows of one date keep the query's order.
template <class Lista, class Data>
std::vector<int> MaisNovasPrimeiro(std::vector<int> linhas, const Lista& lista, Data data) {
    std::stable_sort(linhas.begin(), linhas.end(), [&](int a, int b) {
        return data(lista[size_t(a)]).date() > data(lista[size_t(b)]).date();
    });
    return linhas;
}

// Cell texts of the grids: the date alone ("dd/mm/yyyy"), a number with its decimals and no thousands
// separator ("0.00", "0.000").
QString TextoData(const QDateTime& d);
QString TextoNumero(double valor, int casas);

} // namespace tarvix::app
