/*
 * Runs the product query window, for browsing or for linking a product to an invoice item, over
 * one query object that holds the text, the list and the current row. Searching, moving and
 * reloading go through Comando, which afterwards brings the table model and the signals up to
 * date. The list is read by a worker that delivers growing parts and then the complete list, all
 * through RecebeLista. Reloads done on the calling thread stop that read first. The link commands
 * work only after AbreVinculo has stored the invoice control and the item.
 */
#include "app/controle_produtos.h"

#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "common/erro.h"
#include "common/interacao.h"
#include "data/dm_dados.h"
#include "editors/consulta_produtos.h"

#include <utility>

namespace tarvix::app {

using editors::ModoPesquisa;

ControleProdutos::ControleProdutos(Sessao& sessao, QObject* pai)
    : QObject(pai), m_sessao(sessao), m_consulta(std::make_unique<editors::ConsultaProdutos>(*sessao.dm)),
      m_modelo(new ModeloProdutos(*m_consulta, this)) {
    // Takes the starting generation as already seen, so the first Sincroniza reloads the model
    // only if the list has really changed since.
    m_geracao = m_consulta->Geracao();
}

ControleProdutos::~ControleProdutos() = default;

QString ControleProdutos::TextoStatus() {
    return QStringLiteral("Digite a DESCRIÇÃO, CÓD BARRAS ou CÓD INTERNO do Produto  -   [F3]-Tipo de "
                          "consulta     [F5]-Atualiza Consulta");
}

// The generation number tells whether the list changed, which spares a model reload when only the
// row moved. The current row is signalled on every call, changed or not.
void ControleProdutos::Sincroniza() {
    if (m_consulta->Geracao() != m_geracao) {
        m_geracao = m_consulta->Geracao();
        m_modelo->Recarrega();
        emit listaAlterada();
    }
    emit atualAlterado(m_consulta->Atual());
}

// `le`: the command may read the list from the database, behind the wait panel.
template <typename F> auto ControleProdutos::Comando(F&& f, bool le) {
    // The closing work sits in a destructor so that it runs after f on a normal return and on an
    // exception alike; the wait panel cannot stay open. The panel closes before the model is
    // synchronised.
    struct Fim {
        ControleProdutos* c;
        bool le;
        ~Fim() {
            if (le) emit c->aguardeFim();
            c->Sincroniza();
        }
    } fim{this, le};
    if (le) emit aguarde(QStringLiteral("Aguarde, carregando produtos ..."));
    return std::forward<F>(f)();
}

void ControleProdutos::AbreVinculo(ControleEntrada& entrada, int item) {
    // The list and the link are the invoice's store's.
    entrada.ConectaLojaDaNota();
    // Only the address is kept, so the invoice control must live as long as the window is in link
    // mode.
    m_entrada = &entrada;
    m_item = item;
    Comando([&] { m_consulta->AbreVinculo(entrada.Documento(), item, false); });
    LeSePreciso();
}

void ControleProdutos::AbreNavegacao() {
    // Clearing the pointer makes Vinculo false, which turns EnterPesquisa and Vincular into
    // refusals while browsing.
    m_entrada = nullptr;
    m_item = -1;
    Comando([&] { m_consulta->AbreNavegacao(false); });
    LeSePreciso();
}

namespace {

struct ParametrosLeitura {
    std::unique_ptr<DadosTrabalho> trabalho;
    bool inativos = false;
    std::function<void(std::shared_ptr<editors::ListaProdutos>)> parte; // runs on the owner's thread
};

struct LeituraProdutos {
    std::shared_ptr<editors::ListaProdutos> lista;
    QString erro;
};

LeituraProdutos LeNoTrabalhador(ParametrosLeitura& p, const AndamentoTarefa& andamento) {
    LeituraProdutos r;
    // Its connections open and close on this thread.
    const std::unique_ptr<DadosTrabalho> t = std::move(p.trabalho);
    try {
        std::vector<editors::ProdutoConsulta> produtos = editors::LeProdutos(
            t->DMDados->Conexao, p.inativos, [&](const std::vector<editors::ProdutoConsulta>& lidos) {
                if (andamento.Cancelada()) return;
                // Each part gets a list of its own, since lidos is only borrowed during this
                // callback and the owner's thread takes the part later.
                auto parte = std::make_shared<editors::ListaProdutos>();
                parte->Define(lidos);
                andamento.Informa([f = p.parte, parte] { f(parte); });
            });
        // Created only after the whole read succeeded; a null list is how the owner recognises a
        // failed read.
        r.lista = std::make_shared<editors::ListaProdutos>();
        r.lista->Define(std::move(produtos));
    } catch (const std::exception& e) {
        r.erro = common::TextoErro(e);
    }
    return r;
}

} // namespace

void ControleProdutos::LeSePreciso() {
    // A read of another store (closed and opened again on an invoice of another one) gives way.
    if (m_lendo && m_lojaLendo != m_consulta->LojaConectada()) ParaLeitura();
    // Nothing to do when this store is already being read or the query says its list needs no
    // reading.
    if (m_lendo || !m_consulta->PrecisaLer()) return;
    m_lojaLendo = m_consulta->LojaConectada();
    ParametrosLeitura p;
    p.trabalho = m_sessao.NovosDadosTrabalho();
    p.inativos = m_consulta->Inativos();
    p.parte = [this](const std::shared_ptr<editors::ListaProdutos>& parte) {
        // Moving out of the shared part is possible because each part is delivered in one call and
        // not used again. The store's name goes along so that the query knows whose products these
        // are.
        RecebeLista(std::move(*parte), false, m_lojaLendo);
    };
    const auto concluida = [this](const LeituraProdutos& r) {
        // The sequence is deliberate: the flag drops first, the list is shown, the wait panel
        // closes and only then may the error box open. After an error the parts already received
        // stay in place, as no complete list replaces them.
        m_lendo = false;
        if (r.lista) RecebeLista(std::move(*r.lista), true, m_lojaLendo);
        emit aguardeFim();
        if (!r.erro.isEmpty())
            m_sessao.Interacao().Mensagem(r.erro, QStringLiteral("Produtos"), common::Interacao::Tipo::Erro);
        emit leituraTerminada();
    };
    // When no worker starts, m_lendo stays false and the read happens on this thread, with Comando
    // opening and closing the wait panel itself.
    m_lendo = m_leitura.Executa(std::move(p), LeNoTrabalhador, concluida);
    if (m_lendo)
        emit aguarde(QStringLiteral("Aguarde, carregando produtos ..."));
    else
        Comando([&] { m_consulta->AtualizaConsulta(); }, true); // no worker: read here
}

void ControleProdutos::RecebeLista(editors::ListaProdutos&& lista, bool completa, const QString& loja) {
    m_consulta->DefineLista(std::move(lista), completa, loja);
    Sincroniza();
}

// Ends the read from the owner's side, so it resets the flag and sends leituraTerminada itself.
// Without a running read it does nothing, so callers need not test first.
void ControleProdutos::ParaLeitura() {
    if (!m_lendo) return;
    m_leitura.Cancela();
    m_lendo = false;
    emit leituraTerminada();
}

bool ControleProdutos::Vinculo() const {
    return m_consulta->Abertura() == editors::ModoConsulta::Vinculo && m_entrada;
}

ItemVinculo ControleProdutos::Item() const {
    // Outside link mode, or with an item outside the rows, the result is empty fields. With three
    // items only 0 to 2 pass, and the -1 left by AbreNavegacao is refused.
    if (!Vinculo() || m_item < 0 || m_item >= m_entrada->Itens().rowCount()) return {};
    const entry::ItemEntrada& it = m_entrada->Itens().Item(m_item);
    return {ModeloItensEntrada::Texto(it, ModeloItensEntrada::CODIGO_BARRAS),
            ModeloItensEntrada::Texto(it, ModeloItensEntrada::DESCRICAO_NOTA),
            ModeloItensEntrada::Texto(it, ModeloItensEntrada::VLR_TOTAL),
            ModeloItensEntrada::Texto(it, ModeloItensEntrada::QUANTIDADE)};
}

const QString& ControleProdutos::Texto() const {
    return m_consulta->Texto();
}

bool ControleProdutos::QualquerParte() const {
    return m_consulta->Modo() == ModoPesquisa::QualquerParte;
}

bool ControleProdutos::Inativos() const {
    return m_consulta->Inativos();
}

int ControleProdutos::Atual() const {
    return m_consulta->Atual();
}

void ControleProdutos::DefineTexto(const QString& texto) {
    // Setting the same text again would otherwise repeat the search and signal the row once more.
    if (texto == m_consulta->Texto()) return;
    Comando([&] { m_consulta->DefineTexto(texto); });
}

void ControleProdutos::AlternaModo() {
    DefineQualquerParte(!QualquerParte());
}

void ControleProdutos::DefineQualquerParte(bool qualquerParte) {
    const ModoPesquisa modo = qualquerParte ? ModoPesquisa::QualquerParte : ModoPesquisa::Inicio;
    Comando([&] { m_consulta->DefineModo(modo); });
    // Sent after Comando has finished, so a listener already finds the list synchronised with the
    // new mode.
    emit modoAlterado(qualquerParte);
}

void ControleProdutos::AtualizaConsulta() {
    // The background read must stop before the direct one; a part or a complete list arriving
    // later would otherwise replace the fresher result. RecarregaProdutos and MostraInativos keep
    // the same order.
    ParaLeitura();
    Comando([&] { m_consulta->AtualizaConsulta(); }, true);
}

void ControleProdutos::RecarregaProdutos() {
    ParaLeitura();
    Comando([&] { m_consulta->RecarregaProdutos(); }, true);
}

void ControleProdutos::MostraInativos(bool mostra) {
    ParaLeitura();
    Comando([&] { m_consulta->MostraInativos(mostra); }, true);
}

void ControleProdutos::Move(int linhas) {
    Comando([&] { m_consulta->Move(linhas); });
}

void ControleProdutos::Roda(int delta, int linhasPorPagina) {
    Comando([&] { m_consulta->Roda(delta, linhasPorPagina); });
}

// Does not pass through Comando, so no atualAlterado follows and a caller reporting its own row
// change is not called back.
void ControleProdutos::DefineAtual(int linha) {
    if (linha == m_consulta->Atual()) return;
    m_consulta->DefineAtual(linha);
}

bool ControleProdutos::EnterPesquisa() {
    if (!Vinculo()) return false;
    // The link belongs to the invoice's store, and the connection may have moved to another store
    // since the window opened, so it is set again before the query acts.
    m_entrada->ConectaLojaDaNota();
    if (!m_consulta->EnterPesquisa()) return false;
    // The item is refreshed before fecha goes out, so the invoice shows the link when the window
    // closes. A false answer earlier on leaves the window open.
    m_entrada->ItemAlterado(m_item);
    emit fecha();
    return true;
}

// Follows the same steps as EnterPesquisa: connect, link, refresh the item, close. Only the query
// call differs, so a change to this order belongs in both.
bool ControleProdutos::Vincular() {
    if (!Vinculo()) return false;
    m_entrada->ConectaLojaDaNota();
    if (!m_consulta->Vincular()) return false;
    m_entrada->ItemAlterado(m_item);
    emit fecha();
    return true;
}

} // namespace tarvix::app
