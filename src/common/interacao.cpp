/*
 * Answers the program's prompts without a user. InteracaoColetora records each text and replies
 * from its script, while the console version writes to standard error and refuses or returns an
 * empty choice.
 */
#include "common/interacao.h"

#include <cstdio>

namespace tarvix::common {

void InteracaoColetora::Mensagem(const QString& texto, const QString&, Tipo) {
    mensagens.append(texto);
}

bool InteracaoColetora::Pergunta(IdPergunta id, const QString& texto, const QString&) {
    perguntas.append(texto);
    idsPerguntas.append(id);
    // Scripted answers are used up one per question, so their order must follow the order in which
    // the questions come.
    return respostas.isEmpty() ? respostaPadrao : respostas.takeFirst();
}

namespace {
class Console : public Interacao {
public:
    void Mensagem(const QString& texto, const QString&, Tipo) override {
        std::fprintf(stderr, "%s\n", texto.toUtf8().constData());
    }
    bool Pergunta(IdPergunta, const QString& texto, const QString&) override {
        std::fprintf(stderr, "%s (Não)\n", texto.toUtf8().constData());
        return false;
    }
    QString EscolheArquivo(const QString&, const QString&, const QString&) override { return {}; }
    QString EscolhePasta(const QString&, const QString&) override { return {}; }
    bool AbreUrl(const QString&) override { return false; }
};

} // namespace

Interacao& InteracaoConsole() {
    static Console console; // holds no state
    return console;
}

} // namespace tarvix::common
