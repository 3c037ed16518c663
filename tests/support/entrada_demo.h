#pragma once

#include "app/sessao.h"
#include "common/interacao.h"
#include "demo/demo.h"
#include "demo/gerador_nfe.h"
#include "support/test_support.h"

#include <QString>
#include <memory>
#include <vector>

namespace tarvix::teste {

// How an invoice item of DemoEntrada::nota relates to the store's products.
enum class Vinculo {
    Produto,      // the barcode of a store product
    NcmDiferente, // that product, billed under another NCM
    SemProduto,   // a barcode no product has
    SemGtin,      // no barcode, the product's description and NCM: only the suggestions find it
};

// A demo installation (tools/demo) in a temporary program folder, and invoices to its main store made by
// the NF-e generator with items chosen among its products: what the entry window opens.
class DemoEntrada {
public:
    explicit DemoEntrada(int lojas = 1);

    PastaPrograma programa;
    demo::ResumoDemo resumo;
    QString cnpjLoja; // the main store's, digits

    struct Produto {
        int codigo = 0;
        QString barras;
        QString descricao;
        QString ncm;
    };
    // Active products of the main store sold by the unit, with a barcode.
    std::vector<Produto> produtos;

    // Invoice `numero` of a supplier unknown to the store (the same one for every number unless the options
    // name another), one item per entry of `itens`, written to
    // XMLs/ (arquivo) and stored in the NF-e database (chave).
    struct Nota {
        demo::NFeGerada gerada;
        QString arquivo;
        QString chave() const { return gerada.chave; }
    };
    struct Opcoes {
        double frete = 0;
        QString destinatario;      // empty: the main store
        double acrescimoTotal = 0; // added to the invoice total (vNF) only: a difference against the items
        QString emitente;          // the supplier's CNPJ; empty: the example supplier's
        bool ibsCbs = false;       // with the tax reform's groups
        static Opcoes ComFrete(double v) {
            Opcoes o;
            o.frete = v;
            return o;
        }
        static Opcoes Para(const QString& cnpj) {
            Opcoes o;
            o.destinatario = cnpj;
            return o;
        }
        static Opcoes ComDiferenca(double v) {
            Opcoes o;
            o.acrescimoTotal = v;
            return o;
        }
    };
    Nota nota(int numero, const std::vector<Vinculo>& itens, const Opcoes& opcoes);
    Nota nota(int numero, const std::vector<Vinculo>& itens) { return nota(numero, itens, Opcoes{}); }

    // The session the desk program starts on the installation, prompts through `interacao`.
    std::unique_ptr<app::Sessao> sessao(common::Interacao& interacao) const;
    // Rows of a query on the main store's database.
    int conta(const QString& sql) const;
};

// Movement type `codTipo` of the store `sessao` is connected to without ICMS difference: its postings take
// the invoice's ICMS.
void TipoSemDiferencaIcms(app::Sessao& sessao, int codTipo);

} // namespace tarvix::teste
