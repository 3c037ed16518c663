/*
 * Posts invoices as entries, one target after another, on a single session and document shared by
 * the whole run. For each target the loop loads the invoice, hands it to the document, may fill in
 * entry types, and then reads the document's state to choose between reporting a refusal and
 * posting. The outcome line is printed at once, while the explanations gather in the document's
 * log and the session's interaction and follow it. A failed target raises the exit status to 2 and
 * the loop goes on; a type the store does not know ends the run with 1.
 */
#include "app/sessao_entrada.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "editors/escolha_cfop.h"
#include "nfe/nfe_model.h"

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix lancar --pasta P [--data-entrada dd/mm/aaaa] [--aceitar-diferenca] [--tipo N] "
    "ARQUIVO.xml|CHAVE...\n\n"
    "Carrega cada nota (um arquivo XML, ou a chave de acesso de uma nota guardada no banco de NF-e) na loja "
    "do\n"
    "destinatário e lança a entrada quando as verificações passam. Para cada nota imprime o que aconteceu: "
    "a\n"
    "entrada lançada com o seu COD_ENTRADA, ou as mensagens que a impediram e os itens pendentes (sem "
    "produto,\n"
    "sem CFOP, sem tipo de entrada). Antes de tudo cada nota passa pela conferência de \"tarvix conferir\";\n"
    "uma nota recusada não é lançada e os motivos são impressos.\n\n"
    "Opções:\n"
    "  --pasta P               pasta do programa (VortaCon.ini, VortaNFE.ini, logs, XMLs)\n"
    "  --data-entrada DATA     data da entrada (padrão: hoje)\n"
    "  --aceitar-diferenca     responde Sim à pergunta da diferença entre itens e total da nota (padrão: "
    "Não)\n"
    "  --tipo N                aplica o tipo de entrada N aos pares CST/CFOP da nota cujos itens não acharam "
    "tipo\n"
    "                          no histórico, como o botão \"Atualizar\" da tela de CFOP\n\n"
    "Status: 0 quando todas foram lançadas, 2 quando alguma não foi, 1 em erro de uso ou de conexão.\n");

// The same requirements from the command line.
QStringList ComandosDoBloqueio(const entry::BloqueioGravacao& b, const QString& chave) {
    // Both flags may be set together, and then both hints come out, order link first; with neither
    // set the list is empty.
    QStringList r;
    if (b.FaltaVinculoPedido)
        r << QStringLiteral(
                 "Pela linha de comando: \"tarvix pedidos --chave %1\" mostra os pedidos em aberto do "
                 "fornecedor; \"tarvix pedidos vincular --pedido N --chave %1\" grava o vínculo.")
                 .arg(chave);
    if (b.FaltaConferencia)
        r << QStringLiteral(
                 "Pela linha de comando: \"tarvix conferencia --chave %1\" mostra a situação; "
                 "\"tarvix conferencia autorizar|confirmar --chave %1\" envia o comando ao servidor "
                 "fiscal.")
                 .arg(chave);
    return r;
}

// Indents each message by two spaces, continuation lines included, so a two-line message stays
// visibly under its invoice. Empty messages are dropped rather than printed as blank lines.
void imprimeMensagens(const QStringList& linhas) {
    for (const QString& m : linhas) {
        if (m.isEmpty()) continue;
        QString t = m;
        // The pair "\r\n" has to be replaced before the lone "\r"; the other way round, each such
        // line end would become two newlines and leave an extra line in the output.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Saida(QStringLiteral("  ") + t.replace(QLatin1Char('\n'), QStringLiteral("\n  ")) +
              QLatin1Char('\n'));
    }
}

int executa(const QStringList& args) {
    Argumentos a(args,
                 {QStringLiteral("--pasta"), QStringLiteral("--data-entrada"), QStringLiteral("--tipo")},
                 {QStringLiteral("--aceitar-diferenca")});
    if (a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Informe ao menos um arquivo XML ou chave de acesso.\n\n") + Ajuda);
        return 1;
    }
    QDate dataEntrada; // absent: today, as the document starts
    if (!LeData(a, QStringLiteral("--data-entrada"), dataEntrada,
                QStringLiteral("Data de entrada inválida: %1 (use dd/mm/aaaa).\n")))
        return 1;
    int tipo = 0;
    if (!LeTipo(a, tipo)) return 1;
    app::SessaoEntrada sessao;
    AplicaPasta(a, sessao);
    if (!IniciaSessao(sessao, a)) return 1;
    entry::DocumentoEntrada& doc = *sessao.doc;
    if (dataEntrada.isValid()) doc.edDataEntrada = dataEntrada;

    // Goes from 0 to 2 and is not set back, so one failure among ten invoices gives 2 even when
    // the last one is posted.
    int status = 0;
    for (const QString& alvo : a.posicionais()) {
        // The document and the interaction outlive each turn; without this, what the previous
        // target left in them would be printed again under this one.
        doc.MessageLog.clear();
        sessao.interacao.mensagens.clear();
        nfe::TNFe nota;
        try {
            const QString arquivo = sessao.CarregaNota(alvo, nota);
            const bool carregada = doc.GravaXml(nota, arquivo);
            const QString titulo = QStringLiteral("%1: nota %2 série %3 de %4")
                                       .arg(alvo, nota.NumeroNF, nota.SerieNF, nota.Emitente.Razao);
            // A refused invoice has no types to choose from: its refusal is what is reported.
            if (carregada && tipo > 0 && !doc.Estado.Confianca.recusada()) {
                // The type can only be looked up here because the list is read from the document
                // after this invoice went into it. Zero means not found and ends the whole run:
                // later targets are not touched, while entries posted for earlier ones stay.
                if (doc.Tipos().AchaIndiceCfop(tipo) == 0) {
                    SaidaErro(QStringLiteral("O tipo %1 não é um tipo de entrada desta loja.\n").arg(tipo));
                    return 1;
                }
                // Comes before PodeGravar is read, so the decision below sees the state left after
                // the types were applied.
                editors::EscolhaCfop(doc).AplicaTipoSemHistorico(tipo);
            }
            // The first matching case wins: a refused invoice is reported as refused even if
            // PodeGravar is also false, and then no block reasons are listed.
            if (!carregada) {
                Saida(titulo + QStringLiteral(": não carregada\n"));
                status = 2;
            } else if (doc.Estado.Confianca.recusada()) {
                Saida(titulo + QStringLiteral(": recusada na conferência, não lançada\n"));
                status = 2;
            } else if (doc.Estado.Lancamento == entry::SituacaoLancamento::Lancada) {
                Saida(titulo +
                      QStringLiteral(": já lançada (COD_ENTRADA %1)\n").arg(doc.cdsNota.COD_ENTRADA));
                status = 2;
            } else if (!doc.Estado.PodeGravar) {
                Saida(titulo + QStringLiteral(": não lançada\n"));
                doc.MessageLog << entry::MotivosBloqueio(doc.Estado.Bloqueio);
                doc.MessageLog << ComandosDoBloqueio(doc.Estado.Bloqueio, nota.Chave);
                status = 2;
            } else {
                const entry::ResultadoLancamento r = doc.btnGravaNotaClick();
                if (r.lancada()) {
                    Saida(titulo + QStringLiteral(": lançada, COD_ENTRADA %1\n").arg(r.COD_ENTRADA));
                } else {
                    Saida(titulo + QStringLiteral(": não lançada\n"));
                    // An error flagged erroExibido has already been shown; adding it to the log
                    // too would repeat it.
                    if (!r.erro.isEmpty() && !r.erroExibido) doc.MessageLog << r.erro;
                    if (r.pendencia != entry::PendenciaItens::Nenhuma)
                        doc.MessageLog << sessao.PendenciasItens();
                    status = 2;
                }
            }
            // Three things are needed for this hint: the difference question came up, the option
            // was not given, and the difference is above zero. A difference of 0,05 without the
            // option brings it; with --aceitar-diferenca it stays out.
            if (sessao.interacao.idsPerguntas.contains(common::IdPergunta::DiferencaTotal) &&
                !sessao.interacao.aceitaDiferenca && doc.Estado.nValorDiferenca > common::Currency())
                doc.MessageLog
                    << QStringLiteral(
                           "Diferença entre os itens e o total da nota: %1 (use --aceitar-diferenca "
                           "para lançar assim mesmo).")
                           .arg(entry::Legendas(doc.Estado).Diferenca);
            // Listed for posted and unposted invoices alike, since a warning does not decide the
            // outcome.
            for (const QString& aviso : doc.Estado.Confianca.motivos(nfe::NivelAchado::Aviso))
                doc.MessageLog << QStringLiteral("Aviso: ") + aviso;
            sessao.interacao.perguntas.clear();
            sessao.interacao.idsPerguntas.clear();
        } catch (const common::Erro& e) {
            // Uses alvo and not titulo, which is local to the try block and may not have been
            // built when the error came.
            Saida(alvo + QStringLiteral(": erro\n"));
            doc.MessageLog << e.texto();
            status = 2;
        }
        imprimeMensagens(sessao.interacao.mensagens);
        imprimeMensagens(doc.MessageLog);
    }
    return status;
}

RegistraComando registro({QStringLiteral("lancar"),
                          QStringLiteral("lança notas (arquivos XML ou chaves) como entradas"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
