/*
 * Fills a TNFe from the INI form of the document and holds the conversions from text to date,
 * integer and amount. CarregaXmlFromIni reads fixed sections for the parties, totals and
 * transport, and one section per item, "Produto1" onwards. The reform groups, and the instalments
 * when the INI has no count of them, come from the side data that TMemIniFile carries. A missing
 * key reads as an empty text and ends as 0 or an invalid date, so it does not stop the load.
 * Items, instalments and phones are appended, so the load expects a fresh TNFe.
 */
#include "nfe/nfe_model.h"

#include "common/formatos.h"
#include "nfe/mem_ini.h"

#include <cmath>
#include <cstdlib>

namespace tarvix::nfe {

QString TEndereco::Endereco() const {
    // Numero is printed even when it is 0, and the spaces stay when a part is empty: "Rua A", 10
    // and no complement give "Rua A 10 " with a space at the end.
    return Logradouro + QLatin1Char(' ') + QString::number(Numero) + QLatin1Char(' ') + Complemento;
}

// Returns the position of the new entry and not a reference, since a later addition may move the
// entries and leave a reference dangling. AddProduto and AddDuplicata do the same.
int TFornecedor::AddTelefone() {
    Telefones.emplace_back();
    return int(Telefones.size()) - 1;
}

bool TNFe::ReformaInformada() const {
    // The optionals are tested for presence, not for amount: a vNFTot of 0 still counts as reform
    // data. The totals are looked at first, which often saves the walk over the items.
    if (Reforma.TotalIBSCBS.Informado || Reforma.ValorIS || Reforma.ValorNFTot) return true;
    for (const TProduto& p : Produtos)
        if (p.Reforma.IBSCBS.Informado || p.Reforma.IS.Informado || p.Reforma.ValorItem) return true;
    return false;
}

int TNFe::AddProduto() {
    Produtos.emplace_back();
    return int(Produtos.size()) - 1;
}

int TNFe::AddDuplicata() {
    Duplicatas.emplace_back();
    return int(Duplicatas.size()) - 1;
}

QDate LeData(const QString& Dado) {
    // Only the first ten characters count, so a date with time works too:
    // "2024-03-05T10:00:00-03:00" becomes "05/03/2024". The time and its zone are ignored and do
    // not shift the day.
    if (Dado.size() < 10) return {};
    const QString texto =
        Dado.mid(8, 2) + QLatin1Char('/') + Dado.mid(5, 2) + QLatin1Char('/') + Dado.mid(0, 4);
    // The year must be four digits and the separators of the document's form in place.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!Dado[i].isDigit()) return {};
    return common::StrToDate(texto);
}

int LeInteiro(const QString& texto) {
    bool ok = false;
    // The whole text must be a number: "S/N", "12A" and an empty text give 0. Parsing in 64 bits
    // before the range test makes 3000000000 give 0 too, instead of a wrapped value.
    const qlonglong v = texto.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
    return int(v);
}

double LeValor(const QString& texto) {
    // The layout's own form (digits, one point, a sign in front) reads directly; it gives what the
    // general road below gives it.
    if (texto.size() > 0 && texto.size() < 40) {
        // The length is below 40, so at most 39 characters are copied and the closing zero at b[n]
        // still fits.
        char b[40];
        bool digito = false, ponto = false, simples = true;
        const qsizetype n = texto.size();
        for (qsizetype i = 0; i < n && simples; ++i) {
            const char16_t c = texto[i].unicode();
            if (c >= u'0' && c <= u'9')
                digito = true;
            else if (c == u'.' && !ponto)
                ponto = true;
            else if (!((c == u'-' || c == u'+') && i == 0))
                simples = false;
            b[i] = char(c);
        }
        // Requiring a digit keeps a lone "-" or "." away from strtod; such texts go to the general
        // road.
        if (simples && digito) {
            b[n] = 0;
            char* fim = nullptr;
            const double v = std::strtod(b, &fim);
            // strtod follows the C locale's decimal point. Where that is a comma it stops after
            // "12" in "12.50", fim falls short of the end and the general road takes over, so a
            // cut value is not returned.
            if (fim == b + n && std::isfinite(v)) return v;
        }
    }
    QString t = texto;
    // Puts the system's separator in place of the point, so that "12.50" becomes "12,50" where a
    // comma is in use; 0.0 is the default passed for a text that does not convert.
    t.replace(QLatin1Char('.'), common::FormatosSistema().SeparadorDecimal);
    return common::StrToFloatDef(t, 0.0);
}

// NumItem is the number of items the walk counted, not the number of one item; zero or less loads
// none. The result is true in every case, so it says nothing about how much was found.
bool TNFe::CarregaXmlFromIni(const TMemIniFile& ini, int NumItem) {
    auto le = [&ini](const QString& secao, const QString& chave, const QString& padrao = QString()) {
        return ini.ReadString(secao, chave, padrao);
    };
    const QString dest = QStringLiteral("dest"), ide = QStringLiteral("ide"), emi = QStringLiteral("emit");

    // Left empty for a document without chNFe; the callers in the reader then complete it from the
    // Id, which must therefore happen after this load.
    Chave = le(QStringLiteral("DadosNFE"), QStringLiteral("chNFe"));
    Destinatario.CNPJ = le(dest, QStringLiteral("CNPJ"));
    Destinatario.IE = le(dest, QStringLiteral("IE"));
    Destinatario.Razao = le(dest, QStringLiteral("xNome"));
    Destinatario.Fantasia = le(dest, QStringLiteral("xFant"));
    Destinatario.Email = le(dest, QStringLiteral("email"));
    Destinatario.Endereco.Logradouro = le(dest, QStringLiteral("xLgr"));
    Destinatario.Endereco.Numero = LeInteiro(le(dest, QStringLiteral("nro")));
    Destinatario.Endereco.Bairro = le(dest, QStringLiteral("xBairro"));
    Destinatario.Endereco.Municipio = le(dest, QStringLiteral("xMun"));
    Destinatario.Endereco.UF = le(dest, QStringLiteral("UF"));
    Destinatario.Endereco.CEP = le(dest, QStringLiteral("CEP"));
    // The phone entry is added even if fone is missing, so after a load the list has at least one
    // entry, perhaps with an empty Numero.
    Destinatario.Telefones[size_t(Destinatario.AddTelefone())].Numero = le(dest, QStringLiteral("fone"));

    UF = le(ide, QStringLiteral("cUF"));
    NatOp = le(ide, QStringLiteral("natOp"));
    SerieNF = le(ide, QStringLiteral("serie"));
    NumeroNF = le(ide, QStringLiteral("nNF"));
    DataEmissao = LeData(le(ide, QStringLiteral("dEmi")));
    DataSaida = LeData(le(ide, QStringLiteral("dSaiEnt")));
    // The date-only tags are tried first, and the ones with date and time only when those gave no
    // valid date; LeData reads both forms.
    if (!DataEmissao.isValid()) DataEmissao = LeData(le(ide, QStringLiteral("dhEmi")));
    if (!DataSaida.isValid()) DataSaida = LeData(le(ide, QStringLiteral("dhSaiEnt")));
    TipoNF = le(ide, QStringLiteral("tpNF"));

    Emitente.CNPJ = le(emi, QStringLiteral("CNPJ"));
    // An issuer without CNPJ has its CPF stored in the same field, so code that uses Emitente.CNPJ
    // must accept 11 digits as well as 14.
    if (Emitente.CNPJ.isEmpty()) Emitente.CNPJ = le(emi, QStringLiteral("CPF"));
    Emitente.IE = le(emi, QStringLiteral("IE"));
    Emitente.IM.clear();
    Emitente.Razao = le(emi, QStringLiteral("xNome"));
    Emitente.Fantasia = le(emi, QStringLiteral("xFant"));
    Emitente.Telefones[size_t(Emitente.AddTelefone())].Numero = le(emi, QStringLiteral("fone"));
    Emitente.Endereco.Logradouro = le(emi, QStringLiteral("xLgr"));
    Emitente.Endereco.Numero = LeInteiro(le(emi, QStringLiteral("nro")));
    Emitente.Endereco.Bairro = le(emi, QStringLiteral("xBairro"));
    Emitente.Endereco.Municipio = le(emi, QStringLiteral("xMun"));
    const QString cMun = le(emi, QStringLiteral("cMun"));
    // The municipality code starts with the two digits of the state: "3550308" gives CodUF "35"
    // and CodMunicipio "50308".
    Emitente.Endereco.CodMunicipio = cMun.mid(2, 5);
    Emitente.Endereco.CodUF = cMun.left(2);
    Emitente.Endereco.UF = le(emi, QStringLiteral("UF"));
    Emitente.Endereco.CEP = le(emi, QStringLiteral("CEP"));
    Emitente.Endereco.Pais = le(emi, QStringLiteral("xPais"));

    // A negative count cast to size_t would ask for an enormous block, hence the max with 0.
    Produtos.reserve(Produtos.size() + size_t(std::max(NumItem, 0)));
    for (int i = 1; i <= NumItem; ++i) {
        // The reference holds through this pass because nothing else is added to Produtos before
        // the next one.
        TProduto& p = Produtos[size_t(AddProduto())];
        const QString s = QStringLiteral("Produto") + QString::number(i);
        // The key goes as QLatin1String to the matching ReadString overload, which spares building
        // a QString for each of the many keys of each item.
        auto txt = [&](const char* chave, const QString& padrao = QString()) {
            return ini.ReadString(s, QLatin1String(chave), padrao);
        };
        auto val = [&](const char* chave) { return LeValor(txt(chave)); };
        auto intv = [&](const char* chave) { return LeInteiro(txt(chave)); };
        p.NumItem = LeInteiro(txt("NumItem", QStringLiteral("0")));
        p.Codigo = txt("cProd");
        p.CodigoEAN = txt("cEAN");
        p.CodigoEANTrib = txt("cEANTrib");
        p.Descricao = txt("xProd");
        p.NCM = txt("NCM");
        p.CFOP = txt("CFOP");
        p.UnidadeCompra = txt("uCom");
        p.Quantidade = val("qCom");
        p.ValorUnitario = val("vUnCom");
        p.ValorTotal = val("vProd");
        p.ValorDesconto = val("vDesc");
        p.ValorFrete = val("vFrete");
        p.ValorSeguro = val("vSeg");
        p.ValorOutro = val("vOutro");
        // An item without indTot gets 1, not the usual 0; a tag that is present but unreadable
        // still gives 0.
        p.IndicadorTotal = LeInteiro(txt("indTot", QStringLiteral("1")));
        p.ICMS_Origem = intv("ICMS_orig");
        p.ICMS_CST = txt("ICMS_CST");
        const QString csosn = txt("ICMS_CSOSN");
        // CSOSN replaces whatever CST was read, and the flag records which of the two codes the
        // field holds. Without a CSOSN the flag keeps its initial value.
        if (!csosn.isEmpty()) {
            p.ICMS_CST = csosn;
            p.FLG_CSOSN = QStringLiteral("T");
        }
        p.ICMS_Modo_BC = intv("ICMS_modBC");
        p.ICMS_Valor_BC = val("ICMS_vBC");
        p.ICMS_Perc_ICMS = val("ICMS_pICMS");
        p.ICMS_Valor_ICMS = val("ICMS_vICMS");
        p.ICMS_Reducao_BC = val("ICMS_pRedBC");
        p.ICMS_Modo_BC_ST = intv("ICMS_modBCST");
        p.ICMS_Perc_MVA_ST = val("ICMS_pMVAST");
        p.ICMS_Valor_BC_ST = val("ICMS_vBCST");
        p.ICMS_Perc_ICMS_ST = val("ICMS_pICMSST");
        p.ICMS_Valor_ICMS_ST = val("ICMS_vICMSST");
        p.ICMS_Valor_Deson = val("ICMS_vICMSDeson");
        p.ICMS_Base_ICMSST_Retido = val("ICMS_vBCSTRet");
        p.ICMS_Valor_ICMSST_Retido = val("ICMS_vICMSSTRet");
        p.ICMS_Valor_ICMS_Substituto = val("ICMS_vICMSSubstituto");
        p.ICMS_Perc_PST = val("ICMS_pST");
        p.ICMS_vICMSOp = val("ICMS_vICMSOp");
        p.ICMS_vICMSDif = val("ICMS_vICMSDif");
        p.ICMS_pDif = val("ICMS_pDif");
        p.FCP_Valor_BC = val("ICMS_vBCFCP");
        p.FCP_Perc_FCP = val("ICMS_pFCP");
        p.FCP_Valor_FCP = val("ICMS_vFCP");
        p.FCPST_Valor_BC = val("ICMS_vBCFCPST");
        p.FCPST_Perc_FCP = val("ICMS_pFCPST");
        p.FCPST_Valor_FCP = val("ICMS_vFCPST");
        p.IPI_CST = txt("IPI_CST");
        p.IPI_Valor_BC = val("IPI_vBC");
        p.IPI_Perc_IPI = val("IPI_pIPI");
        p.IPI_Valor_IPI = val("IPI_vIPI");
        p.PIS_CST = txt("PIS_CST");
        p.PIS_Valor_BC = val("PIS_vBC");
        p.PIS_Perc_PIS = val("PIS_pPIS");
        p.PIS_Valor_PIS = val("PIS_vPIS");
        p.PIS_VLR_BASE_PISST = val("PISST_vBC");
        p.PIS_PERC_PISST = val("PISST_pPIS");
        p.PIS_VLR_PISST = val("PISST_vPIS");
        p.COFINS_CST = txt("COFINS_CST");
        p.COFINS_Valor_BC = val("COFINS_vBC");
        p.COFINS_Perc_COFINS = val("COFINS_pCOFINS");
        p.COFINS_Valor_COFINS = val("COFINS_vCOFINS");
        p.COFINS_VLR_BASE_COFINSST = val("COFINSST_vBC");
        p.COFINS_PERC_COFINSST = val("COFINSST_pCOFINS");
        p.COFINS_VLR_COFINSST = val("COFINSST_vCOFINS");
        // Sections count from 1 and Itens from 0, so "Produto1" takes Itens[0]. An INI filled by
        // SetStrings alone has no such entries; the test then leaves the item's reform groups at
        // their defaults.
        if (size_t(i) <= ini.Reforma.Itens.size()) p.Reforma = ini.Reforma.Itens[size_t(i) - 1];
    }
    Reforma = ini.Reforma.Total;

    const QString total = QStringLiteral("total");
    // Totals are taken as declared and not compared with the items; a missing key leaves 0.
    auto tot = [&](const char* chave) {
        return LeValor(ini.ReadString(total, QLatin1String(chave), QString()));
    };
    ValorBaseCalculoICMS = tot("vBC");
    ValorICMS = tot("vICMS");
    ValorBaseCalculoST = tot("vBCST");
    ValorST = tot("vST");
    ValorProdutos = tot("vProd");
    ValorDesc = tot("vDesc");
    ValorFrete = tot("vFrete");
    ValorSeg = tot("vSeg");
    ValorOutro = tot("vOutro");
    ValorII = tot("vII");
    ValorIPI = tot("vIPI");
    ValorPIS = tot("vPIS");
    ValorCOFINS = tot("vCOFINS");
    ValorFCP = tot("vFCP");
    ValorFCPST = tot("vFCPST");
    ValorFCPSTRET = tot("vFCPSTRet");
    ValorICMSDeson = tot("vICMSDeson");
    ValorNF = tot("vNF");

    const QString transp = QStringLiteral("transp");
    Transportadora.CNPJ = le(transp, QStringLiteral("CNPJ"));
    Transportadora.Razao = le(transp, QStringLiteral("xNome"));
    // No trade name is read for the carrier, so its name fills both fields.
    Transportadora.Fantasia = Transportadora.Razao;
    // xEnder goes whole into Logradouro; Numero is not set from it.
    Transportadora.Endereco.Logradouro = le(transp, QStringLiteral("xEnder"));
    Transportadora.IE = le(transp, QStringLiteral("IE"));
    Transportadora.Endereco.Municipio = le(transp, QStringLiteral("xMun"));
    Transportadora.Endereco.UF = le(transp, QStringLiteral("UF"));
    QtdeVolumes = LeInteiro(le(transp, QStringLiteral("qVol")));
    PesoLiquido = LeValor(le(transp, QStringLiteral("pesoL")));
    PesoBruto = LeValor(le(transp, QStringLiteral("pesoB")));

    // With a count of 2 the keys read are nDup1, vDup1, dVenc1 and nDup2, vDup2, dVenc2. A missing
    // count is 0 and leaves the work to the side list below.
    const int qtdeDup = LeInteiro(le(ide, QStringLiteral("QtdeDuplicatas"), QStringLiteral("0")));
    const QString cobr = QStringLiteral("cobr");
    for (int i = 1; i <= qtdeDup; ++i) {
        TDuplicata& d = Duplicatas[size_t(AddDuplicata())];
        d.Numero = le(cobr, QStringLiteral("nDup") + QString::number(i));
        d.Valor = LeValor(le(cobr, QStringLiteral("vDup") + QString::number(i)));
        d.Vencimento = LeData(le(cobr, QStringLiteral("dVenc") + QString::number(i)));
    }
    // The flattened form keeps only the first instalment under its plain keys; the walk hands the
    // groups over beside it so that every instalment reaches the model.
    if (qtdeDup <= 0) {
        // Reached only when the numbered keys gave nothing, so no instalment is entered from both
        // sources.
        for (const DuplicataLida& lida : ini.Duplicatas) {
            TDuplicata& d = Duplicatas[size_t(AddDuplicata())];
            d.Numero = lida.nDup;
            d.Valor = LeValor(lida.vDup);
            d.Vencimento = LeData(lida.dVenc);
        }
    }

    InfComplementar = le(QStringLiteral("infAdic"), QStringLiteral("infCpl"));
    Pedido = le(QStringLiteral("compra"), QStringLiteral("xPed"));
    return true;
}

} // namespace tarvix::nfe
