/*
 * Stores NF-e XML files in the NF-e database, one after the other, so that the invoices become
 * available for entry. The session must be started first, since app::GravaXmlDocumento writes
 * through its data module. A refused file is counted and reported while the others go on, and a
 * single refusal is enough for status 1.
 */
#include "app/sessao.h"
#include "app/xml_documento.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "nfe/nfe_model.h"

namespace tarvix::cli {

namespace {

const QString Ajuda = QStringLiteral(
    "Uso: tarvix importar-xml [--pasta P] ARQUIVO...\n\n"
    "Grava cada arquivo XML de NF-e no banco de NF-e, como a janela \"Importar Arquivo\": a nota passa a\n"
    "aparecer como \"Disponível\" na lista (quando o servidor fiscal já a distribuiu) e pode ser lançada.\n"
    "Um XML já gravado com a mesma chave é substituído. A chave vem de <chNFe> ou, na falta dele, do Id\n"
    "de infNFe; um arquivo que não é NF-e ou não tem chave é recusado com o motivo.\n\n"
    "Opções:\n"
    "  --pasta P   pasta do programa (VortaCon.ini, banco de dados, logs)\n\n"
    "Status: 0 todos gravados; 1 algum recusado, ou erro de uso ou de conexão.\n");

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")}, {});
    if (a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Informe ao menos um arquivo XML.\n\n") + Ajuda);
        return 1;
    }
    app::Sessao s;
    AplicaPasta(a, s);
    IniciaSessao(s);
    int recusados = 0;
    for (const QString& arquivo : a.posicionais()) {
        // Handled per file, and for reading errors alone: another kind of error, such as a lost
        // connection, is not caught here and ends the loop.
        try {
            const app::XmlGravado g = app::GravaXmlDocumento(*s.dm, arquivo);
            Saida(QStringLiteral("%1: gravada a NF-e %2 (número %3, %4)\n")
                      .arg(arquivo, g.chave, g.nota->NumeroNF, g.nota->Emitente.Razao));
        } catch (const common::ErroLeitura& e) {
            SaidaErro(QStringLiteral("%1: recusado: %2\n").arg(arquivo, e.texto()));
            ++recusados;
        }
    }
    // The count is reduced to 0 or 1, so the number of refused files never shows in the exit
    // status.
    return recusados ? 1 : 0;
}

RegistraComando registro({QStringLiteral("importar-xml"),
                          QStringLiteral("grava arquivos XML de NF-e no banco de NF-e (ficam disponíveis)"),
                          Ajuda, executa});

} // namespace

} // namespace tarvix::cli
