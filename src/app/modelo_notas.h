#pragma once

#include "app/resumo_notas.h"

#include <QAbstractItemModel>
#include <QSortFilterProxyModel>
#include <memory>
#include <vector>

namespace tarvix::app {

// The main window's list: one read of the period as a tree, the stores at the top and their invoices
// below. Both pages show it through a VisaoNotas; the rows are never copied.
class ModeloNotas : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Coluna { Data, Fornecedor, Numero, Valor, Nsu, ArquivoXml, Loja, Entrada, Chave, Autonum, NColunas };
    enum Papel {
        PapelSituacao = Qt::UserRole + 1, // SituacaoXml of the row (int), on every column
        PapelGrupo,                       // true on a store row
        PapelLancada,                     // the invoice is posted already
        PapelChave,                       // chnfe
        PapelLinha,                       // position in ResumoNotas::notas; -1 on a store row
    };

    explicit ModeloNotas(QObject* parent = nullptr);

    // Replaces the whole list (a model reset).
    void Define(std::shared_ptr<const ResumoNotas> resumo);
    const ResumoNotas& Resumo() const { return *m_resumo; }
    // The invoice of a row of this model; null on a store row.
    const data::TNotaLista* Nota(const QModelIndex& indice) const;
    int Grupos() const { return int(m_grupos.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& indice, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

private:
    std::shared_ptr<const ResumoNotas> m_resumo;
    std::vector<GrupoLoja> m_grupos; // every row of each store, stores by name
};

// One page of the main window over ModeloNotas: the pending invoices (no entry yet) or the posted ones.
// A store shows only with rows on the page; the stores keep their order whatever the sort, the rows sort
// by the chosen column (the date, newest first, at the start).
class VisaoNotas : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Pagina { Pendentes, Lancadas };
    VisaoNotas(Pagina pagina, ModeloNotas& modelo, QObject* parent = nullptr);
    Pagina pagina() const { return m_pagina; }
    // The invoice of a row of this view; null on a store row.
    const data::TNotaLista* Nota(const QModelIndex& indice) const;
    // Rows passing the page's filter.
    int Notas() const;

    // A store row reads "STORE (n)", n the rows it holds on this page.
    QVariant data(const QModelIndex& indice, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int linha, const QModelIndex& pai) const override;
    bool lessThan(const QModelIndex& esquerda, const QModelIndex& direita) const override;

private:
    Pagina m_pagina;
    ModeloNotas& m_modelo;
};

} // namespace tarvix::app
