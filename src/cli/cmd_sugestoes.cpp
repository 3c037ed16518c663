/*
 * Loads an invoice without posting it and lists candidate products for the items that have none.
 * The document is filled from the XML first; the suggestion engine then loads its data and
 * computes the whole list in one pass. One loop over that list builds the text and the JSON side
 * by side and, with --aceitar, links items as it goes. The chosen form is written once, after the
 * loop.
 */
#include "app/sessao_entrada.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "editors/sugestoes_vinculo.h"
#include "nfe/nfe_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    R"(Uso: tarvix sugestoes [--pasta P] [--json] [--aceitar MIN] ARQUIVO.xml|CHAVE

Carrega a nota (um arquivo XML, ou a chave de acesso de uma nota guardada no banco de NF-e) na loja do
destinatário, como a tela de entrada, sem lançar; para cada item que nenhum vínculo nem código de barras
achou, mostra até três produtos da loja que podem ser o dele, do mais provável ao menos, com a confiança
(0 a 1), o fator de conversão sugerido e o motivo em palavras: o mesmo GTIN num produto, o mesmo GTIN ou
código vinculado por outro fornecedor ou em outra loja, o histórico do fornecedor (o código vinculado
antes, um código novo com a mesma descrição) e a descrição parecida com o mesmo NCM.

Opções:
  --json          a saída em JSON: {"itens":[{"item":N,"codigo":"...","descricao":"...","sugestoes":
                  [{"produto":COD,"descricao":"...","fator":F,"confianca":0..1,"motivo":"..."}]}]}
  --aceitar MIN   vincula cada item à sua primeira sugestão quando a confiança dela é MIN ou mais (de 0 a
                  1: 0,9 ou 0.9), como a tela de vínculo, e grava o fator sugerido no vínculo do fornecedor

Status: 0 quando terminou (com --aceitar: todos os itens ficaram com produto), 2 quando algum item ficou
sem produto com --aceitar, 1 em erro de uso, de conexão ou de leitura da nota.
)");

// Accepts a decimal comma or point: "0,9" becomes "0.9" and gives 0.9. Both ends of the range are
// valid, so "0" and "1" pass while "90" is refused. The output argument is written even when the
// result is false, so use it only after a true result.
bool LeConfianca(const QString& texto, double& minimo) {
    bool ok = false;
    minimo = QString(texto).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && minimo >= 0 && minimo <= 1;
}

QString Numero(double v, int casas) {
    return common::FormataNumero(v, casas, false);
}

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta"), QStringLiteral("--aceitar")}, {QStringLiteral("--json")});
    if (a.posicionais().size() != 1) {
        SaidaErro(QStringLiteral("Informe um arquivo XML ou uma chave de acesso.\n\n") + Ajuda);
        return 1;
    }
    const bool aceita = a.tem(QStringLiteral("--aceitar"));
    // This starting value is never compared with anything: the threshold is read only under
    // --aceitar, and then LeConfianca has already replaced it.
    double minimo = 1;
    // Checked before the session starts, so a mistyped number is refused without connecting.
    if (aceita && !LeConfianca(a.valor(QStringLiteral("--aceitar")), minimo)) {
        SaidaErro(QStringLiteral("Confiança inválida: %1 (use um número de 0 a 1, como 0,9).\n")
                      .arg(a.valor(QStringLiteral("--aceitar"))));
        return 1;
    }
    const bool json = a.tem(QStringLiteral("--json"));
    app::SessaoEntrada sessao;
    AplicaPasta(a, sessao);
    if (!IniciaSessao(sessao, a)) return 1;
    entry::DocumentoEntrada& doc = *sessao.doc;
    try {
        nfe::TNFe nota;
        const QString arquivo = sessao.CarregaNota(a.posicionais().first(), nota);
        // On failure the reasons may lie in the session's interaction or in the document's log, so
        // both are printed. Carriage returns become line feeds, because on a terminal a bare one
        // would make the next text overwrite the line.
        if (!doc.GravaXml(nota, arquivo)) {
            for (const QString& m : sessao.interacao.mensagens + doc.MessageLog)
                SaidaErro(QString(m).replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n'));
            SaidaErro(QStringLiteral("%1: nota não carregada.\n").arg(a.posicionais().first()));
            return 1;
        }
        editors::SugestoesVinculo sugestoes;
        // Has to come before SugereDocumento, which works from what is loaded here.
        sugestoes.Carrega(*sessao.dm);
        // The list is complete before the first link is made, so accepting a suggestion for one
        // item does not change what is shown for later ones.
        const std::vector<editors::SugestoesItem> itens = sugestoes.SugereDocumento(doc);

        QJsonArray jItens;
        QString texto;
        // Raised only under --aceitar. Without that option the status is 0 even when items have no
        // product.
        int semProduto = 0;
        for (const editors::SugestoesItem& si : itens) {
            QJsonObject j{{QStringLiteral("item"), si.item.item},
                          {QStringLiteral("codigo"), si.item.codigo},
                          {QStringLiteral("descricao"), si.item.descricao}};
            QJsonArray jSug;
            // The code and description go in through a single two-argument arg call, so a "%1"
            // inside a supplier's description stays plain text.
            texto +=
                QStringLiteral("Item %1 (%2) %3\n").arg(si.item.item).arg(si.item.codigo, si.item.descricao);
            if (si.sugestoes.empty()) texto += QStringLiteral("  nenhuma sugestão\n");
            int n = 0;
            for (const editors::Sugestao& s : si.sugestoes) {
                // The JSON carries the factor and confidence as plain numbers, while the text
                // below formats them with 4 and 2 places.
                jSug.append(QJsonObject{{QStringLiteral("produto"), s.produto},
                                        {QStringLiteral("descricao"), s.descricao},
                                        {QStringLiteral("fator"), s.fator},
                                        {QStringLiteral("confianca"), s.confianca},
                                        {QStringLiteral("motivo"), s.motivo()}});
                // The position starts at 1 because n is raised before use. The texts again go in
                // together, so a percent sign in a product name is not taken for a placeholder.
                texto += QStringLiteral("  %1. %2 %3, fator %4, confiança %5: %6\n")
                             .arg(++n)
                             .arg(s.produto)
                             .arg(s.descricao, Numero(s.fator, 4), Numero(s.confianca, 2), s.motivo());
            }
            j.insert(QStringLiteral("sugestoes"), jSug);
            if (aceita) {
                bool vinculado = false;
                // Only the first suggestion is considered, and the limit is inclusive: with MIN
                // 0.9 a confidence of 0.9 is accepted and 0.89 is not. The raw value is compared,
                // not the form printed in the text.
                if (!si.sugestoes.empty() && si.sugestoes[0].confianca >= minimo) {
                    // AceitaSugestao takes a row index, but the suggestion identifies its item by
                    // code, so the row has to be looked up first.
                    for (size_t k = 0; k < doc.cdsItensEnt.size(); ++k)
                        if (doc.cdsItensEnt[k].COD_ITEM_ENTRADA == si.item.item)
                            vinculado = editors::AceitaSugestao(doc, int(k), si.sugestoes[0]);
                }
                j.insert(QStringLiteral("vinculado"), vinculado);
                // Reading the first suggestion is valid here, because vinculado can be true only
                // when the list was not empty.
                texto += vinculado
                             ? QStringLiteral("  vinculado ao produto %1\n").arg(si.sugestoes[0].produto)
                             : QStringLiteral("  não vinculado\n");
                // Counts an item with no suggestion, one below the limit, and one whose link
                // AceitaSugestao refused.
                if (!vinculado) ++semProduto;
            }
            jItens.append(j);
        }
        // Replaces the text only; the JSON form in this case is an object with an empty "itens"
        // array.
        if (itens.empty()) texto = QStringLiteral("Todos os itens da nota já têm produto.\n");
        // Written in one piece after the loop, so an error thrown while items are being handled
        // leaves stdout empty rather than holding half a JSON document.
        Saida(json ? QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("itens"), jItens}})
                                           .toJson(QJsonDocument::Indented))
                   : texto);
        // Links that could not be written are reported by the engine; the rest of its messages are success.
        for (const QString& m : doc.MessageLog)
            if (m.startsWith(QStringLiteral("Erro")) || m.startsWith(QStringLiteral("Vinculado não gravado")))
                SaidaErro(QString(m).replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n'));
        return semProduto > 0 ? 2 : 0;
    } catch (const common::Erro& e) {
        SaidaErro(e.texto() + QLatin1Char('\n'));
        return 1;
    }
}

RegistraComando registro(
    {QStringLiteral("sugestoes"),
     QStringLiteral("sugere o produto de cada item sem vínculo de uma nota, com o motivo"), Ajuda, executa});
} // namespace

} // namespace tarvix::cli
