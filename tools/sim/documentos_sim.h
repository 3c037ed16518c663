#pragma once

#include "nfe/digitos.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvix::sim {

// One invoice the simulated fiscal server knows and hands out by distribution.
struct DocumentoSim {
    QString chave;
    QString xml;
    QString cnpjEmitente;
    QString nomeEmitente;
    QString cnpjDestinatario;
    int multilojasId = 1;
    double valor = 0;
    QDateTime data;
};

struct LojaSim {
    int id = 1;
    QString cnpj;
    QString nome;
};

// The same documents on every run for the same stores and day: keys, issuers and items follow from the
// store CNPJ and the position; the issue dates fall in the last week.
QList<DocumentoSim> GeraDocumentos(const QList<LojaSim>& lojas, int quantidade, const QDate& hoje);

// Documents from the NF-e XML files of a folder (files that cannot be read are skipped with a note on
// stderr). The recipient CNPJ picks the store id from `lojas` (1 when none matches).
QList<DocumentoSim> LeDocumentosPasta(const QString& pasta, const QList<LojaSim>& lojas);

// Check digits.
using nfe::CompletaCNPJ;
QString CompletaEAN13(const QString& base12);

} // namespace tarvix::sim
