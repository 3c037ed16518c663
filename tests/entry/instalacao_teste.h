#pragma once

#include "common/contexto.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "common/interacao.h"
#include "data/conexao_adm.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"
#include "nfe/nfe_model.h"

#include "support/test_support.h"

#include <memory>

namespace tarvix::teste {

inline const QString CnpjLoja = QStringLiteral("11222333000181");
inline const QString CnpjFornecedor = QStringLiteral("44555666000177");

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
};

// A single-store installation on real SQLite files in a temporary program folder (VortaCon.ini, the store
// and NF-e databases with the ERP's schema and our upkeep), started as the program starts.
class Instalacao {
public:
    Instalacao();
    ~Instalacao();

    PastaPrograma programa;
    common::Contexto ctx;
    common::InteracaoColetora interacao;
    std::unique_ptr<data::TDMDados> dm;

    data::Database& db() { return dm->Conexao; }
    QString pastaDados() const { return programa.arquivo(QStringLiteral("dados")); }

    // A product with its barcode, sale unit and factor; the NCM stays empty unless given.
    void produto(int codigo, const QString& barras, const QString& unidade = QStringLiteral("UN"),
                 double fator = 1, const QString& ncm = {});
    // A past entry item of `produto` that took `cfop` and type `tipo` for the invoice CFOP and CST (origin +
    // code).
    void historico(int produto, const QString& cfopDoc, const QString& cst3, const QString& cfop, int tipo);
    // The invoice (store as recipient) with its totals from the items; `numero` also makes the access key.
    nfe::TNFe nota(int numero, const std::vector<ItemTeste>& itens, double frete = 0,
                   double descontoNota = 0);
    // Stores the invoice's XML text in the NF-e database (for the filing of posted entries).
    void guardaXml(const nfe::TNFe& nota);
    int conta(const QString& sql);

    // A new entry document on the installation's data module, messages collected.
    std::unique_ptr<entry::DocumentoEntrada> documento();

private:
    int m_historicos = 0; // past entries take the codes 1, 2, ...
};

QString ChaveTeste(int numero);

} // namespace tarvix::teste
