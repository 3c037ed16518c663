/*
 * Builds the invoices that the simulated distribution hands out, each as a DocumentoSim holding
 * the complete XML plus the fields already picked out of it. They come from one of two sources:
 * invented from fixed supplier and product tables, or read from a folder of NF-e files. For
 * invented ones, a hash of the store CNPJ and the document's position picks supplier, numbers,
 * items and quantities, so there is no random generator and no state kept between calls. The
 * tables are linked by position, so their order is part of the result.
 */
#include "sim/documentos_sim.h"

#include "nfe/chave_acesso.h"
#include "nfe/digitos.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>

namespace tarvix::sim {

namespace {

// One issuer of the invented invoices. `base` may hold letters as well as digits, and CompletaCNPJ
// adds the check digits when a document is built.
struct Fornecedor {
    const char* base; // 12 digits; the check digits are computed
    const char* razao;
    const char* fantasia;
    const char* ie;
    const char* rua;
    const char* municipio;
    const char* codMunicipio;
};

// The position in this array is the supplier number used by gera and by ProdutosFornecedor. Adding
// or removing a supplier means changing the `% 4` in gera and the outer list of ProdutosFornecedor
// too, or an index runs past the end or a supplier is left out.
const Fornecedor Fornecedores[] = {
    {"112223330001", "DISTRIBUIDORA DE ALIMENTOS BOM SABOR LTDA", "BOM SABOR", "110042490114",
     "RUA DAS PALMEIRAS", "SAO PAULO", "3550308"},
    {"223334440001", "COMERCIAL DE BEBIDAS RIO CLARO LTDA", "RIO CLARO BEBIDAS", "587016650110",
     "AVENIDA VISCONDE DO RIO CLARO", "RIO CLARO", "3543907"},
    // Registered after July 2026: an alphanumeric CNPJ.
    {"33SA4555KL01", "LATICINIOS SERRA AZUL S.A.", "SERRA AZUL", "244080139118", "ESTRADA MUNICIPAL DO LEITE",
     "CAMPINAS", "3509502"},
    {"445556660001", "ATACADO LIMPEZA TOTAL EIRELI", "LIMPEZA TOTAL", "635272310111", "RUA DOS QUIMICOS",
     "SANTO ANDRE", "3547809"},
};

// One item for sale. CompletaEAN13 adds the thirteenth digit to `ean`, and `preco` is the price of
// one `unidade`.
struct Produto {
    const char* codigo;
    const char* ean; // 12 digits
    const char* descricao;
    const char* ncm;
    const char* unidade;
    double preco;
};

// ProdutosFornecedor refers to these rows by index, so new products go at the end; inserting one
// in the middle would shift goods to other suppliers.
const Produto Produtos[] = {
    {"000123", "789100010001", "ARROZ TIPO 1 PACOTE 5KG", "10063021", "FD", 112.50},
    {"000456", "789100010002", "FEIJAO CARIOCA PACOTE 1KG", "07133319", "FD", 78.90},
    {"A-778", "789100010003", "OLEO DE SOJA 900ML", "15079011", "CX", 139.20},
    {"RC-12", "789200020001", "REFRIGERANTE COLA 2L", "22021000", "PC", 47.40},
    {"RC-40", "789200020002", "AGUA MINERAL 500ML", "22011000", "FD", 18.00},
    {"SA-01", "789300030001", "LEITE UHT INTEGRAL 1L", "04012010", "CX", 59.88},
    {"SA-07", "789300030002", "QUEIJO MUSSARELA KG", "04069030", "KG", 32.90},
    {"LT-55", "789400040001", "DETERGENTE LIQUIDO 500ML", "34022000", "CX", 43.20},
    {"LT-60", "789400040002", "AGUA SANITARIA 2L", "28289011", "CX", 36.00},
    {"LT-71", "789400040003", "SABAO EM PO 1KG", "34022000", "CX", 96.00},
};

// Products sold by each supplier (indices into Produtos).
const QList<QList<int>> ProdutosFornecedor = {{0, 1, 2}, {3, 4}, {5, 6}, {7, 8, 9}};

// Multiplicative hash over the UTF-8 bytes: XOR the byte, then multiply, wrapping modulo 2^64. It
// depends on nothing but the text, which keeps keys equal between runs and machines. Changing a
// constant or the order of the two steps changes the invented documents.
quint64 fnv(const QString& texto) {
    quint64 h = 1469598103934665603ULL;
    for (char c : texto.toUtf8()) {
        // The cast to quint8 keeps bytes above 127 from being sign-extended where char is signed,
        // which would alter the high bits of the hash.
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    return h;
}

QString moeda(double v) {
    return QString::number(v, 'f', 2);
}
// Quantities carry four decimals: 3 gives "3.0000".
QString quantidade(double v) {
    return QString::number(v, 'f', 4);
}

// Escapes element text. The ampersand has to go first; done last, it would turn the "&lt;" just
// written into "&amp;lt;". Quotes are left as they are, so the result does not suit attribute
// values.
QString escapa(QString t) {
    t.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    t.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    t.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return t;
}

// Both values go into one arg() call, which substitutes in a single pass, so a "%1" inside `valor`
// stays literal. The element name is inserted unescaped and must be a valid XML name.
QString tag(const char* nome, const QString& valor) {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(nome), escapa(valor));
}

// Rounds to cents, halves away from zero: 112.50 * 0.0165 = 1.85625 becomes 1.86.
double arred(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Builds document number `i` for one store. Different bit ranges of one hash feed the separate
// choices, and `hoje` affects the issue date and, through it, the key.
DocumentoSim gera(const LojaSim& loja, int i, const QDate& hoje) {
    const quint64 h = fnv(loja.cnpj + QLatin1Char('#') + QString::number(i));
    // Bits 8 and 9 of the hash choose the supplier.
    const int f = int((h >> 8) % 4);
    const Fornecedor& forn = Fornecedores[f];
    const QString cnpjEmit = CompletaCNPJ(QString::fromLatin1(forn.base));
    // The day goes back 0 to 6 days and then repeats: i = 0 and i = 7 are both today. The time
    // moves in steps of 37 minutes within 600, so i = 1 is 08:37 and the latest possible is 17:59.
    const QDateTime emissao(hoje.addDays(-(i % 7)), QTime(8, 0).addSecs(60 * ((i * 37) % 600)));
    // Ranges from 100000 to 899999, so it has six digits without padding, and the right(4) used
    // for the protocol number has enough to cut from.
    const QString nNF = QString::number(100000 + (h % 800000));
    // Ranges from 10000000 to 99999998: eight digits without padding, and small enough for toInt()
    // below.
    const QString cNF = QString::number(10000000 + ((h >> 20) % 89999999));
    // The constants passed here are written again in the XML as cUF 35, mod 55, serie 1 and tpEmis
    // 1. Change both places together, otherwise the key contradicts the invoice it identifies.
    const QString chave =
        nfe::MontaChaveAcesso(35, emissao.date(), cnpjEmit, 55, 1, nNF.toInt(), 1, cNF.toInt());

    // Item XML and totals grow in the same loop. The totals add up amounts already rounded per
    // item, so they match the sum of the printed lines to the cent.
    QString dets;
    double vProd = 0, vICMS = 0, vPIS = 0, vCOFINS = 0;
    const QList<int>& catalogo = ProdutosFornecedor[f];
    // At least one item and at most the supplier's whole catalogue.
    const int itens = 1 + int((h >> 40) % catalogo.size());
    for (int k = 0; k < itens; ++k) {
        // Starts at an offset of 0 to 2 and walks on, wrapping around. As `itens` does not exceed
        // the catalogue size, no product appears twice. With catalogue {3, 4} and h % 3 = 2, k = 0
        // takes product 3 and k = 1 takes product 4.
        const Produto& p = Produtos[catalogo[(k + int(h % 3)) % catalogo.size()]];
        // A whole quantity from 1 to 24, with the hash shifted five more bits for each item.
        const double q = double(1 + ((h >> (k * 5)) % 24));
        // Three units at 112.50 give 337.50, then ICMS 60.75, PIS 5.57 (from 5.56875) and COFINS
        // 25.65.
        const double total = arred(q * p.preco);
        const double icms = arred(total * 0.18), pis = arred(total * 0.0165), cofins = arred(total * 0.076);
        vProd += total;
        vICMS += icms;
        vPIS += pis;
        vCOFINS += cofins;
        const QString ean = CompletaEAN13(QString::fromLatin1(p.ean));
        dets += QStringLiteral("<det nItem=\"%1\"><prod>").arg(k + 1) +
                tag("cProd", QString::fromLatin1(p.codigo)) + tag("cEAN", ean) +
                tag("xProd", QString::fromLatin1(p.descricao)) + tag("NCM", QString::fromLatin1(p.ncm)) +
                tag("CFOP", QStringLiteral("5102")) + tag("uCom", QString::fromLatin1(p.unidade)) +
                tag("qCom", quantidade(q)) + tag("vUnCom", QString::number(p.preco, 'f', 4)) +
                tag("vProd", moeda(total)) + tag("cEANTrib", ean) +
                tag("uTrib", QString::fromLatin1(p.unidade)) + tag("qTrib", quantidade(q)) +
                tag("vUnTrib", QString::number(p.preco, 'f', 4)) + tag("indTot", QStringLiteral("1")) +
                QStringLiteral("</prod><imposto><ICMS><ICMS00>") + tag("orig", QStringLiteral("0")) +
                tag("CST", QStringLiteral("00")) + tag("modBC", QStringLiteral("3")) +
                tag("vBC", moeda(total)) + tag("pICMS", QStringLiteral("18.00")) + tag("vICMS", moeda(icms)) +
                QStringLiteral("</ICMS00></ICMS><PIS><PISAliq>") + tag("CST", QStringLiteral("01")) +
                tag("vBC", moeda(total)) + tag("pPIS", QStringLiteral("1.65")) + tag("vPIS", moeda(pis)) +
                QStringLiteral("</PISAliq></PIS><COFINS><COFINSAliq>") + tag("CST", QStringLiteral("01")) +
                tag("vBC", moeda(total)) + tag("pCOFINS", QStringLiteral("7.60")) +
                tag("vCOFINS", moeda(cofins)) + QStringLiteral("</COFINSAliq></COFINS></imposto></det>");
    }
    // Adding doubles can leave a tiny binary residue. This sum is also stored in
    // DocumentoSim::valor, so it is rounded here; the tax sums are only printed, and moeda rounds
    // those.
    vProd = arred(vProd);
    const QString dh = emissao.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
    // Freight, discount and the remaining taxes are all zero, which is why vNF and vPag can simply
    // repeat vProd.
    const QString zero = QStringLiteral("0.00");
    // The arg() applies to the opening literal alone, before the concatenation, so later text is
    // not searched for placeholders. The invoice is wrapped in nfeProc with a protNFe of status
    // 100, the form of an authorised note. The protocol number has 15 digits: "135", the eight of
    // cNF and the last four of nNF. A store without a name gets a fixed demonstration name.
    QString xml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" versao=\"4.00\"><ide>")
            .arg(chave) +
        tag("cUF", QStringLiteral("35")) + tag("cNF", cNF) +
        tag("natOp", QStringLiteral("VENDA DE MERCADORIA")) + tag("mod", QStringLiteral("55")) +
        tag("serie", QStringLiteral("1")) + tag("nNF", nNF) + tag("dhEmi", dh) + tag("dhSaiEnt", dh) +
        tag("tpNF", QStringLiteral("1")) + tag("idDest", QStringLiteral("1")) +
        tag("cMunFG", QString::fromLatin1(forn.codMunicipio)) + tag("tpImp", QStringLiteral("1")) +
        tag("tpEmis", QStringLiteral("1")) + tag("cDV", chave.right(1)) + tag("tpAmb", QStringLiteral("2")) +
        tag("finNFe", QStringLiteral("1")) + tag("indFinal", QStringLiteral("0")) +
        tag("indPres", QStringLiteral("9")) + tag("procEmi", QStringLiteral("0")) +
        tag("verProc", QStringLiteral("tarvix-sim")) + QStringLiteral("</ide><emit>") +
        tag("CNPJ", cnpjEmit) + tag("xNome", QString::fromLatin1(forn.razao)) +
        tag("xFant", QString::fromLatin1(forn.fantasia)) + QStringLiteral("<enderEmit>") +
        tag("xLgr", QString::fromLatin1(forn.rua)) + tag("nro", QString::number(100 + f * 211)) +
        tag("xBairro", QStringLiteral("CENTRO")) + tag("cMun", QString::fromLatin1(forn.codMunicipio)) +
        tag("xMun", QString::fromLatin1(forn.municipio)) + tag("UF", QStringLiteral("SP")) +
        tag("CEP", QStringLiteral("01001000")) + tag("cPais", QStringLiteral("1058")) +
        tag("xPais", QStringLiteral("BRASIL")) + tag("fone", QStringLiteral("1133334444")) +
        QStringLiteral("</enderEmit>") + tag("IE", QString::fromLatin1(forn.ie)) +
        tag("CRT", QStringLiteral("3")) + QStringLiteral("</emit><dest>") + tag("CNPJ", loja.cnpj) +
        tag("xNome", loja.nome.isEmpty() ? QStringLiteral("LOJA DE DEMONSTRACAO") : loja.nome) +
        QStringLiteral("<enderDest>") + tag("xLgr", QStringLiteral("AVENIDA PAULISTA")) +
        tag("nro", QStringLiteral("1000")) + tag("xBairro", QStringLiteral("BELA VISTA")) +
        tag("cMun", QStringLiteral("3550308")) + tag("xMun", QStringLiteral("SAO PAULO")) +
        tag("UF", QStringLiteral("SP")) + tag("CEP", QStringLiteral("01310100")) +
        tag("cPais", QStringLiteral("1058")) + tag("xPais", QStringLiteral("BRASIL")) +
        QStringLiteral("</enderDest>") + tag("indIEDest", QStringLiteral("9")) + QStringLiteral("</dest>") +
        dets + QStringLiteral("<total><ICMSTot>") + tag("vBC", moeda(vProd)) + tag("vICMS", moeda(vICMS)) +
        tag("vICMSDeson", zero) + tag("vFCP", zero) + tag("vBCST", zero) + tag("vST", zero) +
        tag("vFCPST", zero) + tag("vFCPSTRet", zero) + tag("vProd", moeda(vProd)) + tag("vFrete", zero) +
        tag("vSeg", zero) + tag("vDesc", zero) + tag("vII", zero) + tag("vIPI", zero) +
        tag("vIPIDevol", zero) + tag("vPIS", moeda(vPIS)) + tag("vCOFINS", moeda(vCOFINS)) +
        tag("vOutro", zero) + tag("vNF", moeda(vProd)) + QStringLiteral("</ICMSTot></total><transp>") +
        tag("modFrete", QStringLiteral("0")) + QStringLiteral("</transp><pag><detPag>") +
        tag("tPag", QStringLiteral("15")) + tag("vPag", moeda(vProd)) +
        QStringLiteral("</detPag></pag><infAdic>") +
        tag("infCpl", QStringLiteral("Documento gerado pelo simulador tarvix-sim para testes.")) +
        QStringLiteral("</infAdic></infNFe></NFe><protNFe versao=\"4.00\"><infProt>") +
        tag("tpAmb", QStringLiteral("2")) + tag("verAplic", QStringLiteral("SIM")) + tag("chNFe", chave) +
        tag("dhRecbto", dh) + tag("nProt", QStringLiteral("135") + cNF + nNF.right(4)) +
        tag("cStat", QStringLiteral("100")) + tag("xMotivo", QStringLiteral("Autorizado o uso da NF-e")) +
        QStringLiteral("</infProt></protNFe></nfeProc>");

    // These fields repeat what the XML says, so users of the document need not parse it; `valor`
    // equals the printed vNF.
    DocumentoSim d;
    d.chave = chave;
    d.xml = xml;
    d.cnpjEmitente = cnpjEmit;
    d.nomeEmitente = QString::fromLatin1(forn.razao);
    d.cnpjDestinatario = loja.cnpj;
    d.multilojasId = loja.id;
    d.valor = vProd;
    d.data = emissao;
    return d;
}

} // namespace

// Expects exactly 12 digits and does not check the length. For 789100010001 the weighted sum is
// 49, so the digit is 1 and the result 7891000100011.
QString CompletaEAN13(const QString& base12) {
    return base12 + QString::number(nfe::DigitoGtin(base12));
}

// Deals the positions out to the stores in turn: five documents for two stores give the first 0, 2
// and 4 and the second 1 and 3. Adding a store therefore also changes which documents the existing
// ones get. A zero or negative `quantidade` gives an empty list.
QList<DocumentoSim> GeraDocumentos(const QList<LojaSim>& lojas, int quantidade, const QDate& hoje) {
    QList<DocumentoSim> r;
    // Without this the modulo below would divide by zero.
    if (lojas.isEmpty()) return r;
    for (int i = 0; i < quantidade; ++i) {
        const LojaSim& loja = lojas[i % lojas.size()];
        r.append(gera(loja, i, hoje));
    }
    return r;
}

QList<DocumentoSim> LeDocumentosPasta(const QString& pasta, const QList<LojaSim>& lojas) {
    QList<DocumentoSim> r;
    // Sorting by name keeps the distribution order independent of the file system.
    const QStringList arquivos =
        QDir(pasta).entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDir::Name);
    for (const QString& nome : arquivos) {
        const QString caminho = QDir(pasta).filePath(nome);
        // The try is inside the loop so that one bad file costs only itself.
        try {
            nfe::TNFe nota;
            // A file that does not load or has an invalid key is passed over without a message;
            // the note on stderr is for exceptions.
            if (!nfe::CarregaArquivoXML(caminho, nota) || !nfe::ChaveValida(nota.Chave)) continue;
            QFile f(caminho);
            if (!f.open(QIODevice::ReadOnly)) continue;
            DocumentoSim d;
            d.chave = nota.Chave;
            // The text kept by the reader is preferred; the file's bytes, taken as UTF-8, are the
            // fallback.
            d.xml = nota.TextoXml.isEmpty() ? QString::fromUtf8(f.readAll()) : nota.TextoXml;
            d.cnpjEmitente = nota.Emitente.CNPJ;
            d.nomeEmitente = nota.Emitente.Razao;
            d.cnpjDestinatario = nota.Destinatario.CNPJ;
            for (const LojaSim& l : lojas)
                if (l.cnpj == d.cnpjDestinatario) d.multilojasId = l.id;
            d.valor = nota.ValorNF;
            // The time of day is fixed at 09:00, and a note without a valid date counts as issued
            // today.
            d.data =
                QDateTime(nota.DataEmissao.isValid() ? nota.DataEmissao : QDate::currentDate(), QTime(9, 0));
            r.append(d);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tarvix-sim: %s ignorado: %s\n", qPrintable(nome), e.what());
        }
    }
    return r;
}

} // namespace tarvix::sim
