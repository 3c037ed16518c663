/*
 * Writes a complete NF-e as XML text from the few fields of NotaSintetica, so tests can vary one
 * thing and predict the rest. chave() works out the access key first, and xml() puts it in the Id,
 * the check digit and the protocol so that they agree. Items are generated by formulas on their
 * index, their values are added up on the way, and the totals, billing and payment groups are
 * written from those sums. The same fields thus give the same bytes on each call.
 */
#include "nota_sintetica.h"

#include "nfe/chave_acesso.h"

namespace tarvix::teste {

// Padding to six digits keeps codes the same length up to item 999999, which the tests need when
// they count a code in the text.
QString CodigoItemSintetico(int i) {
    return QStringLiteral("PRD-%1").arg(i, 6, 10, QLatin1Char('0'));
}

QString NotaSintetica::chave() const {
    // 25 fixed digits (state, year and month, CNPJ, model, series), nNF padded to nine and nine
    // more make 43; the check digit is the 44th. For nNF 123456 the middle part is 000123456. A
    // non-numeric nNF would turn into zeros here while xml() writes it as it stands.
    const QString c43 = QStringLiteral("3524061234567800019055001%1%2")
                            .arg(nNF.toInt(), 9, 10, QLatin1Char('0'))
                            .arg(QStringLiteral("112345678"));
    return c43 + QString::number(nfe::DigitoChave(c43));
}

QByteArray NotaSintetica::xml() const {
    const QString ch = chave();
    QString s;
    // A rough size per item, to avoid growing the string again and again with large invoices; a
    // wrong guess costs only time.
    s.reserve(2000 + itens * 900);
    s += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Without a protocol the file is the bare NFe, as an issuer has it before authorisation.
    if (protocolo)
        s += QStringLiteral("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">");
    s += QStringLiteral(
             "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" versao=\"4.00\">")
             .arg(ch);
    // The number of a placeholder decides which argument it takes, not its place in the text:
    // tpEmis is %4 although it stands before %2. The last argument adds the contingency date and
    // reason unless tpEmis is 1.
    s += QStringLiteral(
             "<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod>"
             "<serie>1</serie><nNF>%1</nNF><dhEmi>2024-06-10T09:15:00-03:00</dhEmi>"
             "<dhSaiEnt>2024-06-10T14:30:00-03:00</dhSaiEnt><tpNF>1</tpNF><idDest>1</idDest>"
             "<cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>%4</tpEmis><cDV>%2</cDV><tpAmb>%3</tpAmb>"
             "<finNFe>1</finNFe><indFinal>0</indFinal><indPres>9</indPres><procEmi>0</procEmi>"
             "<verProc>1.0</verProc>%5</ide>")
             .arg(nNF, ch.right(1), tpAmb, tpEmis,
                  tpEmis == QLatin1String("1")
                      ? QString()
                      : QStringLiteral("<dhCont>2024-06-10T08:00:00-03:00</dhCont>"
                                       "<xJust>Falha de comunicacao com a SEFAZ</xJust>"));
    // Caller text is escaped, here and below, so that an ampersand or angle bracket in it does not
    // break the XML.
    s += QStringLiteral("<emit><CNPJ>12345678000190</CNPJ><xNome>%1</xNome>")
             .arg(xNomeEmitente.isEmpty() ? QStringLiteral("DISTRIBUIDORA EXEMPLO DE ALIMENTOS LTDA")
                                          : xNomeEmitente.toHtmlEscaped());
    s += QStringLiteral(
        "<xFant>EXEMPLO</xFant><enderEmit><xLgr>AVENIDA DAS INDUSTRIAS</xLgr><nro>1500</nro><xCpl>GALPAO "
        "3</xCpl>"
        "<xBairro>DISTRITO INDUSTRIAL</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
        "<CEP>04567000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais><fone>1133334444</fone></enderEmit>"
        "<IE>111222333444</IE><CRT>3</CRT></emit>"
        "<dest><CNPJ>98765432000110</CNPJ><xNome>MERCADO RECEBEDOR COMERCIO VAREJISTA LTDA</xNome>"
        "<enderDest><xLgr>RUA DO COMERCIO</xLgr><nro>42</nro><xBairro>CENTRO</xBairro><cMun>3509502</cMun>"
        "<xMun>CAMPINAS</xMun><UF>SP</UF><CEP>13010000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
        "<fone>1932325555</fone></enderDest><indIEDest>1</indIEDest><IE>244555666777</IE></dest>");
    // The sums use unrounded values. Prices are multiples of 0.25, exact in a double, so vProd
    // equals the sum of the items; vICMS may differ by cents from the printed rows, as item 98
    // gives 14.25 x 0.18 = 2.565.
    double vProd = 0, vICMS = 0, vBC = 0;
    for (int i = 1; i <= itens; ++i) {
        // Quantities run from 1 to 12 and prices from 3.50 to 123.50, both repeating. Item 7 gets
        // 1 + 7 = 8 units at 3.5 + 7 x 1.25 = 12.25, 98.00 in all.
        const double q = 1 + (i % 12);
        const double vu = 3.5 + (i % 97) * 1.25;
        const double vp = q * vu;
        const double bc = vp;
        const double icms = bc * 0.18;
        vProd += vp;
        vBC += bc;
        vICMS += icms;
        // Such an item is sold by the box and taxed by the unit, twelve to a box. Quantity is
        // multiplied and price divided by 12, so the value is unchanged: 8 x 12.25 = 96 x
        // 1.0208333333, rounded.
        const bool trib = unidadeTributavel && i % 7 == 0;
        // A given description wins for item 1; every fifth item gets a long one, so that tables
        // have rows of different heights.
        const QString desc =
            i == 1 && !xProdItem1.isEmpty() ? xProdItem1.toHtmlEscaped()
            : i % 5 == 0 ? QStringLiteral("PRODUTO DE TESTE NUMERO %1 COM DESCRICAO LONGA PARA QUEBRAR "
                                          "EM MAIS DE UMA LINHA NA COLUNA DE DESCRICAO")
                               .arg(i)
                         : QStringLiteral("PRODUTO DE TESTE NUMERO %1").arg(i);
        // The first arg fills %1 with the index and the second fills %2 to %9 in one pass. Keeping
        // the description in that single call means a percent sign and digit inside it are not
        // taken for a placeholder.
        s += QStringLiteral(
                 "<det nItem=\"%1\"><prod><cProd>%2</cProd><cEAN>SEM GTIN</cEAN><xProd>%3</xProd>"
                 "<NCM>21069090</NCM><CFOP>5102</CFOP><uCom>CX</uCom><qCom>%4</qCom>"
                 "<vUnCom>%5</vUnCom><vProd>%6</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>%7</uTrib>"
                 "<qTrib>%8</qTrib><vUnTrib>%9</vUnTrib><indTot>1</indTot></prod>")
                 .arg(i)
                 .arg(CodigoItemSintetico(i), desc, QString::number(q, 'f', 4), QString::number(vu, 'f', 10),
                      QString::number(vp, 'f', 2), trib ? QStringLiteral("UN") : QStringLiteral("CX"),
                      QString::number(trib ? q * 12 : q, 'f', 4),
                      QString::number(trib ? vu / 12 : vu, 'f', 10));
        s += QStringLiteral(
                 "<imposto><vTotTrib>0.00</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC>"
                 "<vBC>%1</vBC><pICMS>18.00</pICMS><vICMS>%2</vICMS></ICMS00></ICMS>"
                 "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"
                 "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"
                 "</imposto>")
                 .arg(QString::number(bc, 'f', 2), QString::number(icms, 'f', 2));
        // Item 1 has extra text only when the caller gives it; items 3, 6, 9 and so on have a lot
        // number.
        if (i == 1 && !infAdProdItem1.isEmpty())
            s += QStringLiteral("<infAdProd>%1</infAdProd>").arg(infAdProdItem1.toHtmlEscaped());
        else if (i % 3 == 0)
            s += QStringLiteral("<infAdProd>Lote L%1 validade 12/2025</infAdProd>").arg(i);
        s += QStringLiteral("</det>");
    }
    // With freight, discount and other charges at zero, this one figure serves as product total,
    // invoice total, billed amount and payment.
    const QString v = QString::number(vProd, 'f', 2);
    s += QStringLiteral(
             "<total><ICMSTot><vBC>%1</vBC><vICMS>%2</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
             "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet>"
             "<vProd>%3</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII>"
             "<vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
             "<vOutro>0.00</vOutro><vNF>%3</vNF><vTotTrib>0.00</vTotTrib></ICMSTot></total>")
             .arg(QString::number(vBC, 'f', 2), QString::number(vICMS, 'f', 2), v);
    s += QStringLiteral(
             "<transp><modFrete>0</modFrete><transporta><CNPJ>11222333000144</CNPJ>"
             "<xNome>TRANSPORTES RAPIDOS LTDA</xNome><IE>555666777888</IE><xEnder>RODOVIA 10 KM 5</xEnder>"
             "<xMun>JUNDIAI</xMun><UF>SP</UF></transporta><veicTransp><placa>ABC1D23</placa><UF>SP</UF>"
             "<RNTC>12345678</RNTC></veicTransp><vol><qVol>%1</qVol><esp>CAIXA</esp><marca>EXEMPLO</marca>"
             "<pesoL>%2</pesoL><pesoB>%3</pesoB></vol></transp>")
             .arg(itens)
             .arg(QString::number(itens * 2.5, 'f', 3), QString::number(itens * 2.75, 'f', 3));
    // With no instalments the whole billing group is left out, and the division by duplicatas
    // below is not reached.
    if (duplicatas > 0) {
        s += QStringLiteral(
                 "<cobr><fat><nFat>%1</nFat><vOrig>%2</vOrig><vDesc>0.00</vDesc><vLiq>%2</vLiq></fat>")
                 .arg(nNF, v);
        // Due months go from July to December and stay there from the sixth instalment on, so any
        // count gives valid dates. Each share is rounded alone: 9.50 in three gives 3.17 each,
        // 9.51 together.
        for (int d = 1; d <= duplicatas; ++d)
            s += QStringLiteral("<dup><nDup>%1</nDup><dVenc>2024-%2-10</dVenc><vDup>%3</vDup></dup>")
                     .arg(d, 3, 10, QLatin1Char('0'))
                     .arg(6 + std::min(d, 6), 2, 10, QLatin1Char('0'))
                     .arg(QString::number(vProd / duplicatas, 'f', 2));
        s += QStringLiteral("</cobr>");
    }
    s += QStringLiteral("<pag><detPag><tPag>15</tPag><vPag>%1</vPag></detPag></pag>").arg(v);
    // The group is written even when both texts are empty.
    s += QStringLiteral("<infAdic>");
    if (!infAdFisco.isEmpty())
        s += QStringLiteral("<infAdFisco>%1</infAdFisco>").arg(infAdFisco.toHtmlEscaped());
    if (!infCpl.isEmpty()) s += QStringLiteral("<infCpl>%1</infCpl>").arg(infCpl.toHtmlEscaped());
    s += QStringLiteral("</infAdic></infNFe></NFe>");
    // The protocol follows the NFe inside nfeProc and repeats its environment and key. The closing
    // tag after it depends on the same flag as the opening one.
    if (protocolo)
        s += QStringLiteral(
                 "<protNFe versao=\"4.00\"><infProt><tpAmb>%1</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
                 "<chNFe>%2</chNFe><dhRecbto>2024-06-10T09:16:42-03:00</dhRecbto>"
                 "<nProt>135240001234567</nProt><digVal>abc=</digVal><cStat>%3</cStat>"
                 "<xMotivo>%4</xMotivo></infProt></protNFe>")
                 .arg(tpAmb, ch, cStat, xMotivo);
    if (protocolo) s += QStringLiteral("</nfeProc>");
    // UTF-8 bytes, as the declaration at the top of the XML states.
    return s.toUtf8();
}

} // namespace tarvix::teste
