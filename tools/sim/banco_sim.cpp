#include "sim/banco_sim.h"

#include "common/funcoes.h"
#include "common/ini.h"
#include "nfe/chave_acesso.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <stdexcept>

namespace tarvix::sim {

namespace {

std::atomic<int> g_conexoes{0};

class ErroSim : public std::runtime_error {
public:
    explicit ErroSim(const QString& t) : std::runtime_error(t.toStdString()), texto(t) {}
    QString texto;
};

// One SQLite connection for the length of a call.
class Conexao {
public:
    explicit Conexao(const QString& arquivo) : m_nome(QStringLiteral("tarvix-sim-%1").arg(++g_conexoes)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nome);
        db.setDatabaseName(arquivo);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw ErroSim(
                QStringLiteral("Não foi possível abrir %1: %2").arg(arquivo, db.lastError().text()));
    }
    ~Conexao() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_nome, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_nome);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_nome, false); }

    QSqlQuery executa(const QString& sql, const QVariantList& valores = {}) {
        QSqlQuery q(db());
        if (!q.prepare(sql)) throw ErroSim(q.lastError().text());
        for (const QVariant& v : valores)
            q.addBindValue(v);
        if (!q.exec()) throw ErroSim(q.lastError().text());
        return q;
    }
    bool temTabela(const QString& tabela) {
        QSqlQuery q = executa(
            QStringLiteral("select 1 from sqlite_master where type = 'table' and lower(name) = lower(?)"),
            {tabela});
        return q.next();
    }

private:
    QString m_nome;
};

const QString TabelaConferencia = QStringLiteral("NFE_CONFERENCIA_CEGA");

} // namespace

bool NomeBancoValido(const QString& banco) {
    if (banco.isEmpty() || banco.size() > 128) return false;
    for (QChar c : banco)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) return false;
    return true;
}

BancoSim::BancoSim(const QString& pastaDemo) : m_pastaDemo(common::ComBarraFinal(pastaDemo)) {
    const QString ini = m_pastaDemo + QStringLiteral("VortaCon.ini");
    QString servidor =
        common::LeValorIni(ini, QStringLiteral("CONEXAO"), QStringLiteral("Servidor"), QString());
    if (servidor.isEmpty())
        servidor = m_pastaDemo + QStringLiteral("dados");
    else if (QFileInfo(servidor).isRelative())
        servidor = m_pastaDemo + servidor;
    m_pastaDados = common::ComBarraFinal(servidor);
}

QString BancoSim::arquivoNFe() const {
    return m_pastaDados + QStringLiteral("BancoVortaNFE.db");
}

void BancoSim::garanteTabelasNFe() {
    std::lock_guard l(m_mutex);
    QDir().mkpath(m_pastaDados);
    Conexao c(arquivoNFe());
    if (!c.temTabela(QStringLiteral("xml_nfedistribuicao")))
        c.executa(QStringLiteral(
            "create table xml_nfedistribuicao (nsu integer, data datetime, descricao varchar(100), chnfe "
            "varchar(44), "
            "valor_nf float, cnpj varchar(20), cnpj_loja varchar(20), multilojas_id integer, tipo_operacao "
            "varchar(20), "
            "schema_str varchar(20), flg_manifestacao varchar(1), tipo_manifestacao varchar(40))"));
    if (!c.temTabela(QStringLiteral("xml_documento")))
        c.executa(QStringLiteral("create table xml_documento (autonum integer primary key autoincrement, "
                                 "chave_nfe varchar(44), documento_xml text)"));
}

QList<LojaSim> BancoSim::lojas(const QString& cnpjPedido) {
    std::lock_guard l(m_mutex);
    QList<LojaSim> r;
    const QString ini = m_pastaDemo + QStringLiteral("VortaCon.ini");
    const bool multi = common::LeValorIni(ini, QStringLiteral("CONEXAO"), QStringLiteral("MultiLoja"),
                                          QStringLiteral("0")) == QLatin1String("1");
    try {
        const QString arquivoLojas = m_pastaDados + QStringLiteral("Vorta_Lojas.db");
        if (multi && QFileInfo::exists(arquivoLojas)) {
            Conexao c(arquivoLojas);
            QSqlQuery q =
                c.executa(QStringLiteral("select ID, CNPJ, NOME from LOJA where FLG_EMPRESA_REAL = 'T' and "
                                         "FLG_ATIVO = 'T' order by ID"));
            while (q.next())
                r.append(
                    {q.value(0).toInt(), common::SoNumeros(q.value(1).toString()), q.value(2).toString()});
        }
        const QString banco =
            common::LeValorIni(ini, QStringLiteral("CONEXAO"), QStringLiteral("Banco"), QString());
        if (r.isEmpty() && NomeBancoValido(banco) &&
            QFileInfo::exists(m_pastaDados + banco + QStringLiteral(".db"))) {
            Conexao c(m_pastaDados + banco + QStringLiteral(".db"));
            if (c.temTabela(QStringLiteral("loja"))) {
                QSqlQuery q = c.executa(QStringLiteral("select CNPJ, NOME_REDUZIDO from loja"));
                if (q.next()) r.append({1, common::SoNumeros(q.value(0).toString()), q.value(1).toString()});
            }
        }
    } catch (const ErroSim&) {
        r.clear();
    }
    if (r.isEmpty() && !cnpjPedido.isEmpty()) r.append({1, common::SoNumeros(cnpjPedido), QString()});
    return r;
}

BancoSim::Situacao BancoSim::situacao(const QString& chave) {
    std::lock_guard l(m_mutex);
    Conexao c(arquivoNFe());
    Situacao s;
    QSqlQuery q =
        c.executa(QStringLiteral("select flg_manifestacao from xml_nfedistribuicao where chnfe = ? and "
                                 "schema_str = 'resNFe'"),
                  {chave});
    while (q.next()) {
        s.resumo = true;
        if (q.value(0).toString() == QLatin1String("T")) s.manifestada = true;
    }
    QSqlQuery x = c.executa(QStringLiteral("select 1 from xml_documento where chave_nfe = ?"), {chave});
    s.xml = x.next();
    return s;
}

void BancoSim::insereResumo(const DocumentoSim& d) {
    std::lock_guard l(m_mutex);
    Conexao c(arquivoNFe());
    QSqlQuery q = c.executa(QStringLiteral("select coalesce(max(nsu), 0) + 1 from xml_nfedistribuicao"));
    const qint64 nsu = q.next() ? q.value(0).toLongLong() : 1;
    c.executa(QStringLiteral(
                  "insert into xml_nfedistribuicao (nsu, data, descricao, chnfe, valor_nf, cnpj, cnpj_loja, "
                  "multilojas_id, tipo_operacao, schema_str, flg_manifestacao, tipo_manifestacao) "
                  "values (?, ?, ?, ?, ?, ?, ?, ?, 'Saida', 'resNFe', 'F', '')"),
              {nsu, d.data, d.nomeEmitente.left(100), d.chave, d.valor, d.cnpjEmitente, d.cnpjDestinatario,
               d.multilojasId});
}

void BancoSim::insereXml(const QString& chave, const QString& xml) {
    std::lock_guard l(m_mutex);
    Conexao c(arquivoNFe());
    QSqlQuery q = c.executa(QStringLiteral("select 1 from xml_documento where chave_nfe = ?"), {chave});
    if (q.next())
        c.executa(QStringLiteral("update xml_documento set documento_xml = ? where chave_nfe = ?"),
                  {xml, chave});
    else
        c.executa(QStringLiteral("insert into xml_documento (documento_xml, chave_nfe) values (?, ?)"),
                  {xml, chave});
}

int BancoSim::manifesta(const QStringList& cnpjsLoja) {
    std::lock_guard l(m_mutex);
    Conexao c(arquivoNFe());
    int total = 0;
    for (const QString& cnpj : cnpjsLoja) {
        QSqlQuery q =
            c.executa(QStringLiteral("update xml_nfedistribuicao set flg_manifestacao = 'T', "
                                     "tipo_manifestacao = 'ManifDestCiencia' where cnpj_loja = ? and "
                                     "schema_str = 'resNFe' and coalesce(flg_manifestacao, 'F') <> 'T'"),
                      {cnpj});
        total += q.numRowsAffected();
    }
    return total;
}

QString BancoSim::xmlDaChave(const QString& chave) {
    std::lock_guard l(m_mutex);
    Conexao c(arquivoNFe());
    QSqlQuery q =
        c.executa(QStringLiteral("select documento_xml from xml_documento where chave_nfe = ?"), {chave});
    return q.next() ? q.value(0).toString() : QString();
}

namespace {

// Opens the store database of a conference command after checking the name, the key and the table.
QString arquivoLoja(const QString& pastaDados, const QString& banco, const QString& chave) {
    if (!NomeBancoValido(banco)) throw ErroSim(QStringLiteral("Banco de dados inválido: %1").arg(banco));
    if (!nfe::ChaveValida(chave)) throw ErroSim(QStringLiteral("Chave de acesso inválida: %1").arg(chave));
    const QString arquivo = pastaDados + banco + QStringLiteral(".db");
    if (!QFileInfo::exists(arquivo))
        throw ErroSim(QStringLiteral("Banco de dados não encontrado: %1").arg(banco));
    return arquivo;
}

struct ContagemEstados {
    int total = 0, abertas = 0, finalizadas = 0, confirmadas = 0;
};

ContagemEstados estados(Conexao& c, const QString& banco, const QString& chave) {
    if (!c.temTabela(TabelaConferencia))
        throw ErroSim(QStringLiteral("Tabela NFE_CONFERENCIA_CEGA não encontrada no banco %1.").arg(banco));
    ContagemEstados e;
    QSqlQuery q =
        c.executa(QStringLiteral("select FLG_STATUS, count(*) from NFE_CONFERENCIA_CEGA where CHAVE_NFE = ? "
                                 "group by FLG_STATUS"),
                  {chave});
    while (q.next()) {
        const int n = q.value(1).toInt();
        const QString s = q.value(0).toString();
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

QString BancoSim::iniciaConferencia(const QString& banco, const QString& chave) {
    std::lock_guard l(m_mutex);
    try {
        Conexao loja(arquivoLoja(m_pastaDados, banco, chave));
        if (estados(loja, banco, chave).total > 0)
            return QStringLiteral("Conferência já iniciada para a nota %1.").arg(chave);
        QString xml;
        {
            Conexao nfeDb(arquivoNFe());
            if (nfeDb.temTabela(QStringLiteral("xml_documento"))) {
                QSqlQuery q = nfeDb.executa(
                    QStringLiteral("select documento_xml from xml_documento where chave_nfe = ?"), {chave});
                if (q.next()) xml = q.value(0).toString();
            }
        }
        if (xml.isEmpty()) return QStringLiteral("XML da nota %1 não encontrado no servidor.").arg(chave);
        nfe::TNFe nota;
        nfe::OpcoesLeitura opcoes;
        nfe::CarregaTextXML(xml, nota, opcoes);
        QSqlDatabase db = loja.db();
        db.transaction();
        try {
            const QDateTime agora = QDateTime::currentDateTime();
            for (const nfe::TProduto& p : nota.Produtos)
                loja.executa(
                    QStringLiteral("insert into NFE_CONFERENCIA_CEGA (DATA_CONF, CHAVE_NFE, NUM_ITEM, "
                                   "COD_PROD_XML, COD_BARRAS_XML, DESCRICAO_XML, UN_XML, QTDE_XML, "
                                   "QTDE_CONFERIDA, FLG_STATUS, COD_FUNC) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                   "'A', ?)"),
                    {agora, chave, p.NumItem, p.Codigo.left(60), p.CodigoEAN.left(50), p.Descricao.left(100),
                     p.UnidadeCompra.left(10), p.Quantidade, QVariant(QMetaType(QMetaType::Double)),
                     QVariant(QMetaType(QMetaType::Int))});
            db.commit();
        } catch (...) {
            db.rollback();
            throw;
        }
        return QStringLiteral("777");
    } catch (const ErroSim& e) {
        return e.texto;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

QString BancoSim::reabreConferencia(const QString& banco, const QString& chave) {
    std::lock_guard l(m_mutex);
    try {
        Conexao loja(arquivoLoja(m_pastaDados, banco, chave));
        const ContagemEstados e = estados(loja, banco, chave);
        if (e.total == 0) return QStringLiteral("Conferência não encontrada para a nota %1.").arg(chave);
        if (e.confirmadas > 0)
            return QStringLiteral("A conferência da nota %1 já foi confirmada.").arg(chave);
        if (e.finalizadas == 0)
            return QStringLiteral("A conferência da nota %1 não está finalizada.").arg(chave);
        loja.executa(QStringLiteral("update NFE_CONFERENCIA_CEGA set FLG_STATUS = 'A' where CHAVE_NFE = ?"),
                     {chave});
        return QStringLiteral("777");
    } catch (const ErroSim& e) {
        return e.texto;
    }
}

QString BancoSim::confirmaConferencia(const QString& banco, const QString& chave) {
    std::lock_guard l(m_mutex);
    try {
        Conexao loja(arquivoLoja(m_pastaDados, banco, chave));
        const ContagemEstados e = estados(loja, banco, chave);
        if (e.total == 0) return QStringLiteral("Conferência não encontrada para a nota %1.").arg(chave);
        if (e.confirmadas == e.total)
            return QStringLiteral("A conferência da nota %1 já foi confirmada.").arg(chave);
        loja.executa(QStringLiteral("update NFE_CONFERENCIA_CEGA set FLG_STATUS = 'C' where CHAVE_NFE = ?"),
                     {chave});
        return QStringLiteral("777");
    } catch (const ErroSim& e) {
        return e.texto;
    }
}

QString BancoSim::contaConferencia(const QString& banco, const QString& chave, bool diferenca) {
    std::lock_guard l(m_mutex);
    try {
        Conexao loja(arquivoLoja(m_pastaDados, banco, chave));
        const ContagemEstados e = estados(loja, banco, chave);
        if (e.abertas == 0) return QStringLiteral("Nenhuma conferência aberta para a nota %1.").arg(chave);
        loja.executa(
            QStringLiteral("update NFE_CONFERENCIA_CEGA set QTDE_CONFERIDA = QTDE_XML, COD_FUNC = 1, "
                           "FLG_STATUS = 'F', DATA_CONF = ? where CHAVE_NFE = ?"),
            {QDateTime::currentDateTime(), chave});
        if (diferenca)
            loja.executa(
                QStringLiteral("update NFE_CONFERENCIA_CEGA set QTDE_CONFERIDA = QTDE_XML - 1 where "
                               "CHAVE_NFE = ? and NUM_ITEM = (select min(NUM_ITEM) from NFE_CONFERENCIA_CEGA "
                               "where CHAVE_NFE = ?)"),
                {chave, chave});
        return QStringLiteral("777");
    } catch (const ErroSim& e) {
        return e.texto;
    }
}

} // namespace tarvix::sim
