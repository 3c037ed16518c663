#pragma once

#include "app/segundo_plano.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarvix::app {

class Sessao;

enum class ResultadoBrowse {
    ChaveInvalida, // told "Digite uma chave válida!"
    Encontrado,    // the file is already in one of the folders: the window closes
    Aguardando,    // the portal page is open and the waiting task runs
};

// "Importar do Browser": the key goes to the clipboard, the national portal's consultation page opens in the
// browser, and a task waits for the user to save "<key>.xml" into the XML folder, the download folder or the
// user's Downloads folder. The file is used where it is found.
class ControleImportaBrowse : public QObject {
    Q_OBJECT
public:
    explicit ControleImportaBrowse(Sessao& sessao, QObject* pai = nullptr);
    // Stops the waiting task: it never reports to a closed window.
    ~ControleImportaBrowse() override;

    // The three folders, in the order they are tried.
    QStringList Pastas() const;
    // True when "<chave>.xml" is in one of the folders; the first found becomes the chosen file.
    bool VerificaArquivo(const QString& chave);
    ResultadoBrowse AbreNavegador(const QString& chave);
    // Closing the window by any way: the task stops at its next look and the wait ends now.
    void Cancela();
    bool Aguardando() const { return m_tarefas.EmAndamento() > 0; }
    QString Escolhido() const { return m_escolhido; }
    // The portal page of the last AbreNavegador, and whether a browser took it (none installed: the user
    // opens it by hand while the wait goes on).
    QString Pagina() const { return m_pagina; }
    bool NavegadorAberto() const { return m_navegadorAberto; }
    // How long the task waits: tries and the pause between them (10 minutes by default).
    void DefineEspera(int tentativas, int intervaloMs);

signals:
    // Before the page opens: the window puts the key on the clipboard.
    void copiaChave(const QString& chave);
    // The task found the file: the window comes to the front and closes.
    void arquivoEncontrado(const QString& arquivo);
    // The task ended (found, cancelled or out of tries).
    void esperaTerminada();

private:
    Sessao& m_sessao;
    QString m_escolhido;
    QString m_pagina;
    bool m_navegadorAberto = false;
    int m_tentativas = 600;
    int m_intervaloMs = 1000;
    SegundoPlano m_tarefas{1};
};

// "<pasta><chave>.xml" for the first folder holding it; empty when none does (or the key is not 44 digits).
QString ProcuraArquivoChave(const QStringList& pastas, const QString& chave);

} // namespace tarvix::app
