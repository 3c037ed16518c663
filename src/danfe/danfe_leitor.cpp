/*
 * Turns the XML of an electronic invoice into a NotaDanfe, in two passes. The public readers
 * configure a QXmlStreamReader, monta copies the stream into an Arvore of No entries, and extrai
 * walks that tree and copies texts into the result. Lookups pass null along, so an absent group
 * ends up as empty text, while the few fatal cases throw ErroLeitura with the origin. Order
 * matters near the end of extrai: the key comes first, the protocol then sets the situation, and
 * cancellation events may override it.
 */
#include "danfe/danfe_leitor.h"

#include "common/erro.h"
#include "nfe/leitor_nfe.h"
#include "nfe/xml_plano.h"

#include <QFileInfo>
#include <QXmlStreamReader>
#include <initializer_list>

namespace tarvix::danfe {

using common::ErroLeitura;

namespace {

// A small element tree: the DANFE looks up many scattered groups, which a tree makes plain.
struct No {
    QString nome; // local name, prefix dropped
    QString texto;
    std::vector<std::pair<QString, QString>> atributos;
    // Links are indices into Arvore::nos, not pointers, so they stay valid when the vector
    // reallocates while the tree is being built.
    std::vector<int> filhos;
    // -1 marks the element without a parent, the root.
    int pai = -1;
};

// Lookups hand out pointers into nos, so they may be used only once the tree has stopped growing.
// Except for procuraTodos, a null node is accepted and gives null or empty, which lets calls be
// chained without checking each level.
class Arvore {
public:
    std::vector<No> nos;

    // When siblings share the name the first one wins; filhos collects them all, in document
    // order.
    const No* filho(const No* n, QLatin1String nome) const {
        if (!n) return nullptr;
        for (int f : n->filhos)
            if (nos[size_t(f)].nome == nome) return &nos[size_t(f)];
        return nullptr;
    }
    std::vector<const No*> filhos(const No* n, QLatin1String nome) const {
        std::vector<const No*> r;
        if (!n) return r;
        for (int f : n->filhos)
            if (nos[size_t(f)].nome == nome) r.push_back(&nos[size_t(f)]);
        return r;
    }
    // Path "a/b/c" below n.
    const No* caminho(const No* n, const char* caminho) const {
        // Walks one segment at a time without copying the path. For "gIBS/vIBS", fim stops at
        // offset 4, gIBS is looked up and p moves to 5; then vIBS is looked up and p lands on the
        // terminator. A missing segment makes n null and ends the loop; an empty path returns n
        // itself.
        const char* p = caminho;
        while (n && *p) {
            const char* fim = p;
            while (*fim && *fim != '/')
                ++fim;
            n = filho(n, QLatin1String(p, fim - p));
            p = *fim ? fim + 1 : fim;
        }
        return n;
    }
    // A missing element and an empty one both give empty text. Where the difference matters,
    // callers test the node from caminho or filho instead.
    QString texto(const No* n, const char* c) const {
        const No* x = caminho(n, c);
        return x ? x->texto.trimmed() : QString();
    }
    // First element of that name in document order, below n (n itself included).
    const No* procura(const No* n, QLatin1String nome) const {
        if (!n) return nullptr;
        if (n->nome == nome) return n;
        for (int f : n->filhos)
            if (const No* r = procura(&nos[size_t(f)], nome)) return r;
        return nullptr;
    }
    // Unlike the other lookups this one needs a non-null n. It tests the node before its children,
    // so matches arrive in document order, and it goes on below a match. Results are appended to
    // whatever r already holds.
    void procuraTodos(const No* n, QLatin1String nome, std::vector<const No*>& r) const {
        if (n->nome == nome) r.push_back(n);
        for (int f : n->filhos)
            procuraTodos(&nos[size_t(f)], nome, r);
    }
    const No* pai(const No* n) const { return n && n->pai >= 0 ? &nos[size_t(n->pai)] : nullptr; }
    static QString atributo(const No* n, QLatin1String nome) {
        if (!n) return {};
        for (const auto& [k, v] : n->atributos)
            if (k == nome) return v;
        return {};
    }
};

// Never returns, so the switch cases in monta that call it need no break. The position is where
// the reader stands now, and the reader's own error text travels as the second argument of the
// exception.
[[noreturn]] void falha(const QString& origem, const QXmlStreamReader& r, const QString& motivo) {
    throw ErroLeitura(QStringLiteral("%1: o XML não pode ser lido (linha %2, coluna %3): %4.")
                          .arg(origem)
                          .arg(r.lineNumber())
                          .arg(r.columnNumber())
                          .arg(motivo),
                      r.errorString());
}

Arvore monta(QXmlStreamReader& r, const QString& origem) {
    Arvore a;
    // Only spares reallocations for usual documents; a larger one still grows normally.
    a.nos.reserve(4096);
    // Index of the element currently open, -1 before the root opens and after it closes. Text and
    // new children attach to it.
    int atual = -1;
    int niveis = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The searches below recurse over the tree; its depth is bounded here.
            if (++niveis > nfe::NiveisMaximosXml)
                throw ErroLeitura(nfe::MensagemNiveisExcedidos(origem, r.lineNumber(), r.columnNumber()));
            No n;
            // Namespace processing is off, so the name comes as written and the prefix is cut
            // here: "ds:Signature" has its colon at 2 and becomes "Signature". Lookups can then
            // ignore prefixes.
            const QStringView q = r.qualifiedName();
            const qsizetype dois = q.indexOf(QLatin1Char(':'));
            n.nome = (dois >= 0 ? q.mid(dois + 1) : q).toString();
            const QXmlStreamAttributes attrs = r.attributes();
            for (const QXmlStreamAttribute& at : attrs)
                n.atributos.emplace_back(at.name().toString(), at.value().toString());
            n.pai = atual;
            a.nos.push_back(std::move(n));
            const int idx = int(a.nos.size()) - 1;
            // The parent is reached by index after the push, since push_back may have moved every
            // node.
            if (atual >= 0) a.nos[size_t(atual)].filhos.push_back(idx);
            atual = idx;
            break;
        }
        case QXmlStreamReader::EndElement:
            --niveis;
            if (atual >= 0) atual = a.nos[size_t(atual)].pai;
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one element's text in several pieces, hence the append.
            // Pieces of pure white space are dropped, which keeps the indentation between child
            // elements out of the parent's text.
            if (atual >= 0 && !r.isWhitespace()) a.nos[size_t(atual)].texto += r.text();
            break;
        case QXmlStreamReader::DTD:
            // NF-e documents never carry a DTD; refusing it keeps entity expansion out.
            falha(origem, r, QStringLiteral("declarações DTD não são aceitas"));
        case QXmlStreamReader::EntityReference:
            falha(origem, r, QStringLiteral("referência a entidade desconhecida &%1;").arg(r.name()));
        case QXmlStreamReader::Invalid:
            falha(origem, r, QStringLiteral("documento mal formado (%1)").arg(r.errorString()));
        default:
            break;
        }
    }
    if (r.hasError()) falha(origem, r, QStringLiteral("documento mal formado (%1)").arg(r.errorString()));
    // With no element there is no front node, and extrai takes nos.front() without checking.
    if (a.nos.empty())
        throw ErroLeitura(QStringLiteral("%1: o documento está vazio ou não contém XML.").arg(origem));
    return a;
}

void leEndereco(const Arvore& a, const No* e, EnderecoDanfe& d) {
    if (!e) return;
    d.xLgr = a.texto(e, "xLgr");
    d.nro = a.texto(e, "nro");
    d.xCpl = a.texto(e, "xCpl");
    d.xBairro = a.texto(e, "xBairro");
    d.xMun = a.texto(e, "xMun");
    d.UF = a.texto(e, "UF");
    d.CEP = a.texto(e, "CEP");
    d.xPais = a.texto(e, "xPais");
    d.fone = a.texto(e, "fone");
}

// CNPJ is tried first, then CPF, and cpf tells which one filled doc. The foreign id is considered
// only when the caller passes estrangeiro, which is set to true but never reset, so it must start
// false.
void leDocumento(const Arvore& a, const No* n, QString& doc, bool& cpf, bool* estrangeiro = nullptr) {
    doc = a.texto(n, "CNPJ");
    cpf = false;
    if (doc.isEmpty()) {
        doc = a.texto(n, "CPF");
        cpf = !doc.isEmpty();
    }
    // Tests that the element exists, not that it has text: an empty idEstrangeiro still marks the
    // party as foreign, with an empty document.
    if (doc.isEmpty() && estrangeiro && a.caminho(n, "idEstrangeiro")) {
        doc = a.texto(n, "idEstrangeiro");
        *estrangeiro = true;
    }
}

void leParte(const Arvore& a, const No* n, const char* grupoEndereco, ParteDanfe& p) {
    if (!n) return;
    p.xNome = a.texto(n, "xNome");
    p.xFant = a.texto(n, "xFant");
    leDocumento(a, n, p.documento, p.cpf, &p.estrangeiro);
    p.IE = a.texto(n, "IE");
    p.IEST = a.texto(n, "IEST");
    p.IM = a.texto(n, "IM");
    p.CRT = a.texto(n, "CRT");
    p.email = a.texto(n, "email");
    // The issuer and recipient keep their address in a subgroup. A null grupoEndereco means the
    // address fields sit directly beside the name, as leLocal needs.
    leEndereco(a, grupoEndereco ? a.caminho(n, grupoEndereco) : n, p.ender);
    if (!grupoEndereco) p.ender.fone = a.texto(n, "fone");
}

void leLocal(const Arvore& a, const No* n, LocalDanfe& l) {
    if (!n) return;
    // Set by the existence of the group, even if every field in it is empty.
    l.presente = true;
    leParte(a, n, nullptr, l.parte);
}

// The ICMS group of an item is ICMS00, ICMS10, ..., ICMSSN101, ...: one child of ICMS.
void leIcms(const Arvore& a, const No* imposto, ItemDanfe& it) {
    const No* icms = a.filho(imposto, QLatin1String("ICMS"));
    if (!icms || icms->filhos.empty()) return;
    // Takes the first child whatever its name, so a new tax group needs no change here as long as
    // it uses the same field names. Fields the group lacks stay empty.
    const No* g = &a.nos[size_t(icms->filhos.front())];
    it.orig = a.texto(g, "orig");
    it.CST = a.texto(g, "CST");
    // Groups of the simplified regime carry CSOSN instead of CST; both share one field.
    if (it.CST.isEmpty()) it.CST = a.texto(g, "CSOSN");
    it.vBC = a.texto(g, "vBC");
    it.pICMS = a.texto(g, "pICMS");
    it.vICMS = a.texto(g, "vICMS");
    it.vBCST = a.texto(g, "vBCST");
    it.vICMSST = a.texto(g, "vICMSST");
}

QString dataCurta(const QString& iso) {
    // "2020-01-31" -> "31/01/2020"; anything else as written
    if (iso.size() >= 10 && iso[4] == QLatin1Char('-') && iso[7] == QLatin1Char('-'))
        return iso.mid(8, 2) + QLatin1Char('/') + iso.mid(5, 2) + QLatin1Char('/') + iso.left(4);
    return iso;
}

// The label goes in only together with a value, so no label is left dangling in the joined line.
void juntaSe(QStringList& l, const QString& rotulo, const QString& valor) {
    if (!valor.isEmpty()) l.append(rotulo + valor);
}

// Builds one line per lot, vehicle, medicine or fuel group, in that order whatever the XML order.
// Lot and medicine groups may repeat and each gets its own line: nLote "A1" with qLote "10.000"
// gives "Lote: A1  Qtd.: 10.000". A group with no known field adds nothing.
void leDetalhes(const Arvore& a, const No* prod, ItemDanfe& it) {
    for (const No* r : a.filhos(prod, QLatin1String("rastro"))) {
        QStringList p;
        juntaSe(p, QStringLiteral("Lote: "), a.texto(r, "nLote"));
        juntaSe(p, QStringLiteral("Qtd.: "), a.texto(r, "qLote"));
        juntaSe(p, QStringLiteral("Fab.: "), dataCurta(a.texto(r, "dFab")));
        juntaSe(p, QStringLiteral("Val.: "), dataCurta(a.texto(r, "dVal")));
        if (!p.isEmpty()) it.detalhes.append(p.join(QStringLiteral("  ")));
    }
    if (const No* v = a.filho(prod, QLatin1String("veicProd"))) {
        QStringList p;
        juntaSe(p, QStringLiteral("Chassi: "), a.texto(v, "chassi"));
        juntaSe(p, QStringLiteral("Cor: "), a.texto(v, "xCor"));
        juntaSe(p, QStringLiteral("Motor: "), a.texto(v, "nMotor"));
        juntaSe(p, QStringLiteral("Série: "), a.texto(v, "nSerie"));
        const QString anoMod = a.texto(v, "anoMod"), anoFab = a.texto(v, "anoFab");
        // One year is enough to print the pair; the other side of the slash stays blank, so only
        // anoFab "2019" gives "2019/".
        if (!anoMod.isEmpty() || !anoFab.isEmpty())
            p.append(QStringLiteral("Ano fab./mod.: %1/%2").arg(anoFab, anoMod));
        juntaSe(p, QStringLiteral("Potência: "), a.texto(v, "pot"));
        juntaSe(p, QStringLiteral("Cilindradas: "), a.texto(v, "cilin"));
        juntaSe(p, QStringLiteral("Renavam/Modelo: "), a.texto(v, "cMod"));
        if (!p.isEmpty()) it.detalhes.append(p.join(QStringLiteral("  ")));
    }
    for (const No* m : a.filhos(prod, QLatin1String("med"))) {
        QStringList p;
        juntaSe(p, QStringLiteral("ANVISA: "), a.texto(m, "cProdANVISA"));
        juntaSe(p, QStringLiteral("PMC: "), a.texto(m, "vPMC"));
        if (!p.isEmpty()) it.detalhes.append(p.join(QStringLiteral("  ")));
    }
    if (const No* c = a.filho(prod, QLatin1String("comb"))) {
        QStringList p;
        juntaSe(p, QStringLiteral("ANP: "), a.texto(c, "cProdANP"));
        juntaSe(p, QStringLiteral(""), a.texto(c, "descANP"));
        juntaSe(p, QStringLiteral("UF consumo: "), a.texto(c, "UFCons"));
        if (!p.isEmpty()) it.detalhes.append(p.join(QStringLiteral("  ")));
    }
    const QString fci = a.texto(prod, "nFCI");
    if (!fci.isEmpty()) it.detalhes.append(QStringLiteral("FCI: ") + fci);
}

// Compares exact text, not numbers, so "0100" does not match "100".
bool emLista(const QString& v, std::initializer_list<const char*> l) {
    for (const char* s : l)
        if (v == QLatin1String(s)) return true;
    return false;
}

// Cancellation events in the same file: retEvento of type 110111 with an accepted status. The type may
// sit in the event itself (procEventoNFe/evento) rather than in the answer.
void leCancelamento(const Arvore& a, NotaDanfe& n) {
    // Searches from the root because events lie outside the NFe element. Needs n.chave filled and
    // must run after the protocol has set the situation, which it overwrites.
    std::vector<const No*> rets;
    a.procuraTodos(&a.nos.front(), QLatin1String("retEvento"), rets);
    for (const No* ret : rets) {
        const No* inf = a.filho(ret, QLatin1String("infEvento"));
        QString tipo = a.texto(inf, "tpEvento");
        if (tipo.isEmpty()) {
            // The parent is null when retEvento is the root; texto then yields empty and the event
            // is skipped by the type test.
            const No* proc = a.pai(ret);
            tipo = a.texto(proc, "evento/infEvento/tpEvento");
        }
        const QString ch = a.texto(inf, "chNFe");
        // The key rules an event out only when both sides have one and they differ; an event
        // without a key is taken as belonging to this invoice.
        if (tipo != QLatin1String("110111") || (!ch.isEmpty() && !n.chave.isEmpty() && ch != n.chave))
            continue;
        if (!emLista(a.texto(inf, "cStat"), {"135", "155", "101", "151"})) continue;
        // The loop does not stop here, so with several accepted events the last one in the
        // document supplies the protocol and date.
        n.situacao = SituacaoDanfe::Cancelada;
        n.nProtCancelamento = a.texto(inf, "nProt");
        n.dhCancelamento = a.texto(inf, "dhRegEvento");
    }
}

NotaDanfe extrai(const Arvore& a, const QString& origem) {
    const No* raiz = &a.nos.front();
    // The NFe whose infNFe is a direct child (the signature and batches wrap it differently).
    const No* nfe = nullptr;
    std::vector<const No*> nfes;
    // Matches come in document order and the first suitable one is used, so a batch with several
    // invoices yields only its first.
    a.procuraTodos(raiz, QLatin1String("NFe"), nfes);
    for (const No* c : nfes)
        if (a.filho(c, QLatin1String("infNFe"))) {
            nfe = c;
            break;
        }
    const No* inf = a.filho(nfe, QLatin1String("infNFe"));
    // Also covers a file with no NFe at all, since filho of null is null. The root's name goes
    // into the message to show what the document was.
    if (!inf)
        throw ErroLeitura(
            QStringLiteral("%1: o documento não é uma NF-e (elemento raiz \"%2\").").arg(origem, raiz->nome));

    NotaDanfe n;
    const No* ide = a.filho(inf, QLatin1String("ide"));
    n.mod = a.texto(ide, "mod");
    // Checked before anything else is read. Only an exact "65" is refused; a missing mod passes.
    if (n.mod == QLatin1String("65"))
        throw ErroLeitura(
            QStringLiteral("%1: o documento é uma NFC-e (modelo 65); o DANFE impresso aqui é o da NF-e "
                           "modelo 55.")
                .arg(origem));
    const QString id = Arvore::atributo(inf, QLatin1String("Id")).trimmed();
    // An Id of "NFe" plus 44 characters leaves the 44 of the key. Neither length nor digits are
    // checked, and the protocol and event matching below compare against this text.
    n.chave = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
    n.cUF = a.texto(ide, "cUF");
    n.natOp = a.texto(ide, "natOp");
    n.serie = a.texto(ide, "serie");
    n.nNF = a.texto(ide, "nNF");
    n.tpNF = a.texto(ide, "tpNF");
    n.tpImp = a.texto(ide, "tpImp");
    n.tpEmis = a.texto(ide, "tpEmis");
    n.tpAmb = a.texto(ide, "tpAmb");
    n.finNFe = a.texto(ide, "finNFe");
    n.dhEmi = a.texto(ide, "dhEmi");
    // Layouts with date-only fields use dEmi, and dSaiEnt with a separate hSaiEnt. They are read
    // only when the combined field is empty, so hSaiEnt stays empty whenever dhSaiEnt has a value.
    if (n.dhEmi.isEmpty()) n.dhEmi = a.texto(ide, "dEmi");
    n.dhSaiEnt = a.texto(ide, "dhSaiEnt");
    if (n.dhSaiEnt.isEmpty()) {
        n.dhSaiEnt = a.texto(ide, "dSaiEnt");
        n.hSaiEnt = a.texto(ide, "hSaiEnt");
    }
    n.dhCont = a.texto(ide, "dhCont");
    n.xJust = a.texto(ide, "xJust");

    leParte(a, a.filho(inf, QLatin1String("emit")), "enderEmit", n.emitente);
    leParte(a, a.filho(inf, QLatin1String("dest")), "enderDest", n.destinatario);
    leLocal(a, a.filho(inf, QLatin1String("retirada")), n.retirada);
    leLocal(a, a.filho(inf, QLatin1String("entrega")), n.entrega);

    for (const No* det : a.filhos(inf, QLatin1String("det"))) {
        ItemDanfe it;
        it.nItem = Arvore::atributo(det, QLatin1String("nItem"));
        const No* prod = a.filho(det, QLatin1String("prod"));
        it.cProd = a.texto(prod, "cProd");
        it.xProd = a.texto(prod, "xProd");
        it.NCM = a.texto(prod, "NCM");
        it.CFOP = a.texto(prod, "CFOP");
        it.uCom = a.texto(prod, "uCom");
        it.qCom = a.texto(prod, "qCom");
        it.vUnCom = a.texto(prod, "vUnCom");
        it.vProd = a.texto(prod, "vProd");
        it.vDesc = a.texto(prod, "vDesc");
        it.uTrib = a.texto(prod, "uTrib");
        it.qTrib = a.texto(prod, "qTrib");
        it.vUnTrib = a.texto(prod, "vUnTrib");
        const No* imp = a.filho(det, QLatin1String("imposto"));
        leIcms(a, imp, it);
        const No* ipi = a.filho(imp, QLatin1String("IPI"));
        // An item whose IPI group has no IPITrib keeps both fields empty, which differs from a
        // written "0.00".
        if (const No* trib = a.filho(ipi, QLatin1String("IPITrib"))) {
            it.vIPI = a.texto(trib, "vIPI");
            it.pIPI = a.texto(trib, "pIPI");
        }
        it.infAdProd = a.texto(det, "infAdProd");
        leDetalhes(a, prod, it);
        n.itens.push_back(std::move(it));
    }

    const No* tot = a.caminho(inf, "total/ICMSTot");
    TotaisDanfe& t = n.totais;
    t.vBC = a.texto(tot, "vBC");
    t.vICMS = a.texto(tot, "vICMS");
    t.vBCST = a.texto(tot, "vBCST");
    t.vST = a.texto(tot, "vST");
    t.vProd = a.texto(tot, "vProd");
    t.vFrete = a.texto(tot, "vFrete");
    t.vSeg = a.texto(tot, "vSeg");
    t.vDesc = a.texto(tot, "vDesc");
    t.vII = a.texto(tot, "vII");
    t.vIPI = a.texto(tot, "vIPI");
    t.vOutro = a.texto(tot, "vOutro");
    t.vNF = a.texto(tot, "vNF");
    t.vTotTrib = a.texto(tot, "vTotTrib");
    const No* ibscbs = a.caminho(inf, "total/IBSCBSTot");
    const No* is = a.caminho(inf, "total/ISTot");
    t.vNFTot = a.texto(a.filho(inf, QLatin1String("total")), "vNFTot");
    // Any one of the three is enough. The two groups count by existence, even without values,
    // while vNFTot counts only if it has text.
    t.reforma = ibscbs || is || !t.vNFTot.isEmpty();
    t.vBCIBSCBS = a.texto(ibscbs, "vBCIBSCBS");
    t.vIBS = a.texto(ibscbs, "gIBS/vIBS");
    t.vCBS = a.texto(ibscbs, "gCBS/vCBS");
    t.vIS = a.texto(is, "vIS");
    if (const No* iss = a.caminho(inf, "total/ISSQNtot")) {
        n.issqn.presente = true;
        n.issqn.vServ = a.texto(iss, "vServ");
        n.issqn.vBC = a.texto(iss, "vBC");
        n.issqn.vISS = a.texto(iss, "vISS");
    }

    const No* transp = a.filho(inf, QLatin1String("transp"));
    TransporteDanfe& tr = n.transp;
    tr.modFrete = a.texto(transp, "modFrete");
    if (const No* tp = a.filho(transp, QLatin1String("transporta"))) {
        tr.xNome = a.texto(tp, "xNome");
        leDocumento(a, tp, tr.documento, tr.cpf);
        tr.IE = a.texto(tp, "IE");
        tr.xEnder = a.texto(tp, "xEnder");
        tr.xMun = a.texto(tp, "xMun");
        tr.UF = a.texto(tp, "UF");
    }
    const No* veic = a.filho(transp, QLatin1String("veicTransp"));
    // Without a towing vehicle the first trailer supplies plate, state and RNTC. When veicTransp
    // exists, trailers are not read.
    if (!veic) veic = a.filho(transp, QLatin1String("reboque"));
    if (veic) {
        tr.placa = a.texto(veic, "placa");
        tr.placaUF = a.texto(veic, "UF");
        tr.RNTC = a.texto(veic, "RNTC");
    }
    for (const No* v : a.filhos(transp, QLatin1String("vol")))
        tr.volumes.push_back({a.texto(v, "qVol"), a.texto(v, "esp"), a.texto(v, "marca"), a.texto(v, "nVol"),
                              a.texto(v, "pesoL"), a.texto(v, "pesoB")});

    if (const No* cobr = a.filho(inf, QLatin1String("cobr"))) {
        FaturaDanfe& f = n.fatura;
        // A cobr group with only instalments and no fat still counts as present, with the invoice
        // fields empty.
        f.presente = true;
        const No* fat = a.filho(cobr, QLatin1String("fat"));
        f.nFat = a.texto(fat, "nFat");
        f.vOrig = a.texto(fat, "vOrig");
        f.vDesc = a.texto(fat, "vDesc");
        f.vLiq = a.texto(fat, "vLiq");
        for (const No* d : a.filhos(cobr, QLatin1String("dup")))
            f.duplicatas.push_back({a.texto(d, "nDup"), a.texto(d, "dVenc"), a.texto(d, "vDup")});
    }

    const No* adic = a.filho(inf, QLatin1String("infAdic"));
    n.infAdFisco = a.texto(adic, "infAdFisco");
    n.infCpl = a.texto(adic, "infCpl");
    for (const No* o : a.filhos(adic, QLatin1String("obsCont"))) {
        const QString campo = Arvore::atributo(o, QLatin1String("xCampo"));
        const QString txt = a.texto(o, "xTexto");
        // An entry without text is dropped even if it has a name; one without a name is printed as
        // bare text.
        if (!txt.isEmpty()) n.obsCont.append(campo.isEmpty() ? txt : campo + QStringLiteral(": ") + txt);
    }

    // The protocol of this key, wherever the file keeps it.
    std::vector<const No*> prots;
    a.procuraTodos(raiz, QLatin1String("infProt"), prots);
    for (const No* ip : prots) {
        const QString ch = a.texto(ip, "chNFe");
        // In a batch this passes over the protocols of other invoices. A protocol without a key is
        // accepted, and the first accepted one ends the search.
        if (!ch.isEmpty() && ch != n.chave) continue;
        n.temProtocolo = true;
        n.nProt = a.texto(ip, "nProt");
        n.dhRecbto = a.texto(ip, "dhRecbto");
        n.cStat = a.texto(ip, "cStat");
        n.xMotivo = a.texto(ip, "xMotivo");
        n.xMsg = a.texto(ip, "xMsg");
        break;
    }
    // A status outside the lists, or an empty one, falls to NaoAutorizada: "204" does, for
    // example. SemProtocolo is kept for files with no matching infProt.
    if (!n.temProtocolo)
        n.situacao = SituacaoDanfe::SemProtocolo;
    else if (emLista(n.cStat, {"100", "150"}))
        n.situacao = SituacaoDanfe::Autorizada;
    else if (emLista(n.cStat, {"101", "151", "135", "155"}))
        n.situacao = SituacaoDanfe::Cancelada;
    else if (emLista(n.cStat, {"110", "205", "301", "302", "303"}))
        n.situacao = SituacaoDanfe::Denegada;
    else
        n.situacao = SituacaoDanfe::NaoAutorizada;
    leCancelamento(a, n);
    return n;
}

} // namespace

// Takes raw bytes and leaves decoding to the reader, which follows the encoding declared in the
// XML.
NotaDanfe LeNotaDanfe(const QByteArray& xml, const QString& origem) {
    if (xml.trimmed().isEmpty()) throw ErroLeitura(QStringLiteral("%1: o arquivo está vazio.").arg(origem));
    QXmlStreamReader r(xml);
    // Must precede the first read. Prefixes then need no declaration, and monta strips them
    // itself.
    r.setNamespaceProcessing(false);
    const Arvore a = monta(r, origem);
    // The result holds its own texts and no node pointers, so the tree can end with this call.
    return extrai(a, origem);
}

// For text already decoded to QString; the steps are the same as for bytes.
NotaDanfe LeNotaDanfe(const QString& xml, const QString& origem) {
    if (xml.trimmed().isEmpty()) throw ErroLeitura(QStringLiteral("%1: o texto XML está vazio.").arg(origem));
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    const Arvore a = monta(r, origem);
    return extrai(a, origem);
}

NotaDanfe LeArquivoDanfe(const QString& arquivo) {
    // Error messages from parsing name only the file, without its folder.
    return LeNotaDanfe(nfe::LeArquivoXml(arquivo), QFileInfo(arquivo).fileName());
}

} // namespace tarvix::danfe
