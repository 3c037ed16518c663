/*
 * Gives the commands their shared base: argument parsing, the table of commands, output, and the
 * choice of program folder. The table is filled by static RegistraComando objects in the command
 * files and read by main. Parsing errors are thrown as common::Erro rather than printed.
 */
#include "cli/comando.h"

#include "app/sessao.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/ini.h"

#include <cstdio>

namespace tarvix::cli {

// Accepts "--pasta P" and "--pasta=P". A single dash or a bare "--" counts as positional. When an
// option is repeated, the last value wins.
Argumentos::Argumentos(const QStringList& args, const QStringList& opcoesComValor, const QStringList& flags) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            QString nome = a, valor;
            // Splits at the first equals sign only, so "--codigo=A=B" keeps the value "A=B".
            const int eq = a.indexOf(QLatin1Char('='));
            if (eq > 0) {
                nome = a.left(eq);
                valor = a.mid(eq + 1);
            }
            if (flags.contains(nome)) {
                // A flag is stored with an empty value, since its presence in the map is what tem
                // tests; text after an equals sign is dropped.
                m_opcoes[nome] = QString();
            } else if (opcoesComValor.contains(nome)) {
                if (eq < 0) {
                    if (i + 1 >= args.size())
                        throw common::Erro(QStringLiteral("A opção %1 precisa de um valor.").arg(nome));
                    // Takes the next argument whatever it looks like, and the increment keeps the
                    // loop from reading it again.
                    valor = args[++i];
                }
                m_opcoes[nome] = valor;
            } else {
                throw common::Erro(QStringLiteral("Opção desconhecida: %1").arg(nome));
            }
        } else {
            m_posicionais.append(a);
        }
    }
}

// The default applies only when the option is absent: "--pasta=" returns an empty string, not
// padrao.
QString Argumentos::valor(const QString& opcao, const QString& padrao) const {
    auto it = m_opcoes.find(opcao);
    return it == m_opcoes.end() ? padrao : it->second;
}

std::map<QString, Comando>& Comandos() {
    // Created on the first call, so a registration can run during static initialization whatever
    // the order of the source files. The map also keeps the general help sorted by name.
    static std::map<QString, Comando> c;
    return c;
}

RegistraComando::RegistraComando(Comando c) {
    // A second command with the same name would replace the first without notice.
    Comandos()[c.nome] = std::move(c);
}

QDate DataDaOpcao(const Argumentos& a, const QString& opcao, const QDate& padrao) {
    if (!a.tem(opcao)) return padrao;
    const QDate d = common::StrToDate(a.valor(opcao));
    if (!d.isValid())
        throw common::Erro(
            QStringLiteral("Data inválida em %1: %2 (use dd/mm/aaaa)").arg(opcao, a.valor(opcao)));
    return d;
}

QJsonValue DataJson(const QDateTime& d) {
    return d.isValid() ? QJsonValue(d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                       : QJsonValue(QJsonValue::Null);
}

void Saida(const QString& texto) {
    const QByteArray b = texto.toUtf8();
    // Flushed at once, so text sent to stdout and stderr appears in the order of the calls when
    // both go to the same terminal.
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

void SaidaErro(const QString& texto) {
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

QString PastaDaLinha(const Argumentos& a) {
    return common::PastaProgramaDe(a.valor(QStringLiteral("--pasta")));
}

void AplicaPasta(const Argumentos& a, app::Sessao& sessao) {
    // The commands call this before IniciaSessao, so that the session starts from the chosen
    // folder.
    if (a.tem(QStringLiteral("--pasta"))) sessao.DefinePastaPrograma(a.valor(QStringLiteral("--pasta")));
}

} // namespace tarvix::cli
