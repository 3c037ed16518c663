/*
 * Sets up the single-store installation the entry tests run on, and gives them documents to load
 * and the stored links as text.
 */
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

std::unique_ptr<entry::DocumentoEntrada> Instalacao::documento() {
    return std::make_unique<entry::DocumentoEntrada>(*dm, interacao);
}

QStringList Instalacao::vinculos() {
    QStringList r;
    // Nulls become "nulo" so that a test can tell a missing unit or factor from an empty or zero
    // one. The factor is cast by the database, so a real 1 reads "1.0".
    data::Query q = db().consulta(QStringLiteral(R"(
        SELECT COD_FABRICANTE, CNPJ, COD_INTERNO, COALESCE(FLG_UNIDADE_COMPRA, 'nulo'),
               COALESCE(CAST(VLR_FATOR_CONV_COMPRA AS TEXT), 'nulo')
          FROM PROD_ENT_NFE
         ORDER BY COD_FABRICANTE, CNPJ)"));
    while (q.next()) {
        QStringList campos;
        // The bound must match the number of columns in the SELECT above.
        for (int i = 0; i < 5; ++i)
            campos << q.texto(i);
        r << campos.join(QLatin1Char('|'));
    }
    return r;
}

} // namespace tarvix::teste
