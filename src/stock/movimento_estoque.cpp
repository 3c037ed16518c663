#include "stock/movimento_estoque.h"

#include "common/config_sistema.h"
#include "common/erro.h"
#include "data/database.h"
#include "data/loja.h"

#include <cmath>
#include <vector>

namespace tarvix::stock {

namespace {

struct Pendente {
    // Zero for an item whose CHK_MOVE_EST is not "T". Such an item still gets a ledger row, with
    // quantity 0, because FechaItens closes an item only when it finds a ledger row for it.
    double quantidade = 0;
    int codProd = 0;
    qint64 docNota = 0;
    qint64 docItem = 0;
    QDateTime data;
    QString tipoMov;
    bool cancelado = false;
    int codEstoque = 1;
};

// Pending entry items: every item not yet recorded (CHK_ESTOQUE null or "P").
const QString ConsultaEntrada =
    QStringLiteral("SELECT CASE WHEN COALESCE(I.CHK_MOVE_EST,'F')='T' THEN I.QUANTIDADE ELSE 0 END AS "
                   "QTDE_SAIDA, P.COD_PROD, "
                   "I.COD_ENTRADA AS DOC_NOTA, I.ID_ENT_ITEM AS DOC_ITEM, E.DATA_ENTRADA, E.HORA, "
                   "CASE WHEN I.CHK_EXCLUIDO = 'T' THEN 'S' ELSE 'E' END AS FLG_TIPO_MOV, "
                   "CASE WHEN I.CHK_EXCLUIDO = 'T' THEN 'T' ELSE 'F' END AS FLG_CANCELADO, "
                   "COALESCE(I.COD_ESTOQUE,1) AS COD_ESTOQUE "
                   "FROM ITEMS_ENTRADA I INNER JOIN PRODUTO P ON P.COD_PROD=I.COD_PROD "
                   "INNER JOIN ENTRADA_ESTOQUE E ON E.COD_ENTRADA=I.COD_ENTRADA "
                   "WHERE COALESCE(I.CHK_ESTOQUE,'P') = 'P'");

// Ledger rows of pending items whose quantity is not yet in the product's stock.
const QString CondicaoPendente = QStringLiteral(
    "PM.DOCUMENTO_ITEM = VI.ID_ENT_ITEM AND PM.COD_PROD = VI.COD_PROD AND PM.CHK_PROD_ESTOQUE <> 'T' "
    "AND COALESCE(VI.CHK_ESTOQUE,'P') = 'P'");

// The pending quantities per product (what the ERP's MERGE adds to the stock column).
const QString SomaPendente = QStringLiteral("SELECT PM.COD_PROD, SUM(CASE WHEN PM.FLG_TIPO_MOV = 'S' THEN "
                                            "0-PM.QUANTIDADE WHEN PM.FLG_TIPO_MOV = 'E' THEN "
                                            "PM.QUANTIDADE END) AS QTD_SOMA FROM PRODUTO_MOVIMENTACAO PM "
                                            "INNER JOIN ITEMS_ENTRADA VI ON PM.DOCUMENTO_NOTA = "
                                            "VI.COD_ENTRADA WHERE ") +
                             CondicaoPendente + QStringLiteral(" GROUP BY PM.COD_PROD");

// Uses the same item conditions as SomaPendente, so the rows marked are the ones just summed. It
// has to run after the sum, which skips rows already at "T", and before FechaItens, since it
// recognises its rows by the item still being pending.
const QString MarcaAplicados =
    QStringLiteral("UPDATE PRODUTO_MOVIMENTACAO SET CHK_PROD_ESTOQUE = 'T' WHERE CHK_PROD_ESTOQUE <> 'T' AND "
                   "EXISTS (SELECT 1 "
                   "FROM ITEMS_ENTRADA VI WHERE PRODUTO_MOVIMENTACAO.DOCUMENTO_NOTA = VI.COD_ENTRADA AND "
                   "PRODUTO_MOVIMENTACAO.DOCUMENTO_ITEM = VI.ID_ENT_ITEM AND PRODUTO_MOVIMENTACAO.COD_PROD = "
                   "VI.COD_PROD AND "
                   "COALESCE(VI.CHK_ESTOQUE,'P') = 'P')");

// An item without a ledger row stays pending and is picked up by a later run. Whether the quantity
// reached the stock is not checked here, so the caller must run this last.
const QString FechaItens = QStringLiteral(
    "UPDATE ITEMS_ENTRADA SET CHK_ESTOQUE = 'T' WHERE COALESCE(CHK_ESTOQUE,'P') = 'P' AND EXISTS (SELECT 1 "
    "FROM "
    "PRODUTO_MOVIMENTACAO PM WHERE PM.DOCUMENTO_NOTA = ITEMS_ENTRADA.COD_ENTRADA AND PM.DOCUMENTO_ITEM = "
    "ITEMS_ENTRADA.ID_ENT_ITEM AND PM.COD_PROD = ITEMS_ENTRADA.COD_PROD)");

// Takes the QString of the program's own errors directly; what() is read as UTF-8 for other
// exceptions.
QString TextoDe(const std::exception& e) {
    if (auto* erro = dynamic_cast<const common::Erro*>(&e)) return erro->texto();
    return QString::fromUtf8(e.what());
}

} // namespace

QString ColunaEstoque(data::Database& Conexao) {
    return data::LeConfiguracao(Conexao).Deposito ? QStringLiteral("QTDE_DEPOSITO")
                                                  : QStringLiteral("QTDE_ESTOQUE_LOJA");
}

bool BilhetaMovEstoque(const common::TAplicacao& Aplicacao, const QString& Tabela, const QString& OrigemTela,
                       int AtualizaEstoque, const QString& Filtro, data::Database& Conexao, QString* erro) {
    if (erro) erro->clear();
    // These two refusals return false with `erro` left empty and nothing logged, which lets a
    // caller tell them from a failure that carries a text.
    if (!Aplicacao.MovimentaEstoque) return false;
    if (Tabela.compare(QLatin1String("ITEMS_ENTRADA"), Qt::CaseInsensitive) != 0) return false;

    auto falhaComando = [&](const QString& texto) {
        common::RegistraLog(Aplicacao, QStringLiteral("Erro ao executar comando! ") + texto, 0);
        if (erro) *erro = texto;
    };

    // Declared outside the try so that the handler at the end can still roll it back; it stays
    // null until there is something to write.
    std::unique_ptr<data::Transaction> transacao;
    try {
        std::vector<Pendente> pendentes;
        {
            QString sql = ConsultaEntrada;
            // The filter is appended to the WHERE clause as it stands, so it has to begin with AND
            // and may use the aliases I, P and E. It narrows this read alone; the sum, mark and
            // close statements go by the pending flags.
            if (!Filtro.isEmpty()) sql += QLatin1Char(' ') + Filtro + QLatin1Char(' ');
            data::Query q = Conexao.consulta(sql);
            while (q.next()) {
                Pendente p;
                // Three decimals, as the ERP's quantity columns.
                p.quantidade = std::round(q.real(0) * 1000.0) / 1000.0;
                p.codProd = q.inteiro(1);
                p.docNota = q.valor(2).toLongLong();
                p.docItem = q.valor(3).toLongLong();
                const QDateTime entrada = data::LeDataHora(q.valor(4));
                const QDateTime hora = data::LeDataHora(q.valor(5));
                // The day comes from DATA_ENTRADA and the time of day from HORA; an unreadable or
                // null HORA gives midnight.
                p.data = QDateTime(entrada.date(), hora.isValid() ? hora.time() : QTime(0, 0));
                p.tipoMov = q.texto(6);
                p.cancelado = q.texto(7) == QLatin1String("T");
                p.codEstoque = q.inteiro(8);
                pendentes.push_back(p);
            }
        }
        if (pendentes.empty()) return true;

        const data::Dialect& d = Conexao.dialect();
        transacao = std::make_unique<data::Transaction>(Conexao);

        bool loteOk = true;
        // ORIGEM_TABELA holds the catalogue ID of the source table, not its name. Without that ID
        // neither the rows nor the duplicate check could be written, so the batch ends before the
        // first insert.
        const QVariant idTabela =
            Conexao.escalar(QStringLiteral("SELECT %1ID FROM CATALOGO_TABELAS WHERE nome='ITEMS_ENTRADA'%2")
                                .arg(d.top(1), d.limite(1)));
        if (!idTabela.isValid() || idTabela.isNull()) {
            falhaComando(QStringLiteral("a tabela ITEMS_ENTRADA não consta de CATALOGO_TABELAS."));
            loteOk = false;
        }
        if (loteOk) {
            // Makes the insert repeatable: note, item, source and movement type identify a row,
            // and a second attempt inserts nothing. Quantity is not part of the key, so an
            // existing row keeps its old quantity. The four placeholders follow those of the
            // SELECT list.
            const QString existe = QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM PRODUTO_MOVIMENTACAO "
                                                  "WHERE DOCUMENTO_NOTA = ? AND DOCUMENTO_ITEM = ? "
                                                  "AND ORIGEM_TABELA = ? AND FLG_TIPO_MOV = ?)");
            data::Query insere = Conexao.prepara(
                QStringLiteral(
                    "INSERT INTO PRODUTO_MOVIMENTACAO (DATA_SERVER, DATA, COD_ESTOQUE, COD_PROD, QUANTIDADE, "
                    "FLG_TIPO_MOV, ORIGEM_TABELA, ORIGEM_TELA, DOCUMENTO_NOTA, DOCUMENTO_ITEM) "
                    "SELECT %1, ?, ?, ?, ?, ?, ?, ?, ?, ?")
                    .arg(d.agora()) +
                existe);
            std::unique_ptr<data::Query> estorno;
            for (const Pendente& p : pendentes) {
                try {
                    // Thirteen values in placeholder order: nine for the new row, then note, item,
                    // source and type again for the duplicate check.
                    insere.executa(data::Valores{p.data, p.codEstoque, p.codProd, p.quantidade, p.tipoMov,
                                                 idTabela, OrigemTela, p.docNota, p.docItem, p.docNota,
                                                 p.docItem, idTabela, p.tipoMov});
                    if (!p.cancelado) continue;
                    // A deleted item gets the opposite row as well, not yet applied to the stock.
                    if (!estorno)
                        estorno = std::make_unique<data::Query>(Conexao.prepara(
                            QStringLiteral(
                                "INSERT INTO PRODUTO_MOVIMENTACAO (DATA_SERVER, DATA, COD_ESTOQUE, COD_PROD, "
                                "QUANTIDADE, "
                                "FLG_TIPO_MOV, ORIGEM_TABELA, ORIGEM_TELA, DOCUMENTO_NOTA, DOCUMENTO_ITEM, "
                                "CHK_PROD_ESTOQUE) SELECT %1, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'F'")
                                .arg(d.agora()) +
                            existe));
                    // An item recorded earlier as "E" with 5 and deleted later gains an "S" of 5
                    // above, and the check stops a second "E" here. One deleted before it was ever
                    // recorded gets both rows, and the two cancel out.
                    const QString oposto =
                        p.tipoMov == QLatin1String("S") ? QStringLiteral("E") : QStringLiteral("S");
                    estorno->executa(data::Valores{p.data, p.codEstoque, p.codProd, p.quantidade, oposto,
                                                   idTabela, OrigemTela, p.docNota, p.docItem, p.docNota,
                                                   p.docItem, idTabela, oposto});
                } catch (const common::ErroBanco& e) {
                    falhaComando(e.texto());
                    loteOk = false;
                    // Stops at the first failing item; the later ones have no ledger row yet and
                    // remain pending.
                    break;
                }
            }
        }

        if (!loteOk) {
            // The ledger rows written so far stay (each is written once); nothing is applied or closed.
            transacao->commit();
            return false;
        }
        // The quantities, the applied marks and the closing of the items go together: a product that
        // cannot take its quantity leaves every product and every item as it was.
        try {
            // With another value the items are still closed, but no quantity is added and no row
            // is marked as applied.
            if (AtualizaEstoque == 1) {
                const QString coluna = ColunaEstoque(Conexao);
                std::vector<std::pair<int, QVariant>> somas;
                {
                    // The sums are read to the end before the first UPDATE, so the query is no
                    // longer open while the products change. Several pending items of one product
                    // arrive as one sum: "E" 10 and "S" 4 add 6.
                    data::Query s = Conexao.consulta(SomaPendente);
                    while (s.next())
                        somas.emplace_back(s.inteiro(0), s.valor(1));
                }
                data::Query soma = Conexao.prepara(
                    QStringLiteral("UPDATE PRODUTO SET %1 = %1 + ? WHERE COD_PROD = ?").arg(coluna));
                for (const auto& [produto, quantidade] : somas)
                    soma.executa(data::Valores{quantidade, produto});
                Conexao.executa(MarcaAplicados);
            }
            Conexao.executa(FechaItens);
        } catch (const common::ErroBanco& e) {
            falhaComando(e.texto());
            // The ledger rows were written in this same transaction, so they are undone with the
            // stock changes, unlike in the branch above that commits them.
            transacao->rollback();
            return false;
        }
        transacao->commit();
        return true;
    } catch (const std::exception& e) {
        // An error while reading the items arrives here with no transaction open. A rollback that
        // itself throws is ignored, so that the first error is the one logged and returned.
        if (transacao) {
            try {
                transacao->rollback();
            } catch (...) {
            }
        }
        const QString texto = TextoDe(e);
        common::RegistraLog(Aplicacao, QStringLiteral("Erro ao bilhetar movimentação de estoque: ") + texto,
                            0);
        if (erro) *erro = texto;
        return false;
    }
}

} // namespace tarvix::stock
