#pragma once

#include "service/atualizacao.h"

#include <QObject>
#include <QString>
#include <memory>

namespace tarvix::app {

class Sessao;

enum class EstadoAtualizacao {
    Pronto, // the download may start
    Baixando,
    Falhou,     // a download failed or a file did not verify: closed and opened again to retry
    Encerrando, // the updater runs; the program ends now
};

// "Atualização do Sistema": both version numbers, the download of the updater and the package into the
// program's folder (each checked against its signature before it takes its final name), the instruction
// file and the hand-over to the updater.
class ControleAtualizacao : public QObject {
    Q_OBJECT
public:
    explicit ControleAtualizacao(Sessao& sessao, QObject* pai = nullptr);
    ~ControleAtualizacao() override;

    // major × 1000 + minor × 100 + release × 10 + build of the running program.
    int VersaoAtual() const { return m_versaoAtual; }
    void DefineVersaoAtual(int versao) { m_versaoAtual = versao; }
    // What the service published at start.
    int VersaoDisponivel() const;
    service::EnderecosAtualizacao Enderecos() const;
    QString Pasta() const;
    EstadoAtualizacao Estado() const { return m_estado; }
    bool PodeIniciar() const { return m_estado == EstadoAtualizacao::Pronto; }

    // How the updater starts this program again (this process by default).
    service::InstrucoesAtualizacao Instrucoes;

public slots:
    // "Iniciar o Download": both files, then the message, the instruction file and the updater.
    void IniciaDownload();

signals:
    void estadoMudou(tarvix::app::EstadoAtualizacao estado);
    // The file being fetched; empty when none.
    void arquivoMudou(const QString& nome);
    void progresso(qint64 posicao, qint64 maximo);
    // The updater started: the program must end at once.
    void encerraPrograma();

private:
    void defineEstado(EstadoAtualizacao e);
    void concluido();

    Sessao& m_sessao;
    int m_versaoAtual = 0;
    EstadoAtualizacao m_estado = EstadoAtualizacao::Pronto;
    std::unique_ptr<service::BaixaAtualizacao> m_baixa;
};

} // namespace tarvix::app
