/*
 * Writes one link between a supplier's item code and a store product. The options are checked
 * first, then the session opens, the target store is connected and the product is looked up there;
 * only a product that was found gets the link. Usage, connection and lookup failures give status
 * 1, while a link the editor did not write gives 2.
 */
#include "app/sessao_entrada.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "data/multi_empresa.h"
#include "editors/vinculo_produto.h"

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix vincular --pasta P --fornecedor CNPJ --codigo COD --produto N [--loja CNPJ]\n\n"
    "Grava o vínculo entre o item do fornecedor (COD: o código de barras do item, ou o código do produto no\n"
    "fornecedor quando o item não tem código de barras) e o produto N da loja, como a tela de vínculo de\n"
    "produtos. Um vínculo existente do mesmo código e fornecedor passa a apontar para N.\n\n"
    "Opções:\n"
    "  --loja CNPJ   a loja onde gravar, com várias lojas (padrão: a loja principal)\n\n"
    "Status: 0 quando o vínculo foi gravado, 2 quando não foi, 1 em erro de uso ou de conexão.\n");

int executa(const QStringList& args) {
    Argumentos a(args,
                 {QStringLiteral("--pasta"), QStringLiteral("--fornecedor"), QStringLiteral("--codigo"),
                  QStringLiteral("--produto"), QStringLiteral("--loja")},
                 {});
    // Cleaned before the length test below, which expects the bare number: 14 characters for a
    // CNPJ or 11 for a CPF.
    const QString cnpj = common::LimpaCNPJ(a.valor(QStringLiteral("--fornecedor")));
    const QString codigo = a.valor(QStringLiteral("--codigo")).trimmed();
    bool ok = false;
    // A missing --produto yields an empty string, which toInt rejects, so absent and non-numeric
    // values are caught by the same flag. "0" does convert, which is why the test below also asks
    // for a positive number.
    const int produto = a.valor(QStringLiteral("--produto")).toInt(&ok);
    if (!a.posicionais().isEmpty() || (cnpj.size() != 14 && cnpj.size() != 11) || codigo.isEmpty() || !ok ||
        produto <= 0) {
        SaidaErro(QStringLiteral("Informe --fornecedor (CNPJ ou CPF), --codigo e --produto.\n\n") + Ajuda);
        return 1;
    }
    app::SessaoEntrada sessao;
    AplicaPasta(a, sessao);
    if (!IniciaSessao(sessao, a)) return 1;
    data::TDMDados& dm = *sessao.dm;
    try {
        // The store must be chosen before the product search, since both the search and the link
        // use the store connected at that point.
        if (!ConectaLojaEscolhida(sessao, a)) return 1;
        if (!dm.LocalizaProduto(produto)) {
            SaidaErro(QStringLiteral("Produto %1 não encontrado.\n").arg(produto));
            return 1;
        }
        // Copied before the link is written, so the final line does not depend on what
        // ProdutoLocalizado holds afterwards.
        const QString descricao = dm.ProdutoLocalizado.Descricao;
        const bool gravado =
            editors::VinculoProduto(*sessao.doc).GravaVincItem(cnpj, codigo, QString(), produto);
        // The messages are printed whether or not the link was written; with status 2 they are the
        // only output that can tell why.
        for (const QString& m : sessao.doc->MessageLog)
            Saida(QString(m).replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n'));
        if (gravado)
            Saida(QStringLiteral("%1 / %2 -> produto %3 (%4)\n")
                      .arg(common::FormataCNPJCPF(cnpj), codigo)
                      .arg(produto)
                      .arg(descricao));
        return gravado ? 0 : 2;
    } catch (const common::Erro& e) {
        SaidaErro(e.texto() + QLatin1Char('\n'));
        return 1;
    }
}

RegistraComando registro({QStringLiteral("vincular"),
                          QStringLiteral("grava o vínculo de um item de fornecedor a um produto"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
