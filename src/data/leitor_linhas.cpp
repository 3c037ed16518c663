/*
 * Reads the rows of an executed Query straight from the SQLite statement behind it, avoiding a
 * QVariant for most cells. The constructor decides the mode once: with m_f set, rows and cells
 * come from SQLite's C routines; with m_f null, every call goes to the Query instead. In direct
 * mode proxima moves the statement and the typed readers look at its current row through tipo.
 * Clearing m_comando marks the end, after which cells read as null.
 */
#include "data/leitor_linhas.h"

#include "common/erro.h"

#include <QSqlResult>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace tarvix::data {

// The few SQLite routines the reader calls, from the library the Qt driver has already loaded: a second copy
// of SQLite must never touch the driver's statements, so nothing is loaded here.
struct FuncoesSqlite {
    // No SQLite header is included, so statements and connections pass as void*; each signature
    // must match the C routine bound to it in Funcoes.
    int (*step)(void*);
    int (*stmt_busy)(void*);
    int (*column_count)(void*);
    int (*column_type)(void*, int);
    const unsigned char* (*column_text)(void*, int);
    int (*column_bytes)(void*, int);
    long long (*column_int64)(void*, int);
    double (*column_double)(void*, int);
    const void* (*column_blob)(void*, int);
    void* (*db_handle)(void*);
    const char* (*errmsg)(void*);
};

namespace {

// SQLite's own column type codes, followed by its step result codes; the values are fixed by its C
// interface.
constexpr int Inteiro = 1, Real = 2, Texto = 3, Blob = 4, Nulo = 5;
constexpr int Linha = 100, Fim = 101, Ocupado = 5, Travado = 6;
// Texts up to this size are compared with the row before's (codes, flags, units, names).
constexpr int CurtoParaRepetir = 64;

const FuncoesSqlite* Funcoes() {
    static const FuncoesSqlite* f = []() -> const FuncoesSqlite* {
#ifdef Q_OS_UNIX
        // RTLD_NOLOAD yields a handle only when the library is already in the process. A null
        // handle, or one missing symbol below, returns null and leaves the readers on the Query
        // path. The static initialiser runs this search once per process.
        void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return nullptr;
        static FuncoesSqlite r;
        bool ok = true;
        auto liga = [&](auto& p, const char* nome) {
            p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(dlsym(lib, nome));
            ok = ok && p;
        };
        liga(r.step, "sqlite3_step");
        liga(r.stmt_busy, "sqlite3_stmt_busy");
        liga(r.column_count, "sqlite3_column_count");
        liga(r.column_type, "sqlite3_column_type");
        liga(r.column_text, "sqlite3_column_text");
        liga(r.column_bytes, "sqlite3_column_bytes");
        liga(r.column_int64, "sqlite3_column_int64");
        liga(r.column_double, "sqlite3_column_double");
        liga(r.column_blob, "sqlite3_column_blob");
        liga(r.db_handle, "sqlite3_db_handle");
        liga(r.errmsg, "sqlite3_errmsg");
        return ok ? &r : nullptr;
#else
        return nullptr;
#endif
    }();
    return f;
}

} // namespace

// Each early return leaves m_f null, which selects the Query path: no result, an inactive query,
// another database driver, or routines that could not be bound.
LeitorLinhas::LeitorLinhas(Query& q) : m_q(q) {
    const QSqlResult* r = q.qt().result();
    if (!r || !q.ativa()) return;
    const QVariant h = r->handle();
    if (qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return;
    const FuncoesSqlite* f = Funcoes();
    // The variant stores the statement pointer itself, so constData is the address of that pointer
    // and is dereferenced once.
    void* comando = *static_cast<void* const*>(h.constData());
    if (!f || !comando) return;
    m_f = f;
    m_comando = comando;
    // The driver steps to the first row when the query runs and resets the statement when there is none.
    m_naPrimeira = f->stmt_busy(comando) != 0;
    m_colunas = f->column_count(comando);
    m_ultimos.resize(size_t(m_colunas));
}

bool LeitorLinhas::proxima() {
    if (!m_f) return m_q.next();
    if (!m_comando) return false;
    // The first row is already loaded, so the first call must not step, or that row would be
    // skipped.
    if (m_naPrimeira) {
        m_naPrimeira = false;
        return true;
    }
    // Stepping a finished statement could run the query again from its first row, so the end is
    // detected before the step and remembered by clearing m_comando.
    if (!m_f->stmt_busy(m_comando)) { // no row at all, or the rows are over
        m_comando = nullptr;
        return false;
    }
    const int rc = m_f->step(m_comando);
    if (rc == Linha) return true;
    if (rc == Fim) {
        m_comando = nullptr;
        return false;
    }
    // The message is fetched while m_comando is still set, since the connection is reached through
    // the statement.
    const QString erro = QString::fromUtf8(m_f->errmsg(m_f->db_handle(m_comando)));
    m_comando = nullptr;
    if (rc == Ocupado || rc == Travado)
        throw ErroBancoOcupado(QStringLiteral("O banco de dados está ocupado por outro programa ou estação e "
                                              "continuou bloqueado. Tente novamente em instantes."),
                               erro);
    throw common::ErroBanco(erro.isEmpty() ? QStringLiteral("Falha no banco de dados.") : erro, erro);
}

// Answers Nulo for a column out of range or after the last row, so the readers below never pass
// SQLite a cleared statement or a bad index.
int LeitorLinhas::tipo(int coluna) const {
    if (!m_comando || coluna < 0 || coluna >= m_colunas) return Nulo;
    return m_f->column_type(m_comando, coluna);
}

QVariant LeitorLinhas::valor(int coluna) const {
    if (!m_f) return m_q.valor(coluna);
    // As the driver gives them.
    switch (tipo(coluna)) {
    case Inteiro:
        return QVariant(qlonglong(m_f->column_int64(m_comando, coluna)));
    case Real:
        return QVariant(m_f->column_double(m_comando, coluna));
    case Texto: {
        // The text is requested before its length: column_text may convert the value to UTF-8, and
        // column_bytes then counts the converted bytes.
        const auto* p = reinterpret_cast<const char*>(m_f->column_text(m_comando, coluna));
        return QVariant(QString::fromUtf8(p, m_f->column_bytes(m_comando, coluna)));
    }
    case Blob: {
        const auto* p = static_cast<const char*>(m_f->column_blob(m_comando, coluna));
        return QVariant(QByteArray(p, m_f->column_bytes(m_comando, coluna)));
    }
    default:
        // A null that still carries the QString type, so isNull is true and toString gives an
        // empty text.
        return QVariant(QMetaType::fromType<QString>());
    }
}

QString LeitorLinhas::texto(int coluna) {
    if (!m_f) return m_q.texto(coluna);
    const int t = tipo(coluna);
    if (t == Nulo) return {};
    if (t != Texto) return valor(coluna).toString();
    const auto* p = reinterpret_cast<const char*>(m_f->column_text(m_comando, coluna));
    const int n = m_f->column_bytes(m_comando, coluna);
    if (n > CurtoParaRepetir) return QString::fromUtf8(p, n);
    // Each column remembers its last short text. If a unit column holds "UN" on row after row, the
    // two bytes match and the same QString is shared without decoding again. The limit counts
    // UTF-8 bytes, not characters, and valido tells an unused slot from a remembered empty text.
    Ultimo& u = m_ultimos[size_t(coluna)];
    if (!u.valido || u.bytes.size() != size_t(n) || std::memcmp(u.bytes.data(), p, size_t(n)) != 0) {
        u.bytes.assign(p, size_t(n));
        u.texto = QString::fromUtf8(p, n);
        u.valido = true;
    }
    return u.texto;
}

qint64 LeitorLinhas::inteiro64(int coluna) const {
    if (!m_f) return m_q.valor(coluna).toLongLong();
    const int t = tipo(coluna);
    if (t == Inteiro) return m_f->column_int64(m_comando, coluna);
    // Reals, texts and blobs go through QVariant's conversion, which gives 0 for text that is not
    // a number.
    return t == Nulo ? 0 : valor(coluna).toLongLong();
}

int LeitorLinhas::inteiro(int coluna) const {
    if (!m_f) return m_q.inteiro(coluna);
    const int t = tipo(coluna);
    if (t == Inteiro) return int(m_f->column_int64(m_comando, coluna));
    return t == Nulo ? 0 : valor(coluna).toInt();
}

double LeitorLinhas::real(int coluna) const {
    if (!m_f) return m_q.real(coluna);
    const int t = tipo(coluna);
    if (t == Real) return m_f->column_double(m_comando, coluna);
    // SQLite can return an integer for a whole value in a numeric column, so 10 is widened to 10.0
    // here without a QVariant.
    if (t == Inteiro) return double(m_f->column_int64(m_comando, coluna));
    return t == Nulo ? 0 : valor(coluna).toDouble();
}

QDateTime LeitorLinhas::dataHora(int coluna) {
    if (!m_f) return LeDataHora(m_q.valor(coluna));
    const int t = tipo(coluna);
    if (t == Nulo) return {};
    if (t != Texto) return LeDataHora(valor(coluna));
    // Going through texto lets a date repeated from the row before reuse its decoded string; the
    // parsing itself still runs for each row.
    return LeDataHora(QVariant(texto(coluna)));
}

} // namespace tarvix::data
