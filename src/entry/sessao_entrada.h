#pragma once

#include "common/contexto.h"
#include "common/interacao.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::entry {

// Answers of a run without a user, by question: the difference as configured, the update Yes (the user
// asked for the update), anything else No. Texts are collected.
class InteracaoLote : public common::InteracaoColetora {
public:
    bool aceitaDiferenca = false;
    bool Pergunta(common::IdPergunta id, const QString& texto, const QString& titulo) override;
};

// The program's start without windows for the entry commands: settings, connections, store list, upkeep
// and ERP configuration, then one entry document in collecting mode.
class SessaoEntrada {
public:
    SessaoEntrada();
    ~SessaoEntrada();

    // False (with `erro`) when the installation cannot be reached. Warnings of the start stay in `avisos`.
    bool Inicia(QString& erro);
    QStringList avisos;

    common::Contexto ctx;
    InteracaoLote interacao;
    std::unique_ptr<data::TDMDados> dm;
    std::unique_ptr<DocumentoEntrada> doc;

    // An invoice from a file, or from the NF-e database by its access key. Gives the file's full path (for
    // GravaXml), empty for a key. Throws common::Erro.
    QString CarregaNota(const QString& arquivoOuChave, nfe::TNFe& nota);

    // What the document still needs, one line per item: no product, no CFOP, no movement type.
    QStringList PendenciasItens() const;
};

} // namespace tarvix::entry
