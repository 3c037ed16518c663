#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace tarvix::editors {
class EditorIcms;
}

namespace tarvix::app {

class ControleEntrada;

// The ICMS window of one entry item, on its ICMS or its ICMS-ST: base and rate edited, the value
// recomputed; saving carries the change into the invoice's totals, cancelling leaves everything.
class ControleIcms : public QObject {
    Q_OBJECT
public:
    ControleIcms(ControleEntrada& entrada, int item, bool substituicao, QObject* pai = nullptr);
    ~ControleIcms() override;

    QString Titulo() const; // "ICMS" or "ICMS Substituição Tributária"
    double Base() const;
    double Aliquota() const;
    double Valor() const;
    static constexpr int Casas = 2;

    // Leaving the base or rate box.
    void DefineBase(double base);
    void DefineAliquota(double aliquota);
    // "Salvar": the item and the header totals; the entry window shows them.
    // A change the item's movement type will not post is told (a notice, the change kept).
    void Salvar();

signals:
    void valorAlterado(double valor);

private:
    ControleEntrada& m_entrada;
    int m_item;
    std::unique_ptr<editors::EditorIcms> m_editor;
};

} // namespace tarvix::app
