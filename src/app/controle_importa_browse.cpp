#include "app/controle_importa_browse.h"

#include "app/sessao.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "nfe/documento_fiscal.h"
#include "service/config_servico.h"
#include "service/dm_rest.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace tarvix::app {

namespace {
bool chaveValida(const QString& chave) {
    // The key becomes part of a file name: digits and upper-case letters only, so it can never name
    // another folder.
    return nfe::FormaDeChave(chave);
}

// Holds copies of what the task needs, so the wait reads nothing from the controller.
struct Espera {
    QStringList pastas;
    QString chave;
    int tentativas = 0;
    int intervaloMs = 0;
};

// Looks for the file until it appears, the tries run out or the window closes; the path found or empty.
QString EsperaArquivo(Espera& e, const AndamentoTarefa& andamento) {
    // Zero tries end at once with an empty path.
    for (int n = 0; n < e.tentativas && !andamento.Cancelada(); ++n) {
        const QString arquivo = ProcuraArquivoChave(e.pastas, e.chave);
        if (!arquivo.isEmpty()) return arquivo;
        // The pause is cut into slices of at most 50 ms so that a cancel is noticed soon: 120 ms
        // is slept as 50, 50 and 20.
        for (int t = 0; t < e.intervaloMs && !andamento.Cancelada(); t += 50)
            QThread::msleep(std::min(50, e.intervaloMs - t));
    }
    return {};
}
} // namespace

QString ProcuraArquivoChave(const QStringList& pastas, const QString& chave) {
    if (!chaveValida(chave)) return {};
    for (const QString& pasta : pastas) {
        const QString arquivo = common::ComBarraFinal(pasta) + chave + QStringLiteral(".xml");
        if (QFileInfo(arquivo).isFile()) return arquivo;
    }
    return {};
}

ControleImportaBrowse::ControleImportaBrowse(Sessao& sessao, QObject* pai) : QObject(pai), m_sessao(sessao) {}

ControleImportaBrowse::~ControleImportaBrowse() = default;

QStringList ControleImportaBrowse::Pastas() const {
    const common::TConfigSistema& c = m_sessao.Config();
    return {c.PastaXML, c.PastaDownload, c.PastaDownloadBrowse};
}

bool ControleImportaBrowse::VerificaArquivo(const QString& chave) {
    const QString arquivo = ProcuraArquivoChave(Pastas(), chave);
    if (arquivo.isEmpty()) return false;
    // Reached just when a file was found; a failed search keeps the earlier choice.
    m_escolhido = arquivo;
    return true;
}

void ControleImportaBrowse::DefineEspera(int tentativas, int intervaloMs) {
    m_tentativas = tentativas;
    m_intervaloMs = intervaloMs;
}

void ControleImportaBrowse::Cancela() {
    // With no wait running, no end is announced.
    if (!Aguardando()) return;
    m_tarefas.Cancela();
    emit esperaTerminada();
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
        m_sessao.rest ? m_sessao.rest->Config() : service::LeConfigServico(m_sessao.PastaPrograma());
    m_pagina = service::PaginaConsultaNFe(config);
    m_navegadorAberto = ui.AbreUrl(m_pagina);

    // A new task replaces one still waiting for another key.
    Cancela();
    const bool iniciou = m_tarefas.Executa(Espera{Pastas(), chave, m_tentativas, m_intervaloMs},
                                           EsperaArquivo, [this](const QString& arquivo) {
                                               if (!arquivo.isEmpty()) {
                                                   m_escolhido = arquivo;
                                                   emit arquivoEncontrado(arquivo);
                                               }
                                               emit esperaTerminada();
                                           });
    // A task that cannot start leaves the window open; the user may still close it.
    Q_UNUSED(iniciou);
    return ResultadoBrowse::Aguardando;
}

} // namespace tarvix::app
