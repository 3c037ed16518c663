#pragma once

#include "data/database.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tarvix::teste {

// Several workstations on one installation: real `tarvix` processes started together on a demo
// installation that the program itself creates. No test framework here: the benchmarks use it too.
class Estacoes {
public:
    // `programa`: the tarvix executable; `pasta`: the installation folder (created by criaDemo).
    Estacoes(QString programa, QString pasta);

    // `tarvix demo criar` with one store. Throws common::Erro when the program fails.
    void criaDemo(int produtos = 200, int notas = 20);
    // Invoices to the store from suppliers it has never seen (`porFornecedor` invoices each), every item a
    // product of the store found by its barcode, written under pasta/novas. Returns the files.
    QStringList notasDeFornecedoresNovos(int notas, int porFornecedor = 1, int primeiroFornecedor = 1);

    struct Execucao {
        int status = -1;
        QString saida; // stdout and stderr together
    };
    // One `tarvix` per argument list, all started before any is waited for.
    std::vector<Execucao> rodaJuntos(const std::vector<QStringList>& argumentos, int esperaMs = 600000) const;
    // `tarvix lancar` of each group of files, the groups at the same time (the type decision of the desk:
    // entry type 1 for the CST/CFOP pairs without history).
    std::vector<Execucao> lancaJuntos(const std::vector<QStringList>& grupos) const;

    QString pasta() const { return m_pasta; }
    // Where the store database is.
    data::ParametrosConexao parametrosLoja() const;

private:
    QString m_programa;
    QString m_pasta;
};

// `arquivos` dealt round-robin into `n` groups.
std::vector<QStringList> Reparte(const QStringList& arquivos, int n);

} // namespace tarvix::teste
