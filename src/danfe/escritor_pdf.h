#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QString>
#include <memory>

namespace tarvix::danfe {

// A4 portrait PDF of lines, rectangles and text, written directly. QPdfWriter rebuilds each embedded
// face's character map from the whole font for every document; here each face's common glyphs are
// subset and compressed once per process, so a document costs about its own drawing.
// What it cannot draw as QPdfWriter would (a character the face lacks, a face that is not TrueType,
// images, brushes other than solid) makes `Falhou()` true; the caller then writes the document with
// QPdfWriter instead.
class EscritorPdf : public QPaintDevice {
public:
    EscritorPdf(int resolucao, const QString& titulo, const QString& criador);
    ~EscritorPdf() override;
    EscritorPdf(const EscritorPdf&) = delete;
    EscritorPdf& operator=(const EscritorPdf&) = delete;

    QPaintEngine* paintEngine() const override;
    // Ends the current page and starts another (the painter stays open).
    void NovaFolha();
    bool Falhou() const;
    // The file, once the painter has ended.
    QByteArray Pdf() const;

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    struct Motor;
    std::unique_ptr<Motor> m;
};

} // namespace tarvix::danfe
