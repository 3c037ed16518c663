#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::demo {

// One party of an invoice (issuer, recipient or carrier).
struct ParteNFe {
    QString CNPJ; // 14 digits, or a CPF of 11
    QString xNome;
    QString xFant;
    QString IE;
    QString xLgr;
    QString nro;
    QString xBairro;
    QString cMun; // 7 digits
    QString xMun;
    QString UF;
    QString CEP;
    QString fone;
    int CRT = 3; // 1 Simples Nacional, 3 normal regime (issuer only)
};

// One item as the issuer bills it; the generator computes its tax groups and values.
struct ItemNFe {
    QString cProd;
    QString cEAN; // a GTIN or "SEM GTIN"
    QString xProd;
    QString NCM;
    QString CEST;
    QString CFOP;
    QString uCom;
    double qCom = 0;
    double vUnCom = 0;
    double vDesc = 0;
    double vFrete = 0; // filled from the invoice's freight when that is given
    double vSeg = 0;
    double vOutro = 0;
    int indTot = 1;
    QString xPed;
    int nItemPed = 0;
    int orig = 0;
    // ICMS: a CST ("00", "10", "20", "40", "41", "60", "90") for normal-regime issuers, a CSOSN ("101",
    // "102", "500", "900") for Simples Nacional ones.
    QString CST = QStringLiteral("00");
    double pICMS = 0;
    double pRedBC = 0;
    double pMVAST = 0;
    double pICMSST = 0;
    double pFCP = 0;
    double pCredSN = 0;
    double pST = 18; // rate of the substitution retained earlier (CST 60, CSOSN 500)
    double pIPI = 0; // > 0: taxed IPI (CST 50); otherwise not taxed (CST 53)
    bool pisCofinsTributado = true;
};

struct DuplicataNFe {
    QString nDup;
    QDate dVenc;
    double vDup = 0;
};

struct NotaNFe {
    QDateTime dhEmi;
    QString natOp = QStringLiteral("VENDA DE MERCADORIA");
    int serie = 1;
    int nNF = 1;
    int cNF = 0; // 8 digits
    int tpNF = 1;
    ParteNFe emitente;
    ParteNFe destinatario;
    std::vector<ItemNFe> itens;
    double vFrete = 0; // spread over the items by value
    int modFrete = 9;
    ParteNFe transporta; // empty CNPJ: no carrier
    int qVol = 0;
    double pesoL = 0;
    double pesoB = 0;
    int parcelas = 1; // instalments; 0: no charge (bonus)
    QString infCpl;
    QString xPed;  // purchase order of the buyer (group "compra")
    QString nProt; // empty: made up from the key
    // The tax reform's groups at the 2026 test rates (CBS 0.9%, IBS 0.1%): IBSCBS and vItem per item,
    // IBSCBSTot and vNFTot in the totals.
    bool ibsCbs = false;
};

// The invoice as issued: key, XML text of the authorised document (nfeProc) and its totals.
struct NFeGerada {
    QString chave;
    QString xml;
    double vProd = 0;
    double vDesc = 0;
    double vFrete = 0;
    double vBC = 0;
    double vICMS = 0;
    double vBCST = 0;
    double vST = 0;
    double vFCP = 0;
    double vIPI = 0;
    double vPIS = 0;
    double vCOFINS = 0;
    double vNF = 0;
    // Per item, in order: the values the generator computed.
    struct Valores {
        double vProd = 0, vBC = 0, vICMS = 0, vBCST = 0, vICMSST = 0, vIPI = 0, vFCP = 0, vFrete = 0;
        double vBCSTRet = 0, vICMSSTRet = 0, vPIS = 0, vCOFINS = 0;
        double custo = 0;                           // vProd - vDesc + vFrete + vSeg + vOutro + vIPI + vICMSST
        double vBCIBSCBS = 0, vIBSUF = 0, vCBS = 0; // with ibsCbs
    };
    double vBCIBSCBS = 0;
    double vIBS = 0;
    double vCBS = 0;
    std::vector<Valores> itens;
};

// Parties for invoices made outside a demo's own list: a supplier from Minas Gerais that no demo store knows
// yet, a recipient in São Paulo with the given CNPJ, a carrier.
ParteNFe FornecedorExemplo();
ParteNFe DestinatarioExemplo(const QString& cnpj);
ParteNFe TransportadoraExemplo();

// A well-formed NF-e 4.00 nfeProc, signed with the demo certificate (AssinaNFe), with a valid access key,
// consistent taxes and totals.
NFeGerada GeraNFe(const NotaNFe& nota);

// The authorised, signed NF-e of a document model, written from what the model holds (key, header,
// parties, items, totals), for tests and benchmarks that build their invoices as models. The key's parts
// (UF, series, number, emission type, code) are taken from the model's key.
QString NFeDoModelo(const nfe::TNFe& nota);

} // namespace tarvix::demo
