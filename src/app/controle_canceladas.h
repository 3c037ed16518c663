#pragma once

#include "app/segundo_plano.h"
#include "entry/entrada_cancelada.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace tarvix::app {

class ControlePrincipal;
class ModeloTabela;
class Sessao;

// The dashboard's notice of posted entries whose invoice the issuer cancelled afterwards.
struct EstadoCanceladas {
    int quantidade = 0;
    bool falhou = false; // some store (or the NF-e database) could not be read
    bool Visivel() const { return quantidade > 0; }
    QString Legenda() const; // "Canceladas após a entrada: 2"
};

// The notice, its list (store, entry, supplier, value, dates) and, for one row, the read-only preview of
// what reversing the entry would touch. It writes nothing: the ERP's own procedures decide the reversal.
class ControleCanceladas : public QObject {
    Q_OBJECT
public:
    explicit ControleCanceladas(Sessao& sessao, QObject* pai = nullptr);

    // Reads the list again each time the main window's list is read.
    void Acompanha(ControlePrincipal& principal);

    const EstadoCanceladas& Aviso() const { return m_aviso; }
    const std::vector<entry::EntradaCancelada>& Entradas() const { return m_entradas; }
    const QStringList& Falhas() const { return m_falhas; }
    ModeloTabela* Lista() const { return m_lista; }
    // The key of a row of the list; empty when none.
    QString Chave(int linha) const;

    // The preview of a row of the list (its tables below); false after the error box.
    bool AbrePrevia(int linha);
    const std::optional<entry::PreviaEstorno>& Previa() const { return m_previa; }
    QString TituloPrevia() const;
    QStringList ResumoPrevia() const; // the entry's details, one line each
    ModeloTabela* Itens() const { return m_itens; }
    ModeloTabela* Estoque() const { return m_estoque; }
    ModeloTabela* Movimentos() const { return m_movimentos; }

public slots:
    // Every store's list, read on a worker (one query per store); a failure leaves the notice empty and
    // marked. avisoMudou follows.
    void Atualiza();

signals:
    void avisoMudou();

private:
    struct Leitura {
        std::vector<entry::EntradaCancelada> entradas;
        QStringList falhas;
    };
    void aplica(Leitura l);

    Sessao& m_sessao;
    EstadoCanceladas m_aviso;
    std::vector<entry::EntradaCancelada> m_entradas;
    QStringList m_falhas;
    std::optional<entry::PreviaEstorno> m_previa;
    ModeloTabela* m_lista;
    ModeloTabela* m_itens;
    ModeloTabela* m_estoque;
    ModeloTabela* m_movimentos;
    // Last: it waits for a running read before the models go.
    SegundoPlano m_leitura;
};

} // namespace tarvix::app
