#pragma once

#include "data/consultas.h"

#include <QDate>
#include <QString>
#include <vector>

namespace tarvix::data {
class TDMDados;
}

namespace tarvix::app {

// How the status cell of a listed invoice is painted.
using data::ClassificaSituacao;
using data::SituacaoXml;

// The rows of one store on one page, as positions in ResumoNotas::notas.
struct GrupoLoja {
    QString loja;
    std::vector<int> linhas;
};

struct FatiaResumo {
    QString nome;
    int valor = 0;
};

// One read of the period's invoices and what the main window and the `notas` command show of it: the
// pending and posted pages grouped by store, the counts of the status chart, the top issuers.
struct ResumoNotas {
    QDate de, ate; // the period, both days included
    std::vector<data::TNotaLista> notas;
    std::vector<GrupoLoja> pendentes; // not posted, by store name
    std::vector<GrupoLoja> lancadas;  // posted
    int importadas = 0;
    int disponiveis = 0; // pending with the XML stored
    int aguardando = 0;
    int indisponiveis = 0;
    std::vector<data::TContagemForn> fornecedores; // at most 8, by number of invoices

    // "dd/mm/yyyy a dd/mm/yyyy"
    QString Periodo() const;
    // The status chart: "Importadas", "Pendentes", "Sem XML", in this order.
    std::vector<FatiaResumo> FatiasSituacao() const;
    QString TituloSituacao() const;
    QString TituloFornecedores() const;
};

// A bar's label: a name without blanks whole, any other cut to its first 20 characters.
QString RotuloFornecedor(const QString& nome);

// The store a row is grouped under.
QString NomeGrupoLoja(const data::TNotaLista& nota);

// Groups and counts rows already read.
ResumoNotas ResumeNotas(std::vector<data::TNotaLista> notas, const QDate& de, const QDate& ate,
                        std::vector<data::TContagemForn> fornecedores = {});

// Reads the period (the list and the top issuers) and summarises it. Raises the database error.
ResumoNotas CarregaResumoNotas(data::TDMDados& dm, const QDate& de, const QDate& ate);

// Start of the period chosen in the radio groups: 0 one week, 1/2/3/4 the first day of the month moved
// back 1/3/6/12 months; the end is always today.
QDate InicioPeriodo(int item, const QDate& hoje);

} // namespace tarvix::app
