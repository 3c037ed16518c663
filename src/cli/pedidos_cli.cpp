#include "cli/pedidos_cli.h"

#include "common/erro.h"
#include "common/formatos.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "data/loja.h"
#include "nfe/chave_acesso.h"

namespace tarvix::cli {

AlvoPedidos LeAlvo(const Argumentos& a, data::TDMDados& dm, bool exigeChave) {
    AlvoPedidos alvo;
    alvo.chave = a.valor(QStringLiteral("--chave")).trimmed();
    if (alvo.chave.isEmpty() && exigeChave)
        throw common::Erro(QStringLiteral("Informe a chave de acesso (--chave)."));
    if (!alvo.chave.isEmpty()) {
        if (!nfe::ChaveValida(alvo.chave))
            throw common::Erro(
                QStringLiteral("Chave de acesso inválida: %1 (são 44 dígitos, o último é o verificador).")
                    .arg(alvo.chave));
        alvo.nota = orders::LocalizaNotaDistribuicao(dm.ConexaoNFE, alvo.chave);
        if (!alvo.nota)
            throw common::Erro(QStringLiteral("A nota %1 não está no banco de NF-e.").arg(alvo.chave));
    }

    const QStringList todas = data::ListaLojas(dm.ConfigSistema);
    if (a.tem(QStringLiteral("--loja"))) {
        const QString loja = a.valor(QStringLiteral("--loja"));
        if (!todas.contains(loja))
            throw common::Erro(QStringLiteral("Loja não encontrada: %1 (lojas: %2).")
                                   .arg(loja, todas.join(QStringLiteral(", "))));
        alvo.lojas = QStringList{loja};
    } else if (alvo.nota) {
        const auto loja = orders::LojaDaNota(dm, *alvo.nota);
        if (!loja)
            throw common::Erro(
                QStringLiteral("A nota %1 não é destinada a nenhuma loja desta instalação (use --loja).")
                    .arg(alvo.chave));
        alvo.lojas = QStringList{loja->NomeBanco};
    } else {
        alvo.lojas = todas;
    }
    if (alvo.lojas.isEmpty()) throw common::Erro(QStringLiteral("Nenhuma loja nesta instalação."));

    const orders::Periodo padrao = alvo.nota && alvo.nota->data.isValid()
                                       ? orders::PeriodoDaNota(alvo.nota->data.date())
                                       : orders::PeriodoInicial(dm.Relogio.hoje());
    alvo.ate = DataDaOpcao(a, QStringLiteral("--ate"), padrao.fin);
    alvo.de = DataDaOpcao(a, QStringLiteral("--de"),
                          a.tem(QStringLiteral("--ate")) && !alvo.nota ? orders::PeriodoInicial(alvo.ate).ini
                                                                       : padrao.ini);
    if (alvo.de > alvo.ate) throw common::Erro(QStringLiteral("O início do período é posterior ao fim."));
    return alvo;
}

QString Corta(const QString& s, int n) {
    // The ellipsis takes one of the n places: with n = 5, "abcdefg" becomes "abcd…", while a text
    // of exactly 5 stays whole.
    return s.size() > n ? s.left(n - 1) + QChar(0x2026) : s;
}

QString LinhaNota(const data::TNotaLoja& n) {
    // Positive widths align right and negative ones left. The name is cut before padding because
    // arg() pads short text but does not shorten long text.
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(common::FormatDateTime(QStringLiteral("dd/mm/yyyy"), n.xml_data))
        .arg(n.xml_numero, 9)
        .arg(Corta(n.xml_nome, 34), -34)
        .arg(common::FormataNumero(n.xml_valor, 2), 12)
        .arg(n.chnfe);
}

QJsonObject NotaJson(const data::TNotaLoja& n) {
    return QJsonObject{{QStringLiteral("nsu"), n.nsu},
                       {QStringLiteral("xml_data"), DataJson(n.xml_data)},
                       {QStringLiteral("xml_nome"), n.xml_nome},
                       {QStringLiteral("xml_numero"), n.xml_numero},
                       {QStringLiteral("xml_valor"), n.xml_valor},
                       {QStringLiteral("chnfe"), n.chnfe},
                       {QStringLiteral("cnpj"), n.cnpj}};
}

} // namespace tarvix::cli
