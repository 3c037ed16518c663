#pragma once

#include "app/sessao.h"
#include "common/interacao.h"
#include "entry/documento_entrada.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::app {

// An invoice from a file, or from the NF-e database by its access key, into `nota`; the XML text becomes
// the session's current one. Gives the file's full path (for GravaXml), empty for a key. Throws common::Erro.
QString CarregaNota(Sessao& sessao, const QString& arquivoOuChave, nfe::TNFe& nota);

// Answers of a run without a user, by question: the difference as configured, the update Yes (the user
// asked for the update), anything else No. Texts are collected.
class InteracaoLote : public common::InteracaoColetora {
public:
    bool aceitaDiferenca = false;
    bool Pergunta(common::IdPergunta id, const QString& texto, const QString& titulo) override;
};

// The session of the entry commands: the program's start without windows, then one entry document in
// collecting mode.
class SessaoEntrada : public Sessao {
public:
    SessaoEntrada();
    ~SessaoEntrada() override;

    using Sessao::Inicia;
    // The start, then the document.
    bool Inicia(QString& erro) override;

    InteracaoLote interacao;
    std::unique_ptr<entry::DocumentoEntrada> doc;

    QString CarregaNota(const QString& arquivoOuChave, nfe::TNFe& nota) {
        return app::CarregaNota(*this, arquivoOuChave, nota);
    }

    // What the document still needs, one line per item: no product, no CFOP, no movement type.
    QStringList PendenciasItens() const;
};

} // namespace tarvix::app
