#include "platform/system/Display.h"

#include "TestSupport.h"
#include <gtest/gtest.h>

// Only a platform that cannot start without a display server, and no display, stops the start.
TEST(Display, MissingOnlyWhereQtWouldNeedAServerThatIsNotNamed) {
    const struct {
        const char* Platform;
        const char* X11;
        const char* Wayland;
        bool Missing;
    } Cases[] = {
        {"", "", "", true}, // Qt's own choice is xcb or wayland
        {"xcb", "", "", true},
        {"wayland-egl", "", "", true},
        {"wayland;xcb", "", "", true},
        {"xcb:nograb", "", "", true}, // options do not change the platform
        {"", ":0", "", false},
        {"", "", "wayland-0", false},
        {"xcb", ":1", "", false},
        {"offscreen", "", "", false},
        {"linuxfb:fb=/dev/fb1", "", "", false},
        {"eglfs", "", "", false},
        {"vnc", "", "", false},
        {"wayland;offscreen", "", "", false}, // a fallback that needs no server
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(DisplayMissing(Case.Platform, Case.X11, Case.Wayland), Case.Missing)
            << "'" << Case.Platform << "' '" << Case.X11 << "' '" << Case.Wayland << "'";
}

TEST(Display, PlatformOnTheCommandLineWinsOverTheEnvironment) {
    const TEnvVar Platform("QT_QPA_PLATFORM", "xcb");
    char Program[] = "tunla", Flag[] = "-platform", Name[] = "offscreen";
    char* Args[] = {Program, Flag, Name, nullptr};
    EXPECT_EQ(QtPlatformOf(3, Args), "offscreen");
    EXPECT_EQ(QtPlatformOf(1, Args), "xcb");
}
