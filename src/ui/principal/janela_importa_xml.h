#pragma once

#include "app/controle_importa_xml.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace tarvix::app {
class Sessao;
}

namespace tarvix::ui {

// "Importar Arquivo XML": the files of the XML folder searched by key or number (F2), refreshed with F5,
// any file through the open dialog, and the change of the XML folder.
class JanelaImportaXml : public QDialog {
    Q_OBJECT
public:
    JanelaImportaXml(app::Sessao& sessao, QWidget* pai = nullptr);

    app::ControleImportaXml& Controle() { return m_controle; }
    // The chosen file (full path); empty when the window closed without one.
    QString Escolhido() const { return m_controle.Escolhido(); }
    QLabel* Legenda() const { return m_legenda; }
    QLineEdit* Campo() const { return m_campo; }
    QListView* Lista() const { return m_lista; }
    QLabel* Pasta() const { return m_pasta; }
    QLabel* Ajuda() const { return m_ajuda; }
    QToolButton* BotaoArquivo() const { return m_arquivo; }
    QToolButton* BotaoPasta() const { return m_mudaPasta; }

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void mostraEstado();
    void mostraEscolha(const QString& arquivo);

    app::ControleImportaXml m_controle;
    QLabel* m_legenda;
    QLineEdit* m_campo;
    QListView* m_lista;
    QLabel* m_pasta;
    QLabel* m_ajuda;
    QToolButton* m_arquivo;
    QToolButton* m_mudaPasta;
};

} // namespace tarvix::ui
