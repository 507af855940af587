#include "tunlaPlayVideo.h"

#include "TestSupport.h"
#include "platform/system/StateFile.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"
#include "tunlaVideoFolders.h"
#include "tunlaVideoList.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

TPlayback& Playback() {
    return *frmTunlaMainForm->GetPlayback();
}

// VIDEOS reached as a person reaches it, on a videos folder of the test's own; the state kept
// across a restart in a folder of its own too. The videos are small, of a few frames a second.
class PlayVideoTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Made = new TTempDir;
        Long = new std::string(MakeVideo(Made->At("long.mp4"), 14));
        Short = new std::string(MakeVideo(Made->At("short.mkv"), 1.5, 0xFFC04020));
    }
    static void TearDownTestSuite() {
        delete Long;
        delete Short;
        delete Made;
    }
    // Copy: the file made once, under a name of the test's own.
    std::string Put(const std::string& Made, const std::string& Relative) {
        Videos.MakeDir(Relative.substr(0, Relative.rfind('/')));
        QFile::copy(QString::fromStdString(Made), QString::fromStdString(Videos.At(Relative)));
        return Videos.At(Relative);
    }
    void Start(const std::string& Values = {}) {
        Screens.reset();
        Screens = std::make_unique<TScreens>(SettingsFor(Music.Path()) + "\"VideosRoot\"=\"" +
                                                 Videos.Path() + "\"\n" + Values,
                                             "ao=null\n", State.Path());
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmVideoFolders));
    }
    // Enter on the folder list's first line, then on the video list's line Row.
    void PlayLine(int Row) {
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmVideoList));
        for (int I = 0; I < Row; ++I)
            Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmPlayVideo));
    }
    static TVideoPlayer* Video() { return frmPlayVideo->GetVideo(); }
    static bool PlaysFrom(int Seconds) {
        return Video()->HasFile() && Video()->PositionSeconds() >= Seconds;
    }
    void Back(QWidget* To) {
        Press(Qt::Key_Escape);
        ASSERT_TRUE(WaitActive(To));
    }

    static TTempDir* Made;
    static std::string *Long, *Short;
    TTempDir Music, Videos, State;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> Screens;
};

TTempDir* PlayVideoTest::Made = nullptr;
std::string* PlayVideoTest::Long = nullptr;
std::string* PlayVideoTest::Short = nullptr;

} // namespace

// A video on the whole display; Back stops it and goes back to its list, and the next time, even
// after a restart, it goes on from where it was left, unless that was within 10 s of its end.
TEST_F(PlayVideoTest, ALeftVideoGoesOnFromWhereItWasLeftUnlessNearItsEnd) {
    const std::string Film = Put(*Long, "Films/Holiday.mp4");
    Start();
    EXPECT_EQ(frmVideoFolders->GetList()->Lines(), QStringList({"Films"}));
    PlayLine(0);
    EXPECT_EQ(frmPlayVideo->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(frmVideoList->GetFolderName()->text(), "Films");
    ASSERT_TRUE(WaitFor([] { return PlaysFrom(1); }));
    EXPECT_EQ(frmPlayVideo->GetNowPlayingBar()->Text(), QStringLiteral("Holiday  0:01 / 0:14"));
    Back(frmVideoList);
    EXPECT_FALSE(Video()->HasFile());
    const double Left = Playback().VideoStart(Film);
    EXPECT_GE(Left, 1);
    EXPECT_LT(Left, 3);
    // Kept on disk at once, beside what the music keeps.
    ASSERT_TRUE(WaitFor([&] {
        const std::optional<std::string> Kept = ReadStateFile(State.At("tunla/state"), 1 << 16);
        return Kept && Kept->find("\nvideo: ") != std::string::npos;
    }));

    Start();
    EXPECT_EQ(Playback().VideoStart(Film), Left);
    PlayLine(0);
    ASSERT_TRUE(WaitFor([] { return Video()->PositionSeconds() >= 0; }));
    EXPECT_GE(Video()->PositionSeconds(), static_cast<int>(Left));
    // Right goes 10 s on: within 10 s of the end, so it starts from its beginning next time.
    Press(Qt::Key_Right);
    ASSERT_TRUE(WaitFor([] { return PlaysFrom(10); }));
    Back(frmVideoList);
    EXPECT_EQ(Playback().VideoStart(Film), 0);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Its end goes back to the list, as does a video that cannot be played, which its line then
// marks as a song's is marked.
TEST_F(PlayVideoTest, TheEndOrAFailureGoesBackToTheList) {
    Put(*Short, "Clips/1 short.mkv");
    Videos.WriteFile("Clips/2 broken.mp4", "not a video");
    Start();
    PlayLine(0);
    ASSERT_TRUE(WaitActive(frmVideoList, 10000));
    EXPECT_EQ(frmVideoList->GetList()->ItemIndex(), 0);
    EXPECT_EQ(Playback().VideoStart(Videos.At("Clips/1 short.mkv")), 0);
    EXPECT_EQ(frmVideoList->GetList()->LineMark(0), TLineMark::None);

    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_TRUE(
        WaitFor([] { return frmVideoList->GetList()->LineMark(1) == TLineMark::Unplayable; }));
    ASSERT_TRUE(WaitActive(frmVideoList));
    EXPECT_EQ(frmVideoList->GetPlayNote()->Note(),
              QStringLiteral("Cannot play \u201c2 broken\u201d"));
    EXPECT_TRUE(Errors.Texts.empty());
}

// While a video is current the play keys and the desktop's controls are its own: an album that
// played has stopped, Play/Pause and Enter pause the video (its time then showing till it plays
// on), the volume keys set its volume and show it over the picture, and the desktop sees the
// video's name as the title.
TEST_F(PlayVideoTest, ThePlayKeysAndTheDesktopActOnTheVideo) {
    Put(*Long, "Films/Holiday.mp4");
    const std::string Song = MakeSong(Music.MakeDir("Artist/Album") + "/Song.mp3", 30);
    Start();
    frmPlayAlbum->Show();
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    frmPlayAlbum->SetAlbum(frmTunlaMainForm->FLibrary->GetItem(0)->GetItem(0));
    ASSERT_TRUE(WaitFor([] { return frmTunlaMainForm->GetPlayer()->Sounding(); }));
    Back(frmVideoFolders);
    PlayLine(0);
    EXPECT_FALSE(frmTunlaMainForm->GetPlayer()->HasFile());
    ASSERT_TRUE(WaitFor([] { return PlaysFrom(0); }));

    TMprisState Seen = Playback().MprisState();
    EXPECT_EQ(Seen.Title, "Holiday");
    EXPECT_EQ(Seen.Status, TMprisState::Playing);
    EXPECT_FALSE(Seen.CanGoNext);
    EXPECT_TRUE(Seen.CanSeek);

    // Its name and time show as it starts, for a moment only, then while it is paused.
    EXPECT_TRUE(frmPlayVideo->GetNowPlayingBar()->isVisible());
    ASSERT_TRUE(WaitFor([] { return !frmPlayVideo->GetNowPlayingBar()->isVisible(); },
                        TfrmPlayVideo::TimeShownMs + 2500));
    PressKey(Qt::Key_MediaPlay);
    EXPECT_TRUE(Video()->Paused());
    EXPECT_FALSE(frmTunlaMainForm->GetPlayer()->HasFile());
    EXPECT_EQ(Playback().MprisState().Status, TMprisState::Paused);
    EXPECT_TRUE(frmPlayVideo->GetNowPlayingBar()->isVisible());
    Press(Qt::Key_Return);
    EXPECT_FALSE(Video()->Paused());

    const int Volume = Video()->Volume();
    PressKey(Qt::Key_VolumeDown);
    EXPECT_EQ(Video()->Volume(), Volume - 5);
    EXPECT_TRUE(frmPlayVideo->GetVolumeOsd()->isVisible());
    EXPECT_EQ(frmPlayVideo->GetVolumeOsd()->Text(), QStringLiteral("Volume %1").arg(Volume - 5));

    PressKey(Qt::Key_MediaStop);
    ASSERT_TRUE(WaitActive(frmVideoList));
    EXPECT_FALSE(Video()->HasFile());
    EXPECT_NE(Playback().MprisState().Title, "Holiday");
}

// Watching is no idleness: the screen saver waits while a video plays, and comes once it is
// paused.
TEST_F(PlayVideoTest, TheScreenSaverWaitsWhileAVideoPlays) {
    Put(*Long, "Films/Holiday.mp4");
    Start("\"ScreenSaverSeconds\"=dword:00000001\n");
    PlayLine(0);
    TScreenSaver* Saver = frmTunlaMainForm->GetScreenSaver();
    ASSERT_TRUE(WaitFor([] { return PlaysFrom(2); }));
    EXPECT_FALSE(Saver->Active());
    Press(Qt::Key_Return);
    ASSERT_TRUE(Video()->Paused());
    EXPECT_TRUE(WaitFor([&] { return Saver->Active(); }, 3000));
}
