#include "common/formatos.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// QPdfWriter and the font database need a GUI application; offscreen needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    tarvix::common::ConfiguraFormatos();
    return RUN_ALL_TESTS();
}
