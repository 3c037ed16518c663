/*
 * Checks whether XML files are the authorised invoices they claim to be and reports a verdict with
 * findings for each, storing nothing. executa first settles how much context there is: none, the
 * settings of a program folder, or a full installation with its database. From that it builds one
 * nfe::ConferenciaConfianca and runs every file through it. Each file yields a ResultadoConfianca
 * that feeds the counters, the exit status and either the text or the JSON output; an error in one
 * file becomes its result and the rest are still checked.
 */
#include "app/sessao_entrada.h"
#include "cli/comando.h"
#include "cli/sessao_cli.h"
#include "common/erro.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "data/dm_dados.h"
#include "entry/conferencia_nota.h"
#include "nfe/leitor_nfe.h"
#include "nfe/nfe_model.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

namespace tarvix::cli {

namespace {
const QString Ajuda = QStringLiteral(
    "Uso: tarvix conferir [--pasta P] [--json] ARQUIVO...\n\n"
    "Confere se cada XML é mesmo a NF-e autorizada que diz ser, sem gravar nada: chave de acesso (dígito,\n"
    "campos, protocolo), autorização (protocolo, denegação, cancelamento, homologação), soma dos itens e\n"
    "total, CNPJ/CPF das partes, assinatura digital (e o certificado que assinou). É a mesma conferência\n"
    "que antecede o lançamento em \"tarvix lancar\", \"importar-todos\" e \"atualizar\".\n"
    "Cada achado tem um código, um motivo e um nível: recusa (a nota não é lançada) ou aviso.\n\n"
    "Opções:\n"
    "  --pasta P   pasta do programa: usa as configurações de VortaNFE.ini (ExigeAssinatura,\n"
    "              PermiteHomologacao, PastaCertificadosConfiaveis) e, havendo VortaCon.ini, confere\n"
    "              também se o destinatário é uma loja e se a nota foi cancelada no banco de NF-e\n"
    "  --json      imprime uma lista JSON com um objeto por arquivo\n\n"
    "Status: 0 quando todas são confiáveis (avisos não contam), 2 quando alguma é recusada, 1 quando\n"
    "algum arquivo não pode ser lido ou em erro de uso.\n");

// Any level other than Recusa is shown as a warning, so a new level would need its own branch
// here.
QString nivel(nfe::NivelAchado n) {
    return n == nfe::NivelAchado::Recusa ? QStringLiteral("recusa") : QStringLiteral("aviso");
}

// The order of the tests decides: an unreadable file has no verdict to report, and a refusal
// outranks warnings, so a result with both kinds of finding reads "recusada".
QString situacao(const nfe::ResultadoConfianca& r) {
    if (!r.legivel) return QStringLiteral("ilegivel");
    if (r.recusada()) return QStringLiteral("recusada");
    return r.temAvisos() ? QStringLiteral("confiavel-com-avisos") : QStringLiteral("confiavel");
}

int executa(const QStringList& args) {
    Argumentos a(args, {QStringLiteral("--pasta")}, {QStringLiteral("--json")});
    if (a.posicionais().isEmpty()) {
        SaidaErro(QStringLiteral("Informe ao menos um arquivo XML.\n\n") + Ajuda);
        return 1;
    }
    // Without a program folder the document is checked alone, with the default settings.
    app::SessaoEntrada sessao;
    // Used as it stands when --pasta is absent. sessao is declared outside the block below because
    // the options may receive the address of its NF-e connection, which has to outlive the checks.
    nfe::OpcoesConfianca opcoes;
    bool instalacao = false;
    if (a.tem(QStringLiteral("--pasta"))) {
        AplicaPasta(a, sessao);
        // A folder counts as an installation when the connection file is in it. The two parts are
        // joined without a separator, so PastaPrograma has to end with one.
        if (QFileInfo::exists(sessao.PastaPrograma() + data::ArquivoConexao)) {
            if (!IniciaSessao(sessao, a)) return 1;
            instalacao = true;
            opcoes = entry::OpcoesDeConfianca(sessao.ctx.ConfigSistema, &sessao.dm->ConexaoNFE);
        } else {
            // Without a connection file the settings are loaded without starting a session, and
            // the null pointer stands for having no NF-e database to look up.
            common::IniciaContexto(sessao.ctx, sessao.PastaPrograma(), common::PastaDocumentosUsuario());
            opcoes = entry::OpcoesDeConfianca(sessao.ctx.ConfigSistema, nullptr);
        }
    }
    const nfe::ConferenciaConfianca conferencia(opcoes);

    // An unreadable file sets 1 unconditionally, a refused one sets 2 only over 0. Refused,
    // unreadable, refused therefore goes 2, 1, 1: the unreadable file wins in whatever order they
    // come.
    int status = 0;
    QJsonArray lista;
    std::map<QString, int> porCodigo;
    int confiaveis = 0, recusadas = 0, ilegiveis = 0;
    for (const QString& arquivo : a.posicionais()) {
        nfe::ResultadoConfianca r;
        nfe::TNFe nota;
        // The try sits inside the loop so that a file that cannot be read ends its own check and
        // not the run.
        try {
            // The reader's own refusals (not an NF-e, too large, malformed) come first.
            if (!nfe::CarregaArquivoXML(arquivo, nota))
                throw common::ErroLeitura(QStringLiteral("%1: arquivo não encontrado.").arg(arquivo));
            r = conferencia.ConfereTexto(nota.TextoXml);
            // The recipient can be compared with the stores only when an installation is loaded.
            // The finding is added as a refusal before the result is classified below, so it
            // counts in the status like the others.
            if (instalacao && r.legivel) {
                const QString outra = entry::MensagemOutraEmpresa(sessao.ctx.ConfigSistema, nota);
                if (!outra.isEmpty())
                    r.adiciona(nfe::codigo::OutraEmpresa,
                               QString(outra).replace(QLatin1Char('\r'), QLatin1Char(' ')),
                               nfe::NivelAchado::Recusa);
            }
        } catch (const common::Erro& e) {
            // Starts from a fresh result, which drops findings gathered before the error; the file
            // is then reported as unreadable with this text alone.
            r = nfe::ResultadoConfianca{};
            r.conferida = true;
            r.erroLeitura = e.texto();
        }
        if (!r.legivel) {
            ++ilegiveis;
            status = 1;
        } else if (r.recusada()) {
            ++recusadas;
            if (status == 0) status = 2;
        } else {
            ++confiaveis;
        }
        QJsonArray achados;
        for (const nfe::Achado& ac : r.achados) {
            // Counts findings, not files, over the whole run. The map is ordered by code, so the
            // summary comes out sorted.
            ++porCodigo[ac.codigo];
            achados.append(QJsonObject{{QStringLiteral("codigo"), ac.codigo},
                                       {QStringLiteral("nivel"), nivel(ac.nivel)},
                                       {QStringLiteral("motivo"), ac.motivo}});
        }
        QJsonObject o{{QStringLiteral("arquivo"), arquivo},
                      {QStringLiteral("situacao"), situacao(r)},
                      {QStringLiteral("chave"), r.chave},
                      {QStringLiteral("achados"), achados}};
        if (!r.legivel) o.insert(QStringLiteral("erro"), r.erroLeitura);
        lista.append(o);
        // In JSON mode the object is already in the list and nothing else may reach the output, or
        // it would no longer parse as one document.
        if (a.tem(QStringLiteral("--json"))) continue;
        Saida(QStringLiteral("%1: %2\n").arg(arquivo, situacao(r)));
        if (!r.legivel) Saida(QStringLiteral("  ilegível: %1\n").arg(r.erroLeitura));
        for (const nfe::Achado& ac : r.achados)
            Saida(QStringLiteral("  [%1] %2: %3\n").arg(nivel(ac.nivel), ac.codigo, ac.motivo));
    }
    // Returns before the summary and the notice about the missing installation, which belong to
    // the text mode.
    if (a.tem(QStringLiteral("--json"))) {
        Saida(QString::fromUtf8(QJsonDocument(lista).toJson(QJsonDocument::Indented)));
        return status;
    }
    if (a.posicionais().size() > 1) {
        QString resumo = QStringLiteral("%1 arquivos: %2 confiáveis, %3 recusados, %4 ilegíveis\n")
                             .arg(a.posicionais().size())
                             .arg(confiaveis)
                             .arg(recusadas)
                             .arg(ilegiveis);
        for (const auto& [c, n] : porCodigo)
            resumo += QStringLiteral("  %1: %2\n").arg(c).arg(n);
        Saida(resumo);
    }
    if (!instalacao)
        SaidaErro(QStringLiteral("Sem instalação (VortaCon.ini): o destinatário e o cancelamento no banco de "
                                 "NF-e não foram conferidos.\n"));
    return status;
}

// The name given here is what the user types after "tarvix"; executa is handed over as the
// function to run.
RegistraComando registro({QStringLiteral("conferir"),
                          QStringLiteral("confere se arquivos XML são NF-e autorizadas e íntegras"), Ajuda,
                          executa});
} // namespace

} // namespace tarvix::cli
