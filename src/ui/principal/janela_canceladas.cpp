/*
 * Lists the posted entries whose invoice was cancelled and opens a modal preview of one. The list
 * window turns the grid's current row into a controller row and asks AbrePrevia to open it. The
 * preview window then takes its title, summary and three tables from that same controller, so
 * AbrePrevia must have succeeded before it is built.
 */
#include "ui/principal/janela_canceladas.h"

#include "app/controle_canceladas.h"
#include "app/modelo_tabela.h"
#include "ui/orders/delegado_destaque.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvix::ui {

void CopiaChave(const QString& chave) {
    // An empty key would wipe what the user already had on the clipboard.
    if (chave.isEmpty()) return;
    QGuiApplication::clipboard()->setText(chave);
}

// The controller is kept by reference and must outlive the window: the buttons go back to it at
// each click.
JanelaCanceladas::JanelaCanceladas(app::ControleCanceladas& controle, QWidget* pai)
    : QDialog(pai), m_controle(controle) {
    setObjectName(QStringLiteral("JanelaCanceladas"));
    setWindowTitle(QStringLiteral("Canceladas após a entrada"));
    resize(1180, 420);
    auto* explica = new QLabel(
        QStringLiteral(
            "Entradas lançadas cuja NF-e foi cancelada pelo emitente. O estoque e o contas a pagar "
            "continuam apoiados nelas até o estorno, feito pelos procedimentos do ERP."),
        this);
    explica->setWordWrap(true);
    m_falhas = new QLabel(this);
    m_falhas->setObjectName(QStringLiteral("lbFalhas"));
    m_falhas->setStyleSheet(QStringLiteral("color: #B00020;"));
    m_falhas->setWordWrap(true);
    m_falhas->setText(controle.Falhas().isEmpty() ? QString()
                                                  : QStringLiteral("Não foi possível ler: ") +
                                                        controle.Falhas().join(QStringLiteral("; ")));
    // Hidden when nothing failed, so the empty label takes no room in the layout; two failures
    // show as one text joined by "; ".
    m_falhas->setVisible(!controle.Falhas().isEmpty());
    m_grade = ui::Grade(*controle.Lista(), "gridCanceladas");
    m_ver = new QPushButton(QStringLiteral("Ver Entrada"), this);
    m_ver->setObjectName(QStringLiteral("btVerEntrada"));
    m_copiar = new QPushButton(QStringLiteral("Copiar Chave"), this);
    m_copiar->setObjectName(QStringLiteral("btCopiarChave"));
    auto* fechar = new QPushButton(QStringLiteral("Fechar"), this);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(m_ver);
    botoes->addWidget(m_copiar);
    botoes->addStretch();
    botoes->addWidget(fechar);
    auto* l = new QVBoxLayout(this);
    l->addWidget(explica);
    l->addWidget(m_falhas);
    l->addWidget(m_grade, 1);
    l->addLayout(botoes);
    // Gives the buttons a row to act on from the start, as linhaAtual() reads the grid's current
    // index.
    if (m_grade->model()->rowCount() > 0) m_grade->selectRow(0);

    connect(m_ver, &QPushButton::clicked, this, &JanelaCanceladas::mostraPrevia);
    connect(m_grade, &QTableView::doubleClicked, this, &JanelaCanceladas::mostraPrevia);
    connect(m_copiar, &QPushButton::clicked, this, [this] { CopiaChave(m_controle.Chave(linhaAtual())); });
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
}

int JanelaCanceladas::linhaAtual() const {
    const QModelIndex i = m_grade->currentIndex();
    // The grid's row number goes through the model's Linha() before the controller sees it, so
    // code here should not hand i.row() over directly; -1 stands for no current row.
    return i.isValid() ? m_controle.Lista()->Linha(i.row()) : -1;
}

void JanelaCanceladas::mostraPrevia() {
    // When the controller opens nothing, no preview window appears.
    if (!m_controle.AbrePrevia(linhaAtual())) return;
    JanelaPreviaEstorno previa(m_controle, this);
    // exec() blocks until the preview is closed; the dialog is on the stack and goes away with
    // this call.
    previa.exec();
}

// Reads everything it shows from the controller's open entry while being built, and keeps no
// reference to the controller itself.
JanelaPreviaEstorno::JanelaPreviaEstorno(app::ControleCanceladas& controle, QWidget* pai) : QDialog(pai) {
    setObjectName(QStringLiteral("JanelaPreviaEstorno"));
    setWindowTitle(controle.TituloPrevia());
    resize(900, 520);
    auto* resumo = new QLabel(controle.ResumoPrevia().join(QLatin1Char('\n')), this);
    resumo->setObjectName(QStringLiteral("lbResumo"));
    resumo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* abas = new QTabWidget(this);
    abas->addTab(ui::Grade(*controle.Itens(), "gridItens"), QStringLiteral("Itens"));
    abas->addTab(ui::Grade(*controle.Estoque(), "gridEstoque"), QStringLiteral("Estoque"));
    abas->addTab(ui::Grade(*controle.Movimentos(), "gridMovimentos"),
                 QStringLiteral("Movimentação de Estoque"));
    auto* copiar = new QPushButton(QStringLiteral("Copiar Chave"), this);
    copiar->setObjectName(QStringLiteral("btCopiarChave"));
    auto* fechar = new QPushButton(QStringLiteral("Fechar"), this);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(copiar);
    botoes->addStretch();
    botoes->addWidget(fechar);
    auto* l = new QVBoxLayout(this);
    l->addWidget(resumo);
    l->addWidget(abas, 1);
    l->addLayout(botoes);
    // The key is copied now and captured by value, so the button does not depend on which entry
    // the controller holds later. With no open preview it is empty, and CopiaChave then does
    // nothing.
    const QString chave = controle.Previa() ? controle.Previa()->cancelada.entrada.CHAVE_NFE : QString();
    connect(copiar, &QPushButton::clicked, this, [chave] { CopiaChave(chave); });
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace tarvix::ui
