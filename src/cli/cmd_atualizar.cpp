/*
 * Rewrites the fiscal data of an entry already posted, from one invoice given as a file or a key.
 * It opens an entry session, loads the invoice into the document and calls the update only if the
 * document was not refused and says it can be updated. Messages gathered on the way are printed
 * last, on success and on failure alike.
 */
#include "app/sessao_entrada.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "nfe/nfe_model.h"

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix atualizar --pasta P ARQUIVO.xml|CHAVE\n\n"
    "\"Atualizar NFe\": reescreve os dados fiscais (CFOP, tipo de entrada, CST, valores de ICMS) da entrada "
    "já\n"
    "lançada para a nota, a partir do que a carga da nota dá agora, e recalcula os totais de ICMS. Nada é\n"
    "incluído e nem estoque nem custos mudam.\n\n"
    "Status: 0 quando a entrada foi atualizada, 2 quando não foi, 1 em erro de uso ou de conexão.\n");

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")}, {});
    if (a.posicionais().size() != 1) {
        SaidaErro(QStringLiteral("Informe um arquivo XML ou uma chave de acesso.\n\n") + Ajuda);
        return 1;
    }
    app::SessaoEntrada sessao;
    AplicaPasta(a, sessao);
    if (!IniciaSessao(sessao, a)) return 1;
    entry::DocumentoEntrada& doc = *sessao.doc;
    const QString alvo = a.posicionais().first();
    // Starts as "not updated"; only the successful branch sets 0, so an Erro caught below also
    // ends with 2. Status 1 is returned before this point.
    int status = 2;
    try {
        nfe::TNFe nota;
        const QString arquivo = sessao.CarregaNota(alvo, nota);
        // Estado is read only after GravaXml succeeds, and a refusal is tested before
        // PodeAtualizar, so a refused invoice is reported as refused.
        if (!doc.GravaXml(nota, arquivo)) {
            Saida(alvo + QStringLiteral(": não carregada\n"));
        } else if (doc.Estado.Confianca.recusada()) {
            Saida(alvo + QStringLiteral(": recusada na conferência; a entrada não foi atualizada\n"));
        } else if (!doc.Estado.PodeAtualizar) {
            // The update runs as part of this condition, once the earlier branches have been ruled
            // out; `r` stays in scope in the final else, which reads its pending items.
            Saida(alvo + QStringLiteral(": a nota não está lançada; use \"tarvix lancar\".\n"));
        } else if (const entry::ResultadoAtualizacao r = doc.btAtualizaNotaClick(); r.atualizada()) {
            Saida(alvo + QStringLiteral(": entrada %1 atualizada\n").arg(doc.cdsNota.COD_ENTRADA));
            status = 0;
        } else {
            Saida(alvo + QStringLiteral(": entrada não atualizada\n"));
            if (r.pendencia != entry::PendenciaItens::Nenhuma) doc.MessageLog << sessao.PendenciasItens();
        }
    } catch (const common::Erro& e) {
        Saida(alvo + QStringLiteral(": erro\n"));
        // The document belongs to the session outside the try block, so its log is still there for
        // the handler.
        doc.MessageLog << e.texto();
    }
    // Taken by value because replace() edits the string: "a\rb" prints as two lines, both indented
    // by two spaces.
    for (QString m : doc.MessageLog)
        if (!m.isEmpty())
            Saida(QStringLiteral("  ") + m.replace(QLatin1Char('\r'), QStringLiteral("\n  ")) +
                  QLatin1Char('\n'));
    return status;
}

RegistraComando registro({QStringLiteral("atualizar"),
                          QStringLiteral("reescreve os dados fiscais de uma entrada já lançada"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
