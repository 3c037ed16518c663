#include "danfe/danfe_pdf.h"

#include "common/erro.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace tarvix::danfe {

namespace {
constexpr int ResolucaoPdf = 600; // barcode modules of whole dots

int escreve(const NotaDanfe& nota, const OpcoesDanfe& opcoes, QIODevice* saida) {
    QPdfWriter pdf(saida);
    pdf.setResolution(ResolucaoPdf);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(QStringLiteral("DANFE %1").arg(nota.chave));
    pdf.setCreator(QStringLiteral("Tarvix NF-e"));
    DocumentoDanfe doc(nota, opcoes);
    QPainter p;
    if (!p.begin(&pdf))
        throw common::Erro(QStringLiteral("Não foi possível iniciar a geração do PDF do DANFE."));
    doc.Imprime(p, pdf);
    if (!p.end()) throw common::Erro(QStringLiteral("Não foi possível concluir o PDF do DANFE."));
    return doc.Folhas();
}
} // namespace

QByteArray PdfDanfe(const NotaDanfe& nota, const OpcoesDanfe& opcoes, int* folhas) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    const int n = escreve(nota, opcoes, &buf);
    if (folhas) *folhas = n;
    return bytes;
}

int GravaPdfDanfe(const NotaDanfe& nota, const QString& arquivo, const OpcoesDanfe& opcoes) {
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        throw common::Erro(
            QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(arquivo, f.errorString()));
    int n = 0;
    try {
        n = escreve(nota, opcoes, &f);
    } catch (...) {
        f.cancelWriting();
        throw;
    }
    if (!f.commit())
        throw common::Erro(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(arquivo, f.errorString()));
    return n;
}

} // namespace tarvix::danfe
