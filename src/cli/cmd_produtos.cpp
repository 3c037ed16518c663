/*
 * Searches the store's products and prints a tab-separated list that starts at the highlighted
 * product. The arguments are checked before the session starts; then ConsultaProdutos is given its
 * filter, its mode and finally the text, and works out the order and the current position from
 * them. A search by order lands on the nearest product even when nothing matches, so the result is
 * compared with the text and a notice goes out if they differ.
 */
#include "app/sessao.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "editors/consulta_produtos.h"

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    R"(Uso: tarvix produtos --pasta P [--qualquer-parte] [--inativos] [--linhas N] [--loja CNPJ] TEXTO

Procura TEXTO nos produtos da loja como a tela de vínculo de produtos, e lista o produto destacado e os
que vêm depois dele na ordem da busca:
  só dígitos, até 6     ordem de código, a partir do primeiro código igual ou maior
  só dígitos, mais de 6 ordem de código de barras, a partir do primeiro igual ou maior
  outro texto           ordem de descrição (sem distinguir maiúsculas nem acentos), a partir da primeira
                        igual ou maior
Com --qualquer-parte, só os produtos cuja descrição contém TEXTO em qualquer posição ("%" e "_" como na
tela), em ordem de descrição. TEXTO vazio ("") lista desde o primeiro produto.

Colunas, separadas por tabulação: Código, Código Barras, Descrição, UN, Compra, Fator, Ativo.

Opções:
  --qualquer-parte  procura em qualquer parte da descrição (a tecla F3 da tela)
  --inativos        inclui os produtos inativos ("Mostrar produtos inativos")
  --linhas N        quantos produtos listar (padrão 20)
  --loja CNPJ       a loja, com várias lojas (padrão: a loja principal)

Status: 0 quando algum produto foi listado, 2 quando nenhum, 1 em erro de uso ou de conexão.
)");

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta"), QStringLiteral("--linhas"), QStringLiteral("--loja")},
                 {QStringLiteral("--qualquer-parte"), QStringLiteral("--inativos")});
    // Starts as true so that the default of 20, which is not parsed, passes the check below.
    bool ok = true;
    const int linhas =
        a.tem(QStringLiteral("--linhas")) ? a.valor(QStringLiteral("--linhas")).toInt(&ok) : 20;
    // Exactly one text is required, so a description of several words has to be quoted; unquoted
    // words would count as separate arguments.
    if (a.posicionais().size() != 1 || !ok || linhas <= 0) {
        SaidaErro(QStringLiteral("Informe um TEXTO (pode ser \"\") e, com --linhas, um número maior que "
                                 "zero.\n\n") +
                  Ajuda);
        return 1;
    }
    app::Sessao sessao;
    AplicaPasta(a, sessao);
    try {
        IniciaSessao(sessao);
        // The products belong to a store, so its connection has to be settled before the query
        // object is created on sessao.dm.
        if (!ConectaLojaEscolhida(sessao, a)) return 1;
        editors::ConsultaProdutos consulta(*sessao.dm);
        if (a.tem(QStringLiteral("--inativos"))) consulta.MostraInativos(true);
        consulta.AbreNavegacao();
        if (a.tem(QStringLiteral("--qualquer-parte")))
            consulta.DefineModo(editors::ModoPesquisa::QualquerParte);
        // Comes last, so the text is searched with the inactive filter and the mode already in
        // place.
        consulta.DefineTexto(a.posicionais().first());

        const auto visiveis = consulta.Visiveis();
        // A negative position means there is no current product. This test must stay ahead of the
        // dereference of ProdutoAtual() below.
        if (consulta.Atual() < 0) {
            SaidaErro(QStringLiteral("Nenhum produto encontrado.\n"));
            return 2;
        }
        // From the start of an ordering the list always has a nearest product; say when it is not the text.
        const editors::ProdutoConsulta& destacado = *consulta.ProdutoAtual();
        const QString texto = a.posicionais().first();
        // Stays true in the QualquerParte mode, where each product listed already contains the
        // text.
        bool confere = true;
        // Codes must match in full, while a description only has to begin with the text. With
        // "150" typed and 152 the next code in order, the list starts at 152 and confere becomes
        // false.
        if (consulta.Modo() == editors::ModoPesquisa::Inicio) {
            switch (consulta.Ordem()) {
            case editors::OrdemProdutos::Cod_Prod:
                confere = texto == QString::number(destacado.COD_PROD);
                break;
            case editors::OrdemProdutos::Codigo_Barras:
                confere = texto == destacado.CODIGO_BARRAS;
                break;
            case editors::OrdemProdutos::Descricao:
                // Both sides are folded in the same way, so a difference in case or accents does
                // not set off the notice.
                confere = editors::ListaProdutos::Dobra(destacado.DESCRICAO)
                              .startsWith(editors::ListaProdutos::Dobra(texto));
                break;
            }
        }
        // The notice goes through SaidaErro, apart from the table, and the status remains 0
        // because products are still listed.
        if (!confere)
            SaidaErro(
                QStringLiteral("Nenhum produto com \"%1\"; a lista começa no mais próximo.\n").arg(texto));
        QString saida = QStringLiteral("Código\tCódigo Barras\tDescrição\tUN\tCompra\tFator\tAtivo\n");
        // Stops at the end of the list: with 50 visible products, position 45 and 20 lines asked
        // for, it gives 50 and five products are printed.
        const int ate = std::min(int(visiveis.size()), consulta.Atual() + linhas);
        for (int k = consulta.Atual(); k < ate; ++k) {
            // Two steps of indexing: k is a place in the visible list, and the value found there
            // is a position in Produtos().
            const editors::ProdutoConsulta& p = consulta.Produtos()[size_t(visiveis[size_t(k)])];
            saida += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                         .arg(p.COD_PROD)
                         .arg(p.CODIGO_BARRAS, p.DESCRICAO, p.FLG_UNIDADE_VENDA, p.FLG_UNIDADE_COMPRA,
                              common::FormataNumero(p.VLR_FATOR_CONV_COMPRA, 4, false), p.CHK_ATIVO);
        }
        Saida(saida);
        return 0;
    } catch (const common::Erro& e) {
        SaidaErro(e.texto() + QLatin1Char('\n'));
        return 1;
    }
}

RegistraComando registro({QStringLiteral("produtos"),
                          QStringLiteral("procura produtos da loja como a tela de vínculo"), Ajuda, executa});
} // namespace

} // namespace tarvix::cli
