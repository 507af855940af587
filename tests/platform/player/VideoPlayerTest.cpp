#include "platform/player/VideoPlayer.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A player of its own in a config folder of its own (mpv.conf). Under the tests' offscreen
// platform there is no OpenGL: the sound plays, the picture is not drawn.
class VideoPlayerTest : public testing::Test {
protected:
    void Make(const std::string& MpvConf = "ao=null\n") {
        Config.WriteFile("tunla/mpv.conf", MpvConf);
        Home = std::make_unique<TEnvVar>("XDG_CONFIG_HOME", Config.Path());
        Player = std::make_unique<TVideoPlayer>();
    }
    TTempDir Dir, Config;
    std::unique_ptr<TEnvVar> Home;
    std::unique_ptr<TVideoPlayer> Player;
};

} // namespace

// Its whole length from its start, or from a later point, and then its end, once; its length
// and seconds told meanwhile.
TEST_F(VideoPlayerTest, PlaysAFileToItsEnd) {
    const std::string Video = MakeVideo(Dir.At("clip.mp4"), 2);
    Make();
    QSignalSpy Ended(Player.get(), &TVideoPlayer::Ended);
    QSignalSpy Failed(Player.get(), &TVideoPlayer::Failed);
    Player->Play(Video);
    EXPECT_TRUE(Player->HasFile());
    ASSERT_TRUE(WaitFor([&] { return Player->Duration() > 0; }));
    EXPECT_NEAR(Player->Duration(), 2, 0.2);
    ASSERT_TRUE(WaitFor([&] { return Ended.count() > 0; }));
    EXPECT_FALSE(Player->HasFile());
    EXPECT_FALSE(Player->ShowsPicture());
    EXPECT_EQ(Failed.count(), 0);

    Player->Play(Video, 1.5);
    ASSERT_TRUE(WaitFor([&] { return Player->PositionSeconds() >= 1; }, 1500));
    ASSERT_TRUE(WaitFor([&] { return Ended.count() == 2; }, 1500));
}

// A file that is no video is a failure, not an end; a file stopped or replaced ends untold.
TEST_F(VideoPlayerTest, TellsOfAFailureAndNothingOfAFileStopped) {
    const std::string Video = MakeVideo(Dir.At("clip.mkv"), 3);
    const std::string Broken = Dir.WriteFile("broken.mp4", "not a video at all");
    Make();
    QSignalSpy Ended(Player.get(), &TVideoPlayer::Ended);
    QSignalSpy Failed(Player.get(), &TVideoPlayer::Failed);
    Player->Play(Broken);
    ASSERT_TRUE(WaitFor([&] { return Failed.count() > 0; }));
    EXPECT_EQ(Failed.at(0).at(0).value<std::string>(), Broken);
    EXPECT_FALSE(Player->HasFile());

    Player->Play(Video);
    ASSERT_TRUE(WaitFor([&] { return Player->PositionSeconds() >= 0; }));
    Player->SetPaused(true);
    EXPECT_TRUE(Player->Paused());
    Player->SeekBy(1);
    QSignalSpy Seeked(Player.get(), &TVideoPlayer::Seeked);
    ASSERT_TRUE(WaitFor([&] { return Seeked.count() > 0; }));
    EXPECT_NEAR(Seeked.at(0).at(0).toDouble(), 1, 0.3);
    Player->Stop();
    EXPECT_FALSE(Player->HasFile());
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(Ended.count(), 0);
    EXPECT_EQ(Failed.count(), 1);
}

// The music player's refusal holds for the video's own mpv.conf reading: a line that would have
// mpv open another file is said and skipped, a sound option is taken.
TEST_F(VideoPlayerTest, MpvConfLinesThatOpenFilesAreRefused) {
    const std::string Video = MakeVideo(Dir.At("clip.mp4"), 1);
    testing::internal::CaptureStderr();
    Make("ao=null\nvolume=40\nscripts=" + Dir.At("evil.lua") + "\naudio-file=/etc/passwd\n");
    Player->Play(Video);
    const std::string Warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(Warnings.find("option 'scripts' is not one Tunla lets this file set"),
              std::string::npos)
        << Warnings;
    EXPECT_NE(Warnings.find("option 'audio-file' is not one Tunla lets this file set"),
              std::string::npos)
        << Warnings;
    EXPECT_EQ(Player->Volume(), 40);
    Player->SetVolume(55);
    ASSERT_TRUE(WaitFor([&] { return Player->Volume() == 55; }));
}
