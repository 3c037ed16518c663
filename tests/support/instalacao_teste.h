#pragma once

#include "common/contexto.h"
#include "common/interacao.h"
#include "data/database.h"
#include "data/dm_dados.h"
#include "nfe/nfe_model.h"
#include "support/test_support.h"

#include <QString>
#include <memory>
#include <vector>

namespace tarvix::teste {

// The supplier that issues the invoices of nota().
inline const QString CnpjFornecedor = QStringLiteral("44555666000181");

// One store: its database (the ERP's base schema, our upkeep and the rows below) and its row in the
// store list.
struct LojaTeste {
    int id = 1;
    QString banco = QStringLiteral("Loja1");
    QString cnpj = QStringLiteral("11222333000181"); // written as given (punctuated or not)
    QString nome = QStringLiteral("LOJA TESTE");     // NOME_REDUZIDO; NOME in the store list
    QString razao;                                   // RAZAO_SOCIAL; empty: null
    QString uf = QStringLiteral("SP");               // empty: null
    bool principal = true;
    bool ativa = true;
    bool real = true;   // false: a row of the store list and no database (a head office)
    bool vazia = false; // an empty ERP: schema and upkeep only, no rows at all
    // CONFIGURACAO row (stock off) with the supplier copy flag (empty: null).
    bool configuracao = true;
    QString replicaFornecedor = QStringLiteral("T");
    int idItensEntrada = 37;     // CATALOGO_TABELAS id of ITEMS_ENTRADA; 0: no row
    bool tabelasFiscais = false; // a few CFOP and PROD_CST rows
};

struct OpcoesInstalacao {
    std::vector<LojaTeste> lojas; // more with InstalacaoTeste::adicionaLoja
    bool multiLoja = true;
    bool conexao = true;                        // VortaCon.ini
    QString servidor = QStringLiteral("dados"); // its Servidor: relative to the program folder, or absolute
    QString banco;                              // its Banco; empty: the first store's ("Loja1" with none)
    bool bancoNFe = true;                       // BancoVortaNFE with its schema
    bool listaLojas = true;                     // Vorta_Lojas with its schema and a row per store
    bool inicia = false;                        // then start as the program starts
};

// Two real stores, "Loja1" (main) and "Loja2", in multi-store mode.
OpcoesInstalacao DuasLojas();

// Writes the installation `o` describes into the program folder `pasta`.
void CriaInstalacao(const QString& pasta, const OpcoesInstalacao& o);

// An invoice item as the tests describe it.
struct ItemTeste {
    QString ean;
    QString codigo;
    QString cfop = QStringLiteral("5102");
    QString cst = QStringLiteral("00");
    double quantidade = 1;
    double valor = 10;
    double desconto = 0;
    double st = 0;
    double ipi = 0;
    double baseIcms = 0;
    double aliqIcms = 0;
    QString ncm = QStringLiteral("22021000");
    QString descricao; // empty: "ITEM n DA NOTA"
    QString eanTrib;
    QString unidade = QStringLiteral("CX");
};

// The issue date of the invoices of nota(): two days ago.
QDate EmissaoTeste();
// The access key of invoice `numero` of nota(): SP, issued by CnpjFornecedor on EmissaoTeste(), series 1.
QString ChaveTeste(int numero);

// After a test changed the model of nota(): its key and its signed XML made again from it (the posting
// reads the XML, not the model).
void Reassina(nfe::TNFe& n);

// An installation on real SQLite files in a temporary program folder, built from options; with `inicia`
// it is started as the program starts (context, data module and connections, prompts collected).
class InstalacaoTeste {
public:
    explicit InstalacaoTeste(const OpcoesInstalacao& opcoes = {});
    virtual ~InstalacaoTeste();
    InstalacaoTeste(const InstalacaoTeste&) = delete;
    InstalacaoTeste& operator=(const InstalacaoTeste&) = delete;

    PastaPrograma programa;
    common::Contexto ctx;
    common::InteracaoColetora interacao;
    std::unique_ptr<data::TDMDados> dm; // once started

    QString pastaDados() const;
    // A database of the installation (created when missing).
    std::unique_ptr<data::Database> abre(const QString& banco) const;
    // The main store's database: the data module's connection once started, else one of its own.
    data::Database& db();
    int conta(const QString& sql);

    void adicionaLoja(const LojaTeste& loja);
    void adicionaLoja(int id, const QString& banco, const QString& cnpj, const QString& nome, bool principal,
                      bool ativa = true, bool real = true);
    // Rewrites VortaCon.ini (empty `banco`: the one of the options).
    void escreveConexao(bool multiLoja, const QString& banco = {});

    // A product with its barcode, sale unit and factor; the NCM stays empty unless given.
    void produto(int codigo, const QString& barras, const QString& unidade = QStringLiteral("UN"),
                 double fator = 1, const QString& ncm = {});
    // A past entry item of `produto` that took `cfop` and type `tipo` for the invoice CFOP and CST (origin +
    // code).
    void historico(int produto, const QString& cfopDoc, const QString& cst3, const QString& cfop, int tipo);
    // An entry with its items (COD_PROD, QUANTIDADE, CHK_MOVE_EST, CHK_EXCLUIDO).
    struct ItemEntrada {
        int codProd;
        double quantidade;
        const char* moveEst = "T";
        const char* excluido = nullptr;
    };
    void entrada(int codEntrada, const std::vector<ItemEntrada>& itens);

    // The invoice (main store as recipient) with its totals from the items; `numero` also makes the key.
    // Its TextoXml is the authorised XML of the model, signed with the demo certificate, so that the trust
    // check before posting passes as for a real invoice.
    nfe::TNFe nota(int numero, const std::vector<ItemTeste>& itens, double frete = 0,
                   double descontoNota = 0);
    // Stores the invoice's XML text in the NF-e database (for the filing of posted entries).
    void guardaXml(const nfe::TNFe& nota);

private:
    const LojaTeste& principal() const;

    OpcoesInstalacao m_o;
    std::unique_ptr<data::Database> m_db;
    int m_historicos = 0; // past entries take the codes 1, 2, ...
};

} // namespace tarvix::teste
