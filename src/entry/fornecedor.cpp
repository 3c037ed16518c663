/*
 * Finds or registers the issuer of an invoice as a supplier, then copies that supplier to the
 * other store databases. GravaFornecedor leaves the code in CodFornecedorAtual, and SincronizaForn
 * reads it from there, so registration has to come first. Both work through the connection held by
 * m_dm. A failed registration yields code 0, while a failed merge in one store is reported and the
 * loop moves on to the next.
 */
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"
#include "nfe/nfe_model.h"

#include <optional>

namespace tarvix::entry {

using common::Erro;
using data::Query;
using data::Valores;

int DocumentoEntrada::GravaFornecedor(const nfe::TNFe& Nfe) {
    const nfe::TFornecedor& emi = Nfe.Emitente;
    const QString digitos = common::LimpaCNPJ(emi.CNPJ);
    const QString pontuado = common::FormataCNPJCPF(digitos);
    data::Database& db = m_dm.Conexao;
    // Matches the document number with and without punctuation, since existing rows may hold
    // either form; the INSERT below writes digits only. No row gives nullopt, which keeps "not
    // found" apart from any code value.
    const auto acha = [&] {
        Query q = db.consulta(
            QStringLiteral("SELECT COD_FORN AS Codigo, CPF, INSCRICAO_ESTADUAL as InscEstadual FROM "
                           "FORNECEDOR WHERE CPF = ? OR CPF = ?"),
            Valores{pontuado, digitos});
        return q.next() ? std::optional<int>(q.inteiro(0)) : std::nullopt;
    };
    // A known supplier ends here, before any transaction is opened or message shown; the
    // assignment also sets the member that SincronizaForn reads.
    if (const auto codigo = acha()) return CodFornecedorAtual = *codigo;
    try {
        // Code and row under the write lock, so two workstations never take the same code; the issuer is
        // looked up again there, as another one may have registered it meanwhile.
        data::Transaction reserva(db);
        if (const auto codigo = acha()) {
            reserva.commit();
            return CodFornecedorAtual = *codigo;
        }
        // The member is set before the row exists, so the catch block has to reset it if a later
        // step fails.
        CodFornecedorAtual =
            data::ReservaCodigo(db, QStringLiteral("FORNECEDOR"), QStringLiteral("COD_FORN"));
        QString razao = emi.Razao;
        {
            Query q =
                db.consulta(QStringLiteral("SELECT NOME FROM FORNECEDOR WHERE NOME = ?"), Valores{razao});
            if (q.next() && !q.texto(0).trimmed().isEmpty()) {
                // Another supplier already has this name: the legal name gets the CNPJ to tell them apart.
                razao = razao.left(30) + QStringLiteral(" - ") + emi.CNPJ;
                Fornecedor.Razao = razao;
            }
        }
        const QString razaoSocial = razao.left(50);
        // NOME takes the trade name and falls back to the legal name, including any CNPJ suffix
        // added above, when the invoice has none.
        const QString nome = emi.Fantasia.isEmpty() ? razaoSocial : emi.Fantasia.left(50);
        QString telefone;
        if (!emi.Telefones.empty())
            telefone = common::FormataTelefone(emi.Telefones.front().Prefixo + emi.Telefones.front().Numero);
        // Values bind by position: 15 placeholders for the first 15 columns, with COD_LOJA fixed
        // at 1. A change to the column list needs the same change in Valores. The person type
        // follows the digit count: 14 digits give "J", an 11-digit CPF gives "F".
        db.executa(QStringLiteral(
                       "INSERT INTO Fornecedor (COD_FORN, RAZAO_SOCIAL, NOME, UF, CPF, INSCRICAO_ESTADUAL,  "
                       "ENDERECO, NUMERO, BAIRRO, CIDADE, CEP, TELEFONE, COD_UF, COD_CIDADE, "
                       "FLG_TIPO_PESSOA, COD_LOJA) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                   Valores{CodFornecedorAtual, razaoSocial, nome, emi.Endereco.UF, digitos, emi.IE,
                           emi.Endereco.Logradouro.left(50), QString::number(emi.Endereco.Numero),
                           emi.Endereco.Bairro.left(50), emi.Endereco.Municipio.left(50), emi.Endereco.CEP,
                           telefone, emi.Endereco.CodUF, emi.Endereco.CodMunicipio,
                           digitos.size() >= 14 ? QStringLiteral("J") : QStringLiteral("F")});
        reserva.commit();
    } catch (const Erro& e) {
        ExibeMensagem(QStringLiteral("Fornecedor não gravado!\rVerifique os campos \"CNPJ\" e \"NOME\".") +
                      e.texto());
        Fornecedor.NomesEditaveis = true;
        // Drops a code that may already have been reserved, so later steps do not refer to a
        // supplier that was not stored.
        CodFornecedorAtual = 0;
        return 0;
    }
    ExibeMensagem(QStringLiteral("Fornecedor gravado no cadastro com o código: ") +
                  QString::number(CodFornecedorAtual));
    // Only the message is issued here; the copying itself is in SincronizaForn.
    if (m_dm.ConfigSistema.MultiEmpresa && m_dm.ConfigSistema.ReplicaForn)
        ExibeMensagem(QStringLiteral("Sincronizando fornecedor para os demais bancos..."));
    Fornecedor.NomesEditaveis = false;
    return CodFornecedorAtual;
}

void DocumentoEntrada::SincronizaForn(const nfe::TNFe&) {
    common::TConfigSistema& cfg = m_dm.ConfigSistema;
    if (!cfg.ReplicaForn || !cfg.Empresas) return;
    for (const data::TLojaCds& loja : m_dm.cdsLojas) {
        // Codigo serves as an index into Empresas, so a store outside 0 to EmpresaCount() - 1 is
        // skipped before the access below.
        if (loja.Codigo < 0 || loja.Codigo >= cfg.Empresas->EmpresaCount()) continue;
        // A connection error ends the copy and reaches the caller.
        m_dm.ConectaBanco(*cfg.Empresas->Empresas[size_t(loja.Codigo)]);
        // The connection must already point to this store, because a supplier found there under
        // the same code needs no merge.
        if (m_dm.AchaForn(CodFornecedorAtual)) continue;
        try {
            m_dm.Conexao.executa(
                m_dm.GeraMergeForn(CodFornecedorAtual, cfg.Empresas->NomeBancoPrincipal, loja.Banco));
        } catch (const Erro& e) {
            ExibeMensagem(QStringLiteral("Erro ao sincronizar fornecedor no banco ") + loja.Banco +
                          QStringLiteral(": \r") + e.texto());
        }
    }
}

} // namespace tarvix::entry
