/*
 * Colours a cell's text by the situation its model gives under PapelSituacao, with bold for
 * Disponivel; a cell without that value keeps the base style.
 */
#include "ui/principal/delegado_situacao.h"

#include "app/modelo_notas.h"

namespace tarvix::ui {

QColor DelegadoSituacao::Cor(app::SituacaoXml situacao) {
    switch (situacao) {
    case app::SituacaoXml::Disponivel:
        return QColor(0x00, 0x80, 0x00);
    case app::SituacaoXml::Aguardando:
        return QColor(0x80, 0x80, 0x00);
    case app::SituacaoXml::Indisponivel:
        break;
    }
    // Serves Indisponivel and also a number outside the enum, since initStyleOption() casts the
    // model's integer as it comes.
    return QColor(0xFF, 0x00, 0x00);
}

void DelegadoSituacao::initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const {
    QStyledItemDelegate::initStyleOption(opcao, indice);
    const QVariant situacao = indice.data(app::ModeloNotas::PapelSituacao);
    if (!situacao.isValid()) return;
    const auto s = app::SituacaoXml(situacao.toInt());
    const QColor cor = Cor(s);
    opcao->palette.setColor(QPalette::Text, cor);
    opcao->font.setBold(s == app::SituacaoXml::Disponivel);
}

} // namespace tarvix::ui
