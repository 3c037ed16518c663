/*
 * Builds a small store database in its own folder and fills it with the products and stock entries
 * a test asks for. The constructor creates the schema and the rows for store 1; produto() and
 * entrada() then add to that same store.
 */
#include "banco_teste.h"

#include "data/esquema_erp.h"
#include "data/manutencao.h"

#include <QDateTime>

namespace tarvix::teste {

BancoLoja::BancoLoja() {
    m_param.driver = data::Driver::SQLite;
    m_param.servidor = m_dir.path();
    m_param.banco = QStringLiteral("loja");
    m_param.criaSeAusente = true;
    m_db = std::make_unique<data::Database>(m_param);
    data::CriaEsquemaLoja(*m_db);
    // Runs on the tables just created, and before the first row goes in.
    data::VerificaEstruturaBanco(*m_db);
    m_db->executa(QStringLiteral(
        "INSERT INTO LOJA (COD_LOJA, CNPJ, NOME_REDUZIDO, UF) VALUES (1, '11222333000181', 'LOJA', 'SP')"));
    // 'F' sends quantities to the store's stock; a test that wants the deposit changes it to 'T'.
    m_db->executa(QStringLiteral("INSERT INTO CONFIGURACAO (COD_LOJA, ESTOQUE) VALUES (1, 'F')"));
    // The ledger copies this ID into ORIGEM_TABELA, where the tests expect 7.
    m_db->executa(QStringLiteral("INSERT INTO CATALOGO_TABELAS (ID, NOME) VALUES (7, 'ITEMS_ENTRADA')"));
}

// One unit serves for sale and purchase, and both stocks start at zero.
void BancoLoja::produto(int codigo, const QString& barras, const QString& unidade, double fator) {
    m_db->executa(
        QStringLiteral("INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, "
                       "FLG_UNIDADE_VENDA, FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, QTDE_DEPOSITO, "
                       "QTDE_ESTOQUE_LOJA) VALUES (1, ?, ?, ?, 'T', ?, ?, ?, 0, 0)"),
        data::Valores{codigo, barras, QStringLiteral("PRODUTO %1").arg(codigo), unidade, unidade, fator});
}

void BancoLoja::entrada(int codEntrada, const std::vector<Item>& itens) {
    m_db->executa(
        QStringLiteral("INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, HORA, COD_FORN, "
                       "DOCUMENTO_NF, VLR_TOTAL) VALUES (1, ?, ?, ?, 1, ?, 0)"),
        data::Valores{codEntrada, QDate(2026, 12, 3), QDateTime(QDate(2026, 12, 3), QTime(14, 5, 6)),
                      QString::number(codEntrada)});
    // Items are numbered from 1 within each entry.
    int n = 0;
    // A null excluido is stored as SQL NULL, not as an empty text.
    for (const Item& i : itens)
        m_db->executa(
            QStringLiteral("INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, COD_PROD, "
                           "QUANTIDADE, CHK_MOVE_EST, CHK_EXCLUIDO) VALUES (1, ?, ?, ?, ?, ?, ?)"),
            data::Valores{codEntrada, ++n, i.codProd, i.quantidade, QString::fromLatin1(i.moveEst),
                          i.excluido ? QVariant(QString::fromLatin1(i.excluido)) : QVariant()});
}

} // namespace tarvix::teste
