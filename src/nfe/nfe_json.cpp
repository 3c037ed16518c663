/*
 * Builds a JSON object from a loaded TNFe without changing it. NFeParaJson writes the document's
 * own fields and calls a helper for each nested part: parties, items, tax reform groups and
 * instalments. Invalid dates, empty optionals and groups that were not informed come out as null,
 * while plain fields come out as 0 or an empty text even when the document did not have them.
 * QJsonObject keeps its keys sorted, so the order of the inserts does not show in the output.
 */
#include "nfe/nfe_json.h"

#include "nfe/grupos_reforma.h"

#include <QJsonArray>

namespace tarvix::nfe {

namespace {
QJsonValue data(const QDate& d) {
    // 5 March 2024 gives "2024-03-05". An invalid date gives a default QJsonValue, which is null,
    // so the key stays in the object.
    return d.isValid() ? QJsonValue(d.toString(QStringLiteral("yyyy-MM-dd"))) : QJsonValue();
}

QJsonObject endereco(const TEndereco& e) {
    // Numero is a number in the model: an address whose number was the text "S/N" went through
    // LeInteiro and shows 0 here. CarregaXmlFromIni fills CodMunicipio, CodUF and Pais for the
    // issuer but not for the recipient or the carrier.
    return QJsonObject{{QStringLiteral("Logradouro"), e.Logradouro},
                       {QStringLiteral("Numero"), e.Numero},
                       {QStringLiteral("Complemento"), e.Complemento},
                       {QStringLiteral("Bairro"), e.Bairro},
                       {QStringLiteral("CodMunicipio"), e.CodMunicipio},
                       {QStringLiteral("CodUF"), e.CodUF},
                       {QStringLiteral("Municipio"), e.Municipio},
                       {QStringLiteral("UF"), e.UF},
                       {QStringLiteral("CEP"), e.CEP},
                       {QStringLiteral("Pais"), e.Pais}};
}

// One shape serves issuer, recipient and carrier, so a reader can treat the three alike; fields
// the loader does not fill for one of them are still written.
QJsonObject parte(const TFornecedor& f) {
    // The list is an array even when empty. CarregaXmlFromIni adds one entry each to issuer and
    // recipient, whose Numero is empty if the document has no phone, and none to the carrier.
    QJsonArray tels;
    for (const TTelefone& t : f.Telefones)
        tels.append(
            QJsonObject{{QStringLiteral("Prefixo"), t.Prefixo}, {QStringLiteral("Numero"), t.Numero}});
    return QJsonObject{{QStringLiteral("CNPJ"), f.CNPJ},
                       {QStringLiteral("IE"), f.IE},
                       {QStringLiteral("IM"), f.IM},
                       {QStringLiteral("Razao"), f.Razao},
                       {QStringLiteral("Fantasia"), f.Fantasia},
                       {QStringLiteral("Email"), f.Email},
                       {QStringLiteral("HomePage"), f.HomePage},
                       {QStringLiteral("Endereco"), endereco(f.Endereco)},
                       {QStringLiteral("Telefones"), tels}};
}

QJsonValue opcional(const std::optional<double>& v) {
    // Keeps a missing value apart from a zero one: a vItem of 0 in the document gives 0, no vItem
    // gives null.
    return v ? QJsonValue(*v) : QJsonValue();
}

// Used for the shares of an item and for those of the totals. In the totals the rates and
// percentages are not filled, so a 0 there does not mean that a zero rate was declared.
QJsonObject parcela(const TParcelaIBSCBS& p) {
    return QJsonObject{{QStringLiteral("Aliquota"), p.Aliquota},
                       {QStringLiteral("Valor"), p.Valor},
                       {QStringLiteral("PercDiferimento"), p.PercDiferimento},
                       {QStringLiteral("ValorDiferimento"), p.ValorDiferimento},
                       {QStringLiteral("ValorDevolvido"), p.ValorDevolvido},
                       {QStringLiteral("PercReducao"), p.PercReducao},
                       {QStringLiteral("AliquotaEfetiva"), p.AliquotaEfetiva}};
}

// A group the document does not have is null.
QJsonValue ibscbs(const TIBSCBS& g) {
    // Presence is decided by Informado and not by the amounts, so a group whose values are all
    // zero is still written as an object.
    if (!g.Informado) return {};
    return QJsonObject{{QStringLiteral("CST"), g.CST},
                       {QStringLiteral("cClassTrib"), g.cClassTrib},
                       {QStringLiteral("ValorBC"), g.ValorBC},
                       {QStringLiteral("IBSUF"), parcela(g.IBSUF)},
                       {QStringLiteral("IBSMun"), parcela(g.IBSMun)},
                       {QStringLiteral("CBS"), parcela(g.CBS)},
                       {QStringLiteral("ValorIBS"), g.ValorIBS}};
}

QJsonValue impostoSeletivo(const TImpostoSeletivo& i) {
    // Same rule as in ibscbs: null when the group is absent. When it is present, both rates are
    // written, and one that was not filled shows its initial 0.
    if (!i.Informado) return {};
    return QJsonObject{{QStringLiteral("CST"), i.CST},
                       {QStringLiteral("cClassTrib"), i.cClassTrib},
                       {QStringLiteral("ValorBC"), i.ValorBC},
                       {QStringLiteral("Aliquota"), i.Aliquota},
                       {QStringLiteral("AliquotaEspecifica"), i.AliquotaEspecifica},
                       {QStringLiteral("Unidade"), i.Unidade},
                       {QStringLiteral("Quantidade"), i.Quantidade},
                       {QStringLiteral("Valor"), i.Valor}};
}

QJsonValue totalIbscbs(const TTotalIBSCBS& t) {
    // The totals have no CST or cClassTrib, as these classify single items; the credit amounts in
    // turn exist only here.
    if (!t.Informado) return {};
    return QJsonObject{{QStringLiteral("ValorBC"), t.ValorBC},
                       {QStringLiteral("IBSUF"), parcela(t.IBSUF)},
                       {QStringLiteral("IBSMun"), parcela(t.IBSMun)},
                       {QStringLiteral("CBS"), parcela(t.CBS)},
                       {QStringLiteral("ValorIBS"), t.ValorIBS},
                       {QStringLiteral("CredPresumidoIBS"), t.CredPresumidoIBS},
                       {QStringLiteral("CredPresumidoCondSusIBS"), t.CredPresumidoCondSusIBS},
                       {QStringLiteral("CredPresumidoCBS"), t.CredPresumidoCBS},
                       {QStringLiteral("CredPresumidoCondSusCBS"), t.CredPresumidoCondSusCBS}};
}

QJsonObject produto(const TProduto& p, const TReformaItem& r) {
    QJsonObject o;
// The stringized member name becomes the JSON key, so renaming a field of TProduto also renames
// the key that readers of the JSON look for. The macro is bound to p and undefined below, which
// lets NFeParaJson define its own for n.
#define CAMPO(nome) o.insert(QStringLiteral(#nome), p.nome)
    CAMPO(NumItem);
    CAMPO(Codigo);
    CAMPO(CodigoEAN);
    CAMPO(Descricao);
    CAMPO(NCM);
    CAMPO(CEST);
    CAMPO(CFOP);
    CAMPO(UnidadeCompra);
    CAMPO(Quantidade);
    CAMPO(ValorUnitario);
    CAMPO(ValorTotal);
    CAMPO(ValorDesconto);
    CAMPO(ValorOutro);
    CAMPO(ValorSeguro);
    CAMPO(ValorFrete);
    CAMPO(IndicadorTotal);
    CAMPO(ICMS_Origem);
    CAMPO(ICMS_CST);
    // Tells how to read ICMS_CST: the loader sets "T" here when it put the item's CSOSN code in
    // that field in place of a CST.
    CAMPO(FLG_CSOSN);
    CAMPO(ICMS_Modo_BC);
    CAMPO(ICMS_Valor_BC);
    CAMPO(ICMS_Perc_ICMS);
    CAMPO(ICMS_Valor_ICMS);
    CAMPO(ICMS_Reducao_BC);
    CAMPO(ICMS_Modo_BC_ST);
    CAMPO(ICMS_Perc_MVA_ST);
    CAMPO(ICMS_Valor_BC_ST);
    CAMPO(ICMS_Perc_ICMS_ST);
    CAMPO(ICMS_Valor_ICMS_ST);
    CAMPO(ICMS_Reducao_BC_ST);
    CAMPO(ICMS_Valor_Deson);
    CAMPO(ICMS_Valor_ICMS_Substituto);
    CAMPO(ICMS_Valor_ICMSST_Retido);
    CAMPO(ICMS_Base_ICMSST_Retido);
    CAMPO(ICMS_Perc_PST);
    CAMPO(ICMS_vICMSOp);
    CAMPO(ICMS_vICMSDif);
    CAMPO(ICMS_pDif);
    CAMPO(IPI_CST);
    CAMPO(IPI_Valor_BC);
    CAMPO(IPI_Perc_IPI);
    CAMPO(IPI_Valor_IPI);
    CAMPO(PIS_CST);
    CAMPO(PIS_Valor_BC);
    CAMPO(PIS_Perc_PIS);
    CAMPO(PIS_Valor_PIS);
    // These three come from the PISST keys and stand apart from the PIS fields above, so filling
    // one set does not overwrite the other; the COFINSST fields below work the same way.
    CAMPO(PIS_VLR_BASE_PISST);
    CAMPO(PIS_PERC_PISST);
    CAMPO(PIS_VLR_PISST);
    CAMPO(COFINS_CST);
    CAMPO(COFINS_Valor_BC);
    CAMPO(COFINS_Perc_COFINS);
    CAMPO(COFINS_Valor_COFINS);
    CAMPO(COFINS_VLR_BASE_COFINSST);
    CAMPO(COFINS_PERC_COFINSST);
    CAMPO(COFINS_VLR_COFINSST);
    CAMPO(MOD_BC);
    CAMPO(MOD_BCST);
    CAMPO(PERC_MVAST);
    // The loader reads the six FCP fields from keys with the ICMS_ prefix, although they have
    // names of their own here.
    CAMPO(FCP_Valor_BC);
    CAMPO(FCP_Perc_FCP);
    CAMPO(FCP_Valor_FCP);
    CAMPO(FCPST_Valor_BC);
    CAMPO(FCPST_Perc_FCP);
    CAMPO(FCPST_Valor_FCP);
#undef CAMPO
    // The reform groups are nested objects, unlike the older taxes, whose fields lie flat in the
    // item with the tax as prefix.
    o.insert(QStringLiteral("IBSCBS"), ibscbs(r.IBSCBS));
    o.insert(QStringLiteral("IS"), impostoSeletivo(r.IS));
    o.insert(QStringLiteral("ValorItem"), opcional(r.ValorItem));
    return o;
}
} // namespace

QJsonObject NFeParaJson(const TNFe& n) {
    QJsonObject o;
#define CAMPO(nome) o.insert(QStringLiteral(#nome), n.nome)
    CAMPO(Chave);
    CAMPO(UF);
    CAMPO(NatOp);
    CAMPO(SerieNF);
    CAMPO(NumeroNF);
    // Dates bypass CAMPO, because data has to turn them into text or null first.
    o.insert(QStringLiteral("DataEmissao"), data(n.DataEmissao));
    o.insert(QStringLiteral("DataSaida"), data(n.DataSaida));
    CAMPO(TipoNF);
    o.insert(QStringLiteral("Emitente"), parte(n.Emitente));
    o.insert(QStringLiteral("Destinatario"), parte(n.Destinatario));
    o.insert(QStringLiteral("Transportadora"), parte(n.Transportadora));
    const TReformaNFe& reforma = n.Reforma;
    QJsonArray prods;
    // The array follows the order of Produtos, so an item's position in it is its position in the
    // model; NumItem carries the number read from the document.
    for (const TProduto& p : n.Produtos)
        prods.append(produto(p, p.Reforma));
    o.insert(QStringLiteral("Produtos"), prods);
    o.insert(QStringLiteral("ProdutoCount"), n.ProdutoCount());
    // These totals are the ones the document declares, as the loader read them. Nothing here adds
    // up the items, so they may differ from the sums over Produtos.
    CAMPO(ValorBaseCalculoICMS);
    CAMPO(ValorICMS);
    CAMPO(ValorBaseCalculoST);
    CAMPO(ValorST);
    CAMPO(ValorProdutos);
    CAMPO(ValorFrete);
    CAMPO(ValorSeg);
    CAMPO(ValorDesc);
    CAMPO(ValorII);
    CAMPO(ValorIPI);
    CAMPO(ValorPIS);
    CAMPO(ValorCOFINS);
    CAMPO(ValorOutro);
    CAMPO(ValorNF);
    CAMPO(ValorBonifica);
    CAMPO(ValorBaseFCP);
    CAMPO(ValorFCP);
    CAMPO(ValorFCPST);
    CAMPO(ValorFCPSTRET);
    CAMPO(ValorICMSDeson);
    // The reform's totals sit at the top level beside the other totals, with no object around the
    // three; each is null on its own when absent.
    o.insert(QStringLiteral("TotalIBSCBS"), totalIbscbs(reforma.TotalIBSCBS));
    o.insert(QStringLiteral("ValorIS"), opcional(reforma.ValorIS));
    o.insert(QStringLiteral("ValorNFTot"), opcional(reforma.ValorNFTot));
    CAMPO(QtdeVolumes);
    CAMPO(PesoLiquido);
    CAMPO(PesoBruto);
    QJsonArray dups;
    // An instalment whose due date could not be read is still listed, with its number and value
    // and a null Vencimento.
    for (const TDuplicata& d : n.Duplicatas)
        dups.append(QJsonObject{{QStringLiteral("Numero"), d.Numero},
                                {QStringLiteral("Valor"), d.Valor},
                                {QStringLiteral("Vencimento"), data(d.Vencimento)}});
    o.insert(QStringLiteral("Duplicatas"), dups);
    o.insert(QStringLiteral("DuplicataCount"), n.DuplicataCount());
    CAMPO(InfComplementar);
    CAMPO(Pedido);
#undef CAMPO
    return o;
}

} // namespace tarvix::nfe
