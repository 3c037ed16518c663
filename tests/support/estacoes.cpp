/*
 * Runs several copies of the program at once on one installation, to test stations working side by
 * side. criaDemo makes the installation through the program itself, and notasDeFornecedoresNovos
 * then reads its store and products to write invoices that can be posted there. Reparte deals
 * those files into groups and lancaJuntos starts one posting process per group. Everything that
 * launches a process goes through rodaJuntos, which collects output and exit status.
 */
#include "support/estacoes.h"

#include "common/erro.h"
#include "data/conexao_adm.h"
#include "demo/gerador_nfe.h"
#include "nfe/digitos.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

namespace tarvix::teste {

Estacoes::Estacoes(QString programa, QString pasta)
    : m_programa(std::move(programa)), m_pasta(std::move(pasta)) {}

void Estacoes::criaDemo(int produtos, int notas) {
    const Execucao e =
        rodaJuntos({{QStringLiteral("demo"), QStringLiteral("criar"), m_pasta, QStringLiteral("--lojas"),
                     QStringLiteral("1"), QStringLiteral("--produtos"), QString::number(produtos),
                     QStringLiteral("--notas"), QString::number(notas), QStringLiteral("--sem-arquivos")}})
            .front();
    if (e.status != 0) throw common::Erro(QStringLiteral("tarvix demo criar falhou: ") + e.saida);
}

// Reads the connection settings kept in the folder, so the installation must already exist.
data::ParametrosConexao Estacoes::parametrosLoja() const {
    const data::ConfigConexao c = data::LeConfigConexao(m_pasta);
    data::ParametrosConexao p;
    p.servidor = c.servidor;
    p.banco = c.banco;
    return p;
}

QStringList Estacoes::notasDeFornecedoresNovos(int notas, int porFornecedor, int primeiroFornecedor) {
    data::Database db(parametrosLoja());

    demo::ParteNFe loja;
    {
        data::Query q = db.consulta(QStringLiteral("SELECT CNPJ, RAZAO_SOCIAL, UF FROM LOJA"));
        if (!q.next()) throw common::Erro(QStringLiteral("instalação sem loja"));
        loja.CNPJ = q.texto(0).remove(QRegularExpression(QStringLiteral("\\D")));
        loja.xNome = q.texto(1);
        loja.UF = q.texto(2);
        loja.cMun = QStringLiteral("3550308");
        loja.xMun = QStringLiteral("SAO PAULO");
        loja.IE = QStringLiteral("ISENTO");
    }
    struct Produto {
        QString barras, descricao, unidade, ncm;
    };
    std::vector<Produto> produtos;
    {
        // Sold by the unit with a whole factor: any whole quantity posts.
        data::Query q = db.consulta(
            QStringLiteral("SELECT CODIGO_BARRAS, DESCRICAO, FLG_UNIDADE_COMPRA, COD_NCM FROM PRODUTO WHERE "
                           "FLG_UNIDADE_VENDA = "
                           "'UN' AND CHK_ATIVO = 'T' AND length(CODIGO_BARRAS) = 13 ORDER BY COD_PROD"));
        while (q.next())
            produtos.push_back({q.texto(0), q.texto(1), q.texto(2), q.texto(3)});
    }
    // Also protects the modulo below, which would divide by zero on an empty list.
    if (produtos.empty()) throw common::Erro(QStringLiteral("instalação sem produtos"));

    const QString destino = QDir(m_pasta).filePath(QStringLiteral("novas"));
    QDir().mkpath(destino);
    QStringList arquivos;
    for (int i = 0; i < notas; ++i) {
        // Consecutive invoices share a supplier: with 3 per supplier starting at 1, indexes 0 to 2
        // go to supplier 1 and index 3 to supplier 2. porFornecedor must not be zero.
        const int fornecedor = primeiroFornecedor + i / porFornecedor;
        demo::NotaNFe n;
        n.dhEmi = QDateTime::currentDateTime().addDays(-1);
        // Numbering restarts at 1000 on each call, so a second call needs another
        // primeiroFornecedor to avoid repeating supplier and number.
        n.nNF = 1000 + i;
        // The remainder is taken before the sum, which keeps the code at eight digits: index 1
        // gives 10007919.
        n.cNF = 10000000 + i * 7919 % 89999999;
        // Eight digits for the supplier and four for the branch make the twelve that CompletaCNPJ
        // finishes with check digits; supplier 1 starts as 900000010001.
        n.emitente.CNPJ =
            nfe::CompletaCNPJ(QStringLiteral("%1").arg(90000000 + fornecedor) + QStringLiteral("0001"));
        n.emitente.xNome = QStringLiteral("FORNECEDOR NOVO %1 LTDA").arg(fornecedor);
        n.emitente.IE = QStringLiteral("ISENTO");
        n.emitente.xLgr = QStringLiteral("RUA DAS ENTREGAS");
        n.emitente.nro = QString::number(fornecedor);
        n.emitente.xBairro = QStringLiteral("CENTRO");
        n.emitente.cMun = loja.cMun;
        n.emitente.xMun = loja.xMun;
        n.emitente.UF = loja.UF;
        n.emitente.CEP = QStringLiteral("01010000");
        n.destinatario = loja;
        for (int j = 0; j < 3; ++j) {
            // Each invoice takes the next three products and wraps at the end: with 10 products,
            // index 3 uses positions 9, 0 and 1.
            const Produto& pr = produtos[size_t(i * 3 + j) % produtos.size()];
            demo::ItemNFe it;
            it.cProd = QStringLiteral("F%1-%2").arg(fornecedor).arg(j);
            it.cEAN = pr.barras;
            it.xProd = pr.descricao;
            it.NCM = pr.ncm.isEmpty() ? QStringLiteral("22021000") : pr.ncm;
            it.CFOP = QStringLiteral("5102");
            it.uCom = pr.unidade;
            it.qCom = 1 + j;
            it.vUnCom = 10.5 + j;
            it.pICMS = 18;
            n.itens.push_back(it);
        }
        const demo::NFeGerada g = demo::GeraNFe(n);
        const QString arquivo = QDir(destino).filePath(g.chave + QStringLiteral("-procNFe.xml"));
        QFile f(arquivo);
        // The write is tried only if the file opened. The file closes at the end of each turn, so
        // the returned paths point to finished files.
        if (!f.open(QIODevice::WriteOnly) || f.write(g.xml.toUtf8()) < 0)
            throw common::Erro(QStringLiteral("não foi possível gravar ") + arquivo);
        arquivos << arquivo;
    }
    return arquivos;
}

// Starts every process before waiting for any, so that they really overlap. The results keep the
// order of argumentos.
std::vector<Estacoes::Execucao> Estacoes::rodaJuntos(const std::vector<QStringList>& argumentos,
                                                     int esperaMs) const {
    std::vector<std::unique_ptr<QProcess>> processos;
    for (const QStringList& a : argumentos) {
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        auto p = std::make_unique<QProcess>();
        // Error output joins the normal output, so saida also holds the messages of a failed run.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(m_programa, a);
        processos.push_back(std::move(p));
    }
    std::vector<Execucao> r(processos.size());
    // Read every pipe while waiting, so that no program blocks on a full one.
    const QDeadlineTimer prazo(esperaMs);
    for (bool ativos = true; ativos && !prazo.hasExpired();) {
        ativos = false;
        for (size_t i = 0; i < processos.size(); ++i) {
            QProcess& p = *processos[i];
            if (p.state() == QProcess::NotRunning) continue;
            ativos = true;
            // The short wait takes turns among the processes, so a slow one does not keep the
            // others' output unread.
            p.waitForFinished(20);
            r[i].saida += QString::fromUtf8(p.readAll());
        }
    }
    for (size_t i = 0; i < processos.size(); ++i) {
        QProcess& p = *processos[i];
        // Still running here means the deadline passed. The process is killed and waited for, so
        // none outlives the call.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        // Picks up what arrived between the last read and the end of the process.
        r[i].saida += QString::fromUtf8(p.readAll());
        r[i].status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    return r;
}

std::vector<Estacoes::Execucao> Estacoes::lancaJuntos(const std::vector<QStringList>& grupos) const {
    std::vector<QStringList> argumentos;
    // The files go after the fixed options, and each group becomes the command line of one
    // process.
    for (const QStringList& g : grupos)
        argumentos.push_back(QStringList{QStringLiteral("lancar"), QStringLiteral("--pasta"), m_pasta,
                                         QStringLiteral("--tipo"), QStringLiteral("1"),
                                         QStringLiteral("--aceitar-diferenca")} +
                             g);
    return rodaJuntos(argumentos);
}

// Deals the files in turn: five files in two groups give the first, third and fifth to one and the
// rest to the other. An n below 1 counts as 1, and with fewer files than groups some groups stay
// empty.
std::vector<QStringList> Reparte(const QStringList& arquivos, int n) {
    std::vector<QStringList> grupos(size_t(std::max(n, 1)));
    for (int i = 0; i < arquivos.size(); ++i)
        grupos[size_t(i) % grupos.size()] << arquivos[i];
    return grupos;
}

} // namespace tarvix::teste
