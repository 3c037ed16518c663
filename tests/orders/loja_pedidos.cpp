/*
 * Builds the store data that order and conference tests start from, writing rows straight into the
 * databases, and can put a simulated fiscal server in front of the same installation. guardaNota
 * generates an invoice and files its distribution record and its XML under one access key, and
 * that key is what tests hand to xml, modelo, conferencia and estados. Row dates are counted from
 * hoje, the day the program clock is also set to. FiscalSimulado keeps a reference to the store,
 * so the store has to outlive it.
 */
#include "loja_pedidos.h"

#include "common/funcoes.h"
#include "data/conexao_adm.h"
#include "demo/gerador_nfe.h"
#include "service/dm_rest.h"
#include "sim/simulador.h"

#include <QJsonObject>

namespace tarvix::teste {

LojaPedidos::LojaPedidos(const QDate& hoje_) : hoje(hoje_) {
    // The clock gets the same day the rows count from, so day differences don't depend on when the
    // tests run.
    dm->Relogio.fixa(QDateTime(hoje, QTime(12, 0)));
}

QString LojaPedidos::guardaNota(int numero, const std::vector<ItemNota>& itens, const QString& xPed,
                                int diasAntes) {
    demo::NotaNFe n;
    // At 09:00 an invoice with diasAntes 0 is still earlier than the noon clock.
    n.dhEmi = QDateTime(hoje.addDays(-diasAntes), QTime(9, 0));
    n.nNF = numero;
    // Derived from the number, so it differs between invoices: 41 gives 10000041, and eight digits
    // hold up to number 89999999.
    n.cNF = 10000000 + numero;
    n.emitente = demo::FornecedorExemplo();
    n.emitente.CNPJ = CnpjFornecedor;
    n.destinatario = {CnpjLoja,
                      QStringLiteral("LOJA TESTE LTDA"),
                      QString(),
                      QStringLiteral("110042490114"),
                      QStringLiteral("RUA A"),
                      QStringLiteral("1"),
                      QStringLiteral("CENTRO"),
                      QStringLiteral("3550308"),
                      QStringLiteral("SAO PAULO"),
                      QStringLiteral("SP"),
                      QStringLiteral("01001000"),
                      QStringLiteral("1133224455")};
    n.xPed = xPed;
    int i = 0;
    for (const ItemNota& t : itens) {
        demo::ItemNFe x;
        // The counter advances just for items without a code: an empty code, "000123" and another
        // empty one become F1, 000123 and F2.
        x.cProd = t.codigo.isEmpty() ? QStringLiteral("F%1").arg(++i) : t.codigo;
        x.cEAN = t.ean.isEmpty() ? QStringLiteral("SEM GTIN") : t.ean;
        x.xProd = QStringLiteral("PRODUTO ") + x.cProd;
        x.NCM = QStringLiteral("22021000");
        x.CFOP = QStringLiteral("5102");
        x.uCom = QStringLiteral("UN");
        x.qCom = t.quantidade;
        x.vUnCom = 10;
        x.pICMS = 18;
        n.itens.push_back(x);
    }
    const demo::NFeGerada g = demo::GeraNFe(n);
    data::Database& nfe = dm->ConexaoNFE;
    // m_nsu is incremented before use, so a store's first invoice gets 101 and later ones keep
    // rising. The key and total come from the generated document, which keeps this row in
    // agreement with the XML stored next.
    nfe.executa(QStringLiteral(R"(
        INSERT INTO xml_nfedistribuicao (nsu, data, descricao, chnfe, valor_nf, cnpj, cnpj_loja, multilojas_id,
                                         tipo_operacao, schema_str, flg_manifestacao)
        VALUES (?, ?, ?, ?, ?, ?, ?, 1, 'Saida', 'resNFe', 'T'))"),
                data::Valores{++m_nsu, n.dhEmi, n.emitente.xNome, g.chave, g.vNF, CnpjFornecedor, CnpjLoja});
    nfe.executa(QStringLiteral("INSERT INTO xml_documento (chave_nfe, documento_xml) VALUES (?, ?)"),
                data::Valores{g.chave, g.xml});
    return g.chave;
}

QString LojaPedidos::xml(const QString& chave) {
    return dm->ConexaoNFE
        .escalar(QStringLiteral("SELECT documento_xml FROM xml_documento WHERE chave_nfe = ?"), {chave})
        .toString();
}

// Goes through the stored text and CarregaTextXML, so a test gets what the parser makes of the XML
// and not the values guardaNota started from.
nfe::TNFe LojaPedidos::modelo(const QString& chave) {
    nfe::TNFe n;
    dm->CarregaTextXML(xml(chave), n);
    return n;
}

// The document number is stored as given, so a caller can plant punctuated ones; nome fills both
// name columns.
void LojaPedidos::fornecedor(int codigo, const QString& cpf, const QString& nome) {
    db().executa(
        QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, RAZAO_SOCIAL, NOME, CPF) VALUES (?, ?, ?, ?)"),
        data::Valores{codigo, nome, nome, cpf});
}

// One call writes one product row at a fixed cost of 2.5. With the default diasAntes it is
// recorded at midnight five days before hoje and expected three days after it.
void LojaPedidos::pedido(int numero, int fornecedor, int produto, double quantidade, int diasAntes) {
    db().executa(QStringLiteral(R"(
        INSERT INTO PEDIDO_COMPRA (NUM_PED, COD_FORN, COD_PROD, DESCRICAO, QTDE_PED, VLR_CUSTO_PRD, FLG_UNIDADE,
                                   DATA_GRV, DATA_PREV_ENTREGA)
        VALUES (?, ?, ?, ?, ?, 2.5, 'UN', ?, ?))"),
                 data::Valores{numero, fornecedor, produto, QStringLiteral("PRODUTO %1").arg(produto),
                               quantidade, hoje.addDays(-diasAntes).startOfDay(),
                               hoje.addDays(3).startOfDay()});
}

void LojaPedidos::vinculo(const QString& codigo, int produto, double fator, const QString& cnpj) {
    // A factor of -1 is stored as null, while 0 stays a real 0, so both cases can be planted.
    db().executa(
        QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, COD_INTERNO, CNPJ, VLR_FATOR_CONV_COMPRA) "
                       "VALUES (?, ?, ?, ?)"),
        data::Valores{codigo, produto, cnpj, fator < 0 ? QVariant() : QVariant(fator)});
}

void LojaPedidos::embalagem(int produto, const QString& barras) {
    // An update, so the product has to be registered beforehand; otherwise it matches no row and
    // changes nothing.
    db().executa(QStringLiteral("UPDATE PRODUTO SET BARRAS_EMBALAGEM = ? WHERE COD_PROD = ?"),
                 data::Valores{barras, produto});
}

void LojaPedidos::configuracao(const QString& coluna, bool ligada) {
    // SQL parameters can't stand for a column name, so coluna goes into the text itself and must
    // be a plain column name. There is no WHERE: the flag changes in all rows of the table.
    db().executa(QStringLiteral("UPDATE CONFIGURACAO SET %1 = ?").arg(coluna),
                 data::Valores{ligada ? QStringLiteral("T") : QStringLiteral("F")});
}

void LojaPedidos::conferencia(const QString& chave, int item, const QString& estado, double qtdeXml,
                              double contada, int funcionario, const QString& codigo) {
    // A count of 0 is stored as a real zero; a negative one becomes null, meaning not counted yet.
    // A funcionario of 0 likewise leaves the employee null.
    db().executa(
        QStringLiteral(R"(
        INSERT INTO NFE_CONFERENCIA_CEGA (DATA_CONF, CHAVE_NFE, NUM_ITEM, COD_PROD_XML, UN_XML, QTDE_XML,
                                          QTDE_CONFERIDA, FLG_STATUS, COD_FUNC)
        VALUES (?, ?, ?, ?, 'UN', ?, ?, ?, ?))"),
        data::Valores{hoje.startOfDay(), chave, item, codigo, qtdeXml,
                      contada < 0 ? QVariant(QMetaType(QMetaType::Double)) : QVariant(contada), estado,
                      funcionario > 0 ? QVariant(funcionario) : QVariant(QMetaType(QMetaType::Int))});
}

// Letters follow NUM_ITEM and not insertion order; a key without rows gives an empty string.
QString LojaPedidos::estados(const QString& chave) {
    QString r;
    data::Query q = db().consulta(
        QStringLiteral("SELECT FLG_STATUS FROM NFE_CONFERENCIA_CEGA WHERE CHAVE_NFE = ? ORDER BY NUM_ITEM"),
        {chave});
    while (q.next())
        r += q.texto(0);
    return r;
}

// ---------------------------------------------------------------- the fiscal server

FiscalSimulado::FiscalSimulado(LojaPedidos& loja) : m_loja(loja) {
    sim::ConfiguracaoSim c;
    c.pasta = loja.programa.caminho();
    c.documentos = 0;
    m_sim = std::make_unique<sim::Simulador>(c);
    // The simulator has to be running before its address is read for the service configuration
    // below.
    m_sim->inicia(0);
    service::TConfigServico cfg;
    cfg.UrlServico = m_sim->urlServico();
    // Set before the service object is built from Aplicacao, and equal to the recipient that
    // guardaNota writes in its invoices.
    loja.ctx.Aplicacao.CNPJ = CnpjLoja;
    m_rest = std::make_unique<service::TDMRest>(loja.ctx.Aplicacao, cfg);
    m_rest->InicializaServico();
    m_rest->BuscarConfiguracoesServidor();
}

FiscalSimulado::~FiscalSimulado() {
    // Members are destroyed after this body has run, so without the explicit reset the client
    // would still exist while its server stops.
    m_rest.reset();
    m_sim->para();
}

// The returned function holds a plain pointer to the service object and must not be called once
// this FiscalSimulado is gone.
orders::OperacaoConferencia FiscalSimulado::operacao() {
    service::TDMRest* rest = m_rest.get();
    return [rest](orders::ComandoConferencia c, const QString& chave, const QString& banco, QString* erro) {
        switch (c) {
        case orders::ComandoConferencia::Autorizar:
            return rest->AutorizarConferencia(chave, banco, erro);
        case orders::ComandoConferencia::Reabrir:
            return rest->ReabrirConferencia(chave, banco, erro);
        case orders::ComandoConferencia::Confirmar:
            // Confirmar leaves the switch for the return below, which gives the lambda a value on
            // every path.
            break;
        }
        return rest->ConfirmarConferencia(chave, banco, erro);
    };
}

QString FiscalSimulado::conta(const QString& chave, bool diferenca) {
    // Goes to the simulator's own /sim address and not through the conference operations, as the
    // counting is done by devices and not by the window. The tests expect "777" back on success.
    return service::TRestPadrao::GetResult(m_rest->ExecutaComandoRest(
        QStringLiteral("http://127.0.0.1:%1/sim").arg(m_sim->porta()), QStringLiteral("contar"),
        QJsonValue(
            QJsonObject{{QStringLiteral("chave_nfe"), chave},
                        {QStringLiteral("banco"), m_loja.dm->ConfigSistema.EmpresaPrincipal->NomeBanco},
                        {QStringLiteral("diferenca"), diferenca}}),
        QString(), QString(), 10000));
}

} // namespace tarvix::teste
