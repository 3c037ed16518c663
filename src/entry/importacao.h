#pragma once

#include "entry/estado_entrada.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tarvix::data {
class TDMDados;
}

namespace tarvix::entry {

class DocumentoEntrada;

// What happened to one listed invoice of a batch import.
struct NotaImportada {
    QString chave;
    QString numero;
    QString fornecedor;
    QString loja;
    bool disponivel = false; // its XML is stored
    bool lancada = false;    // posted by this run
    int COD_ENTRADA = 0;
    QString erro;              // an error that stopped this invoice (the run went on)
    QString verificacao;       // VerificarImportacao's text, empty when sound
    BloqueioGravacao bloqueio; // what the store requires before posting and the invoice lacks
};

// The question "Importar Todos" asks before it starts.
inline const QString PerguntaImportarTodos =
    QStringLiteral("Deseja tentar importar todos os XMLs disponíveis?");

struct OpcoesImportacao {
    QDateTime de;
    QDateTime ate;
    // Asks PerguntaImportarTodos first (the command line does not).
    bool confirma = true;
    // Runs after each invoice is loaded and before the post button is looked at (the CFOP decisions of a
    // batch).
    std::function<void(DocumentoEntrada&)> aposCarga;
    // Position (from 0) and number of the pending rows, after each row.
    std::function<void(int posicao, int total)> progresso;
    // Asked before each row: true stops the run there (the window closed).
    std::function<bool()> parar;
};

struct ResultadoImportacao {
    bool confirmada = false;
    std::vector<NotaImportada> notas; // every pending row of the period, available or not
    QStringList MessageLog;           // the text of the log window
    int lancadas() const;
};

// "Importar Todos": every available invoice of the period that is not posted yet is loaded into the entry
// document and posted when its post button is enabled after loading; the entry is then checked with
// VerificarImportacao. One failing invoice never stops the run. Messages of the document are collected in
// its MessageLog (the difference question still goes to the Interacao).
ResultadoImportacao ImportaTodos(data::TDMDados& dm, DocumentoEntrada& doc, const OpcoesImportacao& opcoes);

} // namespace tarvix::entry
