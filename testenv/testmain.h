#pragma once

#include <QApplication>
#include <QTest>

// The environment the window tests and the benchmark start in, so that they
// measure and draw the same on every machine: offscreen (on `platform`)
// unless the environment chose a platform, and a fixed 96 DPI so fonts
// measure the same everywhere. Call it before the application is created.
void useTestEnvironment(const char *platform = "offscreen");

// A Qt Test main for window tests.
#define QUORLITH_WINDOW_TEST_MAIN(TestClass)                                                                           \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        useTestEnvironment();                                                                                          \
        QApplication app(argc, argv);                                                                                  \
        QApplication::setQuitOnLastWindowClosed(false);                                                                \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
