#include "app/controle_importa_xml.h"

#include "app/sessao.h"
#include "common/arquivos.h"
#include "common/ini.h"

namespace tarvix::app {

QString EstadoPesquisa::Legenda() const {
    return modo == ModoPesquisa::Chave ? QStringLiteral("Chave NFe:") : QStringLiteral("Número NFe:");
}

CorLegenda EstadoPesquisa::Cor() const {
    return modo == ModoPesquisa::Chave ? CorLegenda::Verde : CorLegenda::Marinho;
}

int EstadoPesquisa::Limite() const {
    return modo == ModoPesquisa::Chave ? 45 : 9;
}

// Until the first mode change the line offers both keys; after it, the line names the mode that F2
// would switch to.
QString EstadoPesquisa::Ajuda() const {
    if (!alternado)
        return QStringLiteral(
            "[F2]-Pesquisa por número de série            [F5]-Atualiza a lista de arquivos");
    return modo == ModoPesquisa::Chave ? QStringLiteral("[F2]-Pesquisa por Número de Série")
                                       : QStringLiteral("[F2]-Pesquisa por Chave da NFe");
}

ControleImportaXml::ControleImportaXml(Sessao& sessao, QObject* pai) : QObject(pai), m_sessao(sessao) {
    // 0 stands for key mode and 1 for number mode, as in MudaPesquisa; m_estado also starts in key
    // mode, so the two agree.
    m_sessao.ctx.ConfigSistema.FormaPesquisa = 0;
    AtualizaArquivos();
}

QString ControleImportaXml::PastaXml() const {
    return m_sessao.Config().PastaXML;
}

void ControleImportaXml::AtualizaArquivos() {
    QStringList nomes;
    // The pattern is glued straight to the folder, which therefore has to end with a separator;
    // MudaPasta adds one through ComBarraFinal.
    common::ListaArquivos(PastaXml() + QStringLiteral("*.xml"), nomes);
    nomes.sort(Qt::CaseInsensitive); // as the list box orders them
    m_modelo.setStringList(nomes);
    // The rows were replaced, so an old row number could now point at a different file.
    Seleciona(-1);
}

void ControleImportaXml::MudaPesquisa() {
    m_estado.modo = m_estado.modo == ModoPesquisa::Chave ? ModoPesquisa::Numero : ModoPesquisa::Chave;
    m_estado.alternado = true;
    m_sessao.ctx.ConfigSistema.FormaPesquisa = m_estado.modo == ModoPesquisa::Chave ? 0 : 1;
    emit estadoMudou();
}

int ControleImportaXml::ProcuraPrefixo(const QString& texto) const {
    if (m_estado.modo != ModoPesquisa::Chave || texto.isEmpty()) return -1;
    const QStringList& nomes = m_modelo.stringList();
    const int n = int(nomes.size());
    if (n == 0) return -1;
    for (int k = 1; k <= n; ++k) {
        // With three names the rows tried are 1, 2, 0.
        const int i = k % n;
        if (nomes[i].startsWith(texto, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

int ControleImportaXml::ProcuraNumero(const QString& texto) const {
    bool ok = false;
    const qlonglong numero = texto.trimmed().toLongLong(&ok);
    if (!ok || numero < 0) return -1;
    // 1234 becomes "000001234". A number of more than nine digits gives a longer text and matches
    // no name.
    const QString alvo = QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0'));
    const QStringList& nomes = m_modelo.stringList();
    for (int i = 0; i < nomes.size(); ++i)
        if (nomes[i].mid(25, 9) == alvo) return i;
    return -1;
}

void ControleImportaXml::TextoMudou(const QString& texto) {
    if (m_estado.modo == ModoPesquisa::Chave) Seleciona(ProcuraPrefixo(texto));
}

void ControleImportaXml::Seleciona(int linha) {
    // Keeps m_selecionado at -1 or at an existing row, which EscolheSelecionado relies on when it
    // calls at().
    if (linha < -1 || linha >= m_modelo.rowCount()) linha = -1;
    m_selecionado = linha;
    emit selecaoMudou(linha);
}

bool ControleImportaXml::Confirma(const QString& texto) {
    if (m_estado.modo == ModoPesquisa::Numero) Seleciona(ProcuraNumero(texto));
    return EscolheSelecionado();
}

bool ControleImportaXml::EscolheSelecionado() {
    if (m_selecionado < 0) return false;
    return escolhe(PastaXml() + m_modelo.stringList().at(m_selecionado));
}

bool ControleImportaXml::EscolheArquivoAvulso() {
    const QString arquivo = m_sessao.Interacao().EscolheArquivo(
        QStringLiteral("Importar Arquivo XML"), PastaXml(), QStringLiteral("Arquivos de NFe (*.xml)"));
    return !arquivo.isEmpty() && escolhe(arquivo);
}

bool ControleImportaXml::escolhe(const QString& arquivo) {
    m_escolhido = arquivo;
    emit arquivoEscolhido(arquivo);
    return true;
}

bool ControleImportaXml::MudaPasta() {
    const QString pasta =
        m_sessao.Interacao().EscolhePasta(QStringLiteral("Alterar a pasta depósito de xml"), PastaXml());
    if (pasta.isEmpty()) return false;
    const QString nova = common::ComBarraFinal(pasta);
    m_sessao.ctx.ConfigSistema.PastaXML = nova;
    common::GravaValorIni(m_sessao.PastaPrograma() + common::ArquivoConfiguracao, QStringLiteral("CONFIG"),
                          QStringLiteral("PastaXML"), nova);
    emit pastaMudou(nova);
    m_sessao.Interacao().Mensagem(QStringLiteral("Pasta depósito de xml alterada!"), common::TituloAplicacao,
                                  common::Interacao::Tipo::Informacao);
    AtualizaArquivos();
    return true;
}

} // namespace tarvix::app
