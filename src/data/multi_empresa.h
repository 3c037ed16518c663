#pragma once

#include "nfe/nfe_model.h"

#include <QString>
#include <memory>
#include <vector>

namespace tarvix::data {

// A company: the store's own data (the system fills CNPJ and Fantasia).
class TEmpresa {
public:
    virtual ~TEmpresa() = default;

    QString CNPJ; // digits only
    QString IE;
    QString IM;
    QString Razao;
    QString Fantasia;
    QString Email;
    QString HomePage;
    int RegimeTrib = 0;
    nfe::TEndereco Endereco;
    QString Telefone;
    std::vector<nfe::TTelefone> Telefones;

    int TelefoneCount() const { return int(Telefones.size()); }
    int AddTelefone();
};

// One store and its database.
class TBancoEmpresa : public TEmpresa {
public:
    int CodigoBanco = 0; // the store's ID in the store list; 1 for the single store
    QString NomeBanco;   // database (catalog) name
    QString IPBanco;     // server instance (SQLite: the folder; empty or relative: the installation's)
    bool MovimentaEstoque = false;
};

// The active real stores of a multi-store business.
class TMultiEmpresa {
public:
    std::vector<std::shared_ptr<TBancoEmpresa>> Empresas;
    int BancoPrincipal = 0;
    QString NomeBancoPrincipal;
    QString BancoConectado;
    QString CNPJConectado;
    QString UsuarioBanco;
    QString SenhaBanco; // in memory only; never logged or shown
    QString CaminhoBanco;
    QString InstanciaBanco;
    QString PastaAux;

    int EmpresaCount() const { return int(Empresas.size()); }
    int AddEmpresa();
    // Index of the store with that CNPJ (digits only); the last match wins; -1 when none.
    int GetBanco(const QString& sCNPJ) const;
};

// A row of cdsLojas: every store but the main one (the supplier copy walks them).
struct TLojaCds {
    int Codigo = 0;    // index in TMultiEmpresa::Empresas
    QString Banco;     // database name, lower case
    QString Descricao; // short name, lower case
    QString Status;
};

} // namespace tarvix::data
