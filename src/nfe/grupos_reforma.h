#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace tarvix::nfe {

// The tax reform's part of an NF-e (2026 on): IBS, CBS and IS. Read from the document's own text (the
// model's TextoXml) beside the model, item by item in the order of the model's items.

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

struct TReformaNFe {
    std::vector<TReformaItem> Itens; // one per det, in order
    TTotalIBSCBS TotalIBSCBS;
    std::optional<double> ValorIS;    // ISTot/vIS
    std::optional<double> ValorNFTot; // vNFTot

    // Some group of the reform is in the document.
    bool Informado() const;
};

// Reads the groups (IBSCBS, IS and vItem of each det; IBSCBSTot, ISTot and vNFTot of the totals). Groups it
// does not know are passed over; a text that is not well-formed gives what was read up to the fault.
TReformaNFe LeGruposReforma(const QString& xml);

} // namespace tarvix::nfe
