#pragma once

#include <QString>
#include <memory>

namespace tarvix::data {
class TDMDados;
}
namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::app {

// An XML file stored in the NF-e database.
struct XmlGravado {
    QString arquivo;
    QString chave;
    std::shared_ptr<nfe::TNFe> nota; // read from the file, for the entry window
};

// Stores an NF-e file in the NF-e database (a new document, or the stored XML of its key replaced), so that
// the invoice is listed as available. The key is the one of <chNFe>, else the Id of infNFe. Raises
// common::ErroLeitura with the reason for a file that is missing, is not an NF-e or carries no access key;
// database errors as they come.
XmlGravado GravaXmlDocumento(data::TDMDados& dm, const QString& arquivo);

} // namespace tarvix::app
