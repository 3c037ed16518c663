#include "common/formatos.h"

#include <QApplication>
#include <gtest/gtest.h>

// Windows and the print preview need a widget application; offscreen needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tarvix::common::ConfiguraFormatos();
    return RUN_ALL_TESTS();
}
