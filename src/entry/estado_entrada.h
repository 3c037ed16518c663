#pragma once

#include "common/currency.h"
#include "nfe/conferencia_confianca.h"

#include <QString>
#include <QStringList>

namespace tarvix::entry {

// Whether the invoice already has its entry in the store database.
enum class SituacaoLancamento { Pendente, Lancada };
// Whether the invoice is linked to a purchase order.
enum class SituacaoVinculo { SemVinculo, Vinculado };
// Whether the blind count of the invoice is complete.
enum class SituacaoConferencia { NaoConferida, Conferida };

// What the store's ERP requires before an entry is posted and the invoice still lacks: an order link
// (ENT_CHK_EXIGIR_VINC) or a confirmed blind count (ENT_CHK_EXIGIR_CONF). Either keeps "Gravar NFe" off.
struct BloqueioGravacao {
    bool FaltaVinculoPedido = false;
    bool FaltaConferencia = false;
    bool bloqueia() const { return FaltaVinculoPedido || FaltaConferencia; }
};

// Why posting is blocked and what to do, one text per missing requirement.
QStringList MotivosBloqueio(const BloqueioGravacao& bloqueio);

// The store database the entry goes to.
struct LojaEntrada {
    QString NomeBanco;
    QString CNPJ;
    QString Fantasia;
};

// What the entry window shows of the loaded document, as values. The window and the command line decide on
// these values; their captions come from Legendas where they are shown and are never kept or compared.
struct EstadoEntrada {
    LojaEntrada Loja;
    SituacaoLancamento Lancamento = SituacaoLancamento::Pendente;
    SituacaoVinculo Vinculo = SituacaoVinculo::SemVinculo;
    SituacaoConferencia Conferencia = SituacaoConferencia::NaoConferida;
    BloqueioGravacao Bloqueio;  // requirements of the store the invoice does not meet yet
    bool PodeGravar = false;    // "Gravar NFe" enabled
    bool PodeAtualizar = false; // "Atualizar NFe" enabled
    int QtdeItensNota = 0;
    int QtdeItensSemVinculo = 0;      // items without own product
    common::Currency nValorDiferenca; // items against the invoice total, checked before posting
    // The trust check of the XML: its findings are shown; a refused invoice is neither posted nor updated.
    nfe::ResultadoConfianca Confianca;
};

// A status button of the bottom bar: its text, green or red.
struct Indicador {
    QString Texto;
    bool Verde = false;
};

// The captions of the entry window's status.
struct LegendasEntrada {
    QString Loja;                       // lbEmpMulti: "Fantasia - CNPJ"
    QString GravaNota;                  // "Gravar NFe" or "NFe Lançada"
    Indicador VinculoPedido;            // btVinculoPed
    Indicador Conferencia;              // btConfPed
    QString ItensSemVinculo;            // lbProdSemVinc: "2/10"
    bool MostraItensSemVinculo = false; // pnVinc
    QString Diferenca;                  // the value of "Diferença:"
};

LegendasEntrada Legendas(const EstadoEntrada& estado);

} // namespace tarvix::entry
