/*
 * Reads the options the entry commands share, starts their session and connects the chosen store.
 * The two IniciaSessao overloads differ in how they report failure: the one for SessaoEntrada
 * prints and returns false, the other throws. ConectaLojaEscolhida works on the session's
 * configuration and data module, so both must be in place before it is called.
 */
#include "cli/sessao_cli.h"

#include "app/sessao_entrada.h"
#include "common/cnpj.h"
#include "common/erro.h"
#include "common/formatos.h"
#include "common/funcoes.h"
#include "data/dm_dados.h"

namespace tarvix::cli {

namespace {
// Delphi-style "\r" line breaks become real ones on the terminal.
QString ComQuebras(QString texto) {
    return texto.replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n');
}
} // namespace

bool LeTipo(const Argumentos& a, int& tipo) {
    // Zero is set first and stands for "not given"; a given 0, a negative number or text that is
    // no number is refused, so the two cases cannot be confused.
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
    // The default in data is overwritten even when the text is no date, so after false the caller
    // must not use it.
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
    // trimmed() takes off the newline ComQuebras adds, leaving the bare message in the exception.
    if (!sessao.Inicia(erro)) throw common::Erro(ComQuebras(erro).trimmed());
    for (const QString& aviso : sessao.avisos)
        SaidaErro(ComQuebras(aviso));
}

bool ConectaLojaEscolhida(app::Sessao& sessao, const Argumentos& a) {
    common::TConfigSistema& cfg = sessao.ctx.ConfigSistema;
    // Without several stores there is nothing to choose: --loja is not looked at and the result is
    // true.
    if (!cfg.MultiEmpresa || !cfg.Empresas) return true;
    std::shared_ptr<data::TBancoEmpresa> loja;
    if (a.tem(QStringLiteral("--loja"))) {
        // Cleaned first, so that a CNPJ typed with punctuation or in lower case is looked up in
        // its plain form.
        const int i = cfg.Empresas->GetBanco(common::LimpaCNPJ(a.valor(QStringLiteral("--loja"))));
        if (i < 0) {
            SaidaErro(QStringLiteral("Nenhuma loja com o CNPJ %1.\n").arg(a.valor(QStringLiteral("--loja"))));
            return false;
        }
        loja = cfg.Empresas->Empresas[size_t(i)];
    } else if (cfg.Empresas->BancoPrincipal >= 0 &&
               cfg.Empresas->BancoPrincipal < cfg.Empresas->EmpresaCount()) {
        loja = cfg.Empresas->Empresas[size_t(cfg.Empresas->BancoPrincipal)];
    }
    // With no --loja and a main-store index out of range, loja stays empty: the connection is left
    // as it was and the result is still true.
    if (loja) sessao.dm->ConectaBanco(*loja);
    return true;
}

} // namespace tarvix::cli
