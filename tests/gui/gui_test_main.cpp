#include "app/gui/safe_application.h"
#include <gtest/gtest.h>

// GUI tests run inside the application object the program itself uses.
int main(int argc, char** argv)
{
    SafeApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
