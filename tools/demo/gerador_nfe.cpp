/*
 * Builds the text of complete, authorised NF-e documents for the demo, either from a description
 * of an invoice or from an already parsed model. The first path works out freight shares, taxes
 * and totals before it writes a single element, so items and totals come from the same rounded
 * amounts; the second copies the model's amounts as they stand. Both write the bare NFe element,
 * have it signed, build a protocol that quotes the signature's digest and join the two in an
 * nfeProc wrapper. That order is fixed: the access key goes into the signed text, and the digest
 * exists only after signing. The helpers at the top share the XML namespace, number formats and
 * party fields and keep no state.
 */
#include "demo/gerador_nfe.h"

#include "demo/assinatura_demo.h"

#include "nfe/chave_acesso.h"
#include "nfe/nfe_model.h"
#include "nfe/uf.h"

#include <QByteArray>
#include <QXmlStreamWriter>
#include <cmath>

namespace tarvix::demo {

namespace {

// Rounds to cents, halves away from zero. The small nudge makes up for binary fractions: 1.005 *
// 100 is held as 100.49999..., which would round down to 1.00, but with 1e-7 added it reaches
// 1.01. The sign of the nudge follows the value, so -1.005 gives -1.01.
double r2(double v) {
    return std::round(v * 100.0 + (v >= 0 ? 1e-7 : -1e-7)) / 100.0;
}
// Goes through r2 before formatting so that the printed text equals the amounts added up
// elsewhere; formatting 1.005 directly would print 1.00 where r2 gives 1.01.
QString f2(double v) {
    return QString::number(r2(v), 'f', 2);
}
// For quantities and rates, which carry four decimals: 0.1 becomes "0.1000". There is no r2 here,
// as it would cut the value to cents.
QString f4(double v) {
    return QString::number(v, 'f', 4);
}

// Declared on the NFe element by both builders and again on the nfeProc wrapper; the protocol
// declares none and takes it from the wrapper.
const QString Ns = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// The writer escapes characters such as & and <, so callers pass plain text. An empty value still
// produces an empty element, which is why optional fields are tested by the callers.
void campo(QXmlStreamWriter& w, const char* nome, const QString& valor) {
    w.writeTextElement(QLatin1String(nome), valor);
}

// Writes one party's address under the element name given, enderEmit or enderDest. The number
// falls back to "S/N" and an empty phone is left out; the other fields are written even when
// empty. The country is fixed, as demo parties are Brazilian.
void endereco(QXmlStreamWriter& w, const char* grupo, const ParteNFe& p) {
    w.writeStartElement(QLatin1String(grupo));
    campo(w, "xLgr", p.xLgr);
    campo(w, "nro", p.nro.isEmpty() ? QStringLiteral("S/N") : p.nro);
    campo(w, "xBairro", p.xBairro);
    campo(w, "cMun", p.cMun);
    campo(w, "xMun", p.xMun);
    campo(w, "UF", p.UF);
    campo(w, "CEP", p.CEP);
    campo(w, "cPais", QStringLiteral("1058"));
    campo(w, "xPais", QStringLiteral("BRASIL"));
    if (!p.fone.isEmpty()) campo(w, "fone", p.fone);
    w.writeEndElement();
}

// The length alone decides: exactly 11 characters is a CPF, anything else goes out as a CNPJ. The
// number must therefore come as bare digits, since a CPF with punctuation would be longer than 11.
void documento(QXmlStreamWriter& w, const QString& numero) {
    if (numero.size() == 11)
        campo(w, "CPF", numero);
    else
        campo(w, "CNPJ", numero);
}

// The 2026 test rates of the tax reform, in percent.
constexpr double AliquotaIBSUF2026 = 0.1;
// Both rates are percentages, so GeraNFe divides by 100: a base of 200.00 gives 0.20 of IBS and
// 1.80 of CBS. The same constants are printed in each item's group, which keeps rate and amount in
// step.
constexpr double AliquotaCBS2026 = 0.9;

// Writes an item's IBS/CBS group from amounts GeraNFe has already computed; nothing is calculated
// here. The elements are opened and closed by hand, so each start needs its matching end in this
// order.
void grupoIBSCBS(QXmlStreamWriter& w, const NFeGerada::Valores& v) {
    w.writeStartElement(QStringLiteral("IBSCBS"));
    campo(w, "CST", QStringLiteral("000"));
    campo(w, "cClassTrib", QStringLiteral("000001"));
    w.writeStartElement(QStringLiteral("gIBSCBS"));
    campo(w, "vBC", f2(v.vBCIBSCBS));
    w.writeStartElement(QStringLiteral("gIBSUF"));
    campo(w, "pIBSUF", f4(AliquotaIBSUF2026));
    campo(w, "vIBSUF", f2(v.vIBSUF));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("gIBSMun"));
    campo(w, "pIBSMun", f4(0));
    campo(w, "vIBSMun", f2(0));
    w.writeEndElement();
    // The item's IBS is the state share plus the municipal share; the latter is zero above, so the
    // state amount is the whole.
    campo(w, "vIBS", f2(v.vIBSUF));
    w.writeStartElement(QStringLiteral("gCBS"));
    campo(w, "pCBS", f4(AliquotaCBS2026));
    campo(w, "vCBS", f2(v.vCBS));
    w.writeEndElement();
    w.writeEndElement(); // gIBSCBS
    w.writeEndElement(); // IBSCBS
}

// Invoice-level counterpart of grupoIBSCBS. It needs the sums in g already rounded, so it runs
// after the item loop of GeraNFe.
void totalIBSCBS(QXmlStreamWriter& w, const NFeGerada& g) {
    w.writeStartElement(QStringLiteral("IBSCBSTot"));
    campo(w, "vBCIBSCBS", f2(g.vBCIBSCBS));
    w.writeStartElement(QStringLiteral("gIBS"));
    // One pass for each level of IBS, with element names built from the suffix: gIBSUF with
    // vIBSUF, then gIBSMun with vIBSMun. Only the state pass carries an amount, matching the zero
    // municipal share of the items.
    for (const char* esfera : {"UF", "Mun"}) {
        w.writeStartElement(QStringLiteral("gIBS") + QLatin1String(esfera));
        campo(w, "vDif", f2(0));
        campo(w, "vDevTrib", f2(0));
        w.writeTextElement(QStringLiteral("vIBS") + QLatin1String(esfera),
                           f2(qstrcmp(esfera, "UF") == 0 ? g.vIBS : 0));
        w.writeEndElement();
    }
    campo(w, "vIBS", f2(g.vIBS));
    campo(w, "vCredPres", f2(0));
    campo(w, "vCredPresCondSus", f2(0));
    w.writeEndElement(); // gIBS
    w.writeStartElement(QStringLiteral("gCBS"));
    campo(w, "vDif", f2(0));
    campo(w, "vDevTrib", f2(0));
    campo(w, "vCBS", f2(g.vCBS));
    campo(w, "vCredPres", f2(0));
    campo(w, "vCredPresCondSus", f2(0));
    w.writeEndElement(); // gCBS
    w.writeEndElement(); // IBSCBSTot
}

// The authorised document: the signed NFe and its protocol.
QString NFeProc(const NFeAssinada& assinada, const QByteArray& prot) {
    // Both parts are pasted in as text, so neither may bring its own XML declaration: the one
    // written here has to be the first thing in the document. The signed XML is inserted
    // unchanged, because a change to its signed content would no longer match the digest.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"") + Ns +
           QStringLiteral("\" versao=\"4.00\">") + assinada.xml + QString::fromUtf8(prot) +
           QStringLiteral("</nfeProc>");
}

// Tells the two code tables apart by length: a CSOSN of Simples Nacional has three characters
// ("102"), a CST of the normal regime two ("00"). The ICMS group and the PIS/COFINS treatment both
// depend on this.
bool simples(const QString& cst) {
    return cst.size() == 3;
}

} // namespace

// Filled by position, so the values must follow the field order of ParteNFe: inserting or moving a
// field there would shift them silently. The issuer is in MG and the example recipient in SP,
// which makes an invoice between the two interstate.
ParteNFe FornecedorExemplo() {
    return {QStringLiteral("44555666000181"),
            QStringLiteral("DISTRIBUIDORA DE BEBIDAS EXEMPLO LTDA"),
            QStringLiteral("BEBIDAS EXEMPLO"),
            QStringLiteral("0620012340099"),
            QStringLiteral("RUA DAS INDUSTRIAS"),
            QStringLiteral("100"),
            QStringLiteral("CENTRO"),
            QStringLiteral("3106200"),
            QStringLiteral("BELO HORIZONTE"),
            QStringLiteral("MG"),
            QStringLiteral("30110000"),
            QStringLiteral("3133334444")};
}

// Same positional filling as the example supplier. The empty braces keep the place of the trade
// name, which GeraNFe does not write for a recipient; leaving them out would move the IE into that
// field.
ParteNFe DestinatarioExemplo(const QString& cnpj) {
    return {cnpj,
            QStringLiteral("SUPERMERCADOS TARVIX LTDA"),
            {},
            QStringLiteral("110042490114"),
            QStringLiteral("AV BRASIL"),
            QStringLiteral("1500"),
            QStringLiteral("CENTRO"),
            QStringLiteral("3550308"),
            QStringLiteral("SAO PAULO"),
            QStringLiteral("SP"),
            QStringLiteral("01010000"),
            QStringLiteral("1133224455")};
}

// Set by name, since only some fields are used. The street number is part of xLgr because the
// carrier's block has a single address line, xEnder, taken from that field.
ParteNFe TransportadoraExemplo() {
    ParteNFe t;
    t.CNPJ = QStringLiteral("08765431000105");
    t.xNome = QStringLiteral("TRANSPORTADORA RODOVIA LTDA");
    t.IE = QStringLiteral("110042490114");
    t.xLgr = QStringLiteral("AV DAS NACOES 1500");
    t.xMun = QStringLiteral("SAO PAULO");
    t.UF = QStringLiteral("SP");
    return t;
}

// Turns an invoice description into the signed document plus the amounts behind it, returned
// together so the caller need not parse the XML. The work goes in phases: key, item amounts,
// totals, NFe element, signature, protocol. The description itself is not changed; freight shares
// go into a copy of its items.
NFeGerada GeraNFe(const NotaNFe& nota) {
    NFeGerada g;
    const int cUF = nfe::CodigoUF(nota.emitente.UF);
    // The key repeats data that the ide group writes again further down: state, model 55, series,
    // number, emission type 1 and cNF. A change to one of them here must be made there too, or key
    // and document disagree.
    g.chave = nfe::MontaChaveAcesso(cUF, nota.dhEmi.date(), nota.emitente.CNPJ, 55, nota.serie, nota.nNF, 1,
                                    nota.cNF);

    // Items first: freight shares, taxes and totals.
    std::vector<ItemNFe> itens = nota.itens;
    // Spreads the invoice's freight over the items by their gross value, overwriting freight set
    // on the items. With no invoice freight, the items keep their own.
    if (nota.vFrete > 0 && !itens.empty()) {
        double soma = 0;
        for (const ItemNFe& i : itens)
            soma += r2(i.qCom * i.vUnCom);
        // What is left to hand out. The last item takes it whole, so the shares add up to the
        // invoice's freight to the cent: 10.00 over three items of equal value gives 3.33, 3.33
        // and 3.34.
        double resto = r2(nota.vFrete);
        for (size_t k = 0; k < itens.size(); ++k) {
            const double parte =
                k + 1 == itens.size() ? resto : r2(nota.vFrete * r2(itens[k].qCom * itens[k].vUnCom) / soma);
            itens[k].vFrete = parte;
            // Rounded on every step so that the binary residue of the subtractions does not build
            // up in the last share.
            resto = r2(resto - parte);
        }
    }
    // Insurance and other charges are totalled in locals, needed only for vNF and the totals
    // group.
    double vSeg = 0, vOutro = 0;
    for (const ItemNFe& i : itens) {
        NFeGerada::Valores v;
        v.vProd = r2(i.qCom * i.vUnCom);
        v.vFrete = r2(i.vFrete);
        // Base of the ICMS before any reduction: product less discount, plus freight, insurance
        // and other charges. A product of 100.00 with 5.00 discount and 3.00 freight gives 98.00.
        // IPI is not part of it.
        const double base = r2(v.vProd - i.vDesc + i.vFrete + i.vSeg + i.vOutro);
        // IPI is charged on the gross product value, without the discount or the freight.
        v.vIPI = i.pIPI > 0 ? r2(v.vProd * i.pIPI / 100) : 0;
        const QString& c = i.CST;
        // Codes on which the item owes ICMS of its own. With other codes, base and tax are not
        // computed. A base of 100.00 with a 20% reduction becomes 80.00, and at 18% the tax is
        // 14.40.
        if (c == QLatin1String("00") || c == QLatin1String("10") || c == QLatin1String("20") ||
            c == QLatin1String("90") || c == QLatin1String("900")) {
            v.vBC = r2(base * (1 - i.pRedBC / 100));
            v.vICMS = r2(v.vBC * i.pICMS / 100);
            // FCP is computed for CST 00 only, on the same base as the ICMS.
            if (i.pFCP > 0 && c == QLatin1String("00")) v.vFCP = r2(v.vBC * i.pFCP / 100);
        }
        // CST 10 adds tax substitution to the item's own ICMS, so it needs v.vICMS and v.vIPI from
        // above. With base 100.00, IPI 10.00 and a margin of 40%, the ST base is 154.00; at 18%
        // that is 27.72, less the own ICMS of 18.00, leaving 9.72. The result is held at zero when
        // the own ICMS is larger.
        if (c == QLatin1String("10")) {
            v.vBCST = r2((base + v.vIPI) * (1 + i.pMVAST / 100));
            v.vICMSST = std::max(0.0, r2(v.vBCST * i.pICMSST / 100 - v.vICMS));
        }
        // Tax withheld earlier in the chain: these amounts only inform and are added to no total
        // below. With a product of 100.00 and pST 18, the base is 135.00 and the withheld tax
        // 14.58.
        if (c == QLatin1String("60") || c == QLatin1String("500")) {
            v.vBCSTRet = r2(v.vProd * 1.35);
            v.vICMSSTRet = r2(v.vBCSTRet * i.pST / 100 * 0.6);
        }
        // Calculated on the product less its discount, without freight. Simples items are
        // excluded, and the XML shows zeros for them. The two factors must match the rates 1.65
        // and 7.6 printed in the PIS/COFINS block.
        if (!simples(c) && i.pisCofinsTributado) {
            v.vPIS = r2((v.vProd - i.vDesc) * 0.0165);
            v.vCOFINS = r2((v.vProd - i.vDesc) * 0.076);
        }
        // What the item costs the buyer: IPI and ST come on top of the price, while the item's own
        // ICMS, PIS and COFINS are already inside it and are not added.
        v.custo = r2(v.vProd - i.vDesc + v.vFrete + i.vSeg + i.vOutro + v.vIPI + v.vICMSST);
        // The reform's taxes use the product less its discount as base. They enter neither custo
        // nor vNF.
        if (nota.ibsCbs) {
            v.vBCIBSCBS = r2(v.vProd - i.vDesc);
            v.vIBSUF = r2(v.vBCIBSCBS * AliquotaIBSUF2026 / 100);
            v.vCBS = r2(v.vBCIBSCBS * AliquotaCBS2026 / 100);
            g.vBCIBSCBS += v.vBCIBSCBS;
            g.vIBS += v.vIBSUF;
            g.vCBS += v.vCBS;
        }
        // An item with another indTot stays out of the product total, yet its discount, freight
        // and taxes still count in the sums that follow.
        if (i.indTot == 1) g.vProd += v.vProd;
        g.vDesc += i.vDesc;
        g.vFrete += v.vFrete;
        vSeg += i.vSeg;
        vOutro += i.vOutro;
        g.vBC += v.vBC;
        g.vICMS += v.vICMS;
        g.vBCST += v.vBCST;
        g.vST += v.vICMSST;
        g.vFCP += v.vFCP;
        g.vIPI += v.vIPI;
        g.vPIS += v.vPIS;
        g.vCOFINS += v.vCOFINS;
        // Keeps g.itens parallel to itens, one entry for each item in the same order; the XML loop
        // reads both by the same index.
        g.itens.push_back(v);
    }
    // Sums of cents held as doubles drift (0.1 + 0.2 is not exactly 0.3), so every total is
    // rounded once more before it is printed or used in vNF. A new total has to join this list.
    for (double* t : {&g.vProd, &g.vDesc, &g.vFrete, &vSeg, &vOutro, &g.vBC, &g.vICMS, &g.vBCST, &g.vST,
                      &g.vFCP, &g.vIPI, &g.vPIS, &g.vCOFINS, &g.vBCIBSCBS, &g.vIBS, &g.vCBS})
        *t = r2(*t);
    // Only charges added on top of the price count: ST, freight, insurance, other and IPI. For
    // example 1000.00 - 50.00 + 97.20 + 30.00 + 50.00 of IPI gives 1127.20. ICMS, PIS and COFINS
    // are inside the price and stay out.
    g.vNF = r2(g.vProd - g.vDesc + g.vST + g.vFrete + vSeg + vOutro + g.vIPI);

    // The NFe element.
    QByteArray nfeBytes;
    {
        // No XML declaration is started, since this element is later pasted inside nfeProc. The
        // block ends the writer's life before the bytes are used.
        QXmlStreamWriter w(&nfeBytes);
        w.writeStartElement(QStringLiteral("NFe"));
        w.writeDefaultNamespace(Ns);
        w.writeStartElement(QStringLiteral("infNFe"));
        w.writeAttribute(QStringLiteral("Id"), QStringLiteral("NFe") + g.chave);
        w.writeAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));

        // The offset is appended as text and the time is not converted, so dhEmi is taken as local
        // time at -03:00. Issue and departure share this value.
        const QString emissao =
            nota.dhEmi.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
        w.writeStartElement(QStringLiteral("ide"));
        campo(w, "cUF", QString::number(cUF));
        // Padded to the eight positions it has in the key: 1234 becomes "00001234".
        campo(w, "cNF", QStringLiteral("%1").arg(nota.cNF, 8, 10, QLatin1Char('0')));
        campo(w, "natOp", nota.natOp);
        campo(w, "mod", QStringLiteral("55"));
        campo(w, "serie", QString::number(nota.serie));
        campo(w, "nNF", QString::number(nota.nNF));
        campo(w, "dhEmi", emissao);
        campo(w, "dhSaiEnt", emissao);
        campo(w, "tpNF", QString::number(nota.tpNF));
        // 1 for a sale within the state, 2 for one between states, decided by the two parties' UF.
        campo(w, "idDest",
              nota.emitente.UF == nota.destinatario.UF ? QStringLiteral("1") : QStringLiteral("2"));
        campo(w, "cMunFG", nota.emitente.cMun);
        campo(w, "tpImp", QStringLiteral("1"));
        campo(w, "tpEmis", QStringLiteral("1"));
        // The check digit is the key's last digit, taken from there rather than computed again.
        campo(w, "cDV", g.chave.right(1));
        campo(w, "tpAmb", QStringLiteral("1"));
        campo(w, "finNFe", QStringLiteral("1"));
        campo(w, "indFinal", QStringLiteral("0"));
        campo(w, "indPres", QStringLiteral("9"));
        campo(w, "procEmi", QStringLiteral("0"));
        campo(w, "verProc", QStringLiteral("Tarvix Demo 1.0"));
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("emit"));
        documento(w, nota.emitente.CNPJ);
        campo(w, "xNome", nota.emitente.xNome);
        if (!nota.emitente.xFant.isEmpty()) campo(w, "xFant", nota.emitente.xFant);
        endereco(w, "enderEmit", nota.emitente);
        // An issuer without a state registration is written as ISENTO, so the element is never
        // empty.
        campo(w, "IE", nota.emitente.IE.isEmpty() ? QStringLiteral("ISENTO") : nota.emitente.IE);
        campo(w, "CRT", QString::number(nota.emitente.CRT));
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("dest"));
        documento(w, nota.destinatario.CNPJ);
        campo(w, "xNome", nota.destinatario.xNome);
        endereco(w, "enderDest", nota.destinatario);
        // The recipient is declared as an ICMS taxpayer, so its IE is expected to be filled;
        // unlike the issuer's, it has no fallback.
        campo(w, "indIEDest", QStringLiteral("1"));
        campo(w, "IE", nota.destinatario.IE);
        w.writeEndElement();

        // Uses the copy of the items, not nota.itens, because only the copy holds the freight
        // shares.
        for (size_t k = 0; k < itens.size(); ++k) {
            const ItemNFe& i = itens[k];
            const NFeGerada::Valores& v = g.itens[k];
            w.writeStartElement(QStringLiteral("det"));
            // Item numbers are the position in the list, starting at 1.
            w.writeAttribute(QStringLiteral("nItem"), QString::number(k + 1));
            w.writeStartElement(QStringLiteral("prod"));
            campo(w, "cProd", i.cProd);
            campo(w, "cEAN", i.cEAN);
            campo(w, "xProd", i.xProd);
            campo(w, "NCM", i.NCM);
            if (!i.CEST.isEmpty()) campo(w, "CEST", i.CEST);
            campo(w, "CFOP", i.CFOP);
            campo(w, "uCom", i.uCom);
            campo(w, "qCom", f4(i.qCom));
            // The product total was computed from the price at full precision while four decimals
            // are shown here, so prices within four decimals make quantity times price agree with
            // vProd.
            campo(w, "vUnCom", QString::number(i.vUnCom, 'f', 4));
            campo(w, "vProd", f2(v.vProd));
            // The taxable unit repeats the commercial one: same barcode, unit, quantity and price.
            campo(w, "cEANTrib", i.cEAN);
            campo(w, "uTrib", i.uCom);
            campo(w, "qTrib", f4(i.qCom));
            campo(w, "vUnTrib", QString::number(i.vUnCom, 'f', 4));
            // The optional charges appear only when positive. The freight comes from the computed
            // values, so it includes the share of the invoice's freight.
            if (v.vFrete > 0) campo(w, "vFrete", f2(v.vFrete));
            if (i.vSeg > 0) campo(w, "vSeg", f2(i.vSeg));
            if (i.vDesc > 0) campo(w, "vDesc", f2(i.vDesc));
            if (i.vOutro > 0) campo(w, "vOutro", f2(i.vOutro));
            campo(w, "indTot", QString::number(i.indTot));
            // The order's item number means nothing without the order, so it is written only
            // together with xPed.
            if (!i.xPed.isEmpty()) {
                campo(w, "xPed", i.xPed);
                if (i.nItemPed > 0) campo(w, "nItemPed", QString::number(i.nItemPed));
            }
            w.writeEndElement(); // prod

            w.writeStartElement(QStringLiteral("imposto"));
            // Informative sum of the item's taxes; vNF does not use it. FCP, IBS and CBS are not
            // counted.
            campo(w, "vTotTrib", f2(v.vICMS + v.vICMSST + v.vIPI + v.vPIS + v.vCOFINS));
            w.writeStartElement(QStringLiteral("ICMS"));
            const QString& c = i.CST;
            const QString orig = QString::number(i.orig);
            if (simples(c)) {
                // 101, 500 and 900 have groups of their own; every other three-character code
                // shares ICMSSN102, and the CSOSN element inside tells which one it is.
                const QString grupo = c == QLatin1String("101")   ? QStringLiteral("ICMSSN101")
                                      : c == QLatin1String("500") ? QStringLiteral("ICMSSN500")
                                      : c == QLatin1String("900") ? QStringLiteral("ICMSSN900")
                                                                  : QStringLiteral("ICMSSN102");
                w.writeStartElement(grupo);
                campo(w, "orig", orig);
                campo(w, "CSOSN", c);
                if (c == QLatin1String("101")) {
                    campo(w, "pCredSN", f4(i.pCredSN));
                    // The credit passed on to the buyer is worked out here and kept in no total: a
                    // product of 200.00 at 2.5% gives 5.00.
                    campo(w, "vCredICMSSN", f2(v.vProd * i.pCredSN / 100));
                } else if (c == QLatin1String("500")) {
                    campo(w, "vBCSTRet", f2(v.vBCSTRet));
                    campo(w, "pST", f4(i.pST));
                    // The remainder of the tax on the withheld base, so that both parts add up to
                    // it: for a base of 135.00 at 18%, 24.30 is 9.72 here plus 14.58 withheld.
                    campo(w, "vICMSSubstituto", f2(v.vBCSTRet * i.pST / 100 - v.vICMSSTRet));
                    campo(w, "vICMSSTRet", f2(v.vICMSSTRet));
                } else if (c == QLatin1String("900")) {
                    campo(w, "modBC", QStringLiteral("3"));
                    campo(w, "vBC", f2(v.vBC));
                    campo(w, "pICMS", f4(i.pICMS));
                    campo(w, "vICMS", f2(v.vICMS));
                }
            } else {
                // 41 and 50 share the group of 40. Other codes name their own: "60" gives ICMS60.
                // A code with no branch below gets only orig and CST.
                const QString grupo = c == QLatin1String("41") || c == QLatin1String("50")
                                          ? QStringLiteral("ICMS40")
                                          : QStringLiteral("ICMS") + c;
                w.writeStartElement(grupo);
                campo(w, "orig", orig);
                campo(w, "CST", c);
                if (c == QLatin1String("00") || c == QLatin1String("10") || c == QLatin1String("20") ||
                    c == QLatin1String("90")) {
                    campo(w, "modBC", QStringLiteral("3"));
                    // CST 20 states its reduction even when zero, while CST 90 does so only when
                    // there is one.
                    if (c == QLatin1String("20") || (c == QLatin1String("90") && i.pRedBC > 0))
                        campo(w, "pRedBC", f4(i.pRedBC));
                    campo(w, "vBC", f2(v.vBC));
                    campo(w, "pICMS", f4(i.pICMS));
                    campo(w, "vICMS", f2(v.vICMS));
                    // Can only be positive for CST 00, the single code for which the calculation
                    // fills it.
                    if (v.vFCP > 0) {
                        campo(w, "pFCP", f4(i.pFCP));
                        campo(w, "vFCP", f2(v.vFCP));
                    }
                }
                // CST 10 gets this block in addition to its own ICMS above, with the margin and
                // the base it produced.
                if (c == QLatin1String("10")) {
                    campo(w, "modBCST", QStringLiteral("4"));
                    campo(w, "pMVAST", f4(i.pMVAST));
                    campo(w, "vBCST", f2(v.vBCST));
                    campo(w, "pICMSST", f4(i.pICMSST));
                    campo(w, "vICMSST", f2(v.vICMSST));
                }
                if (c == QLatin1String("60")) {
                    campo(w, "vBCSTRet", f2(v.vBCSTRet));
                    campo(w, "pST", f4(i.pST));
                    campo(w, "vICMSSubstituto", f2(v.vBCSTRet * i.pST / 100 - v.vICMSSTRet));
                    campo(w, "vICMSSTRet", f2(v.vICMSSTRet));
                }
            }
            w.writeEndElement(); // group
            w.writeEndElement(); // ICMS

            // Each item gets an IPI group. Both branches open exactly one inner element, closed by
            // the shared end below: IPITrib when there is a rate, IPINT otherwise.
            w.writeStartElement(QStringLiteral("IPI"));
            campo(w, "cEnq", QStringLiteral("999"));
            if (i.pIPI > 0) {
                w.writeStartElement(QStringLiteral("IPITrib"));
                campo(w, "CST", QStringLiteral("50"));
                campo(w, "vBC", f2(v.vProd));
                campo(w, "pIPI", f4(i.pIPI));
                campo(w, "vIPI", f2(v.vIPI));
            } else {
                w.writeStartElement(QStringLiteral("IPINT"));
                campo(w, "CST", QStringLiteral("53"));
            }
            w.writeEndElement();
            w.writeEndElement(); // IPI

            // PIS and COFINS have the same layout, so one body writes both, with names built from
            // p: PISAliq, pPIS and vPIS, then COFINSAliq, pCOFINS and vCOFINS. Each of the three
            // branches opens one inner element, and the two ends close it and the tax itself.
            for (const bool pis : {true, false}) {
                w.writeStartElement(pis ? QStringLiteral("PIS") : QStringLiteral("COFINS"));
                const QString p = pis ? QStringLiteral("PIS") : QStringLiteral("COFINS");
                if (simples(c)) {
                    w.writeStartElement(p + QStringLiteral("Outr"));
                    campo(w, "CST", QStringLiteral("99"));
                    campo(w, "vBC", f2(0));
                    w.writeTextElement(QStringLiteral("p") + p, f4(0));
                    w.writeTextElement(QStringLiteral("v") + p, f2(0));
                } else if (i.pisCofinsTributado) {
                    w.writeStartElement(p + QStringLiteral("Aliq"));
                    campo(w, "CST", QStringLiteral("01"));
                    campo(w, "vBC", f2(v.vProd - i.vDesc));
                    // Percentages of the factors 0.0165 and 0.076 used in the calculation; change
                    // them together.
                    w.writeTextElement(QStringLiteral("p") + p, f4(pis ? 1.65 : 7.6));
                    w.writeTextElement(QStringLiteral("v") + p, f2(pis ? v.vPIS : v.vCOFINS));
                } else {
                    w.writeStartElement(p + QStringLiteral("NT"));
                    campo(w, "CST", QStringLiteral("04"));
                }
                w.writeEndElement();
                w.writeEndElement();
            }
            if (nota.ibsCbs) grupoIBSCBS(w, v);
            w.writeEndElement(); // imposto
            // Follows the imposto group and holds the item's cost with IPI and ST, not only its
            // product value.
            if (nota.ibsCbs) campo(w, "vItem", f2(v.custo));
            w.writeEndElement(); // det
        }

        // These are sums of already rounded item amounts, so adding up the item lines gives the
        // same figures. Taxes the demo does not produce are written as zero.
        w.writeStartElement(QStringLiteral("total"));
        w.writeStartElement(QStringLiteral("ICMSTot"));
        campo(w, "vBC", f2(g.vBC));
        campo(w, "vICMS", f2(g.vICMS));
        campo(w, "vICMSDeson", f2(0));
        campo(w, "vFCP", f2(g.vFCP));
        campo(w, "vBCST", f2(g.vBCST));
        campo(w, "vST", f2(g.vST));
        campo(w, "vFCPST", f2(0));
        campo(w, "vFCPSTRet", f2(0));
        campo(w, "vProd", f2(g.vProd));
        campo(w, "vFrete", f2(g.vFrete));
        campo(w, "vSeg", f2(vSeg));
        campo(w, "vDesc", f2(g.vDesc));
        campo(w, "vII", f2(0));
        campo(w, "vIPI", f2(g.vIPI));
        campo(w, "vIPIDevol", f2(0));
        campo(w, "vPIS", f2(g.vPIS));
        campo(w, "vCOFINS", f2(g.vCOFINS));
        campo(w, "vOutro", f2(vOutro));
        campo(w, "vNF", f2(g.vNF));
        w.writeEndElement();
        if (nota.ibsCbs) {
            totalIBSCBS(w, g);
            // In 2026 IBS and CBS stay outside the invoice's total.
            campo(w, "vNFTot", f2(g.vNF));
        }
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("transp"));
        campo(w, "modFrete", QString::number(nota.modFrete));
        // The CNPJ field decides whether there is a carrier at all: with only a name, the block is
        // left out. An 11-digit number is written as a CPF.
        if (!nota.transporta.CNPJ.isEmpty()) {
            w.writeStartElement(QStringLiteral("transporta"));
            documento(w, nota.transporta.CNPJ);
            campo(w, "xNome", nota.transporta.xNome);
            if (!nota.transporta.IE.isEmpty()) campo(w, "IE", nota.transporta.IE);
            campo(w, "xEnder", nota.transporta.xLgr);
            campo(w, "xMun", nota.transporta.xMun);
            campo(w, "UF", nota.transporta.UF);
            w.writeEndElement();
        }
        // Weights are written only along with a volume count; without one they are ignored.
        if (nota.qVol > 0) {
            w.writeStartElement(QStringLiteral("vol"));
            campo(w, "qVol", QString::number(nota.qVol));
            campo(w, "esp", QStringLiteral("CAIXA"));
            campo(w, "pesoL", QString::number(nota.pesoL, 'f', 3));
            campo(w, "pesoB", QString::number(nota.pesoB, 'f', 3));
            w.writeEndElement();
        }
        w.writeEndElement();

        // Billing needs both instalments and a positive total. semPagamento below is the exact
        // opposite of this test, so cobr and pag must change together.
        if (nota.parcelas > 0 && g.vNF > 0) {
            w.writeStartElement(QStringLiteral("cobr"));
            w.writeStartElement(QStringLiteral("fat"));
            campo(w, "nFat", QString::number(nota.nNF));
            campo(w, "vOrig", f2(g.vNF));
            campo(w, "vDesc", f2(0));
            campo(w, "vLiq", f2(g.vNF));
            w.writeEndElement();
            double resto = g.vNF;
            // Equal instalments, with the rounding difference in the last: 100.00 in three gives
            // 33.33, 33.33 and 33.34, so they add up to vNF.
            for (int p = 1; p <= nota.parcelas; ++p) {
                const double valor = p == nota.parcelas ? r2(resto) : r2(g.vNF / nota.parcelas);
                resto = r2(resto - valor);
                w.writeStartElement(QStringLiteral("dup"));
                campo(w, "nDup", QStringLiteral("%1").arg(p, 3, 10, QLatin1Char('0')));
                // Due every 28 days from the issue date: three instalments fall on days 28, 56 and
                // 84.
                campo(w, "dVenc", nota.dhEmi.date().addDays(28 * p).toString(QStringLiteral("yyyy-MM-dd")));
                campo(w, "vDup", f2(valor));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        // Written for every invoice, even one without billing, which then states tPag 90 and a
        // zero payment.
        w.writeStartElement(QStringLiteral("pag"));
        w.writeStartElement(QStringLiteral("detPag"));
        const bool semPagamento = nota.parcelas <= 0 || g.vNF <= 0;
        campo(w, "tPag", semPagamento ? QStringLiteral("90") : QStringLiteral("15"));
        campo(w, "vPag", semPagamento ? f2(0) : f2(g.vNF));
        w.writeEndElement();
        w.writeEndElement();
        if (!nota.infCpl.isEmpty()) {
            w.writeStartElement(QStringLiteral("infAdic"));
            campo(w, "infCpl", nota.infCpl);
            w.writeEndElement();
        }
        // The order named for the whole invoice, separate from the xPed that an item may carry.
        if (!nota.xPed.isEmpty()) {
            w.writeStartElement(QStringLiteral("compra"));
            campo(w, "xPed", nota.xPed);
            w.writeEndElement();
        }
        w.writeEndElement(); // infNFe
        w.writeEndElement(); // NFe
    }

    // Signed as an issuer signs: the protocol repeats the signature's digest.
    const NFeAssinada assinada = AssinaNFe(QString::fromUtf8(nfeBytes));
    // A given protocol number is used as it is. Otherwise 15 digits are derived from the invoice:
    // 1, the state code, the two-digit year, the nine-digit invoice number and the first digit of
    // cNF. State 31, year 2026, number 1234 and cNF 56789012 give 131260000012345. Taking it from
    // the key keeps repeated runs identical.
    const QString nProt = nota.nProt.isEmpty() ? QStringLiteral("1%1%2%3")
                                                     .arg(cUF, 2, 10, QLatin1Char('0'))
                                                     .arg(nota.dhEmi.date().toString(QStringLiteral("yy")))
                                                     .arg(g.chave.mid(25, 9) + g.chave.mid(35, 1))
                                               : nota.nProt;
    QByteArray prot;
    {
        // Written without a namespace of its own; it gets the NF-e one from nfeProc when NFeProc
        // puts it inside.
        QXmlStreamWriter w(&prot);
        w.writeStartElement(QStringLiteral("protNFe"));
        w.writeAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
        w.writeStartElement(QStringLiteral("infProt"));
        w.writeAttribute(QStringLiteral("Id"), QStringLiteral("ID") + nProt);
        campo(w, "tpAmb", QStringLiteral("1"));
        campo(w, "verAplic", QStringLiteral("SP_NFE_PL009_V4"));
        campo(w, "chNFe", g.chave);
        // The receipt is placed seven seconds after the issue, with the same fixed offset.
        campo(w, "dhRecbto",
              nota.dhEmi.addSecs(7).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                  QStringLiteral("-03:00"));
        campo(w, "nProt", nProt);
        campo(w, "digVal", assinada.digestValue);
        campo(w, "cStat", QStringLiteral("100"));
        campo(w, "xMotivo", QStringLiteral("Autorizado o uso da NF-e"));
        w.writeEndElement();
        w.writeEndElement();
    }
    // The key and the amounts were filled along the way; with the full document the result is
    // complete.
    g.xml = NFeProc(assinada, prot);
    return g;
}

// The reverse of reading an invoice: writes XML from a parsed model. Unlike GeraNFe it calculates
// no tax or total and copies what the model holds. Several ide fields are cut out of the access
// key by position, so Chave must be the full 44 digits without separators; its length is not
// checked.
QString NFeDoModelo(const nfe::TNFe& n) {
    const QString chave = n.Chave;
    QByteArray bytes;
    {
        QXmlStreamWriter w(&bytes);
        w.writeStartElement(QStringLiteral("NFe"));
        w.writeDefaultNamespace(Ns);
        w.writeStartElement(QStringLiteral("infNFe"));
        w.writeAttribute(QStringLiteral("Id"), QStringLiteral("NFe") + chave);
        w.writeAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
        w.writeStartElement(QStringLiteral("ide"));
        // Positions in the key, counted from 0: state at 0 (2 digits), model at 20 (2), emission
        // type at 34 (1), cNF at 35 (8) and the check digit last.
        campo(w, "cUF", chave.mid(0, 2));
        campo(w, "cNF", chave.mid(35, 8));
        campo(w, "natOp", n.NatOp.isEmpty() ? QStringLiteral("VENDA") : n.NatOp);
        campo(w, "mod", chave.mid(20, 2));
        campo(w, "serie", n.SerieNF);
        campo(w, "nNF", n.NumeroNF);
        // Only the date is taken from the model, so a fixed time completes the format. The
        // departure is left out when its date is not valid.
        campo(w, "dhEmi",
              n.DataEmissao.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T10:00:00-03:00"));
        if (n.DataSaida.isValid())
            campo(w, "dhSaiEnt",
                  n.DataSaida.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T10:00:00-03:00"));
        campo(w, "tpNF", n.TipoNF);
        campo(w, "tpEmis", chave.mid(34, 1));
        campo(w, "cDV", chave.right(1));
        campo(w, "tpAmb", QStringLiteral("1"));
        w.writeEndElement();
        // Every party field the model holds, so that the model read back from this XML is the same.
        auto parte = [&](const char* grupo, const char* endereco, const nfe::TFornecedor& f) {
            // Inside this lambda, endereco is the name of the address element and hides the
            // function of that name, which takes a ParteNFe; that is why the address is written
            // out here.
            w.writeStartElement(QString::fromLatin1(grupo));
            documento(w, f.CNPJ);
            campo(w, "xNome", f.Razao);
            campo(w, "xFant", f.Fantasia);
            w.writeStartElement(QString::fromLatin1(endereco));
            campo(w, "xLgr", f.Endereco.Logradouro);
            // Zero means no number, and the element is then omitted instead of showing S/N.
            if (f.Endereco.Numero) campo(w, "nro", QString::number(f.Endereco.Numero));
            campo(w, "xBairro", f.Endereco.Bairro);
            // The model keeps the municipality code in two parts, joined again here: "31" and
            // "06200" give 3106200. Without the state part the element is left out.
            if (!f.Endereco.CodUF.isEmpty()) campo(w, "cMun", f.Endereco.CodUF + f.Endereco.CodMunicipio);
            campo(w, "xMun", f.Endereco.Municipio);
            campo(w, "UF", f.Endereco.UF);
            campo(w, "CEP", f.Endereco.CEP);
            campo(w, "xPais", f.Endereco.Pais);
            // Only the first phone goes into the XML.
            if (!f.Telefones.empty()) campo(w, "fone", f.Telefones.front().Numero);
            w.writeEndElement();
            campo(w, "IE", f.IE);
            campo(w, "email", f.Email);
            w.writeEndElement();
        };
        parte("emit", "enderEmit", n.Emitente);
        parte("dest", "enderDest", n.Destinatario);
        for (const nfe::TProduto& p : n.Produtos) {
            w.writeStartElement(QStringLiteral("det"));
            // Keeps the item number of the model instead of counting again, so gaps or another
            // order survive.
            w.writeAttribute(QStringLiteral("nItem"), QString::number(p.NumItem));
            w.writeStartElement(QStringLiteral("prod"));
            campo(w, "cProd", p.Codigo);
            campo(w, "cEAN", p.CodigoEAN.isEmpty() ? QStringLiteral("SEM GTIN") : p.CodigoEAN);
            campo(w, "xProd", p.Descricao);
            campo(w, "NCM", p.NCM);
            campo(w, "CFOP", p.CFOP);
            campo(w, "uCom", p.UnidadeCompra);
            campo(w, "qCom", f4(p.Quantidade));
            campo(w, "vProd", f2(p.ValorTotal));
            if (!p.CodigoEANTrib.isEmpty()) campo(w, "cEANTrib", p.CodigoEANTrib);
            if (p.ValorDesconto > 0) campo(w, "vDesc", f2(p.ValorDesconto));
            if (p.ValorFrete > 0) campo(w, "vFrete", f2(p.ValorFrete));
            if (p.ValorSeguro > 0) campo(w, "vSeg", f2(p.ValorSeguro));
            if (p.ValorOutro > 0) campo(w, "vOutro", f2(p.ValorOutro));
            campo(w, "indTot", QString::number(p.IndicadorTotal));
            w.writeEndElement();
            // The taxes the model carries, so that a model read back from this XML is the same.
            w.writeStartElement(QStringLiteral("imposto"));
            // Writes a tax field only when it is not zero. The first letter of the element name
            // picks the format: pICMS of 18 becomes 18.0000, vICMS of 18 becomes 18.00. A new
            // field must keep to that naming.
            auto valor = [&](const char* nome, double v) {
                if (v != 0) campo(w, nome, nome[0] == 'p' ? f4(v) : f2(v)); // rates carry four decimals
            };
            // Opens two nested elements and closes neither: each use needs two writeEndElement
            // calls after its fields.
            auto grupo = [&](const char* nome, const char* sub) {
                w.writeStartElement(QString::fromLatin1(nome));
                w.writeStartElement(QString::fromLatin1(sub));
            };
            // Every item goes into ICMS00 whatever its code, so one list of fields serves all
            // cases. The code itself is in the CST or CSOSN element, and FLG_CSOSN decides which
            // of the two.
            grupo("ICMS", "ICMS00");
            campo(w, "orig", QString::number(p.ICMS_Origem));
            if (!p.ICMS_CST.isEmpty())
                campo(w, p.FLG_CSOSN == QLatin1String("T") ? "CSOSN" : "CST", p.ICMS_CST);
            campo(w, "modBC", QString::number(p.ICMS_Modo_BC));
            valor("pRedBC", p.ICMS_Reducao_BC);
            valor("vBC", p.ICMS_Valor_BC);
            valor("pICMS", p.ICMS_Perc_ICMS);
            valor("vICMS", p.ICMS_Valor_ICMS);
            valor("vBCFCP", p.FCP_Valor_BC);
            valor("pFCP", p.FCP_Perc_FCP);
            valor("vFCP", p.FCP_Valor_FCP);
            valor("pMVAST", p.ICMS_Perc_MVA_ST);
            valor("pRedBCST", p.ICMS_Reducao_BC_ST);
            valor("vBCST", p.ICMS_Valor_BC_ST);
            valor("pICMSST", p.ICMS_Perc_ICMS_ST);
            valor("vICMSST", p.ICMS_Valor_ICMS_ST);
            valor("vBCFCPST", p.FCPST_Valor_BC);
            valor("pFCPST", p.FCPST_Perc_FCP);
            valor("vFCPST", p.FCPST_Valor_FCP);
            valor("vICMSDeson", p.ICMS_Valor_Deson);
            valor("vICMSOp", p.ICMS_vICMSOp);
            valor("pDif", p.ICMS_pDif);
            valor("vICMSDif", p.ICMS_vICMSDif);
            w.writeEndElement();
            w.writeEndElement();
            // IPI is written if there is a code or an amount. PIS and COFINS below depend on the
            // code alone: without a CST their amounts are not written.
            if (!p.IPI_CST.isEmpty() || p.IPI_Valor_IPI != 0) {
                grupo("IPI", "IPITrib");
                campo(w, "CST", p.IPI_CST);
                valor("vBC", p.IPI_Valor_BC);
                valor("pIPI", p.IPI_Perc_IPI);
                valor("vIPI", p.IPI_Valor_IPI);
                w.writeEndElement();
                w.writeEndElement();
            }
            if (!p.PIS_CST.isEmpty()) {
                grupo("PIS", "PISAliq");
                campo(w, "CST", p.PIS_CST);
                valor("vBC", p.PIS_Valor_BC);
                valor("pPIS", p.PIS_Perc_PIS);
                valor("vPIS", p.PIS_Valor_PIS);
                w.writeEndElement();
                w.writeEndElement();
            }
            if (!p.COFINS_CST.isEmpty()) {
                grupo("COFINS", "COFINSAliq");
                campo(w, "CST", p.COFINS_CST);
                valor("vBC", p.COFINS_Valor_BC);
                valor("pCOFINS", p.COFINS_Perc_COFINS);
                valor("vCOFINS", p.COFINS_Valor_COFINS);
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("total"));
        w.writeStartElement(QStringLiteral("ICMSTot"));
        // The totals come from the model and are not added up from the items, so a difference
        // between the two is preserved.
        campo(w, "vBC", f2(n.ValorBaseCalculoICMS));
        campo(w, "vICMS", f2(n.ValorICMS));
        campo(w, "vICMSDeson", f2(n.ValorICMSDeson));
        campo(w, "vBCST", f2(n.ValorBaseCalculoST));
        campo(w, "vST", f2(n.ValorST));
        campo(w, "vProd", f2(n.ValorProdutos));
        campo(w, "vFrete", f2(n.ValorFrete));
        campo(w, "vSeg", f2(n.ValorSeg));
        campo(w, "vDesc", f2(n.ValorDesc));
        campo(w, "vII", f2(n.ValorII));
        campo(w, "vIPI", f2(n.ValorIPI));
        campo(w, "vPIS", f2(n.ValorPIS));
        campo(w, "vCOFINS", f2(n.ValorCOFINS));
        campo(w, "vOutro", f2(n.ValorOutro));
        campo(w, "vNF", f2(n.ValorNF));
        if (n.ValorFCP != 0) campo(w, "vFCP", f2(n.ValorFCP));
        if (n.ValorFCPST != 0) campo(w, "vFCPST", f2(n.ValorFCPST));
        if (n.ValorFCPSTRET != 0) campo(w, "vFCPSTRet", f2(n.ValorFCPSTRET));
        w.writeEndElement();
        w.writeEndElement();
        const nfe::TFornecedor& t = n.Transportadora;
        w.writeStartElement(QStringLiteral("transp"));
        campo(w, "modFrete", QStringLiteral("9"));
        // Either a CNPJ or a name is enough to write the carrier, whereas GeraNFe asks for the
        // CNPJ.
        if (!t.CNPJ.isEmpty() || !t.Razao.isEmpty()) {
            w.writeStartElement(QStringLiteral("transporta"));
            campo(w, "CNPJ", t.CNPJ);
            campo(w, "xNome", t.Razao);
            campo(w, "IE", t.IE);
            campo(w, "xEnder", t.Endereco.Logradouro);
            campo(w, "xMun", t.Endereco.Municipio);
            campo(w, "UF", t.Endereco.UF);
            w.writeEndElement();
        }
        // Any one of the three values brings in the whole block, and the others are then written
        // as zero.
        if (n.QtdeVolumes || n.PesoLiquido != 0 || n.PesoBruto != 0) {
            w.writeStartElement(QStringLiteral("vol"));
            campo(w, "qVol", QString::number(n.QtdeVolumes));
            campo(w, "pesoL", f4(n.PesoLiquido));
            campo(w, "pesoB", f4(n.PesoBruto));
            w.writeEndElement();
        }
        w.writeEndElement();
        // Instalments keep their own numbers and amounts, with no fat summary before them. One
        // without a valid due date is written without dVenc.
        if (!n.Duplicatas.empty()) {
            w.writeStartElement(QStringLiteral("cobr"));
            for (const nfe::TDuplicata& d : n.Duplicatas) {
                w.writeStartElement(QStringLiteral("dup"));
                campo(w, "nDup", d.Numero);
                if (d.Vencimento.isValid())
                    campo(w, "dVenc", d.Vencimento.toString(QStringLiteral("yyyy-MM-dd")));
                campo(w, "vDup", f2(d.Valor));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        if (!n.InfComplementar.isEmpty()) {
            w.writeStartElement(QStringLiteral("infAdic"));
            campo(w, "infCpl", n.InfComplementar);
            w.writeEndElement();
        }
        if (!n.Pedido.isEmpty()) {
            w.writeStartElement(QStringLiteral("compra"));
            campo(w, "xPed", n.Pedido);
            w.writeEndElement();
        }
        w.writeEndElement(); // infNFe
        w.writeEndElement(); // NFe
    }
    // Signs the text just built, so the digest quoted in the protocol belongs to this XML.
    const NFeAssinada assinada = AssinaNFe(QString::fromUtf8(bytes));
    QByteArray prot;
    {
        QXmlStreamWriter w(&prot);
        w.writeStartElement(QStringLiteral("protNFe"));
        w.writeAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
        w.writeStartElement(QStringLiteral("infProt"));
        campo(w, "tpAmb", QStringLiteral("1"));
        campo(w, "chNFe", chave);
        // 1 followed by 14 digits of the key: the invoice number, the emission type and the first
        // four digits of cNF. Number 1234, type 1 and cNF 56789012 give 100000123415678, so the
        // same key yields the same protocol number.
        campo(w, "nProt", QStringLiteral("1") + chave.mid(25, 14));
        campo(w, "digVal", assinada.digestValue);
        campo(w, "cStat", QStringLiteral("100"));
        campo(w, "xMotivo", QStringLiteral("Autorizado o uso da NF-e"));
        w.writeEndElement();
        w.writeEndElement();
    }
    return NFeProc(assinada, prot);
}

} // namespace tarvix::demo
