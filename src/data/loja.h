#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tarvix::common {
struct TConfigSistema;
}

namespace tarvix::data {

class Database;

// The store's ERP options (its CONFIGURACAO row): a flag is on when its column reads "T".
struct ConfiguracaoLoja {
    bool Deposito = false;          // ESTOQUE: the stock column is QTDE_DEPOSITO
    bool ReplicaFornecedor = false; // CHK_REPLICA_FORN
    bool PriorizaVinculo = false;   // CHK_PRIORIZA_VINCULO_ENTRADA: the supplier link before the barcode
    bool ExigeVinculo = false;      // ENT_CHK_EXIGIR_VINC: posting needs an order link
    bool ExigeConferencia = false;  // ENT_CHK_EXIGIR_CONF: posting needs the blind count
    bool ExigeAutorizacao = false;  // ENT_CHK_EXIGIR_CONF_AUTORIZACAO
    bool VinculoAutomatico = false; // ENT_CHK_VINC_AUTOMATICO: the invoice's order number links itself
};

// Reads the options of the store `db` points at; without a row every option is off (a column the ERP's
// version lacks too). Raises the database error.
ConfiguracaoLoja LeConfiguracao(Database& db);

// The store's own row (its table LOJA), as written.
struct LinhaLoja {
    bool lida = false; // the table has a row
    QString CNPJ;
    QString NomeReduzido;
    QString UF;
    qint64 UltimoNsu = 0;
    QDateTime UltimaConsultaNsu;
};

// Raises the database error.
LinhaLoja LeLoja(Database& db);

// The store databases the desk offers: those of the store list in multi-store mode, else the main one.
QStringList ListaLojas(const common::TConfigSistema& cfg);

} // namespace tarvix::data
