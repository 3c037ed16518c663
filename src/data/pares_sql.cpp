/*
 * Keeps the SQL that differs between SQL Server and SQLite as named pairs, one text for each, from
 * which the dialect's escolhe picks. Markers such as %1 are replaced as plain text before the
 * statement runs, so what goes in must already be a valid name, number or quoted literal; :p1 and
 * its like are bound as values. A change to one text usually needs its match in the other, or the
 * two databases start to answer differently. An empty text means that database needs no such step,
 * and ExecutaPar then runs nothing. ParesSql lists the pairs for code that walks them all.
 */
#include "data/pares_sql.h"

#include "data/database.h"

namespace tarvix::data {

// ---------------------------------------------------------------- document list and side windows

// SQLite has no GROUP BY: sorting every row of a long period for it took a fifth of the list's load, so
// qrNotas drops the repeated rows itself (hence the two manifestation columns, which GROUP BY also weighs).
const SqlPar SqlNotas{.nome = "notas",
                      .sqlServer = QStringLiteral(R"(select
n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,
substring(substring(n.chnfe, 26, 9), patindex('%[^0]%',substring(n.chnfe, 26, 9)), 9) as xml_numero,
n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja,
case when x.chave_nfe is not null then 'Disponível' when (n.flg_manifestacao = 'T' and n.tipo_manifestacao in ('ManifDestConfirmacao', 'ManifDestCiencia')) then 'Aguardando' else 'Indisponível' end as xml_status
from
xml_nfedistribuicao n
left join xml_documento x on n.chnfe = x.chave_nfe
where n.tipo_operacao = 'Saida'
and schema_str = 'resNFe'
and data between :p1 and :p2
and not exists (select top 1 1 from xml_nfedistribuicao where chnfe = n.chnfe and schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')
group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, n.MULTILOJAS_ID, n.flg_manifestacao, cnpj_loja, n.tipo_manifestacao
order by 1 desc)"),
                      .sqlite = QStringLiteral(R"(select
n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,
ltrim(substr(n.chnfe, 26, 9), '0') as xml_numero,
n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja,
case when x.chave_nfe is not null then 'Disponível' when (n.flg_manifestacao = 'T' and n.tipo_manifestacao in ('ManifDestConfirmacao', 'ManifDestCiencia')) then 'Aguardando' else 'Indisponível' end as xml_status,
n.flg_manifestacao, n.tipo_manifestacao
from
xml_nfedistribuicao n
left join xml_documento x on n.chnfe = x.chave_nfe
where n.tipo_operacao = 'Saida'
and n.schema_str = 'resNFe'
and n.data between :p1 and :p2
and not exists (select 1 from xml_nfedistribuicao where chnfe = n.chnfe and schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')
order by 1 desc)")};

// The eight suppliers with the most invoices in the period. "order by 3" points at contagem by its
// position, so a column added before it would change the ranking. Grouping weighs the name as well
// as the CNPJ: a supplier written under two names takes two rows, each with its own count and
// total. When counts tie at the eighth place, the database chooses which supplier stays.
const SqlPar SqlCountForn{
    .nome = "count_forn",
    .sqlServer = QStringLiteral(
        R"(select top 8 n.cnpj, n.descricao as xml_nome, count(1) as contagem, sum(valor_nf) as total_valor
from xml_nfedistribuicao n
where n.tipo_operacao = 'Saida' and schema_str = 'resNFe'
and data between :p1 and :p2
group by n.cnpj, n.descricao
order by 3 desc)"),
    .sqlite = QStringLiteral(
        R"(select n.cnpj, n.descricao as xml_nome, count(1) as contagem, sum(valor_nf) as total_valor
from xml_nfedistribuicao n
where n.tipo_operacao = 'Saida' and schema_str = 'resNFe'
and data between :p1 and :p2
group by n.cnpj, n.descricao
order by 3 desc
limit 8)")};

// SQL Server decides between insert and update inside one batch; the variables let each value be
// bound once though it is used several times. SQLite has the work in two statements: the UPDATE
// here, and insereSqlite for when the UPDATE matches no row. Updating in place keeps the row's
// autonum, by which SqlXmlText finds the document. Neither INSERT gives an autonum, so the
// database has to supply it.
const SqlGravaOuSubstitui SqlImportarXML{
    .par = {.nome = "importar_xml",
            .sqlServer = QStringLiteral(R"(DECLARE @CHAVE varchar(44) = :pChave;
DECLARE @XML xml = :pXML;
IF NOT EXISTS (select 1 from xml_documento where chave_nfe = @CHAVE )
INSERT INTO xml_documento (documento_xml, chave_nfe)
VALUES ( @XML, @CHAVE )
ELSE
UPDATE xml_documento
SET documento_xml = @XML
WHERE chave_nfe = @CHAVE)"),
            .sqlite =
                QStringLiteral("UPDATE xml_documento SET documento_xml = :pXML WHERE chave_nfe = :pChave")},
    .insereSqlite =
        QStringLiteral("INSERT INTO xml_documento (documento_xml, chave_nfe) VALUES (:pXML, :pChave)")};

// The cast hands the driver plain text instead of SQL Server's xml type. Because SqlImportarXML
// passes the document through that type, the text read back there need not equal the imported one
// character by character: the XML declaration, for one, is not kept. SQLite returns the text as it
// was stored.
const SqlPar SqlExportarXML{
    .nome = "exportar_xml",
    .sqlServer = QStringLiteral(R"(SELECT cast(documento_xml as nvarchar(max)) as documento_xml, chave_nfe
FROM xml_documento
WHERE chave_nfe = :pChave)"),
    .sqlite = QStringLiteral(R"(SELECT documento_xml, chave_nfe
FROM xml_documento
WHERE chave_nfe = :pChave)")};

// Here %1 is an autonum put straight into the statement, so it must be a number. In SqlNotas the
// autonum is null for an invoice whose XML has not been stored, and there is then no row to ask
// for.
const SqlPar SqlXmlText{
    .nome = "xml_text",
    .sqlServer = QStringLiteral(
        "select cast(documento_xml as nvarchar(max)) as documento_xml from xml_documento where autonum = %1"),
    .sqlite = QStringLiteral("select documento_xml from xml_documento where autonum = %1")};

// Invoices of one store whose XML is stored, split by whether table %1 holds their key: :p6 'T'
// lists those it has, 'F' those it lacks, and other values list nothing. An invoice belongs to the
// store by id or by CNPJ; a null id counts as -1. xml_numero takes the nine digits from position
// 26 of the key without leading zeros: '000001234' has its first non-zero digit at 6, which leaves
// '1234'. SQL Server refuses to compare columns of conflicting collations, hence the explicit one
// on both sides. In SQLite, par is a single row, so joining it repeats nothing.
const SqlPar SqlNotasVinc{
    .nome = "notas_vinc",
    .sqlServer = QStringLiteral(R"(declare @dataini datetime = :p1;
declare @datafin datetime = :p2;
declare @id integer = :p3;
declare @cnpj varchar(20) = :p4;
declare @vinculados varchar(1) = :p6;
select
n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,
substring(substring(n.chnfe, 26, 9), patindex('%[^0]%',substring(n.chnfe, 26, 9)), 9) as xml_numero,
n.valor_nf as xml_valor, chnfe, multilojas_id, cnpj_loja, n.cnpj
from (xml_nfedistribuicao n inner join xml_documento x on n.chnfe = x.chave_nfe)
where n.tipo_operacao = 'Saida' and schema_str = 'resNFe' and data between @dataini and @datafin
and ((isnull(multilojas_id,-1) = @id) or (isnull(cnpj_loja,'xxx')) = @cnpj)
and not exists (select top 1 1 from xml_nfedistribuicao where chnfe = n.chnfe and schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')
and
(
(@vinculados = 'F' and not exists (select top 1 1 from %1 t where t.chave_nfe Collate Latin1_General_CI_AI  = n.chnfe Collate Latin1_General_CI_AI ))
or
(@vinculados = 'T' and exists (select top 1 1 from %1 t where t.chave_nfe Collate Latin1_General_CI_AI  = n.chnfe Collate Latin1_General_CI_AI ))
)
group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj
order by 1 desc)"),
    .sqlite =
        QStringLiteral(R"(with par(dataini, datafin, id, cnpj, vinculados) as (select :p1, :p2, :p3, :p4, :p6)
select
n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,
ltrim(substr(n.chnfe, 26, 9), '0') as xml_numero,
n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja, n.cnpj
from (xml_nfedistribuicao n inner join xml_documento x on n.chnfe = x.chave_nfe), par
where n.tipo_operacao = 'Saida' and n.schema_str = 'resNFe' and n.data between par.dataini and par.datafin
and ((ifnull(n.multilojas_id,-1) = par.id) or (ifnull(n.cnpj_loja,'xxx') = par.cnpj))
and not exists (select 1 from xml_nfedistribuicao where chnfe = n.chnfe and schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')
and
(
(par.vinculados = 'F' and not exists (select 1 from %1 t where t.chave_nfe = n.chnfe COLLATE NOCASE))
or
(par.vinculados = 'T' and exists (select 1 from %1 t where t.chave_nfe = n.chnfe COLLATE NOCASE))
)
group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj
order by 1 desc)")};

// Here %1 is the blind count table, with a row per invoice item. The left join keeps invoices not
// counted yet; the filter reads their missing status as 'A', though the column itself comes back
// null, and :p6 'Z' turns the filter off. avaliacao is 'dif' as soon as one item's quantities
// differ, with null taken as 0: 10 in the XML and null counted is a difference. The grouping folds
// the item rows into one per status, so three items with the same status give one line, while
// items with two statuses would list the invoice twice.
const SqlPar SqlNotasConf{
    .nome = "notas_conf",
    .sqlServer = QStringLiteral(R"(declare @dataini datetime = :p1;
declare @datafin datetime = :p2;
declare @id integer = :p3;
declare @cnpj varchar(20) = :p4;
declare @flg_status varchar(1) = :p6;
select
n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,
substring(substring(n.chnfe, 26, 9), patindex('%[^0]%',substring(n.chnfe, 26, 9)), 9) as xml_numero,
n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja, n.cnpj, c.flg_status
,
(select top 1 'dif' from %1
where chave_nfe Collate Latin1_General_CI_AI = n.chnfe Collate Latin1_General_CI_AI
and isnull(QTDE_XML,0) <> isnull(QTDE_CONFERIDA,0)
) as avaliacao
from (xml_nfedistribuicao n inner join xml_documento x on n.chnfe = x.chave_nfe)
left join %1 c on n.chnfe Collate Latin1_General_CI_AI = c.chave_nfe Collate Latin1_General_CI_AI
where n.tipo_operacao = 'Saida' and schema_str = 'resNFe' and data between @dataini and @datafin
and ((isnull(multilojas_id,-1) = @id) or (isnull(cnpj_loja,'xxx')) = @cnpj)
and not exists (select top 1 1 from xml_nfedistribuicao where chnfe = n.chnfe and schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')
and ((@flg_status = 'Z') or (isnull(flg_status,'A') = @flg_status))
group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj, c.flg_status
order by 1 desc)"),
    .sqlite =
        QStringLiteral(R"(with par(dataini, datafin, id, cnpj, flg_status) as (select :p1, :p2, :p3, :p4, :p6)
select
n.nsu, n.data as xml_data, n.descricao as xml_nome,  x.autonum,
ltrim(substr(n.chnfe, 26, 9), '0') as xml_numero,
n.valor_nf as xml_valor, n.chnfe, n.multilojas_id, n.cnpj_loja, n.cnpj, c.flg_status
,
(select 'dif' from %1 d
where d.chave_nfe = n.chnfe COLLATE NOCASE
and ifnull(d.QTDE_XML,0) <> ifnull(d.QTDE_CONFERIDA,0) limit 1
) as avaliacao
from (xml_nfedistribuicao n inner join xml_documento x on n.chnfe = x.chave_nfe)
left join %1 c on n.chnfe = c.chave_nfe COLLATE NOCASE
cross join par
where n.tipo_operacao = 'Saida' and n.schema_str = 'resNFe' and n.data between par.dataini and par.datafin
and ((ifnull(n.multilojas_id,-1) = par.id) or (ifnull(n.cnpj_loja,'xxx') = par.cnpj))
and not exists (select 1 from xml_nfedistribuicao where chnfe = n.chnfe and schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')
and ((par.flg_status = 'Z') or (ifnull(c.flg_status,'A') = par.flg_status))
group by n.nsu, n.data, n.descricao, n.chnfe, n.valor_nf, x.chave_nfe, x.autonum, n.MULTILOJAS_ID, n.cnpj_loja, n.cnpj, c.flg_status
order by 1 desc)")};

// PEDIDO_COMPRA has a row per item, so the order's value is a sum over its rows: 2 x 10.00 and 3 x
// 5.00 give 35.00. :p3 chooses the date the period applies to, 'F' for data_grv and 'T' for
// data_prev_entrega. Without a key in :p4 the list holds the orders linked to no invoice; with
// one, those linked to that invoice. A null in :p3 or :p4 matches neither branch and gives no
// rows. Orders whose supplier is not registered drop out through the inner join.
const SqlPar SqlPedidos{
    .nome = "pedidos",
    .sqlServer = QStringLiteral(R"(declare @dataini datetime = :p1;
declare @datafin datetime = :p2;
declare @chkprevisao varchar(1) = :p3;
declare @chave varchar(44) = :p4;
select num_ped, f.cod_forn, f.cpf as cnpj, nome, data_grv, sum(vlr_custo_prd * qtde_ped) as vlr_pedido
from PEDIDO_COMPRA as pc inner join fornecedor f on pc.cod_forn = f.cod_forn
where ((@chkprevisao = 'F' and data_grv between @dataini and @datafin)
or (@chkprevisao = 'T' and data_prev_entrega between @dataini and @datafin))
and
(
(@chave = '' and not exists (select 1 from pedido_compra_vinc_nfe t where t.num_ped = pc.num_ped))
or
(@chave <> '' and num_ped in (select num_ped from pedido_compra_vinc_nfe t where t.chave_nfe = @chave))
)
group by num_ped, f.cod_forn, f.cpf, nome, data_grv
order by num_ped)"),
    .sqlite = QStringLiteral(R"(with par(dataini, datafin, chkprevisao, chave) as (select :p1, :p2, :p3, :p4)
select pc.num_ped, f.cod_forn, f.cpf as cnpj, f.nome, pc.data_grv, sum(pc.vlr_custo_prd * pc.qtde_ped) as vlr_pedido
from PEDIDO_COMPRA as pc inner join fornecedor f on pc.cod_forn = f.cod_forn cross join par
where ((par.chkprevisao = 'F' and pc.data_grv between par.dataini and par.datafin)
or (par.chkprevisao = 'T' and pc.data_prev_entrega between par.dataini and par.datafin))
and
(
(par.chave = '' and not exists (select 1 from pedido_compra_vinc_nfe t where t.num_ped = pc.num_ped))
or
(par.chave <> '' and pc.num_ped in (select t.num_ped from pedido_compra_vinc_nfe t where t.chave_nfe = par.chave))
)
group by pc.num_ped, f.cod_forn, f.cpf, f.nome, pc.data_grv
order by pc.num_ped)")};

// The items behind one line of SqlPedidos, from the same table. All rows share the num_ped asked
// for, so sorting by it sets no order among the items; the SQLite text adds id for that. vlr_total
// is the same product SqlPedidos sums, and is null when the quantity or the cost is null.
const SqlPar SqlPedidosItens{
    .nome = "pedidos_itens",
    .sqlServer = QStringLiteral(R"(declare @num_ped integer = :p1;
select num_ped, cod_prod, descricao, qtde_ped, vlr_custo_prd, flg_unidade,
(vlr_custo_prd * qtde_ped) as vlr_total
from PEDIDO_COMPRA
where num_ped = @num_ped
order by num_ped)"),
    .sqlite = QStringLiteral(R"(select num_ped, cod_prod, descricao, qtde_ped, vlr_custo_prd, flg_unidade,
(vlr_custo_prd * qtde_ped) as vlr_total
from PEDIDO_COMPRA
where num_ped = :p1
order by num_ped, id)")};

// Returns the columns as SqlCriaNfeConferenciaCega creates them, so a column added there arrives
// here without a change. That table's unique key allows one row per invoice and item number. No
// order is asked for, so a reader that needs the items in sequence has to sort by NUM_ITEM.
const SqlPar SqlItensConf{.nome = "itens_conf",
                          .sqlServer = QStringLiteral(R"(declare @chave_nfe varchar(44) = :p1;
select *
from NFE_CONFERENCIA_CEGA
where chave_nfe = @chave_nfe)"),
                          .sqlite = QStringLiteral(R"(select *
from NFE_CONFERENCIA_CEGA
where chave_nfe = :p1)")};

// Posted entries of one store whose invoice has a cancellation event (the ERP's lists leave such keys out,
// so the entry would otherwise vanish from sight). The earliest event decides its date.
const SqlPar SqlEntradasCanceladas{.nome = "entradas_canceladas",
                                   .sqlServer = QStringLiteral(R"(select
e.COD_ENTRADA, e.DATA_ENTRADA, e.DATA_LANCAMENTO, e.COD_FORN, f.RAZAO_SOCIAL, e.VLR_TOTAL, e.CHAVE_NFE,
c.data_evento,
case when isnull(e.DATA_LANCAMENTO, e.DATA_ENTRADA) <= c.data_evento then 'T' else 'F' end as flg_antes_evento
from %1 e
inner join (select chnfe, min(data) as data_evento from xml_nfedistribuicao where schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento' group by chnfe) c
on e.CHAVE_NFE Collate Latin1_General_CI_AI = c.chnfe Collate Latin1_General_CI_AI
left join %2 f on f.COD_FORN = e.COD_FORN
order by c.data_evento desc, e.COD_ENTRADA desc)"),
                                   .sqlite = QStringLiteral(R"(select
e.COD_ENTRADA, e.DATA_ENTRADA, e.DATA_LANCAMENTO, e.COD_FORN, f.RAZAO_SOCIAL, e.VLR_TOTAL, e.CHAVE_NFE,
c.data_evento,
case when ifnull(e.DATA_LANCAMENTO, e.DATA_ENTRADA) <= c.data_evento then 'T' else 'F' end as flg_antes_evento
from %1 e
inner join (select chnfe, min(data) as data_evento from xml_nfedistribuicao where schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento' group by chnfe) c
on e.CHAVE_NFE = c.chnfe COLLATE NOCASE
left join %2 f on f.COD_FORN = e.COD_FORN
order by c.data_evento desc, e.COD_ENTRADA desc)")};

// ---------------------------------------------------------------- data module

const SqlPar SqlDataDiaPrimeiro{
    .nome = "data_dia_primeiro", .sqlServer = QStringLiteral("SET DATEFORMAT DMY"), .sqlite = QString()};

// Here %1 is the database that holds the store list. SQL Server reaches it by a three-part name,
// SQLite by a schema name, which for another file means it must be attached first. The name goes
// in without quotes or brackets, so it has to be a plain identifier. A store needs both flags at
// 'T'; a null in either leaves it out.
const SqlPar SqlLojas{
    .nome = "lojas",
    .sqlServer = QStringLiteral(
        "SELECT ID AS CODIGO, CNPJ, NOME AS NOME_REDUZIDO, INSTANCIA AS IP_BANCO, FLG_EMPRESA_REAL, "
        "NOME_BANCO, CHK_PRINCIPAL FROM %1.dbo.LOJA WHERE FLG_EMPRESA_REAL = 'T' and FLG_ATIVO = 'T' "),
    .sqlite = QStringLiteral(
        "SELECT ID AS CODIGO, CNPJ, NOME AS NOME_REDUZIDO, INSTANCIA AS IP_BANCO, FLG_EMPRESA_REAL, "
        "NOME_BANCO, CHK_PRINCIPAL FROM %1.LOJA WHERE FLG_EMPRESA_REAL = 'T' and FLG_ATIVO = 'T' ")};

// Finds the stock a product belongs to, and whether it may be changed, in three steps: the
// product's own exception, then its department and sub-department, then 1 and 'T'. Configurations
// that point to an inactive stock type are passed over. With no exception and a department set to
// active type 3, the answer is 3; were type 3 inactive, it would be 1. Each column falls back by
// itself, so an exception with a null CHK_ALTERA still gives its stock but takes the flag from the
// department. An unknown product gives no row at all, not the defaults.
const SqlPar SqlRetornaIdEstoque{
    .nome = "retorna_id_estoque",
    .sqlServer = QStringLiteral(
        " SELECT   COALESCE  ((SELECT top 1 e.COD_TIPO_ESTOQUE FROM EST_CFG_PRODUTO_EXECAO e INNER JOIN "
        "EST_TIPO t  on e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE e.COD_PROD=p.COD_PROD and "
        "t.chk_ativo='T' ),   (SELECT top 1 e.COD_TIPO_ESTOQUE FROM EST_CFG_DEPARTAMENTO e INNER JOIN "
        "EST_TIPO t  on e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE  t.chk_ativo='T' and e.COD_DEPART "
        "=P.COD_DEPART AND COD_SUB_DEPART=P.COD_SUBDEPART),1) AS COD_ESTOQUE ,  COALESCE  ((SELECT top 1 "
        "e.CHK_ALTERA FROM EST_CFG_PRODUTO_EXECAO e INNER JOIN EST_TIPO t  on "
        "e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE t.chk_ativo='T' and e.COD_PROD=p.COD_PROD ),   (SELECT "
        "top 1 e.CHK_ALTERA FROM EST_CFG_DEPARTAMENTO e INNER JOIN EST_TIPO t  on "
        "e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE t.chk_ativo='T' and e.COD_DEPART =P.COD_DEPART AND "
        "COD_SUB_DEPART=P.COD_SUBDEPART),'T') AS CHK_ALTERA   FROM PRODUTO P where P.COD_PROD=%1 "),
    .sqlite = QStringLiteral(
        "SELECT COALESCE((SELECT e.COD_TIPO_ESTOQUE FROM EST_CFG_PRODUTO_EXECAO e INNER JOIN EST_TIPO t on "
        "e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE e.COD_PROD=P.COD_PROD and t.chk_ativo='T' LIMIT 1), "
        "(SELECT e.COD_TIPO_ESTOQUE FROM EST_CFG_DEPARTAMENTO e INNER JOIN EST_TIPO t on "
        "e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE t.chk_ativo='T' and e.COD_DEPART=P.COD_DEPART AND "
        "e.COD_SUB_DEPART=P.COD_SUBDEPART LIMIT 1), 1) AS COD_ESTOQUE, COALESCE((SELECT e.CHK_ALTERA FROM "
        "EST_CFG_PRODUTO_EXECAO e INNER JOIN EST_TIPO t on e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE "
        "t.chk_ativo='T' and e.COD_PROD=P.COD_PROD LIMIT 1), (SELECT e.CHK_ALTERA FROM EST_CFG_DEPARTAMENTO "
        "e INNER JOIN EST_TIPO t on e.COD_TIPO_ESTOQUE=t.COD_TIPO_ESTOQUE WHERE t.chk_ativo='T' and "
        "e.COD_DEPART=P.COD_DEPART AND e.COD_SUB_DEPART=P.COD_SUBDEPART LIMIT 1), 'T') AS CHK_ALTERA FROM "
        "PRODUTO P where P.COD_PROD=%1")};

// Copies supplier %3 from database %2 into database %1, inserting or updating it. On SQL Server
// the ON clause pairs the suppliers of both databases, so both WHEN branches repeat the code;
// without it the whole table would be copied. COD_LOJA is written only on insert: an existing
// supplier keeps the target's own. A supplier missing from the source changes nothing. SQLite
// needs a unique key on COD_FORN for ON CONFLICT, and the SELECT's WHERE also keeps its parser
// from reading ON as a join condition. A new column has to go into the insert, value and update
// lists of both texts.
const SqlPar SqlMergeForn{
    .nome = "merge_forn",
    .sqlServer = QStringLiteral(
        "MERGE %1.dbo.FORNECEDOR AS T USING %2.dbo.FORNECEDOR AS S ON (T.COD_FORN = S.COD_FORN) WHEN NOT "
        "MATCHED AND S.COD_FORN = %3 THEN INSERT(COD_FORN, RAZAO_SOCIAL, NOME, UF, CPF, INSCRICAO_ESTADUAL, "
        "ENDERECO, NUMERO, BAIRRO, CIDADE, CEP, TELEFONE, COD_UF, COD_CIDADE, FLG_TIPO_PESSOA, COD_LOJA) "
        "VALUES ( S.COD_FORN, S.RAZAO_SOCIAL, S.NOME, S.UF, S.CPF, S.INSCRICAO_ESTADUAL, S.ENDERECO, "
        "S.NUMERO, S.BAIRRO, S.CIDADE, S.CEP, S.TELEFONE, S.COD_UF, S.COD_CIDADE, S.FLG_TIPO_PESSOA, "
        "S.COD_LOJA) WHEN MATCHED AND S.COD_FORN = %3 THEN UPDATE SET T.COD_FORN = S.COD_FORN, "
        "T.RAZAO_SOCIAL = S.RAZAO_SOCIAL, T.NOME = S.NOME, T.UF = S.UF, T.CPF = S.CPF, T.INSCRICAO_ESTADUAL "
        "= S.INSCRICAO_ESTADUAL, T.ENDERECO = S.ENDERECO, T.NUMERO = S.NUMERO, T.BAIRRO = S.BAIRRO, T.CIDADE "
        "= S.CIDADE, T.CEP = S.CEP, T.TELEFONE = S.TELEFONE, T.COD_UF = S.COD_UF, T.COD_CIDADE = "
        "S.COD_CIDADE, T.FLG_TIPO_PESSOA = S.FLG_TIPO_PESSOA, T.COD_LOJA = T.COD_LOJA;"),
    .sqlite = QStringLiteral(
        "INSERT INTO %1.FORNECEDOR (COD_FORN, RAZAO_SOCIAL, NOME, UF, CPF, INSCRICAO_ESTADUAL, ENDERECO, "
        "NUMERO, BAIRRO, CIDADE, CEP, TELEFONE, COD_UF, COD_CIDADE, FLG_TIPO_PESSOA, COD_LOJA) SELECT "
        "S.COD_FORN, S.RAZAO_SOCIAL, S.NOME, S.UF, S.CPF, S.INSCRICAO_ESTADUAL, S.ENDERECO, S.NUMERO, "
        "S.BAIRRO, S.CIDADE, S.CEP, S.TELEFONE, S.COD_UF, S.COD_CIDADE, S.FLG_TIPO_PESSOA, S.COD_LOJA FROM "
        "%2.FORNECEDOR AS S WHERE S.COD_FORN = %3 ON CONFLICT(COD_FORN) DO UPDATE SET RAZAO_SOCIAL = "
        "excluded.RAZAO_SOCIAL, NOME = excluded.NOME, UF = excluded.UF, CPF = excluded.CPF, "
        "INSCRICAO_ESTADUAL = excluded.INSCRICAO_ESTADUAL, ENDERECO = excluded.ENDERECO, NUMERO = "
        "excluded.NUMERO, BAIRRO = excluded.BAIRRO, CIDADE = excluded.CIDADE, CEP = excluded.CEP, TELEFONE = "
        "excluded.TELEFONE, COD_UF = excluded.COD_UF, COD_CIDADE = excluded.COD_CIDADE, FLG_TIPO_PESSOA = "
        "excluded.FLG_TIPO_PESSOA")};

// Rewrites four totals of an entry from its items, so it has to run after the items are written.
// Null item values count as 0: 18.00, null and 7.00 give 25.00. An entry without items gets null
// totals rather than 0, because SUM over no rows is null. The header's names differ from the
// items': VLR_BASE_SUB sums VLR_BASE_ICMS_SUB, and VLR_ICMS_ST sums VLR_ICMS_SUB. SQLite has no
// variables, so the entry code %1 is repeated in each subquery.
const SqlPar SqlRecalculaICMSNota{
    .nome = "recalcula_icms_nota",
    .sqlServer = QStringLiteral(
        "DECLARE @COD_ENTRADA integer = %1;UPDATE ENTRADA_ESTOQUE SET VLR_BASE_ICMS  = (SELECT "
        "SUM(isnull(VLR_BASE_ICMS,0)) FROM ITEMS_ENTRADA WHERE COD_ENTRADA = @COD_ENTRADA), VLR_BASE_SUB   = "
        "(SELECT SUM(isnull(VLR_BASE_ICMS_SUB,0)) FROM ITEMS_ENTRADA WHERE COD_ENTRADA = @COD_ENTRADA), "
        "VLR_ICMS       = (SELECT SUM(isnull(VLR_ICMS,0)) FROM ITEMS_ENTRADA WHERE COD_ENTRADA = "
        "@COD_ENTRADA), VLR_ICMS_ST    = (SELECT SUM(isnull(VLR_ICMS_SUB,0)) FROM ITEMS_ENTRADA WHERE "
        "COD_ENTRADA = @COD_ENTRADA) WHERE COD_ENTRADA = @COD_ENTRADA "),
    .sqlite = QStringLiteral(
        "UPDATE ENTRADA_ESTOQUE SET VLR_BASE_ICMS = (SELECT SUM(ifnull(VLR_BASE_ICMS,0)) FROM ITEMS_ENTRADA "
        "WHERE COD_ENTRADA = %1), VLR_BASE_SUB = (SELECT SUM(ifnull(VLR_BASE_ICMS_SUB,0)) FROM ITEMS_ENTRADA "
        "WHERE COD_ENTRADA = %1), VLR_ICMS = (SELECT SUM(ifnull(VLR_ICMS,0)) FROM ITEMS_ENTRADA WHERE "
        "COD_ENTRADA = %1), VLR_ICMS_ST = (SELECT SUM(ifnull(VLR_ICMS_SUB,0)) FROM ITEMS_ENTRADA WHERE "
        "COD_ENTRADA = %1) WHERE COD_ENTRADA = %1")};

// Here %1 is the store's database and %2 the whole list of keys, with its parentheses and each key
// quoted. Do not run it with no keys: SQL Server rejects an empty list. Its text already puts
// brackets around the name, so %1 must come without them.
const SqlPar SqlEntradasPorChave{
    .nome = "entradas_por_chave",
    .sqlServer = QStringLiteral(
        "select chave_nfe, cod_entrada, data_entrada, cod_forn from [%1].[dbo].[entrada_estoque] where "
        "chave_nfe in %2"),
    .sqlite =
        QStringLiteral("select chave_nfe, cod_entrada, data_entrada, cod_forn from %1.entrada_estoque where "
                       "chave_nfe in %2")};

// Reads the highest entry code so that the caller can take the next. The hints keep SQL Server's
// locks until the transaction ends; without them two programs could both read 100 and both take
// 101. The read and the insert must therefore share one transaction. SQLite has no such hints, so
// there the transaction must already hold the write lock when this runs. An empty table gives
// null.
const SqlPar SqlReservaCodigoEntrada{
    .nome = "reserva_codigo_entrada",
    .sqlServer =
        QStringLiteral("select max(COD_ENTRADA) as NumNota from [entrada_estoque] WITH (UPDLOCK, HOLDLOCK)"),
    .sqlite = QStringLiteral("select max(COD_ENTRADA) as NumNota from entrada_estoque")};

// ---------------------------------------------------------------- schema upkeep

const SqlPar SqlExisteColuna{
    .nome = "existe_coluna",
    .sqlServer = QStringLiteral(
        "SELECT COLUNAS.NAME AS COLUNA FROM SYSOBJECTS AS TABELAS, SYSCOLUMNS AS COLUNAS WHERE TABELAS.ID = "
        "COLUNAS.ID AND COLUNAS.name = %1 AND TABELAS.NAME = %2"),
    .sqlite = QStringLiteral("SELECT name FROM pragma_table_info(%2) WHERE name = %1 COLLATE NOCASE")};

// Here %1 is a quoted literal, not a bare name; quotado in the schema upkeep makes it. SQL
// Server's text looks at objects of every type, since a new table cannot take a name already used
// in its schema. SQLite compares text by case but not table names, hence NOCASE, and sqlite_master
// covers the main database, not attached ones.
const SqlPar SqlExisteTabela{
    .nome = "existe_tabela",
    .sqlServer =
        QStringLiteral("SELECT TABELAS.NAME AS TABELA FROM SYSOBJECTS AS TABELAS WHERE TABELAS.NAME = %1"),
    .sqlite = QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = %1 COLLATE NOCASE")};

// ColunasProdEntNfe still creates the column with 50 characters, so a new table gets its 60 from
// this step. It has no guard: each run sets the same width again.
const SqlPar SqlAlargaCodFabricante{
    .nome = "alarga_cod_fabricante",
    .sqlServer = QStringLiteral("ALTER TABLE PROD_ENT_NFE ALTER COLUMN COD_FABRICANTE VARCHAR(60) "),
    .sqlite = QString()};

// Acts when CPF is not a text column or is narrower than 18; varchar(max) reports -1 and is left
// alone. The column's type and the index are noted first, because the ALTER erases the one and the
// index has to be dropped before it. A numeric column had lost its leading zeros, so the digits
// are padded to 11 for a person ('F') and 14 otherwise: a person's 1234567890 becomes 01234567890.
// EXEC delays compiling the UPDATE until the column is text. The index comes back last, once the
// values are final.
const SqlPar SqlAlargaCnpjFornecedor{.nome = "alarga_cnpj_fornecedor",
                                     .sqlServer = QStringLiteral(R"(
IF EXISTS (SELECT 1 FROM INFORMATION_SCHEMA.COLUMNS
            WHERE TABLE_NAME = 'FORNECEDOR' AND COLUMN_NAME = 'CPF'
              AND (DATA_TYPE NOT IN ('varchar', 'nvarchar', 'char', 'nchar')
                   OR CHARACTER_MAXIMUM_LENGTH BETWEEN 1 AND 17))
BEGIN
  DECLARE @numerico bit = CASE WHEN EXISTS (SELECT 1 FROM INFORMATION_SCHEMA.COLUMNS
                                             WHERE TABLE_NAME = 'FORNECEDOR' AND COLUMN_NAME = 'CPF'
                                               AND DATA_TYPE NOT IN ('varchar', 'nvarchar', 'char', 'nchar'))
                               THEN 1 ELSE 0 END;
  DECLARE @indice bit = CASE WHEN EXISTS (SELECT 1 FROM sys.indexes
                                           WHERE name = 'IX_FORNECEDOR_CPF' AND object_id = OBJECT_ID('FORNECEDOR'))
                             THEN 1 ELSE 0 END;
  IF @indice = 1 DROP INDEX IX_FORNECEDOR_CPF ON FORNECEDOR;
  EXEC('ALTER TABLE FORNECEDOR ALTER COLUMN CPF VARCHAR(20) NULL');
  IF @numerico = 1
    EXEC('UPDATE FORNECEDOR SET CPF = RIGHT(REPLICATE(''0'', 14) + CPF, CASE WHEN FLG_TIPO_PESSOA = ''F'' THEN 11 ELSE 14 END) WHERE CPF IS NOT NULL');
  IF @indice = 1 EXEC('CREATE INDEX IX_FORNECEDOR_CPF ON FORNECEDOR (CPF)');
END)"),
                                     .sqlite = QString()};

// ---------------------------------------------------------------- our own tables

namespace {

// Starts with a blank because it is joined straight onto a closing parenthesis. It must stay above
// the pairs that call tabelaGuardada: constants in a source file are built in order of definition,
// and those calls read this one while the program starts.
const QString OpcoesIndice = QStringLiteral(
    " WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, "
    "ALLOW_PAGE_LOCKS = ON) ON [PRIMARY]");

// The ERP's guarded creation: the table with its clustered key on ID and one unique constraint.
QString tabelaGuardada(const QString& nome, const QString& colunas, const QString& pk, const QString& uk,
                       const QString& colunasUk) {
    // Each arg acts on its own fragment, so a percent sign within colunas is never taken for a
    // marker. The pieces bring their own commas, so colunas must not end in one, and it has to
    // define [ID], which the primary key names. When OBJECT_ID finds the table the batch does
    // nothing: a column added to the list later does not reach databases that already have it, and
    // needs its own ALTER step.
    return QStringLiteral("IF OBJECT_ID('[%1]') IS NULL BEGIN CREATE TABLE [dbo].[%1](").arg(nome) + colunas +
           QStringLiteral(", CONSTRAINT [%1] PRIMARY KEY CLUSTERED ([ID] ASC)").arg(pk) + OpcoesIndice +
           QStringLiteral(", CONSTRAINT [%1] UNIQUE NONCLUSTERED (%2)").arg(uk, colunasUk) + OpcoesIndice +
           QStringLiteral(") ON [PRIMARY] END");
}

} // namespace

// One row of accounting values per entry item, held by the unique constraint. SQLite cannot add a
// foreign key to an existing table, so its text carries the key from the start; on SQL Server
// SqlChaveItemsEntradaContabil adds it afterwards. Both key columns allow null, and a row with a
// null in either is not checked against ITEMS_ENTRADA. The two column lists must stay the same.
const SqlPar SqlCriaItemsEntradaContabil{
    .nome = "cria_items_entrada_contabil",
    .sqlServer = tabelaGuardada(
        QStringLiteral("ITEMS_ENTRADA_CONTABIL"),
        QStringLiteral("[ID] [int] IDENTITY(1,1) NOT NULL, [COD_ENTRADA] [int] NULL, "
                       "[COD_ITEM_ENTRADA] [int] NULL, [VLR_CONTABIL] [float] NULL, "
                       "[VLR_BASE_ICMS] [float] NULL, [VLR_ISENTO] [float] NULL, [VLR_OUTROS] [float] "
                       "NULL, [VLR_IPI] [float] NULL, [VLR_ICMSST] [float] NULL, "
                       "[VLR_ICMS_SUBSTITUIDO] [float] NULL"),
        QStringLiteral("PK_ITEMS_ENTRADA_CONTABIL"), QStringLiteral("IX_ITEMS_ENTRADA_CONTABIL"),
        QStringLiteral("[COD_ENTRADA] ASC, [COD_ITEM_ENTRADA] ASC")),
    .sqlite = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS ITEMS_ENTRADA_CONTABIL (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
        "COD_ENTRADA INT NULL, COD_ITEM_ENTRADA INT NULL, VLR_CONTABIL FLOAT NULL, VLR_BASE_ICMS FLOAT "
        "NULL, VLR_ISENTO FLOAT NULL, VLR_OUTROS FLOAT NULL, VLR_IPI FLOAT NULL, VLR_ICMSST FLOAT NULL, "
        "VLR_ICMS_SUBSTITUIDO FLOAT NULL, CONSTRAINT IX_ITEMS_ENTRADA_CONTABIL UNIQUE (COD_ENTRADA, "
        "COD_ITEM_ENTRADA), CONSTRAINT FK_ITEMS_ENTRADA_CONTABIL_ITEMS_ENTRADA FOREIGN KEY "
        "(COD_ITEM_ENTRADA, COD_ENTRADA) REFERENCES ITEMS_ENTRADA (COD_ITEM_ENTRADA, COD_ENTRADA) ON "
        "UPDATE CASCADE ON DELETE CASCADE)")};

// Runs after the table exists, and only adds the key when no constraint has its name. WITH CHECK
// tests the rows already there, so a single row without its item makes the statement fail. The
// cascades then keep both tables in step: deleting an item deletes its accounting row, and a
// changed item code is carried over.
const SqlPar SqlChaveItemsEntradaContabil{
    .nome = "chave_items_entrada_contabil",
    .sqlServer = QStringLiteral(
        "IF NOT EXISTS (SELECT 1 FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_NAME = "
        "'FK_ITEMS_ENTRADA_CONTABIL_ITEMS_ENTRADA') BEGIN ALTER TABLE [dbo].[ITEMS_ENTRADA_CONTABIL] WITH "
        "CHECK "
        "ADD "
        "CONSTRAINT [FK_ITEMS_ENTRADA_CONTABIL_ITEMS_ENTRADA] FOREIGN KEY([COD_ITEM_ENTRADA], [COD_ENTRADA]) "
        "REFERENCES "
        "[dbo].[ITEMS_ENTRADA] ([COD_ITEM_ENTRADA], [COD_ENTRADA]) ON UPDATE CASCADE ON DELETE CASCADE END"),
    .sqlite = QString()};

const SqlPar SqlExisteChaveItemsEntradaContabil{
    .nome = "existe_chave_items_entrada_contabil",
    .sqlServer = QStringLiteral("SELECT 1 FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_NAME = "
                                "'FK_ITEMS_ENTRADA_CONTABIL_ITEMS_ENTRADA'"),
    .sqlite = QStringLiteral("SELECT 1 FROM pragma_foreign_key_list('ITEMS_ENTRADA_CONTABIL')")};

// Links orders and invoices many to many: an order may have several invoices and an invoice
// several orders, but the same pair is stored once. Neither column allows null, so the unique
// constraint holds for every row. Its index begins with NUM_PED, which suits the search for
// unlinked orders in SqlPedidos.
const SqlPar SqlCriaPedidoCompraVincNfe{
    .nome = "cria_pedido_compra_vinc_nfe",
    .sqlServer = tabelaGuardada(
        QStringLiteral("PEDIDO_COMPRA_VINC_NFE"),
        QStringLiteral("[ID] [int] IDENTITY(1,1) NOT NULL, [NUM_PED] [int] NOT NULL, [CHAVE_NFE] "
                       "[varchar](44) NOT NULL"),
        QStringLiteral("PK_PEDIDO_COMPRA_VINC_NFE"), QStringLiteral("UK_PEDIDO_COMPRA_VINC_NFE"),
        QStringLiteral("[NUM_PED] ASC, [CHAVE_NFE] ASC")),
    .sqlite = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS PEDIDO_COMPRA_VINC_NFE (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
        "NUM_PED INT NOT NULL, CHAVE_NFE VARCHAR(44) NOT NULL, CONSTRAINT UK_PEDIDO_COMPRA_VINC_NFE "
        "UNIQUE (NUM_PED, CHAVE_NFE))")};

// The blind count, a row per invoice item, with the XML's quantity beside the counted one. The
// status sits on every row although it describes the invoice, so code that changes it should
// update all the invoice's items together; otherwise SqlNotasConf lists the invoice once per
// status. The unique index begins with CHAVE_NFE and so also serves the lookup by key in
// SqlItensConf.
const SqlPar SqlCriaNfeConferenciaCega{
    .nome = "cria_nfe_conferencia_cega",
    .sqlServer = tabelaGuardada(
        QStringLiteral("NFE_CONFERENCIA_CEGA"),
        QStringLiteral("[ID] [int] IDENTITY(1,1) NOT NULL, [DATA_CONF] [datetime] NOT NULL, "
                       "[CHAVE_NFE] [varchar](44) NOT NULL, [NUM_ITEM] [int] NOT NULL, "
                       "[COD_PROD_XML] [varchar](60) NULL, [COD_BARRAS_XML] [varchar](50) NULL, "
                       "[DESCRICAO_XML] [varchar](100) NULL, [UN_XML] [varchar](10) NULL, [QTDE_XML] "
                       "[float] NULL, [QTDE_CONFERIDA] [float] NULL, [FLG_STATUS] [varchar](1) NULL, "
                       "[COD_FUNC] [int] NULL"),
        QStringLiteral("PK_NFE_CONFERENCIA_CEGA"), QStringLiteral("UK_NFE_CONFERENCIA_CEGA"),
        QStringLiteral("[CHAVE_NFE] ASC, [NUM_ITEM] ASC")),
    .sqlite = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS NFE_CONFERENCIA_CEGA (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
        "DATA_CONF DATETIME NOT NULL, CHAVE_NFE VARCHAR(44) NOT NULL, NUM_ITEM INT NOT NULL, "
        "COD_PROD_XML VARCHAR(60) NULL, COD_BARRAS_XML VARCHAR(50) NULL, DESCRICAO_XML VARCHAR(100) "
        "NULL, UN_XML VARCHAR(10) NULL, QTDE_XML FLOAT NULL, QTDE_CONFERIDA FLOAT NULL, FLG_STATUS "
        "VARCHAR(1) NULL, COD_FUNC INT NULL, CONSTRAINT UK_NFE_CONFERENCIA_CEGA UNIQUE (CHAVE_NFE, "
        "NUM_ITEM))")};

// ---------------------------------------------------------------- registry

const std::vector<const SqlPar*>& ParesSql() {
    // A pair is not registered by being defined: each new one has to be added here by hand. The
    // list is built on the first call and holds addresses, not copies. For SqlImportarXML it has
    // only the pair, so code walking the list does not meet insereSqlite.
    static const std::vector<const SqlPar*> todos = {
        &SqlNotas,
        &SqlCountForn,
        &SqlImportarXML.par,
        &SqlExportarXML,
        &SqlXmlText,
        &SqlNotasVinc,
        &SqlNotasConf,
        &SqlPedidos,
        &SqlPedidosItens,
        &SqlItensConf,
        &SqlEntradasCanceladas,
        &SqlDataDiaPrimeiro,
        &SqlLojas,
        &SqlRetornaIdEstoque,
        &SqlMergeForn,
        &SqlRecalculaICMSNota,
        &SqlEntradasPorChave,
        &SqlReservaCodigoEntrada,
        &SqlExisteColuna,
        &SqlExisteTabela,
        &SqlCriaItemsEntradaContabil,
        &SqlChaveItemsEntradaContabil,
        &SqlExisteChaveItemsEntradaContabil,
        &SqlCriaPedidoCompraVincNfe,
        &SqlCriaNfeConferenciaCega,
        &SqlAlargaCodFabricante,
        &SqlAlargaCnpjFornecedor,
    };
    return todos;
}

// Binds nothing and fills no markers, so it suits only pairs whose text is complete, such as the
// schema changes. Errors from the database pass to the caller, which decides whether the step may
// fail.
int ExecutaPar(Database& db, const SqlPar& par) {
    const QString& sql = db.dialect().escolhe(par);
    // With no text for this database the call returns 0 without reaching it, so callers need not
    // ask which database they are on.
    return sql.isEmpty() ? 0 : db.executa(sql);
}

} // namespace tarvix::data
