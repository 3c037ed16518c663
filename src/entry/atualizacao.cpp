/*
 * Rewrites an entry already posted to the store with the data of the invoice now loaded.
 * btAtualizaNotaClick asks the user, checks the items, runs AtualizaNota and then files the XML,
 * handing the outcome back in a ResultadoAtualizacao. AtualizaNota keeps one transaction open over
 * the header UPDATE, AtualizaItens and the ICMS recalculation. It works on cdsNota and
 * cdsItensEnt, so an invoice must have been loaded first.
 */
#include "common/erro.h"
#include "data/dm_dados.h"
#include "entry/conferencia_nota.h"
#include "entry/consultas_entrada.h"
#include "entry/documento_entrada.h"
#include "entry/valoracao.h"

namespace tarvix::entry {

using common::Erro;
using data::Query;
using data::Valores;

ResultadoAtualizacao DocumentoEntrada::btAtualizaNotaClick() {
    ResultadoAtualizacao r;
    // Both checks come before the question, so the user is not asked about a note that may not be
    // updated; r then goes back with its defaults.
    if (NotaCancelada() || !ConfiancaPermite()) return r;
    if (!m_interacao.Pergunta(common::IdPergunta::AtualizarNota,
                              QStringLiteral("Deseja atualizar dados fiscais da NFe?"),
                              QStringLiteral("NFE")))
        return r;
    r.pendencia = ChecaItens(r.itemPendente);
    if (r.pendencia != PendenciaItens::Nenhuma) return r;
    // Cleared before the writing starts and not restored here; AtualizaSituacaoNota sets it again
    // when an invoice is loaded and found posted.
    Estado.PodeAtualizar = false;
    stock::TManTipoMov::Atualiza_Itens_Entrada(m_dm.Conexao);
    r.cabecalhoGravado = AtualizaNota(cdsNota.COD_ENTRADA);
    try {
        // Filed under the entry's own date, which the update kept.
        MoveArquivoXml(cdsNota.DATA_ENTRADA);
    } catch (const std::exception& e) {
        // The database work is over at this point, so a filing failure is only logged and r keeps
        // the header's result.
        common::RegistraFalha(
            m_dm.Aplicacao, QStringLiteral("Arquivamento do XML da entrada %1").arg(cdsNota.COD_ENTRADA), e);
    }
    return r;
}

// Besides answering, it reports the cancellation and switches off both posting and updating. A
// cancellation once found stays among the findings in Estado.Confianca, so later calls for the
// same load skip the lookup. An invoice without an access key counts as not cancelled.
bool DocumentoEntrada::NotaCancelada() {
    if (!Estado.Confianca.tem(nfe::codigo::Cancelada)) {
        const nfe::OpcoesConfianca opcoes = OpcoesDeConfianca(m_dm.ConfigSistema, &m_dm.ConexaoNFE);
        if (cdsNota.CHAVE_ACESSO.isEmpty() || !opcoes.cancelada(cdsNota.CHAVE_ACESSO)) return false;
        Estado.Confianca.adiciona(nfe::codigo::Cancelada, nfe::MotivoCancelada, nfe::NivelAchado::Recusa);
    }
    Estado.PodeGravar = Estado.PodeAtualizar = false;
    ExibeMensagem(nfe::MotivoCancelada);
    return true;
}

// Expects q to stand on a row and to have these four columns selected; AtualizaNota and
// AtualizaSituacaoNota call it after a successful next().
void DocumentoEntrada::CarregaDadosLancados(const data::Query& q) {
    cdsNota.DATA_ENTRADA = q.dataHora(QStringLiteral("DATA_ENTRADA")).date();
    cdsNota.HORA = q.dataHora(QStringLiteral("HORA"));
    cdsNota.CHK_PEND_FIN = q.texto(QStringLiteral("CHK_PEND_FIN"));
    cdsNota.CHK_PEND_PCO = q.texto(QStringLiteral("CHK_PEND_PCO"));
}

bool DocumentoEntrada::AtualizaNota(int NumNota) {
    if (!VerificaNota(Fornecedor.CodForn, cdsNota.DOCUMENTO_NF, cdsNota.SERIE)) return false;
    data::Database& db = m_dm.Conexao;
    // Header, items and totals change together.
    data::Transaction transacao(db);
    int codigo = 0;
    {
        // The inner block ends the query before the UPDATE runs on the same connection; only
        // codigo and the values copied into cdsNota outlive it.
        Query q = db.consulta(ColunasCabecalho + QStringLiteral(" WHERE COD_ENTRADA = ") +
                              QString::number(NumNota));
        if (!q.next()) {
            ExibeMensagem(QStringLiteral("NFe não encontrada!"));
            return false;
        }
        codigo = q.inteiro(QStringLiteral("COD_ENTRADA"));
        CarregaDadosLancados(q);
    }
    // The stored date and load time stay, and so do the pending flags, unless the update's own values leave
    // nothing to pay (free goods only).
    AplicaBonificacao(cdsNota, cdsItensEnt);
    bool cabecalhoOk = true;
    try {
        const Colunas dados = MoveDadosNota();
        QStringList sets;
        Valores valores;
        // Names and values grow in the same pass, so the placeholders stay aligned: columns A and
        // B give "A = ?, B = ?" with their two values, and codigo comes last for the WHERE.
        for (const auto& [nome, valor] : dados) {
            sets << nome + QStringLiteral(" = ?");
            valores << valor;
        }
        valores << codigo;
        db.executa(QStringLiteral("UPDATE ENTRADA_ESTOQUE SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE COD_ENTRADA = ?"),
                   valores);
    } catch (const Erro& e) {
        ExibeMensagem(e.texto());
        cabecalhoOk = false;
    }
    AtualizaItens(codigo);
    m_dm.RecalculaICMSNota(codigo);
    transacao.commit();
    if (cabecalhoOk) ExibeMensagem(QStringLiteral("NF-e atualizada com sucesso!"));
    GravaTextoNFE();
    return cabecalhoOk;
}

void DocumentoEntrada::AtualizaItens(int NumNota) {
    data::Database& db = m_dm.Conexao;
    stock::TManTipoMov rotina(db);
    for (size_t i = 0; i < cdsItensEnt.size(); ++i) {
        ItemEntrada& it = cdsItensEnt[i];
        if (Progresso) Progresso(int(i), int(cdsItensEnt.size()));
        const bool existe =
            db.consulta(ColunasItem + QStringLiteral(" WHERE (((COD_ENTRADA) =") + QString::number(NumNota) +
                        QStringLiteral(") AND ((COD_ITEM_ENTRADA) = ") +
                        QString::number(it.COD_ITEM_ENTRADA) + QStringLiteral("));"))
                .next();
        // Only stored items are updated: an item number the entry does not have is passed over,
        // and no row is inserted for it.
        if (!existe) continue;
        Colunas dados = MoveDadosItens(it, rotina);
        // The CFOP's code goes with it: a corrected CFOP must not keep the old one's code.
        dados.emplace_back(QStringLiteral("COD_CFOP"),
                           it.COD_CFOP > 0 ? QVariant(it.COD_CFOP) : QVariant(QMetaType::fromType<int>()));
        QStringList sets;
        Valores valores;
        for (const auto& [nome, valor] : dados) {
            sets << nome + QStringLiteral(" = ?");
            valores << valor;
        }
        valores << NumNota << it.COD_ITEM_ENTRADA;
        db.executa(QStringLiteral("UPDATE ITEMS_ENTRADA SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE COD_ENTRADA = ? AND COD_ITEM_ENTRADA = ?"),
                   valores);
    }
}

} // namespace tarvix::entry
