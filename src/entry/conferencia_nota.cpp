/*
 * Builds the settings of the NF-e trust check, turns a refused check into readable lines and finds
 * the store an invoice belongs to. The check calls back into the NF-e database through two lambdas
 * set up here, so a workstation without that database gets options with both callbacks left empty.
 * The store search hands back either a store or a message, and the message-only function runs that
 * same search, so the two cannot disagree.
 */
#include "entry/conferencia_nota.h"

#include "common/cnpj.h"
#include "common/config_sistema.h"
#include "common/funcoes.h"
#include "data/database.h"
#include "data/multi_empresa.h"
#include "nfe/nfe_model.h"

namespace tarvix::entry {

nfe::OpcoesConfianca OpcoesDeConfianca(const common::TConfigSistema& cfg, data::Database* bancoNFe) {
    nfe::OpcoesConfianca o;
    o.exigeAssinatura = cfg.ExigeAssinatura;
    o.permiteHomologacao = cfg.PermiteHomologacao;
    o.pastaRaizes = cfg.PastaCertificadosConfiaveis;
    if (bancoNFe)
        o.cancelada = [bancoNFe](const QString& chave) {
            return bancoNFe
                       ->escalar(
                           QStringLiteral("SELECT COUNT(*) FROM xml_nfedistribuicao WHERE chnfe = ? AND "
                                          "schema_str = 'procEventoNFe' AND tipo_operacao = 'Cancelamento'"),
                           data::Valores{chave})
                       .toInt() > 0;
        };
    if (bancoNFe)
        o.resumo = [bancoNFe](const QString& chave) -> std::optional<nfe::ResumoDistribuicao> {
            data::Query q = bancoNFe->consulta(QStringLiteral(R"(
                SELECT cnpj, valor_nf, data
                  FROM xml_nfedistribuicao
                 WHERE chnfe = ? AND schema_str = 'resNFe')"),
                                               data::Valores{chave});
            // No stored summary gives nullopt, which the caller can tell apart from a summary with
            // empty fields. When several rows match, the first one read is used.
            if (!q.next()) return std::nullopt;
            return nfe::ResumoDistribuicao{q.texto(0).trimmed(), q.real(1),
                                           q.dataHora(QStringLiteral("data")).date()};
        };
    return o;
}

QString MotivosRecusa(const nfe::ResultadoConfianca& r, QChar quebra) {
    QStringList motivos =
        r.legivel ? r.motivos(nfe::NivelAchado::Recusa)
                  : QStringList{QStringLiteral("O XML da nota não pôde ser conferido: ") + r.erroLeitura};
    // Reasons "A" and "B" with a newline as `quebra` become "- A", newline, "- B"; an empty list
    // gives an empty text.
    for (QString& m : motivos)
        m.prepend(QStringLiteral("- "));
    return motivos.join(quebra);
}

std::shared_ptr<data::TBancoEmpresa> LojaDaNota(const common::TConfigSistema& cfg, const nfe::TNFe& Nfe,
                                                QString& mensagem) {
    // Any type other than "0", an empty one included, selects the recipient.
    const nfe::TFornecedor& empresa = Nfe.TipoNF != QLatin1String("0") ? Nfe.Destinatario : Nfe.Emitente;
    const QString cnpj = empresa.CNPJ;
    // Cleared before the search, because MensagemOutraEmpresa takes an empty text to mean that a
    // store was found.
    mensagem.clear();
    if (cfg.MultiEmpresa && cfg.Empresas) {
        const int i = cfg.Empresas->GetBanco(common::LimpaCNPJ(cnpj));
        if (i >= 0) return cfg.Empresas->Empresas[size_t(i)];
        mensagem = QStringLiteral("Nenhum banco foi encontrado para essa empresa:\rCNPJ: ") + cnpj +
                   QStringLiteral("\r") + empresa.Razao;
        return nullptr;
    }
    // The single store is compared as plain text, without LimpaCNPJ, so both CNPJs must be written
    // the same way.
    if (cfg.EmpresaPrincipal && cfg.EmpresaPrincipal->CNPJ == cnpj) return cfg.EmpresaPrincipal;
    mensagem = QStringLiteral("Este XML é referente a outra empresa:\rCNPJ: ") + cnpj + QStringLiteral("\r") +
               empresa.Razao;
    return nullptr;
}

QString MensagemOutraEmpresa(const common::TConfigSistema& cfg, const nfe::TNFe& Nfe) {
    QString mensagem;
    LojaDaNota(cfg, Nfe, mensagem);
    return mensagem;
}

} // namespace tarvix::entry
