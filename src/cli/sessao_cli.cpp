#include "cli/sessao_cli.h"

#include "app/sessao_entrada.h"
#include "common/erro.h"
#include "common/formatos.h"

namespace tarvix::cli {

namespace {
// Delphi-style "\r" line breaks become real ones on the terminal.
QString ComQuebras(QString texto) {
    return texto.replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n');
}
} // namespace

bool LeTipo(const Argumentos& a, int& tipo) {
    tipo = 0;
    if (!a.tem(QStringLiteral("--tipo"))) return true;
    bool ok = false;
    tipo = a.valor(QStringLiteral("--tipo")).toInt(&ok);
    if (ok && tipo > 0) return true;
    SaidaErro(QStringLiteral("Tipo de entrada inválido: %1\n").arg(a.valor(QStringLiteral("--tipo"))));
    return false;
}

bool LeData(const Argumentos& a, const QString& opcao, QDate& data, const QString& erro) {
    if (!a.tem(opcao)) return true;
    data = common::StrToDate(a.valor(opcao));
    if (data.isValid()) return true;
    SaidaErro(QString(erro).arg(a.valor(opcao)));
    return false;
}

bool IniciaSessao(app::SessaoEntrada& sessao, const Argumentos& a) {
    sessao.interacao.aceitaDiferenca = a.tem(QStringLiteral("--aceitar-diferenca"));
    QString erro;
    if (!sessao.Inicia(erro)) {
        SaidaErro(ComQuebras(erro));
        return false;
    }
    for (const QString& aviso : sessao.avisos)
        SaidaErro(ComQuebras(aviso));
    return true;
}

void IniciaSessao(app::Sessao& sessao) {
    QString erro;
    if (!sessao.Inicia(erro)) throw common::Erro(ComQuebras(erro).trimmed());
    for (const QString& aviso : sessao.avisos)
        SaidaErro(ComQuebras(aviso));
}

} // namespace tarvix::cli
