/*
 * Turns the command line into the options of the desk program, starts it and hands control to Qt's
 * event loop. Help and argument errors return before the program object is built.
 */
#include "common/formatos.h"
#include "common/ini.h"
#include "ui/principal/programa_desk.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

using namespace tarvix;

int main(int argc, char** argv) {
    common::FixaFusoHorario();
    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bexorim Danfe"));
    common::ConfiguraFormatos();
    common::DefineNomePrograma(QStringLiteral("tarvix-nfe"));

    ui::OpcoesPrograma opcoes;
    // Read from Qt rather than argv, so options that QApplication consumes itself are already
    // gone; mid(1) drops the program name.
    const QStringList args = aplicacao.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // A final --pasta without a value fails this test and ends as an unknown argument.
        if (args[i] == QLatin1String("--pasta") && i + 1 < args.size()) {
            opcoes.pasta = args[++i];
        } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::fputs(
                "Uso: tarvix-nfe [--pasta P] [ARQUIVO.xml | CHAVE]\n\n"
                "O programa da mesa de recebimento. --pasta P abre a instalação da pasta P (VortaCon.ini,\n"
                "VortaNFE.ini, dados e registros); sem ela, a pasta do próprio programa. Um arquivo XML de\n"
                "NF-e ou uma chave de acesso de 44 caracteres abre a nota na janela de entrada, à frente.\n",
                stdout);
            return 0;
        } else if (!args[i].startsWith(QLatin1Char('-')) && opcoes.abrir.isEmpty()) {
            // A file (what a file manager's "Open with" passes) or an access key.
            const QFileInfo arquivo(args[i]);
            // An existing file becomes an absolute path; anything else, a mistyped path included,
            // passes on as typed.
            opcoes.abrir = arquivo.exists() ? arquivo.absoluteFilePath() : args[i];
        } else {
            // A second file or key also lands here, since opcoes.abrir is already filled.
            std::fprintf(stderr, "tarvix-nfe: argumento desconhecido: %s (veja --help)\n",
                         qPrintable(args[i]));
            return 1;
        }
    }
    // Presence alone counts: even an empty value or 0 turns it on.
    opcoes.medeInicio = qEnvironmentVariableIsSet("TARVIX_MEDE_INICIO");

    ui::ProgramaDesk programa(opcoes);
    if (!programa.Inicia()) return 1;
    return aplicacao.exec();
}
