#pragma once

#include <QByteArray>
#include <QString>

namespace tarvix::teste {

// A complete NF-e model 55 made up for tests and benchmarks: any number of items, any additional text.
struct NotaSintetica {
    int itens = 1;
    QString infCpl = QStringLiteral("Pedido 4711. Entrega em horario comercial.");
    QString infAdFisco;
    QString tpAmb = QStringLiteral("1");
    QString tpEmis = QStringLiteral("1");
    bool protocolo = true;
    QString cStat = QStringLiteral("100");
    QString xMotivo = QStringLiteral("Autorizado o uso da NF-e");
    int duplicatas = 3;
    QString nNF = QStringLiteral("123456");
    // Item with a taxable unit other than the commercial one (every 7th item).
    bool unidadeTributavel = true;
    // When not empty, in place of the usual texts: the issuer's name, item 1's description and its infAdProd.
    QString xNomeEmitente;
    QString xProdItem1;
    QString infAdProdItem1;

    QString chave() const;
    QByteArray xml() const;
};

// Item code printed for item i (1-based): "PRD-000001".
QString CodigoItemSintetico(int i);

} // namespace tarvix::teste
