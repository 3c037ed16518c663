#pragma once

#include "app/segundo_plano.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

namespace tarvix::editors {
class SugestoesVinculo;
}

namespace tarvix::app {

class ControleEntrada;

// A product suggested for an entry item, as the windows show it.
struct SugestaoVinculo {
    int produto = 0;
    QString descricao;
    double fator = 1;
    double confianca = 0; // 0..1
    QString motivo;       // the reasons in words
};

// An accept waiting for the user's confirmation: item, its first suggestion.
struct AceiteProposto {
    int linha = -1; // item position
    int item = 0;   // number on the invoice
    QString descricaoNota;
    SugestaoVinculo sugestao;
};

// The suggestions of the entry window: for every item without a product, up to three of the store's
// products with their reasons, worked out when an invoice is loaded. The store's catalogue is read once per
// store, on a worker with its own connections: the invoice shows at once and its suggestions follow.
// Accepting one links the item as the product search does. Commands that write throw common::Erro.
class ControleSugestoes : public QObject {
    Q_OBJECT
public:
    explicit ControleSugestoes(ControleEntrada& entrada, QObject* pai = nullptr);
    ~ControleSugestoes() override;

    // Worked out again for the loaded invoice (done on every load). A failure leaves no suggestions: they
    // only help.
    void Atualiza();
    // The store's catalogue is being read: the suggestions come when it is in memory.
    bool Lendo() const { return m_lendo; }

    // The item's suggestions, best first; none once the item has a product.
    std::vector<SugestaoVinculo> DoItem(int linha) const;
    // The first of them; nullptr when none.
    const SugestaoVinculo* Primeira(int linha) const;

    // The one key (or the click) of the link panel: the item's suggestion `indice`. True when linked.
    bool Aceita(int linha, int indice = 0);
    // The items whose first suggestion has at least `minimo` confidence.
    std::vector<AceiteProposto> AcimaDe(double minimo) const;
    // Links them after the question listing them; the number linked (0 when refused or none).
    int AceitaAcimaDe(double minimo);

signals:
    void sugestoesAlteradas();

private:
    // The loaded invoice's suggestions from the catalogue in memory.
    void Sugere();
    bool AceitaSemAvisar(int linha, const SugestaoVinculo& s);
    // Links them, the number linked; only the messages that are not a success are shown.
    int Vincula(const std::vector<AceiteProposto>& propostos);

    ControleEntrada& m_entrada;
    std::unique_ptr<editors::SugestoesVinculo> m_sugestoes;
    QString m_banco; // the store whose catalogue is in memory
    std::vector<std::vector<SugestaoVinculo>> m_porItem;
    bool m_lendo = false;
    QString m_bancoLendo;      // the store whose catalogue the worker reads
    SegundoPlano m_leitura{1}; // last: stopped before the rest goes
};

} // namespace tarvix::app
