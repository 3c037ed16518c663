/*
 * Builds the fixed-size dialog that picks one XML file and ties its widgets to m_controle. Typing,
 * clicks and shortcuts call the controller, and its signals come back to redraw the caption, help
 * text, folder and selected row. A finished choice arrives as arquivoEscolhido, on which
 * mostraEscolha accepts the dialog, at once or after a short highlight.
 */
#include "ui/principal/janela_importa_xml.h"

#include "ui/comum/moldura_janela.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvix::ui {

namespace {
// Any value but Verde gives navy, so a new legend colour needs its own case here.
QColor cor(app::CorLegenda c) {
    return c == app::CorLegenda::Verde ? QColor(0, 128, 0) : QColor(0, 0, 128);
}
} // namespace

JanelaImportaXml::JanelaImportaXml(app::Sessao& sessao, QWidget* pai)
    : QDialog(pai), m_controle(sessao), m_legenda(new QLabel), m_campo(new QLineEdit), m_lista(new QListView),
      m_pasta(new QLabel), m_ajuda(new QLabel), m_arquivo(new QToolButton), m_mudaPasta(new QToolButton) {
    setObjectName(QStringLiteral("FrmImportaXml"));
    setFixedSize(615, 407);
    auto* raiz = MontaMoldura(*this, QStringLiteral("Importar Arquivo XML"));

    auto* corpo = new QGridLayout;
    corpo->setContentsMargins(14, 8, 14, 0);
    QFont negrito = m_legenda->font();
    negrito.setBold(true);
    m_legenda->setFont(negrito);
    // Wide enough for either caption: the edit does not move when F2 changes it.
    m_legenda->setMinimumWidth(QFontMetrics(negrito).horizontalAdvance(QStringLiteral("Número NFe:")) + 8);
    corpo->addWidget(m_legenda, 0, 0);
    corpo->addWidget(m_campo, 0, 1, 1, 2);
    m_arquivo->setText(QStringLiteral("…"));
    m_arquivo->setToolTip(QStringLiteral("Selecionar um arquivo XML em outra pasta"));
    corpo->addWidget(m_arquivo, 1, 0, Qt::AlignLeft);
    m_pasta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    corpo->addWidget(m_pasta, 1, 1);
    m_mudaPasta->setText(QStringLiteral("Pasta"));
    m_mudaPasta->setToolTip(QStringLiteral("Alterar a pasta depósito de xml"));
    corpo->addWidget(m_mudaPasta, 1, 2);
    m_lista->setModel(m_controle.Modelo());
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->setUniformItemSizes(true); // folders with thousands of files
    corpo->addWidget(m_lista, 2, 0, 1, 3);
    corpo->addWidget(m_ajuda, 3, 0, 1, 3);
    corpo->setColumnStretch(1, 1);
    raiz->addLayout(corpo);

    // The signals are connected further down, so the opening folder and search state are filled in
    // by hand.
    m_pasta->setText(m_controle.PastaXml());
    mostraEstado();
    m_campo->installEventFilter(this);
    // The key (or number) is typed as the window opens, not after a click into its box.
    m_campo->setFocus();

    connect(new QShortcut(Qt::Key_F5, this), &QShortcut::activated, &m_controle,
            &app::ControleImportaXml::AtualizaArquivos);
    // textEdited fires for the user's edits only, so the setText of a double-click below starts no
    // new search.
    connect(m_campo, &QLineEdit::textEdited, &m_controle, &app::ControleImportaXml::TextoMudou);
    connect(m_campo, &QLineEdit::returnPressed, this, [this] { m_controle.Confirma(m_campo->text()); });
    connect(m_lista, &QListView::clicked, this,
            [this](const QModelIndex& i) { m_controle.Seleciona(i.row()); });
    connect(m_lista, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        m_controle.Seleciona(i.row());
        // The whole name goes into the edit, whatever the search mode allows to type.
        const QString nome = i.data().toString();
        // setText cuts at the maximum length, so the limit is raised first: a limit of 9 and a
        // 48-character name give 48. A larger limit stays, and mostraEstado later restores the one
        // of the search mode.
        m_campo->setMaxLength(std::max(m_campo->maxLength(), int(nome.size())));
        m_campo->setText(nome);
        m_controle.EscolheSelecionado();
    });
    connect(m_arquivo, &QToolButton::clicked, &m_controle, &app::ControleImportaXml::EscolheArquivoAvulso);
    connect(m_mudaPasta, &QToolButton::clicked, &m_controle, &app::ControleImportaXml::MudaPasta);
    connect(&m_controle, &app::ControleImportaXml::estadoMudou, this, &JanelaImportaXml::mostraEstado);
    connect(&m_controle, &app::ControleImportaXml::pastaMudou, m_pasta, &QLabel::setText);
    // A negative row means no selection. setCurrentIndex does not emit clicked, so the row is not
    // sent back to Seleciona.
    connect(&m_controle, &app::ControleImportaXml::selecaoMudou, this, [this](int linha) {
        if (linha < 0)
            m_lista->clearSelection();
        else
            m_lista->setCurrentIndex(m_controle.Modelo()->index(linha));
    });
    connect(&m_controle, &app::ControleImportaXml::arquivoEscolhido, this, &JanelaImportaXml::mostraEscolha);
}

// Returning true consumes F2 before the edit sees it. The filter sits on the edit alone, so F2
// works only while that has the focus, unlike the F5 shortcut.
bool JanelaImportaXml::eventFilter(QObject* alvo, QEvent* evento) {
    if (alvo == m_campo && evento->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evento)->key() == Qt::Key_F2) {
        m_controle.MudaPesquisa();
        return true;
    }
    return QDialog::eventFilter(alvo, evento);
}

void JanelaImportaXml::mostraEstado() {
    const app::EstadoPesquisa& e = m_controle.Estado();
    m_legenda->setText(e.Legenda());
    QPalette p = m_legenda->palette();
    p.setColor(QPalette::WindowText, cor(e.Cor()));
    m_legenda->setPalette(p);
    // Text already longer than the new limit is cut to it.
    m_campo->setMaxLength(e.Limite());
    m_ajuda->setText(e.Ajuda());
}

void JanelaImportaXml::mostraEscolha(const QString& arquivo) {
    const int linha = m_controle.Selecionado();
    const QString nome = linha >= 0 ? m_controle.Modelo()->stringList().value(linha) : QString();
    // Folder and name are joined without a separator, so a match needs PastaXml() to end in one:
    // "/xml/" + "a.xml" equals "/xml/a.xml". For a row outside the list, value() gave an empty
    // name.
    if (nome.isEmpty() || arquivo != m_controle.PastaXml() + nome) {
        accept(); // a file of the open dialog
        return;
    }
    // A name of the list shows on light green for a moment before the window closes.
    m_campo->setStyleSheet(QStringLiteral("QLineEdit { background: #ddffee; }"));
    m_campo->repaint();
    // The timer is bound to this dialog, so it does not fire if the dialog is destroyed within the
    // half second.
    QTimer::singleShot(500, this, &QDialog::accept);
}

} // namespace tarvix::ui
