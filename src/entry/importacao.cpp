/*
 * Runs a batch over the unposted invoices of a period: each one with a stored XML is loaded into
 * the one shared entry document, posted if the document allows it, then verified. The document's
 * message switch and log are shared state, so the loop turns message boxes off around each invoice
 * and takes the collected log at the end. An exception while handling an invoice is kept in that
 * invoice's result and the loop goes on.
 */
#include "entry/importacao.h"

#include "common/erro.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"
#include "nfe/nfe_model.h"

#include <algorithm>

namespace tarvix::entry {

// An invoice whose verification returned text is not counted, even though it may carry an entry
// code.
int ResultadoImportacao::lancadas() const {
    return int(std::count_if(notas.begin(), notas.end(), [](const NotaImportada& n) { return n.lancada; }));
}

ResultadoImportacao ImportaTodos(data::TDMDados& dm, DocumentoEntrada& doc, const OpcoesImportacao& opcoes) {
    ResultadoImportacao r;
    if (opcoes.confirma && !doc.Interacao().Pergunta(common::IdPergunta::ImportarTodos, PerguntaImportarTodos,
                                                     QStringLiteral("Confirmação")))
        return r;
    r.confirmada = true;

    // The pending page in the grid's order: by store, the newest first.
    const bool calc = dm.ExecCalcFields;
    // The listing needs the calculated fields; the caller's setting is put back on both ways out,
    // for the data module outlives this call.
    dm.ExecCalcFields = true;
    std::vector<data::TNotaLista> linhas;
    try {
        linhas = dm.qrNotas(opcoes.de, opcoes.ate);
    } catch (...) {
        dm.ExecCalcFields = calc;
        throw;
    }
    dm.ExecCalcFields = calc;
    linhas.erase(std::remove_if(linhas.begin(), linhas.end(),
                                [](const data::TNotaLista& n) { return n.cod_entrada != 0; }),
                 linhas.end());
    std::stable_sort(linhas.begin(), linhas.end(), [](const data::TNotaLista& a, const data::TNotaLista& b) {
        if (a.loja_nome != b.loja_nome) return a.loja_nome < b.loja_nome;
        return a.xml_data > b.xml_data;
    });

    doc.MessageLog.clear();
    for (size_t i = 0; i < linhas.size(); ++i) {
        // Stopping here leaves the remaining rows out of the result altogether.
        if (opcoes.parar && opcoes.parar()) break;
        const data::TNotaLista& linha = linhas[i];
        NotaImportada nota;
        nota.chave = linha.chnfe;
        nota.numero = linha.xml_numero;
        nota.fornecedor = linha.xml_nome;
        nota.loja = linha.loja_nome;
        nota.disponivel = linha.situacao == data::SituacaoXml::Disponivel;
        if (nota.disponivel) {
            try {
                const QString xml = dm.xml_text(linha.autonum);
                doc.MessageLog << QStringLiteral("Importando XML da nota ") + linha.xml_numero +
                                      QStringLiteral(" do fornecedor ") + linha.xml_nome;
                nfe::TNFe nfe;
                doc.bShowMessage = false;
                dm.CarregaTextXML(xml, nfe);
                const bool carregada = doc.GravaXml(nfe);
                if (opcoes.aposCarga && carregada) opcoes.aposCarga(doc);
                // Noted before posting is tried, so a row that stays pending can say which
                // requirement held it back.
                if (carregada && doc.Estado.Lancamento == SituacaoLancamento::Pendente)
                    nota.bloqueio = doc.Estado.Bloqueio;
                if (doc.Estado.PodeGravar && carregada) {
                    const ResultadoLancamento p = doc.btnGravaNotaClick();
                    nota.lancada = p.lancada();
                    nota.COD_ENTRADA = p.COD_ENTRADA;
                    nota.erro = p.erro;
                }
                nota.verificacao = dm.VerificarImportacao(linha.chnfe);
                if (!nota.verificacao.isEmpty()) doc.MessageLog << nota.verificacao;
                // Text from the verification overrides the posting's own success; COD_ENTRADA
                // stays filled in so the entry can be found.
                if (!nota.verificacao.isEmpty()) nota.lancada = false;
            } catch (const std::exception& e) {
                nota.erro = common::TextoErro(e);
            }
            doc.MessageLog << QString();
            doc.bShowMessage = true;
        }
        r.notas.push_back(nota);
        if (opcoes.progresso) opcoes.progresso(int(i), int(linhas.size()));
    }
    r.MessageLog = doc.MessageLog;
    doc.MessageLog.clear();
    return r;
}

} // namespace tarvix::entry
