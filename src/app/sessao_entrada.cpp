/*
 * Runs the entry session without a user: it starts the base session, puts one entry document on
 * top of its data module and answers prompts by fixed rules. CarregaNota fills an invoice from a
 * file or, failing that, from the NF-e database, which needs a started session. PendenciasItens
 * then reads the document's items and says in text what each incomplete one lacks.
 */
#include "app/sessao_entrada.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "nfe/documento_fiscal.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QFileInfo>

namespace tarvix::app {

QString CarregaNota(Sessao& sessao, const QString& arquivoOuChave, nfe::TNFe& nota) {
    // An existing file wins even when its name has the form of an access key; only the key is
    // trimmed.
    if (QFileInfo(arquivoOuChave).isFile()) {
        nfe::CarregaArquivoXML(arquivoOuChave, nota);
        return QFileInfo(arquivoOuChave).absoluteFilePath();
    }
    const QString chave = arquivoOuChave.trimmed();
    if (!nfe::FormaDeChave(chave))
        throw common::Erro(
            QStringLiteral("%1: arquivo não encontrado e não é uma chave de acesso.").arg(arquivoOuChave));
    const std::optional<data::TDocumentoXml> xml = data::qrExportarXML(sessao.dm->ConexaoNFE, chave);
    // A key with no row and a row with empty XML end in the same message.
    if (!xml || xml->documento_xml.isEmpty())
        throw common::Erro(QStringLiteral("%1: A NF-e ainda não está disponível!").arg(chave));
    sessao.dm->CarregaTextXML(xml->documento_xml, nota);
    return {};
}

bool InteracaoLote::Pergunta(common::IdPergunta id, const QString& texto, const QString&) {
    // Both lists grow together, so the same index gives a question's text and its id, whatever the
    // answer.
    perguntas.append(texto);
    idsPerguntas.append(id);
    switch (id) {
    case common::IdPergunta::DiferencaTotal:
        return aceitaDiferenca;
    case common::IdPergunta::AtualizarNota:
        return true;
    case common::IdPergunta::AtualizacaoImportante:
    case common::IdPergunta::ImportarTodos:
    case common::IdPergunta::VincularProduto:
    case common::IdPergunta::VincularPedidos:
    case common::IdPergunta::AceitarSugestoes:
        break;
    }
    return false;
}

// The base keeps the address of `interacao` and uses it only once the session starts.
SessaoEntrada::SessaoEntrada() : Sessao(&interacao) {}

SessaoEntrada::~SessaoEntrada() {
    // The document was built over *dm and `interacao`, so it goes before either of them.
    doc.reset();
}

bool SessaoEntrada::Inicia(QString& erro) {
    if (!Sessao::Inicia(erro)) return false;
    // This needs the dm that the base start creates; when that start fails, doc is not created.
    doc = std::make_unique<entry::DocumentoEntrada>(*dm, interacao);
    doc->bShowMessage = false;
    return true;
}

QStringList SessaoEntrada::PendenciasItens() const {
    QStringList r;
    for (const entry::ItemEntrada& it : doc->cdsItensEnt) {
        QStringList falta;
        if (it.COD_PROD == 0) falta << QStringLiteral("sem produto vinculado");
        // A CFOP holding only punctuation or blanks counts as missing, since just its digits are
        // looked at.
        if (common::SoNumeros(it.CFOP).isEmpty()) falta << QStringLiteral("sem CFOP");
        if (it.COD_TIPO == 0) falta << QStringLiteral("sem tipo de entrada");
        if (falta.isEmpty()) continue;
        // The texts go in through one multi-argument call, which replaces in a single pass, so a
        // "%1" inside a product description is not taken for a placeholder.
        r << QStringLiteral("item %1: %2 (código %3%4, CST %5, CFOP %6): %7")
                 .arg(it.COD_ITEM_ENTRADA)
                 .arg(it.DESCRICAO_NOTA, it.CODIGO_PROD_FORNECE,
                      it.CODIGO_BARRAS.isEmpty() ? QString() : QStringLiteral(", EAN ") + it.CODIGO_BARRAS,
                      it.ORIGEM_CST + it.CST, it.CFOP_DOC, falta.join(QStringLiteral(", ")));
    }
    return r;
}

} // namespace tarvix::app
