/*
 * Checks the shared application object's process mode and stop flag before use.
 */
#include "app/VantrellFileEraserApp.h"
#include <gtest/gtest.h>

TEST(AppObject, ConstructsWithDefaults)
{
    EXPECT_EQ(theApp().m_nProcessMode, 2);
    EXPECT_EQ(theApp().m_bStopRequested.load(), 0);
}
