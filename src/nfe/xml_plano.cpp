/*
 * Flattens an NF-e into a list of section and key lines and, in the same pass, collects the
 * installments, the Id of infNFe and the tax reform's values. Three sources drive the one walk,
 * Achatador: libxml2's SAX events, Qt's stream reader and an already parsed tree. The AchataXml
 * functions try SAX first; when it gives up, the stream reader starts over on the whole input and
 * either supplies the result or throws ErroLeitura. A source must report nodes in document order
 * with paired openings and closings, since the walk's stack, key prefix and open group depend on
 * what came before.
 */
#include "nfe/xml_plano.h"

#include "common/erro.h"
#include "nfe/nfe_model.h"

#include <QHash>
#include <QXmlStreamReader>
#include <functional>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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

// The limit in the text is taken from NiveisMaximosXml itself, so the message follows the constant
// when it changes.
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

// These are exactly the four blanks of XML: a no-break space counts as a value, an empty run as
// blank. LeitorSax::entregaTexto tests the same four on bytes, and the two sets must stay alike or
// the readers could disagree on which elements hold text.
bool soBrancos(QStringView s) {
    for (QChar c : s)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r'))
            return false;
    return true;
}

// The tax reform's values (2026 on) by their path below det or total; everything else is passed over.
using CampoItem = std::function<void(TReformaItem&, const QString&)>;
using CampoTotal = std::function<void(TReformaNFe&, const QString&)>;

template <class T, class Parte>
void parcela(QHash<QString, std::function<void(T&, const QString&)>>& t, const QString& prefixo, Parte parte,
             const char* aliquota, const char* valor) {
    // Both lambdas capture by value: the setters end up in a static table and outlive this call,
    // so a reference to `parte` would dangle.
    auto v = [parte](double TParcelaIBSCBS::*campo) {
        return [parte, campo](T& alvo, const QString& s) { parte(alvo).*campo = LeValor(s); };
    };
    // The totals pass a null `aliquota`, so no rate path is registered for them.
    if (aliquota) t.insert(prefixo + QLatin1String(aliquota), v(&TParcelaIBSCBS::Aliquota));
    t.insert(prefixo + QLatin1String(valor), v(&TParcelaIBSCBS::Valor));
    t.insert(prefixo + QStringLiteral("gDif/pDif"), v(&TParcelaIBSCBS::PercDiferimento));
    t.insert(prefixo + QStringLiteral("gDif/vDif"), v(&TParcelaIBSCBS::ValorDiferimento));
    // The deferred amount is accepted both inside gDif and directly below the share. Both paths
    // write the same field, so the one read later would win if a document had both. The returned
    // amount below works the same way.
    t.insert(prefixo + QStringLiteral("vDif"), v(&TParcelaIBSCBS::ValorDiferimento));
    t.insert(prefixo + QStringLiteral("gDevTrib/vDevTrib"), v(&TParcelaIBSCBS::ValorDevolvido));
    t.insert(prefixo + QStringLiteral("vDevTrib"), v(&TParcelaIBSCBS::ValorDevolvido));
    t.insert(prefixo + QStringLiteral("gRed/pRedAliq"), v(&TParcelaIBSCBS::PercReducao));
    t.insert(prefixo + QStringLiteral("gRed/pAliqEfet"), v(&TParcelaIBSCBS::AliquotaEfetiva));
}

// Paths below det that the item keeps.
const QHash<QString, CampoItem>& camposItem() {
    // Built on the first call; the initialisation of a local static is thread-safe, and afterwards
    // the table is only read.
    static const QHash<QString, CampoItem> t = [] {
        QHash<QString, CampoItem> t;
        auto g = [](auto campo) {
            return [campo](TReformaItem& p, const QString& s) {
                // Text members are stored as they come, the others go through LeValor. The member
                // access is an lvalue, so decltype gives QString& and the reference has to be
                // removed before the comparison.
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(p.IBSCBS.*campo)>, QString>)
                    p.IBSCBS.*campo = s;
                else
                    p.IBSCBS.*campo = LeValor(s);
            };
        };
        auto i = [](auto campo) {
            return [campo](TReformaItem& p, const QString& s) {
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(p.IS.*campo)>, QString>)
                    p.IS.*campo = s;
                else
                    p.IS.*campo = LeValor(s);
            };
        };
        t.insert(QStringLiteral("imposto/IBSCBS/CST"), g(&TIBSCBS::CST));
        t.insert(QStringLiteral("imposto/IBSCBS/cClassTrib"), g(&TIBSCBS::cClassTrib));
        t.insert(QStringLiteral("imposto/IBSCBS/gIBSCBS/vBC"), g(&TIBSCBS::ValorBC));
        t.insert(QStringLiteral("imposto/IBSCBS/gIBSCBS/vIBS"), g(&TIBSCBS::ValorIBS));
        // For example, the path imposto/IBSCBS/gIBSCBS/gIBSUF/pIBSUF of an item ends in
        // IBSCBS.IBSUF.Aliquota, and the same prefix with gDif/pDif in PercDiferimento.
        parcela(
            t, QStringLiteral("imposto/IBSCBS/gIBSCBS/gIBSUF/"),
            [](TReformaItem& p) -> TParcelaIBSCBS& { return p.IBSCBS.IBSUF; }, "pIBSUF", "vIBSUF");
        parcela(
            t, QStringLiteral("imposto/IBSCBS/gIBSCBS/gIBSMun/"),
            [](TReformaItem& p) -> TParcelaIBSCBS& { return p.IBSCBS.IBSMun; }, "pIBSMun", "vIBSMun");
        parcela(
            t, QStringLiteral("imposto/IBSCBS/gIBSCBS/gCBS/"),
            [](TReformaItem& p) -> TParcelaIBSCBS& { return p.IBSCBS.CBS; }, "pCBS", "vCBS");
        t.insert(QStringLiteral("imposto/IS/CSTIS"), i(&TImpostoSeletivo::CST));
        t.insert(QStringLiteral("imposto/IS/cClassTribIS"), i(&TImpostoSeletivo::cClassTrib));
        t.insert(QStringLiteral("imposto/IS/vBCIS"), i(&TImpostoSeletivo::ValorBC));
        t.insert(QStringLiteral("imposto/IS/pIS"), i(&TImpostoSeletivo::Aliquota));
        t.insert(QStringLiteral("imposto/IS/pISEspec"), i(&TImpostoSeletivo::AliquotaEspecifica));
        t.insert(QStringLiteral("imposto/IS/uTrib"), i(&TImpostoSeletivo::Unidade));
        t.insert(QStringLiteral("imposto/IS/qTrib"), i(&TImpostoSeletivo::Quantidade));
        t.insert(QStringLiteral("imposto/IS/vIS"), i(&TImpostoSeletivo::Valor));
        t.insert(QStringLiteral("vItem"),
                 [](TReformaItem& p, const QString& s) { p.ValorItem = LeValor(s); });
        return t;
    }();
    return t;
}

// Paths below total.
const QHash<QString, CampoTotal>& camposTotal() {
    static const QHash<QString, CampoTotal> t = [] {
        QHash<QString, CampoTotal> t;
        auto v = [](double TTotalIBSCBS::*campo) {
            return [campo](TReformaNFe& n, const QString& s) { n.TotalIBSCBS.*campo = LeValor(s); };
        };
        t.insert(QStringLiteral("IBSCBSTot/vBCIBSCBS"), v(&TTotalIBSCBS::ValorBC));
        auto uf = [](TReformaNFe& n) -> TParcelaIBSCBS& { return n.TotalIBSCBS.IBSUF; };
        auto mun = [](TReformaNFe& n) -> TParcelaIBSCBS& { return n.TotalIBSCBS.IBSMun; };
        auto cbs = [](TReformaNFe& n) -> TParcelaIBSCBS& { return n.TotalIBSCBS.CBS; };
        // The totals reuse the setters of the item's shares; only the prefix and the function that
        // picks the share differ.
        parcela(t, QStringLiteral("IBSCBSTot/gIBS/gIBSUF/"), uf, nullptr, "vIBSUF");
        parcela(t, QStringLiteral("IBSCBSTot/gIBS/gIBSMun/"), mun, nullptr, "vIBSMun");
        parcela(t, QStringLiteral("IBSCBSTot/gCBS/"), cbs, nullptr, "vCBS");
        t.insert(QStringLiteral("IBSCBSTot/gIBS/vIBS"), v(&TTotalIBSCBS::ValorIBS));
        t.insert(QStringLiteral("IBSCBSTot/gIBS/vCredPres"), v(&TTotalIBSCBS::CredPresumidoIBS));
        t.insert(QStringLiteral("IBSCBSTot/gIBS/vCredPresCondSus"),
                 v(&TTotalIBSCBS::CredPresumidoCondSusIBS));
        t.insert(QStringLiteral("IBSCBSTot/gCBS/vCredPres"), v(&TTotalIBSCBS::CredPresumidoCBS));
        t.insert(QStringLiteral("IBSCBSTot/gCBS/vCredPresCondSus"),
                 v(&TTotalIBSCBS::CredPresumidoCondSusCBS));
        t.insert(QStringLiteral("ISTot/vIS"),
                 [](TReformaNFe& n, const QString& s) { n.ValorIS = LeValor(s); });
        t.insert(QStringLiteral("vNFTot"),
                 [](TReformaNFe& n, const QString& s) { n.ValorNFTot = LeValor(s); });
        return t;
    }();
    return t;
}

// The walk keeps, per open element, whether it has shown itself to be a container yet; an element is a
// text element only when its single child node is one text node, which is known at its end at the latest.
class Achatador {
public:
    Achatador(DocumentoPlano& doc, bool nfeAvulsaComoProc) : m_doc(doc), m_nfeAvulsa(nfeAvulsaComoProc) {}

    // `nome` is a shared copy (interna); `atributo(nome)` gives an attribute's value, or a null text when
    // the element has none.
    template <class Atributo> void inicio(const QString& nome, int prof, Atributo&& atributo) {
        // The parent's pending text is closed and the parent resolved as a container before the
        // new element is pushed. So its section line comes out ahead of its children's keys, and a
        // det or total has already set m_grupo when its first child is examined below.
        if (!m_pilha.empty()) {
            fechaTexto();
            filhoNaoTexto();
        }
        Elemento e;
        e.nome = nome;
        // Depth decides sections and prefixes: nfeProc 0, NFe 1, infNFe 2, det 3, imposto 4, ICMS
        // 5. A given `prof` is taken as it is. A bare NFe root starts at 1 when m_nfeAvulsa is
        // set, so its groups get the same depths as inside nfeProc; other roots start at 0.
        e.prof = prof >= 0         ? prof
                 : m_pilha.empty() ? (m_nfeAvulsa && e.nome == QLatin1String("NFe") ? 1 : 0)
                                   : m_pilha.back().prof + 1;
        if (e.nome == QLatin1String("det")) {
            // Kept in the element, because the section that nItem belongs to is written only when
            // the det is resolved.
            e.nItem = atributo(QLatin1String("nItem"));
        } else if (e.nome == QLatin1String("infNFe")) {
            // Only the first infNFe supplies the Id; a later one leaves it unchanged.
            if (!m_doc.temInfNFe) m_doc.idInfNFe = atributo(QLatin1String("Id"));
            m_doc.temInfNFe = true;
        } else if (e.nome == QLatin1String("dup") && m_pilha.size() >= 1 &&
                   m_pilha.back().nome == QLatin1String("cobr")) {
            // The entry is made at the opening tag, so a dup without children still counts, and
            // back() is the right entry while its children are read.
            m_doc.duplicatas.push_back({});
            e.eDup = true;
        }
        if (m_pilha.empty()) m_doc.raiz = e.nome;
        m_pilha.push_back(std::move(e));
        // Has to follow the push, since the marking looks at the new element and its parent on the
        // stack.
        if (m_grupo >= 0) marcaGrupoReforma();
    }

    // A text run may come in pieces: the first replaces whatever an earlier run left in
    // `acumulado`, the next ones are appended until fechaTexto closes the run. Text outside the
    // root has no element to go to and is dropped.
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
    // Differs from the overload above only in taking over the first piece's buffer instead of
    // copying it.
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

    // In <xNome>A<!-- c -->B</xNome> the run "A" is counted as child 1 and the comment as child 2,
    // which resolves xNome as a container. "B" then changes nothing, and no key is written for
    // xNome.
    void outroNo() {
        if (m_pilha.empty()) return;
        fechaTexto();
        filhoNaoTexto();
    }

    // Needs an open element, so each call must pair with one inicio. An element still undecided
    // here holds either one text run, which becomes a key line, or nothing but blanks, which makes
    // it a container: <xCpl/> gives no key at all.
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
        // The reset has to come after the resolution above: an empty det is resolved only here and
        // points m_grupo at itself, an index that must not outlive the pop.
        if (m_grupo == int(m_pilha.size()) - 1) m_grupo = -1;
        m_pilha.pop_back();
    }

    // Element names repeat endlessly; one shared copy of each spares an allocation per element.
    // The copies outlive the walk (per thread): the next document asks for the same names.
    QString interna(QStringView nome) {
        thread_local std::unordered_map<size_t, std::vector<QString>> nomes;
        // Elements in progress are not affected by the clearing: a QString shares its data by
        // reference count, so the copies handed out remain valid.
        if (nomes.size() > 4096) nomes.clear(); // a document of invented names does not grow it forever
        const size_t h = qHash(nome);
        auto& balde = nomes[h];
        // Two names may share a hash, so the text itself is compared. Searching by view avoids
        // building a QString for a name already known.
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
        // Set at the moment the element is known as text or container; its lines are written then
        // and not a second time.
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
        // Blank runs are dropped without being counted as a child, so indentation around child
        // elements does not look like content.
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
        // The top of the stack is the text element and the one below it its parent, so only direct
        // children of a dup are taken. These texts are trimmed, while the key line below keeps the
        // text as read.
        if (m_pilha.size() >= 3 && m_pilha[m_pilha.size() - 2].eDup) {
            DuplicataLida& d = m_doc.duplicatas.back();
            if (e.nome == QLatin1String("nDup"))
                d.nDup = e.acumulado.trimmed();
            else if (e.nome == QLatin1String("dVenc"))
                d.dVenc = e.acumulado.trimmed();
            else if (e.nome == QLatin1String("vDup"))
                d.vDup = e.acumulado.trimmed();
        }
        // Must run before the next call, which moves the text out of the element.
        if (m_grupo >= 0) valorReforma(e.acumulado);
        emite(LinhaPlana::Chave, m_prefixo.isEmpty() ? e.nome : m_prefixo + e.nome, std::move(e.acumulado));
        // The new prefix takes effect after this element's own line. With vTotTrib as the first
        // child of imposto, the key is plain "vTotTrib" and the prefix becomes "vTotTrib_", until
        // the ICMS group replaces it with "ICMS_".
        if (e.prof == 5 && m_impostos) m_prefixo = e.nome + QLatin1Char('_');
    }

    // An item (det) or the totals is open at m_grupo: the reform's group elements mark it as informed.
    void marcaGrupoReforma() {
        // Works on the opening tag alone, so an empty group counts as informed even though no
        // value is read from it.
        const size_t n = m_pilha.size();
        if (n < 2) return;
        const QString& nome = m_pilha[n - 1].nome;
        const QString& pai = m_pilha[n - 2].nome;
        if (m_grupoItem && pai == QLatin1String("imposto")) {
            if (nome == QLatin1String("IBSCBS"))
                m_doc.reforma.Itens[m_item].IBSCBS.Informado = true;
            else if (nome == QLatin1String("IS"))
                m_doc.reforma.Itens[m_item].IS.Informado = true;
        } else if (!m_grupoItem && int(n) - 2 == m_grupo && nome == QLatin1String("IBSCBSTot")) {
            m_doc.reforma.Total.TotalIBSCBS.Informado = true;
        }
    }

    // A text element below an item or the totals: one of the reform's values when its path is known.
    void valorReforma(const QString& texto) {
        // The path begins one level above the group's own index, leaving det or total out of it: a
        // rate of an item is looked up as imposto/IBSCBS/gIBSCBS/gIBSUF/pIBSUF.
        const size_t primeiro = size_t(m_grupo) + 1;
        if (primeiro >= m_pilha.size()) return;
        const QString& topo = m_pilha[primeiro].nome;
        // Only the reform's own groups are looked at (the old taxes are most of an item).
        bool candidato = false;
        if (m_grupoItem) {
            if (topo == QLatin1String("vItem")) {
                // Here vItem must itself be the text element, directly below det; a vItem with
                // children is not looked at.
                candidato = primeiro + 1 == m_pilha.size();
            } else if (topo == QLatin1String("imposto") && primeiro + 1 < m_pilha.size()) {
                const QString& grupo = m_pilha[primeiro + 1].nome;
                candidato = grupo == QLatin1String("IBSCBS") || grupo == QLatin1String("IS");
            }
        } else {
            candidato = topo == QLatin1String("IBSCBSTot") || topo == QLatin1String("ISTot") ||
                        topo == QLatin1String("vNFTot");
        }
        if (!candidato) return;
        QString& caminho = m_caminho;
        caminho = topo;
        for (size_t i = primeiro + 1; i < m_pilha.size(); ++i) {
            caminho += QLatin1Char('/');
            caminho += m_pilha[i].nome;
        }
        if (m_grupoItem) {
            // A path that the table lacks is passed over for the model, but its key line is still
            // written by emiteTexto.
            const auto& t = camposItem();
            if (const auto c = t.constFind(caminho); c != t.cend())
                (*c)(m_doc.reforma.Itens[m_item], texto.trimmed());
        } else {
            const auto& t = camposTotal();
            if (const auto c = t.constFind(caminho); c != t.cend())
                (*c)(m_doc.reforma.Total, texto.trimmed());
        }
    }

    // Runs once per element, as soon as it has a child other than text, or at its end if it had no
    // content. The state set here (prefix, open group, item count) therefore holds for the
    // children that follow.
    void resolveContainer(Elemento& e) {
        e.resolvido = true;
        QString secao = e.nome;
        bool item = false;
        if (e.nome == QLatin1String("det")) {
            // Items are numbered by position, not by nItem: the second det is Produto2 whatever
            // its attribute says, and the attribute goes out as the NumItem line.
            ++m_doc.iQtdeProd;
            secao = QStringLiteral("Produto") + QString::number(m_doc.iQtdeProd);
            item = true;
            // Without this, the last tax prefix of the previous item would stick to the product
            // keys of this one, as in COFINS_cProd.
            m_prefixo.clear();
            m_impostos = false;
            // The item's reform groups go with the model's item of the same number.
            m_doc.reforma.Itens.resize(size_t(m_doc.iQtdeProd));
            // The section number counts from 1, the vector from 0: Produto3 is Itens[2].
            m_item = size_t(m_doc.iQtdeProd) - 1;
            m_grupo = int(m_pilha.size()) - 1;
            m_grupoItem = true;
        } else if (e.nome == QLatin1String("total") && e.prof == 3 && !m_totalVisto) {
            // The first totals, as the model reads them.
            m_totalVisto = true;
            m_grupo = int(m_pilha.size()) - 1;
            m_grupoItem = false;
        }
        // From here on, elements at depth 5 set the key prefix, until the next det or total
        // switches that off.
        if (e.nome == QLatin1String("imposto")) m_impostos = true;
        if (e.nome == QLatin1String("total")) {
            m_impostos = false;
            m_prefixo.clear();
        }
        // Only groups at depth 3, such as ide or det, open a section; the keys of deeper groups
        // fall into the one already open.
        if (e.prof == 3 && !secao.isEmpty()) {
            emite(LinhaPlana::Vazia);
            emite(LinhaPlana::Secao, secao);
            if (item && !e.nItem.isEmpty()) emite(LinhaPlana::Chave, QStringLiteral("NumItem"), e.nItem);
        }
        // With ICMS at depth 5, the orig inside ICMS00 is written as ICMS_orig: the group between
        // them, at depth 6, leaves no trace in the key.
        if (e.prof == 5 && m_impostos) m_prefixo = e.nome + QLatin1Char('_');
        // At depth 1 protNFe gets no section from the test above, nor does infProt at depth 2, so
        // this line gives the protocol's keys a section of their own.
        if (secao == QLatin1String("protNFe")) {
            emite(LinhaPlana::Vazia);
            emite(LinhaPlana::Secao, QStringLiteral("DadosNFE"));
        }
    }

    DocumentoPlano& m_doc;
    bool m_nfeAvulsa = false;
    // The open elements, root first. A push may move them in memory, so a reference to back() must
    // not be used across one.
    std::vector<Elemento> m_pilha;
    int m_grupo = -1;         // index in m_pilha of the open det or total whose reform values are read
    bool m_grupoItem = false; // m_grupo is a det
    size_t m_item = 0;        // its item
    bool m_totalVisto = false;
    QString m_caminho;
    // Stays in force after its group has closed, until another element at depth 5, a det or a
    // total changes it.
    QString m_prefixo;
    bool m_impostos = false;
};

// Being noreturn, it lets the cases of percorre that call it end without a break.
[[noreturn]] void falha(const QString& origem, const QXmlStreamReader& r, const QString& motivo) {
    throw ErroLeitura(QStringLiteral("%1: XML inválido na linha %2, coluna %3: %4")
                          .arg(origem)
                          .arg(r.lineNumber())
                          .arg(r.columnNumber())
                          .arg(motivo),
                      r.errorString());
}

// Qt's message is matched by its beginning and kept in parentheses after the Portuguese text. A
// message without a match is judged by the reader's error code, then by the word "encod", and ends
// as a general reason if neither fits.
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
            // Counted before the walk sees the element, so a document that is too deep is refused
            // at the opening tag and the exception discards the partly filled result.
            if (++niveis > NiveisMaximosXml)
                throw ErroLeitura(MensagemNiveisExcedidos(origem, r.lineNumber(), r.columnNumber()));
            algumElemento = true;
            // The -1 leaves the depth to the walk, which derives it from its stack.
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
        // r.text() is a view that holds only until the next read; the walk copies it at once.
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
    // Tested ahead of the parser, so that an input of blanks gets the caller's own message instead
    // of a syntax error.
    if (xml.trimmed().isEmpty())
        throw ErroLeitura(QStringLiteral("%1: %2").arg(origem, QString::fromUtf8(vazio)));
    // Only a reservation to spare reallocations; the list grows past it when needed.
    doc.linhas.reserve(size_t(xml.size() / 40));
    QXmlStreamReader r(xml);
    // With namespace processing off, an undeclared prefix is no error and names keep their prefix.
    // A document that LeitorSax gave up on only because of nsWellFormed can thus still be read
    // here.
    r.setNamespaceProcessing(false);
    percorre(r, doc, origem, nfeAvulsa);
    return doc;
}

// Element names keyed by the parser's dictionary pointers (local name, prefix).
struct HashParNomes {
    // Hashes the addresses, not the characters: the parser's dictionary holds one copy of each
    // string, so equal names have equal pointers as long as the context lives.
    size_t operator()(const std::pair<const xmlChar*, const xmlChar*>& p) const {
        return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
};

// The walk of a parsed subtree, with the values the signature covers: text and CDATA joined, comments and
// processing instructions left out (canonical XML drops them).
class PercursoArvore {
public:
    explicit PercursoArvore(Achatador& a) : m_a(a) {}

    void elemento(const xmlNode* n, int prof) {
        m_a.inicio(nome(n->name), prof, [n](QLatin1String atributo) {
            // The call needs a NUL-terminated name, which holds because the walk passes string
            // literals. The returned value is an allocated copy, hence the xmlFree below, which
            // also accepts null.
            xmlChar* v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar*>(atributo.data()));
            const QString r = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
            xmlFree(v);
            return r;
        });
        // Text and CDATA go into one open run and a comment is not reported at all, so <a>x<!-- c
        // -->y</a> yields "xy" here, while the two other sources make it a container without a
        // key.
        for (const xmlNode* c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE)
                elemento(c, prof + 1);
            else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
                m_a.texto(QString::fromUtf8(reinterpret_cast<const char*>(c->content)));
        }
        m_a.fim();
    }

private:
    // Names come from the parser's dictionary: one conversion per distinct pointer.
    const QString& nome(const xmlChar* n) {
        // The pointers are the keys, so the trees must stay alive while this object is in use.
        auto it = m_nomes.find(n);
        if (it == m_nomes.end())
            it = m_nomes.emplace(n, m_a.interna(QString::fromUtf8(reinterpret_cast<const char*>(n)))).first;
        return it->second;
    }

    Achatador& m_a;
    std::unordered_map<const xmlChar*, QString> m_nomes;
};

struct LiberaContexto {
    void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

// The fast road: libxml2's SAX events go straight into the walk, no tree built. It gives up (empty) on
// anything but a plainly well-formed document (an error, a namespace fault, a DTD, an entity, too deep):
// the stream reader then reads it again and gives its own verdict, with the line and column it always gave.
class LeitorSax {
public:
    LeitorSax(DocumentoPlano& doc, bool nfeAvulsa) : m_a(doc, nfeAvulsa) {}

    bool le(const char* dados, qsizetype tamanho, bool utf8) {
        const QByteArrayView bytes(dados, tamanho);
        // The size goes to libxml2 as an int, hence the bound. The search works on raw bytes: a
        // marker inside a comment merely sends the document to the stream reader, and a
        // declaration in UTF-16, which it cannot see, is left to the dtd callback.
        if (tamanho > std::numeric_limits<int>::max() || bytes.contains("<!DOCTYPE") ||
            bytes.contains("<!ENTITY"))
            return false;
        std::unique_ptr<xmlParserCtxt, LiberaContexto> ctx(xmlCreateMemoryParserCtxt(dados, int(tamanho)));
        if (!ctx || !ctx->sax) return false;
        xmlSAXHandler& h = *ctx->sax;
        // The default handlers would build a tree, so they are wiped first. libxml2 calls the
        // namespace-aware element handlers only when the SAX2 magic number is set.
        h = xmlSAXHandler{};
        h.initialized = XML_SAX2_MAGIC;
        h.startElementNs = inicio;
        h.endElementNs = fim;
        h.characters = texto;
        h.ignorableWhitespace = texto;
        h.cdataBlock = outroNo;
        h.comment = comentario;
        h.processingInstruction = instrucao;
        h.reference = recusa;
        h.internalSubset = dtd;
        h.externalSubset = dtd;
        ctx->userData = this;
        // Decoded text: its declaration no longer names the encoding of these bytes.
        xmlCtxtUseOptions(ctx.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                         (utf8 ? XML_PARSE_IGNORE_ENC : 0));
        // Must be set before parsing starts, since para() uses it from inside the callbacks.
        m_ctx = ctx.get();
        // Whatever the outcome, the walk has already written into its document; on failure
        // achataSax drops it. The test below also turns down an input without an element and one
        // whose root was left open.
        xmlParseDocument(ctx.get());
        // Errors are known by the context's flags (no error handler: its data pointer is not always ours).
        return !m_falhou && m_algum && ctx->wellFormed && ctx->nsWellFormed && m_nivel == 0;
    }

private:
    static LeitorSax& eu(void* p) { return *static_cast<LeitorSax*>(p); }

    // The flag stays set, so callbacks that still arrive while the parser winds down leave the
    // walk alone.
    void para() {
        m_falhou = true;
        xmlStopParser(m_ctx);
    }

    // Text comes in pieces; it is handed over whole when the next node begins.
    void entregaTexto() {
        // The pieces are joined as bytes and decoded once. "A &amp; B" may arrive in several
        // calls, so the test for blanks covers the whole run: done per piece, it could lose the
        // spaces beside the ampersand.
        if (m_texto.empty()) return;
        bool branco = true;
        for (char c : m_texto)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                branco = false;
                break;
            }
        // Blanks alone between nodes are no value (the walk would drop them).
        if (!branco) m_a.texto(QString::fromUtf8(m_texto.data(), qsizetype(m_texto.size())));
        m_texto.clear();
    }

    const QString& nome(const xmlChar* local, const xmlChar* prefixo) {
        auto it = m_nomes.find({local, prefixo});
        if (it == m_nomes.end()) {
            QString q = QString::fromUtf8(reinterpret_cast<const char*>(local));
            // Putting the prefix back gives the same name as the stream reader's qualifiedName, so
            // both roads produce the same keys.
            if (prefixo) q = QString::fromUtf8(reinterpret_cast<const char*>(prefixo)) + QLatin1Char(':') + q;
            it = m_nomes.emplace(std::pair{local, prefixo}, m_a.interna(q)).first;
        }
        return it->second;
    }

    static void inicio(void* p, const xmlChar* local, const xmlChar* prefixo, const xmlChar*, int,
                       const xmlChar**, int atributos, int, const xmlChar** valores) {
        LeitorSax& s = eu(p);
        if (s.m_falhou) return;
        if (++s.m_nivel > NiveisMaximosXml) return s.para();
        s.m_algum = true;
        // The text gathered so far belongs to the parent, still on top of the walk's stack, so it
        // goes in before the new element.
        s.entregaTexto();
        s.m_a.inicio(s.nome(local, prefixo), -1, [&](QLatin1String nome) {
            for (int i = 0; i < atributos; ++i) {
                const xmlChar* const* a = valores + 5 * i; // local name, prefix, URI, value, end of value
                // An attribute with a prefix is skipped, because the walk asks for plain names.
                if (a[1] || xmlStrcmp(a[0], reinterpret_cast<const xmlChar*>(nome.data())) != 0) continue;
                // The value points into the parser's buffer without a terminating NUL, so its
                // length comes from the end pointer.
                QString v = QString::fromUtf8(reinterpret_cast<const char*>(a[3]), qsizetype(a[4] - a[3]));
                // The parser keeps an escaped ampersand escaped for the tree builder.
                v.replace(QLatin1String("&#38;"), QLatin1String("&"));
                return v;
            }
            return QString();
        });
    }

    static void fim(void* p, const xmlChar*, const xmlChar*, const xmlChar*) {
        LeitorSax& s = eu(p);
        if (s.m_falhou) return;
        // Without handing the text over first, the walk would close the element as an empty one
        // and the text would end up in its parent.
        s.entregaTexto();
        s.m_a.fim();
        --s.m_nivel;
    }

    static void texto(void* p, const xmlChar* t, int n) {
        LeitorSax& s = eu(p);
        // Text outside the root stays out of the buffer and so cannot run into the first element.
        if (s.m_nivel > 0) s.m_texto.append(reinterpret_cast<const char*>(t), size_t(n));
    }

    // A CDATA section, a comment or a processing instruction makes its element a container.
    static void outroNo(void* p, const xmlChar*, int) {
        LeitorSax& s = eu(p);
        // At level 0 the node stands before or after the root and belongs to no element.
        if (s.m_falhou || s.m_nivel == 0) return;
        s.entregaTexto();
        s.m_a.outroNo();
    }
    static void comentario(void* p, const xmlChar*) { outroNo(p, nullptr, 0); }
    static void instrucao(void* p, const xmlChar*, const xmlChar*) { outroNo(p, nullptr, 0); }

    static void recusa(void* p, const xmlChar*) { eu(p).para(); }
    static void dtd(void* p, const xmlChar*, const xmlChar*, const xmlChar*) { eu(p).para(); }

    Achatador m_a;
    xmlParserCtxtPtr m_ctx = nullptr;
    std::unordered_map<std::pair<const xmlChar*, const xmlChar*>, QString, HashParNomes> m_nomes;
    std::string m_texto;
    int m_nivel = 0;
    bool m_algum = false;
    bool m_falhou = false;
};

std::optional<DocumentoPlano> achataSax(const char* dados, qsizetype tamanho, bool utf8, bool nfeAvulsa) {
    DocumentoPlano plano;
    plano.linhas.reserve(size_t(tamanho / 40));
    // A plan left half filled by a failed reading goes no further than this function.
    if (!LeitorSax(plano, nfeAvulsa).le(dados, tamanho, utf8)) return std::nullopt;
    return plano;
}

} // namespace

DocumentoPlano AchataAssinado(const xmlNode* infNFe, const xmlNode* infProt) {
    DocumentoPlano doc;
    doc.raiz = QStringLiteral("nfeProc");
    Achatador a(doc, false);
    PercursoArvore p(a);
    // Depths as inside nfeProc/NFe, so that the groups land in the sections of an authorised document.
    if (infNFe) p.elemento(infNFe, 2);
    // Both subtrees pass through the same walk, so the protocol's lines follow those of the
    // invoice in one list; a null subtree is left out.
    if (infProt) {
        // protNFe is opened by hand because only its child infProt is given. Its section DadosNFE
        // is written when infProt opens, ahead of the protocol's keys.
        a.inicio(a.interna(u"protNFe"), 1, [](QLatin1String) { return QString(); });
        p.elemento(infProt, 2);
        a.fim();
    }
    return doc;
}

DocumentoPlano AchataXml(const QByteArray& xml, const QString& origem, bool nfeAvulsa) {
    // The false makes libxml2 honour the encoding declared in the bytes. A failure here is silent;
    // errors reach the caller from the stream reader below.
    if (auto doc = achataSax(xml.constData(), xml.size(), false, nfeAvulsa)) return std::move(*doc);
    return achata(xml, origem, nfeAvulsa, "o arquivo está vazio.");
}

// Goes straight to the stream reader. The walk is the same one, so this gives the flattening
// without the SAX attempt.
DocumentoPlano AchataXmlLeitorDeFluxo(const QByteArray& xml, const QString& origem, bool nfeAvulsa) {
    return achata(xml, origem, nfeAvulsa, "o arquivo está vazio.");
}

DocumentoPlano AchataXml(const QString& xml, const QString& origem, bool nfeAvulsa) {
    // This copy serves libxml2 only; the fallback reads the caller's text itself.
    const QByteArray utf8 = xml.toUtf8();
    if (auto doc = achataSax(utf8.constData(), utf8.size(), true, nfeAvulsa)) return std::move(*doc);
    return achata(xml, origem, nfeAvulsa, "o texto XML está vazio.");
}

} // namespace tarvix::nfe
