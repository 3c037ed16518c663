#include "instalacao_teste.h"

namespace tarvix::teste {

namespace {
OpcoesInstalacao opcoes() {
    LojaTeste loja;
    loja.banco = QStringLiteral("loja");
    loja.cnpj = CnpjLoja;
    loja.razao = QStringLiteral("LOJA TESTE LTDA");
    loja.replicaFornecedor = QStringLiteral("F");
    loja.idItensEntrada = 7;
    loja.tabelasFiscais = true;
    OpcoesInstalacao o;
    o.lojas = {loja};
    o.multiLoja = false;
    o.listaLojas = false;
    o.inicia = true;
    return o;
}
} // namespace

Instalacao::Instalacao() : InstalacaoTeste(opcoes()) {}

std::unique_ptr<entry::EntryDocument> Instalacao::documento() {
    return std::make_unique<entry::EntryDocument>(*dm, interacao);
}

} // namespace tarvix::teste
