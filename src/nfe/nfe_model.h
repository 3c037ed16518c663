/*
 * Holds an NF-e in memory as plain values: TNFe owns its parties, items and installments directly,
 * so copying one copies the whole document. CarregaXmlFromIni fills it from the flattened
 * document, not from the XML, and the converters at the end turn texts into dates and numbers.
 * Numbers start at zero and texts start empty, so a field absent from the document looks the same
 * as one written as zero or left blank. For the IBSCBS and IS groups of an item an Informado flag
 * tells the two apart.
 */
#pragma once

#include "nfe/grupos_reforma.h"

#include <QDate>
#include <QString>
#include <vector>

namespace tarvix::nfe {

// A forward declaration is enough, since the model takes the class by reference only.
class TMemIniFile;

enum class TTipoTel { Celular, Comercial, Residencial };

struct TTelefone {
    QString Prefixo;
    QString Numero;
    TTipoTel Tipo = TTipoTel::Celular;
};

struct TEndereco {
    QString Logradouro;
    // An integer: a house number such as "12A" cannot be kept as written, and 0 is also the value
    // before anything is loaded.
    int Numero = 0;
    QString Complemento;
    QString Bairro;
    QString CodMunicipio;
    QString CodUF;
    QString Municipio;
    QString UF;
    QString CEP;
    QString Pais;

    // Street, number and complement with one blank between each, empty parts included.
    QString Endereco() const;
};

// A party of the document: issuer, recipient or carrier.
struct TFornecedor {
    // Registration numbers are kept as text, so leading zeros survive.
    QString CNPJ;
    QString IE;
    QString IM;
    QString Razao;
    QString Fantasia;
    QString Email;
    QString HomePage;
    // The field has the same name as the method of its type: the one-line address is read as
    // Endereco.Endereco().
    TEndereco Endereco;
    std::vector<TTelefone> Telefones;

    int TelefoneCount() const { return int(Telefones.size()); }
    int AddTelefone();
};

// The typed form of an installment; the flattening keeps the same three values as texts in
// DuplicataLida.
struct TDuplicata {
    QString Numero;
    double Valor = 0;
    QDate Vencimento; // null: no date
};

struct TProduto {
    // An item number from the document, not a position: the place in TNFe::Produtos is counted
    // from 0.
    int NumItem = 0;
    QString Codigo;
    QString CodigoEAN;
    QString CodigoEANTrib;
    QString Descricao;
    QString NCM;
    QString CEST;
    QString CFOP;
    QString UnidadeCompra;
    double Quantidade = 0;
    double ValorUnitario = 0;
    double ValorTotal = 0;
    double ValorDesconto = 0;
    double ValorOutro = 0;
    double ValorSeguro = 0;
    double ValorFrete = 0;
    int IndicadorTotal = 0;
    int ICMS_Origem = 0;
    QString ICMS_CST;
    QString FLG_CSOSN;
    int ICMS_Modo_BC = 0;
    double ICMS_Valor_BC = 0;
    double ICMS_Perc_ICMS = 0;
    double ICMS_Valor_ICMS = 0;
    double ICMS_Reducao_BC = 0;
    int ICMS_Modo_BC_ST = 0;
    double ICMS_Perc_MVA_ST = 0;
    double ICMS_Valor_BC_ST = 0;
    double ICMS_Perc_ICMS_ST = 0;
    double ICMS_Valor_ICMS_ST = 0;
    double ICMS_Reducao_BC_ST = 0;
    double ICMS_Valor_Deson = 0;
    double ICMS_Valor_ICMS_Substituto = 0;
    double ICMS_Valor_ICMSST_Retido = 0;
    double ICMS_Base_ICMSST_Retido = 0;
    double ICMS_Perc_PST = 0;
    double ICMS_vICMSOp = 0;
    double ICMS_vICMSDif = 0;
    double ICMS_pDif = 0;
    QString IPI_CST;
    double IPI_Valor_BC = 0;
    double IPI_Perc_IPI = 0;
    double IPI_Valor_IPI = 0;
    QString PIS_CST;
    double PIS_Valor_BC = 0;
    double PIS_Perc_PIS = 0;
    double PIS_Valor_PIS = 0;
    double PIS_VLR_BASE_PISST = 0;
    double PIS_PERC_PISST = 0;
    double PIS_VLR_PISST = 0;
    QString COFINS_CST;
    double COFINS_Valor_BC = 0;
    double COFINS_Perc_COFINS = 0;
    double COFINS_Valor_COFINS = 0;
    double COFINS_VLR_BASE_COFINSST = 0;
    double COFINS_PERC_COFINSST = 0;
    double COFINS_VLR_COFINSST = 0;
    int MOD_BC = 0;
    int MOD_BCST = 0;
    double PERC_MVAST = 0;
    double FCP_Valor_BC = 0;
    double FCP_Perc_FCP = 0;
    double FCP_Valor_FCP = 0;
    double FCPST_Valor_BC = 0;
    double FCPST_Perc_FCP = 0;
    double FCPST_Valor_FCP = 0;
    // Amounts of the reform stay apart from the older taxes above, in the same type that the
    // flattening fills for each det.
    TReformaItem Reforma; // IBSCBS, IS and vItem
};

class TNFe {
public:
    QString Chave;
    QString UF;
    QString NatOp;
    QString SerieNF;
    QString NumeroNF;
    QDate DataEmissao;
    QDate DataSaida;
    QString TipoNF;
    QString TextoXml;
    TFornecedor Emitente;
    TFornecedor Destinatario;
    // A reference to an item does not survive the vector growing, so hold an index while items are
    // still being added.
    std::vector<TProduto> Produtos;
    double ValorBaseCalculoICMS = 0;
    double ValorICMS = 0;
    double ValorBaseCalculoST = 0;
    double ValorST = 0;
    double ValorProdutos = 0;
    double ValorFrete = 0;
    double ValorSeg = 0;
    double ValorDesc = 0;
    double ValorII = 0;
    double ValorIPI = 0;
    double ValorPIS = 0;
    double ValorCOFINS = 0;
    double ValorOutro = 0;
    double ValorNF = 0;
    double ValorBonifica = 0;
    double ValorBaseFCP = 0;
    double ValorFCP = 0;
    double ValorFCPST = 0;
    double ValorFCPSTRET = 0;
    double ValorICMSDeson = 0;
    TFornecedor Transportadora;
    int QtdeVolumes = 0;
    double PesoLiquido = 0;
    double PesoBruto = 0;
    std::vector<TDuplicata> Duplicatas;
    QString InfComplementar;
    QString Pedido;
    TReformaNFe Reforma; // IBSCBSTot, ISTot and vNFTot

    // Some group of the tax reform is in the document (an item's or the totals').
    bool ReformaInformada() const;

    int ProdutoCount() const { return int(Produtos.size()); }
    int DuplicataCount() const { return int(Duplicatas.size()); }
    int AddProduto();
    int AddDuplicata();

    // Fills the model from the flattened document; NumItem is the item count of the flattening.
    bool CarregaXmlFromIni(const TMemIniFile& IniFile, int NumItem);
};

// Converters of the loader; each gives its zero value for anything it cannot read.
QDate LeData(const QString& Dado);
int LeInteiro(const QString& texto);
// The flattening also uses this for the reform's amounts, so an unreadable amount there becomes 0
// and cannot be told from a written zero.
double LeValor(const QString& texto);

} // namespace tarvix::nfe
