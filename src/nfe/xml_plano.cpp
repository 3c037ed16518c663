#include "nfe/xml_plano.h"

#include "common/erro.h"

#include <QXmlStreamReader>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tarvix::nfe {

using common::ErroLeitura;

QStringList DocumentoPlano::Texto() const {
    QStringList r;
    r.reserve(qsizetype(linhas.size()));
    for (const LinhaPlana& l : linhas)
        r.append(l.texto());
    return r;
}

QString MensagemNiveisExcedidos(const QString& origem, qint64 linha, qint64 coluna) {
    return QStringLiteral(
               "%1: o XML não pode ser lido (linha %2, coluna %3): há elementos aninhados em mais de "
               "%4 níveis, muito além de qualquer NF-e.")
        .arg(origem)
        .arg(linha)
        .arg(coluna)
        .arg(NiveisMaximosXml);
}

namespace {

bool soBrancos(QStringView s) {
    for (QChar c : s)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r'))
            return false;
    return true;
}

// The walk keeps, per open element, whether it has shown itself to be a container yet; an element is a
// text element only when its single child node is one text node, which is known at its end at the latest.
class Achatador {
public:
    Achatador(DocumentoPlano& doc, bool nfeAvulsaComoProc) : m_doc(doc), m_nfeAvulsa(nfeAvulsaComoProc) {}

    // `nome` is a shared copy (interna); `atributo(nome)` gives an attribute's value, or a null text when
    // the element has none.
    template <class Atributo> void inicio(const QString& nome, int prof, Atributo&& atributo) {
        if (!m_pilha.empty()) {
            fechaTexto();
            filhoNaoTexto();
        }
        Elemento e;
        e.nome = nome;
        e.prof = prof >= 0         ? prof
                 : m_pilha.empty() ? (m_nfeAvulsa && e.nome == QLatin1String("NFe") ? 1 : 0)
                                   : m_pilha.back().prof + 1;
        if (e.nome == QLatin1String("det")) {
            e.nItem = atributo(QLatin1String("nItem"));
        } else if (e.nome == QLatin1String("infNFe")) {
            if (!m_doc.temInfNFe) m_doc.idInfNFe = atributo(QLatin1String("Id"));
            m_doc.temInfNFe = true;
        } else if (e.nome == QLatin1String("dup") && m_pilha.size() >= 1 &&
                   m_pilha.back().nome == QLatin1String("cobr")) {
            m_doc.duplicatas.push_back({});
            e.eDup = true;
        }
        if (m_pilha.empty()) m_doc.raiz = e.nome;
        m_pilha.push_back(std::move(e));
    }

    void texto(QStringView t) {
        if (m_pilha.empty()) return;
        Elemento& e = m_pilha.back();
        if (!e.abertoTexto) {
            e.abertoTexto = true;
            e.acumulado = t.toString();
        } else {
            e.acumulado += t;
        }
    }
    void texto(QString&& t) {
        if (m_pilha.empty()) return;
        Elemento& e = m_pilha.back();
        if (!e.abertoTexto) {
            e.abertoTexto = true;
            e.acumulado = std::move(t);
        } else {
            e.acumulado += t;
        }
    }

    void outroNo() {
        if (m_pilha.empty()) return;
        fechaTexto();
        filhoNaoTexto();
    }

    void fim() {
        fechaTexto();
        Elemento& e = m_pilha.back();
        if (!e.resolvido) {
            if (e.filhos == 1 && e.temTexto) {
                emiteTexto(e);
            } else {
                resolveContainer(e);
            }
        }
        m_pilha.pop_back();
    }

    // Element names repeat endlessly; one shared copy of each spares an allocation per element.
    QString interna(QStringView nome) {
        const size_t h = qHash(nome);
        auto& balde = m_nomes[h];
        for (const QString& n : balde)
            if (n == nome) return n;
        balde.push_back(nome.toString());
        return balde.back();
    }

private:
    struct Elemento {
        QString nome;
        int prof = 0;
        QString nItem;
        bool resolvido = false;
        int filhos = 0;
        bool temTexto = false; // the first child is a text node
        bool abertoTexto = false;
        QString acumulado;
        bool eDup = false;
    };

    void fechaTexto() {
        Elemento& e = m_pilha.back();
        if (!e.abertoTexto) return;
        e.abertoTexto = false;
        if (soBrancos(e.acumulado)) {
            e.acumulado.clear();
            return;
        }
        ++e.filhos;
        if (e.filhos == 1) {
            e.temTexto = true;
        } else if (!e.resolvido) {
            resolveContainer(e);
        }
    }

    void filhoNaoTexto() {
        Elemento& e = m_pilha.back();
        ++e.filhos;
        if (!e.resolvido) resolveContainer(e);
    }

    void emite(LinhaPlana::Tipo tipo, QString chave = {}, QString valor = {}) {
        m_doc.linhas.push_back({tipo, std::move(chave), std::move(valor)});
    }

    void emiteTexto(Elemento& e) {
        e.resolvido = true;
        if (m_pilha.size() >= 3 && m_pilha[m_pilha.size() - 2].eDup) {
            DuplicataLida& d = m_doc.duplicatas.back();
            if (e.nome == QLatin1String("nDup"))
                d.nDup = e.acumulado.trimmed();
            else if (e.nome == QLatin1String("dVenc"))
                d.dVenc = e.acumulado.trimmed();
            else if (e.nome == QLatin1String("vDup"))
                d.vDup = e.acumulado.trimmed();
        }
        emite(LinhaPlana::Chave, m_prefixo.isEmpty() ? e.nome : m_prefixo + e.nome, std::move(e.acumulado));
        if (e.prof == 5 && m_impostos) m_prefixo = e.nome + QLatin1Char('_');
    }

    void resolveContainer(Elemento& e) {
        e.resolvido = true;
        QString secao = e.nome;
        bool item = false;
        if (e.nome == QLatin1String("det")) {
            ++m_doc.iQtdeProd;
            secao = QStringLiteral("Produto") + QString::number(m_doc.iQtdeProd);
            item = true;
            m_prefixo.clear();
            m_impostos = false;
        }
        if (e.nome == QLatin1String("imposto")) m_impostos = true;
        if (e.nome == QLatin1String("total")) {
            m_impostos = false;
            m_prefixo.clear();
        }
        if (e.prof == 3 && !secao.isEmpty()) {
            emite(LinhaPlana::Vazia);
            emite(LinhaPlana::Secao, secao);
            if (item && !e.nItem.isEmpty()) emite(LinhaPlana::Chave, QStringLiteral("NumItem"), e.nItem);
        }
        if (e.prof == 5 && m_impostos) m_prefixo = e.nome + QLatin1Char('_');
        if (secao == QLatin1String("protNFe")) {
            emite(LinhaPlana::Vazia);
            emite(LinhaPlana::Secao, QStringLiteral("DadosNFE"));
        }
    }

    DocumentoPlano& m_doc;
    std::unordered_map<size_t, std::vector<QString>> m_nomes;
    bool m_nfeAvulsa = false;
    std::vector<Elemento> m_pilha;
    QString m_prefixo;
    bool m_impostos = false;
};

[[noreturn]] void falha(const QString& origem, const QXmlStreamReader& r, const QString& motivo) {
    throw ErroLeitura(QStringLiteral("%1: XML inválido na linha %2, coluna %3: %4")
                          .arg(origem)
                          .arg(r.lineNumber())
                          .arg(r.columnNumber())
                          .arg(motivo),
                      r.errorString());
}

QString motivoPortugues(const QXmlStreamReader& r) {
    const QString e = r.errorString();
    static const std::pair<const char*, const char*> traducoes[] = {
        {"Opening and ending tag mismatch.", "a marca de fechamento não corresponde à de abertura"},
        {"Start tag expected.", "era esperado o início de um elemento"},
        {"Extra content at end of document.", "há conteúdo depois do fim do documento"},
        {"Invalid XML character.", "caractere inválido para XML"},
        {"Unexpected '", "caractere inesperado"},
    };
    for (const auto& [en, pt] : traducoes)
        if (e.startsWith(QLatin1String(en))) return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(pt), e);
    if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return QStringLiteral("o documento termina antes do fim (%1)").arg(e);
    if (e.contains(QLatin1String("encod"), Qt::CaseInsensitive))
        return QStringLiteral("codificação de caracteres inválida ou não suportada (%1)").arg(e);
    return QStringLiteral("documento mal formado (%1)").arg(e);
}

void percorre(QXmlStreamReader& r, DocumentoPlano& doc, const QString& origem, bool nfeAvulsa) {
    Achatador a(doc, nfeAvulsa);
    bool algumElemento = false;
    int niveis = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++niveis > NiveisMaximosXml)
                throw ErroLeitura(MensagemNiveisExcedidos(origem, r.lineNumber(), r.columnNumber()));
            algumElemento = true;
            a.inicio(a.interna(r.qualifiedName()), -1, [&r](QLatin1String nome) {
                const QXmlStreamAttributes atributos = r.attributes();
                return atributos.hasAttribute(nome) ? atributos.value(nome).toString() : QString();
            });
            break;
        }
        case QXmlStreamReader::EndElement:
            --niveis;
            a.fim();
            break;
        case QXmlStreamReader::Characters:
            // Here a CDATA section makes its element a container, as a DOM walk sees it.
            if (r.isCDATA())
                a.outroNo();
            else
                a.texto(r.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            a.outroNo();
            break;
        case QXmlStreamReader::DTD:
            // NF-e documents never carry a DTD; refusing it also keeps entity expansion out.
            falha(origem, r, QStringLiteral("declarações DTD não são aceitas"));
        case QXmlStreamReader::EntityReference:
            falha(origem, r, QStringLiteral("referência a entidade desconhecida &%1;").arg(r.name()));
        case QXmlStreamReader::Invalid:
            falha(origem, r, motivoPortugues(r));
        default:
            break;
        }
    }
    if (r.hasError()) {
        if (!algumElemento && r.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            throw ErroLeitura(QStringLiteral("%1: o documento está vazio ou não contém XML.").arg(origem));
        falha(origem, r, motivoPortugues(r));
    }
    if (!algumElemento)
        throw ErroLeitura(QStringLiteral("%1: o documento está vazio ou não contém XML.").arg(origem));
}

// Bytes carry their declared encoding; text is already decoded.
template <typename Texto>
DocumentoPlano achata(const Texto& xml, const QString& origem, bool nfeAvulsa, const char* vazio) {
    DocumentoPlano doc;
    if (xml.trimmed().isEmpty())
        throw ErroLeitura(QStringLiteral("%1: %2").arg(origem, QString::fromUtf8(vazio)));
    doc.linhas.reserve(size_t(xml.size() / 40));
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    percorre(r, doc, origem, nfeAvulsa);
    return doc;
}

// The walk of a parsed tree. Signed values (AchataAssinado) are read as the signature covers them: text
// and CDATA joined, comments and processing instructions left out (canonical XML drops them). A whole
// document (AchataXml) is walked as the stream reader sees it: qualified names, and a CDATA section, a
// comment or a processing instruction makes its element a container.
class PercursoArvore {
public:
    enum class Modo { Assinado, Documento };
    PercursoArvore(Achatador& a, Modo modo) : m_a(a), m_documento(modo == Modo::Documento) {}

    // False when the document nests deeper than NiveisMaximosXml (nothing more is walked then).
    bool elemento(const xmlNode* n, int prof, int nivel = 1) {
        if (nivel > NiveisMaximosXml) return false;
        m_a.inicio(nome(n), prof, [n](QLatin1String atributo) {
            for (const xmlAttr* a = n->properties; a; a = a->next)
                if (!a->ns && xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(atributo.data())) == 0) {
                    // Attribute values are one text child, entities already replaced.
                    if (a->children && !a->children->next && a->children->type == XML_TEXT_NODE)
                        return QString::fromUtf8(reinterpret_cast<const char*>(a->children->content));
                    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
                    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(v));
                    xmlFree(v);
                    return r;
                }
            return QString();
        });
        for (const xmlNode* c = n->children; c; c = c->next) {
            switch (c->type) {
            case XML_ELEMENT_NODE:
                if (!elemento(c, prof < 0 ? -1 : prof + 1, nivel + 1)) return false;
                break;
            case XML_TEXT_NODE:
                // Blanks between elements are no value; only beside CDATA (signed values) they join one.
                if (c->content && !(soBrancos(c->content) &&
                                    (m_documento || !(juntaTexto(c->prev) || juntaTexto(c->next)))))
                    m_a.texto(QString::fromUtf8(reinterpret_cast<const char*>(c->content)));
                break;
            case XML_CDATA_SECTION_NODE:
                if (m_documento)
                    m_a.outroNo();
                else if (c->content)
                    m_a.texto(QString::fromUtf8(reinterpret_cast<const char*>(c->content)));
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                if (m_documento) m_a.outroNo();
                break;
            default:
                break;
            }
        }
        m_a.fim();
        return true;
    }

private:
    static bool soBrancos(const xmlChar* t) {
        for (; *t; ++t)
            if (*t != ' ' && *t != '\t' && *t != '\n' && *t != '\r') return false;
        return true;
    }
    static bool juntaTexto(const xmlNode* n) {
        return n && (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE);
    }

    // Names come from the parser's dictionary: one conversion per distinct pointer.
    const QString& nome(const xmlNode* n) {
        const xmlChar* prefixo = m_documento && n->ns ? n->ns->prefix : nullptr;
        auto it = m_nomes.find({n->name, prefixo});
        if (it == m_nomes.end()) {
            QString q = QString::fromUtf8(reinterpret_cast<const char*>(n->name));
            if (prefixo) q = QString::fromUtf8(reinterpret_cast<const char*>(prefixo)) + QLatin1Char(':') + q;
            it = m_nomes.emplace(std::pair{n->name, prefixo}, m_a.interna(q)).first;
        }
        return it->second;
    }

    struct HashPar {
        size_t operator()(const std::pair<const xmlChar*, const xmlChar*>& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    Achatador& m_a;
    bool m_documento;
    std::unordered_map<std::pair<const xmlChar*, const xmlChar*>, QString, HashPar> m_nomes;
};

struct LiberaContexto {
    void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};
struct LiberaDocumento {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

// The fast road: libxml2 builds the tree, the walk flattens it. Empty when the document is not plainly
// well-formed (errors, namespace faults, a DTD, too deep): the stream reader then reads it again and
// gives its own verdict, with the line and column it always gave.
std::optional<DocumentoPlano> achataArvore(const char* dados, qsizetype tamanho, const char* codificacao,
                                           bool nfeAvulsa) {
    if (tamanho > std::numeric_limits<int>::max()) return std::nullopt;
    const QByteArrayView bytes(dados, tamanho);
    if (bytes.contains("<!DOCTYPE") || bytes.contains("<!ENTITY")) return std::nullopt;
    std::unique_ptr<xmlParserCtxt, LiberaContexto> ctx(xmlNewParserCtxt());
    if (!ctx) return std::nullopt;
    std::unique_ptr<xmlDoc, LiberaDocumento> doc(
        xmlCtxtReadMemory(ctx.get(), dados, int(tamanho), nullptr, codificacao,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT));
    if (!doc || !ctx->wellFormed || !ctx->nsWellFormed || doc->intSubset || doc->extSubset)
        return std::nullopt;
    const xmlNode* raiz = xmlDocGetRootElement(doc.get());
    if (!raiz) return std::nullopt;
    DocumentoPlano plano;
    plano.linhas.reserve(size_t(tamanho / 40));
    Achatador a(plano, nfeAvulsa);
    PercursoArvore p(a, PercursoArvore::Modo::Documento);
    if (!p.elemento(raiz, -1)) return std::nullopt;
    return plano;
}

} // namespace

DocumentoPlano AchataAssinado(const xmlNode* infNFe, const xmlNode* infProt) {
    DocumentoPlano doc;
    doc.raiz = QStringLiteral("nfeProc");
    Achatador a(doc, false);
    PercursoArvore p(a, PercursoArvore::Modo::Assinado);
    // Depths as inside nfeProc/NFe, so that the groups land in the sections of an authorised document.
    if (infNFe) p.elemento(infNFe, 2);
    if (infProt) {
        a.inicio(a.interna(u"protNFe"), 1, [](QLatin1String) { return QString(); });
        p.elemento(infProt, 2);
        a.fim();
    }
    return doc;
}

DocumentoPlano AchataXml(const QByteArray& xml, const QString& origem, bool nfeAvulsa) {
    if (auto doc = achataArvore(xml.constData(), xml.size(), nullptr, nfeAvulsa)) return std::move(*doc);
    return achata(xml, origem, nfeAvulsa, "o arquivo está vazio.");
}

DocumentoPlano AchataXml(const QString& xml, const QString& origem, bool nfeAvulsa) {
    // Decoded text: its declaration no longer names the encoding of these bytes.
    const QByteArray utf8 = xml.toUtf8();
    if (auto doc = achataArvore(utf8.constData(), utf8.size(), "UTF-8", nfeAvulsa)) return std::move(*doc);
    return achata(xml, origem, nfeAvulsa, "o texto XML está vazio.");
}

} // namespace tarvix::nfe
