#pragma once

#include <QApplication>
#include <QTest>

// A Qt Test main for window tests: offscreen unless the environment chose a
// platform, and a fixed 96 DPI so fonts measure the same on every machine.
#define QUORLITH_WINDOW_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))                                            \
            qputenv("QT_FONT_DPI", "96");                                                          \
        QApplication app(argc, argv);                                                              \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
