#include "common/formatos.h"

#include <QApplication>
#include <QTemporaryFile>
#include <gtest/gtest.h>

// Windows and the print preview need a widget application; offscreen needs no display. Its screen is the
// desk's smallest, 1366×768, so that the windows are tried where they must fit.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryFile tela(QStringLiteral("tarvix-tela-XXXXXX.json"));
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if ((plataforma.isEmpty() || plataforma == "offscreen") && tela.open()) {
        tela.write(R"({"screens": [{"name": "tela", "x": 0, "y": 0, "width": 1366, "height": 768}]})");
        tela.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + tela.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    tarvix::common::ConfiguraFormatos();
    return RUN_ALL_TESTS();
}
