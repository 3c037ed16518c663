#pragma once

#include <QObject>
#include <QPointer>

namespace tarvix::ui {
class JanelaEntrada;
}

namespace tarvix::ui {

class JanelaProdutos;

// Joins the entry window's item zones to the editors: the product image to the product search (the
// program's one window), the unit/factor panel, the two ICMS images and "CFOP" to their windows, each
// created for the click, shown modally and freed on closing. The entry window shows the changed item as
// each editor writes it.
class EditoresEntrada : public QObject {
    Q_OBJECT
public:
    EditoresEntrada(JanelaEntrada& entrada, JanelaProdutos& produtos);

private:
    void AbreFator(int item);
    void AbreIcms(int item, bool substituicao);
    void AbreCfopCst();

    JanelaEntrada& m_entrada;
    QPointer<JanelaProdutos> m_produtos;
};

} // namespace tarvix::ui
