#include "data/consultas.h"

#include "common/erro.h"
#include "data/database.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QStringList>

namespace tarvix::data {

namespace {

QString linhas(std::initializer_list<const char*> l) {
    QStringList r;
    for (const char* s : l)
        r << QString::fromUtf8(s);
    return r.join(QLatin1Char('\n'));
}

const char* const NaoCancelada =
    "and not exists (select top 1 1 from xml_nfedistribuicao where chnfe = n.chnfe and "
    "schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')";
const char* const NaoCanceladaSqlite =
    "and not exists (select 1 from xml_nfedistribuicao where chnfe = n.chnfe and "
    "schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')";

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

} // namespace

QString SqlNotas(const Dialect& d) {
    if (d.sqlServer())
        return linhas(
            {"select", "n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,",
             "substring(substring(n.chnfe, 26, 9), patindex('%[^0]%',substring(n.chnfe, 26, 9)), 9) as "
             "xml_numero,",
             "n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja,",
             "case when x.chave_nfe is not null then 'Disponível' when (n.flg_manifestacao = 'T' and "
             "n.tipo_manifestacao in ('ManifDestConfirmacao', 'ManifDestCiencia')) then 'Aguardando' else "
             "'Indisponível' end as xml_status",
             "from", "xml_nfedistribuicao n", "left join xml_documento x on n.chnfe = x.chave_nfe",
             "where n.tipo_operacao = 'Saida'", "and schema_str = 'resNFe'", "and data between :p1 and :p2",
             NaoCancelada,
             "group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, "
             "n.MULTILOJAS_ID, n.flg_manifestacao, cnpj_loja, n.tipo_manifestacao",
             "order by 1 desc"});
    return linhas(
        {"select", "n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,",
         "ltrim(substr(n.chnfe, 26, 9), '0') as xml_numero,",
         "n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja,",
         "case when x.chave_nfe is not null then 'Disponível' when (n.flg_manifestacao = 'T' and "
         "n.tipo_manifestacao in ('ManifDestConfirmacao', 'ManifDestCiencia')) then 'Aguardando' else "
         "'Indisponível' end as xml_status",
         "from", "xml_nfedistribuicao n", "left join xml_documento x on n.chnfe = x.chave_nfe",
         "where n.tipo_operacao = 'Saida'", "and n.schema_str = 'resNFe'", "and n.data between :p1 and :p2",
         NaoCanceladaSqlite,
         "group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, "
         "n.MULTILOJAS_ID, n.flg_manifestacao, n.cnpj_loja, n.tipo_manifestacao",
         "order by 1 desc"});
}

std::vector<TNotaLista> qrNotas(Database& nfe, const QDateTime& p1, const QDateTime& p2) {
    std::vector<TNotaLista> r;
    Query q = nfe.consulta(SqlNotas(nfe.dialect()), Valores{p1, p2});
    const QSqlRecord rec = q.registro();
    const int cNsu = rec.indexOf(QStringLiteral("nsu")), cData = rec.indexOf(QStringLiteral("xml_data")),
              cNome = rec.indexOf(QStringLiteral("xml_nome")), cAuto = rec.indexOf(QStringLiteral("autonum")),
              cNum = rec.indexOf(QStringLiteral("xml_numero")),
              cValor = rec.indexOf(QStringLiteral("xml_valor")),
              cChave = rec.indexOf(QStringLiteral("chnfe")),
              cId = rec.indexOf(QStringLiteral("multilojas_id")),
              cCnpj = rec.indexOf(QStringLiteral("cnpj_loja")),
              cStatus = rec.indexOf(QStringLiteral("xml_status"));
    while (q.next()) {
        TNotaLista n;
        n.nsu = q.valor(cNsu).toLongLong();
        n.xml_data = LeDataHora(q.valor(cData));
        n.xml_nome = q.valor(cNome).toString();
        n.autonum = q.valor(cAuto).toLongLong();
        n.xml_numero = q.valor(cNum).toString();
        n.xml_valor = q.valor(cValor).toDouble();
        n.chnfe = q.valor(cChave).toString();
        n.multilojas_id = q.valor(cId).toInt();
        n.cnpj_loja = q.valor(cCnpj).toString();
        n.xml_status = q.valor(cStatus).toString();
        r.push_back(std::move(n));
    }
    return r;
}

QString SqlCountForn(const Dialect& d) {
    if (d.sqlServer())
        return linhas({"select top 8 n.cnpj, n.descricao as xml_nome, count(1) as contagem, sum(valor_nf) as "
                       "total_valor",
                       "from xml_nfedistribuicao n",
                       "where n.tipo_operacao = 'Saida' and schema_str = 'resNFe'",
                       "and data between :p1 and :p2", "group by n.cnpj, n.descricao", "order by 3 desc"});
    return linhas(
        {"select n.cnpj, n.descricao as xml_nome, count(1) as contagem, sum(valor_nf) as total_valor",
         "from xml_nfedistribuicao n", "where n.tipo_operacao = 'Saida' and schema_str = 'resNFe'",
         "and data between :p1 and :p2", "group by n.cnpj, n.descricao", "order by 3 desc", "limit 8"});
}

std::vector<TContagemForn> qrCountForn(Database& nfe, const QDateTime& p1, const QDateTime& p2) {
    std::vector<TContagemForn> r;
    Query q = nfe.consulta(SqlCountForn(nfe.dialect()), Valores{p1, p2});
    while (q.next())
        r.push_back({q.texto(QStringLiteral("cnpj")), q.texto(QStringLiteral("xml_nome")),
                     q.inteiro(QStringLiteral("contagem")), q.real(QStringLiteral("total_valor"))});
    return r;
}

QString SqlImportarXML(const Dialect& d) {
    if (d.sqlServer())
        return linhas({"DECLARE @CHAVE varchar(44) = :pChave;", "DECLARE @XML xml = :pXML;",
                       "IF NOT EXISTS (select 1 from xml_documento where chave_nfe = @CHAVE )",
                       "INSERT INTO xml_documento (documento_xml, chave_nfe)", "VALUES ( @XML, @CHAVE )",
                       "ELSE", "UPDATE xml_documento", "SET documento_xml = @XML",
                       "WHERE chave_nfe = @CHAVE"});
    return QStringLiteral("UPDATE xml_documento SET documento_xml = :pXML WHERE chave_nfe = :pChave");
}

void qrImportarXML(Database& nfe, const QString& pChave, const QString& pXML) {
    if (nfe.dialect().sqlServer()) {
        nfe.executa(SqlImportarXML(nfe.dialect()),
                    ValoresNomeados{{QStringLiteral("pChave"), pChave}, {QStringLiteral("pXML"), pXML}});
        return;
    }
    // The write lock is taken first, so that two workstations storing the same key keep one row.
    Transaction t(nfe, Transaction::Modo::Imediato);
    const int alteradas =
        nfe.executa(SqlImportarXML(nfe.dialect()),
                    ValoresNomeados{{QStringLiteral("pChave"), pChave}, {QStringLiteral("pXML"), pXML}});
    if (alteradas == 0)
        nfe.executa(QStringLiteral("INSERT INTO xml_documento (documento_xml, chave_nfe) VALUES (?, ?)"),
                    Valores{pXML, pChave});
    t.commit();
}

std::optional<TDocumentoXml> qrExportarXML(Database& nfe, const QString& pChave) {
    // Read as Unicode: the stored document keeps every character it has.
    const QString sql =
        nfe.dialect().sqlServer()
            ? linhas({"SELECT cast(documento_xml as nvarchar(max)) as documento_xml, chave_nfe",
                      "FROM xml_documento", "WHERE chave_nfe = :pChave"})
            : linhas({"SELECT documento_xml, chave_nfe", "FROM xml_documento", "WHERE chave_nfe = :pChave"});
    Query q = nfe.consulta(sql, Valores{pChave});
    if (!q.next()) return std::nullopt;
    return TDocumentoXml{q.texto(QStringLiteral("documento_xml")), q.texto(QStringLiteral("chave_nfe"))};
}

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

QString SqlNotasVinc(const Dialect& d, const QString& vinculos) {
    if (d.sqlServer())
        return linhas(
                   {"declare @dataini datetime = :p1;", "declare @datafin datetime = :p2;",
                    "declare @id integer = :p3;", "declare @cnpj varchar(20) = :p4;",
                    "declare @vinculados varchar(1) = :p6;", "select",
                    "n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,",
                    "substring(substring(n.chnfe, 26, 9), patindex('%[^0]%',substring(n.chnfe, 26, 9)), 9) "
                    "as "
                    "xml_numero,",
                    "n.valor_nf as xml_valor, chnfe, multilojas_id, cnpj_loja, n.cnpj",
                    "from (xml_nfedistribuicao n inner join xml_documento x on n.chnfe = x.chave_nfe)",
                    "where n.tipo_operacao = 'Saida' and schema_str = 'resNFe' and data between @dataini and "
                    "@datafin",
                    "and ((isnull(multilojas_id,-1) = @id) or (isnull(cnpj_loja,'xxx')) = @cnpj)",
                    NaoCancelada, "and", "("}) +
               QStringLiteral(
                   "\n(@vinculados = 'F' and not exists (select top 1 1 from %1 t where t.chave_nfe Collate "
                   "Latin1_General_CI_AI  = n.chnfe Collate Latin1_General_CI_AI ))\nor\n(@vinculados = "
                   "'T' and exists (select top 1 1 from %1 t where t.chave_nfe Collate "
                   "Latin1_General_CI_AI  = n.chnfe Collate Latin1_General_CI_AI ))\n")
                   .arg(vinculos) +
               linhas({")",
                       "group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, "
                       "n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj",
                       "order by 1 desc"});
    return linhas({"with par(dataini, datafin, id, cnpj, vinculados) as (select ?, ?, ?, ?, ?)", "select",
                   "n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,",
                   "ltrim(substr(n.chnfe, 26, 9), '0') as xml_numero,",
                   "n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja, n.cnpj",
                   "from (xml_nfedistribuicao n inner join xml_documento x on n.chnfe = x.chave_nfe), par",
                   "where n.tipo_operacao = 'Saida' and n.schema_str = 'resNFe' and n.data between "
                   "par.dataini and "
                   "par.datafin",
                   "and ((ifnull(n.multilojas_id,-1) = par.id) or (ifnull(n.cnpj_loja,'xxx') = par.cnpj))",
                   NaoCanceladaSqlite, "and", "("}) +
           QStringLiteral(
               "\n(par.vinculados = 'F' and not exists (select 1 from %1 t where t.chave_nfe = n.chnfe "
               "COLLATE NOCASE))\nor\n(par.vinculados = 'T' and exists (select 1 from %1 t where "
               "t.chave_nfe = n.chnfe COLLATE NOCASE))\n")
               .arg(vinculos) +
           linhas({")",
                   "group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, "
                   "n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj",
                   "order by 1 desc"});
}

std::vector<TNotaLoja> qrNotasVinc(Database& nfe, const QDateTime& p1, const QDateTime& p2, int p3,
                                   const QString& p4, const QString& p5, const QString& p6) {
    const QString tabela = nfe.tabelaDe(p5, QStringLiteral("pedido_compra_vinc_nfe"));
    std::vector<TNotaLoja> r;
    Query q =
        nfe.dialect().sqlServer()
            ? nfe.consulta(SqlNotasVinc(nfe.dialect(), tabela), ValoresNomeados{{QStringLiteral("p1"), p1},
                                                                                {QStringLiteral("p2"), p2},
                                                                                {QStringLiteral("p3"), p3},
                                                                                {QStringLiteral("p4"), p4},
                                                                                {QStringLiteral("p6"), p6}})
            : nfe.consulta(SqlNotasVinc(nfe.dialect(), tabela), Valores{p1, p2, p3, p4, p6});
    while (q.next())
        r.push_back(leNotaLoja(q, false));
    return r;
}

QString SqlNotasConf(const Dialect& d, const QString& conferencia) {
    if (d.sqlServer())
        return linhas({"declare @dataini datetime = :p1;", "declare @datafin datetime = :p2;",
                       "declare @id integer = :p3;", "declare @cnpj varchar(20) = :p4;",
                       "declare @flg_status varchar(1) = :p6;", "select",
                       "n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,",
                       "substring(substring(n.chnfe, 26, 9), patindex('%[^0]%',substring(n.chnfe, 26, 9)), "
                       "9) as "
                       "xml_numero,",
                       "n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja, n.cnpj, c.flg_status",
                       ","}) +
               QStringLiteral(
                   "\n(select top 1 'dif' from %1\nwhere chave_nfe Collate Latin1_General_CI_AI = n.chnfe "
                   "Collate Latin1_General_CI_AI\nand isnull(QTDE_XML,0) <> isnull(QTDE_CONFERIDA,0)\n) as "
                   "avaliacao\nfrom (xml_nfedistribuicao n inner join xml_documento x on n.chnfe = "
                   "x.chave_nfe)\nleft join %1 c on n.chnfe Collate Latin1_General_CI_AI = c.chave_nfe "
                   "Collate Latin1_General_CI_AI\n")
                   .arg(conferencia) +
               linhas(
                   {"where n.tipo_operacao = 'Saida' and schema_str = 'resNFe' and data between @dataini and "
                    "@datafin",
                    "and ((isnull(multilojas_id,-1) = @id) or (isnull(cnpj_loja,'xxx')) = @cnpj)",
                    NaoCancelada, "and ((@flg_status = 'Z') or (isnull(flg_status,'A') = @flg_status))",
                    "group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, "
                    "n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj, c.flg_status",
                    "order by 1 desc"});
    return linhas({"with par(dataini, datafin, id, cnpj, flg_status) as (select ?, ?, ?, ?, ?)", "select",
                   "n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,",
                   "ltrim(substr(n.chnfe, 26, 9), '0') as xml_numero,",
                   "n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja, n.cnpj, c.flg_status",
                   ","}) +
           QStringLiteral(
               "\n(select 'dif' from %1 d\nwhere d.chave_nfe = n.chnfe COLLATE NOCASE\nand "
               "ifnull(d.QTDE_XML,0) <> ifnull(d.QTDE_CONFERIDA,0) limit 1\n) as avaliacao\nfrom "
               "(xml_nfedistribuicao n inner join xml_documento x on n.chnfe = x.chave_nfe)\nleft join %1 c "
               "on n.chnfe = c.chave_nfe COLLATE NOCASE\ncross join par\n")
               .arg(conferencia) +
           linhas({"where n.tipo_operacao = 'Saida' and n.schema_str = 'resNFe' and n.data between "
                   "par.dataini and "
                   "par.datafin",
                   "and ((ifnull(n.multilojas_id,-1) = par.id) or (ifnull(n.cnpj_loja,'xxx') = par.cnpj))",
                   NaoCanceladaSqlite,
                   "and ((par.flg_status = 'Z') or (ifnull(c.flg_status,'A') = par.flg_status))",
                   "group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, "
                   "n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj, c.flg_status",
                   "order by 1 desc"});
}

std::vector<TNotaLoja> qrNotasConf(Database& nfe, const QDateTime& p1, const QDateTime& p2, int p3,
                                   const QString& p4, const QString& p5, const QString& p6) {
    const QString tabela = nfe.tabelaDe(p5, QStringLiteral("nfe_conferencia_cega"));
    std::vector<TNotaLoja> r;
    Query q =
        nfe.dialect().sqlServer()
            ? nfe.consulta(SqlNotasConf(nfe.dialect(), tabela), ValoresNomeados{{QStringLiteral("p1"), p1},
                                                                                {QStringLiteral("p2"), p2},
                                                                                {QStringLiteral("p3"), p3},
                                                                                {QStringLiteral("p4"), p4},
                                                                                {QStringLiteral("p6"), p6}})
            : nfe.consulta(SqlNotasConf(nfe.dialect(), tabela), Valores{p1, p2, p3, p4, p6});
    while (q.next())
        r.push_back(leNotaLoja(q, true));
    return r;
}

QString SqlPedidos(const Dialect& d) {
    if (d.sqlServer())
        return linhas(
            {"declare @dataini datetime = :p1;", "declare @datafin datetime = :p2;",
             "declare @chkprevisao varchar(1) = :p3;", "declare @chave varchar(44) = :p4;",
             "select num_ped, f.cod_forn, f.cpf as cnpj, nome, data_grv, sum(vlr_custo_prd * qtde_ped) as "
             "vlr_pedido",
             "from PEDIDO_COMPRA as pc inner join fornecedor f on pc.cod_forn = f.cod_forn",
             "where ((@chkprevisao = 'F' and data_grv between @dataini and @datafin)",
             "or (@chkprevisao = 'T' and data_prev_entrega between @dataini and @datafin))", "and", "(",
             "(@chave = '' and not exists (select 1 from pedido_compra_vinc_nfe t where t.num_ped = "
             "pc.num_ped))",
             "or",
             "(@chave <> '' and num_ped in (select num_ped from pedido_compra_vinc_nfe t where t.chave_nfe = "
             "@chave))",
             ")", "group by num_ped, f.cod_forn, f.cpf, nome, data_grv", "order by num_ped"});
    return linhas(
        {"with par(dataini, datafin, chkprevisao, chave) as (select ?, ?, ?, ?)",
         "select pc.num_ped, f.cod_forn, f.cpf as cnpj, f.nome, pc.data_grv, sum(pc.vlr_custo_prd * "
         "pc.qtde_ped) as vlr_pedido",
         "from PEDIDO_COMPRA as pc inner join fornecedor f on pc.cod_forn = f.cod_forn cross join par",
         "where ((par.chkprevisao = 'F' and pc.data_grv between par.dataini and par.datafin)",
         "or (par.chkprevisao = 'T' and pc.data_prev_entrega between par.dataini and par.datafin))", "and",
         "(",
         "(par.chave = '' and not exists (select 1 from pedido_compra_vinc_nfe t where t.num_ped = "
         "pc.num_ped))",
         "or",
         "(par.chave <> '' and pc.num_ped in (select t.num_ped from pedido_compra_vinc_nfe t where "
         "t.chave_nfe = par.chave))",
         ")", "group by pc.num_ped, f.cod_forn, f.cpf, f.nome, pc.data_grv", "order by pc.num_ped"});
}

std::vector<TPedidoLista> qrPedidos(Database& aux, const QDateTime& p1, const QDateTime& p2,
                                    const QString& p3, const QString& p4) {
    std::vector<TPedidoLista> r;
    // An absent key is an empty text, not NULL: "no key" means the orders linked to no invoice.
    const QString chave = p4.isNull() ? QStringLiteral("") : p4;
    Query q = aux.dialect().sqlServer()
                  ? aux.consulta(SqlPedidos(aux.dialect()), ValoresNomeados{{QStringLiteral("p1"), p1},
                                                                            {QStringLiteral("p2"), p2},
                                                                            {QStringLiteral("p3"), p3},
                                                                            {QStringLiteral("p4"), chave}})
                  : aux.consulta(SqlPedidos(aux.dialect()), Valores{p1, p2, p3, chave});
    while (q.next())
        r.push_back({q.inteiro(QStringLiteral("num_ped")), q.inteiro(QStringLiteral("cod_forn")),
                     q.texto(QStringLiteral("cnpj")), q.texto(QStringLiteral("nome")),
                     q.dataHora(QStringLiteral("data_grv")), q.real(QStringLiteral("vlr_pedido"))});
    return r;
}

std::vector<TPedidoItem> qrPedidosItens(Database& aux, int p1) {
    const QString sql =
        aux.dialect().sqlServer()
            ? linhas({"declare @num_ped integer = :p1;",
                      "select num_ped, cod_prod, descricao, qtde_ped, vlr_custo_prd, flg_unidade,",
                      "(vlr_custo_prd * qtde_ped) as vlr_total", "from PEDIDO_COMPRA",
                      "where num_ped = @num_ped", "order by num_ped"})
            : linhas({"select num_ped, cod_prod, descricao, qtde_ped, vlr_custo_prd, flg_unidade,",
                      "(vlr_custo_prd * qtde_ped) as vlr_total", "from PEDIDO_COMPRA", "where num_ped = :p1",
                      "order by num_ped, id"});
    std::vector<TPedidoItem> r;
    Query q = aux.consulta(sql, Valores{p1});
    while (q.next())
        r.push_back({q.inteiro(QStringLiteral("num_ped")), q.inteiro(QStringLiteral("cod_prod")),
                     q.texto(QStringLiteral("descricao")), q.real(QStringLiteral("qtde_ped")),
                     q.real(QStringLiteral("vlr_custo_prd")), q.texto(QStringLiteral("flg_unidade")),
                     q.real(QStringLiteral("vlr_total"))});
    return r;
}

std::vector<TItemConferencia> qrItensConf(Database& aux, const QString& p1) {
    const QString sql = aux.dialect().sqlServer()
                            ? linhas({"declare @chave_nfe varchar(44) = :p1;", "select *",
                                      "from NFE_CONFERENCIA_CEGA", "where chave_nfe = @chave_nfe"})
                            : linhas({"select *", "from NFE_CONFERENCIA_CEGA", "where chave_nfe = :p1"});
    std::vector<TItemConferencia> r;
    Query q = aux.consulta(sql, Valores{p1});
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
        c.QTDE_CONFERIDA = q.real(QStringLiteral("QTDE_CONFERIDA"));
        c.FLG_STATUS = q.texto(QStringLiteral("FLG_STATUS"));
        c.COD_FUNC = q.inteiro(QStringLiteral("COD_FUNC"));
        r.push_back(std::move(c));
    }
    return r;
}

} // namespace tarvix::data
