/*
 * Turns the settings of the program folder into connection strings, and such strings back into the
 * parameters a database is opened with. LeConfigConexao reads the INI into a ConfigConexao,
 * StringConexaoAdm fetches the password and writes the pairs, and ParametrosDaString takes them
 * apart again. ValorAdo and paresConexao are two halves of one quoting rule, so a change to either
 * must be matched in the other. Nothing is kept between calls: the INI and password files are read
 * anew whenever they are needed.
 */
#include "data/conexao_adm.h"

#include "common/erro.h"
#include "common/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvix::data {

using common::Erro;

namespace {
// Makes a configured path absolute against the program folder rather than the process's working
// directory. An empty path stays empty, because the password functions test for that to learn that
// no file was configured. With folder /opt/app/, "../dados" becomes /opt/dados, while /srv/dados
// comes back as it is.
QString absolutoNoPrograma(const QString& pasta, const QString& caminho) {
    if (caminho.isEmpty()) return caminho;
    const QString c = QDir::fromNativeSeparators(caminho);
    if (QDir::isAbsolutePath(c)) return c;
    return QDir::cleanPath(common::ComBarraFinal(pasta) + c);
}
} // namespace

ConfigConexao LeConfigConexao(const QString& pastaPrograma) {
    const QString pasta = common::ComBarraFinal(pastaPrograma);
    const QString arquivo = pasta + ArquivoConexao;
    if (!QFileInfo::exists(arquivo))
        throw Erro(QStringLiteral("Arquivo de conexão não encontrado: %1").arg(arquivo));
    auto le = [&](const char* chave, const QString& padrao = {}) {
        return common::LeValorIni(arquivo, SecaoConexao, QLatin1String(chave), padrao);
    };
    ConfigConexao c;
    const QString driver = le("Driver", QStringLiteral("SQLite"));
    // Both spellings select SQL Server, whatever their case. An unknown name raises an error
    // instead of falling back to a default, so a misspelt driver cannot open another kind of
    // database.
    if (driver.compare(QLatin1String("SQLServer"), Qt::CaseInsensitive) == 0 ||
        driver.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0)
        c.driver = Driver::SQLServer;
    else if (driver.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        c.driver = Driver::SQLite;
    else
        throw Erro(QStringLiteral("Driver de banco desconhecido em %1: %2").arg(ArquivoConexao, driver));
    c.servidor = le("Servidor");
    // For a file database Servidor is a folder, and an empty one becomes ".", which resolves to
    // the program folder itself. A server name must not go through this step, since it would be
    // turned into a path.
    if (BancoEmArquivo(c.driver))
        c.servidor = absolutoNoPrograma(pasta, c.servidor.isEmpty() ? QStringLiteral(".") : c.servidor);
    c.banco = le("Banco");
    if (c.banco.isEmpty())
        throw Erro(QStringLiteral("Banco principal não informado em %1.").arg(ArquivoConexao));
    c.multiLoja = le("MultiLoja", QStringLiteral("0")).trimmed() == QLatin1String("1");
    c.usuario = le("Usuario");
    c.odbcDriver = le("OdbcDriver");
    c.senhaArquivo = absolutoNoPrograma(pasta, le("SenhaArquivo"));
    c.usuarioBanco = le("UsuarioBanco");
    c.senhaBancoArquivo = absolutoNoPrograma(pasta, le("SenhaBancoArquivo"));
    return c;
}

QString LeArquivoSenha(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.exists()) throw Erro(QStringLiteral("Arquivo de senha não encontrado: %1").arg(arquivo));
#ifndef Q_OS_WIN
    // One bit for group or others is enough to refuse the file: mode 0640 fails through ReadGroup,
    // 0600 passes. Windows builds leave this check out.
    const auto outros =
        QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (f.permissions() & outros)
        throw Erro(QStringLiteral("O arquivo de senha %1 pode ser lido por outros usuários. "
                                  "Restrinja o acesso (chmod 600) e tente de novo.")
                       .arg(arquivo));
#endif
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não foi possível ler o arquivo de senha %1.").arg(arquivo));
    QString s = QString::fromUtf8(f.readLine());
    // Only line-end characters are removed, so a CRLF file works and blanks at the end of the
    // password are kept.
    while (s.endsWith(QLatin1Char('\n')) || s.endsWith(QLatin1Char('\r')))
        s.chop(1);
    return s;
}

QString SenhaConexao(const ConfigConexao& cfg) {
    if (BancoEmArquivo(cfg.driver)) return {};
    // The variable wins over the file as soon as it is set, even to an empty text, and the file is
    // then not opened.
    if (qEnvironmentVariableIsSet("TARVIX_SENHA_BANCO")) return qEnvironmentVariable("TARVIX_SENHA_BANCO");
    if (!cfg.senhaArquivo.isEmpty()) return LeArquivoSenha(cfg.senhaArquivo);
    return {};
}

QString UsuarioBancoLojas(const ConfigConexao& cfg) {
    return cfg.usuarioBanco.isEmpty() ? cfg.usuario : cfg.usuarioBanco;
}

QString SenhaBancoLojas(const ConfigConexao& cfg) {
    if (BancoEmArquivo(cfg.driver)) return {};
    if (qEnvironmentVariableIsSet("TARVIX_SENHA_BANCO_LOJAS"))
        return qEnvironmentVariable("TARVIX_SENHA_BANCO_LOJAS");
    if (!cfg.senhaBancoArquivo.isEmpty()) return LeArquivoSenha(cfg.senhaBancoArquivo);
    return SenhaConexao(cfg);
}

// Quotes a value that would otherwise be cut or altered on reading: one with a semicolon, a quote,
// or blanks at either end, which paresConexao trims from unquoted values. Inner double quotes are
// doubled, so a"b;c becomes "a""b;c".
QString ValorAdo(const QString& valor) {
    if (!valor.contains(QLatin1Char(';')) && !valor.contains(QLatin1Char('"')) &&
        !valor.contains(QLatin1Char('\'')) && valor.trimmed() == valor)
        return valor;
    QString v = valor;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QString StringConexaoAdm(const ConfigConexao& cfg) {
    QStringList partes;
    if (BancoEmArquivo(cfg.driver)) {
        // ParametrosDaString later recognises the driver by this text: it looks for "SQLite"
        // inside the provider and takes anything else as SQL Server.
        partes << QStringLiteral("Provider=SQLite");
    } else {
        partes << QStringLiteral("Provider=SQLOLEDB.1")
               << QStringLiteral("Password=%1").arg(ValorAdo(SenhaConexao(cfg)))
               << QStringLiteral("Persist Security Info=True")
               << QStringLiteral("User ID=%1").arg(ValorAdo(cfg.usuario));
    }
    partes << QStringLiteral("Initial Catalog=%1").arg(ValorAdo(cfg.banco))
           << QStringLiteral("Data Source=%1").arg(ValorAdo(cfg.servidor));
    if (!cfg.odbcDriver.isEmpty()) partes << QStringLiteral("ODBC Driver=%1").arg(ValorAdo(cfg.odbcDriver));
    return partes.join(QLatin1Char(';'));
}

QString StringConexaoAdm(const QString& pasta) {
    return StringConexaoAdm(LeConfigConexao(pasta));
}

quint8 GetMultiLoja(const QString& pasta) {
    return LeConfigConexao(pasta).multiLoja ? 1 : 0;
}

namespace {
// Pairs of an ADO-style string in their order, keys as written.
QList<QPair<QString, QString>> paresConexao(const QString& str) {
    QList<QPair<QString, QString>> r;
    int i = 0;
    const int n = str.size();
    while (i < n) {
        // The key ends at the first "=", so a value may hold further ones unquoted: A=b=c gives
        // key A and value b=c. Remaining text without any "=" ends the loop and is dropped.
        const int igual = str.indexOf(QLatin1Char('='), i);
        if (igual < 0) break;
        const QString chave = str.mid(i, igual - i).trimmed();
        int j = igual + 1;
        while (j < n && str[j] == QLatin1Char(' '))
            ++j;
        QString valor;
        if (j < n && (str[j] == QLatin1Char('"') || str[j] == QLatin1Char('\''))) {
            const QChar aspa = str[j++];
            while (j < n) {
                if (str[j] == aspa) {
                    // A doubled quote stands for one literal quote and does not close the value:
                    // "a""b;c" reads as a"b;c. Without a closing quote the value runs to the end
                    // of the string.
                    if (j + 1 < n && str[j + 1] == aspa) {
                        valor += aspa;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                valor += str[j++];
            }
            // The search starts after the closing quote, so a semicolon inside the value does not
            // split the pair.
            const int pv = str.indexOf(QLatin1Char(';'), j);
            i = pv < 0 ? n : pv + 1;
        } else {
            const int pv = str.indexOf(QLatin1Char(';'), j);
            valor = str.mid(j, (pv < 0 ? n : pv) - j).trimmed();
            i = pv < 0 ? n : pv + 1;
        }
        if (!chave.isEmpty()) r.append({chave, valor});
    }
    return r;
}
} // namespace

// Keys are lowered here, so lookups in the map must use lower-case names. When a key repeats, the
// last value wins.
QMap<QString, QString> LeStringConexao(const QString& str) {
    QMap<QString, QString> r;
    for (const auto& [chave, valor] : paresConexao(str))
        r.insert(chave.toLower(), valor);
    return r;
}

QString ValorStringConexao(const QString& str, const QString& chave) {
    return LeStringConexao(str).value(chave.toLower());
}

// Rebuilds the string pair by pair, keeping the order and spelling of the keys and quoting the
// values afresh. The new catalog takes the place of the first Initial Catalog, later repeats are
// dropped, and it is appended when there was none: "Initial Catalog=X;A=1" with Y gives "Initial
// Catalog=Y;A=1".
QString TrocaCatalogo(const QString& str, const QString& catalogo) {
    QStringList partes;
    bool trocou = false;
    for (const auto& [chave, valor] : paresConexao(str)) {
        if (chave.compare(QLatin1String("Initial Catalog"), Qt::CaseInsensitive) == 0) {
            if (!trocou) partes << QStringLiteral("Initial Catalog=%1").arg(ValorAdo(catalogo));
            trocou = true;
        } else {
            partes << chave + QLatin1Char('=') + ValorAdo(valor);
        }
    }
    if (!trocou) partes << QStringLiteral("Initial Catalog=%1").arg(ValorAdo(catalogo));
    return partes.join(QLatin1Char(';'));
}

ParametrosConexao ParametrosDaString(const QString& str, const QString& pastaPrograma) {
    const QMap<QString, QString> m = LeStringConexao(str);
    ParametrosConexao p;
    // The presence of driverid decides which key names are read, because the two forms name the
    // same settings differently.
    if (m.contains(QStringLiteral("driverid"))) {
        p.driver =
            m.value(QStringLiteral("driverid")).compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0
                ? Driver::SQLite
                : Driver::SQLServer;
        p.banco = m.value(QStringLiteral("database"));
        p.usuario = m.value(QStringLiteral("user_name"));
        p.senha = m.value(QStringLiteral("password"));
        p.servidor = m.value(QStringLiteral("server"));
    } else {
        p.driver = m.value(QStringLiteral("provider")).contains(QLatin1String("SQLite"), Qt::CaseInsensitive)
                       ? Driver::SQLite
                       : Driver::SQLServer;
        p.banco = m.value(QStringLiteral("initial catalog"), m.value(QStringLiteral("database")));
        p.usuario = m.value(QStringLiteral("user id"));
        p.senha = m.value(QStringLiteral("password"));
        p.servidor = m.value(QStringLiteral("data source"));
        p.odbcDriver = m.value(QStringLiteral("odbc driver"));
    }
    if (BancoEmArquivo(p.driver)) p.servidor = absolutoNoPrograma(pastaPrograma, p.servidor);
    return p;
}

QString StringConexaoADOparaFireDAC(const QString& StrConex) {
    if (StrConex.isEmpty()) return {};
    auto valorDe = [&](const QString& chave) {
        const int p = StrConex.indexOf(chave);
        const QString resto = p >= 0 ? StrConex.mid(p) : StrConex;
        const int igual = resto.indexOf(QLatin1Char('='));
        const int pv = resto.indexOf(QLatin1Char(';'));
        if (igual < 0 || pv < 0 || pv < igual) return QString();
        return resto.mid(igual + 1, pv - igual - 1);
    };
    const QString catalogo = valorDe(QStringLiteral("Initial Catalog="));
    const QString usuario = valorDe(QStringLiteral("User ID="));
    const QString senha = valorDe(QStringLiteral("Password="));
    const QString fonte = valorDe(QStringLiteral("Data Source="));
    return QStringLiteral("Database=") + catalogo + QStringLiteral(";User_Name=") + usuario +
           QStringLiteral(";Password=") + senha + QStringLiteral(";Server=") + fonte +
           QStringLiteral(";DriverID=MSSQL;MARS=Yes");
}

} // namespace tarvix::data
