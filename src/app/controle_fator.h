#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace tarvix::editors {
class EditorFator;
}

namespace tarvix::app {

class ControleEntrada;

// The product's side of the factor window (read-only boxes).
struct ProdutoFator {
    QString COD_PROD;
    QString DESCRICAO;
    QString FLG_UNIDADE_VENDA;
    QString Unidade; // edUnidadeProd
    QString Fator;   // edFatorProd
};

// The unit/factor window of one entry item: the product's own unit and factor beside the item's, kept on
// the supplier's link; the item's stock quantity and unit cost follow. Messages go through the session's
// prompt seam.
class ControleFator : public QObject {
    Q_OBJECT
public:
    ControleFator(ControleEntrada& entrada, int item, QObject* pai = nullptr);
    ~ControleFator() override;

    // False when the item has no product (the window does not open). Throws common::Erro.
    bool Abre();

    ProdutoFator Produto() const;
    QString Unidade() const;
    double Fator() const;
    static constexpr int CasasFator = 4;
    static constexpr int TamanhoUnidade = 2;
    bool UsaFatorProduto() const;
    bool Editavel() const; // the unit and factor boxes

    void DefineUnidade(const QString& unidade);
    void DefineFator(double fator);
    // "Usar Fator do Cadastro de Produto": the boxes take the product's values and become read-only.
    void DefineUsaFatorProduto(bool usa);

    // "Gravar": true when written (the window closes and the item panel shows the new values); false when
    // the factor is missing or the database refused (the user was told).
    bool Gravar();

signals:
    void alterado(); // the boxes' values or their read-only state

private:
    ControleEntrada& m_entrada;
    int m_item;
    std::unique_ptr<editors::EditorFator> m_editor;
};

} // namespace tarvix::app
