/*
 * Turns each NF-e XML named on the command line into its own DANFE PDF. executa first settles
 * where output goes, as one file, one folder or the folder of each XML, and creates what is
 * missing. The loop then picks a destination for each input, reads the note and writes its PDF. A
 * common::Erro on one note is reported and the loop goes on, so status 1 can come with PDFs
 * already written.
 */
#include "cli/comando.h"
#include "common/erro.h"
#include "danfe/danfe_leitor.h"
#include "danfe/danfe_pdf.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix danfe ARQUIVO.xml... [-o SAIDA]\n\n"
    "Gera o DANFE (A4 retrato) de cada NF-e modelo 55 em PDF, um arquivo por nota.\n"
    "Com um arquivo de entrada, SAIDA é o PDF (ou uma pasta existente, ou terminada em \"/\");\n"
    "com vários, SAIDA é a pasta onde ficam os PDFs, criada se não existir, com o nome de cada XML.\n"
    "Sem -o, cada PDF fica ao lado do seu XML.\n"
    "Um arquivo que não é NF-e é informado e nenhum PDF é gravado para ele; o programa termina\n"
    "então com status 1.\n\n"
    "Opções:\n"
    "  -o, --saida SAIDA   arquivo ou pasta de saída\n");

// completeBaseName drops only the last suffix: loja.123.xml gives loja.123.pdf, not loja.pdf.
QString nomePdf(const QString& xml) {
    return QFileInfo(xml).completeBaseName() + QStringLiteral(".pdf");
}

int executa(const QStringList& brutos) {
    // The short form is rewritten first because the parser below is told only about --saida.
    QStringList args;
    for (const QString& a : brutos)
        args.append(a == QLatin1String("-o") ? QStringLiteral("--saida") : a);
    Argumentos a(args, {QStringLiteral("--saida")}, {});
    const QStringList entradas = a.posicionais();
    if (entradas.isEmpty()) {
        SaidaErro(QStringLiteral("Informe ao menos um arquivo XML.\n\n") + Ajuda);
        return 1;
    }
    const QString saida = a.valor(QStringLiteral("--saida"));
    // Where each PDF goes.
    QString pasta;
    QString arquivoUnico;
    if (!saida.isEmpty()) {
        // Several inputs make SAIDA a folder whatever its form. With one input, a name that is not
        // an existing folder is taken as a file unless it ends in a slash: "out" is the PDF
        // itself, "out/" a folder.
        const bool ehPasta = entradas.size() > 1 || QFileInfo(saida).isDir() ||
                             saida.endsWith(QLatin1Char('/')) || saida.endsWith(QLatin1Char('\\'));
        if (ehPasta) {
            pasta = saida;
            if (!QDir().mkpath(pasta)) {
                SaidaErro(QStringLiteral("Não foi possível criar a pasta %1.\n").arg(pasta));
                return 1;
            }
        } else {
            // Set only when there is a single input, which is why the loop can use it without
            // testing for a name clash.
            arquivoUnico = saida;
            const QString dir = QFileInfo(saida).absolutePath();
            if (!QDir().mkpath(dir)) {
                SaidaErro(QStringLiteral("Não foi possível criar a pasta %1.\n").arg(dir));
                return 1;
            }
        }
    }
    int status = 0;
    QSet<QString> usados;
    for (const QString& xml : entradas) {
        QString destino;
        if (!arquivoUnico.isEmpty()) {
            destino = arquivoUnico;
        } else {
            const QString base = pasta.isEmpty() ? QFileInfo(xml).absolutePath() : pasta;
            destino = QDir(base).filePath(nomePdf(xml));
            // Two inputs of the same name from different folders keep both PDFs.
            for (int n = 2; usados.contains(QFileInfo(destino).absoluteFilePath()); ++n)
                destino = QDir(base).filePath(
                    QStringLiteral("%1-%2.pdf").arg(QFileInfo(xml).completeBaseName()).arg(n));
        }
        usados.insert(QFileInfo(destino).absoluteFilePath());
        try {
            if (!QFileInfo::exists(xml))
                throw common::ErroLeitura(QStringLiteral("%1: arquivo não encontrado.").arg(xml));
            const danfe::NotaDanfe nota = danfe::LeArquivoDanfe(xml);
            const int folhas = danfe::GravaPdfDanfe(nota, destino);
            Saida(QStringLiteral("%1 -> %2 (%3 %4)\n")
                      .arg(xml, destino)
                      .arg(folhas)
                      .arg(folhas == 1 ? QStringLiteral("folha") : QStringLiteral("folhas")));
        } catch (const common::Erro& e) {
            SaidaErro(e.texto() + QLatin1Char('\n'));
            status = 1;
        }
    }
    return status;
}

RegistraComando registro({QStringLiteral("danfe"),
                          QStringLiteral("gera o DANFE em PDF de arquivos XML de NF-e"), Ajuda, executa});
} // namespace

} // namespace tarvix::cli
