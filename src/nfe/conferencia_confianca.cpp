/*
 * Decides whether the XML of an NF-e can be accepted, gathering findings in a ResultadoConfianca,
 * each a refusal or a warning. Both public entries lead to one private routine, which looks for a
 * DTD, parses with libxml2, checks the element structure and then compares key, protocol, parties,
 * totals, signature and distribution summary. The order matters: the later checks read the first
 * child of a given name, which is reliable for the main groups because the structure check has
 * already refused repeated ones. Problems that prevent reading end the run with an error text,
 * while later findings accumulate so the clerk sees them together. On a full run the parsed tree
 * is handed over to the result.
 */
#include "nfe/conferencia_confianca.h"

#include "common/formatos.h"
#include "nfe/assinatura_xml.h"
#include "nfe/chave_acesso.h"
#include "nfe/digitos.h"
#include "nfe/documento_fiscal.h"
#include "nfe/xml_plano.h"

#include <QStringList>
#include <cstring>
#include <libxml/parser.h>
#include <map>
#include <memory>

namespace tarvix::nfe {

// A result counts as refused until proven otherwise: one that was not checked, or whose XML gave
// no infNFe, has no findings at all and must still not pass as accepted.
bool ResultadoConfianca::recusada() const {
    if (!conferida || !legivel) return true;
    for (const Achado& a : achados)
        if (a.nivel == NivelAchado::Recusa) return true;
    return false;
}

// Looks at warnings alone, so a refused result may answer false here. Callers need recusada() as
// well.
bool ResultadoConfianca::temAvisos() const {
    for (const Achado& a : achados)
        if (a.nivel == NivelAchado::Aviso) return true;
    return false;
}

// Matches the code whatever its level: Homologacao, for instance, is a warning or a refusal
// depending on the options.
bool ResultadoConfianca::tem(const QString& codigo) const {
    for (const Achado& a : achados)
        if (a.codigo == codigo) return true;
    return false;
}

// Reasons keep the order in which the checks ran, and a code added twice gives two reasons.
QStringList ResultadoConfianca::motivos(NivelAchado nivel) const {
    QStringList r;
    for (const Achado& a : achados)
        if (a.nivel == nivel) r << a.motivo;
    return r;
}

// Appends without looking for duplicates. Cancelada can appear twice, once from the protocol's
// status and once from the caller's own record of cancellations.
void ResultadoConfianca::adiciona(const QString& codigo, const QString& motivo, NivelAchado nivel) {
    achados.push_back({codigo, motivo, nivel});
}

// The length alone picks the rule: 14 characters are checked as a CNPJ, any other length, empty
// included, goes to CPFValido.
bool DocumentoFiscalValido(const QString& numero) {
    return numero.size() == 14 ? CNPJValido(numero) : CPFValido(numero);
}

namespace {

// "<!DOCTYPE" or "<!ENTITY" anywhere: one pass looking for "<!", which an invoice holds rarely if ever.
bool DeclaraDtd(const QByteArray& xml) {
    const char* p = xml.constData();
    const char* fim = p + xml.size();
    // memchr jumps from one '<' to the next, so the text between tags is not compared. At the end
    // of the buffer the remaining length is zero, memchr returns null and the loop stops.
    while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(fim - p))))) {
        const QByteArrayView resto(p, fim - p);
        if (resto.startsWith("<!DOCTYPE") || resto.startsWith("<!ENTITY")) return true;
        // Steps past the '<' just tested; without this the next search would find the same one
        // forever.
        ++p;
    }
    return false;
}

// Compares the local name only, not the namespace; assinaturaXml adds that test where it matters.
// A null node gives false, so the helpers below can be chained without checks.
bool nome(xmlNodePtr n, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0;
}

// Direct children only, in document order; a null parent gives an empty list.
std::vector<xmlNodePtr> filhos(xmlNodePtr n, const char* local) {
    std::vector<xmlNodePtr> r;
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (nome(c, local)) r.push_back(c);
    return r;
}

// Returns the first match and says nothing of later ones, so a reader relies on Estrutura having
// refused repeats. A null parent gives null, which lets calls such as filho(filho(inf, "total"),
// "ICMSTot") run through absent groups.
xmlNodePtr filho(xmlNodePtr n, const char* local) {
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (nome(c, local)) return c;
    return nullptr;
}

QString texto(xmlNodePtr n) {
    if (!n) return {};
    // xmlNodeGetContent returns a newly allocated string joining the text of all descendants; it
    // is copied into the QString and must then be released with xmlFree.
    xmlChar* t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(t)).trimmed();
    xmlFree(t);
    return s;
}

// An absent element and an empty one both come back as an empty string; code that must tell them
// apart, as with vItem, tests the node itself.
QString campo(xmlNodePtr n, const char* local) {
    return texto(filho(n, local));
}

QString atributo(xmlNodePtr n, const char* nomeAtributo) {
    // xmlGetProp also allocates, hence the xmlFree below. Unlike texto, the value is not trimmed,
    // so a blank around an Id stays and makes the key invalid.
    xmlChar* v = n ? xmlGetProp(n, BAD_CAST nomeAtributo) : nullptr;
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// "2799.60" -> 279960: money of the layout, compared to the cent without floating point.
qint64 centavos(const QString& valor) {
    const QString v = valor.trimmed();
    // The sign is taken off first and put back at the end, because the fraction is added to the
    // whole part: "-1.25" gives -(100 + 25) = -125, while adding 25 to -100 would give -75.
    const bool negativo = v.startsWith(QLatin1Char('-'));
    const QString corpo = negativo ? v.mid(1) : v;
    const int ponto = int(corpo.indexOf(QLatin1Char('.')));
    const QString inteiro = ponto < 0 ? corpo : corpo.left(ponto);
    QString fracao = ponto < 0 ? QString() : corpo.mid(ponto + 1);
    // Text that is not a number, including an empty field, converts to 0, so absent amounts drop
    // out of the sums.
    qint64 r = inteiro.toLongLong() * 100;
    // Past two decimals the layout has none; round half up.
    const bool sobe = fracao.size() > 2 && fracao[2] >= QLatin1Char('5');
    // Padding makes "12.5" read as 50 cents, giving 1250 and not 1205. Rounding up carries by
    // itself: "10.999" is 1000 + 99 + 1 = 1100.
    fracao = fracao.left(2).leftJustified(2, QLatin1Char('0'));
    r += fracao.toLongLong() + (sobe ? 1 : 0);
    return negativo ? -r : r;
}

QString reais(qint64 c) {
    // The division to floating point serves the message text alone; comparisons are made on the
    // whole cents.
    return QStringLiteral("R$ ") + common::FormataNumero(double(c) / 100.0, 2);
}

QString documento(xmlNodePtr parte) {
    // CNPJ wins when both are present; with neither the result is empty, which the callers report
    // as a party not identified.
    const QString cnpj = campo(parte, "CNPJ");
    return cnpj.isEmpty() ? campo(parte, "CPF") : cnpj;
}

// The first element child (the ICMS00, IPITrib... inside a tax group).
xmlNodePtr primeiro(xmlNodePtr n) {
    // The type test skips the blank text nodes that indentation puts before the first element.
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

// The tax reform's values a total may now include: IS always, IBS and CBS from 2027 (in 2026 they are
// test rates outside the total). A total is right when it is the old sum plus any of these steps.
bool bateComReforma(qint64 valor, qint64 somaAntiga, qint64 vIS, qint64 vIBS, qint64 vCBS) {
    // With an old sum of 10000, IS 200, IBS 10 and CBS 90, the accepted totals are 10000, 10200,
    // 10100 and 10300. 10010 is not, since IBS and CBS enter together. When the three are zero
    // this is plain equality.
    for (const qint64 acrescimo : {qint64(0), vIS, vIBS + vCBS, vIS + vIBS + vCBS})
        if (valor == somaAntiga + acrescimo) return true;
    return false;
}

// Compares vNF with its components, each vItem with its item, and vNFTot with the items or with
// vNF. Differences here are warnings, unlike the products' sum in confere, which refuses.
void confereTotais(xmlNodePtr inf, ResultadoConfianca& r) {
    using N = NivelAchado;
    xmlNodePtr total = filho(inf, "total");
    xmlNodePtr icmsTot = filho(total, "ICMSTot");
    xmlNodePtr ibscbsTot = filho(total, "IBSCBSTot");
    auto t = [&](const char* c) { return centavos(campo(icmsTot, c)); };
    // Absent fields count as zero, so one formula serves every mix of taxes. For products 100.00,
    // discount 10.00, freight 5.00 and IPI 8.00 it gives 10000 - 1000 + 500 + 800 = 10300.
    // Services come from their own group, ISSQNtot.
    const qint64 composto = t("vProd") - t("vDesc") - t("vICMSDeson") + t("vST") + t("vFCPST") + t("vFrete") +
                            t("vSeg") + t("vOutro") + t("vII") + t("vIPI") + t("vIPIDevol") +
                            centavos(campo(filho(total, "ISSQNtot"), "vServ"));
    const qint64 vIS = centavos(campo(filho(total, "ISTot"), "vIS"));
    const qint64 vIBS = centavos(campo(filho(ibscbsTot, "gIBS"), "vIBS"));
    const qint64 vCBS = centavos(campo(filho(ibscbsTot, "gCBS"), "vCBS"));
    if (!bateComReforma(t("vNF"), composto, vIS, vIBS, vCBS))
        r.adiciona(codigo::TotalNota,
                   QStringLiteral("O valor total da nota (%1) difere da soma dos valores que o compõem (%2).")
                       .arg(reais(t("vNF")), reais(composto)),
                   N::Aviso);

    // Since 2026 each item may carry its total (vItem) and the invoice the sum of them (vNFTot).
    qint64 somaVItem = 0;
    // Turns false at the first item without vItem. somaVItem is then only a partial sum and must
    // not be compared with vNFTot.
    bool todosComVItem = true;
    QStringList itensDivergentes;
    for (xmlNodePtr det : filhos(inf, "det")) {
        xmlNodePtr vItem = filho(det, "vItem");
        if (!vItem) {
            todosComVItem = false;
            continue;
        }
        const qint64 declarado = centavos(texto(vItem));
        somaVItem += declarado;
        xmlNodePtr prod = filho(det, "prod");
        xmlNodePtr imposto = filho(det, "imposto");
        // The group inside ICMS changes its name with the kind of taxation, so it is taken by
        // position and not by name.
        xmlNodePtr icms = primeiro(filho(imposto, "ICMS"));
        auto p = [&](const char* c) { return centavos(campo(prod, c)); };
        auto i = [&](const char* c) { return centavos(campo(icms, c)); };
        const qint64 deson = i("vICMSDeson");
        // The sum leaves the relief in; the two comparisons below try it with and without the
        // deduction. The item names the substitution tax vICMSST, where the totals call it vST.
        const qint64 soma = p("vProd") - p("vDesc") + i("vICMSST") + i("vFCPST") + p("vFrete") + p("vSeg") +
                            p("vOutro") + centavos(campo(filho(imposto, "II"), "vII")) +
                            centavos(campo(filho(filho(imposto, "IPI"), "IPITrib"), "vIPI")) +
                            centavos(campo(filho(filho(det, "impostoDevol"), "IPI"), "vIPIDevol"));
        // The two taxes sit at different depths: vIBS directly in gIBSCBS, vCBS one level further
        // down in gCBS.
        xmlNodePtr gIBSCBS = filho(filho(imposto, "IBSCBS"), "gIBSCBS");
        const qint64 itemIS = centavos(campo(filho(imposto, "IS"), "vIS"));
        const qint64 itemIBS = centavos(campo(gIBSCBS, "vIBS"));
        const qint64 itemCBS = centavos(campo(filho(gIBSCBS, "gCBS"), "vCBS"));
        // The relief is deducted only when the item says so (indDeduzDeson); both forms are the layout's.
        if (!bateComReforma(declarado, soma - deson, itemIS, itemIBS, itemCBS) &&
            !bateComReforma(declarado, soma, itemIS, itemIBS, itemCBS))
            itensDivergentes << QStringLiteral("item %1: vItem %2, soma %3")
                                    .arg(atributo(det, "nItem"), reais(declarado), reais(soma - deson));
    }
    // All diverging items share one finding, and the message quotes at most the first five to stay
    // readable.
    if (!itensDivergentes.isEmpty())
        r.adiciona(codigo::ValorItem,
                   QStringLiteral("O valor total de item (vItem) não bate com os valores do item (%1).")
                       .arg(itensDivergentes.mid(0, 5).join(QStringLiteral("; "))),
                   N::Aviso);
    xmlNodePtr vNFTot = filho(total, "vNFTot");
    // An invoice without this field has nothing more to compare.
    if (!vNFTot) return;
    const qint64 declarado = centavos(texto(vNFTot));
    // With items of 60.00 and 40.00 that both carry vItem, vNFTot must be exactly 10000. If one of
    // them lacks it, vNF plus the accepted reform steps is the reference instead.
    const bool bate =
        todosComVItem ? declarado == somaVItem : bateComReforma(declarado, t("vNF"), vIS, vIBS, vCBS);
    if (!bate)
        r.adiciona(codigo::TotalComReforma,
                   QStringLiteral("O valor total da nota com IBS/CBS/IS (vNFTot %1) não bate com %2 (%3).")
                       .arg(reais(declarado),
                            todosComVItem ? QStringLiteral("a soma dos totais dos itens")
                                          : QStringLiteral("o valor total da nota"),
                            reais(todosComVItem ? somaVItem : t("vNF"))),
                   N::Aviso);
}

// Lets unique_ptr release the tree through xmlFreeDoc on each early return of confere.
struct LiberaDoc {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

// Only the four white space characters of XML count, so a non-breaking space is content. Null or
// empty text is blank.
bool soBrancos(const xmlChar* t) {
    for (; t && *t; ++t)
        if (*t != ' ' && *t != '\t' && *t != '\n' && *t != '\r') return false;
    return true;
}

// Requires the XML signature namespace too, since an element merely called Signature is not what
// the signature check deals with.
bool assinaturaXml(xmlNodePtr n) {
    return nome(n, "Signature") && n->ns &&
           xmlStrcmp(n->ns->href, BAD_CAST "http://www.w3.org/2000/09/xmldsig#") == 0;
}

// The layout's shape, element by element: nfeProc holds one NFe and one protNFe; NFe one infNFe, at most one
// infNFeSupl and one Signature; protNFe one infProt (and the authority's own Signature); infProt only its
// plain fields, once each. Inside infNFe every item sits directly under it, no group but an item, an
// authorised-XML entry or (in the older layout) a payment repeats, no NF-e wrapper nests, and no comment,
// processing instruction or CDATA hides in a value. Empty when the shape holds; otherwise what breaks it.
class Estrutura {
public:
    // Holds the first problem found; empty means the shape is accepted.
    QString problema;
    // Pointers into the caller's document, not owned here, and null for parts that are absent.
    // They may be set even when problema is not empty.
    xmlNodePtr nfe = nullptr, inf = nullptr, protNFe = nullptr, prot = nullptr;

    // Expects the root to be nfeProc or NFe, which the caller has tested. It sets the pointers on
    // the way down, so afterwards the caller looks at inf first and at problema second.
    void confere(xmlDocPtr doc, xmlNodePtr raiz) {
        // Comments and processing instructions beside the root are children of the document and
        // not of the root, so the walk below would not meet them.
        for (xmlNodePtr c = doc->children; c && problema.isEmpty(); c = c->next)
            if (c != raiz && c->type != XML_TEXT_NODE) falha(QStringLiteral("há conteúdo fora da NF-e"));
        if (nome(raiz, "nfeProc")) {
            std::map<QByteArray, int> vistos;
            filhosUnicos(raiz, {"NFe", "protNFe"}, vistos);
            nfe = filho(raiz, "NFe");
            protNFe = filho(raiz, "protNFe");
        } else {
            // A bare NFe leaves protNFe and prot null; the shape is fine, and confere later
            // refuses it for the missing protocol.
            nfe = raiz;
        }
        if (nfe) {
            std::map<QByteArray, int> vistos;
            filhosUnicos(nfe, {"infNFe", "infNFeSupl", "Signature"}, vistos);
            inf = filho(nfe, "infNFe");
            // filhosUnicos has matched the name only; this pass adds the namespace.
            for (xmlNodePtr c = nfe->children; c; c = c->next)
                if (nome(c, "Signature") && !assinaturaXml(c))
                    falha(QStringLiteral("assinatura fora do padrão"));
        }
        if (protNFe) {
            // Each parent gets a fresh count, so the authority's Signature here is not taken for a
            // repeat of the issuer's.
            std::map<QByteArray, int> vistos;
            filhosUnicos(protNFe, {"infProt", "Signature"}, vistos);
            prot = filho(protNFe, "infProt");
            if (!prot) falha(QStringLiteral("o protocolo não traz infProt"));
        }
        if (prot) {
            std::map<QByteArray, int> vistos;
            filhosUnicos(prot,
                         {"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt", "digVal", "cStat", "xMotivo",
                          "cMsg", "xMsg"},
                         vistos);
            for (xmlNodePtr c = prot->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE) dentroDoValor(c, 0);
        }
        if (inf) dentroDeInfNFe();
    }

private:
    // Keeps the first reason and lets the walk go on, so a later problem neither replaces the
    // message nor stops inf and prot from being found.
    void falha(const QString& motivo) {
        if (problema.isEmpty()) problema = motivo;
    }

    // Only the named elements, each once, and nothing but blanks between them.
    void filhosUnicos(xmlNodePtr pai, std::initializer_list<const char*> permitidos,
                      std::map<QByteArray, int>& vistos) {
        for (xmlNodePtr c = pai->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) {
                if (c->type != XML_TEXT_NODE || !soBrancos(c->content))
                    falha(QStringLiteral("%1 tem conteúdo fora do padrão (%2)")
                              .arg(QString::fromUtf8(reinterpret_cast<const char*>(pai->name)), tipoNo(c)));
                continue;
            }
            const QByteArray n(reinterpret_cast<const char*>(c->name));
            bool ok = false;
            for (const char* p : permitidos)
                ok = ok || n == p;
            if (!ok)
                falha(QStringLiteral("%1 traz o elemento %2, que não é do leiaute")
                          .arg(QString::fromUtf8(reinterpret_cast<const char*>(pai->name)),
                               QString::fromUtf8(n)));
            else if (++vistos[n] > 1)
                falha(QStringLiteral("%1 traz mais de um %2")
                          .arg(QString::fromUtf8(reinterpret_cast<const char*>(pai->name)),
                               QString::fromUtf8(n)));
        }
    }

    // The default covers non-blank text and any node type not listed.
    static QString tipoNo(xmlNodePtr c) {
        switch (c->type) {
        case XML_COMMENT_NODE:
            return QStringLiteral("comentário");
        case XML_PI_NODE:
            return QStringLiteral("instrução de processamento");
        case XML_CDATA_SECTION_NODE:
            return QStringLiteral("seção CDATA");
        default:
            return QStringLiteral("texto solto");
        }
    }

    // Unlike filhosUnicos this has no list of allowed names: an unknown group passes once, so new
    // groups of the layout are not refused, but a repeat is, because filho would read only the
    // first.
    void dentroDeInfNFe() {
        std::map<QByteArray, int> vistos;
        for (xmlNodePtr c = inf->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) {
                if (c->type != XML_TEXT_NODE || !soBrancos(c->content))
                    falha(QStringLiteral("infNFe tem conteúdo fora do padrão (%1)").arg(tipoNo(c)));
                continue;
            }
            const QByteArray n(reinterpret_cast<const char*>(c->name));
            if (n != "det" && n != "autXML" && n != "pag" && ++vistos[n] > 1)
                falha(QStringLiteral("infNFe traz mais de um grupo %1").arg(QString::fromUtf8(n)));
            // Level 1 marks a direct child of infNFe. A det there passes the test "nivel > 1",
            // while a det inside another group arrives at level 2 or more and is refused.
            dentroDoValor(c, 1);
        }
    }

    // Below a group of infNFe (or a field of infProt): nothing that could change what is read.
    void dentroDoValor(xmlNodePtr n, int nivel) {
        if (nivel > 1 && nome(n, "det")) falha(QStringLiteral("há um item (det) fora do lugar"));
        // The wrappers all begin with one of these letters; most names are passed at the first.
        const xmlChar inicial = n->name ? n->name[0] : 0;
        if (inicial == 'n' || inicial == 'N' || inicial == 'i' || inicial == 'p' || inicial == 'S')
            for (const char* proibido : {"nfeProc", "NFe", "infNFe", "protNFe", "infProt", "Signature"})
                if (nome(n, proibido))
                    falha(QStringLiteral("há um elemento %1 dentro dos dados da nota")
                              .arg(QString::fromLatin1(proibido)));
        // Returning before the children are visited bounds the recursion, and with it the stack
        // used on a deeply nested document.
        if (nivel > NiveisMaximosXml) return falha(QStringLiteral("há elementos aninhados demais"));
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE)
                dentroDoValor(c, nivel + 1);
            else if (c->type != XML_TEXT_NODE)
                falha(QStringLiteral("há %1 dentro do valor de %2")
                          .arg(tipoNo(c), QString::fromUtf8(reinterpret_cast<const char*>(n->name))));
        }
    }
};

} // namespace

// Raw bytes: the parser works out the encoding from the document itself.
ResultadoConfianca ConferenciaConfianca::Confere(const QByteArray& xml) const {
    return confere(xml, false);
}

// The text is already decoded and is encoded again as UTF-8, so an encoding named in its XML
// declaration may no longer be true; the flag makes the parser use UTF-8 regardless.
ResultadoConfianca ConferenciaConfianca::ConfereTexto(const QString& xml) const {
    return confere(xml.toUtf8(), true);
}

// Ends in one of three ways: unreadable, with erroLeitura and legivel false; badly shaped, with
// one refusal and no documento; or fully checked, with documento set whatever the findings.
ResultadoConfianca ConferenciaConfianca::confere(const QByteArray& xml, bool utf8) const {
    using N = NivelAchado;
    ResultadoConfianca r;
    r.conferida = true;
    IniciaXmlSec();
    // No NF-e declares a DTD; refusing it keeps entity expansion out of the parser.
    if (DeclaraDtd(xml)) {
        r.erroLeitura = QStringLiteral("o XML declara um DTD, o que uma NF-e não tem.");
        return r;
    }
    // Tested before parsing so that an empty text gets its own message and not the one for
    // malformed XML.
    if (xml.trimmed().isEmpty()) {
        r.erroLeitura = QStringLiteral("a nota não tem XML.");
        return r;
    }
    // No recovery option is given, so malformed XML yields null. NONET bars network access, and
    // the parser's own messages are silenced. With XML_PARSE_COMPACT libxml2 requires that the
    // tree not be modified afterwards, so every later user must only read it.
    std::unique_ptr<xmlDoc, LiberaDoc> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), nullptr, utf8 ? "UTF-8" : nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT));
    // intSubset is set when the parser itself met a DTD, which covers encodings where the byte
    // search finds no match, such as UTF-16.
    if (!doc || doc->intSubset) {
        r.erroLeitura = QStringLiteral("o XML está malformado.");
        return r;
    }
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    if (!nome(raiz, "nfeProc") && !nome(raiz, "NFe")) {
        r.erroLeitura = QStringLiteral("o documento não é uma NF-e.");
        return r;
    }
    Estrutura e;
    e.confere(doc.get(), raiz);
    // Must come before the look at e.problema: without infNFe there is nothing to report on, so
    // this is a reading error and not a finding.
    if (!e.inf) {
        r.erroLeitura = QStringLiteral("o documento não é uma NF-e.");
        return r;
    }
    r.legivel = true;
    // What is posted is read from infNFe alone; anything beside it could be read instead.
    if (!e.problema.isEmpty()) {
        r.adiciona(codigo::Estrutura,
                   QStringLiteral("O XML não tem a forma de uma NF-e autorizada: %1. Só se aceita uma NF-e "
                                  "por documento, sem nada além da nota assinada e do seu protocolo.")
                       .arg(e.problema),
                   N::Recusa);
        return r;
    }
    xmlNodePtr inf = e.inf;
    xmlNodePtr prot = e.prot;
    xmlNodePtr ide = filho(inf, "ide");
    xmlNodePtr emi = filho(inf, "emit");
    xmlNodePtr dest = filho(inf, "dest");
    xmlNodePtr icmsTot = filho(filho(inf, "total"), "ICMSTot");

    // The access key, from the signed part.
    const QString id = atributo(inf, "Id");
    // The Id is "NFe" followed by the 44 digits; without that prefix the whole value is tried as
    // the key.
    const QString chave = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
    const bool chaveOk = ChaveValida(chave);
    if (chaveOk)
        r.chave = chave;
    else if (chave.size() == 44)
        r.adiciona(codigo::ChaveDigito,
                   QStringLiteral("A chave de acesso %1 tem o dígito verificador errado.").arg(chave),
                   N::Recusa);
    else
        r.adiciona(codigo::ChaveDigito, QStringLiteral("A nota não tem uma chave de acesso de 44 dígitos."),
                   N::Recusa);

    // Authorisation.
    const QString cStat = campo(prot, "cStat");
    if (!prot) {
        r.adiciona(
            codigo::ProtocoloAusente,
            QStringLiteral("A nota não traz o protocolo de autorização da SEFAZ: não é uma nota autorizada."),
            N::Recusa);
    } else {
        const QString chProt = campo(prot, "chNFe");
        if (chProt != chave)
            r.adiciona(codigo::ChaveProtocolo,
                       QStringLiteral("A chave do protocolo de autorização (%1) não é a chave da nota (%2).")
                           .arg(chProt, chave),
                       N::Recusa);
        const QString situacao = cStat + QStringLiteral(" - ") + campo(prot, "xMotivo");
        static const QStringList denegadas{QStringLiteral("110"), QStringLiteral("205"),
                                           QStringLiteral("301"), QStringLiteral("302"),
                                           QStringLiteral("303")};
        // A cancellation the authority recorded, whatever protocol carries it.
        static const QStringList canceladas{QStringLiteral("101"), QStringLiteral("151"),
                                            QStringLiteral("135"), QStringLiteral("155")};
        // One status gives one finding, the most specific first. The last branch takes whatever is
        // neither 100 nor 150, an empty status included.
        if (canceladas.contains(cStat))
            r.adiciona(codigo::Cancelada,
                       QStringLiteral("O protocolo da nota registra o seu cancelamento (%1).").arg(situacao),
                       N::Recusa);
        else if (denegadas.contains(cStat))
            r.adiciona(codigo::Denegada,
                       QStringLiteral("A SEFAZ denegou o uso desta nota (%1).").arg(situacao), N::Recusa);
        else if (cStat != QLatin1String("100") && cStat != QLatin1String("150"))
            r.adiciona(codigo::ProtocoloNaoAutorizado,
                       QStringLiteral("O protocolo da nota não autoriza o seu uso (%1).").arg(situacao),
                       N::Recusa);
    }
    // A second source, asked even when the protocol says the note is authorised, since a
    // cancellation may come after that protocol. The callback is optional and receives only valid
    // keys.
    if (chaveOk && m_opcoes.cancelada && m_opcoes.cancelada(chave))
        r.adiciona(codigo::Cancelada, MotivoCancelada, N::Recusa);

    // The key describes the document; every part of it must be the document's.
    const QString mod = campo(ide, "mod");
    if (mod != QLatin1String("55"))
        r.adiciona(codigo::Modelo,
                   QStringLiteral("O documento é do modelo %1, não uma NF-e de mercadorias (modelo 55).")
                       .arg(mod.isEmpty() ? QStringLiteral("(não informado)") : mod),
                   N::Recusa);
    // Older layouts have dEmi, a date alone, in place of dhEmi. Both start with yyyy-mm-dd, which
    // the cuts by position below depend on.
    const QString emissao = campo(ide, "dhEmi").isEmpty() ? campo(ide, "dEmi") : campo(ide, "dhEmi");
    const QString emitente = documento(emi);
    // An invalid key gives no parts and skips the comparison; it has already been refused above.
    if (const auto partes = SeparaChave(chave)) {
        QStringList divergem;
        auto confere = [&](const QString& daChave, const QString& daNota, const char* oQue) {
            if (daChave != daNota)
                divergem << QStringLiteral("%1 (chave %2, nota %3)")
                                .arg(QString::fromUtf8(oQue), daChave,
                                     daNota.isEmpty() ? QStringLiteral("vazio") : daNota);
        };
        // The key pads its numbers with zeros and the fields do not: serie "1" becomes "001" and
        // nNF "1234" becomes "000001234". Text that is not a number, or is negative, is returned
        // as written, so it differs and shows in the message.
        auto numero = [](const QString& s, int casas) {
            bool ok = false;
            const qint64 v = s.toLongLong(&ok);
            return ok && v >= 0 ? QStringLiteral("%1").arg(v, casas, 10, QLatin1Char('0')) : s;
        };
        confere(partes->cUF, campo(ide, "cUF"), "UF");
        // "2026-03-15T10:00:00-03:00" gives "26" + "03" = "2603". A text too short to cut is
        // compared whole and so differs.
        confere(partes->AAMM, emissao.size() >= 7 ? emissao.mid(2, 2) + emissao.mid(5, 2) : emissao,
                "ano e mês de emissão");
        // The key reserves 14 digits for the issuer, so an 11-digit CPF is preceded by three
        // zeros.
        confere(partes->CNPJ,
                emitente.size() == 11 ? emitente.rightJustified(14, QLatin1Char('0')) : emitente,
                "CNPJ/CPF do emitente");
        confere(partes->modelo, mod, "modelo");
        confere(partes->serie, numero(campo(ide, "serie"), 3), "série");
        confere(partes->numero, numero(campo(ide, "nNF"), 9), "número");
        confere(partes->tpEmis, campo(ide, "tpEmis"), "tipo de emissão");
        confere(partes->cNF, numero(campo(ide, "cNF"), 8), "código numérico");
        if (!divergem.isEmpty())
            r.adiciona(codigo::ChaveCampos,
                       QStringLiteral("A chave de acesso não corresponde aos dados da nota: %1.")
                           .arg(divergem.join(QStringLiteral("; "))),
                       N::Recusa);
    }

    // Either side is enough: a test mark in the note or in its protocol makes the whole document a
    // test one.
    const bool homologacao =
        campo(ide, "tpAmb") == QLatin1String("2") || campo(prot, "tpAmb") == QLatin1String("2");
    if (homologacao)
        r.adiciona(
            codigo::Homologacao,
            m_opcoes.permiteHomologacao
                ? QStringLiteral("Nota de homologação (teste), sem valor fiscal; aceita porque a "
                                 "configuração permite notas de homologação.")
                : QStringLiteral("A nota foi emitida em ambiente de homologação (teste) e não tem valor "
                                 "fiscal."),
            m_opcoes.permiteHomologacao ? N::Aviso : N::Recusa);

    // Parties.
    if (!DocumentoFiscalValido(emitente))
        r.adiciona(codigo::EmitenteDocumento,
                   emitente.isEmpty()
                       ? QStringLiteral("A nota não identifica o emitente por CNPJ ou CPF.")
                       : QStringLiteral("O CNPJ/CPF do emitente (%1) não é válido.").arg(emitente.left(40)),
                   N::Recusa);
    const QString destinatario = documento(dest);
    // A foreign recipient is identified by idEstrangeiro and has no CNPJ or CPF to check.
    if (campo(dest, "idEstrangeiro").isEmpty() && !DocumentoFiscalValido(destinatario))
        r.adiciona(
            codigo::DestinatarioDocumento,
            destinatario.isEmpty()
                ? QStringLiteral("A nota não identifica o destinatário por CNPJ ou CPF.")
                : QStringLiteral("O CNPJ/CPF do destinatário (%1) não é válido.").arg(destinatario.left(40)),
            N::Recusa);

    // Totals: the items make the products' total, to the cent; the invoice total is the layout's sum.
    qint64 somaItens = 0;
    for (xmlNodePtr det : filhos(inf, "det")) {
        xmlNodePtr prod = filho(det, "prod");
        // Items with indTot "0" are not part of the products' total; a missing indTot counts as
        // included. Items of 100.00 and 50.00, the second marked "0", must match a vProd of 10000
        // cents.
        if (campo(prod, "indTot") != QLatin1String("0")) somaItens += centavos(campo(prod, "vProd"));
    }
    const qint64 vProd = centavos(campo(icmsTot, "vProd"));
    if (somaItens != vProd)
        r.adiciona(codigo::SomaItens,
                   QStringLiteral("A soma dos itens (%1) não bate com o total dos produtos da nota (%2).")
                       .arg(reais(somaItens), reais(vProd)),
                   N::Recusa);
    confereTotais(inf, r);

    // The signature, then who signed.
    const N nivelAssinatura = m_opcoes.exigeAssinatura ? N::Recusa : N::Aviso;
    const ResultadoAssinatura a = VerificaAssinatura(doc.get(), inf);
    // The exigeAssinatura option sets the level only for an absent or invalid signature; the
    // checks on the certificate below keep their own levels.
    if (a.situacao == ResultadoAssinatura::Situacao::Ausente) {
        r.adiciona(codigo::AssinaturaAusente, QStringLiteral("A nota não está assinada digitalmente."),
                   nivelAssinatura);
    } else if (a.situacao == ResultadoAssinatura::Situacao::Invalida) {
        r.adiciona(codigo::AssinaturaInvalida,
                   QStringLiteral("A assinatura digital não confere: ") + a.motivo, nivelAssinatura);
    } else if (a.certificado) {
        const CertificadoAssinante& c = *a.certificado;
        // The first eight digits of a CNPJ name the company and the next four the branch, so the
        // head office's certificate may sign for a branch. A CPF must match whole. The isEmpty
        // test stops a certificate without CPF from matching an issuer without a document, as both
        // would be empty.
        const bool doEmitente = emitente.size() == 14
                                    ? !c.cnpj.isEmpty() && c.cnpj.left(8) == emitente.left(8)
                                    : !c.cpf.isEmpty() && c.cpf == emitente;
        // Any certificate signs validly; only the issuer's own makes the document the issuer's.
        if (!doEmitente)
            r.adiciona(codigo::CertificadoOutroEmitente,
                       QStringLiteral("O certificado que assinou a nota (%1) não é do emitente (%2).")
                           .arg(c.titular, emitente),
                       N::Recusa);
        // The protocol authorised the document whose digest it repeats, not just any with this key.
        const QString digVal = campo(prot, "digVal");
        // The test of prot avoids a second finding when the protocol is absent, already reported
        // above. An empty digVal in a present protocol does count as a divergence.
        if (prot && digVal != a.digestValue)
            r.adiciona(
                codigo::ProtocoloDivergente,
                QStringLiteral("O protocolo de autorização não é o desta nota: o resumo que ele registra "
                               "(digVal %1) não é o da assinatura (%2).")
                    .arg(digVal.isEmpty() ? QStringLiteral("vazio") : digVal.left(60),
                         a.digestValue.left(60)),
                N::Recusa);
        QDateTime quando = QDateTime::fromString(emissao, Qt::ISODate);
        // If the full text does not read as a date and time, its first ten characters are tried as
        // a date, placed at noon. If that fails too, the validity check is skipped.
        if (!quando.isValid())
            quando = QDateTime(QDate::fromString(emissao.left(10), Qt::ISODate), QTime(12, 0));
        // Both ends of the validity period are included. This only warns; VerificaCadeia does not
        // look at dates, so nothing else reports an expired certificate.
        if (quando.isValid() && (quando < c.validoDe || quando > c.validoAte))
            r.adiciona(
                codigo::CertificadoVencido,
                QStringLiteral("O certificado que assinou a nota não era válido na emissão (%1); validade "
                               "de %2 a %3.")
                    .arg(common::FormatDate(QStringLiteral("dd/mm/yyyy"), quando.date()),
                         common::FormatDate(QStringLiteral("dd/mm/yyyy"), c.validoDe.date()),
                         common::FormatDate(QStringLiteral("dd/mm/yyyy"), c.validoAte.date())),
                N::Aviso);
        // Without a folder the chain stays unverified, which is a warning. Otherwise
        // VerificaCadeia returns a value only on failure, so entering the last branch means
        // refusal with that reason.
        if (m_opcoes.pastaRaizes.isEmpty())
            r.adiciona(codigo::CadeiaNaoVerificada,
                       QStringLiteral("A cadeia ICP-Brasil do certificado não foi conferida: não há pasta de "
                                      "certificados confiáveis configurada."),
                       N::Aviso);
        else if (const auto erro = VerificaCadeia(c.der, m_opcoes.pastaRaizes))
            r.adiciona(
                codigo::CadeiaNaoConfiavel,
                QStringLiteral("O certificado que assinou a nota não vem de uma autoridade confiável: ") +
                    *erro,
                N::Recusa);
    }
    // The distribution's summary of the key: the authority's own word on issuer, value and date.
    if (chaveOk && m_opcoes.resumo)
        if (const std::optional<ResumoDistribuicao> resumo = m_opcoes.resumo(chave)) {
            QStringList divergem;
            // An issuer or date missing from the summary is not compared, while the value always
            // is.
            if (!resumo->cnpjEmitente.isEmpty() && resumo->cnpjEmitente != emitente)
                divergem
                    << QStringLiteral("emitente (resumo %1, nota %2)").arg(resumo->cnpjEmitente, emitente);
            // Rounding is needed because a decimal times 100 can land just below the whole number:
            // 1.15 * 100 is 114.99999999999999 in floating point, and cutting it would lose a
            // cent.
            const qint64 valorResumo = qRound64(resumo->valor * 100);
            const qint64 vNF = centavos(campo(icmsTot, "vNF"));
            if (valorResumo != vNF)
                divergem << QStringLiteral("valor (resumo %1, nota %2)").arg(reais(valorResumo), reais(vNF));
            const QDate dataNota = QDate::fromString(emissao.left(10), Qt::ISODate);
            // A note whose date cannot be read has an invalid dataNota, which differs from any
            // valid summary date; the message then shows the raw text.
            if (resumo->emissao.isValid() && resumo->emissao != dataNota)
                divergem << QStringLiteral("emissão (resumo %1, nota %2)")
                                .arg(common::FormatDate(QStringLiteral("dd/mm/yyyy"), resumo->emissao),
                                     dataNota.isValid()
                                         ? common::FormatDate(QStringLiteral("dd/mm/yyyy"), dataNota)
                                         : emissao.left(40));
            if (!divergem.isEmpty())
                r.adiciona(codigo::ResumoDivergente,
                           QStringLiteral("A nota não é a que a SEFAZ resumiu na distribuição: %1.")
                               .arg(divergem.join(QStringLiteral("; "))),
                           N::Recusa);
        }
    // release() gives up this function's hold on the tree, which passes to DocumentoConferido; inf
    // and prot point into it and are valid only while it lives. This is set for refused notes too,
    // so having a documento does not mean acceptance: recusada() decides that.
    r.documento = std::make_shared<const DocumentoConferido>(doc.release(), inf, prot);
    return r;
}

} // namespace tarvix::nfe
