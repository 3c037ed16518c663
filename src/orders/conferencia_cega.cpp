/*
 * Turns the status letter of an invoice into a state, derives from that state which commands are
 * allowed, and drives the cycle of search, focus and command. Pesquisa opens the store, loads the
 * invoices and focuses the first visible one, which loads its items over the auxiliary connection
 * that opening the store has just pointed. A command passes through PreparaComando, the server
 * callback and ConcluiComando, and a success searches again so that the list shows the new state.
 * Searches, focus and commands share cdsNotas, NotaAtual and Emp, so a search has to come before a
 * command.
 */
#include "orders/conferencia_cega.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"
#include "data/loja.h"
#include "orders/pesquisa_loja.h"

#include <algorithm>
#include <map>

namespace tarvix::orders {

// The comparison is exact and case-sensitive: "F" is Finalizada, while "f" or "F " is Desconhecido
// and so offers no command.
EstadoConferencia EstadoDaLetra(const QString& flg_status) {
    if (flg_status.isEmpty()) return EstadoConferencia::SemConferencia;
    if (flg_status == QLatin1String("A")) return EstadoConferencia::Aberta;
    if (flg_status == QLatin1String("F")) return EstadoConferencia::Finalizada;
    if (flg_status == QLatin1String("C")) return EstadoConferencia::Confirmada;
    return EstadoConferencia::Desconhecido;
}

// Not a full inverse of EstadoDaLetra: an unknown letter such as "X" comes back as "?", so the
// result must not be stored in place of the original letter.
QString LetraEstado(EstadoConferencia estado) {
    switch (estado) {
    case EstadoConferencia::SemConferencia:
        return {};
    case EstadoConferencia::Aberta:
        return QStringLiteral("A");
    case EstadoConferencia::Finalizada:
        return QStringLiteral("F");
    case EstadoConferencia::Confirmada:
        return QStringLiteral("C");
    case EstadoConferencia::Desconhecido:
        break;
    }
    return QStringLiteral("?");
}

QString LetraFiltro(FiltroConferencia filtro) {
    switch (filtro) {
    case FiltroConferencia::Abertas:
        return QStringLiteral("A");
    case FiltroConferencia::Finalizadas:
        return QStringLiteral("F");
    case FiltroConferencia::Confirmadas:
        return QStringLiteral("C");
    case FiltroConferencia::Todas:
        break;
    }
    return QStringLiteral("Z");
}

QString TextoFiltro(FiltroConferencia filtro) {
    switch (filtro) {
    case FiltroConferencia::Abertas:
        return QStringLiteral("Notas Abertas");
    case FiltroConferencia::Finalizadas:
        return QStringLiteral("Notas Finalizadas");
    case FiltroConferencia::Confirmadas:
        return QStringLiteral("Notas Confirmadas");
    case FiltroConferencia::Todas:
        break;
    }
    return QStringLiteral("Todas as Notas");
}

QString DicaFiltro() {
    return QStringLiteral(
        "Notas Abertas:         Notas aguardando autorização para iniciar conferência.\n"
        "Notas Finalizadas:     Notas que já foram conferidas. Notas em vermelho indicam conferências "
        "divergentes da nota fiscal. Podem ser reabertas.\n"
        "Notas Confirmadas:  Notas que já foram conferidas e aceitas pela administração. Processo "
        "finalizado.");
}

QString TextoErroComando(ComandoConferencia comando) {
    switch (comando) {
    case ComandoConferencia::Autorizar:
        return QStringLiteral("Erro ao autorizar conferência: ");
    case ComandoConferencia::Reabrir:
        return QStringLiteral("Erro ao reabrir conferência: ");
    case ComandoConferencia::Confirmar:
        break;
    }
    return QStringLiteral("Erro ao confirmar conferência:");
}

// Confirmar is answered after the switch, so a new ComandoConferencia value without its own case
// would be treated as Confirmar.
bool ComandosConferencia::permite(ComandoConferencia comando) const {
    switch (comando) {
    case ComandoConferencia::Autorizar:
        return Autorizar;
    case ComandoConferencia::Reabrir:
        return Reabrir;
    case ComandoConferencia::Confirmar:
        break;
    }
    return Confirmar;
}

ComandosConferencia ComandosPermitidos(EstadoConferencia estado) {
    switch (estado) {
    case EstadoConferencia::SemConferencia:
        return {.Autorizar = true};
    case EstadoConferencia::Aberta:
        return {.Confirmar = true};
    case EstadoConferencia::Finalizada:
        return {.Reabrir = true, .Confirmar = true};
    case EstadoConferencia::Confirmada:
    case EstadoConferencia::Desconhecido:
        break;
    }
    return {};
}

// A difference counts once the counting has ended. With avaliacao "dif", letter "A" gives false
// because quantities may still change, and "F" or "C" gives true.
bool NotaConferencia::destacada() const {
    const EstadoConferencia e = estado();
    return diferente() && (e == EstadoConferencia::Finalizada || e == EstadoConferencia::Confirmada);
}

std::vector<ItemConferenciaCega> ItensConferencia(data::TDMDados& dm, const QString& chave) {
    std::vector<ItemConferenciaCega> r;
    // ConexaoAux must already point at the store's database. AbreLojaPesquisa does that during
    // Pesquisa, before FocaNota gets here.
    const std::vector<data::TItemConferencia> linhas = data::qrItensConf(dm.ConexaoAux, chave);
    if (linhas.empty()) {
        for (const data::TItemNotaXml& x : data::qrNotasItens(dm.ConexaoNFE, chave)) {
            ItemConferenciaCega i;
            i.chave_nfe = x.CHAVE_NFE;
            i.num_item = x.NUM_ITEM;
            i.cod_prod_xml = common::RemoveZerosEsquerda(x.COD_PROD);
            i.cod_barras_xml = x.CODIGO_BARRAS;
            i.descricao_xml = x.DESCRICAO;
            i.un_xml = x.UN;
            i.qtde_xml = x.QTDE;
            // qtde_conferida, flg_status and cod_func keep their defaults here, which tells an
            // uncounted item from one counted as zero.
            r.push_back(std::move(i));
        }
        return r;
    }
    std::map<int, QString> nomes; // one lookup per employee
    for (const data::TItemConferencia& c : linhas) {
        ItemConferenciaCega i;
        i.data_conf = c.DATA_CONF;
        i.chave_nfe = c.CHAVE_NFE;
        i.num_item = c.NUM_ITEM;
        i.cod_prod_xml = c.COD_PROD_XML;
        i.cod_barras_xml = c.COD_BARRAS_XML;
        i.descricao_xml = c.DESCRICAO_XML;
        i.un_xml = c.UN_XML;
        i.qtde_xml = c.QTDE_XML;
        i.qtde_conferida = c.QTDE_CONFERIDA;
        i.flg_status = c.FLG_STATUS;
        i.cod_func = c.COD_FUNC;
        auto it = nomes.find(c.COD_FUNC);
        if (it == nomes.end()) it = nomes.emplace(c.COD_FUNC, dm.RetornaNomeFunc(c.COD_FUNC)).first;
        i.nome_func = it->second;
        r.push_back(std::move(i));
    }
    // Stable, so several rows with the same num_item keep the order in which the query returned
    // them.
    std::stable_sort(r.begin(), r.end(), [](const ItemConferenciaCega& a, const ItemConferenciaCega& b) {
        return a.num_item < b.num_item;
    });
    return r;
}

// ---------------------------------------------------------------- the window

ConferenciaCega::ConferenciaCega(data::TDMDados& dm, OperacaoConferencia servidor)
    : m_dm(dm), m_servidor(std::move(servidor)) {
    const Periodo p = PeriodoInicial(dm.Relogio.hoje());
    dataIni = p.ini;
    dataFin = p.fin;
    Lojas = data::ListaLojas(dm.ConfigSistema);
    // value(0) gives an empty string when no store is listed, where indexing the list would be out
    // of range.
    Loja = Lojas.value(0);
}

void ConferenciaCega::AbreParaNota(const QString& nomeBanco, const QDate& emissao, const QString& chave) {
    Loja = nomeBanco;
    const Periodo p = PeriodoDaNota(emissao);
    dataIni = p.ini;
    dataFin = p.fin;
    // Must be set before Pesquisa, which consumes it. Filtro is left as the window has it.
    buscarChave = chave;
    Pesquisa();
}

// Returns positions in cdsNotas, not in the visible list, so they can go straight to FocaNota or
// Executa. If only the third row matches the key, the result is {2}. Without a key every row is
// returned.
std::vector<int> ConferenciaCega::NotasVisiveis() const {
    std::vector<int> r;
    for (int i = 0; i < int(cdsNotas.size()); ++i)
        if (m_filtroChave.isEmpty() || cdsNotas[size_t(i)].chnfe == m_filtroChave) r.push_back(i);
    return r;
}

ComandosConferencia ConferenciaCega::ComandosNotaAtual() const {
    if (NotaAtual < 0 || NotaAtual >= int(cdsNotas.size())) return {};
    return ComandosPermitidos(cdsNotas[size_t(NotaAtual)].estado());
}

void ConferenciaCega::Pesquisa() {
    FiltroPesquisado = Filtro;
    Emp = AbreLojaPesquisa(m_dm, Loja);
    std::vector<NotaConferencia> notas;
    // The upper limit is the midnight that ends dataFin: for 10 March it is 11 March 00:00, so
    // times during the last day lie before it.
    for (data::TNotaLoja& n :
         data::qrNotasConf(m_dm.ConexaoNFE, dataIni.startOfDay(), dataFin.addDays(1).startOfDay(),
                           Emp->CodigoBanco, Emp->CNPJ, Emp->NomeBanco, LetraFiltro(Filtro))) {
        NotaConferencia c;
        // Fills the inherited part by moving the row. That is the whole object, since
        // NotaConferencia adds methods but no fields.
        static_cast<data::TNotaLoja&>(c) = std::move(n);
        notas.push_back(std::move(c));
    }
    cdsNotas = std::move(notas);
    // The key restriction lasts for one search. buscarChave moves into m_filtroChave and is
    // emptied, so the next Pesquisa, including the one after a successful command, shows the full
    // list again.
    m_filtroChave.clear();
    if (!buscarChave.isEmpty()) {
        m_filtroChave = buscarChave;
        buscarChave.clear();
    }
    const std::vector<int> visiveis = NotasVisiveis();
    FocaNota(visiveis.empty() ? -1 : visiveis.front());
}

void ConferenciaCega::FocaNota(int indice) {
    // An index outside the list becomes -1, meaning no focus. The items are cleared before
    // loading, so a failed load cannot leave the previous invoice's items beside the new one.
    NotaAtual = indice >= 0 && indice < int(cdsNotas.size()) ? indice : -1;
    cdsItens.clear();
    if (NotaAtual < 0) return;
    try {
        cdsItens = ItensConferencia(m_dm, cdsNotas[size_t(NotaAtual)].chnfe);
    } catch (const common::Erro&) {
        // Display only: the item list stays empty.
    }
}

// Changes nothing and copies the key and database name into the result, so a background send does
// not depend on the list staying as it is. A negative indice means the focused row. Emp is
// required because it supplies the database name.
ConferenciaCega::EnvioComando ConferenciaCega::PreparaComando(ComandoConferencia comando, int indice) const {
    EnvioComando e;
    if (indice < 0) indice = NotaAtual;
    if (indice < 0 || indice >= int(cdsNotas.size()) || !Emp) {
        e.mensagem = QStringLiteral("Nenhuma nota selecionada.");
        return e;
    }
    const NotaConferencia& nota = cdsNotas[size_t(indice)];
    // Judged by the state loaded at the last search; the database is not read again here.
    if (!ComandosPermitidos(nota.estado()).permite(comando)) {
        // Both tables are indexed by the enum's numeric value, so their order must follow the
        // declarations. Confirmar (2) on SemConferencia (0) gives "confirmar" and "a nota está sem
        // conferência". A new enumerator needs an entry here.
        static const char* const acoes[] = {"autorizar", "reabrir", "confirmar"};
        static const char* const estados[] = {
            "a nota está sem conferência", "a conferência está aberta", "a conferência está finalizada",
            "a conferência já foi confirmada", "a conferência está em um estado desconhecido"};
        e.mensagem = QStringLiteral("Não é possível %1 a conferência da nota %2: %3.")
                         .arg(QLatin1String(acoes[int(comando)]), nota.chnfe,
                              QString::fromUtf8(estados[int(nota.estado())]));
        return e;
    }
    e.valido = true;
    e.chave = nota.chnfe;
    e.banco = Emp->NomeBanco;
    return e;
}

// `chave` must not refer to a string inside cdsNotas, because Pesquisa replaces that list before
// the key is compared below. Executa passes the copy held by its EnvioComando.
ResultadoComando ConferenciaCega::ConcluiComando(ComandoConferencia comando, const QString& chave,
                                                 const QString& resposta, const QString& erro) {
    ResultadoComando r;
    r.enviado = true;
    r.resposta = resposta;
    r.ok = resposta == QLatin1String("777"); // the fiscal server's success, exactly
    // The text in `erro` takes precedence over the answer. The list and focus stay untouched on
    // this path.
    if (!r.ok) {
        r.mensagem = TextoErroComando(comando) + (erro.isEmpty() ? resposta : erro);
        return r;
    }
    Pesquisa();
    // The invoice stays focused when the list still shows it.
    for (int i : NotasVisiveis())
        if (cdsNotas[size_t(i)].chnfe == chave) {
            // Pesquisa has focused the first visible row, and this moves the focus back to the
            // invoice. If its new state took it out of the filtered list, the first row stays
            // focused.
            FocaNota(i);
            break;
        }
    return r;
}

// Runs both halves in sequence and waits for the server callback. A refused command returns with
// enviado and ok both false, and the callback is not called.
ResultadoComando ConferenciaCega::Executa(ComandoConferencia comando, int indice) {
    const EnvioComando e = PreparaComando(comando, indice);
    if (!e.valido) {
        ResultadoComando r;
        r.mensagem = e.mensagem;
        return r;
    }
    QString erro;
    const QString resposta = m_servidor(comando, e.chave, e.banco, &erro);
    return ConcluiComando(comando, e.chave, resposta, erro);
}

} // namespace tarvix::orders
