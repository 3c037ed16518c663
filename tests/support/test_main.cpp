#include "common/formatos.h"
#include "common/ini.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests that need widgets link Qt6::Widgets and define TARVIX_TEST_WIDGETS in their own main.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    tarvix::common::ConfiguraFormatos();
    return RUN_ALL_TESTS();
}
