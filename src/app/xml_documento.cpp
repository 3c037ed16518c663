/*
 * Loads an NF-e file, puts it through the key check and the trust check, and only then writes its
 * text to the NF-e database under its key. Each failed check throws before the write, so a refused
 * file leaves the stored document as it was.
 */
#include "app/xml_documento.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "entry/conferencia_nota.h"
#include "nfe/documento_fiscal.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QFileInfo>

namespace tarvix::app {

XmlGravado GravaXmlDocumento(data::TDMDados& dm, const QString& arquivo) {
    XmlGravado r;
    r.arquivo = arquivo;
    r.nota = std::make_shared<nfe::TNFe>();
    if (!nfe::CarregaArquivoXML(arquivo, *r.nota))
        throw common::ErroLeitura(QStringLiteral("%1: arquivo não encontrado.").arg(arquivo));
    // Without a key every such file would overwrite the same stored document.
    r.chave = r.nota->Chave.trimmed();
    if (!nfe::FormaDeChave(r.chave))
        throw common::ErroLeitura(
            QStringLiteral("%1: a NF-e não informa a chave de acesso (nem <chNFe> nem o Id de infNFe).")
                .arg(QFileInfo(arquivo).fileName()));
    // A stored document is listed as "Disponível": a forgery must never get there.
    const nfe::ResultadoConfianca conferencia =
        nfe::ConferenciaConfianca(entry::OpcoesDeConfianca(dm.ConfigSistema, &dm.ConexaoNFE))
            .ConfereTexto(r.nota->TextoXml);
    // Only refusals stop the file; findings that are mere warnings let it be stored.
    if (conferencia.recusada())
        throw common::ErroLeitura(
            QStringLiteral("%1: a nota não passou na conferência e não foi gravada:\n%2")
                .arg(QFileInfo(arquivo).fileName(), entry::MotivosRecusa(conferencia)));
    // The text stored is the very TextoXml that was checked; the file is not read a second time.
    data::qrImportarXML(dm.ConexaoNFE, r.chave, r.nota->TextoXml);
    return r;
}

} // namespace tarvix::app
