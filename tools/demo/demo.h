#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tarvix::demo {

struct OpcoesDemo {
    int lojas = 3;             // 1 to 9; more than one makes a multi-store installation
    int produtos = 3000;       // products of every store database
    int notas = 240;           // invoices in the distribution records
    quint64 semente = 1;       // same seed and base date: the same demo
    QDate dataBase;            // last day of the invoices; invalid: today
    int diasPeriodo = 30;      // the invoices spread over this many days up to dataBase
    int itensMaximo = 30;      // items per invoice at most
    bool gravaArquivos = true; // the invoices also as files in PASTA/XMLs
    QStringList cnpjs;         // CNPJs of the first stores (14 digits); the others are made up
    // The stores' ERP requires an order link (ENT_CHK_EXIGIR_VINC) or a confirmed blind count
    // (ENT_CHK_EXIGIR_CONF) before posting.
    bool exigeVinculo = false;
    bool exigeConferencia = false;
    // Progress of the long steps: a short text, done, total.
    std::function<void(const QString&, int, int)> progresso;
};

// A purchase order made for one invoice of the list, and what the item check finds when the two are linked:
// 'T' every item ordered in the quantity the factor gives, 'F' some quantity off, 'N' some item not in the
// order (or not found in the store).
struct PedidoNotaDemo {
    QString banco;
    int num_ped = 0;
    QString chave;
    char esperado = 'T';
    bool porFator = false;  // some item's factor is not 1: only the factor explains the quantities
    bool naNota = false;    // the invoice names it (xPed): the automatic link finds it
    bool vinculado = false; // linked already (the posted invoices)
};

struct ResumoDemo {
    QString pasta;
    QStringList bancos; // store databases, main first
    int produtos = 0;
    int fornecedores = 0;
    int notas = 0;
    int disponiveis = 0;
    int aguardando = 0;
    int indisponiveis = 0;
    int canceladas = 0;
    int lancadas = 0;  // invoices of the list already posted as entries
    int historico = 0; // past entries (the history the CFOP lookup learns from)
    int pedidos = 0;
    std::vector<PedidoNotaDemo> pedidosNotas; // the orders made for invoices (the others are open orders)
    int conferencias = 0;
    int arquivos = 0;
    int itensSemProduto = 0;     // invoice items that no product, barcode or link finds
    int alteracoesEstrutura = 0; // changes our schema upkeep made to each new store database
};

// Database name of demo store n (1-based): "VortaLoja01", ...
QString NomeBancoDemo(int loja);

// Builds a complete demo installation in `pasta` (created when missing):
//   pasta/VortaCon.ini                CONEXAO: Driver=SQLite, Servidor=dados (relative: a copy of the
//                                     folder uses its own databases), Banco=<main store>, MultiLoja, Usuario
//   pasta/VortaNFE.ini                the workstation settings
//   pasta/dados/<catalog>.db          the store databases, BancoVortaNFE.db and Vorta_Lojas.db
//   pasta/XMLs/<key>-procNFe.xml      the generated invoices
// An earlier demo in the same folder is replaced; a folder holding anything else is refused
// (common::Erro). Deterministic for a given seed and base date.
ResumoDemo CriaDemo(const QString& pasta, const OpcoesDemo& opcoes = {});

} // namespace tarvix::demo
