#pragma once

#include <QApplication>
#include <QTest>

// Offscreen (on `platform`) unless the environment chose a platform, and a
// fixed 96 DPI so fonts measure the same on every machine. The window tests
// and the benchmark start so.
inline void useTestEnvironment(const char *platform = "offscreen")
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", platform);
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
}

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
