#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tarvix::danfe {

// Everything the DANFE prints, read straight from the XML; texts are kept as the XML writes them
// (numbers with "." and their own decimals) and formatted only when painted.

struct EnderecoDanfe {
    QString xLgr, nro, xCpl, xBairro, xMun, UF, CEP, xPais, fone;
};

struct ParteDanfe {
    QString xNome, xFant;
    QString documento; // CNPJ, CPF or foreign id as written
    bool cpf = false;
    bool estrangeiro = false;
    QString IE, IEST, IM, CRT, email;
    EnderecoDanfe ender;
};

struct LocalDanfe { // retirada / entrega
    bool presente = false;
    ParteDanfe parte;
};

struct DuplicataDanfe {
    QString nDup, dVenc, vDup;
};

struct FaturaDanfe {
    bool presente = false; // a cobr group exists
    QString nFat, vOrig, vDesc, vLiq;
    std::vector<DuplicataDanfe> duplicatas;
};

struct VolumeDanfe {
    QString qVol, esp, marca, nVol, pesoL, pesoB;
};

struct TransporteDanfe {
    QString modFrete;
    QString xNome, documento, IE, xEnder, xMun, UF;
    bool cpf = false;
    QString placa, placaUF, RNTC; // veicTransp
    std::vector<VolumeDanfe> volumes;
};

struct ItemDanfe {
    QString nItem;
    QString cProd, xProd, NCM, CFOP;
    QString orig, CST; // CST or CSOSN
    QString uCom, qCom, vUnCom, vProd, vDesc;
    QString uTrib, qTrib, vUnTrib;
    QString vBC, pICMS, vICMS, vBCST, vICMSST;
    QString vIPI, pIPI;
    QString infAdProd;
    QStringList detalhes; // lot, vehicle, medicine, fuel lines printed under the description
};

struct TotaisDanfe {
    QString vBC, vICMS, vBCST, vST, vProd, vFrete, vSeg, vDesc, vII, vIPI, vOutro, vNF, vTotTrib;
    // Tax reform (2026 on): IBSCBSTot, ISTot and vNFTot, printed in a third row of the taxes block.
    bool reforma = false;
    QString vBCIBSCBS, vIBS, vCBS, vIS, vNFTot;
};

struct IssqnDanfe {
    bool presente = false;
    QString vServ, vBC, vISS;
};

enum class SituacaoDanfe {
    Autorizada,    // protocol with cStat 100/150
    SemProtocolo,  // no protNFe
    NaoAutorizada, // protocol with another status
    Denegada,
    Cancelada,
};

struct NotaDanfe {
    QString chave; // 44 characters
    QString cUF, natOp, mod, serie, nNF, tpNF, tpImp, tpEmis, tpAmb, finNFe;
    QString dhEmi, dhSaiEnt; // as written: "2019-07-01T10:00:00-03:00" or a date and a separate time
    QString hSaiEnt;
    QString dhCont, xJust;
    ParteDanfe emitente, destinatario;
    LocalDanfe retirada, entrega;
    FaturaDanfe fatura;
    TotaisDanfe totais;
    IssqnDanfe issqn;
    TransporteDanfe transp;
    std::vector<ItemDanfe> itens;
    QString infAdFisco, infCpl;
    QStringList obsCont; // "xCampo: xTexto"

    // Authorisation
    bool temProtocolo = false;
    QString nProt, dhRecbto, cStat, xMotivo, xMsg;
    SituacaoDanfe situacao = SituacaoDanfe::SemProtocolo;
    QString nProtCancelamento, dhCancelamento;

    bool homologacao() const { return tpAmb == QLatin1String("2"); }
};

} // namespace tarvix::danfe
