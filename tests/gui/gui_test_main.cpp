#include "gui/safe_application.h"
#include <gtest/gtest.h>

// GUI tests run inside the application object the program itself uses. Without a
// display (CTest's test discovery runs the binary bare) they draw offscreen.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SafeApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
