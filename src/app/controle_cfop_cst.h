#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QString>

namespace tarvix::app {

class ControleEntrada;

// An entry movement type of the "Tipo de Entrada" list.
struct TipoEntrada {
    int codigo = 0;
    QString descricao;
};

// The pairs (CST, invoice CFOP) of the loaded invoice with the type chosen for each: the grid of the CFOP
// mapping window. Only "Tipo de Entrada" is editable (its edit value is the type's code); choosing a type
// gives the pair the type's own CFOP ("Meu CFOP").
class ModeloCstCfop : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { QtdeItens, CfopNota, Cst, MeuCfop, TipoDeEntrada, Colunas };
    enum Papel { Editavel = Qt::UserRole + 1 }; // bool: the highlighted column the user changes

    explicit ModeloCstCfop(ControleEntrada& entrada, QObject* pai = nullptr);

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int papel = Qt::EditRole) override;

    QList<TipoEntrada> Tipos() const;

private:
    ControleEntrada& m_entrada;
};

// The CFOP mapping window ("Atualização de CFOP").
class ControleCfopCst : public QObject {
    Q_OBJECT
public:
    explicit ControleCfopCst(ControleEntrada& entrada, QObject* pai = nullptr);

    ModeloCstCfop& Modelo() { return *m_modelo; }
    // "Atualizar": every item takes the CFOP and type of its pair; the entry window shows them. Throws
    // common::Erro.
    void Atualizar();

private:
    ControleEntrada& m_entrada;
    ModeloCstCfop* m_modelo;
};

} // namespace tarvix::app
