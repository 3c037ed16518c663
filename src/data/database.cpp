/*
 * Runs SQL over QtSql against SQLite or SQL Server and turns statement failures into ErroBanco
 * exceptions. A statement goes through consulta() or prepara(), which check the thread, open the
 * connection when needed and hand back a Query holding the cursor; executa(), escalar() and the
 * catalog helpers build on consulta(). define() or abre() must supply the parameters before the
 * first statement. Transaction objects share a nesting level and a rollback-only flag kept in the
 * Database, so only the outermost one begins or ends the real transaction. ReservaCodigo() reads
 * that level to refuse work outside a transaction.
 */
#include "data/database.h"

#include "common/erro.h"
#include "common/ini.h"
#include "data/odbc.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QThread>
#include <atomic>

namespace tarvix::data {

using common::ErroBanco;

// Joins the parts without checking them, so abre() and anexa() validate the catalog name before
// they open the file.
QString ParametrosConexao::arquivoSqlite() const {
    return common::ComBarraFinal(servidor) + banco + QStringLiteral(".db");
}

QString ParametrosConexao::descricao() const {
    if (driver == Driver::SQLite) return QStringLiteral("SQLite %1").arg(arquivoSqlite());
    return QStringLiteral("SQL Server %1, banco %2").arg(servidor, banco);
}

// ---------------------------------------------------------------- Query

int Query::indice(const QString& coluna) const {
    // The map is built once per execution and keyed in lower case. When a join returns two columns
    // of the same name, the later one replaces the earlier; reading by position still reaches
    // both.
    if (!m_indices) {
        m_indices = std::make_shared<QHash<QString, int>>();
        const QSqlRecord r = m_q.record();
        for (int i = 0; i < r.count(); ++i)
            m_indices->insert(r.fieldName(i).toLower(), i);
    }
    return m_indices->value(coluna.toLower(), -1);
}

QVariant Query::valor(const QString& coluna) const {
    const int i = indice(coluna);
    // An unknown column raises no error: nulo() is true for a misspelt name just as for a null
    // value.
    if (i < 0) return {};
    return m_q.value(i);
}

// Restarts the shared cursor, so copies of this Query lose their rows too. The Database is held by
// plain pointer and must outlive the Query.
void Query::executa(const Valores& valores) {
    m_db->verificaThread();
    m_indices.reset();
    m_db->liga(m_q, valores);
    if (!m_q.exec()) m_db->falha(m_sql, m_q.lastError());
}

void Query::executa(const ValoresNomeados& valores) {
    m_db->verificaThread();
    m_indices.reset();
    m_db->liga(m_q, valores);
    if (!m_q.exec()) m_db->falha(m_sql, m_q.lastError());
}

// ---------------------------------------------------------------- Database

namespace {
// Qt registers connections by name for the whole process, so each Database needs its own. The
// counter is atomic because objects may be created on several threads.
QString novoNomeConexao() {
    static std::atomic<int> contador{0};
    return QStringLiteral("tarvix_%1").arg(++contador);
}

bool temMarcadores(const QString& sql) {
    // Only a hint for the fast path: statements without values and without markers run directly.
    return sql.contains(QLatin1Char('?')) || sql.contains(QLatin1Char(':'));
}
} // namespace

Database::Database() : m_nomeConexao(novoNomeConexao()) {}

// The delegated constructor has already completed when abre() runs, so if it throws the destructor
// still runs and finds nothing left to close.
Database::Database(const ParametrosConexao& parametros) : Database() {
    abre(parametros);
}

Database::~Database() {
    fecha();
}

QSqlDatabase Database::qt() const {
    // The false stops Qt from opening the connection by itself, which would skip the lock wait and
    // foreign key setup done in abre().
    return QSqlDatabase::database(m_nomeConexao, false);
}

bool Database::aberto() const {
    if (!QSqlDatabase::contains(m_nomeConexao)) return false;
    return qt().isOpen();
}

void Database::define(const ParametrosConexao& parametros) {
    // Closing first keeps statements from running on the old connection under the new parameters.
    fecha();
    m_param = parametros;
    m_definido = true;
}

void Database::abre(const ParametrosConexao& parametros) {
    define(parametros);
    abre();
}

// Drops any previous connection, resolves the file or ODBC string, opens, then sets the lock wait.
// The setup statements pass through consulta(), whose garanteAberto() finds the connection open
// and so does not recurse.
void Database::abre() {
    if (!m_definido) throw ErroBanco(QStringLiteral("Conexão com o banco de dados não configurada."));
    fecha();
    const Dialect& d = dialect();
    QString nomeBase;
    if (m_param.driver == Driver::SQLite) {
        ValidaNomeBanco(m_param.banco);
        nomeBase = m_param.arquivoSqlite();
        // SQLite would silently create an empty database for a mistyped name, hence the check
        // before opening.
        if (!QFileInfo::exists(nomeBase)) {
            if (!m_param.criaSeAusente)
                throw ErroBanco(QStringLiteral("Banco de dados não encontrado: %1").arg(nomeBase),
                                QStringLiteral("arquivo ausente: %1").arg(nomeBase));
            QDir().mkpath(QFileInfo(nomeBase).absolutePath());
        }
    } else {
        // An empty catalog is accepted for SQL Server, whereas SQLite needs one to form its file
        // name.
        if (!m_param.banco.isEmpty()) ValidaNomeBanco(m_param.banco);
        nomeBase = StringOdbc(m_param);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(d.driverQt(), m_nomeConexao);
        db.setDatabaseName(nomeBase);
        if (m_param.driver == Driver::SQLServer)
            db.setConnectOptions(
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(m_param.timeoutLoginSegundos));
        if (!db.open()) {
            const QSqlError erro = db.lastError();
            // Qt requires every handle to be gone before removeDatabase(), so the local one is
            // emptied here. The error was copied first because it is read through that handle.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_nomeConexao);
            falha(QStringLiteral("(conexão: %1)").arg(m_param.descricao()), erro);
        }
    }
    // Must precede the next statement: on a reopening from another thread, verificaThread() would
    // still compare with the old owner and throw. The wait is configured in seconds and passed on
    // in milliseconds, so 15 becomes 15000.
    m_thread = QThread::currentThread();
    // Several workstations share the database: a lock held by another one is waited for, but not for ever.
    executa(d.sqlEsperaBloqueio(m_param.esperaBloqueioSegundos * 1000));
    if (m_param.driver == Driver::SQLite) configuraSqlite();
}

// SQLite keeps this setting per connection, so it has to be repeated at every opening.
void Database::configuraSqlite() {
    // The ERP's cascades (entry items -> accounting rows) need foreign keys on.
    executa(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void Database::fecha() {
    // Attachments and transactions end with the connection; stale entries would make anexa() skip
    // an ATTACH that the next connection needs.
    m_anexados.clear();
    m_nivelTransacao = 0;
    m_somenteRollback = false;
    if (!QSqlDatabase::contains(m_nomeConexao)) return;
    {
        // The inner block destroys this handle before removeDatabase() runs.
        QSqlDatabase db = QSqlDatabase::database(m_nomeConexao, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_nomeConexao);
}

// Also reopens after fecha(), since the parameters are kept.
void Database::garanteAberto() {
    if (!aberto()) abre();
}

void Database::verificaThread() const {
    // Before the first opening there is no owner, so any thread may start.
    if (m_thread && QThread::currentThread() != m_thread)
        throw ErroBanco(QStringLiteral("Conexão com o banco de dados usada fora da sua thread."),
                        m_param.descricao());
}

// Masks the password wherever it occurs, since driver texts may echo the connection string.
QString Database::limpa(const QString& texto) const {
    QString t = texto;
    if (!m_param.senha.isEmpty()) t.replace(m_param.senha, QStringLiteral("***"));
    return t.trimmed();
}

void Database::falha(const QString& sql, const QSqlError& erro) const {
    const QString driver = limpa(erro.text());
    const QString detalhe = QStringLiteral("SQL: %1\n%2\n[%3]").arg(limpa(sql), driver, m_param.descricao());
    // A lock timeout gets its own exception type, so callers can tell a busy database from a
    // failing statement.
    if (dialect().esperaEsgotada(erro))
        throw ErroBancoOcupado(
            QStringLiteral("O banco de dados %1 está ocupado por outro programa ou estação e continuou "
                           "bloqueado depois de %2 segundos de espera. Nada foi gravado; tente novamente "
                           "em instantes.")
                .arg(m_param.banco)
                .arg(m_param.esperaBloqueioSegundos),
            detalhe);
    const QString texto = driver.isEmpty() ? QStringLiteral("Falha no banco de dados.") : driver;
    throw ErroBanco(texto, detalhe);
}

void Database::liga(QSqlQuery& q, const Valores& valores) const {
    const Dialect& d = dialect();
    for (int i = 0; i < valores.size(); ++i)
        q.bindValue(i, d.valorParametro(valores[i]));
}

void Database::liga(QSqlQuery& q, const ValoresNomeados& valores) const {
    const Dialect& d = dialect();
    for (const auto& [nome, valor] : valores) {
        // Both "p1" and ":p1" bind the marker :p1.
        const QString marcador = nome.startsWith(QLatin1Char(':')) ? nome : QLatin1Char(':') + nome;
        q.bindValue(marcador, d.valorParametro(valor));
    }
}

// Only prepares; values are bound and the statement runs in Query::executa().
Query Database::prepara(const QString& sql) {
    verificaThread();
    garanteAberto();
    QSqlQuery q(qt());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) falha(sql, q.lastError());
    return Query(this, std::move(q), sql);
}

Query Database::consulta(const QString& sql, const Valores& valores) {
    verificaThread();
    garanteAberto();
    QSqlQuery q(qt());
    q.setForwardOnly(true);
    // A colon inside a literal such as '10:30' also counts as a marker and merely sends the
    // statement down the prepared path. A time limit forces that path too, because the attribute
    // needs a prepared handle.
    if (valores.isEmpty() && !temMarcadores(sql) && m_tempoLimite <= 0) {
        if (!q.exec(sql)) falha(sql, q.lastError());
    } else {
        if (!q.prepare(sql)) falha(sql, q.lastError());
        aplicaTempoLimite(q);
        liga(q, valores);
        if (!q.exec()) falha(sql, q.lastError());
    }
    return Query(this, std::move(q), sql);
}

Query Database::consulta(const QString& sql, const ValoresNomeados& valores) {
    verificaThread();
    garanteAberto();
    QSqlQuery q(qt());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) falha(sql, q.lastError());
    aplicaTempoLimite(q);
    liga(q, valores);
    if (!q.exec()) falha(sql, q.lastError());
    return Query(this, std::move(q), sql);
}

// QODBC keeps no statement timeout of its own: the attribute goes on the prepared statement's handle, through
// the driver manager the plugin has already loaded.
void Database::aplicaTempoLimite(QSqlQuery& q) const {
    // When the limit cannot be applied, this returns quietly and the statement runs without one.
    if (m_tempoLimite <= 0 || m_param.driver != Driver::SQLServer || !q.result()) return;
    const QVariant h = q.result()->handle();
    // The plugin hands the statement handle over as a void* (SQLHANDLE).
    if (h.metaType() != QMetaType::fromType<void*>() && qstrcmp(h.typeName(), "SQLHANDLE") != 0) return;
    // constData() points at the variant's storage, which itself contains the handle, hence the
    // extra dereference.
    void* comando = *static_cast<void* const*>(h.constData());
    using SetStmtAttr = short (*)(void*, int, void*, int);
#ifdef Q_OS_WIN
    // Resolved once per process; if the symbol is not found the pointer stays null and the call
    // below is skipped.
    static const auto defineAtributo =
        reinterpret_cast<SetStmtAttr>(QLibrary::resolve(QStringLiteral("odbc32"), "SQLSetStmtAttr"));
#else
    static const auto defineAtributo =
        reinterpret_cast<SetStmtAttr>(QLibrary::resolve(QStringLiteral("odbc"), 2, "SQLSetStmtAttr"));
#endif
    constexpr int SqlAttrQueryTimeout = 0, SqlIsUInteger = -5;
    // The API takes integer attributes inside the pointer argument: a limit of 30 is passed as the
    // pointer value 30, not as the address of a 30.
    if (comando && defineAtributo)
        defineAtributo(comando, SqlAttrQueryTimeout, reinterpret_cast<void*>(quintptr(m_tempoLimite)),
                       SqlIsUInteger);
}

int Database::executa(const QString& sql, const Valores& valores) {
    return consulta(sql, valores).linhasAfetadas();
}

int Database::executa(const QString& sql, const ValoresNomeados& valores) {
    return consulta(sql, valores).linhasAfetadas();
}

QVariant Database::escalar(const QString& sql, const Valores& valores) {
    Query q = consulta(sql, valores);
    // No row gives an invalid QVariant, while a row holding null gives a valid one; existeTabela()
    // and existeColuna() depend on this difference.
    if (!q.next()) return {};
    return q.valor(0);
}

void Database::executaLote(const QString& sql) {
    if (m_param.driver == Driver::SQLServer) {
        consulta(sql);
        return;
    }
    // Statements run one by one, so a failure leaves the earlier ones applied unless a transaction
    // surrounds the call.
    for (const QString& comando : SeparaComandos(sql))
        consulta(comando);
}

qint64 Database::ultimoId() {
    return escalar(dialect().sqlUltimoId()).toLongLong();
}

void Database::anexa(const QString& banco) {
    // Comes first because the name is later written into the statement text, where it cannot be
    // bound.
    ValidaNomeBanco(banco);
    if (m_param.driver != Driver::SQLite) return;
    if (banco.compare(m_param.banco, Qt::CaseInsensitive) == 0) return;
    // The lower-case name serves as both set key and schema name, so "Loja1" and "LOJA1" share one
    // attachment.
    const QString chave = banco.toLower();
    if (m_anexados.count(chave)) return;
    verificaThread();
    garanteAberto();
    // Refused up front, before any attachment is changed.
    if (emTransacao())
        throw ErroBanco(QStringLiteral("O banco %1 não pode ser aberto durante uma transação.").arg(banco));
    ParametrosConexao outro = m_param;
    outro.banco = banco;
    const QString arquivo = outro.arquivoSqlite();
    // ATTACH would create a missing file instead of failing.
    if (!QFileInfo::exists(arquivo))
        throw ErroBanco(QStringLiteral("Banco de dados não encontrado: %1").arg(arquivo),
                        QStringLiteral("arquivo ausente: %1").arg(arquivo));
    // SQLite attaches at most ten files; start over when the list is full.
    if (m_anexados.size() >= 9) {
        // With nine attached, the next new one detaches them all and remains alone. Names from
        // earlier tabelaDe() calls then stop resolving, so obtain them again before use.
        for (const QString& a : m_anexados)
            consulta(QStringLiteral("DETACH DATABASE \"%1\"").arg(a));
        m_anexados.clear();
    }
    consulta(QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(chave), Valores{arquivo});
    m_anexados.insert(chave);
}

QString Database::tabelaDe(const QString& banco, const QString& tabela) {
    ValidaNomeBanco(banco);
    if (banco.compare(m_param.banco, Qt::CaseInsensitive) == 0) return tabela;
    if (m_param.driver == Driver::SQLite) {
        anexa(banco);
        // Lower case matches the schema name that anexa() gave the file.
        return dialect().nomeQualificado(banco.toLower(), tabela);
    }
    return dialect().nomeQualificado(banco, tabela);
}

bool Database::existeTabela(const QString& tabela) {
    // The unqualified sqlite_master covers this connection's own file, not the attached ones.
    if (m_param.driver == Driver::SQLite)
        return escalar(QStringLiteral(
                           "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? "
                           "COLLATE NOCASE"),
                       Valores{tabela})
            .isValid();
    return escalar(QStringLiteral("SELECT name FROM sysobjects WHERE name = ?"), Valores{tabela}).isValid();
}

bool Database::existeColuna(const QString& tabela, const QString& coluna) {
    if (m_param.driver == Driver::SQLite)
        return escalar(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"),
                       Valores{tabela, coluna})
            .isValid();
    // The column marker comes first in this text, so the values are bound in the opposite order to
    // the SQLite branch.
    return escalar(QStringLiteral(
                       "SELECT c.name FROM sysobjects t, syscolumns c WHERE t.id = c.id AND c.name = ? "
                       "AND t.name = ?"),
                   Valores{coluna, tabela})
        .isValid();
}

// Scans one character at a time, remembering which quote or comment it is inside. For example, "A;
// B 'x;y'" yields "A" and "B 'x;y'", because the second semicolon is met in the Aspas state.
QStringList Database::SeparaComandos(const QString& lote) {
    QStringList comandos;
    QString atual;
    enum class Estado { Normal, Aspas, AspasDuplas, Colchete, ComentarioLinha, ComentarioBloco };
    Estado e = Estado::Normal;
    for (int i = 0; i < lote.size(); ++i) {
        const QChar c = lote[i];
        const QChar prox = i + 1 < lote.size() ? lote[i + 1] : QChar();
        switch (e) {
        case Estado::Normal:
            if (c == QLatin1Char(';')) {
                if (!atual.trimmed().isEmpty()) comandos << atual.trimmed();
                atual.clear();
                // Skips the append below, so the separator stays out of both statements; ";;" adds
                // no empty one.
                continue;
            }
            if (c == QLatin1Char('\''))
                e = Estado::Aspas;
            else if (c == QLatin1Char('"'))
                e = Estado::AspasDuplas;
            else if (c == QLatin1Char('['))
                e = Estado::Colchete;
            else if (c == QLatin1Char('-') && prox == QLatin1Char('-'))
                e = Estado::ComentarioLinha;
            else if (c == QLatin1Char('/') && prox == QLatin1Char('*'))
                e = Estado::ComentarioBloco;
            break;
        case Estado::Aspas:
            if (c == QLatin1Char('\'')) e = Estado::Normal; // '' re-enters at once
            break;
        case Estado::AspasDuplas:
            if (c == QLatin1Char('"')) e = Estado::Normal;
            break;
        case Estado::Colchete:
            if (c == QLatin1Char(']')) e = Estado::Normal;
            break;
        case Estado::ComentarioLinha:
            if (c == QLatin1Char('\n')) e = Estado::Normal;
            break;
        case Estado::ComentarioBloco:
            if (c == QLatin1Char('*') && prox == QLatin1Char('/')) {
                // Both characters are consumed together; otherwise the slash would be read again
                // as normal text and, before an asterisk, open another comment.
                atual += c;
                atual += prox;
                ++i;
                e = Estado::Normal;
                continue;
            }
            break;
        }
        atual += c;
    }
    if (!atual.trimmed().isEmpty()) comandos << atual.trimmed();
    return comandos;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db, Modo modo) : m_db(db) {
    db.verificaThread();
    db.garanteAberto();
    // A nested transaction only raises the level; its mode is ignored and the outer one's locking
    // stands.
    if (db.m_nivelTransacao > 0) {
        m_externa = false;
        ++db.m_nivelTransacao;
        return;
    }
    m_externa = true;
    if (db.m_param.driver == Driver::SQLite) {
        // Sent as text because Qt's transaction() offers no choice of BEGIN mode.
        const QString sql =
            modo == Modo::Imediato ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
        QSqlQuery q(db.qt());
        if (!q.exec(sql)) db.falha(sql, q.lastError());
    } else {
        QSqlDatabase qdb = db.qt();
        if (!qdb.transaction()) db.falha(QStringLiteral("BEGIN TRANSACTION"), qdb.lastError());
    }
    // Set only after the start succeeded, so a failed BEGIN leaves emTransacao() false.
    db.m_nivelTransacao = 1;
    db.m_somenteRollback = false;
}

Transaction::~Transaction() {
    if (m_fechada) return;
    try {
        rollback();
    } catch (...) {
    }
}

void Transaction::commit() {
    if (m_fechada) return;
    // Marked before anything can throw, so the destructor does not roll back a second time.
    m_fechada = true;
    if (!m_externa) {
        --m_db.m_nivelTransacao;
        return;
    }
    QSqlDatabase qdb = m_db.qt();
    // Example: outer at level 1, nested at 2. The nested one rolls back, setting the flag and
    // returning to 1; the outer commit then undoes everything and throws, so the caller cannot
    // take the work as saved.
    if (m_db.m_somenteRollback) {
        qdb.rollback();
        m_db.m_nivelTransacao = 0;
        m_db.m_somenteRollback = false;
        throw ErroBanco(QStringLiteral("A gravação foi desfeita por uma falha anterior."),
                        QStringLiteral("commit de transação com parte interna desfeita"));
    }
    if (!qdb.commit()) {
        // Copied before the rollback, which could overwrite the connection's last error.
        const QSqlError erro = qdb.lastError();
        qdb.rollback();
        m_db.m_nivelTransacao = 0;
        m_db.falha(QStringLiteral("COMMIT"), erro);
    }
    m_db.m_nivelTransacao = 0;
}

void Transaction::rollback() {
    if (m_fechada) return;
    m_fechada = true;
    if (!m_externa) {
        // Nothing is undone yet: the nested work stays in place until the outer transaction ends.
        m_db.m_somenteRollback = true;
        --m_db.m_nivelTransacao;
        return;
    }
    m_db.m_nivelTransacao = 0;
    m_db.m_somenteRollback = false;
    // If the connection was closed meanwhile, there is nothing left to roll back, and qt() would
    // have no open connection.
    if (m_db.aberto()) m_db.qt().rollback();
}

// ---------------------------------------------------------------- codes

int ReservaCodigo(Database& db, const QString& tabela, const QString& coluna) {
    // Names reach the statement text: the same rule as database names.
    if (!NomeBancoValido(tabela) || !NomeBancoValido(coluna))
        throw ErroBanco(QStringLiteral("Nome inválido para a reserva de código: %1.%2").arg(tabela, coluna));
    // Outside a transaction the lock would end with the read and two programs could take the same code.
    if (!db.emTransacao())
        throw ErroBanco(QStringLiteral("Reserva de código fora de uma transação."),
                        QStringLiteral("%1.%2").arg(tabela, coluna));
    // MAX over an empty table is null, which toInt() reads as 0, giving 1; a highest code of 41
    // gives 42. The dialect's suffix asks for the lock that lasts until the transaction ends.
    return db.escalar(
                 QStringLiteral("SELECT MAX(%1) FROM %2%3").arg(coluna, tabela, db.dialect().travaAteOFim()))
               .toInt() +
           1;
}

} // namespace tarvix::data
