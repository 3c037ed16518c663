#pragma once

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/conexao_adm.h"
#include "entry/documento_entrada.h"
#include "support/instalacao_teste.h"

#include <memory>

namespace tarvix::teste {

inline const QString CnpjLoja = QStringLiteral("11222333000181");

// The entry tests' installation: one store ("loja", CnpjLoja) with a few CFOP and CST rows, no store
// list, started as the program starts.
class Instalacao : public InstalacaoTeste {
public:
    Instalacao();
    // A new entry document on the installation's data module, messages collected.
    std::unique_ptr<entry::DocumentoEntrada> documento();
    // The supplier-product links as rows "COD_FABRICANTE|CNPJ|COD_INTERNO|unit|factor" ("nulo" for null),
    // by code and CNPJ.
    QStringList vinculos();
};

} // namespace tarvix::teste
