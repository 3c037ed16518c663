/*
 * Builds the update dialog and ties it to the controller it owns. A click on the button starts the
 * download; the controller's signals then enable the button, name the file, move the bar and
 * finally close the dialog. The window keeps no download state: version numbers and the right to
 * start are read from the controller when needed.
 */
#include "ui/principal/janela_atualizacao.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvix::ui {

namespace {
QLabel* faixaSuperior() {
    auto* l = new QLabel(QStringLiteral("Tarvix NF-e"));
    l->setObjectName(QStringLiteral("faixaAtualizacao"));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setMinimumHeight(64);
    l->setStyleSheet(QStringLiteral("#faixaAtualizacao { color: white; font-size: 20pt; font-weight: bold;"
                                    " padding-left: 18px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                    " stop:0 #2f4050, stop:1 #4f7fa8); }"));
    return l;
}
} // namespace

JanelaAtualizacao::JanelaAtualizacao(app::Sessao& sessao, QWidget* pai)
    : QDialog(pai), AoEncerrar([] { QCoreApplication::exit(0); }), m_controle(sessao), m_verAtual(new QLabel),
      m_verDownload(new QLabel), m_arquivo(new QLabel(QStringLiteral("..."))), m_gauge(new QProgressBar),
      m_botao(new QPushButton(QStringLiteral("Iniciar o Download"))) {
    setWindowTitle(QStringLiteral("Atualização do Sistema"));
    setFixedWidth(420);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 12);
    raiz->addWidget(faixaSuperior());
    auto* grade = new QGridLayout;
    grade->setContentsMargins(18, 8, 18, 0);
    grade->addWidget(new QLabel(QStringLiteral("Versão atual:")), 0, 0);
    grade->addWidget(m_verAtual, 0, 1);
    grade->addWidget(new QLabel(QStringLiteral("Versão disponível:")), 1, 0);
    grade->addWidget(m_verDownload, 1, 1);
    grade->setColumnStretch(1, 1);
    raiz->addLayout(grade);
    auto* baixo = new QVBoxLayout;
    baixo->setContentsMargins(18, 4, 18, 0);
    baixo->addWidget(m_arquivo);
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setTextVisible(false);
    baixo->addWidget(m_gauge);
    baixo->addWidget(m_botao, 0, Qt::AlignRight);
    raiz->addLayout(baixo);
    // Comes after the rows are in the layout, because sizeHint() is worked out from them.
    setFixedHeight(sizeHint().height());
    for (QLabel* l : {m_verAtual, m_verDownload}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    mostraVersoes();

    connect(m_botao, &QPushButton::clicked, &m_controle, &app::ControleAtualizacao::IniciaDownload);
    // The state carried by the signal is ignored; PodeIniciar() alone decides whether the button
    // can be clicked.
    connect(&m_controle, &app::ControleAtualizacao::estadoMudou, this,
            [this](app::EstadoAtualizacao) { m_botao->setEnabled(m_controle.PodeIniciar()); });
    connect(&m_controle, &app::ControleAtualizacao::arquivoMudou, this, [this](const QString& nome) {
        m_arquivo->setText(nome);
        // An empty name fills the bar, whatever range the last progress report left.
        if (nome.isEmpty()) m_gauge->setValue(m_gauge->maximum());
        // Paints at once instead of waiting for the event loop, so the name shows even if work
        // follows on this thread.
        m_arquivo->repaint();
    });
    connect(&m_controle, &app::ControleAtualizacao::progresso, this, [this](qint64 posicao, qint64 maximo) {
        // Sizes go to the bar in kilobytes: a package may pass what an int holds in bytes.
        if (maximo <= 0) {
            // A 0 to 0 range turns the bar into a busy indicator, used when the total size is not
            // known.
            m_gauge->setRange(0, 0);
            return;
        }
        // The extra step stands for the part of a kilobyte lost in the division, and keeps a file
        // under 1024 bytes from giving a 0 to 0 range. With 1536000 bytes the range is 0 to 1501;
        // at 768000 the value is 750, and at the end 1500 + 1 fills the bar.
        m_gauge->setRange(0, int(maximo / 1024) + 1);
        m_gauge->setValue(int(posicao / 1024) + (posicao >= maximo ? 1 : 0));
    });
    connect(&m_controle, &app::ControleAtualizacao::encerraPrograma, this, [this] {
        accept();
        // Called after accept(), so the dialog is already closed; the test matters because calling
        // an empty std::function throws.
        if (AoEncerrar) AoEncerrar();
    });
}

JanelaAtualizacao::~JanelaAtualizacao() = default;

// Reads the numbers again at each showing, since they may have changed after construction.
void JanelaAtualizacao::showEvent(QShowEvent* evento) {
    mostraVersoes();
    QDialog::showEvent(evento);
}

void JanelaAtualizacao::mostraVersoes() {
    m_verAtual->setText(QString::number(m_controle.VersaoAtual()));
    m_verDownload->setText(QString::number(m_controle.VersaoDisponivel()));
}

} // namespace tarvix::ui
