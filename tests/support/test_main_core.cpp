/*
 * Starts a Qt core application, then either returns a child entry's exit code or runs the
 * GoogleTest cases.
 */
#include "support/ChildProcess.h"
#include "support/Skips.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (int code = 0; testsupport::runChildEntry(&code))
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::failSkipsWhereTestsMustRun();
    return RUN_ALL_TESTS();
}
