/*
 * Feeds the grid that gives each CST and CFOP pair an entry type, and applies the chosen types to
 * the invoice's items. The table model keeps no rows: its reads go straight to the pair vector in
 * the document of ControleEntrada. An edit reconnects to the invoice's store, goes through
 * editors::EscolhaCfop and repaints the row. Carrying the pairs over to the items is a separate
 * step, Atualizar, after which ControleEntrada recounts and redraws them.
 */
#include "app/controle_cfop_cst.h"

#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "common/config_sistema.h"
#include "editors/escolha_cfop.h"
#include "entry/documento_entrada.h"

namespace tarvix::app {

namespace {
std::vector<stock::CstCfop>& Pares(ControleEntrada& e) {
    return e.Documento().Tipos().cdsCstCfop;
}
} // namespace

ModeloCstCfop::ModeloCstCfop(ControleEntrada& entrada, QObject* pai)
    : QAbstractTableModel(pai), m_entrada(entrada) {}

int ModeloCstCfop::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : int(Pares(m_entrada).size());
}

int ModeloCstCfop::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : Colunas;
}

QList<TipoEntrada> ModeloCstCfop::Tipos() const {
    QList<TipoEntrada> tipos;
    for (const stock::TipoMovEntrada& t : m_entrada.Documento().Tipos().TiposMovEntrada)
        tipos.append({t.COD_TIPO.toInt(), t.DESC_TIPO});
    return tipos;
}

QVariant ModeloCstCfop::data(const QModelIndex& indice, int papel) const {
    // A view may still hold an index from a longer list, so the row is checked against the current
    // size before the vector is read.
    if (!indice.isValid() || indice.row() >= rowCount()) return {};
    const stock::CstCfop& par = Pares(m_entrada)[size_t(indice.row())];
    const int coluna = indice.column();
    if (papel == Editavel) return coluna == TipoDeEntrada;
    if (papel == Qt::TextAlignmentRole && coluna == QtdeItens)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (papel == Qt::EditRole && coluna == TipoDeEntrada) return par.COD_TIPO;
    if (papel != Qt::DisplayRole) return {};
    switch (coluna) {
    case QtdeItens:
        return QString::number(par.QTDE_ITENS);
    case CfopNota:
        return par.CFOP_NOTA;
    case Cst:
        return par.CST;
    case MeuCfop:
        return par.CFOP_USU;
    case TipoDeEntrada: {
        const stock::MovementTypes& tipos = m_entrada.Documento().Tipos();
        // The position found counts from 1, so 3 reads TiposMovEntrada[2]. Zero or less means the
        // code is not in the list: a positive code is then shown as a bare number, anything else
        // as a blank cell.
        const int k = tipos.AchaIndiceCfop(par.COD_TIPO);
        if (k <= 0) return par.COD_TIPO > 0 ? QString::number(par.COD_TIPO) : QString();
        return tipos.TiposMovEntrada[size_t(k - 1)].DESC_TIPO;
    }
    default:
        return {};
    }
}

QVariant ModeloCstCfop::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole) return {};
    static const char* const Titulos[] = {"Qtde Itens", "CFOP Nota", "CST", "Meu CFOP", "Tipo de Entrada"};
    return secao >= 0 && secao < Colunas ? QString::fromUtf8(Titulos[secao]) : QVariant();
}

Qt::ItemFlags ModeloCstCfop::flags(const QModelIndex& indice) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(indice);
    if (indice.isValid() && indice.column() == TipoDeEntrada) f |= Qt::ItemIsEditable;
    return f;
}

bool ModeloCstCfop::setData(const QModelIndex& indice, const QVariant& valor, int papel) {
    if (!indice.isValid() || indice.column() != TipoDeEntrada || papel != Qt::EditRole) return false;
    bool ok = false;
    const int codigo = valor.toInt(&ok);
    if (!ok) return false;
    // A failed choice leaves the pair as it was.
    try {
        // The store must be connected before the choice is made. Since this is inside the try, a
        // failed connection is also logged and turned into false.
        m_entrada.ConectaLojaDaNota();
        editors::EscolhaCfop(m_entrada.Documento()).EscolheTipoPar(indice.row(), codigo);
    } catch (const std::exception& e) {
        common::RegistraFalha(
            m_entrada.SessaoAtual().ctx.Aplicacao,
            QStringLiteral("Tipo de movimentação %1 no par %2").arg(codigo).arg(indice.row()), e);
        return false;
    }
    // The whole row is announced because the choice changes Meu CFOP as well as the type.
    emit dataChanged(index(indice.row(), 0), index(indice.row(), Colunas - 1));
    return true;
}

ControleCfopCst::ControleCfopCst(ControleEntrada& entrada, QObject* pai)
    : QObject(pai), m_entrada(entrada), m_modelo(new ModeloCstCfop(entrada, this)) {}

void ControleCfopCst::Atualizar() {
    m_entrada.ConectaLojaDaNota();
    editors::EscolhaCfop(m_entrada.Documento()).AtualizaCfopItens();
    m_entrada.ItensAlterados();
}

} // namespace tarvix::app
