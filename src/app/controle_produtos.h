#pragma once

#include "app/modelo_produtos.h"
#include "app/segundo_plano.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace tarvix::editors {
class ConsultaProdutos;
class ListaProdutos;
} // namespace tarvix::editors

namespace tarvix::app {

class ControleEntrada;
class Sessao;

// The entry item the search links (the header panel): read-only texts.
struct ItemVinculo {
    QString CODIGO_BARRAS;
    QString DESCRICAO_NOTA;
    QString CustoTotal; // VLR_TOTAL
    QString Qtde;       // QUANTIDADE
};

// The product window's logic: the in-memory product search of the session's store, its grid model, and
// the link of the entry window's current item. One for the program's life, as the list it holds is read
// once; opened to link an item or to browse. Commands that read the database throw common::Erro.
class ControleProdutos : public QObject {
    Q_OBJECT
public:
    explicit ControleProdutos(Sessao& sessao, QObject* pai = nullptr);
    ~ControleProdutos() override;

    ModeloProdutos& Modelo() { return *m_modelo; }

    // -- Opening: the search text cleared; the list read on the first opening and, with several stores,
    // when another store is connected since. The read runs on a worker: the window shows at once, and its
    // first rows arrive to be searched while the rest is read.
    void AbreVinculo(ControleEntrada& entrada, int item);
    void AbreNavegacao();
    // The list is being read on the worker.
    bool Lendo() const { return m_lendo; }
    // Linking mode: the item's panel and "Vincular" are shown.
    bool Vinculo() const;
    ItemVinculo Item() const;
    static QString TextoStatus();

    // -- State
    const QString& Texto() const;
    bool QualquerParte() const; // rgPesq: "Qualquer Parte" (1) or "Início" (0)
    bool Inativos() const;
    int Atual() const; // row of the model highlighted; -1 without rows

    // -- Commands
    void DefineTexto(const QString& texto);
    void AlternaModo(); // F3
    void DefineQualquerParte(bool qualquerParte);
    void AtualizaConsulta();  // F5
    void RecarregaProdutos(); // "Recarregar Produtos"
    void MostraInativos(bool mostra);
    void Move(int linhas); // Up, Down, Page Up, Page Down
    // A wheel notch: a page up when `delta` is positive, a page down otherwise.
    void Roda(int delta, int linhasPorPagina);
    void DefineAtual(int linha);
    // Enter in the search box (links only on the exact code or barcode typed), Enter or double-click in the
    // grid and "Vincular". True when the item was linked: the window closes.
    bool EnterPesquisa();
    bool Vincular();

signals:
    void listaAlterada();          // the model was reset
    void leituraTerminada();       // the worker's read ended (with the whole list, or an error shown)
    void atualAlterado(int linha); // the highlighted row
    void modoAlterado(bool qualquerParte);
    void aguarde(const QString& texto);
    void aguardeFim();
    void fecha(); // an item linked

private:
    // Runs a command on the search and brings the model and the highlight up to it.
    template <typename F> auto Comando(F&& f, bool le = false);
    void Sincroniza();
    // Reads the list on the worker when the search needs it.
    void LeSePreciso();
    void RecebeLista(editors::ListaProdutos&& lista, bool completa, const QString& loja);
    // A command reads the list itself: a read still running is dropped.
    void ParaLeitura();

    Sessao& m_sessao;
    std::unique_ptr<editors::ConsultaProdutos> m_consulta;
    ModeloProdutos* m_modelo;
    QPointer<ControleEntrada> m_entrada;
    int m_item = -1;
    quint64 m_geracao = 0;
    bool m_lendo = false;
    QString m_lojaLendo;    // the store being read
    SegundoPlano m_leitura; // last: it drops the read before the rest goes
};

} // namespace tarvix::app
