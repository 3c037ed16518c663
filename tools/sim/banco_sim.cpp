/*
 * Plays the database side of a simulated fiscal server on a demo folder: it records invoice
 * summaries, XML texts and cancellations, and runs the blind-count commands on a store's database.
 * The public methods lock m_mutex and open their own connection through parametros, which builds
 * on the settings leConfig loaded into m_cfg and m_temConfig. garanteTabelasNFe must come first in
 * a new folder, since the other methods do not create a missing database. The count commands pass
 * through naConferencia and comandoConferencia, which check the input, count the rows by status
 * and turn failures into answer texts.
 */
#include "sim/banco_sim.h"

#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "nfe/chave_acesso.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <stdexcept>

namespace tarvix::sim {

namespace {

// Used for the existence check only; the SQL texts below spell the table name out, so a rename has
// to change both.
const QString TabelaConferencia = QStringLiteral("NFE_CONFERENCIA_CEGA");

// A refusal worded for the client.
class ErroSim : public std::runtime_error {
public:
    // Keeps the QString beside the what() text so that the answer can be returned without
    // converting it back.
    explicit ErroSim(const QString& t) : std::runtime_error(t.toStdString()), texto(t) {}
    QString texto;
};

} // namespace

// Accepts 1 to 128 ASCII letters, digits or underscores. The name can become part of a file path,
// so separators and dots must fail: "VortaLoja01" passes, "../x" does not. isLetterOrNumber alone
// would also accept accented letters, hence the limit at 128.
bool NomeBancoValido(const QString& banco) {
    if (banco.isEmpty() || banco.size() > 128) return false;
    for (QChar c : banco)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) return false;
    return true;
}

BancoSim::BancoSim(const QString& pastaDemo) : m_pasta(pastaDemo) {
    leConfig();
}

// Reads the connection settings again from the folder. Apart from the constructor, callers hold
// m_mutex, because m_cfg and m_temConfig change together here.
void BancoSim::leConfig() {
    try {
        m_cfg = data::LeConfigConexao(m_pasta);
        m_temConfig = true;
    } catch (const common::Erro&) {
        // A failed read leaves the previous settings in m_cfg, so they are replaced whole before
        // the fallback to SQLite files under "dados"; otherwise an old multiLoja, for example,
        // would survive.
        m_cfg = data::ConfigConexao();
        m_cfg.driver = data::Driver::SQLite;
        m_cfg.servidor = common::ComBarraFinal(m_pasta) + QStringLiteral("dados");
        m_temConfig = false;
    }
}

// Builds the connection for one database of the installation. With a configuration, its connection
// string is reused with only the catalog swapped; without one, the fallback fields are copied. The
// name is not checked here, so a name that comes from a client must pass NomeBancoValido first.
data::ParametrosConexao BancoSim::parametros(const QString& banco, bool criar) const {
    data::ParametrosConexao p;
    if (m_temConfig) {
        p = data::ParametrosDaString(data::TrocaCatalogo(data::StringConexaoAdm(m_cfg), banco), m_pasta);
    } else {
        p.driver = data::Driver::SQLite;
        p.servidor = m_cfg.servidor;
        p.banco = banco;
    }
    // Only garanteTabelasNFe asks for creation; elsewhere a missing database must not appear as a
    // new empty one.
    p.criaSeAusente = criar;
    return p;
}

void BancoSim::garanteTabelasNFe() {
    std::lock_guard l(m_mutex);
    // The folder must exist before a file database can be created in it; a server database needs
    // no folder.
    if (data::BancoEmArquivo(m_cfg.driver)) QDir().mkpath(m_cfg.servidor);
    data::Database db(parametros(data::BancoNFe, true));
    data::CriaEsquemaNFe(db);
}

// Tries three sources in turn: the active real companies of the multi-store table, then the main
// store's own record, then the CNPJ of the request. The result is empty only when all three give
// nothing.
QList<LojaSim> BancoSim::lojas(const QString& cnpjPedido) {
    std::lock_guard l(m_mutex);
    leConfig(); // the store list follows the installation file as it is now
    QList<LojaSim> r;
    try {
        if (m_temConfig && m_cfg.multiLoja) {
            data::Database db(parametros(data::BancoLojas, false));
            data::Query q =
                db.consulta(QStringLiteral("select ID, CNPJ, NOME from LOJA where FLG_EMPRESA_REAL = 'T' "
                                           "and FLG_ATIVO = 'T' order by ID"));
            while (q.next())
                r.append({q.inteiro(0), common::LimpaCNPJ(q.texto(1)), q.texto(2)});
        }
        // Also reached in a multi-store installation whose table has no active real company. The
        // single store gets id 1.
        if (r.isEmpty() && m_temConfig) {
            data::Database db(parametros(m_cfg.banco, false));
            if (db.existeTabela(QStringLiteral("loja"))) {
                data::Query q = db.consulta(QStringLiteral("select CNPJ, NOME_REDUZIDO from loja"));
                if (q.next()) r.append({1, common::LimpaCNPJ(q.texto(0)), q.texto(1)});
            }
        }
    } catch (const common::Erro&) {
        // Drops stores read before the error, so that a partial list does not keep the fallback
        // below from applying.
        r.clear();
    }
    if (r.isEmpty() && !cnpjPedido.isEmpty()) r.append({1, common::LimpaCNPJ(cnpjPedido), QString()});
    return r;
}

// Reports what is recorded for a key: a summary, its acknowledgement, and the XML. They are
// independent, so an invoice can have its XML without a summary.
BancoSim::Situacao BancoSim::situacao(const QString& chave) {
    std::lock_guard l(m_mutex);
    data::Database db(parametros(data::BancoNFe, false));
    Situacao s;
    data::Query q = db.consulta(
        QStringLiteral(
            "select flg_manifestacao from xml_nfedistribuicao where chnfe = ? and schema_str = 'resNFe'"),
        {chave});
    // A key may have more than one summary row; one marked 'T' is enough to count as acknowledged.
    while (q.next()) {
        s.resumo = true;
        if (q.texto(0) == QLatin1String("T")) s.manifestada = true;
    }
    s.xml = db.escalar(QStringLiteral("select 1 from xml_documento where chave_nfe = ?"), {chave}).isValid();
    return s;
}

// Adds the invoice summary under the next number and returns that number. The row starts with flag
// 'F', which is what manifesta later looks for.
qint64 BancoSim::insereResumo(const DocumentoSim& d) {
    std::lock_guard l(m_mutex);
    data::Database db(parametros(data::BancoNFe, false));
    data::Transaction t(db, data::Transaction::Modo::Imediato);
    // The next number is the highest plus one: an empty table gives 0 + 1 = 1, a highest of 41
    // gives 42. It is read in the same transaction as the insert so that the number is still free
    // when used.
    const qint64 nsu =
        db.escalar(QStringLiteral("select coalesce(max(nsu), 0) + 1 from xml_nfedistribuicao")).toLongLong();
    db.executa(QStringLiteral(
                   "insert into xml_nfedistribuicao (nsu, data, descricao, chnfe, valor_nf, cnpj, cnpj_loja, "
                   "multilojas_id, tipo_operacao, schema_str, flg_manifestacao, tipo_manifestacao) "
                   "values (?, ?, ?, ?, ?, ?, ?, ?, 'Saida', 'resNFe', 'F', '')"),
               {nsu, d.data, d.nomeEmitente.left(150), d.chave, d.valor, d.cnpjEmitente, d.cnpjDestinatario,
                d.multilojasId});
    t.commit();
    return nsu;
}

void BancoSim::insereXml(const QString& chave, const QString& xml) {
    std::lock_guard l(m_mutex);
    data::Database db(parametros(data::BancoNFe, false));
    data::Transaction t(db);
    // Keeps one row per key by updating an existing one. Both statements take the text first and
    // the key second, so the bound values have the same order.
    if (db.escalar(QStringLiteral("select 1 from xml_documento where chave_nfe = ?"), {chave}).isValid())
        db.executa(QStringLiteral("update xml_documento set documento_xml = ? where chave_nfe = ?"),
                   {xml, chave});
    else
        db.executa(QStringLiteral("insert into xml_documento (documento_xml, chave_nfe) values (?, ?)"),
                   {xml, chave});
    t.commit();
}

// Records a cancellation event, at most one per key: returns false, with nothing inserted, when
// the key already has one. The event gets its own number, higher than that of the summary it
// refers to.
bool BancoSim::insereCancelamento(const QString& chave, const QDateTime& quando) {
    std::lock_guard l(m_mutex);
    data::Database db(parametros(data::BancoNFe, false));
    data::Transaction t(db, data::Transaction::Modo::Imediato);
    if (db.escalar(QStringLiteral(R"(
            select 1
              from xml_nfedistribuicao
             where chnfe = ? and schema_str = 'procEventoNFe' and tipo_operacao = 'Cancelamento')"),
                   {chave})
            .isValid())
        return false;
    const qint64 nsu =
        db.escalar(QStringLiteral("select coalesce(max(nsu), 0) + 1 from xml_nfedistribuicao")).toLongLong();
    // Without a summary (an invoice posted from its file) the event still names the key.
    data::Valores v{nsu, quando, QVariant(), chave, QVariant(), QVariant(), QVariant(), QVariant()};
    data::Query q = db.consulta(QStringLiteral(R"(
        select descricao, valor_nf, cnpj, cnpj_loja, multilojas_id
          from xml_nfedistribuicao
         where chnfe = ? and schema_str = 'resNFe')"),
                                {chave});
    // The values follow the order of the insert's placeholders. The number, date and key stay
    // those of the event; issuer, value and store come from the summary.
    if (q.next()) v = {nsu, quando, q.valor(0), chave, q.valor(1), q.valor(2), q.valor(3), q.valor(4)};
    db.executa(QStringLiteral(R"(
        insert into xml_nfedistribuicao (nsu, data, descricao, chnfe, valor_nf, cnpj, cnpj_loja,
                                         multilojas_id, tipo_operacao, schema_str, flg_manifestacao)
        values (?, ?, ?, ?, ?, ?, ?, ?, 'Cancelamento', 'procEventoNFe', 'F'))"),
               v);
    t.commit();
    return true;
}

// Marks the pending summaries of the given stores as acknowledged and returns the total over the
// stores. A null flag counts as pending, and rows already 'T' are left out, so a second call finds
// nothing more to mark.
int BancoSim::manifesta(const QStringList& cnpjsLoja) {
    std::lock_guard l(m_mutex);
    data::Database db(parametros(data::BancoNFe, false));
    int total = 0;
    for (const QString& cnpj : cnpjsLoja)
        total +=
            db.executa(QStringLiteral("update xml_nfedistribuicao set flg_manifestacao = 'T', "
                                      "tipo_manifestacao = 'ManifDestCiencia' where cnpj_loja = ? and "
                                      "schema_str = 'resNFe' and coalesce(flg_manifestacao, 'F') <> 'T'"),
                       {cnpj});
    return total;
}

// Finds the database of a store, or an empty name when there is none. It takes no lock;
// registraDistribuicao calls it with m_mutex held. The stored CNPJ goes through LimpaCNPJ before
// the comparison but the argument does not, so it must come in already cleaned.
QString BancoSim::bancoDaLoja(const QString& cnpj) {
    if (!m_temConfig) return {};
    if (m_cfg.multiLoja) {
        data::Database db(parametros(data::BancoLojas, false));
        data::Query q = db.consulta(QStringLiteral(R"(
            SELECT CNPJ, NOME_BANCO
              FROM LOJA)"));
        while (q.next())
            if (common::LimpaCNPJ(q.texto(0)) == cnpj) return q.texto(1);
        return {};
    }
    data::Database db(parametros(m_cfg.banco, false));
    if (!db.existeTabela(QStringLiteral("loja"))) return {};
    data::Query q = db.consulta(QStringLiteral(R"(
        SELECT CNPJ
          FROM loja)"));
    // A single-store installation has one candidate: the main database, if its own record carries
    // this CNPJ.
    return q.next() && common::LimpaCNPJ(q.texto(0)) == cnpj ? m_cfg.banco : QString();
}

void BancoSim::registraDistribuicao(const QString& cnpjLoja, qint64 ultimoNsu) {
    std::lock_guard l(m_mutex);
    leConfig();
    try {
        const QString banco = bancoDaLoja(cnpjLoja);
        // An unknown store is ignored, since there is no place to keep its counters.
        if (banco.isEmpty()) return;
        data::Database db(parametros(banco, false));
        // The query time is always renewed, but the last number only rises: with 50 stored, 40
        // leaves 50 and 60 replaces it. A null counts as 0. The number is bound twice, once for
        // the comparison and once for the new value.
        db.executa(QStringLiteral(R"(
            UPDATE loja
               SET ULTIMA_CONSULTA_NSU = ?,
                   ULTIMO_NSU = CASE WHEN COALESCE(ULTIMO_NSU, 0) < ? THEN ? ELSE ULTIMO_NSU END)"),
                   {QDateTime::currentDateTime(), ultimoNsu, ultimoNsu});
    } catch (const common::Erro&) {
        // a store without its database keeps no counters; the documents were handed out all the same
    }
}

// Returns an empty string when no XML is stored for the key.
QString BancoSim::xmlDaChave(const QString& chave) {
    std::lock_guard l(m_mutex);
    data::Database db(parametros(data::BancoNFe, false));
    return db.escalar(QStringLiteral("select documento_xml from xml_documento where chave_nfe = ?"), {chave})
        .toString();
}

namespace {

// Item rows of one invoice's count, by status. The total includes rows with any other status, so
// it can exceed the sum of the three.
struct ContagemEstados {
    int total = 0, abertas = 0, finalizadas = 0, confirmadas = 0;
};

// Counts the rows of a key by status in one grouped query. Three rows 'A' and two 'F' give total
// 5, abertas 3, finalizadas 2; a key without rows gives zeros, which the commands read as not
// started.
ContagemEstados estados(data::Database& db, const QString& banco, const QString& chave) {
    if (!db.existeTabela(TabelaConferencia))
        throw ErroSim(QStringLiteral("Tabela NFE_CONFERENCIA_CEGA não encontrada no banco %1.").arg(banco));
    ContagemEstados e;
    data::Query q = db.consulta(QStringLiteral("select FLG_STATUS, count(*) from NFE_CONFERENCIA_CEGA where "
                                               "CHAVE_NFE = ? group by FLG_STATUS"),
                                {chave});
    while (q.next()) {
        const int n = q.inteiro(1);
        const QString s = q.texto(0);
        e.total += n;
        if (s == QLatin1String("A"))
            e.abertas += n;
        else if (s == QLatin1String("F"))
            e.finalizadas += n;
        else if (s == QLatin1String("C"))
            e.confirmadas += n;
    }
    return e;
}

} // namespace

// Runs one conference command on the store database, turning refusals and database errors into the text
// the fiscal server answers.
template <class F>
QString comandoConferencia(const data::ParametrosConexao& p, const QString& banco, const QString& chave,
                           F&& f) {
    try {
        if (!NomeBancoValido(banco)) throw ErroSim(QStringLiteral("Banco de dados inválido: %1").arg(banco));
        if (!nfe::ChaveValida(chave))
            throw ErroSim(QStringLiteral("Chave de acesso inválida: %1").arg(chave));
        // Checked before opening so that a missing file gets its own message instead of a database
        // error.
        if (data::BancoEmArquivo(p.driver) && !QFileInfo::exists(p.arquivoSqlite()))
            throw ErroSim(QStringLiteral("Banco de dados não encontrado: %1").arg(banco));
        data::Database db(p);
        // The counts are taken before the command runs and passed by value, so they do not follow
        // its changes. The connection stays open until the command returns.
        return f(db, estados(db, banco, chave));
    } catch (const ErroSim& e) {
        return e.texto;
    } catch (const common::Erro& e) {
        // Covers errors from opening, from the counts and from the command itself, and names the
        // database, which a refusal's own text words for itself.
        return QStringLiteral("Erro no banco %1: %2").arg(banco, e.texto());
    }
}

// Holds m_mutex during the whole command, so the function passed in must not call a method of this
// class that locks it; parametros takes no lock and may be used.
template <class F> QString BancoSim::naConferencia(const QString& banco, const QString& chave, F&& f) {
    std::lock_guard l(m_mutex);
    // Checked before the name goes into a file path.
    if (!NomeBancoValido(banco)) return QStringLiteral("Banco de dados inválido: %1").arg(banco);
    return comandoConferencia(parametros(banco, false), banco, chave, std::forward<F>(f));
}

// Starts the count by copying the invoice's items into the store database as open rows. Like the
// other count commands it answers "777" once the change is made, and a sentence for the client
// when it refuses.
QString BancoSim::iniciaConferencia(const QString& banco, const QString& chave) {
    return naConferencia(banco, chave, [&](data::Database& db, ContagemEstados e) {
        // Rows in any status block a new start, so the items of an invoice are not inserted twice.
        if (e.total > 0) return QStringLiteral("Conferência já iniciada para a nota %1.").arg(chave);
        QString xml;
        {
            // Reads the XML directly instead of through xmlDaChave, which would lock m_mutex while
            // naConferencia already holds it. The block closes this second connection before the
            // store is written.
            data::Database n(parametros(data::BancoNFe, false));
            xml = n.escalar(QStringLiteral("select documento_xml from xml_documento where chave_nfe = ?"),
                            {chave})
                      .toString();
        }
        if (xml.isEmpty()) return QStringLiteral("XML da nota %1 não encontrado no servidor.").arg(chave);
        nfe::TNFe nota;
        nfe::CarregaTextXML(xml, nota);
        // Opened only after the XML has been parsed; a failure on some item then leaves no
        // half-started count, which would block the next start.
        data::Transaction t(db);
        const QDateTime agora = QDateTime::currentDateTime();
        for (const nfe::TProduto& p : nota.Produtos)
            db.executa(QStringLiteral(
                           "insert into NFE_CONFERENCIA_CEGA (DATA_CONF, CHAVE_NFE, NUM_ITEM, COD_PROD_XML, "
                           "COD_BARRAS_XML, DESCRICAO_XML, UN_XML, QTDE_XML, QTDE_CONFERIDA, FLG_STATUS, "
                           "COD_FUNC) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 'A', ?)"),
                       {agora, chave, p.NumItem, p.Codigo.left(60), p.CodigoEAN.left(50),
                        p.Descricao.left(100), p.UnidadeCompra.left(10), p.Quantidade,
                        QVariant(QMetaType(QMetaType::Double)), QVariant(QMetaType(QMetaType::Int))});
        t.commit();
        return QStringLiteral("777");
    });
}

// Sets a finished count back to open. The counted quantities stay in the rows, since only the
// status changes.
QString BancoSim::reabreConferencia(const QString& banco, const QString& chave) {
    return naConferencia(banco, chave, [&](data::Database& db, ContagemEstados e) {
        if (e.total == 0) return QStringLiteral("Conferência não encontrada para a nota %1.").arg(chave);
        // A single confirmed row is enough to refuse, and this is tested first so that a confirmed
        // count is not reported as merely unfinished.
        if (e.confirmadas > 0)
            return QStringLiteral("A conferência da nota %1 já foi confirmada.").arg(chave);
        if (e.finalizadas == 0)
            return QStringLiteral("A conferência da nota %1 não está finalizada.").arg(chave);
        db.executa(QStringLiteral("update NFE_CONFERENCIA_CEGA set FLG_STATUS = 'A' where CHAVE_NFE = ?"),
                   {chave});
        return QStringLiteral("777");
    });
}

QString BancoSim::confirmaConferencia(const QString& banco, const QString& chave) {
    return naConferencia(banco, chave, [&](data::Database& db, ContagemEstados e) {
        if (e.total == 0) return QStringLiteral("Conferência não encontrada para a nota %1.").arg(chave);
        // Refuses only when every row is confirmed already. With 3 of 5 confirmed the update goes
        // ahead and leaves all 5 as 'C'.
        if (e.confirmadas == e.total)
            return QStringLiteral("A conferência da nota %1 já foi confirmada.").arg(chave);
        db.executa(QStringLiteral("update NFE_CONFERENCIA_CEGA set FLG_STATUS = 'C' where CHAVE_NFE = ?"),
                   {chave});
        return QStringLiteral("777");
    });
}

// Stands in for the person counting: fills in the quantities and finishes the count in one step,
// with or without a deliberate difference.
QString BancoSim::contaConferencia(const QString& banco, const QString& chave, bool diferenca) {
    return naConferencia(banco, chave, [&](data::Database& db, ContagemEstados e) {
        if (e.abertas == 0) return QStringLiteral("Nenhuma conferência aberta para a nota %1.").arg(chave);
        data::Transaction t(db);
        // One open row is enough to get here, but the update covers all rows of the key, so the
        // whole count ends as 'F' with the invoice's quantities.
        db.executa(QStringLiteral("update NFE_CONFERENCIA_CEGA set QTDE_CONFERIDA = QTDE_XML, COD_FUNC = 1, "
                                  "FLG_STATUS = 'F', DATA_CONF = ? where CHAVE_NFE = ?"),
                   {QDateTime::currentDateTime(), chave});
        // Must follow the update above, which would otherwise overwrite the difference. Only the
        // item with the lowest number changes: 10 on the invoice becomes 9 counted. The key is
        // bound twice, for the row and for the subquery.
        if (diferenca)
            db.executa(
                QStringLiteral("update NFE_CONFERENCIA_CEGA set QTDE_CONFERIDA = QTDE_XML - 1 where "
                               "CHAVE_NFE = ? and NUM_ITEM = (select min(NUM_ITEM) from NFE_CONFERENCIA_CEGA "
                               "where CHAVE_NFE = ?)"),
                {chave, chave});
        t.commit();
        return QStringLiteral("777");
    });
}

} // namespace tarvix::sim
