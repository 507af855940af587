/*
 * Drives the screen saver through the whole application, built by TScreens on settings made for
 * the test. The settings test builds one application for each of its cases, while the fixture's
 * tests share one music folder and get a fresh application each. The fixture sets a timeout of one
 * second, which only the first of its tests waits for. The others raise it to 300 and call Start()
 * themselves, so that the saver comes at a known point and not in the middle of their key presses.
 */
#include "tunlaScreenSaver.h"

#include "TestSupport.h"
#include "platform/toolkit/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string Section = "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n";

// Asked of the main form at each call and not kept in a variable, as the application is built anew
// for each test and each settings case.
TScreenSaver* Saver() {
    return frmTunlaMainForm->GetScreenSaver();
}

TEST(ScreenSaverSettings, SecondsComeFromTheSettingsAndAWrongTypeIsAWarningAndTheDefault) {
    // No file and a file without the value both give the default of 300. The dword is hexadecimal,
    // so 0000003c is 60, and a 0 is kept as 0 and not replaced by the default.
    const struct {
        std::optional<std::string> Settings;
        int Seconds;
        std::string Warning; // empty: none
    } Cases[] = {
        {std::nullopt, 300, ""},
        {Section, 300, ""},
        {Section + "\"ScreenSaverSeconds\"=dword:0000003c\n", 60, ""},
        {Section + "\"ScreenSaverSeconds\"=dword:00000000\n", 0, ""},
        {Section + "\"ScreenSaverSeconds\"=\"60\"\n", 300,
         "\"ScreenSaverSeconds\" is not a dword, 300 is used"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Settings.value_or("(no file)"));
        TErrorRecorder Errors;
        // Capturing has to begin before TScreens is built, since the settings are read and the
        // warning is written during its construction.
        testing::internal::CaptureStderr();
        TScreens Screens(Case.Settings);
        const std::string Output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Saver()->Timeout(), Case.Seconds);
        EXPECT_FALSE(Saver()->Active());
        EXPECT_TRUE(Errors.Texts.empty());
        // Only the value's name is looked for, so other output on stderr does not fail a case that
        // expects no warning.
        if (Case.Warning.empty())
            EXPECT_EQ(Output.find("ScreenSaverSeconds"), std::string::npos) << Output;
        else {
            EXPECT_NE(Output.find(Case.Warning), std::string::npos) << Output;
            EXPECT_NE(Output.find("tunla.reg"), std::string::npos) << Output;
        }
    }
}

// An album of two long songs with a white cover, the brightest a cover can be.
class ScreenSaver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Music = std::make_unique<TTempDir>();
        Music->MakeDir("Artist/Album");
        MakeSong(Music->At("Artist/Album/01 First.mp3"), 30);
        MakeSong(Music->At("Artist/Album/02 Second.mp3"), 30);
        WriteJpeg(Music->At("Artist/Album/Folder.jpg"), 500, 500, qRgb(255, 255, 255));
        Music->MakeDir("Other Artist");
    }
    static void TearDownTestSuite() { Music.reset(); }
    void SetUp() override {
        Screens = std::make_unique<TScreens>(std::optional<std::string>(
            SettingsFor(Music->Path()) + "\"ScreenSaverSeconds\"=dword:00000001\n"));
    }
    void TearDown() override { Screens.reset(); }
    static bool Plays() {
        return WaitFor([] { return frmTunlaMainForm->GetPlayback()->NowPlaying().Sounding; },
                       10000);
    }
    // The first song of the album playing, on the album's screen.
    static bool PlayTheAlbum() {
        // False when the album is not reached, so that the caller's ASSERT_TRUE ends the test
        // there. On success Enter starts the album, and Plays() waits up to ten seconds for it to
        // sound.
        if (!WalkToTheFirstAlbum())
            return false;
        Press(Qt::Key_Return);
        return Plays();
    }

    static std::unique_ptr<TTempDir> Music;
    std::unique_ptr<TScreens> Screens;
};

std::unique_ptr<TTempDir> ScreenSaver::Music;

TEST_F(ScreenSaver, ComesAfterTheSecondsWithoutAKeyOverTheWholeDisplayAndAKeyPutsItOff) {
    ASSERT_TRUE(WaitFor([] { return Saver()->Active(); }));
    // The virtual geometry spans all the screens that form one desktop with the primary one, not
    // the primary screen alone.
    EXPECT_EQ(Saver()->geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
    PressKey(Qt::Key_Down);
    EXPECT_FALSE(Saver()->Active());
    // Coming a second time shows that the key only ended this showing and that the seconds are
    // counted again after it.
    ASSERT_TRUE(WaitFor([] { return Saver()->Active(); }));
}

// What a key could change on a screen: which screens show, where the focus is, which row.
struct TScreenState {
    std::vector<TForm*> Stack;
    QWidget* Focus;
    int Row;
    bool Playing;
    bool Ended;
    bool operator==(const TScreenState&) const = default;
};

TScreenState StateNow() {
    QWidget* Focus = QApplication::focusWidget();
    // The cast gives null when nothing has the focus or the focus is not on an item view; the row
    // is then -1, which still compares equal before and after.
    const auto* List = qobject_cast<QAbstractItemView*>(Focus);
    return {TForm::ShowingStack(), Focus, List ? List->currentIndex().row() : -1,
            frmTunlaMainForm->GetPlayback()->NowPlaying().Active, Application->Terminated()};
}

TEST_F(ScreenSaver, TheFirstArrowEnterOrEscapeOnlyWakesOnEveryScreen) {
    frmTunlaMainForm->GetScreenSaver()->SetTimeout(300);
    // The order matters: each step presses Enter on the screen where the step before ended. This
    // works only while the keys tried in between change nothing. The local name hides the
    // fixture's Screens.
    const std::vector<std::pair<const char*, std::function<bool()>>> Screens = {
        {"main menu", [] { return true; }},
        {"artists",
         [] {
             Press(Qt::Key_Return);
             return WaitActive(frmArtistList);
         }},
        {"albums",
         [] {
             Press(Qt::Key_Return);
             return WaitActive(frmAlbumList);
         }},
        {"songs",
         [] {
             Press(Qt::Key_Return);
             return WaitActive(frmPlayAlbum);
         }},
    };
    for (const auto& [Name, Reach] : Screens) {
        SCOPED_TRACE(Name);
        ASSERT_TRUE(Reach());
        for (int Key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Return,
                        Qt::Key_Escape}) {
            SCOPED_TRACE(Key);
            Saver()->Start();
            // Events still waiting are handled before the state is taken, so that a late change of
            // focus is not blamed on the key. The same call after the key lets its delayed effects
            // show before the comparison.
            QApplication::processEvents();
            ASSERT_TRUE(Saver()->Active());
            const TScreenState Before = StateNow();
            PressKey(Key);
            EXPECT_FALSE(Saver()->Active());
            QApplication::processEvents();
            EXPECT_TRUE(StateNow() == Before);
        }
    }
    // Awake, the same key does what it always does.
    PressKey(Qt::Key_Escape);
    EXPECT_TRUE(WaitActive(frmAlbumList));
}

TEST_F(ScreenSaver, PlayAndVolumeKeysActAndWake) {
    ASSERT_TRUE(PlayTheAlbum());
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    Saver()->SetTimeout(300);
    Saver()->Start();
    PressKey(Qt::Key_MediaPlay);
    EXPECT_FALSE(Saver()->Active());
    EXPECT_TRUE(Player->Paused());
    const int Volume = Player->Volume();
    Saver()->Start();
    PressKey(Qt::Key_VolumeDown);
    EXPECT_FALSE(Saver()->Active());
    EXPECT_EQ(Player->Volume(), Volume - 5);
}

TEST_F(ScreenSaver, NeitherTheMouseNorTheDesktopsCallsWakeIt) {
    ASSERT_TRUE(PlayTheAlbum());
    Saver()->SetTimeout(300);
    Saver()->Start();
    QTest::mouseMove(Saver(), QPoint(10, 10));
    QTest::mouseClick(Saver(), Qt::LeftButton, {}, QPoint(20, 20));
    // A click on the screen beneath the saver, besides those on the saver itself.
    QTest::mouseClick(frmPlayAlbum, Qt::LeftButton, {}, QPoint(20, 20));
    frmTunlaMainForm->GetPlayback()->MprisPlayPause();
    EXPECT_TRUE(frmTunlaMainForm->GetPlayer()->Paused());
    frmTunlaMainForm->GetPlayback()->MprisPlay();
    frmTunlaMainForm->GetPlayback()->MprisNext();
    QApplication::processEvents();
    EXPECT_TRUE(Saver()->Active());
}

double MeanBrightness(const QImage& Image) {
    double Sum = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Sum += qGray(Image.pixel(X, Y));
    return Sum / (Image.width() * Image.height());
}

// The lit pixels' bounding rectangle; empty for an all-black picture.
QRect LitArea(const QImage& Image) {
    // A default QRect is null, and uniting it with another gives that other one, so the first lit
    // pixel sets the rectangle. Lit pixels at (3, 5) and (10, 7) give one at (3, 5), 8 wide and 3
    // high.
    QRect Lit;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (qGray(Image.pixel(X, Y)) > 0)
                Lit |= QRect(X, Y, 1, 1);
    return Lit;
}

TEST_F(ScreenSaver, IsDarkShowsTheSongAndMovesWhereNothingOfItWasLit) {
    Saver()->SetTimeout(300);
    Saver()->Start();
    const QImage Black = Saver()->grab().toImage();
    EXPECT_TRUE(LitArea(Black).isEmpty()) << "only black while nothing plays";
    // The saver must be off before the walk to the album, or the first key would only wake it and
    // the walk would end a step short.
    Saver()->Wake();

    ASSERT_TRUE(PlayTheAlbum());
    Saver()->Start();
    QRect Before;
    for (int Move = 0; Move < 12; ++Move) {
        SCOPED_TRACE(Move);
        const QImage Shot = Saver()->grab().toImage();
        // Equal sizes mean that a picture's pixel is a widget's unit, which the comparisons of Lit
        // with the saver's own rectangles rely on.
        EXPECT_EQ(Shot.size(), Saver()->size());
        // The limit is a tenth of full white, 25.5, averaged over the whole display.
        EXPECT_LE(MeanBrightness(Shot), 255 / 10.0);
        const QRect Lit = LitArea(Shot);
        // The cover and the line are drawn, at the place the saver names.
        EXPECT_GE(Lit.height(), Saver()->height() / 6);
        EXPECT_TRUE(Saver()->ContentRect().contains(Lit)) << Lit.x() << "," << Lit.y();
        // Before is null in the first round, and a null rectangle intersects nothing. From then on
        // each place is compared with the one just before it, not with all earlier ones.
        EXPECT_FALSE(Lit.intersects(Before));
        Before = Lit;
        Saver()->MoveOn();
    }
}

} // namespace
