/*
 * Prepares the process, then hands the arguments to the command named by the first one.
 * Environment settings come before the Qt application object and formats after it. General help,
 * the version and a command's own help are answered without running a command. The command's
 * return value becomes the exit status, and exceptions that reach this level are printed to stderr
 * with status 1.
 */
#include "cli/comando.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "common/ini.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace tarvix;

namespace {
void ajudaGeral() {
    QString t =
        QStringLiteral("Tarvix NF-e %1 - ferramenta de linha de comando do recebimento de notas fiscais\n\n"
                       "Uso: tarvix COMANDO [opções] [argumentos]\n\nComandos:\n")
            .arg(common::DigitosVersao());
    // A width of -16 pads the name on the right: "vincular" gets 8 spaces, so the summaries line
    // up. A longer name is not cut.
    for (const auto& [nome, c] : cli::Comandos())
        t += QStringLiteral("  %1  %2\n").arg(nome, -16).arg(c.resumo);
    t += QStringLiteral("\nUse \"tarvix COMANDO --help\" para a ajuda de um comando.\n");
    cli::Saida(t);
}
} // namespace

int main(int argc, char** argv) {
    common::FixaFusoHorario();
    // The DANFE paints text into PDFs, which needs a GUI application; no display is needed for it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_UNIX
    // Outside a desktop session Qt warns on every start that it picks its own runtime folder; pick it here.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // The user id keeps the folders of different users apart. If it cannot be created or
        // limited to its owner, the variable stays unset and Qt chooses for itself.
        const QString dir = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
        if (QDir().mkpath(dir) &&
            QFile::setPermissions(dir,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    }
#endif
    // Qt picks its platform plugin while this object is built, so the variables above have to be
    // set before it.
    QGuiApplication app(argc, argv);
    common::ConfiguraFormatos();
    common::DefineNomePrograma(QStringLiteral("tarvix"));
    QStringList args = app.arguments().mid(1);
    // The test for an empty list comes first because it guards the args[0] reads after it.
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("ajuda")) {
        ajudaGeral();
        // Help that was asked for is a success; help shown because no command was given returns 1.
        return args.isEmpty() ? 1 : 0;
    }
    if (args[0] == QLatin1String("--version")) {
        cli::Saida(common::DigitosVersao() + QLatin1Char('\n'));
        return 0;
    }
    auto& cmds = cli::Comandos();
    auto it = cmds.find(args[0]);
    if (it == cmds.end()) {
        cli::SaidaErro(QStringLiteral("Comando desconhecido: %1\n").arg(args[0]));
        ajudaGeral();
        return 1;
    }
    const QStringList resto = args.mid(1);
    // Found anywhere after the command name, the help option wins before the command parses its
    // arguments, so required options may be missing.
    if (resto.contains(QLatin1String("--help")) || resto.contains(QLatin1String("-h"))) {
        cli::Saida(it->second.ajuda);
        return 0;
    }
    try {
        // Commands may throw instead of returning, as Argumentos does for an unknown option; the
        // handlers below turn that into a message and status 1.
        return it->second.executa(resto);
    } catch (const common::Erro& e) {
        cli::SaidaErro(e.texto() + QLatin1Char('\n'));
        return 1;
    } catch (const std::exception& e) {
        cli::SaidaErro(QStringLiteral("Erro: %1\n").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
