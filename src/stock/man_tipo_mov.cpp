#include "stock/man_tipo_mov.h"

#include "common/erro.h"
#include "data/database.h"
#include "data/loja.h"
#include "data/manutencao.h"

#include <QMutex>
#include <QSqlRecord>
#include <set>

namespace tarvix::stock {

using common::Erro;
using common::ErroBanco;

namespace {

// The pointer form of dynamic_cast yields null for other exception types, which then fall back to
// what() read as UTF-8.
QString TextoErro(const std::exception& e) {
    if (auto* erro = dynamic_cast<const Erro*>(&e)) return erro->texto();
    return QString::fromUtf8(e.what());
}

// Guards g_bancosAtualizados, which the whole process shares, across threads and TManTipoMov
// objects.
QMutex g_mutexUpkeep;
std::set<QString> g_bancosAtualizados;

// Column name and SQL type, in the order GaranteColuna takes them.
const char* const ColunasDocumento[][2] = {
    {"VLR_RED_BASE_ICMS_DOCUMENTO", "float"}, {"cst_documento", "varchar(3)"},
    {"VLR_BASE_ICMS_DOCUMENTO", "float"},     {"VLR_ALIQ_ICMS_DOCUMENTO", "float"},
    {"VLR_ICMS_DOCUMENTO", "float"},
};

} // namespace

namespace {
// Columns that must be present in TIPO_MOVIMENTACAO. A column read through `campo` in
// LeLinhaTipoMov belongs here too, since that lambda does not check the index it gets.
const char* const ColunasRegra[] = {"COD_TIPO",      "DESC_TIPO",        "CFOP_NORMAL", "CFOP_ST",
                                    "CFOP_FORA_EST", "CFOP_ST_FORA_EST", "FLG_TIPO",    "CHK_CRED_ICMS401",
                                    "CHK_MOVE_EST",  "chk_CredIcms",     "chk_IcmsDif", "RedBase",
                                    "Alq_Icms"};
} // namespace

// Looks at column names only, so it also works on a result without rows. QSqlRecord::indexOf
// ignores case, so the spelling in the list need not match the database's.
void VerificaColunasTipoMov(const QSqlRecord& reg) {
    for (const char* nome : ColunasRegra)
        if (reg.indexOf(QLatin1String(nome)) < 0)
            throw Erro(QStringLiteral("Campo '%1' não encontrado na tabela TIPO_MOVIMENTACAO.")
                           .arg(QLatin1String(nome)));
}

LinhaTipoMov LeLinhaTipoMov(const data::Query& q) {
    const QSqlRecord reg = q.registro();
    VerificaColunasTipoMov(reg);
    auto campo = [&](const char* nome) -> QVariant { return q.valor(reg.indexOf(QLatin1String(nome))); };
    // For a column that older tables may lack: a missing one gives an invalid QVariant, which
    // toString turns into an empty string instead of an error.
    auto opcional = [&](const char* nome) -> QVariant {
        const int i = reg.indexOf(QLatin1String(nome));
        return i < 0 ? QVariant() : q.valor(i);
    };
    LinhaTipoMov t;
    t.COD_TIPO = campo("COD_TIPO").toInt();
    t.DESC_TIPO = campo("DESC_TIPO").toString();
    t.CFOP_NORMAL = campo("CFOP_NORMAL").toString();
    t.CFOP_ST = campo("CFOP_ST").toString();
    t.CFOP_FORA_EST = campo("CFOP_FORA_EST").toString();
    t.CFOP_ST_FORA_EST = campo("CFOP_ST_FORA_EST").toString();
    t.FLG_TIPO = campo("FLG_TIPO").toString();
    t.CHK_CRED_ICMS401 = campo("CHK_CRED_ICMS401").toString();
    t.CHK_MOVE_EST = campo("CHK_MOVE_EST").toString();
    t.chk_CredIcms = campo("chk_CredIcms").toString();
    t.chk_IcmsDif = campo("chk_IcmsDif").toString();
    t.RedBase = campo("RedBase").toDouble();
    t.Alq_Icms = campo("Alq_Icms").toDouble();
    t.chk_prioriza_vinculo_entrada = opcional("chk_prioriza_vinculo_entrada").toString();
    return t;
}

TManTipoMov::TManTipoMov(data::Database& conexao) : m_conexao(conexao) {}

TManTipoMov::~TManTipoMov() = default;

// The lock is held while the columns are checked, so a second thread waits and then finds the work
// done instead of repeating it.
void TManTipoMov::Atualiza_Itens_Entrada(data::Database& conexao) {
    const QString chave = conexao.parametros().descricao();
    QMutexLocker trava(&g_mutexUpkeep);
    if (g_bancosAtualizados.count(chave)) return;
    // Another workstation may add the same columns at the same moment.
    for (const auto& c : ColunasDocumento)
        data::GaranteColuna(conexao, QStringLiteral("ITEMS_ENTRADA"), QLatin1String(c[0]),
                            QLatin1String(c[1]));
    // Recorded only after every column went through; an exception above leaves the database
    // unmarked and the next call tries again.
    g_bancosAtualizados.insert(chave);
}

void TManTipoMov::Conecta_Banco() {
    if (m_conectado) return;
    // The columns exist before the posting's transaction starts (the poster runs the upkeep first);
    // this call only finds them done. Items of the ERP written without cst_documento get it here.
    Atualiza_Itens_Entrada(m_conexao);
    // Touches just the rows still null, so repeating it does not overwrite a document CST already
    // stored.
    m_conexao.executa(
        QStringLiteral("update items_entrada set cst_documento=cst where cst_documento is null"));
    m_qTipo = std::make_unique<data::Query>(
        m_conexao.prepara(QStringLiteral("select * from tipo_movimentacao where cod_tipo=?")));
    m_qCst = std::make_unique<data::Query>(m_conexao.prepara(
        QStringLiteral("select CST, CHK_SIMPLES_NACIONAL, cst_cred, cst_n_cred, CHK_ICMS_ST, CHK_CALC_BASE, "
                       "CHK_CALC_SUBST from prod_cst where cst=?")));
    // Set last, so that a failure in any earlier step makes the next call go through the whole
    // preparation again.
    m_conectado = true;
}

void TManTipoMov::Carrega_Tipo_Mov() {
    if (!m_ufLoja) {
        m_ufLoja = data::LeLoja(m_conexao).UF;
    }
    auto it = m_tipos.find(Item_CodTipo);
    if (it == m_tipos.end()) {
        m_qTipo->executa(data::Valores{Item_CodTipo});
        std::optional<LinhaTipoMov> linha;
        // The rule columns must exist even when the code has no row.
        if (m_qTipo->next())
            linha = LeLinhaTipoMov(*m_qTipo);
        else
            VerificaColunasTipoMov(m_qTipo->registro());
        it = m_tipos.emplace(Item_CodTipo, linha).first;
    }
    m_tipo = it->second;
}

// Returns a reference to the cached entry, not a copy. A CST with no rows is cached as an empty
// vector. Like Carrega_Tipo_Mov, it relies on the query prepared by Conecta_Banco.
const std::vector<LinhaProdCst>& TManTipoMov::LinhasCst(const QString& cst) {
    auto it = m_csts.find(cst);
    if (it != m_csts.end()) return it->second;
    std::vector<LinhaProdCst> linhas;
    m_qCst->executa(data::Valores{cst});
    while (m_qCst->next())
        linhas.push_back({m_qCst->texto(0), m_qCst->texto(1), m_qCst->texto(2), m_qCst->texto(3),
                          m_qCst->texto(4), m_qCst->texto(5), m_qCst->texto(6)});
    return m_csts.emplace(cst, std::move(linhas)).first->second;
}

QString TManTipoMov::Verifica_chk_icms_st(const QString& sCst, const QString& FLG_csosn) {
    Conecta_Banco();
    return ChkIcmsSt(LinhasCst(sCst), sCst, FLG_csosn);
}

QString TManTipoMov::cfop_real(int, const QString& estado_forn, const QString& cst_it,
                               const QString& FLG_csosn) {
    try {
        Conecta_Banco();
        Carrega_Tipo_Mov();
        const QString st = Verifica_chk_icms_st(cst_it, FLG_csosn);
        // An unknown movement type is treated as a default LinhaTipoMov rather than as an error.
        return CfopReal(m_tipo.value_or(LinhaTipoMov{}), *m_ufLoja, estado_forn, st);
    } catch (const std::exception& e) {
        // Failures of any step, including the column check, leave as one Erro with this prefix
        // followed by the original text.
        throw Erro(QStringLiteral("Problemas ao calcular cfop real. ") + TextoErro(e));
    }
}

void TManTipoMov::Busca_Tipo_Mov() {
    // Cleared before anything can throw, so a failed lookup does not leave the previous item's
    // result behind.
    m_ret = ResultadoTipoMov{};
    Conecta_Banco();
    Carrega_Tipo_Mov();
    ItemTipoMov item;
    item.Cst = Item_Cst;
    item.Csosn = Item_Csosn;
    item.CodTipo = Item_CodTipo;
    item.EstadoForn = Item_EstadoForn;
    item.EstadoEmp = Item_EstadoEmp;
    item.BaseIcm = Item_BaseIcm;
    item.Total = Item_Total;
    item.Icms = Item_Icms;
    item.VLR_BASE_ICMS_DOCUMENTO = Item_VLR_BASE_ICMS_DOCUMENTO;
    item.VLR_ALIQ_ICMS_DOCUMENTO = Item_VLR_ALIQ_ICMS_DOCUMENTO;
    item.VLR_ICMS_DOCUMENTO = Item_VLR_ICMS_DOCUMENTO;
    item.VLR_RED_BASE_ICMS_DOCUMENTO = Item_VLR_RED_BASE_ICMS_DOCUMENTO;
    item.VLR_BASE_ICMS_SUB_DOCUMENTO = Item_VLR_BASE_ICMS_SUB_DOCUMENTO;
    item.VLR_ALIQ_ICMS_SUB_DOCUMENTO = Item_VLR_ALIQ_ICMS_SUB_DOCUMENTO;
    item.VLR_ICMS_SUB_DOCUMENTO = Item_VLR_ICMS_SUB_DOCUMENTO;
    // m_tipo goes in as an optional, so here the rule itself receives the case of a movement type
    // without a row, unlike in cfop_real.
    m_ret = AplicaRegraTipoMov(item, m_tipo, *m_ufLoja, LinhasCst(Item_Cst));
}

} // namespace tarvix::stock
