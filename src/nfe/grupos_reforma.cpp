/*
 * Reads the tax reform groups of an NF-e in one streaming pass over its XML. Tables map an element
 * path, relative to the det or total that holds it, to a setter that stores the text in a field of
 * the result. The walk keeps a stack of the open element names; at an end tag it joins the names
 * below the group into a path and runs the setter found there, if there is one. The setters hold
 * references into the result, so a table must not outlive the object it was built for.
 */
#include "nfe/grupos_reforma.h"

#include "nfe/nfe_model.h"

#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>
#include <functional>

namespace tarvix::nfe {

namespace {

using Campo = std::function<void(const QString&)>;

// Registers the paths of one share under `prefixo`, which must end in a slash. A null `aliquota`
// registers no rate path, so the rate keeps its 0.
void parcela(QHash<QString, Campo>& t, const QString& prefixo, TParcelaIBSCBS& p, const char* aliquota,
             const char* valor) {
    // `d` is itself a reference, so the inner capture is bound to the field and stays valid after
    // `v` returns.
    auto v = [](double& d) { return [&d](const QString& s) { d = LeValor(s); }; };
    if (aliquota) t.insert(prefixo + QLatin1String(aliquota), v(p.Aliquota));
    t.insert(prefixo + QLatin1String(valor), v(p.Valor));
    t.insert(prefixo + QStringLiteral("gDif/pDif"), v(p.PercDiferimento));
    t.insert(prefixo + QStringLiteral("gDif/vDif"), v(p.ValorDiferimento));
    // The same amount may stand inside gDif or directly under the prefix; both paths write one
    // field, and a path the document lacks just never fires. The returned amount below is handled
    // the same way.
    t.insert(prefixo + QStringLiteral("vDif"), v(p.ValorDiferimento));
    t.insert(prefixo + QStringLiteral("gDevTrib/vDevTrib"), v(p.ValorDevolvido));
    t.insert(prefixo + QStringLiteral("vDevTrib"), v(p.ValorDevolvido));
    t.insert(prefixo + QStringLiteral("gRed/pRedAliq"), v(p.PercReducao));
    t.insert(prefixo + QStringLiteral("gRed/pAliqEfet"), v(p.AliquotaEfetiva));
}

// Paths below det/imposto (and det itself) that the item keeps.
QHash<QString, Campo> camposItem(TReformaItem& p) {
    QHash<QString, Campo> t;
    auto v = [](double& d) { return [&d](const QString& s) { d = LeValor(s); }; };
    auto x = [](QString& d) { return [&d](const QString& s) { d = s; }; };
    // The references only shorten the lines below; the setters still point into `p`.
    TIBSCBS& g = p.IBSCBS;
    t.insert(QStringLiteral("imposto/IBSCBS/CST"), x(g.CST));
    t.insert(QStringLiteral("imposto/IBSCBS/cClassTrib"), x(g.cClassTrib));
    t.insert(QStringLiteral("imposto/IBSCBS/gIBSCBS/vBC"), v(g.ValorBC));
    t.insert(QStringLiteral("imposto/IBSCBS/gIBSCBS/vIBS"), v(g.ValorIBS));
    parcela(t, QStringLiteral("imposto/IBSCBS/gIBSCBS/gIBSUF/"), g.IBSUF, "pIBSUF", "vIBSUF");
    parcela(t, QStringLiteral("imposto/IBSCBS/gIBSCBS/gIBSMun/"), g.IBSMun, "pIBSMun", "vIBSMun");
    parcela(t, QStringLiteral("imposto/IBSCBS/gIBSCBS/gCBS/"), g.CBS, "pCBS", "vCBS");
    TImpostoSeletivo& i = p.IS;
    t.insert(QStringLiteral("imposto/IS/CSTIS"), x(i.CST));
    t.insert(QStringLiteral("imposto/IS/cClassTribIS"), x(i.cClassTrib));
    t.insert(QStringLiteral("imposto/IS/vBCIS"), v(i.ValorBC));
    t.insert(QStringLiteral("imposto/IS/pIS"), v(i.Aliquota));
    t.insert(QStringLiteral("imposto/IS/pISEspec"), v(i.AliquotaEspecifica));
    t.insert(QStringLiteral("imposto/IS/uTrib"), x(i.Unidade));
    t.insert(QStringLiteral("imposto/IS/qTrib"), v(i.Quantidade));
    t.insert(QStringLiteral("imposto/IS/vIS"), v(i.Valor));
    // vItem is a child of det itself, hence no imposto in its path. The assignment also makes the
    // optional present, so a vItem of 0 differs from a missing one.
    t.insert(QStringLiteral("vItem"), [&p](const QString& s) { p.ValorItem = LeValor(s); });
    return t;
}

QHash<QString, Campo> camposTotal(TReformaNFe& n) {
    QHash<QString, Campo> t;
    auto v = [](double& d) { return [&d](const QString& s) { d = LeValor(s); }; };
    TTotalIBSCBS& g = n.TotalIBSCBS;
    t.insert(QStringLiteral("IBSCBSTot/vBCIBSCBS"), v(g.ValorBC));
    // The totals pass no rate name, since only the value and the amounts matter here.
    parcela(t, QStringLiteral("IBSCBSTot/gIBS/gIBSUF/"), g.IBSUF, nullptr, "vIBSUF");
    parcela(t, QStringLiteral("IBSCBSTot/gIBS/gIBSMun/"), g.IBSMun, nullptr, "vIBSMun");
    parcela(t, QStringLiteral("IBSCBSTot/gCBS/"), g.CBS, nullptr, "vCBS");
    t.insert(QStringLiteral("IBSCBSTot/gIBS/vIBS"), v(g.ValorIBS));
    t.insert(QStringLiteral("IBSCBSTot/gIBS/vCredPres"), v(g.CredPresumidoIBS));
    t.insert(QStringLiteral("IBSCBSTot/gIBS/vCredPresCondSus"), v(g.CredPresumidoCondSusIBS));
    t.insert(QStringLiteral("IBSCBSTot/gCBS/vCredPres"), v(g.CredPresumidoCBS));
    t.insert(QStringLiteral("IBSCBSTot/gCBS/vCredPresCondSus"), v(g.CredPresumidoCondSusCBS));
    t.insert(QStringLiteral("ISTot/vIS"), [&n](const QString& s) { n.ValorIS = LeValor(s); });
    t.insert(QStringLiteral("vNFTot"), [&n](const QString& s) { n.ValorNFTot = LeValor(s); });
    return t;
}

} // namespace

bool TReformaNFe::Informado() const {
    // The optionals are tested for presence and not for their value: a vNFTot of 0 already answers
    // true.
    if (TotalIBSCBS.Informado || ValorIS || ValorNFTot) return true;
    for (const TReformaItem& i : Itens)
        if (i.IBSCBS.Informado || i.IS.Informado || i.ValorItem) return true;
    return false;
}

TReformaNFe LeGruposReforma(const QString& xml) {
    TReformaNFe lido;
    // Documents before the reform have none of these; a plain search spares them the walk.
    if (!xml.contains(QLatin1String("IBSCBS")) && !xml.contains(QLatin1String("<IS>")) &&
        !xml.contains(QLatin1String("vItem")) && !xml.contains(QLatin1String("vNFTot")) &&
        !xml.contains(QLatin1String("ISTot")))
        return lido;
    // One table is enough for the totals, because `lido` stays in place until the return; the item
    // table changes with each det.
    QHash<QString, Campo> total = camposTotal(lido);
    QHash<QString, Campo> item;
    QStringList pilha;
    qsizetype raizGrupo = -1; // index of det or total in the stack
    bool emItem = false;
    QString texto;
    QXmlStreamReader r(xml);
    // The tables match element names alone, so namespace URIs play no part in the walk.
    r.setNamespaceProcessing(false);
    size_t itens = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString nome = r.name().toString();
            // Text that stood before a child element is dropped, so a setter gets only what
            // follows the last tag inside its element.
            texto.clear();
            // det and total sit right under infNFe.
            if (raizGrupo < 0 && !pilha.isEmpty() && pilha.back() == QLatin1String("infNFe")) {
                if (nome == QLatin1String("det")) {
                    // The setters point into the last item only: a later push_back rebinds them.
                    lido.Itens.emplace_back();
                    item = camposItem(lido.Itens.back());
                    emItem = true;
                    ++itens;
                    // Taken before the push below, so it is the index det is about to get: with
                    // nfeProc, NFe and infNFe open, det goes to 3.
                    raizGrupo = pilha.size();
                } else if (nome == QLatin1String("total")) {
                    emItem = false;
                    raizGrupo = pilha.size();
                }
            }
            // The flags are set at the start tag, so a group counts as present even when it is
            // empty or none of its fields is known. The parent check keeps elements of the same
            // name elsewhere from setting them.
            if (raizGrupo >= 0 && !pilha.isEmpty()) {
                const QString& pai = pilha.back();
                if (emItem && pai == QLatin1String("imposto") && nome == QLatin1String("IBSCBS"))
                    lido.Itens[itens - 1].IBSCBS.Informado = true;
                else if (emItem && pai == QLatin1String("imposto") && nome == QLatin1String("IS"))
                    lido.Itens[itens - 1].IS.Informado = true;
                else if (!emItem && pai == QLatin1String("total") && nome == QLatin1String("IBSCBSTot"))
                    lido.TotalIBSCBS.Informado = true;
            }
            pilha.push_back(nome);
            break;
        }
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, so they are joined until the end
            // tag.
            texto += r.text();
            break;
        case QXmlStreamReader::EndElement: {
            // True only for elements below det or total; their own end tags have no path.
            if (raizGrupo >= 0 && pilha.size() > raizGrupo + 1) {
                // With det at index 3 and imposto, IS and vIS above it, mid(4) gives
                // imposto/IS/vIS.
                const QString caminho = pilha.mid(raizGrupo + 1).join(QLatin1Char('/'));
                const QHash<QString, Campo>& campos = emItem ? item : total;
                const auto c = campos.constFind(caminho);
                // Containers such as imposto/IS come through here too; they have no setter and are
                // passed over.
                if (c != campos.cend()) (*c)(texto.trimmed());
            }
            // Without this the end tag of the parent would see the text of its last child.
            texto.clear();
            // The top of the stack is then det or total itself, so the group is left. Outside a
            // group the sum is 0, which cannot match, since the closing element is still on the
            // stack.
            if (pilha.size() == raizGrupo + 1) raizGrupo = -1;
            pilha.pop_back();
            break;
        }
        default:
            break;
        }
    }
    return lido;
}

} // namespace tarvix::nfe
