#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tarvix::data {

class Database;

// Statuses of a listed invoice.
inline const QString StatusDisponivel = QStringLiteral("Disponível");
inline const QString StatusAguardando = QStringLiteral("Aguardando");
inline const QString StatusIndisponivel = QStringLiteral("Indisponível");

// A listed invoice's status as a value, taken once from the list's text (compared without case).
enum class SituacaoXml { Disponivel, Aguardando, Indisponivel };
SituacaoXml ClassificaSituacao(const QString& xml_status);

// A row of the document list (qrNotas) with its calculated fields (TDMDados::qrNotasCalcFields).
// Zero stands for null in the integer fields (autonum, multilojas_id, cod_entrada, cod_forn).
struct TNotaLista {
    qint64 nsu = 0;
    QDateTime xml_data;
    QString xml_nome;
    qint64 autonum = 0;
    QString xml_numero;
    double xml_valor = 0;
    QString chnfe;
    int multilojas_id = 0;
    QString cnpj_loja;
    QString xml_status;                               // the status as the list shows it
    SituacaoXml situacao = SituacaoXml::Indisponivel; // xml_status as a value
    // calculated
    int cod_entrada = 0;
    QDateTime data_entrada;
    int cod_forn = 0;
    QString loja_cnpj;
    QString loja_nome;
};

// qrCountForn: the period's top issuers.
struct TContagemForn {
    QString cnpj;
    QString xml_nome;
    int contagem = 0;
    double total_valor = 0;
};

// qrExportarXML.
struct TDocumentoXml {
    QString documento_xml;
    QString chave_nfe;
};

// qrNotasItens: one item of a stored document.
struct TItemNotaXml {
    QString CHAVE_NFE;
    int NUM_ITEM = 0;
    QString COD_PROD;
    QString UN;
    double QTDE = 0;
    double VLR_PRECO = 0; // the item's vProd
    QString CODIGO_BARRAS;
    QString DESCRICAO;
};

// qrPedidos.
struct TPedidoLista {
    int num_ped = 0;
    int cod_forn = 0;
    QString cnpj;
    QString nome;
    QDateTime data_grv;
    double vlr_pedido = 0;
};

// qrPedidosItens.
struct TPedidoItem {
    int num_ped = 0;
    int cod_prod = 0;
    QString descricao;
    double qtde_ped = 0;
    double vlr_custo_prd = 0;
    QString flg_unidade;
    double vlr_total = 0;
};

// qrItensConf: a row of NFE_CONFERENCIA_CEGA.
struct TItemConferencia {
    int ID = 0;
    QDateTime DATA_CONF;
    QString CHAVE_NFE;
    int NUM_ITEM = 0;
    QString COD_PROD_XML;
    QString COD_BARRAS_XML;
    QString DESCRICAO_XML;
    QString UN_XML;
    double QTDE_XML = 0;
    std::optional<double> QTDE_CONFERIDA; // none until the item is counted
    QString FLG_STATUS;
    int COD_FUNC = 0;
};

// qrNotasVinc; qrNotasConf adds flg_status and avaliacao.
struct TNotaLoja {
    qint64 nsu = 0;
    QDateTime xml_data;
    QString xml_nome;
    qint64 autonum = 0;
    QString xml_numero;
    double xml_valor = 0;
    QString chnfe;
    int multilojas_id = 0;
    QString cnpj_loja;
    QString cnpj;
    QString flg_status; // qrNotasConf only; empty: no conference row
    QString avaliacao;  // qrNotasConf only; "dif" when a counted quantity differs
};

// A posted entry (ENTRADA_ESTOQUE) whose invoice key has a cancellation event in the NF-e database.
struct TEntradaCancelada {
    int COD_ENTRADA = 0;
    QDateTime DATA_ENTRADA;
    QDateTime DATA_LANCAMENTO; // invalid when the ERP left it empty
    int COD_FORN = 0;
    QString RAZAO_SOCIAL; // the supplier's, empty when the store does not know it
    double VLR_TOTAL = 0;
    QString CHAVE_NFE;
    QDateTime data_evento; // the first cancellation event
    // Posted on or before the event's day: the goods came in, then the invoice went away. Otherwise the
    // entry was made on an invoice already cancelled.
    bool antesDoEvento = true;
};

// The list queries. Values are always bound; a store database name is validated and quoted.
// On the NF-e database (ConexaoNFE):
std::vector<TNotaLista> qrNotas(Database& nfe, const QDateTime& p1, const QDateTime& p2);
std::vector<TContagemForn> qrCountForn(Database& nfe, const QDateTime& p1, const QDateTime& p2);
// Stores or replaces the XML of a key (one row per key; SQLite: update-or-insert in one transaction).
void qrImportarXML(Database& nfe, const QString& pChave, const QString& pXML);
std::optional<TDocumentoXml> qrExportarXML(Database& nfe, const QString& pChave);
// Every item of the stored document, read with our NF-e reader.
std::vector<TItemNotaXml> qrNotasItens(Database& nfe, const QString& p1);
// p3 store id, p4 store CNPJ, p5 store database, p6 "T" linked / "F" not linked.
std::vector<TNotaLoja> qrNotasVinc(Database& nfe, const QDateTime& p1, const QDateTime& p2, int p3,
                                   const QString& p4, const QString& p5, const QString& p6);
// p6: "Z" every invoice, otherwise the conference status to keep ("A" also takes invoices without rows).
std::vector<TNotaLoja> qrNotasConf(Database& nfe, const QDateTime& p1, const QDateTime& p2, int p3,
                                   const QString& p4, const QString& p5, const QString& p6);
// The posted entries of the store database `banco` whose key was cancelled, latest event first.
std::vector<TEntradaCancelada> qrEntradasCanceladas(Database& nfe, const QString& banco);
// On a store database (ConexaoAux):
// p3 "T" by expected delivery date, "F" by order date; p4 empty: orders linked to no invoice; a key: its
// orders.
std::vector<TPedidoLista> qrPedidos(Database& aux, const QDateTime& p1, const QDateTime& p2,
                                    const QString& p3, const QString& p4);
std::vector<TPedidoItem> qrPedidosItens(Database& aux, int p1);
std::vector<TItemConferencia> qrItensConf(Database& aux, const QString& p1);

} // namespace tarvix::data
