/*
 * Tests how the screens are scaled to fill a display, from learning its size to choosing a factor.
 * The size may come from a platform option, the DRM connectors, the framebuffer, X11 or Wayland,
 * and each of these gives no value when it cannot tell. ChooseScale turns such a missing size into
 * a warning and no factor. Temporary directories and environment variables set for the test take
 * the place of the machine's own files and session.
 */
#include "platform/toolkit/ScreenFill.h"

#include "TestSupport.h"
#include "platform/system/Display.h"

#include <gtest/gtest.h>

namespace {

// The expected factors are the smaller of width / 800 and height / 600. For 1920 x 1080 these are
// 2.4 and 1.8, so 1.8; for 1080 x 1920 they are 1.35 and 3.2, so 1.35. An empty size gives 1
// rather than 0, which would leave nothing to see.
TEST(ScreenFill, FactorIsTheLargestAtWhichTheScreensFit) {
    const struct {
        QSize Display;
        double Factor;
    } Cases[] = {
        {{1920, 1080}, 1.8},
        {{3840, 2160}, 3.6},
        {{1280, 720}, 1.2},
        {{1366, 768}, 1.28},
        {{2560, 1080}, 1.8}, // wide: the height decides
        {{1920, 1200}, 2},   // 16:10: the width would allow 2.4
        {{1600, 1200}, 2},
        {{800, 600}, 1},
        {{640, 480}, 0.8},    // smaller than the screens:
                              // shrunk to fit whole
        {{1080, 1920}, 1.35}, // turned on its side: the width decides
        {{0, 0}, 1},
    };
    // Factors such as 1.28 have no exact binary form, so the comparison allows for rounding in the
    // last places.
    for (const auto& Case : Cases)
        EXPECT_DOUBLE_EQ(FillFactor(Case.Display), Case.Factor)
            << Case.Display.width() << " x " << Case.Display.height();
}

// With the setting off there is neither a factor nor a warning, whatever the variables hold. With
// it on, a scale variable of Qt's own suppresses the factor, and the warning names it,
// QT_SCALE_FACTOR if both are set. A default QSize is not valid and counts as an unknown display.
TEST(ScreenFill, AnExplicitFactorWinsAndAnUnknownDisplayLeavesTheScreensAsTheyAre) {
    const struct {
        const char* Situation;
        bool FillScreen;
        std::optional<QSize> Display;
        const char* ScaleFactor;
        const char* ScreenFactors;
        std::optional<double> Factor;
        const char* Warning; // a word the warning holds; nullptr for none
    } Cases[] = {
        {"off", false, QSize(1920, 1080), "", "", std::nullopt, nullptr},
        {"off, the toolkit's own factor", false, QSize(1920, 1080), "2", "", std::nullopt, nullptr},
        {"on", true, QSize(1920, 1080), "", "", 1.8, nullptr},
        {"on at 4K", true, QSize(3840, 2160), "", "", 3.6, nullptr},
        {"on, QT_SCALE_FACTOR set", true, QSize(1920, 1080), "2", "", std::nullopt,
         "QT_SCALE_FACTOR"},
        {"on, QT_SCREEN_SCALE_FACTORS set", true, QSize(1920, 1080), "", "HDMI-1=2", std::nullopt,
         "QT_SCREEN_SCALE_FACTORS"},
        {"on, both set", true, QSize(1920, 1080), "1.5", "2", std::nullopt, "QT_SCALE_FACTOR"},
        {"on, the display unknown", true, std::nullopt, "", "", std::nullopt, "cannot be learnt"},
        {"on, the display of no size", true, QSize(), "", "", std::nullopt, "cannot be learnt"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Situation);
        const TScaleChoice Choice =
            ChooseScale(Case.FillScreen, Case.Display, Case.ScaleFactor, Case.ScreenFactors);
        EXPECT_EQ(Choice.Factor, Case.Factor);
        // Only a telling word is looked for, so the warning's wording can change; where none is
        // due the text must be empty.
        if (Case.Warning)
            EXPECT_NE(Choice.Warning.find(Case.Warning), std::string::npos) << Choice.Warning;
        else
            EXPECT_EQ(Choice.Warning, "");
    }
}

// Any dword but 0 turns the setting on, and the value's name is matched without regard to case. A
// missing file, section or value is off without a word; a value of another type is off too, but
// with a warning, even if it reads "1".
TEST(ScreenFill, SettingIsADwordAndAnyOtherTypeIsAWarningAndOff) {
    const struct {
        const char* Situation;
        std::optional<std::string> Text; // nullopt: no file
        bool On;
        bool Warned;
    } Cases[] = {
        {"no file", std::nullopt, false, false},
        {"no section", "[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"FillScreen\"=dword:00000001\n",
         false, false},
        {"absent", "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"MusicRoot\"=\"/srv\"\n", false, false},
        {"1", "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"FillScreen\"=dword:00000001\n", true,
         false},
        {"0", "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"FillScreen\"=dword:00000000\n", false,
         false},
        {"any other dword",
         "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"fillscreen\"=dword:00000002\n", true, false},
        {"text", "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"FillScreen\"=\"1\"\n", false, true},
        {"binary", "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"FillScreen\"=hex:01\n", false, true},
        // The file's own faults are said once, where the other settings are read.
        {"a bad line beside it",
         "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\nnonsense\n\"FillScreen\"=dword:00000001\n", true,
         false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Situation);
        // A new directory for each case, so that "no file" does not find the file of another.
        TTempDir Dir;
        const std::string File = Dir.Path() + "/tunla.reg";
        if (Case.Text)
            Dir.WriteFile("tunla.reg", *Case.Text);
        ::testing::internal::CaptureStderr();
        // Only this call runs under the capture. It has to be ended before the next case, as
        // googletest allows one capture of stderr at a time.
        const bool On = ReadFillScreen(File);
        const std::string Said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(On, Case.On);
        if (Case.Warned)
            EXPECT_EQ(Said, "tunla: " + File + ": \"FillScreen\" is not a dword, 0 is used\n");
        else
            EXPECT_EQ(Said, "");
    }
}

// A named platform decides alone: "offscreen" is Other although DISPLAY is set. From a list the
// first name counts, without what follows a colon, and "wayland-egl" is still Wayland. With no
// platform named, DISPLAY is asked before WAYLAND_DISPLAY, so X11 wins where both are set.
TEST(ScreenFill, WindowSystemIsTheFirstPlatformOrForQtsOwnChoiceTheDisplayNamed) {
    const struct {
        const char* Platform;
        const char* X11;
        const char* Wayland;
        TWindowSystem System;
    } Cases[] = {
        {"", ":0", "", TWindowSystem::X11},
        {"", ":0", "wayland-0", TWindowSystem::X11},
        {"", "", "wayland-0", TWindowSystem::Wayland},
        {"", "", "", TWindowSystem::Other},
        {"xcb:nograb", "", "", TWindowSystem::X11},
        {"wayland-egl", "", "", TWindowSystem::Wayland},
        {"wayland;xcb", ":0", "", TWindowSystem::Wayland},
        {"linuxfb:fb=/dev/fb1", "", "", TWindowSystem::LinuxFb},
        {"eglfs", "", "", TWindowSystem::Eglfs},
        {"offscreen", ":0", "", TWindowSystem::Other},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Platform) + " " + Case.X11 + " " + Case.Wayland);
        // All three are set in every case, to an empty string where the case has none, so that the
        // session the tests run in has no say. They are named objects because they must last until
        // WindowSystemOf has run.
        const TEnvVar Platform("QT_QPA_PLATFORM", std::string(Case.Platform));
        const TEnvVar X11("DISPLAY", std::string(Case.X11));
        const TEnvVar Wayland("WAYLAND_DISPLAY", std::string(Case.Wayland));
        char Program[] = "tunla";
        char* Args[] = {Program, nullptr};
        EXPECT_EQ(WindowSystemOf(1, Args), Case.System);
    }
}

// Builds a small sysfs tree step by step. Entries without a connector's files, such as card0
// itself, are passed over, and so are connectors that are disconnected or list no mode. The
// preferred mode is the first line of "modes".
TEST(ScreenFill, DrmSizeIsTheFirstConnectedConnectorsPreferredMode) {
    TTempDir Sysfs;
    // Writing a connector again replaces its files, which is how HDMI-A-1 gets its mode later on.
    auto Connector = [&](const std::string& Name, const char* Status, const char* Modes) {
        Sysfs.WriteFile(Name + "/status", Status);
        Sysfs.WriteFile(Name + "/modes", Modes);
    };
    EXPECT_EQ(DrmPreferredSize(Sysfs.Path()), std::nullopt);
    Sysfs.MakeDir("card0");
    Sysfs.MakeDir("renderD128");
    Connector("card0-DP-1", "disconnected\n", "2560x1440\n");
    EXPECT_EQ(DrmPreferredSize(Sysfs.Path()), std::nullopt);
    Connector("card0-HDMI-A-1", "connected\n", "");
    EXPECT_EQ(DrmPreferredSize(Sysfs.Path()), std::nullopt); // connected, but no mode yet
    // HDMI-A-1 is still connected without a mode here, so the search has to go on to this one.
    Connector("card0-HDMI-A-2", "connected\n", "3840x2160\n1920x1080\n1280x720\n");
    EXPECT_EQ(DrmPreferredSize(Sysfs.Path()), QSize(3840, 2160));
    // An interlaced mode's name ends in "i".
    Connector("card0-HDMI-A-1", "connected\n", "1920x1080i\n");
    // HDMI-A-1 now has a mode and comes before HDMI-A-2, although its mode is the smaller one; the
    // "i" is not taken as part of the height.
    EXPECT_EQ(DrmPreferredSize(Sysfs.Path()), QSize(1920, 1080));
}

// The option must be named "size" exactly, so "mmsize" does not count, and a size of 0x0 is as
// good as none.
TEST(ScreenFill, SizesThatCannotBeLearntAreNone) {
    EXPECT_EQ(PlatformOptionSize("linuxfb:fb=/dev/fb1:size=1920x1080"), QSize(1920, 1080));
    EXPECT_EQ(PlatformOptionSize("linuxfb:size=0x0"), std::nullopt);
    EXPECT_EQ(PlatformOptionSize("linuxfb:fb=/dev/fb1"), std::nullopt);
    EXPECT_EQ(PlatformOptionSize("linuxfb:mmsize=300x200"), std::nullopt);
    TTempDir Dir;
    EXPECT_EQ(FramebufferSize(Dir.Path() + "/fb0"), std::nullopt);
    // This file exists and can be opened, but it is no framebuffer that could be asked for its
    // size.
    EXPECT_EQ(FramebufferSize(Dir.WriteFile("plain", "not a device")), std::nullopt);
    // Relies on no X server running under this number.
    EXPECT_EQ(X11PrimarySize(":999"), std::nullopt);
    // Wayland clients look for the compositor's socket in this directory, so the name below cannot
    // lead to one in the real session.
    const TEnvVar Runtime("XDG_RUNTIME_DIR", Dir.Path());
    EXPECT_EQ(WaylandOutputSize("no-compositor"), std::nullopt);
}

} // namespace
