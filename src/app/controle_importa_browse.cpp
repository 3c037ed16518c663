#include "app/controle_importa_browse.h"

#include "app/sessao.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "nfe/documento_fiscal.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"

#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace tarvix::app {

namespace {
bool chaveValida(const QString& chave) {
    // The key becomes part of a file name: digits and upper-case letters only, so it can never name
    // another folder.
    return nfe::FormaDeChave(chave);
}
} // namespace

QString ProcuraArquivoChave(const QStringList& pastas, const QString& chave) {
    if (!chaveValida(chave)) return {};
    try {
        for (const QString& pasta : pastas) {
            const QString arquivo = common::ComBarraFinal(pasta) + chave + QStringLiteral(".xml");
            if (QFileInfo(arquivo).isFile()) return arquivo;
        }
    } catch (...) {
    }
    return {};
}

ControleImportaBrowse::ControleImportaBrowse(Sessao& sessao, QObject* pai) : QObject(pai), m_sessao(sessao) {}

ControleImportaBrowse::~ControleImportaBrowse() {
    Cancela();
    m_tarefa.waitForFinished();
}

QStringList ControleImportaBrowse::Pastas() const {
    const common::TConfigSistema& c = m_sessao.Config();
    return {c.PastaXML, c.PastaDownload, c.PastaDownloadBrowse};
}

bool ControleImportaBrowse::VerificaArquivo(const QString& chave) {
    const QString arquivo = ProcuraArquivoChave(Pastas(), chave);
    if (arquivo.isEmpty()) return false;
    m_escolhido = arquivo;
    return true;
}

void ControleImportaBrowse::DefineEspera(int tentativas, int intervaloMs) {
    m_tentativas = tentativas;
    m_intervaloMs = intervaloMs;
}

void ControleImportaBrowse::Cancela() {
    m_cancelada->store(true);
}

ResultadoBrowse ControleImportaBrowse::AbreNavegador(const QString& chave) {
    common::Interacao& ui = m_sessao.Interacao();
    if (!chaveValida(chave)) {
        ui.Mensagem(QStringLiteral("Digite uma chave válida!"), common::TituloAplicacao,
                    common::Interacao::Tipo::Aviso);
        return ResultadoBrowse::ChaveInvalida;
    }
    if (VerificaArquivo(chave)) {
        ui.Mensagem(QStringLiteral("Arquivo encontrado!"), common::TituloAplicacao,
                    common::Interacao::Tipo::Informacao);
        return ResultadoBrowse::Encontrado;
    }
    emit copiaChave(chave);
    const service::TConfigServico config =
        m_sessao.rest ? m_sessao.rest->Config() : service::LeConfigServico();
    ui.AbreUrl(service::PaginaConsultaNFe(config));

    // A new task replaces one still waiting for another key.
    Cancela();
    m_tarefa.waitForFinished();
    m_cancelada = std::make_shared<std::atomic<bool>>(false);
    const QStringList pastas = Pastas();
    const int tentativas = m_tentativas;
    const int intervalo = m_intervaloMs;
    auto cancelada = m_cancelada;
    try {
        m_tarefa = QtConcurrent::run([this, pastas, chave, tentativas, intervalo, cancelada] {
            for (int n = 0; n < tentativas && !cancelada->load(); ++n) {
                const QString arquivo = ProcuraArquivoChave(pastas, chave);
                if (!arquivo.isEmpty()) {
                    // Delivered only while this controller lives and the window was not closed meanwhile.
                    QMetaObject::invokeMethod(
                        this,
                        [this, arquivo, cancelada] {
                            if (cancelada->load()) return;
                            m_escolhido = arquivo;
                            emit arquivoEncontrado(arquivo);
                        },
                        Qt::QueuedConnection);
                    break;
                }
                for (int t = 0; t < intervalo && !cancelada->load(); t += 50)
                    QThread::msleep(std::min(50, intervalo - t));
            }
            QMetaObject::invokeMethod(
                this, [this] { emit esperaTerminada(); }, Qt::QueuedConnection);
        });
    } catch (...) {
        // A task that cannot start leaves the window open; the user may still close it.
    }
    return ResultadoBrowse::Aguardando;
}

} // namespace tarvix::app
