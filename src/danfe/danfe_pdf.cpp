/*
 * Produces the DANFE as PDF, in memory or in a file, trying two routes in order. escreveDireto
 * paints each sheet through EscritorPdf; if that yields no bytes, escreveQt paints the whole
 * document again with QPdfWriter. The two public functions share this choice and differ in where
 * the bytes go and how the sheet count is returned.
 */
#include "danfe/danfe_pdf.h"

#include "common/erro.h"
#include "danfe/escritor_pdf.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace tarvix::danfe {

namespace {
constexpr int ResolucaoPdf = 600; // barcode modules of whole dots

QString titulo(const NotaDanfe& nota) {
    return QStringLiteral("DANFE %1").arg(nota.chave);
}
QString criador() {
    return QStringLiteral("Tarvix NF-e");
}

// The usual path: our own writer. Empty when the document needs something only QPdfWriter draws.
QByteArray escreveDireto(const NotaDanfe& nota, const OpcoesDanfe& opcoes, int& folhas) {
    // Declared before the painter, so on an early return the painter is destroyed while its device
    // still exists.
    EscritorPdf pdf(ResolucaoPdf, titulo(nota), criador());
    DocumentoDanfe doc(nota, opcoes);
    doc.Diagrama(&pdf);
    QPainter p;
    if (!p.begin(&pdf))
        throw common::Erro(QStringLiteral("Não foi possível iniciar a geração do PDF do DANFE."));
    for (int i = 0; i < doc.Folhas(); ++i) {
        // The first sheet is already open: three sheets take two calls.
        if (i > 0) pdf.NovaFolha();
        doc.PintaFolha(p, i);
        if (pdf.Falhou()) return {};
    }
    // Painting must be finished before the last failure check and before the bytes are taken.
    p.end();
    if (pdf.Falhou()) return {};
    folhas = doc.Folhas();
    return pdf.Pdf();
}

int escreveQt(const NotaDanfe& nota, const OpcoesDanfe& opcoes, QIODevice* saida) {
    QPdfWriter pdf(saida);
    pdf.setResolution(ResolucaoPdf);
    // Page size and margins are set before the painter begins, so they apply from the first page.
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(titulo(nota));
    pdf.setCreator(criador());
    DocumentoDanfe doc(nota, opcoes);
    QPainter p;
    if (!p.begin(&pdf))
        throw common::Erro(QStringLiteral("Não foi possível iniciar a geração do PDF do DANFE."));
    doc.Imprime(p, pdf);
    if (!p.end()) throw common::Erro(QStringLiteral("Não foi possível concluir o PDF do DANFE."));
    return doc.Folhas();
}

int escreve(const NotaDanfe& nota, const OpcoesDanfe& opcoes, QIODevice* saida) {
    int folhas = 0;
    const QByteArray pdf = escreveDireto(nota, opcoes, folhas);
    // Nothing has been written to saida yet, so the second route starts on clean output.
    if (pdf.isEmpty()) return escreveQt(nota, opcoes, saida);
    if (saida->write(pdf) != pdf.size())
        throw common::Erro(QStringLiteral("Não foi possível concluir o PDF do DANFE."));
    return folhas;
}
} // namespace
QByteArray PdfDanfe(const NotaDanfe& nota, const OpcoesDanfe& opcoes, int* folhas) {
    int n = 0;
    QByteArray direto = escreveDireto(nota, opcoes, n);
    if (!direto.isEmpty()) {
        if (folhas) *folhas = n;
        return direto;
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    n = escreveQt(nota, opcoes, &buf);
    if (folhas) *folhas = n;
    return bytes;
}

int GravaPdfDanfe(const NotaDanfe& nota, const QString& arquivo, const OpcoesDanfe& opcoes) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves an existing PDF as it was.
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
