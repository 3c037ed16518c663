#pragma once

#include "common/config_sistema.h"
#include "common/relogio.h"
#include "data/consultas.h"
#include "data/database.h"
#include "data/manutencao.h"
#include "data/multi_empresa.h"
#include "data/produto_localizado.h"

#include <QString>
#include <memory>
#include <vector>

namespace tarvix::nfe {
class TNFe;
}

namespace tarvix::data {

// The main data module: the three connections, the store list and every lookup. One per run (and per
// thread that needs its own connections); the records it fills are handed in.
// The supplier item code as PROD_ENT_NFE keeps it: the ERP's literal routine drops quotes and commas
// when it writes a link, so a link is looked up and written by this form, never by the raw code.
QString CodigoFabricante(const QString& codigo);

class TDMDados {
public:
    TDMDados(common::TConfigSistema& config, common::TAplicacao& aplicacao);

    common::TConfigSistema& ConfigSistema;
    common::TAplicacao& Aplicacao;
    common::Relogio Relogio; // the session's clock
    // Where this module's boxes and questions go; null: standard error, every question answered No.
    common::Interacao* Interacao = nullptr;
    common::Interacao& Avisa() const;

    Database Conexao;    // the current store database
    Database ConexaoNFE; // BancoVortaNFE
    Database ConexaoAux; // a store database chosen in a side window

    TProdutoLocalizado ProdutoLocalizado;
    std::vector<TLojaCds> cdsLojas;
    bool ExecCalcFields = false;
    int iQtdeProd = 0;
    // The desk program leaves the flattened copy "Nfexml.txt" beside itself for inspection; batch and
    // command-line runs turn it off.
    bool GravaNfexml = true;
    // What the upkeep did to each store database in this run (start-up, CarregaMultiEmpresa).
    std::vector<ResultadoManutencao> Manutencoes;

    // How long this module's connections wait for a lock held by another program (see ParametrosConexao).
    int EsperaBloqueioSegundos = ParametrosConexao().esperaBloqueioSegundos;

    // -- Connections
    // The parameters of a connection string with this module's lock wait.
    ParametrosConexao Parametros(const QString& stringConexao) const;
    // Points `conexao` at `banco` with the installation's administrative credentials (the catalog switch);
    // the connection opens on first use. Throws for an invalid database name.
    void TrocaCatalogo(Database& conexao, const QString& banco);
    // Points Conexao at a store's database (multi-store only); nothing is reopened for the connected CNPJ.
    // Raises the database error when it cannot be opened.
    bool ConectaBanco(const TBancoEmpresa& Banco);
    // The connection string of a store as ConectaBanco builds it (password included: never log it).
    QString StringConexaoLoja(const TBancoEmpresa& Banco) const;

    // -- Stores
    std::shared_ptr<TBancoEmpresa> RetornaEmpresa(int multilojas_id, const QString& nome_banco,
                                                  const QString& cnpj_banco) const;
    // Loads the store list from Vorta_Lojas, runs the upkeep on every store database and connects to the
    // main store. On any failure: the warning, MultiEmpresa off, and false.
    bool CarregaMultiEmpresa();

    // -- Lookups
    void CarregaConfig();
    bool LocalizaProduto(int iCod_Prod);
    void LocalizaProduto(const QString& Cod_Barra, const QString& Cod_Fab, const QString& CNPJ,
                         bool PriorizaVinculo);
    int RetornaIdEstoque(const QString& sCod_prod, bool& Altera);
    bool AchaForn(int Codigo);
    // The statement that copies a supplier between two store databases (not run here). SQL Server: the
    // ERP's MERGE; SQLite: an upsert over the attached databases (so call it outside a transaction).
    QString GeraMergeForn(int Codigo, const QString& BancoOrig, const QString& BancoDest);
    QString xml_text(qint64 id);
    void CarregaTextXML(const QString& sXml, nfe::TNFe& Nfe);
    // Empty when the posted entry of the key is sound; otherwise why not, after removing the entry, its
    // items and its ledger rows (with the stock they applied) in one transaction. Throws common::ErroBanco
    // (with that text) when the removal fails: then nothing was removed.
    QString VerificarImportacao(const QString& chave_nfe);
    // The same checks without removing anything; `entrada` gets the entry code (-1 when none).
    QString ChecaImportacao(const QString& chave_nfe, int* entrada = nullptr);
    QString ExportarXML(const QString& path, const QString& chave);
    QString RetornaNomeFunc(int cod_func);
    void RecalculaICMSNota(int cod_entrada);

    // -- Schema upkeep of Conexao
    ResultadoManutencao VerificaEstrutura();
    void InsereTipoMovimentacao();

    // -- Document list: qrNotas with its calculated fields when ExecCalcFields is on
    std::vector<TNotaLista> qrNotas(const QDateTime& p1, const QDateTime& p2);
    // Store, entry code, date and supplier of each row, one batch of keys per store database.
    void qrNotasCalcFields(std::vector<TNotaLista>& notas);
    std::vector<TContagemForn> qrCountForn(const QDateTime& p1, const QDateTime& p2);

private:
    void preencheProduto(Query& q);
    bool produtoPorCodigo(int codigo);
    bool produtoPorBarras(const QString& coluna, const QString& barras);
};

} // namespace tarvix::data
