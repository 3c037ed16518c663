#pragma once

#include "app/xml_documento.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tarvix::app {

class Sessao;

// "Importar Arquivo": the two ways to an XML file (a file from the XML folder or anywhere, or the national
// portal in the browser), and the storing of the chosen file in the NF-e database.
class ControleImportaDocumento : public QObject {
    Q_OBJECT
public:
    explicit ControleImportaDocumento(Sessao& sessao, QObject* pai = nullptr);

    Sessao& sessao() { return m_sessao; }
    // A chooser starts: nothing is chosen.
    void IniciaEscolha();
    // Stores the chosen file (its key from <chNFe>, else from the Id of infNFe). A file that is not an NF-e,
    // has no key or cannot be stored is refused: the error says why. False for no file.
    bool GravaXmlDocumento(const QString& arquivo);
    // The stored invoice; nothing until a file was stored.
    const std::optional<XmlGravado>& Gravado() const { return m_gravado; }

signals:
    void notaGravada(const QString& chave, const QString& arquivo);

private:
    Sessao& m_sessao;
    std::optional<XmlGravado> m_gravado;
};

} // namespace tarvix::app
