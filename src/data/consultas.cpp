/*
 * Runs the queries on invoices, orders and checked items, plus one write, and turns the rows into
 * plain structures. Statements are picked through the database's dialect, and columns are found by
 * name, so the aliases in the SQL and the names used here must agree. Arguments travel as query
 * values, except that names of store tables come from tabelaDe and are set into the statement text
 * first. Invoice items are not queried from a table: qrNotasItens fetches the stored XML through
 * qrExportarXML and parses it.
 */
#include "data/consultas.h"

#include "common/erro.h"
#include "data/database.h"
#include "data/leitor_linhas.h"
#include "data/pares_sql.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

namespace tarvix::data {

namespace {

// Copies the current row, so next() must have returned true before. Pass `conferencia` as true
// only for a statement that selects flg_status and avaliacao; otherwise those two fields keep
// their initial values.
TNotaLoja leNotaLoja(const Query& q, bool conferencia) {
    TNotaLoja n;
    n.nsu = q.inteiro64(QStringLiteral("nsu"));
    n.xml_data = q.dataHora(QStringLiteral("xml_data"));
    n.xml_nome = q.texto(QStringLiteral("xml_nome"));
    n.autonum = q.inteiro64(QStringLiteral("autonum"));
    n.xml_numero = q.texto(QStringLiteral("xml_numero"));
    n.xml_valor = q.real(QStringLiteral("xml_valor"));
    n.chnfe = q.texto(QStringLiteral("chnfe"));
    n.multilojas_id = q.inteiro(QStringLiteral("multilojas_id"));
    n.cnpj_loja = q.texto(QStringLiteral("cnpj_loja"));
    n.cnpj = q.texto(QStringLiteral("cnpj"));
    if (conferencia) {
        n.flg_status = q.texto(QStringLiteral("flg_status"));
        n.avaliacao = q.texto(QStringLiteral("avaliacao"));
    }
    return n;
}

// Filled by position from the arguments of qrNotasVinc and qrNotasConf, so the order must follow
// theirs; p4, p5 and p6 share a type, and a swap would still compile. p5 names the store's
// database and goes into the table name, while the other five are query values.
struct ParametrosLoja {
    QDateTime p1, p2;
    int p3;
    QString p4, p5, p6;
};

// qrNotasVinc and qrNotasConf: the invoices of one store, filtered through a table of its database.
std::vector<TNotaLoja> notasLoja(Database& nfe, const SqlPar& sql, const QString& tabelaLoja,
                                 const ParametrosLoja& p, bool conferencia) {
    // A table name cannot be a query parameter, so it is put into the statement text before the
    // values are attached. That is why p5 has no entry in the value list below.
    const QString tabela = nfe.tabelaDe(p.p5, tabelaLoja);
    std::vector<TNotaLoja> r;
    Query q =
        nfe.consulta(nfe.dialect().escolhe(sql).arg(tabela), ValoresNomeados{{QStringLiteral("p1"), p.p1},
                                                                             {QStringLiteral("p2"), p.p2},
                                                                             {QStringLiteral("p3"), p.p3},
                                                                             {QStringLiteral("p4"), p.p4},
                                                                             {QStringLiteral("p6"), p.p6}});
    while (q.next())
        r.push_back(leNotaLoja(q, conferencia));
    return r;
}

} // namespace

// Compares without regard to case. Any text other than the two known ones counts as Indisponivel,
// so an unexpected status is not shown as available.
SituacaoXml ClassificaSituacao(const QString& xml_status) {
    if (xml_status.compare(StatusDisponivel, Qt::CaseInsensitive) == 0) return SituacaoXml::Disponivel;
    if (xml_status.compare(StatusAguardando, Qt::CaseInsensitive) == 0) return SituacaoXml::Aguardando;
    return SituacaoXml::Indisponivel;
}

std::vector<TNotaLista> qrNotas(Database& nfe, const QDateTime& p1, const QDateTime& p2) {
    std::vector<TNotaLista> r;
    Query q = nfe.consulta(nfe.dialect().escolhe(SqlNotas), Valores{p1, p2});
    const QSqlRecord rec = q.registro();
    // Positions are resolved once, before the loop, instead of searching the names again for every
    // row. A column that the result lacks gives -1, which the folding below tests for.
    const int cNsu = rec.indexOf(QStringLiteral("nsu")), cData = rec.indexOf(QStringLiteral("xml_data")),
              cNome = rec.indexOf(QStringLiteral("xml_nome")), cAuto = rec.indexOf(QStringLiteral("autonum")),
              cNum = rec.indexOf(QStringLiteral("xml_numero")),
              cValor = rec.indexOf(QStringLiteral("xml_valor")),
              cChave = rec.indexOf(QStringLiteral("chnfe")),
              cId = rec.indexOf(QStringLiteral("multilojas_id")),
              cCnpj = rec.indexOf(QStringLiteral("cnpj_loja")),
              cStatus = rec.indexOf(QStringLiteral("xml_status")),
              cFlgManif = rec.indexOf(QStringLiteral("flg_manifestacao")),
              cTipoManif = rec.indexOf(QStringLiteral("tipo_manifestacao"));
    // Rows that repeat one already read, as GROUP BY would fold them (text without regard to case, as the
    // columns compare): the rows come by NSU, so a repeat is among the last rows of the same NSU.
    struct Manifestacao {
        QString flg, tipo;
    };
    // Runs parallel to r: entry i holds the two manifestation texts of row i, needed only for the
    // comparison. Both lists must grow together, or a row would be compared with the texts of
    // another.
    std::vector<Manifestacao> manifestacoes;
    // Folding needs both columns; when either is missing, each row is kept as read and
    // manifestacoes stays empty.
    const bool dobra = cFlgManif >= 0 && cTipoManif >= 0;
    auto repete = [&](const TNotaLista& n, const Manifestacao& m) {
        auto igual = [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) == 0;
        };
        // Walks back from the newest kept row and stops at the first other NSU. With kept rows of
        // NSU 7, 8 and 8, a new row of NSU 8 is compared with the last two at most and not with 7.
        // This depends on the statement's order by NSU: equal rows separated by another NSU would
        // both stay. On an empty list the loop ends at once.
        for (size_t i = r.size(); i-- > 0 && r[i].nsu == n.nsu;) {
            const TNotaLista& o = r[i];
            if (o.xml_data == n.xml_data && o.autonum == n.autonum && o.xml_valor == n.xml_valor &&
                o.multilojas_id == n.multilojas_id && igual(o.chnfe, n.chnfe) &&
                igual(o.xml_nome, n.xml_nome) && igual(o.cnpj_loja, n.cnpj_loja) &&
                igual(manifestacoes[i].flg, m.flg) && igual(manifestacoes[i].tipo, m.tipo))
                return true;
        }
        return false;
    };
    LeitorLinhas l(q);
    while (l.proxima()) {
        TNotaLista n;
        n.nsu = l.inteiro64(cNsu);
        n.xml_data = l.dataHora(cData);
        n.xml_nome = l.texto(cNome);
        n.autonum = l.inteiro64(cAuto);
        n.xml_numero = l.texto(cNum);
        n.xml_valor = l.real(cValor);
        n.chnfe = l.texto(cChave);
        n.multilojas_id = l.inteiro(cId);
        n.cnpj_loja = l.texto(cCnpj);
        n.xml_status = l.texto(cStatus);
        n.situacao = ClassificaSituacao(n.xml_status);
        if (dobra) {
            Manifestacao m{l.texto(cFlgManif), l.texto(cTipoManif)};
            // The test comes before either push, so a skipped row leaves the two lists the same
            // length.
            if (repete(n, m)) continue;
            manifestacoes.push_back(std::move(m));
        }
        r.push_back(std::move(n));
    }
    return r;
}

std::vector<TContagemForn> qrCountForn(Database& nfe, const QDateTime& p1, const QDateTime& p2) {
    std::vector<TContagemForn> r;
    Query q = nfe.consulta(nfe.dialect().escolhe(SqlCountForn), Valores{p1, p2});
    while (q.next())
        r.push_back({q.texto(QStringLiteral("cnpj")), q.texto(QStringLiteral("xml_nome")),
                     q.inteiro(QStringLiteral("contagem")), q.real(QStringLiteral("total_valor"))});
    return r;
}

// The key and the document go as named values, not as statement text, so quotes and markup in the
// XML need no escaping here.
void qrImportarXML(Database& nfe, const QString& pChave, const QString& pXML) {
    nfe.dialect().gravaOuSubstitui(
        nfe, SqlImportarXML,
        ValoresNomeados{{QStringLiteral("pChave"), pChave}, {QStringLiteral("pXML"), pXML}});
}

std::optional<TDocumentoXml> qrExportarXML(Database& nfe, const QString& pChave) {
    // Read as Unicode: the stored document keeps every character it has.
    Query q = nfe.consulta(nfe.dialect().escolhe(SqlExportarXML), Valores{pChave});
    // No row and a row with an empty document are different answers: the first gives nullopt, the
    // second a TDocumentoXml. Callers must test the optional before using it.
    if (!q.next()) return std::nullopt;
    return TDocumentoXml{q.texto(QStringLiteral("documento_xml")), q.texto(QStringLiteral("chave_nfe"))};
}

// Builds the item list by parsing the document stored under key p1. A missing or blank document
// gives an empty list, and the parser is not called.
std::vector<TItemNotaXml> qrNotasItens(Database& nfe, const QString& p1) {
    std::vector<TItemNotaXml> r;
    const std::optional<TDocumentoXml> doc = qrExportarXML(nfe, p1);
    if (!doc || doc->documento_xml.trimmed().isEmpty()) return r;
    nfe::TNFe nota;
    nfe::OpcoesLeitura opcoes;
    opcoes.exigeNFe = false;
    nfe::CarregaTextXML(doc->documento_xml, nota, opcoes);
    r.reserve(nota.Produtos.size());
    int n = 0;
    for (const nfe::TProduto& p : nota.Produtos) {
        TItemNotaXml i;
        i.CHAVE_NFE = doc->chave_nfe;
        // Items are numbered 1, 2, 3 in the order of Produtos; the number is not taken from the
        // product data.
        i.NUM_ITEM = ++n;
        i.COD_PROD = p.Codigo;
        i.UN = p.UnidadeCompra;
        i.QTDE = p.Quantidade;
        i.VLR_PRECO = p.ValorTotal;
        i.CODIGO_BARRAS = p.CodigoEAN;
        i.DESCRICAO = p.Descricao;
        r.push_back(std::move(i));
    }
    return r;
}

std::vector<TNotaLoja> qrNotasVinc(Database& nfe, const QDateTime& p1, const QDateTime& p2, int p3,
                                   const QString& p4, const QString& p5, const QString& p6) {
    return notasLoja(nfe, SqlNotasVinc, QStringLiteral("pedido_compra_vinc_nfe"), {p1, p2, p3, p4, p5, p6},
                     false);
}

// Takes the same path as qrNotasVinc with another statement and table; the true flag makes
// leNotaLoja read the two extra columns as well.
std::vector<TNotaLoja> qrNotasConf(Database& nfe, const QDateTime& p1, const QDateTime& p2, int p3,
                                   const QString& p4, const QString& p5, const QString& p6) {
    return notasLoja(nfe, SqlNotasConf, QStringLiteral("nfe_conferencia_cega"), {p1, p2, p3, p4, p5, p6},
                     true);
}

std::vector<TEntradaCancelada> qrEntradasCanceladas(Database& nfe, const QString& banco) {
    // Both names are given in one arg call, which fills the two markers in a single pass; with
    // chained calls, a marker-like text inside the first name would be replaced too. Both tables
    // are taken from the database `banco`.
    const QString sql = nfe.dialect()
                            .escolhe(SqlEntradasCanceladas)
                            .arg(nfe.tabelaDe(banco, QStringLiteral("ENTRADA_ESTOQUE")),
                                 nfe.tabelaDe(banco, QStringLiteral("FORNECEDOR")));
    std::vector<TEntradaCancelada> r;
    Query q = nfe.consulta(sql);
    while (q.next()) {
        TEntradaCancelada e;
        e.COD_ENTRADA = q.inteiro(QStringLiteral("COD_ENTRADA"));
        e.DATA_ENTRADA = q.dataHora(QStringLiteral("DATA_ENTRADA"));
        e.DATA_LANCAMENTO = q.dataHora(QStringLiteral("DATA_LANCAMENTO"));
        e.COD_FORN = q.inteiro(QStringLiteral("COD_FORN"));
        e.RAZAO_SOCIAL = q.texto(QStringLiteral("RAZAO_SOCIAL"));
        e.VLR_TOTAL = q.real(QStringLiteral("VLR_TOTAL"));
        e.CHAVE_NFE = q.texto(QStringLiteral("CHAVE_NFE"));
        e.data_evento = q.dataHora(QStringLiteral("data_evento"));
        // Only an exact upper-case T counts as true; any other text gives false.
        e.antesDoEvento = q.texto(QStringLiteral("flg_antes_evento")) == QLatin1String("T");
        r.push_back(std::move(e));
    }
    return r;
}

std::vector<TPedidoLista> qrPedidos(Database& aux, const QDateTime& p1, const QDateTime& p2,
                                    const QString& p3, const QString& p4) {
    std::vector<TPedidoLista> r;
    // An absent key is an empty text, not NULL: "no key" means the orders linked to no invoice.
    const QString chave = p4.isNull() ? QStringLiteral("") : p4;
    Query q = aux.consulta(aux.dialect().escolhe(SqlPedidos), ValoresNomeados{{QStringLiteral("p1"), p1},
                                                                              {QStringLiteral("p2"), p2},
                                                                              {QStringLiteral("p3"), p3},
                                                                              {QStringLiteral("p4"), chave}});
    // The fields are filled by position, so this list must follow the declaration order of
    // TPedidoLista. num_ped and cod_forn are both integers, and swapping them would compile
    // without a warning.
    while (q.next())
        r.push_back({q.inteiro(QStringLiteral("num_ped")), q.inteiro(QStringLiteral("cod_forn")),
                     q.texto(QStringLiteral("cnpj")), q.texto(QStringLiteral("nome")),
                     q.dataHora(QStringLiteral("data_grv")), q.real(QStringLiteral("vlr_pedido"))});
    return r;
}

std::vector<TPedidoItem> qrPedidosItens(Database& aux, int p1) {
    std::vector<TPedidoItem> r;
    Query q = aux.consulta(aux.dialect().escolhe(SqlPedidosItens), Valores{p1});
    while (q.next())
        r.push_back({q.inteiro(QStringLiteral("num_ped")), q.inteiro(QStringLiteral("cod_prod")),
                     q.texto(QStringLiteral("descricao")), q.real(QStringLiteral("qtde_ped")),
                     q.real(QStringLiteral("vlr_custo_prd")), q.texto(QStringLiteral("flg_unidade")),
                     q.real(QStringLiteral("vlr_total"))});
    return r;
}

std::vector<TItemConferencia> qrItensConf(Database& aux, const QString& p1) {
    std::vector<TItemConferencia> r;
    Query q = aux.consulta(aux.dialect().escolhe(SqlItensConf), Valores{p1});
    while (q.next()) {
        TItemConferencia c;
        c.ID = q.inteiro(QStringLiteral("ID"));
        c.DATA_CONF = q.dataHora(QStringLiteral("DATA_CONF"));
        c.CHAVE_NFE = q.texto(QStringLiteral("CHAVE_NFE"));
        c.NUM_ITEM = q.inteiro(QStringLiteral("NUM_ITEM"));
        c.COD_PROD_XML = q.texto(QStringLiteral("COD_PROD_XML"));
        c.COD_BARRAS_XML = q.texto(QStringLiteral("COD_BARRAS_XML"));
        c.DESCRICAO_XML = q.texto(QStringLiteral("DESCRICAO_XML"));
        c.UN_XML = q.texto(QStringLiteral("UN_XML"));
        c.QTDE_XML = q.real(QStringLiteral("QTDE_XML"));
        // NULL is not the same as a quantity of 0, so on NULL the field is left as
        // TItemConferencia initialises it.
        if (!q.nulo(QStringLiteral("QTDE_CONFERIDA")))
            c.QTDE_CONFERIDA = q.real(QStringLiteral("QTDE_CONFERIDA"));
        c.FLG_STATUS = q.texto(QStringLiteral("FLG_STATUS"));
        c.COD_FUNC = q.inteiro(QStringLiteral("COD_FUNC"));
        r.push_back(std::move(c));
    }
    return r;
}

} // namespace tarvix::data
