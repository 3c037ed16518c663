#pragma once

#include "app/modelo_tabela.h"
#include "app/segundo_plano.h"
#include "orders/conferencia_cega.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarvix::service {
class TDMRest;
}

namespace tarvix::app {

class Sessao;

// The service object's three conference operations; without one (an installation without the vendor's
// service) every command fails saying so.
orders::OperacaoConferencia OperacoesConferencia(service::TDMRest* rest);

// The supervisor's blind-conference window's logic over orders::ConferenciaCega on the session's data
// module: the header, the invoice and item grids as models, and the three commands sent to the fiscal
// server in the background. Errors (search, server refusal, server out of reach) are shown through the
// session's prompt seam; nothing is swallowed.
class ControleConferencia : public QObject {
    Q_OBJECT
public:
    explicit ControleConferencia(Sessao& sessao, QObject* pai = nullptr);
    // Waits for a command still on its way: its answer has nowhere to go afterwards.
    ~ControleConferencia() override;

    // "Notas Abertas", "Notas Finalizadas", "Notas Confirmadas", in the order of orders::FiltroConferencia.
    static QStringList Filtros();
    static QString DicaFiltros();
    // The bottom line of the window.
    static QString Instrucao();
    // Shown while a command is on its way.
    static QString TextoAguarde();

    // -- Header
    QStringList Lojas() const;
    QString Loja() const;
    QDate De() const;
    QDate Ate() const;
    orders::FiltroConferencia Filtro() const;
    void DefineLoja(const QString& banco);
    void DefinePeriodo(const QDate& de, const QDate& ate);
    void DefineFiltro(orders::FiltroConferencia filtro);
    // The left page's caption: the searched state between two blanks.
    QString TituloPagina() const;

    ModeloTabela& Notas() { return *m_notas; }
    ModeloTabela& Itens() { return *m_itens; }
    int NotaAtual() const; // row of Notas(), -1 for none

    // The context menu of the focused invoice; nothing while a command is on its way.
    orders::ComandosConferencia Comandos() const;
    bool Ocupado() const { return m_ocupado; }

    // Opened from the entry window for one invoice: its store, the period around it and its key; the search
    // runs once.
    void AbreParaNota(const QString& banco, const QDate& de, const QDate& ate, const QString& chave);

    orders::ConferenciaCega& Conferencia() { return *m_c; }

public slots:
    // btPesquisar; raises what failed, the grids showing what the steps before it loaded.
    void Pesquisa();
    Sessao& sessao() { return m_sessao; }
    void FocaNota(int row);
    // The focused invoice's command, sent in the background; after "777" the list is read again, any other
    // answer is shown after the command's error text and nothing is re-read.
    void Executa(orders::ComandoConferencia comando);

signals:
    void alterado();
    void ocupadoMudou(bool ocupado);
    // A command came back: accepted or not.
    void comandoConcluido(orders::ComandoConferencia comando, bool ok);

private:
    void atualiza();
    void mensagem(const QString& texto, bool erro);

    Sessao& m_sessao;
    std::unique_ptr<orders::ConferenciaCega> m_c;
    ModeloTabela* m_notas;
    ModeloTabela* m_itens;
    bool m_ocupado = false;
    // The commands' worker: one at a time, never waiting on this thread. Last: it stops first.
    SegundoPlano m_tarefas{1};
};

} // namespace tarvix::app
