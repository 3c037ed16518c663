/*
 * Lets tests look inside a finished PDF by running command line tools on it. Each reader writes
 * the bytes to a temporary folder of its own, calls a Poppler or zbar program through Executa and
 * parses its standard output. The folder is removed when the function returns, so calls leave
 * nothing behind and do not disturb each other.
 */
#include "apoio_pdf.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tarvix::teste {

bool TemFerramenta(const QString& programa) {
    return !QStandardPaths::findExecutable(programa).isEmpty();
}

QByteArray Executa(const QString& programa, const QStringList& args, int* status) {
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(120000);
    // A crashed program has no meaningful exit code and is reported as -1.
    if (status) *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

namespace {
// The folder belongs to the caller and must outlive the tool's run. The file closes on return,
// which flushes the bytes before the tool opens it.
QString gravaTemp(const QTemporaryDir& dir, const QByteArray& pdf) {
    const QString arq = dir.filePath(QStringLiteral("d.pdf"));
    QFile f(arq);
    if (f.open(QIODevice::WriteOnly)) f.write(pdf);
    return arq;
}
} // namespace

QString TextoPdf(const QByteArray& pdf, int pagina, bool bruto) {
    QTemporaryDir dir;
    const QString arq = gravaTemp(dir, pdf);
    QStringList args;
    if (bruto) args << QStringLiteral("-raw");
    if (pagina > 0)
        args << QStringLiteral("-f") << QString::number(pagina) << QStringLiteral("-l")
             << QString::number(pagina);
    // Options come before the file name, and the final "-" sends the text to standard output
    // instead of a file.
    args << arq << QStringLiteral("-");
    return QString::fromUtf8(Executa(QStringLiteral("pdftotext"), args));
}

int PaginasPdf(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString info = QString::fromUtf8(Executa(QStringLiteral("pdfinfo"), {gravaTemp(dir, pdf)}));
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // Without a "Pages:" line the count is -1, which cannot be mistaken for a real one.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList CodigosLidos(const QByteArray& pdf, int pagina) {
    QTemporaryDir dir;
    const QString arq = gravaTemp(dir, pdf);
    // This is a prefix: pdftoppm adds ".png", and with -singlefile no page number, so the name for
    // zbarimg is known.
    const QString png = dir.filePath(QStringLiteral("p"));
    Executa(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-f"),
             QString::number(pagina), QStringLiteral("-l"), QString::number(pagina),
             QStringLiteral("-singlefile"), QStringLiteral("-png"), arq, png});
    const QString saida =
        QString::fromUtf8(Executa(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                              png + QStringLiteral(".png")}));
    return saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Compacto(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace()) r += c;
    return r;
}

} // namespace tarvix::teste
