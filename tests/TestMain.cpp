#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    static char Name[] = "tunla";
    static char* Args[] = {Name, nullptr};
    int Count = 1;
    TApplication App(Count, Args);
    return RUN_ALL_TESTS();
}
