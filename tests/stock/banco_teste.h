#pragma once

#include "support/instalacao_teste.h"

namespace tarvix::teste {

// The stock tests' store database ("loja": the ERP's schema, our upkeep, the store, configuration and
// table catalogue rows); nothing else of an installation.
class BancoLoja : public InstalacaoTeste {
public:
    BancoLoja() : InstalacaoTeste(opcoes()) {}

private:
    static OpcoesInstalacao opcoes() {
        LojaTeste loja;
        loja.banco = QStringLiteral("loja");
        loja.nome = QStringLiteral("LOJA");
        loja.replicaFornecedor.clear();
        loja.idItensEntrada = 7;
        OpcoesInstalacao o;
        o.lojas = {loja};
        o.conexao = false;
        o.bancoNFe = false;
        o.listaLojas = false;
        return o;
    }
};

} // namespace tarvix::teste
