/*
 * Records a supplier's own purchase unit and conversion factor for one of its items, or removes
 * them so the product's own apply again. executa validates every argument before opening the
 * session, then connects the chosen store and looks up the link between the supplier's code and a
 * store product. That lookup steers the rest: an existing link fixes the product, a missing one
 * requires --produto. Refusals return before anything is written, and the product is located again
 * at the end for the data shown in the message.
 */
#include "app/sessao_entrada.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "editors/vinculo_produto.h"

#include <cmath>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    R"(Uso: tarvix fator --pasta P --fornecedor CNPJ --codigo COD [--produto N] --unidade U --fator F
       tarvix fator --pasta P --fornecedor CNPJ --codigo COD --do-produto

Grava a unidade de compra e o fator de conversão próprios do fornecedor para um item dele, como a tela
"Fator de Conversão": no vínculo do código COD (o código de barras do item, ou o código do produto no
fornecedor quando o item não tem código de barras) com o produto da loja. As próximas notas do
fornecedor lançam o item com essa unidade e esse fator.

Opções:
  --produto N     o produto da loja, quando o vínculo ainda não existe (com o vínculo, confere com ele)
  --unidade U     a unidade de compra, até 2 caracteres (CX, FD, PC...)
  --fator F       quantas unidades de venda vêm numa unidade de compra, maior que zero (12, 0,5 ou 0.5)
  --do-produto    volta à unidade e ao fator do cadastro do produto (apaga os do fornecedor)
  --loja CNPJ     a loja, com várias lojas (padrão: a loja principal)

Status: 0 quando gravou, 2 quando não havia vínculo a voltar para o produto, 1 em erro de uso ou de
conexão.
)");

// With a comma present the text goes through unchanged; otherwise points become commas, so "0.5"
// is read as "0,5". A lone point is thus always decimal: "1.234" means a little over one, not a
// thousand.
bool LeFator(const QString& texto, double& fator) {
    // A decimal comma, or a point as scripts write it.
    return common::TextoParaDouble(
        texto.contains(QLatin1Char(',')) ? texto : QString(texto).replace(QLatin1Char('.'), QLatin1Char(',')),
        fator);
}

// Returns the usage status so that a check can report and leave in one statement.
int Uso(const QString& erro) {
    SaidaErro(erro + QStringLiteral("\n\n") + Ajuda);
    return 1;
}

int executa(const QStringList& args) {
    Argumentos a(args,
                 {QStringLiteral("--pasta"), QStringLiteral("--fornecedor"), QStringLiteral("--codigo"),
                  QStringLiteral("--produto"), QStringLiteral("--unidade"), QStringLiteral("--fator"),
                  QStringLiteral("--loja")},
                 {QStringLiteral("--do-produto")});
    const QString cnpj = common::LimpaCNPJ(a.valor(QStringLiteral("--fornecedor")));
    const QString codigo = a.valor(QStringLiteral("--codigo")).trimmed();
    // After cleaning, 14 characters make a CNPJ and 11 a CPF; any other length is refused,
    // including the empty text of a missing option.
    if (!a.posicionais().isEmpty() || (cnpj.size() != 14 && cnpj.size() != 11) || codigo.isEmpty())
        return Uso(QStringLiteral("Informe --fornecedor (CNPJ ou CPF) e --codigo."));
    const bool doProduto = a.tem(QStringLiteral("--do-produto"));
    // Zero stands for "no product given" from here on, which is why a typed zero is refused below.
    int produto = 0;
    QString unidade;
    double fator = 0;
    if (doProduto) {
        // These options give values to store while --do-produto removes them, so the combination
        // is refused rather than one side silently ignored.
        if (a.tem(QStringLiteral("--unidade")) || a.tem(QStringLiteral("--fator")) ||
            a.tem(QStringLiteral("--produto")))
            return Uso(QStringLiteral("--do-produto não se combina com --unidade, --fator nem --produto."));
    } else {
        bool ok = true;
        // ok stays true when the option is absent, so a missing product passes here and is judged
        // later, once it is known whether a link exists.
        if (a.tem(QStringLiteral("--produto"))) produto = a.valor(QStringLiteral("--produto")).toInt(&ok);
        if (!ok || (a.tem(QStringLiteral("--produto")) && produto <= 0))
            return Uso(QStringLiteral("Produto inválido: %1").arg(a.valor(QStringLiteral("--produto"))));
        unidade = a.valor(QStringLiteral("--unidade")).trimmed().toUpper();
        if (unidade.isEmpty() || unidade.size() > 2)
            return Uso(QStringLiteral("Informe --unidade com 1 ou 2 caracteres."));
        // The test uses the value as it will be stored, with four decimals: 0.00004 scales to 0.4,
        // rounds to 0 and is refused, while 0.00006 rounds to 1 and is kept as 0.0001. Testing the
        // typed value for being positive would let a stored factor of zero through.
        if (!LeFator(a.valor(QStringLiteral("--fator")), fator) || std::round(fator * 10000) <= 0)
            return Uso(QStringLiteral("Informe o valor do fator de conversão!"));
        fator = std::round(fator * 10000) / 10000; // four decimals, as the window's box
    }

    app::SessaoEntrada sessao;
    AplicaPasta(a, sessao);
    if (!IniciaSessao(sessao, a)) return 1;
    data::TDMDados& dm = *sessao.dm;
    const QString par = QStringLiteral("%1 / %2").arg(common::FormataCNPJCPF(cnpj), codigo);
    try {
        // The store is connected before the link is looked up, because the link is to a product of
        // that store. From here on a common::Erro ends in the handler below with status 1.
        if (!ConectaLojaEscolhida(sessao, a)) return 1;
        editors::VinculoProduto vinculo(*sessao.doc);
        // Zero means that the supplier's code has no link yet.
        const int vinculado = vinculo.ProdutoVinculado(cnpj, codigo);
        if (doProduto) {
            // Without a link LimpaFator is not called at all. Both cases end in status 2, which
            // tells a script that there was nothing to undo.
            if (vinculado == 0 || !vinculo.LimpaFator(cnpj, codigo)) {
                SaidaErro(QStringLiteral("Não há vínculo de %1: nada a voltar para o produto.\n").arg(par));
                return 2;
            }
            // Fills dm.ProdutoLocalizado, from which the message takes the description and the
            // product's own unit and factor.
            dm.LocalizaProduto(vinculado);
            Saida(QStringLiteral("Dados atualizados com sucesso!\n%1 -> produto %2 (%3): unidade e fator do "
                                 "produto, %4 e %5\n")
                      .arg(par)
                      .arg(vinculado)
                      .arg(dm.ProdutoLocalizado.Descricao, dm.ProdutoLocalizado.UnidadeCP,
                           common::FormataNumero(dm.ProdutoLocalizado.Fator, 4, false)));
            return 0;
        }
        if (vinculado == 0 && produto == 0) {
            SaidaErro(QStringLiteral("Não há vínculo de %1: informe o produto com --produto.\n").arg(par));
            return 1;
        }
        // A --produto that agrees with the link is accepted as a confirmation. A different one is
        // refused, so this command never moves a link to another product.
        if (vinculado != 0 && produto != 0 && produto != vinculado) {
            SaidaErro(
                QStringLiteral("O vínculo de %1 é do produto %2, não do %3; use \"tarvix vincular\" para "
                               "mudar o produto.\n")
                    .arg(par)
                    .arg(vinculado)
                    .arg(produto));
            return 1;
        }
        // The product is looked up here just when a new link would be created from the typed
        // number; otherwise a mistyped code would be linked to a product that does not exist.
        if (vinculado == 0 && !dm.LocalizaProduto(produto)) {
            SaidaErro(QStringLiteral("Produto %1 não encontrado.\n").arg(produto));
            return 1;
        }
        // The checks above leave this nonzero: either the link exists or a product was given and
        // found.
        const int destino = vinculado != 0 ? vinculado : produto;
        vinculo.GravaFator(cnpj, codigo, destino, unidade, fator);
        // Needed because with an existing link no product has been located yet, and the message
        // below reads ProdutoLocalizado.
        dm.LocalizaProduto(destino);
        Saida(QStringLiteral("Dados atualizados com sucesso!\n%1 -> produto %2 (%3): unidade %4, fator %5\n")
                  .arg(par)
                  .arg(destino)
                  .arg(dm.ProdutoLocalizado.Descricao, unidade, common::FormataNumero(fator, 4, false)));
        return 0;
    } catch (const common::Erro& e) {
        SaidaErro(e.texto() + QLatin1Char('\n'));
        return 1;
    }
}

RegistraComando registro({QStringLiteral("fator"),
                          QStringLiteral("grava a unidade e o fator de conversão do fornecedor para um item"),
                          Ajuda, executa});
} // namespace

} // namespace tarvix::cli
