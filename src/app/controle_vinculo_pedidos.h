#pragma once

#include "app/modelo_tabela.h"
#include "orders/vinculo_pedidos.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarvix::app {

class Sessao;

// What the order-link window shows besides its grids.
struct EstadoVinculoPedidos {
    orders::TipoNotas tipo = orders::TipoNotas::SemVinculo;
    bool podeVincular = true;   // btSalvar
    bool filtrarPorCnpj = true; // chkFiltro
    bool pedidosDaNota = false; // the order list follows the focused invoice (linked invoices)
    int notaAtual = -1;         // row of the invoice grid
};

// The purchase-order linking window's logic over orders::VinculoPedidos on the session's data module:
// the header, the four grids as models, the marks and the commands. Errors are shown through the session's
// prompt seam with their text; nothing here knows a widget.
class ControleVinculoPedidos : public QObject {
    Q_OBJECT
public:
    explicit ControleVinculoPedidos(Sessao& sessao, QObject* pai = nullptr);
    ~ControleVinculoPedidos() override;

    // "Notas Sem Vínculo", "Notas Vinculadas", in the order of orders::TipoNotas.
    static QStringList TiposNotas();

    // -- Header
    QStringList Lojas() const;
    QString Loja() const;
    QDate De() const;
    QDate Ate() const;
    void DefineLoja(const QString& banco);
    void DefinePeriodo(const QDate& de, const QDate& ate);
    void DefineTipo(orders::TipoNotas tipo);
    EstadoVinculoPedidos Estado() const;

    // -- Grids: invoices, invoice items, orders, order lines.
    ModeloTabela& Notas() { return *m_notas; }
    ModeloTabela& ItensNota() { return *m_itensNota; }
    ModeloTabela& Pedidos() { return *m_pedidos; }
    ModeloTabela& ItensPedido() { return *m_itensPedido; }

    // Opened from the entry window for one invoice: its store, the period around it, its key and whether it
    // is linked; the search runs once.
    void AbreParaNota(const QString& banco, const QDate& de, const QDate& ate, const QString& chave,
                      bool vinculada);

    // The logic underneath (tests).
    orders::VinculoPedidos& Vinculo() { return *m_v; }

public slots:
    // btPesquisar; raises what failed, the grids keeping what the steps before it loaded.
    void Pesquisa();
    Sessao& sessao() { return m_sessao; }
    // Focus in the invoice grid (a row of Notas()).
    void FocaNota(int row);
    void DefineFiltroCnpj(bool filtra);
    // The left "Itens" page shown: the marked items checked against the marked orders.
    void MostraItensNota();
    // btSalvar: asks, records the pairs, tells the outcome, searches again.
    void Vincula();

signals:
    // Header, state and grids changed (after a search, a focus change, a link).
    void alterado();

private:
    void marcaNota(int linha, bool marcada);
    void marcaPedido(int linha, bool marcada);
    // The grids from the logic's lists; `notas` also resets the invoice grid.
    void atualiza(bool notas);
    void erro(const QString& texto);
    // Runs a command that may fail with a database error; false after the box.
    template <class F> bool executa(F&& comando);

    Sessao& m_sessao;
    std::unique_ptr<orders::VinculoPedidos> m_v;
    ModeloTabela* m_notas;
    ModeloTabela* m_itensNota;
    ModeloTabela* m_pedidos;
    ModeloTabela* m_itensPedido;
};

} // namespace tarvix::app
