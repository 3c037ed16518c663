/*
 * Appends blank phones and stores, returning the new entry's index for the caller to fill in, and
 * finds a store by exact CNPJ text.
 */
#include "data/multi_empresa.h"

namespace tarvix::data {

int TEmpresa::AddTelefone() {
    Telefones.emplace_back();
    return int(Telefones.size()) - 1;
}

int TMultiEmpresa::AddEmpresa() {
    Empresas.push_back(std::make_shared<TBancoEmpresa>());
    return int(Empresas.size()) - 1;
}

int TMultiEmpresa::GetBanco(const QString& sCNPJ) const {
    int r = -1;
    for (int i = 0; i < int(Empresas.size()); ++i)
        if (Empresas[size_t(i)]->CNPJ == sCNPJ) r = i;
    return r;
}

} // namespace tarvix::data
