#pragma once

#include <QString>
#include <QStringList>

namespace tarvix::common {

// Every Yes/No question the program asks. A run without a user answers by the id, never by the text.
enum class IdPergunta {
    AtualizacaoImportante, // start-up: a newer version of the first two digits; start the updater?
    DiferencaTotal,        // posting: the items do not add up to the invoice total; post anyway?
    AtualizarNota,         // "Atualizar NFe": rewrite the fiscal data of the posted entry?
    ImportarTodos,         // "Importar Todos": try every available XML of the period?
    VincularProduto,       // product search: link the entry's item to the highlighted product?
    VincularPedidos,       // order window: link the marked invoices and orders?
    AceitarSugestoes,      // entry window: link every item to its suggestion above the confidence?
};

// Every prompt to the user goes through this seam: the desktop program shows boxes and dialogs,
// batch runs, the command line and tests collect the texts and answer from a script.
class Interacao {
public:
    enum class Tipo { Informacao, Aviso, Erro };
    virtual ~Interacao() = default;
    virtual void Mensagem(const QString& texto, const QString& titulo, Tipo tipo) = 0;
    // Yes/No question; true is Yes.
    virtual bool Pergunta(IdPergunta id, const QString& texto, const QString& titulo) = 0;
    virtual QString EscolheArquivo(const QString& titulo, const QString& pasta, const QString& filtro) = 0;
    virtual QString EscolhePasta(const QString& titulo, const QString& pasta) = 0;
    virtual bool AbreUrl(const QString& url) = 0;
};

// Collects messages; questions get the scripted answers in order, then the default answer.
class InteracaoColetora : public Interacao {
public:
    void Mensagem(const QString& texto, const QString& titulo, Tipo tipo) override;
    bool Pergunta(IdPergunta id, const QString& texto, const QString& titulo) override;
    QString EscolheArquivo(const QString&, const QString&, const QString&) override {
        return proximoArquivo();
    }
    QString EscolhePasta(const QString&, const QString&) override { return proximoArquivo(); }
    bool AbreUrl(const QString& url) override {
        urls.append(url);
        return abreUrls;
    }

    QStringList mensagens;
    QStringList perguntas;
    QList<IdPergunta> idsPerguntas; // beside their texts
    QStringList urls;
    bool abreUrls = true; // false: as if no browser were installed
    QList<bool> respostas;
    bool respostaPadrao = false;
    QStringList arquivos;

private:
    QString proximoArquivo() { return arquivos.isEmpty() ? QString() : arquivos.takeFirst(); }
};

// Texts to standard error, every question answered No: where prompts go when nobody was given to ask.
Interacao& InteracaoConsole();

// Title of the message boxes of the data layer.
inline const QString TituloAplicacao = QStringLiteral("Bexorim Danfe");

} // namespace tarvix::common
