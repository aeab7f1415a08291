/*
 * Sets two Qt environment defaults, keeping non-empty values already there.
 */
#include "testenv/testmain.h"

void useTestEnvironment(const char *platform)
{
    // A variable set but empty is overwritten too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", platform);
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
}
