/*
 * Paints each row's text in the colour of its XML situation: initStyleOption reads the situation
 * from the model and asks Cor for the colour.
 */
#include "app/ui/delegado_situacao.h"

#include "app/modelo_notas.h"

namespace tarvix::app::ui {

QColor DelegadoSituacao::Cor(SituacaoXml situacao) {
    switch (situacao) {
    case SituacaoXml::Disponivel:
        return QColor(0x00, 0x80, 0x00);
    case SituacaoXml::Aguardando:
        return QColor(0x80, 0x80, 0x00);
    case SituacaoXml::Indisponivel:
        break;
    }
    return QColor(0xFF, 0x00, 0x00);
}

void DelegadoSituacao::initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const {
    // The base call comes first, as it takes font and palette from the model and could undo these
    // changes.
    QStyledItemDelegate::initStyleOption(opcao, indice);
    const QVariant situacao = indice.data(ModeloNotas::PapelSituacao);
    if (!situacao.isValid()) return;
    const auto s = SituacaoXml(situacao.toInt());
    const QColor cor = Cor(s);
    opcao->palette.setColor(QPalette::Text, cor);
    opcao->font.setBold(s == SituacaoXml::Disponivel);
}

} // namespace tarvix::app::ui
