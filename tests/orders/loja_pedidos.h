#pragma once

#include "instalacao_teste.h"
#include "orders/conferencia_cega.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

namespace tarvix::service {
class TDMRest;
}
namespace tarvix::sim {
class Simulador;
}

namespace tarvix::teste {

// The supplier of nota() as FORNECEDOR.CPF holds it (with punctuation, as older rows do).
inline const QString CpfFornecedorPontuado = QStringLiteral("44.555.666/0001-81");

// The entry tests' store with what the order and conference windows read: invoices of the supplier in the
// distribution records with their XML, products, links and purchase orders. Dates count back from `hoje`.
class LojaPedidos : public Instalacao {
public:
    explicit LojaPedidos(const QDate& hoje = QDate::currentDate());
    QDate hoje;

    struct ItemNota {
        QString ean; // empty: "SEM GTIN"
        QString codigo;
        double quantidade = 1;
    };
    // An invoice of the supplier to the store issued `diasAntes` days before `hoje`, in the distribution
    // records with its XML; `xPed` names an order. Returns its key.
    QString guardaNota(int numero, const std::vector<ItemNota>& itens, const QString& xPed = {},
                       int diasAntes = 2);
    // The XML text of that invoice and its model as the entry reads it.
    QString xml(const QString& chave);
    nfe::TNFe modelo(const QString& chave);

    void fornecedor(int codigo, const QString& cpf, const QString& nome);
    void pedido(int numero, int fornecedor, int produto, double quantidade, int diasAntes = 5);
    // A supplier-product link of `cnpj` with a purchase factor (a null factor when negative).
    void vinculo(const QString& codigo, int produto, double fator, const QString& cnpj = CnpjFornecedor);
    void embalagem(int produto, const QString& barras);
    void configuracao(const QString& coluna, bool ligada);
    // Rows of NFE_CONFERENCIA_CEGA for the key: one per item, with its state and counted quantity (none when
    // negative).
    void conferencia(const QString& chave, int item, const QString& estado, double qtdeXml, double contada,
                     int funcionario = 0, const QString& codigo = {});
    QString estados(const QString& chave); // FLG_STATUS of the key's rows by item, e.g. "AAF"

private:
    int m_nsu = 100;
};

// A simulator on 127.0.0.1 serving the store's installation, and a discovered service object; the
// conference operations of the models go through it.
class FiscalSimulado {
public:
    explicit FiscalSimulado(LojaPedidos& loja);
    ~FiscalSimulado();
    sim::Simulador& sim() { return *m_sim; }
    service::TDMRest& rest() { return *m_rest; }
    orders::OperacaoConferencia operacao();
    // The counting devices: an open conference becomes finished, the first item one unit short when asked.
    QString conta(const QString& chave, bool diferenca);

private:
    std::unique_ptr<sim::Simulador> m_sim;
    std::unique_ptr<service::TDMRest> m_rest;
    LojaPedidos& m_loja;
};

} // namespace tarvix::teste
