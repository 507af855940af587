#include "platform/toolkit/Application.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // What the program keeps for a resume stays with this run, never in the user's home.
    QTemporaryDir State, Cache;
    qputenv("XDG_STATE_HOME", State.path().toLocal8Bit());
    // And the covers of a music server kept on disk.
    qputenv("XDG_CACHE_HOME", Cache.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    static char Name[] = "tunla";
    static char* Args[] = {Name, nullptr};
    int Count = 1;
    TApplication App(Count, Args);
    return RUN_ALL_TESTS();
}
