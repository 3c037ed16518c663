#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace tarvix::nfe {

// The tax reform's part of an NF-e (2026 on): IBS, CBS and IS. Read by the same walk as the rest of the
// model: each item's groups in TProduto::Reforma, the totals in TNFe::Reforma.

// One share of an item's IBS (state or municipality) or its CBS; in the totals only the value, the
// deferral and the returned amount are filled.
struct TParcelaIBSCBS {
    double Aliquota = 0;         // pIBSUF, pIBSMun, pCBS
    double Valor = 0;            // vIBSUF, vIBSMun, vCBS
    double PercDiferimento = 0;  // gDif/pDif
    double ValorDiferimento = 0; // gDif/vDif
    double ValorDevolvido = 0;   // gDevTrib/vDevTrib
    double PercReducao = 0;      // gRed/pRedAliq
    double AliquotaEfetiva = 0;  // gRed/pAliqEfet
};

// The item's IBSCBS group.
struct TIBSCBS {
    bool Informado = false;
    QString CST;
    QString cClassTrib;
    double ValorBC = 0;
    TParcelaIBSCBS IBSUF;
    TParcelaIBSCBS IBSMun;
    TParcelaIBSCBS CBS;
    double ValorIBS = 0;
};

// The item's IS group (selective tax).
struct TImpostoSeletivo {
    bool Informado = false;
    QString CST;
    QString cClassTrib;
    double ValorBC = 0;
    double Aliquota = 0;
    double AliquotaEspecifica = 0;
    QString Unidade;
    double Quantidade = 0;
    double Valor = 0;
};

struct TReformaItem {
    TIBSCBS IBSCBS;
    TImpostoSeletivo IS;
    std::optional<double> ValorItem; // vItem
};

// The totals' IBSCBSTot group.
struct TTotalIBSCBS {
    bool Informado = false;
    double ValorBC = 0;
    TParcelaIBSCBS IBSUF;
    TParcelaIBSCBS IBSMun;
    TParcelaIBSCBS CBS;
    double ValorIBS = 0;
    double CredPresumidoIBS = 0;
    double CredPresumidoCondSusIBS = 0;
    double CredPresumidoCBS = 0;
    double CredPresumidoCondSusCBS = 0;
};

// The totals' part: IBSCBSTot, ISTot and vNFTot.
struct TReformaNFe {
    TTotalIBSCBS TotalIBSCBS;
    std::optional<double> ValorIS;    // ISTot/vIS
    std::optional<double> ValorNFTot; // vNFTot
};

// What the walk read of the groups, beside the flattened form: one entry per item, in the items' order.
struct ReformaLida {
    std::vector<TReformaItem> Itens;
    TReformaNFe Total;
};

} // namespace tarvix::nfe
