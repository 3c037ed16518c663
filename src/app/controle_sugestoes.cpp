/*
 * Holds the suggested products of the loaded invoice, one list for each item position, and links
 * the items whose suggestion is accepted. A loaded document calls Atualiza, which uses the
 * catalogue in memory when it belongs to the same database, or else has a worker read one; both
 * ways end in Sugere, which fills m_porItem. The windows read that list through DoItem, Primeira
 * and AcimaDe. Aceita and AceitaAcimaDe both write through Vincula, which gathers the engine's
 * messages into one box.
 */
#include "app/controle_sugestoes.h"

#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "common/erro.h"
#include "data/dm_dados.h"
#include "editors/sugestoes_vinculo.h"
#include "entry/documento_entrada.h"

#include <cmath>

namespace tarvix::app {

ControleSugestoes::ControleSugestoes(ControleEntrada& entrada, QObject* pai)
    : QObject(pai), m_entrada(entrada), m_sugestoes(std::make_unique<editors::SugestoesVinculo>()) {
    // Only a load signal starts the work: created after an invoice was loaded, this object stays
    // empty until Atualiza is called or the next load.
    connect(&entrada, &ControleEntrada::documentoCarregado, this, &ControleSugestoes::Atualiza);
}

// Defined here because the header only forward-declares SugestoesVinculo, and the unique_ptr needs
// the complete type to delete it.
ControleSugestoes::~ControleSugestoes() = default;

void ControleSugestoes::Atualiza() {
    // Cleared before any step that can fail or wait: the old lists belong to the positions of the
    // invoice shown before.
    m_porItem.clear();
    if (!m_entrada.Carregada()) {
        emit sugestoesAlteradas();
        return;
    }
    struct Parametros {
        std::unique_ptr<DadosTrabalho> trabalho;
    };
    Parametros p;
    QString banco;
    try {
        // Runs before `banco` is read, so the name compared below is that of the connection after
        // this call.
        m_entrada.ConectaLojaDaNota();
        banco = m_entrada.Documento().dm().Conexao.parametros().banco;
        // Only one catalogue is kept. With store A in memory, another invoice of A is answered at
        // once; one of B replaces the catalogue when its read succeeds, and going back to A reads
        // A again.
        if (m_sugestoes->Carregado() && m_banco == banco) {
            Sugere();
            return;
        }
        // Reading this store already: its end works out the invoice shown then.
        if (m_lendo && m_bancoLendo == banco) {
            emit sugestoesAlteradas();
            return;
        }
        p.trabalho = m_entrada.SessaoAtual().NovosDadosTrabalho();
    } catch (const common::Erro&) {
        // Suggestions only help: without them the item is linked through the search as always.
        emit sugestoesAlteradas();
        return;
    }
    struct Catalogo {
        std::unique_ptr<editors::SugestoesVinculo> sugestoes; // null when the store could not be read
    };
    // Captures nothing, so the worker works on what Parametros carries and never touches this
    // object or its session.
    const auto corpo = [](Parametros& p, const AndamentoTarefa&) {
        Catalogo c;
        // Its connections open and close on this thread.
        const std::unique_ptr<DadosTrabalho> t = std::move(p.trabalho);
        // Moved into `c` only after Carrega has returned: a read that fails halfway leaves a null
        // pointer, not a partly filled catalogue.
        try {
            auto s = std::make_unique<editors::SugestoesVinculo>();
            s->Carrega(*t->DMDados);
            c.sugestoes = std::move(s);
        } catch (const common::Erro& e) {
            common::RegistraFalha(t->DMDados->Aplicacao, QStringLiteral("Sugestões de vínculo"), e);
        }
        return c;
    };
    m_leitura.Cancela(); // another store's
    // m_bancoLendo counts only while m_lendo is true, so it need not be cleared when the read
    // ends.
    m_lendo = true;
    m_bancoLendo = banco;
    // If Executa returns false the flag is lowered again; left up, Lendo() would stay true and the
    // next Atualiza for this store would return early to wait for an end that never comes.
    if (!m_leitura.Executa(std::move(p), corpo, [this, banco](Catalogo c) {
            m_lendo = false;
            // Catalogue and m_banco change together, as Sugere trusts m_banco to tell whose
            // products are in memory. After a failed read both keep their old values.
            if (c.sugestoes) {
                m_sugestoes = std::move(c.sugestoes);
                m_banco = banco;
            }
            // Runs after a failed read too: its signal is how the windows learn that Lendo() has
            // changed.
            Sugere();
        }))
        m_lendo = false;
    emit sugestoesAlteradas();
}

// Rebuilds m_porItem from nothing and emits once at the end, whether it found suggestions, had no
// matching catalogue or failed with common::Erro.
void ControleSugestoes::Sugere() {
    m_porItem.clear();
    if (m_entrada.Carregada() && m_sugestoes->Carregado()) {
        try {
            m_entrada.ConectaLojaDaNota();
            entry::DocumentoEntrada& doc = m_entrada.Documento();
            // The catalogue in memory is of this invoice's store only.
            if (doc.dm().Conexao.parametros().banco == m_banco) {
                // One slot for every item, even those that get no suggestion, so an item position
                // indexes the list directly.
                m_porItem.resize(doc.cdsItensEnt.size());
                const std::vector<editors::SugestoesItem> itens = m_sugestoes->SugereDocumento(doc);
                for (const editors::SugestoesItem& si : itens)
                    for (size_t k = 0; k < doc.cdsItensEnt.size(); ++k) {
                        // Results carry the item's number, not its position. With items numbered
                        // 10, 20 and 30, a result for 20 goes to m_porItem[1].
                        if (doc.cdsItensEnt[k].COD_ITEM_ENTRADA != si.item.item) continue;
                        for (const editors::Sugestao& s : si.sugestoes)
                            m_porItem[k].push_back(
                                {s.produto, s.descricao, s.fator, s.confianca, s.motivo()});
                        break;
                    }
            }
        } catch (const common::Erro&) {
            m_porItem.clear();
        }
    }
    emit sugestoesAlteradas();
}

// Asks for the product on each call, so an item stops offering suggestions once linked, without
// Sugere running again. While the catalogue is being read m_porItem is empty and every position is
// out of range.
std::vector<SugestaoVinculo> ControleSugestoes::DoItem(int linha) const {
    if (linha < 0 || linha >= int(m_porItem.size()) || m_entrada.ItemTemProduto(linha)) return {};
    return m_porItem[size_t(linha)];
}

// The pointer leads into m_porItem and is good only until the next Atualiza or Sugere; copy the
// suggestion to keep it longer.
const SugestaoVinculo* ControleSugestoes::Primeira(int linha) const {
    if (linha < 0 || linha >= int(m_porItem.size()) || m_entrada.ItemTemProduto(linha) ||
        m_porItem[size_t(linha)].empty())
        return nullptr;
    return &m_porItem[size_t(linha)].front();
}

bool ControleSugestoes::AceitaSemAvisar(int linha, const SugestaoVinculo& s) {
    editors::Sugestao sugestao;
    sugestao.produto = s.produto;
    sugestao.descricao = s.descricao;
    sugestao.fator = s.fator;
    sugestao.confianca = s.confianca;
    return editors::AceitaSugestao(m_entrada.Documento(), linha, sugestao);
}

// `indice` counts within DoItem's list, so an item that already has a product gives false, as does
// index 3 of three suggestions.
bool ControleSugestoes::Aceita(int linha, int indice) {
    const std::vector<SugestaoVinculo> s = DoItem(linha);
    if (indice < 0 || indice >= int(s.size())) return false;
    const entry::ItemEntrada& it = m_entrada.Itens().Item(linha);
    const int feitos = Vincula({{linha, it.COD_ITEM_ENTRADA, it.DESCRICAO_NOTA, s[size_t(indice)]}});
    m_entrada.ItemAlterado(linha);
    emit sugestoesAlteradas();
    return feitos == 1;
}

int ControleSugestoes::Vincula(const std::vector<AceiteProposto>& propostos) {
    m_entrada.ConectaLojaDaNota();
    entry::DocumentoEntrada& doc = m_entrada.Documento();
    // The panel shows each link as it is made: the engine's box for every success would only be in the way
    // of the one key. Its other messages (a failure, the factor not kept) are shown together.
    const bool mostra = doc.bShowMessage;
    doc.bShowMessage = false;
    // The log may already hold messages of earlier work. With 4 in it before, only those from
    // index 4 on are looked at.
    const qsizetype antes = doc.MessageLog.size();
    int feitos = 0;
    for (const AceiteProposto& p : propostos)
        feitos += AceitaSemAvisar(p.linha, p.sugestao) ? 1 : 0;
    doc.bShowMessage = mostra;
    QStringList falhas;
    // A success is known by its exact text alone: if the engine's wording changes, this literal
    // must change with it, or every link made would be shown as a warning.
    for (qsizetype k = antes; k < doc.MessageLog.size(); ++k)
        if (doc.MessageLog[k] != QLatin1String("Produto vinculado com sucesso!")) falhas << doc.MessageLog[k];
    // When the caller had already silenced the document, the gathered messages stay silent too.
    if (mostra && !falhas.isEmpty())
        m_entrada.SessaoAtual().Interacao().Mensagem(
            falhas.join(QLatin1Char('\r')), QStringLiteral("Tarvix NFE"), common::Interacao::Tipo::Aviso);
    return feitos;
}

// Looks at the first suggestion only, and the limit is inclusive: with `minimo` 0.9, a confidence
// of 0.9 is taken and 0.89 is not.
std::vector<AceiteProposto> ControleSugestoes::AcimaDe(double minimo) const {
    std::vector<AceiteProposto> r;
    for (int linha = 0; linha < int(m_porItem.size()); ++linha) {
        const SugestaoVinculo* s = Primeira(linha);
        if (!s || s->confianca < minimo) continue;
        const entry::ItemEntrada& it = m_entrada.Itens().Item(linha);
        r.push_back({linha, it.COD_ITEM_ENTRADA, it.DESCRICAO_NOTA, *s});
    }
    return r;
}

int ControleSugestoes::AceitaAcimaDe(double minimo) {
    // Taken once and used for both the question and the links, so what is linked is what the user
    // was shown.
    const std::vector<AceiteProposto> propostos = AcimaDe(minimo);
    if (propostos.empty()) return 0;
    QStringList linhas;
    // Rounding is for the text only: 0.957 is shown as 96 %, while AcimaDe compares the unrounded
    // value.
    for (const AceiteProposto& p : propostos)
        linhas << QStringLiteral("Item %1 %2 -> %3 %4 (%5 %)")
                      .arg(p.item)
                      .arg(p.descricaoNota)
                      .arg(p.sugestao.produto)
                      .arg(p.sugestao.descricao)
                      .arg(std::lround(p.sugestao.confianca * 100));
    const QString texto = QStringLiteral("Vincular %1 itens às sugestões com confiança de %2 % ou mais?\r\r")
                              .arg(propostos.size())
                              .arg(std::lround(minimo * 100)) +
                          linhas.join(QLatin1Char('\r'));
    if (!m_entrada.SessaoAtual().Interacao().Pergunta(common::IdPergunta::AceitarSugestoes, texto,
                                                      QStringLiteral("Vincular sugestões")))
        return 0;
    const int feitos = Vincula(propostos);
    m_entrada.ItensAlterados();
    emit sugestoesAlteradas();
    return feitos;
}

} // namespace tarvix::app
