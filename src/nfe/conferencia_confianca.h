#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <libxml/tree.h>
#include <memory>
#include <optional>
#include <vector>

namespace tarvix::nfe {

// What a finding does to the posting: Recusa writes nothing, Aviso is shown and lets it through.
enum class NivelAchado { Aviso, Recusa };

// One thing the check found, with a stable code (command line, logs) and a reason for the clerk.
struct Achado {
    QString codigo;
    QString motivo;
    NivelAchado nivel = NivelAchado::Recusa;
};

// The finding codes.
namespace codigo {
inline const QString ChaveDigito = QStringLiteral("chave-digito");
inline const QString ChaveProtocolo = QStringLiteral("chave-protocolo");
inline const QString ChaveCampos = QStringLiteral("chave-campos");
inline const QString Modelo = QStringLiteral("modelo");
inline const QString ProtocoloAusente = QStringLiteral("protocolo-ausente");
inline const QString ProtocoloNaoAutorizado = QStringLiteral("protocolo-nao-autorizado");
inline const QString Denegada = QStringLiteral("denegada");
inline const QString Cancelada = QStringLiteral("cancelada");
inline const QString Homologacao = QStringLiteral("homologacao");
inline const QString SomaItens = QStringLiteral("soma-itens");
inline const QString TotalNota = QStringLiteral("total-nota");
inline const QString ValorItem = QStringLiteral("valor-item");
inline const QString TotalComReforma = QStringLiteral("total-com-reforma");
inline const QString AssinaturaAusente = QStringLiteral("assinatura-ausente");
inline const QString AssinaturaInvalida = QStringLiteral("assinatura-invalida");
inline const QString CertificadoOutroEmitente = QStringLiteral("certificado-outro-emitente");
inline const QString CertificadoVencido = QStringLiteral("certificado-vencido");
inline const QString CadeiaNaoVerificada = QStringLiteral("cadeia-nao-verificada");
inline const QString CadeiaNaoConfiavel = QStringLiteral("cadeia-nao-confiavel");
inline const QString EmitenteDocumento = QStringLiteral("emitente-documento");
inline const QString DestinatarioDocumento = QStringLiteral("destinatario-documento");
inline const QString OutraEmpresa = QStringLiteral("outra-empresa");
inline const QString Estrutura = QStringLiteral("estrutura");
inline const QString ProtocoloDivergente = QStringLiteral("protocolo-divergente");
inline const QString ResumoDivergente = QStringLiteral("resumo-divergente");
} // namespace codigo

// The reason given for a key with a cancellation event (the posting, the update and the lists say the same).
inline const QString MotivoCancelada =
    QStringLiteral("A nota foi cancelada pelo emitente (há evento de cancelamento registrado).");

// The parsed document the check verified, kept so that what is posted is read from the very elements
// that were checked (AchataAssinado, CarregaNotaConferida) and never from the rest of the file.
class DocumentoConferido {
public:
    DocumentoConferido(xmlDocPtr doc, const xmlNode* infNFe, const xmlNode* infProt)
        : m_doc(doc), m_infNFe(infNFe), m_infProt(infProt) {}
    ~DocumentoConferido() { xmlFreeDoc(m_doc); }
    DocumentoConferido(const DocumentoConferido&) = delete;
    DocumentoConferido& operator=(const DocumentoConferido&) = delete;

    const xmlNode* infNFe() const { return m_infNFe; }
    const xmlNode* infProt() const { return m_infProt; } // null for a document without protocol

private:
    xmlDocPtr m_doc;
    const xmlNode* m_infNFe;
    const xmlNode* m_infProt;
};

// The outcome for one document. An unreadable document has no findings and `legivel` off.
struct ResultadoConfianca {
    bool conferida = false; // the check ran (a document never checked is not trusted)
    bool legivel = false;
    QString erroLeitura;
    QString chave; // from infNFe/@Id
    std::vector<Achado> achados;
    // The checked elements, when the document has the layout's shape (no "estrutura" finding).
    std::shared_ptr<const DocumentoConferido> documento;

    bool recusada() const;  // unreadable, never checked, or some finding refuses
    bool temAvisos() const; // some finding warns
    bool tem(const QString& codigo) const;
    QStringList motivos(NivelAchado nivel) const;
    void adiciona(const QString& codigo, const QString& motivo, NivelAchado nivel);
};

// What the tax authority's distribution summarised of an invoice (resNFe): a second witness.
struct ResumoDistribuicao {
    QString cnpjEmitente;
    double valor = 0;
    QDate emissao;
};

// What the installation says about the check.
struct OpcoesConfianca {
    // Off: signature findings warn instead of refusing (a desk that gets re-indented XML).
    bool exigeAssinatura = true;
    // On: a homologation (test) invoice only warns.
    bool permiteHomologacao = false;
    // Folder of trusted root (and intermediate) certificates, PEM or DER; empty: the chain is not checked.
    QString pastaRaizes;
    // Whether the NF-e database holds a cancellation event for the key; empty: not asked.
    std::function<bool(const QString& chave)> cancelada;
    // The fiscal distribution's summary of the key, when the NF-e database holds one; empty: not asked.
    std::function<std::optional<ResumoDistribuicao>(const QString& chave)> resumo;
};

// The trust check of an invoice before anything of it is written: is this XML the authorised NF-e it
// claims to be? It reads the XML on its own (libxml2) and verifies the XML signature of infNFe with
// libxmlsec1 over OpenSSL; it never touches a database (the cancellation question is asked through the
// options). Safe to run on any thread.
class ConferenciaConfianca {
public:
    explicit ConferenciaConfianca(OpcoesConfianca opcoes = {}) : m_opcoes(std::move(opcoes)) {}

    // `xml` as it came (file bytes; the declared encoding applies).
    ResultadoConfianca Confere(const QByteArray& xml) const;
    // XML text already decoded (the NF-e database, the file pipeline's TextoXml).
    ResultadoConfianca ConfereTexto(const QString& xml) const;

private:
    ResultadoConfianca confere(const QByteArray& xml, bool utf8) const;
    OpcoesConfianca m_opcoes;
};

// True for a CNPJ (14 characters, letters allowed before the check digits) or a CPF (11 digits) whose
// check digits are right.
bool DocumentoFiscalValido(const QString& numero);

} // namespace tarvix::nfe
