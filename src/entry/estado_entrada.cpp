/*
 * Turns the entry state's values into the texts shown to the user, leaving the state untouched and
 * keeping nothing between calls.
 */
#include "entry/estado_entrada.h"

#include "entry/valoracao.h"

namespace tarvix::entry {

// The list is empty exactly when bloqueia() is false; with both flags set, the order link text
// comes before the blind count text.
QStringList MotivosBloqueio(const BloqueioGravacao& b) {
    QStringList r;
    if (b.FaltaVinculoPedido)
        r << QStringLiteral("A loja exige o vínculo da nota com um pedido de compra para gravar a entrada. "
                            "Vincule a nota ao pedido em \"Pedidos\" e grave novamente.");
    if (b.FaltaConferencia)
        r << QStringLiteral(
            "A loja exige a conferência cega da nota para gravar a entrada. Autorize, conte e "
            "confirme a conferência em \"Conferência Cega\" e grave novamente.");
    return r;
}

LegendasEntrada Legendas(const EstadoEntrada& e) {
    LegendasEntrada l;
    // With both parts empty the caption stays empty instead of showing a bare " - ". One part is
    // enough to build it, and the separator then remains.
    if (!e.Loja.Fantasia.isEmpty() || !e.Loja.CNPJ.isEmpty())
        l.Loja = e.Loja.Fantasia + QStringLiteral(" - ") + e.Loja.CNPJ;
    l.GravaNota = e.Lancamento == SituacaoLancamento::Lancada ? QStringLiteral("NFe Lançada")
                                                              : QStringLiteral("Gravar NFe");
    l.VinculoPedido = e.Vinculo == SituacaoVinculo::Vinculado
                          ? Indicador{QStringLiteral("Vinculado!"), true}
                          : Indicador{QStringLiteral("Sem Vínculo!"), false};
    l.Conferencia = e.Conferencia == SituacaoConferencia::Conferida
                        ? Indicador{QStringLiteral("Conferido!"), true}
                        : Indicador{QStringLiteral("Não Conferido!"), false};
    l.ItensSemVinculo = QStringLiteral("%1/%2").arg(e.QtdeItensSemVinculo).arg(e.QtdeItensNota);
    // With nothing unlinked the text is still built, as "0/10" for ten items, but this flag is
    // false.
    l.MostraItensSemVinculo = e.QtdeItensSemVinculo > 0;
    l.Diferenca = TextoDiferenca(e.nValorDiferenca);
    return l;
}

} // namespace tarvix::entry
