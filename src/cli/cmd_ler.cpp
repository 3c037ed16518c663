/*
 * Reads NF-e XML files and prints them either as flat lines or as JSON, without opening a session.
 * A file that fails sets the status to 1 but does not stop the others. Flat output is written file
 * by file, while JSON is gathered in an array and written once at the end.
 */
#include "cli/comando.h"
#include "common/erro.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_json.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix ler [--ini] ARQUIVO...\n\n"
    "Lê cada arquivo XML de NF-e e imprime o modelo do documento em JSON: um objeto para um arquivo,\n"
    "uma lista para vários. Datas em \"aaaa-mm-dd\" (null quando ausentes), valores como números.\n"
    "Um arquivo que não pode ser lido aparece como {\"arquivo\": nome, \"erro\": mensagem} e o\n"
    "programa termina com status 1.\n\n"
    "Opções:\n"
    "  --ini   imprime as linhas da forma achatada (seções e chaves), uma por linha\n");

int executa(const QStringList& args) {
    Argumentos a(args, {}, {QStringLiteral("--ini")});
    if (a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Informe ao menos um arquivo XML.\n\n") + Ajuda);
        return 1;
    }
    int status = 0;
    if (a.tem(QStringLiteral("--ini"))) {
        for (const QString& arq : a.posicionais()) {
            try {
                // The name line appears only with several files, to tell their output apart. It is
                // written before the file is parsed, so a failing file has one too.
                if (a.posicionais().size() > 1) Saida(QStringLiteral("# %1\n").arg(arq));
                Saida(nfe::LinhasPlanasArquivo(arq).join(QLatin1Char('\n')) + QLatin1Char('\n'));
            } catch (const common::Erro& e) {
                SaidaErro(e.texto() + QLatin1Char('\n'));
                status = 1;
            }
        }
        return status;
    }
    QJsonArray lista;
    for (const QString& arq : a.posicionais()) {
        try {
            nfe::TNFe nota;
            // A false result is turned into an exception so that a file that is not found ends in
            // the same error object as one that cannot be parsed.
            if (!nfe::CarregaArquivoXML(arq, nota))
                throw common::ErroLeitura(QStringLiteral("%1: arquivo não encontrado.").arg(arq));
            lista.append(nfe::NFeParaJson(nota));
        } catch (const common::Erro& e) {
            // The error object takes the file's place, so the list keeps one element per argument,
            // in the order given.
            lista.append(QJsonObject{{QStringLiteral("arquivo"), arq}, {QStringLiteral("erro"), e.texto()}});
            status = 1;
        }
    }
    // One file prints a bare object, two files print an array of two. The array is never empty
    // here, because a call without files has already returned.
    const QJsonDocument doc = lista.size() == 1 ? QJsonDocument(lista[0].toObject()) : QJsonDocument(lista);
    Saida(QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
    return status;
}

RegistraComando registro({QStringLiteral("ler"),
                          QStringLiteral("lê arquivos XML de NF-e e imprime o modelo em JSON"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
