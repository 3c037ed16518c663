#pragma once

#include <QString>

namespace tarvix::data {

// The last product, CFOP and CST lookup result.
struct TProdutoLocalizado {
    int Codigo = 0; // 0: not found
    QString Descricao;
    QString Unidade;   // sales unit
    QString UnidadeCP; // purchase unit
    double Quantidade = 0;
    int CodDepart = 0;
    int CodSubDepart = 0;
    int CodSecao = 0;
    int GrupoFin = 0;
    double Fator = 0;
    double Custo = 0;
    QString NCM;
    int CodCfop = 0;
    int CodCST = 0;
    bool Bonificado = false;
    QString SituacaoTrib;
    QString Cst;
    double BaseIcms = 0;
    double Icms = 0;
    double Vlr_icms = 0;
    double RedBaseIcm = 0;
    QString cfop;
    bool AtualizaEstoque = false;
    bool AtualizaCusto = false;
    int Cod_Estoque = 1;
    bool AlteraCodEstoque = false;

    // Done at the start of both product lookups: GrupoFin, Bonificado and AlteraCodEstoque stay.
    void Reinicia() {
        Codigo = CodDepart = CodSubDepart = CodSecao = CodCfop = CodCST = 0;
        Descricao.clear();
        Unidade.clear();
        UnidadeCP.clear();
        NCM.clear();
        SituacaoTrib.clear();
        Fator = Custo = 0;
        Cod_Estoque = 1;
    }
};

} // namespace tarvix::data
