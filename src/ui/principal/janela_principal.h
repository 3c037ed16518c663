#pragma once

#include "app/controle_principal.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace tarvix::ui {

class BalaoAviso;
class Dashboard;
class IndicadorOcupado;
class JanelaEspera;
class PaginaNotas;

// The program's main window ("Bexorim Danfe"): top bar, side menu, the dashboard and the two invoice
// pages, the busy picture and the notice balloon. Everything it shows comes from its controller; the
// windows it opens are signals the program connects (unconnected: a box says the function is not there).
class JanelaPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit JanelaPrincipal(app::ControlePrincipal& controle, QWidget* parent = nullptr);
    ~JanelaPrincipal() override;

    app::ControlePrincipal& Controle() { return m_controle; }
    JanelaEspera& Espera() { return *m_espera; }
    BalaoAviso& Balao() { return *m_balao; }
    Dashboard& PainelDashboard() { return *m_dashboard; }
    PaginaNotas& Pagina(app::PaginaPrincipal pagina);
    QMenu* MenuNotas() const { return m_menu; }
    app::PaginaPrincipal PaginaAtual() const;
    void MostraPagina(app::PaginaPrincipal pagina);
    bool MenuLateralAberto() const;
    void AlternaMenuLateral();
    // The notice balloon (and its picture, for a little longer).
    void MostraAviso(const QString& titulo, const QString& texto);

signals:
    void abreProdutos();
    void abrePedidos();
    void abreConferencia();
    void abreImportacaoXml();
    void abreAtualizacoes();
    void abreConfiguracoes();
    // The collected messages of "Importar Todos"; unconnected: shown in a box.
    void abreLog(const QStringList& linhas);

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    QWidget* criaBarraSuperior();
    QWidget* criaMenuLateral();
    QWidget* criaBarraInferior();
    void ligaControle();
    void ajustaGrades();
    void preparaMenu();
    QModelIndex linhaAtual() const;
    // Emits `sinal` when the program connected it; otherwise the box for `funcao`.
    void abre(void (JanelaPrincipal::*sinal)(), const QString& funcao);

    app::ControlePrincipal& m_controle;
    QTabWidget* m_paginas;
    Dashboard* m_dashboard;
    PaginaNotas* m_pendentes;
    PaginaNotas* m_importados;
    QFrame* m_menuLateral;
    QLabel* m_novaVersao;
    QLabel* m_imgBalao;
    QLabel* m_ancora;
    IndicadorOcupado* m_ocupado;
    QMenu* m_menu;
    QAction* m_atualizar;
    QAction* m_copiarChave;
    QAction* m_consultarChave;
    QAction* m_importarXml;
    QAction* m_importarTodos;
    JanelaEspera* m_espera;
    BalaoAviso* m_balao;
    QTimer* m_timerImagem;     // Timer1: the balloon's picture
    QTimer* m_timerBoasVindas; // Timer2: the welcome notice after the window shows
    QPoint m_arrasto;
};

} // namespace tarvix::ui
