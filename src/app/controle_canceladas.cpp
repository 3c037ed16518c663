/*
 * Lists the entries whose invoice was cancelled and shows what reversing one of them would
 * involve. Atualiza reads the list in a background task with its own connections, and every
 * outcome, failures included, ends in aplica, which replaces the rows and emits avisoMudou.
 * AbrePrevia then loads the preview of one row on the calling thread, and the title, the summary
 * and three of the tables read from it. The table models hold no data: their columns call back
 * into m_entradas and m_previa, so that data must be replaced before the row counts are set.
 */
#include "app/controle_canceladas.h"

#include "app/controle_principal.h"
#include "app/modelo_tabela.h"
#include "app/sessao.h"
#include "common/erro.h"
#include "common/formatos.h"

namespace tarvix::app {

using Coluna = ModeloTabela::Coluna;

QString EstadoCanceladas::Legenda() const {
    return QStringLiteral("Canceladas após a entrada: %1").arg(quantidade);
}

namespace {
// In this mask mm is the month and nn the minutes, as in "17/05/2023 10:20". An invalid date gives
// an empty cell.
QString DataHora(const QDateTime& d) {
    return d.isValid() ? common::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), d) : QString();
}
} // namespace

// Builds the four table models once; later only their row counts change. The column functions copy
// the small accessors below, which hold just this, so they remain usable after the constructor
// returns and read the current data at each call.
ControleCanceladas::ControleCanceladas(Sessao& sessao, QObject* pai) : QObject(pai), m_sessao(sessao) {
    const auto num = ModeloTabela::Numero();
    // The row is not checked here, so the model's row count must agree with the size of
    // m_entradas.
    const auto cancelada = [this](int l) -> const entry::EntradaCancelada& { return m_entradas[size_t(l)]; };
    const auto entrada = [this](int l) -> const data::TEntradaCancelada& {
        return m_entradas[size_t(l)].entrada;
    };
    // Each model is created with this object as its parent, which deletes it.
    m_lista = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Loja "),
                   .texto = [=](int l) { return cancelada(l).loja; },
                   .largura = 14},
            Coluna{.titulo = QStringLiteral(" Entrada "),
                   .texto = [=](int l) { return QString::number(entrada(l).COD_ENTRADA); },
                   .alinhamento = num,
                   .largura = 7},
            Coluna{.titulo = QStringLiteral(" Fornecedor "),
                   .texto = [=](int l) { return entrada(l).RAZAO_SOCIAL; },
                   .largura = 24,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" Valor "),
                   .texto = [=](int l) { return TextoNumero(entrada(l).VLR_TOTAL, 2); },
                   .alinhamento = num,
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Data Entrada "),
                   .texto = [=](int l) { return TextoData(entrada(l).DATA_ENTRADA); },
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Cancelada em "),
                   .texto = [=](int l) { return DataHora(entrada(l).data_evento); },
                   .dica =
                       [=](int l) {
                           // True means the entry came before the cancellation. The false case is
                           // the one the row highlight below marks as Divergente.
                           return entrada(l).antesDoEvento
                                      ? QStringLiteral("A nota foi cancelada depois da entrada.")
                                      : QStringLiteral("A entrada foi lançada com a nota já cancelada.");
                       },
                   .largura = 16},
            Coluna{.titulo = QStringLiteral(" Chave"),
                   .texto = [=](int l) { return entrada(l).CHAVE_NFE; },
                   .largura = 44},
        },
        this);
    // Posted on an invoice already cancelled: the case that should not have happened stands out.
    m_lista->destaque = [=](int l) {
        return entrada(l).antesDoEvento ? Destaque::Nenhum : Destaque::Divergente;
    };

    // Reads through m_previa, which must hold a preview whenever a cell is asked for. The
    // accessors for stock and movements have the same precondition.
    const auto item = [this](int l) -> const entry::ItemEstorno& { return m_previa->itens[size_t(l)]; };
    m_itens = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Item "),
                   .texto = [=](int l) { return QString::number(item(l).COD_ITEM_ENTRADA); },
                   .alinhamento = num,
                   .largura = 4},
            Coluna{.titulo = QStringLiteral(" Produto "),
                   .texto = [=](int l) { return QString::number(item(l).COD_PROD); },
                   .alinhamento = num,
                   .largura = 7},
            Coluna{.titulo = QStringLiteral(" Descrição "),
                   .texto = [=](int l) { return item(l).DESCRICAO; },
                   .largura = 24,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" Quantidade "),
                   .texto = [=](int l) { return TextoNumero(item(l).QUANTIDADE, 3); },
                   .alinhamento = num,
                   .largura = 9},
            Coluna{.titulo = QStringLiteral(" Valor "),
                   .texto = [=](int l) { return TextoNumero(item(l).VLR_TOTAL, 2); },
                   .alinhamento = num,
                   .largura = 9},
            Coluna{.titulo = QStringLiteral(" Movimenta Estoque "),
                   .texto =
                       [=](int l) {
                           return item(l).moveEstoque ? QStringLiteral("Sim") : QStringLiteral("Não");
                       },
                   .largura = 4},
        },
        this);

    const auto estoque = [this](int l) -> const entry::EstoqueEstorno& {
        return m_previa->estoque[size_t(l)];
    };
    // One row per product with the current stock, the quantity moved and the stock after a
    // reversal, all with three decimals.
    m_estoque = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Produto "),
                   .texto = [=](int l) { return QString::number(estoque(l).COD_PROD); },
                   .alinhamento = num,
                   .largura = 7},
            Coluna{.titulo = QStringLiteral(" Descrição "),
                   .texto = [=](int l) { return estoque(l).DESCRICAO; },
                   .largura = 24,
                   .preenche = true},
            Coluna{.titulo = QStringLiteral(" Estoque Atual "),
                   .texto = [=](int l) { return TextoNumero(estoque(l).estoqueAtual, 3); },
                   .alinhamento = num,
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Movimentado "),
                   .texto = [=](int l) { return TextoNumero(estoque(l).movimentado, 3); },
                   .alinhamento = num,
                   .largura = 10},
            Coluna{.titulo = QStringLiteral(" Após Estorno "),
                   .texto = [=](int l) { return TextoNumero(estoque(l).estoqueAposEstorno(), 3); },
                   .alinhamento = num,
                   .largura = 10},
        },
        this);
    // A stock that a reversal would take below zero.
    m_estoque->destaque = [=](int l) {
        // Only a result below zero is marked; a reversal that leaves exactly zero is not.
        return estoque(l).estoqueAposEstorno() < 0 ? Destaque::Divergente : Destaque::Nenhum;
    };

    const auto mov = [this](int l) -> const entry::MovimentoEstorno& {
        return m_previa->movimentos[size_t(l)];
    };
    // The ledger movements behind the entry. The last column tells whether each one was applied.
    m_movimentos = new ModeloTabela(
        {
            Coluna{.titulo = QStringLiteral(" Data "),
                   .texto = [=](int l) { return DataHora(mov(l).DATA); },
                   .largura = 16},
            Coluna{.titulo = QStringLiteral(" Produto "),
                   .texto = [=](int l) { return QString::number(mov(l).COD_PROD); },
                   .alinhamento = num,
                   .largura = 7},
            Coluna{.titulo = QStringLiteral(" Tipo "),
                   .texto = [=](int l) { return mov(l).FLG_TIPO_MOV; },
                   .largura = 4},
            Coluna{.titulo = QStringLiteral(" Quantidade "),
                   .texto = [=](int l) { return TextoNumero(mov(l).QUANTIDADE, 3); },
                   .alinhamento = num,
                   .largura = 9},
            Coluna{.titulo = QStringLiteral(" Estoque "),
                   .texto = [=](int l) { return QString::number(mov(l).COD_ESTOQUE); },
                   .alinhamento = num,
                   .largura = 4},
            Coluna{.titulo = QStringLiteral(" Aplicado "),
                   .texto =
                       [=](int l) { return mov(l).aplicado ? QStringLiteral("Sim") : QStringLiteral("Não"); },
                   .largura = 4},
        },
        this);
}

// Each time the main list finishes loading, the cancelled entries are read again. Call it once per
// main controller, since Qt would keep a second identical connection and run Atualiza twice.
void ControleCanceladas::Acompanha(ControlePrincipal& principal) {
    connect(&principal, &ControlePrincipal::listaCarregada, this, &ControleCanceladas::Atualiza);
}

// Prepares the connections' data here, reads in a task, and hands the result to aplica. The
// current rows stay visible until that result arrives.
void ControleCanceladas::Atualiza() {
    // Carries everything the task needs. It is moved into the task, so the body does not touch
    // this object's members.
    struct Parametros {
        std::unique_ptr<DadosTrabalho> trabalho;
    };
    Parametros p;
    try {
        if (m_sessao.dm) p.trabalho = m_sessao.NovosDadosTrabalho();
    } catch (const common::Erro& e) {
        // No entries and one failure text: the list is emptied and the notice has falhou set.
        aplica({{}, {e.texto()}});
        return;
    }
    // Without a data module there is nothing to read. The list becomes empty, but this does not
    // count as a failure.
    if (!p.trabalho) {
        aplica({});
        return;
    }
    // Captures nothing, so it cannot reach the controller or its models from the other thread; its
    // whole input comes through the parameter.
    const auto corpo = [](Parametros& p, const AndamentoTarefa&) {
        Leitura l;
        // Its connections open and close on this thread.
        const std::unique_ptr<DadosTrabalho> t = std::move(p.trabalho);
        // An error is caught inside the body and turned into text, so the result always goes back
        // as a Leitura. Failures reported by a read that did return travel beside its entries, so
        // a partial list can come with texts.
        try {
            entry::ResultadoCanceladas r = entry::EntradasCanceladas(*t->DMDados);
            l.entradas = std::move(r.entradas);
            l.falhas = std::move(r.falhas);
        } catch (const common::Erro& e) {
            l.falhas << e.texto();
        }
        return l;
    };
    // The second function receives the finished result and passes it to aplica. If the task cannot
    // start, aplica is called here instead, so the screen is still updated.
    if (!m_leitura.Executa(std::move(p), corpo, [this](Leitura l) { aplica(std::move(l)); }))
        aplica({{}, {QStringLiteral("Não foi possível iniciar a leitura das canceladas.")}});
}

// The single place where a reading takes effect. It replaces both the entries and the failure
// texts, so nothing of an earlier reading is mixed with the new one.
void ControleCanceladas::aplica(Leitura l) {
    EstadoCanceladas aviso;
    // The count and the failure flag are taken before the moves below, which leave l without its
    // contents.
    aviso.quantidade = int(l.entradas.size());
    aviso.falhou = !l.falhas.isEmpty();
    m_entradas = std::move(l.entradas);
    m_falhas = std::move(l.falhas);
    // Comes after m_entradas is replaced, because the model's columns index that vector as soon as
    // they are asked for the new rows.
    m_lista->DefineLinhas(m_entradas.size());
    // The notice is stored before the signal, so a listener that reads it gets figures matching
    // the list.
    m_aviso = aviso;
    emit avisoMudou();
}

// Any row outside the list, such as the -1 of an empty selection, gives an empty text.
QString ControleCanceladas::Chave(int linha) const {
    if (linha < 0 || linha >= int(m_entradas.size())) return {};
    return m_entradas[size_t(linha)].entrada.CHAVE_NFE;
}

// Loads the preview on the calling thread through the session's own data module, unlike the list.
// It returns false without a message for an invalid row or a missing data module, and with a
// message when the reading fails.
bool ControleCanceladas::AbrePrevia(int linha) {
    if (linha < 0 || linha >= int(m_entradas.size()) || !m_sessao.dm) return false;
    try {
        m_previa = entry::PreviaDeEstorno(*m_sessao.dm, m_entradas[size_t(linha)]);
    } catch (const common::Erro& e) {
        // Drops an earlier preview, so the title and summary come back empty instead of describing
        // another entry.
        m_previa.reset();
        m_sessao.Interacao().Mensagem(e.texto(), common::TituloAplicacao, common::Interacao::Tipo::Erro);
        return false;
    }
    // The row counts follow the assignment of m_previa, since the columns of these three tables
    // read from it.
    m_itens->DefineLinhas(m_previa->itens.size());
    m_estoque->DefineLinhas(m_previa->estoque.size());
    m_movimentos->DefineLinhas(m_previa->movimentos.size());
    return true;
}

// Takes the entry from the preview and not from a row number, so it describes what AbrePrevia last
// loaded. Entry 12 of store "LOJA" gives "Entrada 12 - LOJA".
QString ControleCanceladas::TituloPrevia() const {
    if (!m_previa) return {};
    return QStringLiteral("Entrada %1 - %2")
        .arg(m_previa->cancelada.entrada.COD_ENTRADA)
        .arg(m_previa->cancelada.loja);
}

// Returns one text per line for display, or an empty list while no preview is loaded.
QStringList ControleCanceladas::ResumoPrevia() const {
    if (!m_previa) return {};
    const data::TEntradaCancelada& e = m_previa->cancelada.entrada;
    QStringList r;
    r << QStringLiteral("Fornecedor: %1 (código %2)").arg(e.RAZAO_SOCIAL).arg(e.COD_FORN);
    r << QStringLiteral("Valor: R$ %1").arg(common::FormataNumero(e.VLR_TOTAL, 2));
    // Both values go into a single arg call, which fills the two places in one pass. An entry
    // without a valid posting date shows "-" there.
    r << QStringLiteral("Data da entrada: %1; lançada em %2")
             .arg(TextoData(e.DATA_ENTRADA),
                  e.DATA_LANCAMENTO.isValid() ? TextoData(e.DATA_LANCAMENTO) : QStringLiteral("-"));
    r << QStringLiteral("Cancelada em: %1 (%2)")
             .arg(DataHora(e.data_evento), e.antesDoEvento ? QStringLiteral("depois da entrada")
                                                           : QStringLiteral("a entrada foi lançada depois"));
    r << QStringLiteral("Chave: %1").arg(e.CHAVE_NFE);
    r << QStringLiteral("Nada foi estornado: o estorno é feito pelos procedimentos do ERP.");
    return r;
}

} // namespace tarvix::app
