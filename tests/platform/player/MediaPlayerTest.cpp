#include "platform/player/MediaPlayer.h"

#include "TestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/player/PlayerOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using TChanges = std::vector<std::pair<int, int>>;
const TChanges StartAndEnd = {{0, 2}, {2, 0}};

// Lets late events arrive; a report that should not come would come within this time.
void Settle(int Ms = 1200) {
    WaitFor([] { return false; }, Ms);
}

class TCurrentDir {
public:
    explicit TCurrentDir(const std::string& Path) : FOld(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(Path));
    }
    ~TCurrentDir() { QDir::setCurrent(FOld); }

private:
    QString FOld;
};

// The songs are made once: ffmpeg is the slow part.
class TSongs {
public:
    TSongs() {
        Short = MakeSong(FDir.At("short.mp3"), 0.3);
        Mp3 = MakeSong(FDir.At("song.mp3"), 0.6);
        Wma = MakeSong(FDir.At("song.wma"), 0.6);
        Long = MakeSong(FDir.At("long.mp3"), 5.0); // still playing when replaced
        QFile File(QString::fromStdString(Short));
        File.open(QIODevice::ReadOnly);
        ShortBytes = File.readAll().toStdString();
    }
    std::string Short, Mp3, Wma, Long;
    std::string ShortBytes;

private:
    TTempDir FDir;
};

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Songs = new TSongs; }
    static void TearDownTestSuite() {
        delete Songs;
        Songs = nullptr;
    }

    // No test touches a sound device: Tunla's own mpv.conf forces the null output.
    MediaPlayerTest() { WriteConfig("ao=null\n"); }
    void WriteConfig(const std::string& Text) { FConfig.WriteFile("tunla/mpv.conf", Text); }

    TMediaPlayer& NewPlayer(QWidget* Parent = nullptr) {
        Player = std::make_unique<TMediaPlayer>(Parent);
        Player->OnPlayStateChange = TEvent<int, int>(this, &MediaPlayerTest::StateChanged);
        Player->OnPlayError = TEvent<const std::string&>(this, &MediaPlayerTest::Failed);
        return *Player;
    }

    void Failed(QObject* Sender, const std::string& FileName) {
        EXPECT_EQ(Sender, Player.get());
        EXPECT_EQ(Player->PlayState(), TMediaPlayer::psStopped);
        Failures.push_back(FileName);
        if (AfterFailure)
            AfterFailure(FileName);
    }

    void StateChanged(QObject* Sender, int OldState, int NewState) {
        EXPECT_EQ(Sender, Player.get());
        Changes.emplace_back(OldState, NewState);
        if (AfterChange)
            AfterChange(OldState, NewState);
    }

    bool WaitForChanges(size_t Count, int TimeoutMs = 5000) {
        return WaitFor([&] { return Changes.size() >= Count; }, TimeoutMs);
    }

    // Plays one file to its end and gives the reports it made.
    TChanges PlayToEnd(const std::string& FileName) {
        Player->SetFileName(FileName);
        WaitForChanges(2);
        Settle(300);
        return Changes;
    }

    static TSongs* Songs;
    TTempDir FConfig;
    TEnvVar FConfigHome{"XDG_CONFIG_HOME", FConfig.Path()};
    TEnvVar FConfigDirs{"XDG_CONFIG_DIRS", FConfig.At("none")};
    TErrorRecorder Errors;
    std::unique_ptr<TMediaPlayer> Player;
    TChanges Changes;
    std::vector<std::string> Failures;
    std::function<void(int, int)> AfterChange;
    std::function<void(const std::string&)> AfterFailure;
};

TSongs* MediaPlayerTest::Songs = nullptr;

TEST_F(MediaPlayerTest, ReportsStartAndEndOfEachFormat) {
    for (const std::string& Song : {Songs->Mp3, Songs->Wma}) {
        SCOPED_TRACE(Song);
        NewPlayer();
        EXPECT_EQ(Player->PlayState(), TMediaPlayer::psStopped);
        EXPECT_EQ(PlayToEnd(Song), StartAndEnd);
        EXPECT_EQ(Player->PlayState(), TMediaPlayer::psStopped);
        Changes.clear();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(MediaPlayerTest, ReplacingWhilePlayingReportsOnlyTheNewFilesEnd) {
    NewPlayer().SetFileName(Songs->Long);
    ASSERT_TRUE(WaitForChanges(1));
    Player->SetFileName(Songs->Short);
    EXPECT_EQ(Player->PlayState(), TMediaPlayer::psPlaying);
    WaitForChanges(2);
    Settle();
    EXPECT_EQ(Changes, StartAndEnd);
}

// A file sounds once its own sound is at the output: not while it opens after the file it
// replaced, nor at once when it begins from the queue, while the one before it plays out.
TEST_F(MediaPlayerTest, SoundingBelongsToTheCurrentFile) {
    NewPlayer().SetFileName(Songs->Long);
    EXPECT_FALSE(Player->Sounding());
    ASSERT_TRUE(WaitFor([&] { return Player->Sounding(); }));
    Player->SetFileName(Songs->Long);
    EXPECT_FALSE(Player->Sounding());
    ASSERT_TRUE(WaitFor([&] { return Player->Sounding(); }));
    Player->SetFileName(Songs->Short);
    EXPECT_FALSE(Player->Sounding());
    Player->SetNextFileName(Songs->Mp3);
    AfterChange = [&](int, int NewState) {
        if (NewState != TMediaPlayer::psStopped || Changes.size() != 2)
            return;
        EXPECT_FALSE(Player->Sounding());
        Player->SetFileName(Songs->Mp3);
        EXPECT_FALSE(Player->Sounding());
    };
    ASSERT_TRUE(WaitForChanges(3, 8000));
    EXPECT_TRUE(WaitFor([&] { return Player->Sounding(); }));
    EXPECT_EQ(Player->FileName(), Songs->Mp3);
    ASSERT_TRUE(WaitForChanges(4, 8000));
    EXPECT_EQ(Player->LoadCount(), 3u);
    EXPECT_FALSE(Player->Sounding());
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(MediaPlayerTest, StaleEventsOfAnEarlierFileAreIgnored) {
    const TTempDir Dir;
    const struct {
        std::string Second;
        TChanges Expected;
    } Cases[] = {{Songs->Mp3, StartAndEnd}, {Dir.WriteFile("empty.mp3"), {}}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Second);
        NewPlayer().SetFileName(Songs->Short);
        // Events queue up unread meanwhile: the first file's start and end are read only after
        // the second file has been given.
        QThread::msleep(1000);
        Player->SetFileName(Case.Second);
        WaitForChanges(2, 3000);
        Settle();
        EXPECT_EQ(Changes, Case.Expected);
        Changes.clear();
    }
}

TEST_F(MediaPlayerTest, SongAfterSongFromTheEndReport) {
    NewPlayer();
    AfterChange = [this](int, int NewState) {
        if (NewState == TMediaPlayer::psStopped && Changes.size() == 2)
            Player->SetFileName(Songs->Wma);
    };
    Player->SetFileName(Songs->Short);
    WaitForChanges(4);
    Settle(300);
    EXPECT_EQ(Changes, (TChanges{{0, 2}, {2, 0}, {0, 2}, {2, 0}}));
}

// The file that follows waits in mpv's playlist; at the end report the target decides: asking
// for that file keeps it playing without loading it again, asking for another replaces it,
// asking for none stops it. Either way each file is reported once started and once ended.
TEST_F(MediaPlayerTest, QueuedFileFollowsOnlyWhenTheEndReportAsksForIt) {
    const std::string Next = Songs->Mp3, Other = Songs->Wma;
    const struct {
        const char* Title;
        std::string Queued;   // given after the first file
        bool EmptiedAgain;    // the queue emptied before the end
        std::string AskedFor; // at the first end report; empty: nothing
        TChanges Expected;
        std::uint64_t Loads;
        std::string PlaysLast;
    } Cases[] = {
        {"adopted", Next, false, Next, {{0, 2}, {2, 0}, {0, 2}, {2, 0}}, 1, Next},
        {"another file replaces it",
         Next,
         false,
         Other,
         {{0, 2}, {2, 0}, {0, 2}, {2, 0}},
         2,
         Other},
        {"nothing asked for stops it", Next, false, "", StartAndEnd, 1, Songs->Short},
        {"emptied queue", Next, true, "", StartAndEnd, 1, Songs->Short},
        {"nothing queued", "", false, Next, {{0, 2}, {2, 0}, {0, 2}, {2, 0}}, 2, Next},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        NewPlayer();
        AfterChange = [&](int, int NewState) {
            if (NewState == TMediaPlayer::psStopped && Changes.size() == 2 &&
                !Case.AskedFor.empty())
                Player->SetFileName(Case.AskedFor);
        };
        Player->SetFileName(Songs->Short);
        Player->SetNextFileName(Case.Queued);
        EXPECT_EQ(Player->NextFileName(), Case.Queued);
        if (Case.EmptiedAgain)
            Player->SetNextFileName("");
        WaitForChanges(Case.Expected.size(), 8000);
        Settle();
        EXPECT_EQ(Changes, Case.Expected);
        EXPECT_EQ(Player->LoadCount(), Case.Loads);
        EXPECT_EQ(Player->FileName(), Case.PlaysLast);
        EXPECT_EQ(Player->PlayState(), TMediaPlayer::psStopped);
        EXPECT_FALSE(Player->HasFile());
        // Whatever waited is gone once the player is idle again (the stop may still be on its
        // way on a busy machine).
        EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("idle-active") == "yes"; }));
        AfterChange = nullptr;
        Changes.clear();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// The files of mpv's playlist after the one playing: what would follow it.
std::vector<std::string> Behind(const TMediaPlayer& Player) {
    std::vector<std::string> Files;
    const int Count = std::atoi(Player.MpvProperty("playlist-count").c_str());
    const int Playing = std::atoi(Player.MpvProperty("playlist-pos").c_str());
    for (int I = Playing + 1; I < Count; ++I)
        Files.push_back(
            Player.MpvProperty(("playlist/" + std::to_string(I) + "/filename").c_str()));
    return Files;
}

// However fast the file to follow changes, mpv's playlist ends up holding exactly the last one
// asked for, even where a replace went out while a queue change was on its way; and that file
// is the one the end of the song plays, taken from the queue without loading it again.
TEST_F(MediaPlayerTest, QueueEndsAtTheFileAskedForLast) {
    const TTempDir Dir;
    const std::string First = MakeSong(Dir.At("first.mp3"), 1.5);
    const std::string A = Songs->Mp3, B = Songs->Wma, C = Songs->Short;
    const struct {
        const char* Title;
        std::vector<std::string> Asked; // in a row, while the first file plays
        bool ReplaceMidway;             // the first file given again after the first ask
        std::vector<std::string> AskedAfter;
    } Cases[] = {
        {"in a row", {A, B, "", C, A, "", B, C}, false, {}},
        {"emptied at last", {A, B, C, ""}, false, {}},
        {"replaced while an append is on its way", {A}, true, {}},
        {"replaced, then asked again", {A, B}, true, {C}},
        {"replaced, then asked for the same", {A}, true, {A}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        NewPlayer().SetFileName(Songs->Long);
        ASSERT_TRUE(WaitForChanges(1));
        std::string Last;
        for (const std::string& Next : Case.Asked) {
            Player->SetNextFileName(Next);
            EXPECT_EQ(Player->NextFileName(), Next);
            Last = Next;
        }
        if (Case.ReplaceMidway) {
            Player->SetFileName(First);
            EXPECT_EQ(Player->NextFileName(), "");
            Last.clear();
        } else {
            Player->SetFileName(First);
            for (const std::string& Next : Case.Asked)
                Player->SetNextFileName(Next);
        }
        for (const std::string& Next : Case.AskedAfter) {
            Player->SetNextFileName(Next);
            Last = Next;
        }
        const std::vector<std::string> Expected =
            Last.empty() ? std::vector<std::string>{} : std::vector<std::string>{Last};
        EXPECT_TRUE(WaitFor([&] { return Behind(*Player) == Expected; }));
        Settle(300);
        EXPECT_EQ(Behind(*Player), Expected);
        EXPECT_EQ(Player->NextFileName(), Last);

        // The end report asks for what was asked to follow, as the album screen does.
        const std::uint64_t Loads = Player->LoadCount();
        AfterChange = [&](int, int NewState) {
            if (NewState == TMediaPlayer::psStopped && Changes.size() == 2 && !Last.empty())
                Player->SetFileName(Last);
        };
        ASSERT_TRUE(WaitForChanges(Last.empty() ? 2 : 3, 8000));
        EXPECT_EQ(Player->LoadCount(), Loads);
        if (!Last.empty()) {
            EXPECT_EQ(Player->FileName(), Last);
            EXPECT_EQ(Player->MpvProperty("path"), Last);
        }
        WaitForChanges(Last.empty() ? 2 : 4, 8000);
        Settle(300);
        EXPECT_EQ(Changes.size(), Last.empty() ? 2u : 4u);
        EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("idle-active") == "yes"; }));
        AfterChange = nullptr;
        Changes.clear();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// A song resumed where it was: it begins at the time asked for (an unknown or negative time
// from its start), paused when asked, and runs on from there once resumed.
TEST_F(MediaPlayerTest, StartsAtThePositionAskedFor) {
    const struct {
        double Start;
        bool Paused;
        double Expected;
    } Cases[] = {
        {2.5, false, 2.5},
        {3, true, 3},
        {0, true, 0},
        {-1, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Start << (Case.Paused ? " paused" : ""));
        NewPlayer().SetFileName(Songs->Long, Case.Start, Case.Paused);
        EXPECT_EQ(Player->Paused(), Case.Paused);
        ASSERT_TRUE(WaitForChanges(1));
        ASSERT_TRUE(WaitFor([&] { return Player->PositionSeconds() >= 0; }));
        // An MP3 is seeked by its bit rate: within a frame or so of the time.
        const double Begun = Player->Position();
        EXPECT_GE(Begun, Case.Expected - 0.1);
        EXPECT_LT(Begun, Case.Expected + (Case.Paused ? 0.1 : 1.0));
        EXPECT_EQ(Player->MpvProperty("pause"), Case.Paused ? "yes" : "no");
        if (Case.Paused) {
            Settle(300);
            EXPECT_NEAR(Player->Position(), Begun, 0.05);
            EXPECT_NEAR(Player->EstimatedPosition(), Begun, 0.05);
            Player->SetPaused(false);
            EXPECT_TRUE(WaitFor([&] { return Player->Position() > Begun + 0.3; }));
        }
        Changes.clear();
    }
    // A file given after a paused start plays, and from its start.
    Player->SetFileName(Songs->Long);
    ASSERT_TRUE(WaitFor([&] { return Player->PositionSeconds() >= 0; }));
    EXPECT_FALSE(Player->Paused());
    EXPECT_LT(Player->Position(), 1.0);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Whether this process holds File open.
bool IsOpen(const std::string& File) {
    const QString Target = QFileInfo(QString::fromStdString(File)).canonicalFilePath();
    const QDir Fds(QStringLiteral("/proc/self/fd"));
    for (const QString& Fd : Fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(Fds.filePath(Fd)).symLinkTarget() == Target)
            return true;
    return false;
}

// A file no longer queued is closed at once, not held until another file opens: a stick could
// not be unmounted meanwhile. It is dropped in the last second of the song playing, once the
// player has read that song to its end and could have read ahead to the next.
TEST_F(MediaPlayerTest, FileNoLongerQueuedIsClosed) {
    const TTempDir Dir;
    const std::string Playing = MakeSong(Dir.At("playing.mp3"), 3.0);
    const std::string Next = Songs->Mp3;
    for (const bool ByStop : {false, true}) {
        SCOPED_TRACE(ByStop ? "stopped" : "queue emptied");
        NewPlayer().SetFileName(Playing);
        Player->SetNextFileName(Next);
        // mpv would read ahead to the next file once it has read the playing one to its end.
        const auto ReadToTheEnd = [&] {
            return Player->MpvProperty("demuxer-cache-state").find("\"eof\":true") !=
                   std::string::npos;
        };
        ASSERT_TRUE(WaitFor([&] { return IsOpen(Next) || ReadToTheEnd(); }, 10000));
        if (ByStop)
            Player->Stop();
        else
            Player->SetNextFileName("");
        EXPECT_TRUE(WaitFor([&] { return !IsOpen(Next); }, 3000));
        if (!ByStop) {
            ASSERT_TRUE(WaitForChanges(2, 8000));
        }
        EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("idle-active") == "yes"; }));
        // mpv's demuxer closes the file on a thread of its own, a moment after it goes idle.
        EXPECT_TRUE(WaitFor([&] { return !IsOpen(Playing); }));
        EXPECT_FALSE(IsOpen(Next));
        Changes.clear();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// A length or time the player reports that no int of seconds holds is unknown, never cast.
TEST(MediaPlayerSeconds, BeyondWhatTheProgramHoldsIsUnknown) {
    constexpr double IntMax = std::numeric_limits<int>::max();
    const std::pair<double, double> Cases[] = {
        {0, 0},
        {215.5, 215.5},
        {IntMax, IntMax},
        {IntMax + 1, 0},
        {9223372036854775807.0 * 100e-9, 0}, // 2^63 x 100 ns, as a WMA header may claim
        {-0.5, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [Reported, Known] : Cases)
        EXPECT_EQ(KnownSeconds(Reported), Known) << Reported;
}

// Pause keeps the position, a stop ends the file without an end report and drops what waited,
// and nothing of it acts without a file.
TEST_F(MediaPlayerTest, PauseSeekAndStop) {
    NewPlayer();
    Player->SetPaused(true);
    Player->Stop();
    Player->SeekBy(10);
    EXPECT_FALSE(Player->Paused());
    Player->SetFileName(Songs->Long);
    Player->SetNextFileName(Songs->Mp3);
    ASSERT_TRUE(WaitForChanges(1));
    // Landed, not under way: while it seeks mpv gives the target as the position.
    int Landed = 0;
    const QObject Counting;
    QObject::connect(Player.get(), &TMediaPlayer::Seeked, &Counting, [&] { ++Landed; });
    Player->SeekTo(2);
    ASSERT_TRUE(WaitFor([&] { return Landed > 0 && Player->PositionSeconds() >= 2; }));
    Player->SetPaused(true);
    ASSERT_TRUE(WaitFor([&] { return Player->MpvProperty("pause") == "yes"; }));
    const double Held = Player->Position();
    Settle(600);
    EXPECT_NEAR(Player->Position(), Held, 0.05);
    EXPECT_TRUE(Player->Paused());
    Player->SetPaused(false);
    Player->Stop();
    Settle(600);
    EXPECT_EQ(Changes, (TChanges{{0, 2}}));
    EXPECT_FALSE(Player->HasFile());
    EXPECT_EQ(Player->NextFileName(), "");
    EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("idle-active") == "yes"; }));
    // A new file plays unpaused, even after a pause.
    Player->SetPaused(true);
    Player->SetFileName(Songs->Short);
    WaitForChanges(3);
    EXPECT_FALSE(Player->Paused());
    EXPECT_TRUE(Errors.Texts.empty());
}

// A bus client that does not wait for answers: seeks faster than mpv answers them add up and
// land where the last one says, and none is refused for a full queue.
TEST_F(MediaPlayerTest, SeekFloodLandsOnTheLastTarget) {
    NewPlayer();
    Player->SetFileName(Songs->Long);
    ASSERT_TRUE(WaitForChanges(1));
    ASSERT_TRUE(WaitFor([&] { return Player->Sounding(); }));
    Player->SetPaused(true);
    std::vector<double> Seeked;
    QObject::connect(Player.get(), &TMediaPlayer::Seeked,
                     [&](double Seconds) { Seeked.push_back(Seconds); });
    // Where one seek to 3 s lands (an MP3 is seeked by its bit rate, not to the sample); while
    // a seek is under way mpv gives its target as the position.
    Player->SeekTo(3);
    ASSERT_TRUE(WaitFor([&] { return Seeked.size() == 1; }));
    const double Landing = Player->Position();
    Player->SeekTo(0);
    ASSERT_TRUE(WaitFor([&] { return Seeked.size() == 2; }));
    for (int I = 0; I < 5000; ++I)
        Player->SeekTo(I % 4);
    Player->SeekTo(1);
    for (int I = 0; I < 2000; ++I)
        Player->SeekBy(I % 2 == 0 ? 1 : -1);
    Player->SeekBy(2);
    // Told once, when the last has been made.
    ASSERT_TRUE(WaitFor([&] { return Seeked.size() == 3; }));
    Settle(300);
    EXPECT_EQ(Seeked.size(), 3u);
    EXPECT_NEAR(Player->Position(), Landing, 0.05);
    EXPECT_NEAR(Seeked.back(), Landing, 0.05);
    EXPECT_NEAR(Player->EstimatedPosition(), Landing, 0.05);
    EXPECT_TRUE(Errors.Texts.empty());
}

// What the bus reads: worked out without asking mpv, it follows the song and stands still in a
// pause.
TEST_F(MediaPlayerTest, EstimatedPositionFollowsThePlayer) {
    NewPlayer();
    EXPECT_EQ(Player->EstimatedPosition(), 0);
    Player->SetFileName(Songs->Long);
    ASSERT_TRUE(WaitFor([&] { return Player->PositionSeconds() >= 1; }));
    EXPECT_NEAR(Player->EstimatedPosition(), Player->Position(), 0.5);
    Player->SetPaused(true);
    ASSERT_TRUE(WaitFor([&] { return Player->MpvProperty("pause") == "yes"; }));
    const double Held = Player->EstimatedPosition();
    Settle(300);
    EXPECT_EQ(Player->EstimatedPosition(), Held);
    EXPECT_NEAR(Held, Player->Position(), 0.5);
    Player->Stop();
    EXPECT_EQ(Player->EstimatedPosition(), 0);
}

TEST_F(MediaPlayerTest, ExceptionFromTheTargetIsShownAndPlaybackGoesOn) {
    NewPlayer();
    AfterChange = [](int, int NewState) {
        if (NewState == TMediaPlayer::psPlaying)
            throw EPlayerError("No slot");
    };
    EXPECT_EQ(PlayToEnd(Songs->Mp3), StartAndEnd);
    EXPECT_EQ(Errors.Texts, std::vector<QString>{"No slot."});
}

// A file that cannot be played is reported as a failure, never as an end, whether it replaced
// the file playing or followed it from the queue; the player then plays the next file given.
TEST_F(MediaPlayerTest, BrokenFileIsReportedAsAFailureNotAnEnd) {
    const TTempDir Dir;
    std::string Noise(20000, '\0');
    for (size_t I = 0; I < Noise.size(); ++I)
        Noise[I] = static_cast<char>((I * 2654435761u) >> 13);
    const std::string Broken[] = {Dir.WriteFile("noise.mp3", Noise), Dir.WriteFile("empty.mp3"),
                                  Dir.At("missing.mp3"), ""};
    for (const std::string& File : Broken) {
        SCOPED_TRACE(File);
        // The broken file replaces a playing one: its state falls without an end report, so
        // the next file starts from stopped.
        NewPlayer().SetFileName(Songs->Long);
        ASSERT_TRUE(WaitForChanges(1));
        Player->SetFileName(File);
        EXPECT_TRUE(WaitFor([&] { return !Failures.empty(); }));
        EXPECT_EQ(Player->PlayState(), TMediaPlayer::psStopped);
        EXPECT_FALSE(Player->HasFile());
        Settle(300);
        EXPECT_EQ(Changes, (TChanges{{0, 2}}));
        EXPECT_EQ(Failures, std::vector<std::string>{File});
        Player->SetFileName(Songs->Short);
        WaitForChanges(3);
        Settle(300);
        EXPECT_EQ(Changes, (TChanges{{0, 2}, {0, 2}, {2, 0}}));
        EXPECT_EQ(Failures.size(), 1u);
        Changes.clear();
        Failures.clear();
    }

    // Queued to follow, taken at the end report: mpv moves on to it by itself and it fails
    // there; a file given at the failure report plays.
    for (const std::string& File : {Broken[0], Broken[1]}) {
        SCOPED_TRACE(File);
        NewPlayer();
        AfterChange = [&](int, int NewState) {
            if (NewState == TMediaPlayer::psStopped && Changes.size() == 2)
                Player->SetFileName(File);
        };
        AfterFailure = [&](const std::string&) { Player->SetFileName(Songs->Mp3); };
        Player->SetFileName(Songs->Short);
        Player->SetNextFileName(File);
        WaitForChanges(4, 8000);
        Settle(300);
        EXPECT_EQ(Changes, (TChanges{{0, 2}, {2, 0}, {0, 2}, {2, 0}}));
        EXPECT_EQ(Failures, std::vector<std::string>{File});
        EXPECT_EQ(Player->FileName(), Songs->Mp3);
        EXPECT_EQ(Player->MpvProperty("idle-active"), "yes");
        AfterChange = nullptr;
        AfterFailure = nullptr;
        Changes.clear();
        Failures.clear();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// A file that opens but holds no audio cannot be played, however it comes: loaded while nothing
// sounds (with the lead-in of silence), replacing a file that sounds, or following one from the
// queue. It never sounds and ends as a failure. A real song of a few milliseconds plays.
TEST_F(MediaPlayerTest, FileThatHoldsNoAudioCannotBePlayed) {
    const TTempDir Dir;
    const std::string Silent[] = {MakeSilentSong(Dir.At("info.flac")),
                                  MakeSilentSong(Dir.At("empty.m4a")),
                                  MakeSilentSong(Dir.At("header.mp3"))};
    const std::string Tiny = MakeSong(Dir.At("tiny.flac"), 0.005);
    enum TWay { FromSilence, Replacing, Following };
    for (const TWay Way : {FromSilence, Replacing, Following}) {
        for (const std::string& File : {Silent[0], Silent[1], Silent[2], Tiny}) {
            SCOPED_TRACE(testing::Message() << File << " way " << Way);
            NewPlayer();
            bool Sounded = false;
            QObject::connect(Player.get(), &TMediaPlayer::Changed, [&] {
                Sounded = Sounded || (Player->Sounding() && Player->FileName() == File);
            });
            if (Way == FromSilence) {
                Player->SetFileName(File);
            } else if (Way == Replacing) {
                Player->SetFileName(Songs->Long);
                ASSERT_TRUE(WaitFor([&] { return Player->Sounding(); }));
                Player->SetFileName(File);
            } else {
                AfterChange = [&](int, int NewState) {
                    if (NewState == TMediaPlayer::psStopped && Changes.size() == 2)
                        Player->SetFileName(File);
                };
                Player->SetFileName(Songs->Short);
                Player->SetNextFileName(File);
            }
            if (File == Tiny) {
                EXPECT_TRUE(WaitFor([&] {
                    return !Changes.empty() && Changes.back() == std::pair(2, 0) &&
                           Player->FileName() == File;
                }));
                EXPECT_TRUE(Failures.empty());
            } else {
                EXPECT_TRUE(WaitFor([&] { return !Failures.empty(); }));
                EXPECT_EQ(Failures, std::vector<std::string>{File});
                EXPECT_FALSE(Sounded);
                EXPECT_FALSE(Player->HasFile());
                // Its end is no end of a song.
                EXPECT_EQ(std::count(Changes.begin(), Changes.end(), std::pair(2, 0)),
                          Way == Following ? 1 : 0);
            }
            AfterChange = nullptr;
            Changes.clear();
            Failures.clear();
        }
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(MediaPlayerTest, NamesPlayAsLocalFilesWhateverTheyLookLike) {
    struct TCase {
        std::string Name; // made below the temporary folder
        bool Relative;
    };
    const TCase Cases[] = {
        {"caf\xe9.mp3", false},    {"caf\xe9.mp3", true},     {"http:song.mp3", true},
        {"http://song.mp3", true}, {"av://lavfi:sine", true}, {"-song.mp3", true},
        {"--vid=1.mp3", true},     {"~song.mp3", true},       {"dir with space/a b.mp3", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TTempDir Dir;
        Dir.WriteFile(Case.Name, Songs->ShortBytes);
        const TCurrentDir Here(Dir.Path());
        NewPlayer();
        EXPECT_EQ(PlayToEnd(Case.Relative ? Case.Name : Dir.At(Case.Name)), StartAndEnd);
        Changes.clear();
        // QTemporaryDir cannot remove a name that is not UTF-8.
        std::remove(Dir.At(Case.Name).c_str());
    }
}

// A song loaded while none sounds begins with a moment of silence, after the filters mpv.conf
// asks for; a song that follows the one before it, or replaces one still sounding, goes through
// those filters alone, so the songs run on.
TEST_F(MediaPlayerTest, OnlyASongStartingFromSilenceHasTheLeadIn) {
    for (const std::string Filters : {"", "volume=volume=0.5"}) {
        SCOPED_TRACE(Filters);
        WriteConfig("ao=null\naf=" + Filters + "\n");
        NewPlayer().Start();
        const auto FiltersOf = [this](const std::string& File) {
            EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("path") == File; }));
            return Player->MpvProperty("af");
        };
        const auto HasLeadIn = [Own = Player->MpvProperty("af")](const std::string& Set) {
            if (Set == Own)
                return false;
            EXPECT_EQ(Set.substr(0, Own.size()), Own);
            EXPECT_NE(Set.find(PlayerLeadInLabel, Own.size()), std::string::npos) << Set;
            return true;
        };
        AfterChange = [this](int, int NewState) {
            if (NewState == TMediaPlayer::psStopped && Changes.size() == 2)
                Player->SetFileName(Songs->Long);
        };
        Player->SetFileName(Songs->Short);
        Player->SetNextFileName(Songs->Long);
        EXPECT_TRUE(HasLeadIn(FiltersOf(Songs->Short)));
        ASSERT_TRUE(WaitForChanges(3));
        EXPECT_FALSE(HasLeadIn(FiltersOf(Songs->Long))) << "following";
        ASSERT_TRUE(WaitFor([&] { return Player->Sounding(); }));
        Player->SetFileName(Songs->Mp3);
        EXPECT_FALSE(HasLeadIn(FiltersOf(Songs->Mp3))) << "replacing one that sounds";
        Player->Stop();
        Player->SetFileName(Songs->Long);
        EXPECT_TRUE(HasLeadIn(FiltersOf(Songs->Long))) << "after a stop";
        AfterChange = nullptr;
        Changes.clear();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(MediaPlayerTest, NeverShowsVideoWhateverTheConfigSays) {
    // A picture beside the song and one inside it: mpv would show either as video.
    const TTempDir Dir;
    WriteJpeg(Dir.At("Folder.jpg"), 64, 64, qRgb(200, 10, 10));
    const std::string Song = Dir.At("cover.mp3");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i",
                                           QString::fromStdString(Songs->Mp3), "-i",
                                           QString::fromStdString(Dir.At("Folder.jpg")), "-map",
                                           "0", "-map", "1", "-c", "copy", "-id3v2_version", "3",
                                           QString::fromStdString(Song)}),
              0);
    WriteConfig("ao=null\nvid=auto\nvideo=auto\nforce-window=yes\naudio-display=embedded-first\n"
                "keep-open=yes\nloop-file=inf\npause=yes\nload-scripts=yes\nytdl=yes\n");
    const auto Windows = QGuiApplication::topLevelWindows();
    NewPlayer().SetFileName(Song);
    ASSERT_TRUE(WaitForChanges(1));
    EXPECT_EQ(Player->MpvProperty("vid"), "no");
    EXPECT_EQ(Player->MpvProperty("vo-configured"), "no");
    EXPECT_EQ(Player->MpvProperty("ytdl"), "no");
    EXPECT_EQ(QGuiApplication::topLevelWindows(), Windows);
    // Keep-open, looping and pause came back off: the song still ends.
    WaitForChanges(2);
    EXPECT_EQ(Changes, StartAndEnd);
}

TEST_F(MediaPlayerTest, ConfigFileIsTheFirstThatExists) {
    struct TCase {
        const char* Title;
        bool InHome;
        bool InSecondDir;
        const char* Volume;
    };
    const TCase Cases[] = {
        {"home only", true, false, "37.000000"},
        {"second system folder", false, true, "42.000000"},
        {"home wins", true, true, "37.000000"},
        {"none", false, false, "100.000000"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        const TTempDir Home, First, Second;
        if (Case.InHome)
            Home.WriteFile("tunla/mpv.conf", "ao=null\nvolume=37\n");
        First.MakeDir("tunla");
        if (Case.InSecondDir)
            Second.WriteFile("tunla/mpv.conf", "ao=null\nvolume=42\n");
        const TEnvVar ConfigHome("XDG_CONFIG_HOME", Home.Path());
        const TEnvVar ConfigDirs("XDG_CONFIG_DIRS",
                                 "relative:" + First.Path() + ":" + Second.Path());
        TMediaPlayer& Started = NewPlayer();
        Started.Start();
        EXPECT_EQ(Started.MpvProperty("volume"), Case.Volume);
    }
}

// mpv.conf may set the volume, and its ceiling, above the songs' own level: the volume stays
// within what mpv says, known from the moment the player has started.
TEST_F(MediaPlayerTest, VolumeStaysWithinThePlayersMaximum) {
    struct TCase {
        const char* Config;
        int Volume, Max;
    };
    const TCase Cases[] = {
        {"ao=null\n", 100, 130}, // mpv's own ceiling
        {"ao=null\nvolume=130\nvolume-max=150\n", 130, 150},
        {"ao=null\nvolume-max=100\nvolume=80\n", 80, 100},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Config);
        WriteConfig(Case.Config);
        NewPlayer().Start();
        EXPECT_EQ(Player->Volume(), Case.Volume);
        EXPECT_EQ(Player->VolumeMax(), Case.Max);
        for (const int Asked : {Case.Max + 5, Case.Max - 5, -5}) {
            const int Expected = std::clamp(Asked, 0, Case.Max);
            Player->SetVolume(Asked);
            EXPECT_EQ(Player->Volume(), Expected);
            EXPECT_TRUE(WaitFor([&] {
                return Player->MpvProperty("volume") == std::to_string(Expected) + ".000000";
            })) << Asked;
        }
        EXPECT_TRUE(WaitFor([&] { return Player->Volume() == 0; }));
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// The ReplayGain options go with each file, as it is loaded or queued: a change while a song
// plays holds from the next song on, and the queued one is queued again with it, still gapless.
// Without them mpv.conf's own setting holds.
TEST_F(MediaPlayerTest, LoudnessGoesWithEachFileAndNeverChangesASongThatPlays) {
    WriteConfig("ao=null\nreplaygain=album\nreplaygain-preamp=1\n");
    NewPlayer();
    const auto Gain = [this](const std::string& File) {
        EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("path") == File; }));
        return Player->MpvProperty("replaygain") + " " + Player->MpvProperty("replaygain-preamp");
    };
    Player->SetFileName(Songs->Long);
    EXPECT_EQ(Gain(Songs->Long), "album 1.000000");

    Player->SetLoudness({"track", "-2.5"});
    EXPECT_EQ(Player->MpvProperty("replaygain"), "album");
    Player->SetFileName(Songs->Short);
    EXPECT_EQ(Gain(Songs->Short), "track -2.500000");
    Player->SetNextFileName(Songs->Long);
    Player->SetLoudness({"no", ""});
    EXPECT_EQ(Player->MpvProperty("replaygain"), "track");
    AfterChange = [this](int, int NewState) {
        if (NewState == TMediaPlayer::psStopped && Changes.size() == 2)
            Player->SetFileName(Songs->Long);
    };
    ASSERT_TRUE(WaitForChanges(3));
    EXPECT_EQ(Gain(Songs->Long), "no 1.000000");
    EXPECT_EQ(Player->LoadCount(), 2u); // taken from the queue
    // A song that starts from silence has its lead-in and its loudness both.
    AfterChange = nullptr;
    Player->Stop();
    Player->SetLoudness({"track", "2"});
    Player->SetFileName(Songs->Short);
    EXPECT_EQ(Gain(Songs->Short), "track 2.000000");
    EXPECT_NE(Player->MpvProperty("af").find(PlayerLeadInLabel), std::string::npos);
    EXPECT_TRUE(Errors.Texts.empty());
}

// A fade lowers what mpv plays, not the volume the user set, which the player goes on telling
// (and the volume keys go on setting) throughout; at 1 the set level plays again.
TEST_F(MediaPlayerTest, FadeLowersWhatIsHeardNotTheVolumeSet) {
    NewPlayer().Start();
    const auto Heard = [this](const char* Level) {
        return WaitFor([&] { return Player->MpvProperty("volume") == Level; });
    };
    Player->SetVolume(80);
    Player->SetFade(0.5);
    EXPECT_TRUE(Heard("40.000000"));
    Player->SetVolume(60);
    EXPECT_TRUE(Heard("30.000000"));
    Settle(300);
    EXPECT_EQ(Player->Volume(), 60);
    EXPECT_DOUBLE_EQ(Player->Fade(), 0.5);
    Player->SetFade(1);
    EXPECT_TRUE(Heard("60.000000"));
    Settle(300);
    EXPECT_EQ(Player->Volume(), 60);
    Player->SetVolume(70);
    EXPECT_TRUE(Heard("70.000000"));
    EXPECT_TRUE(WaitFor([&] { return Player->Volume() == 70; }));
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(MediaPlayerTest, StartsAndPlaysUnderAGermanLocale) {
    struct TRestoreLocale {
        std::string Saved = std::setlocale(LC_ALL, nullptr);
        ~TRestoreLocale() { std::setlocale(LC_ALL, Saved.c_str()); }
    } Restore;
    const TTempDir Locales;
    std::unique_ptr<TEnvVar> LocPath;
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        // Not installed: compile it for this test alone.
        if (QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8",
                                            QString::fromStdString(Locales.At("de_DE.UTF-8"))}) ==
            0)
            LocPath = std::make_unique<TEnvVar>("LOCPATH", Locales.Path());
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "no locale with a decimal comma";
    }
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    NewPlayer();
    EXPECT_EQ(PlayToEnd(Songs->Short), StartAndEnd);
}

TEST_F(MediaPlayerTest, DestroyingWhilePlayingEndsQuietly) {
    NewPlayer().SetFileName(Songs->Long);
    ASSERT_TRUE(WaitForChanges(1));
    Player.reset();
    Settle(300);
    EXPECT_EQ(Changes, (TChanges{{0, 2}}));
}

} // namespace

// A song file is played as a song and never followed to what it names: a ".mp3" that holds a
// playlist (of a local song here; of web addresses in the wild) plays nothing and fails.
TEST_F(MediaPlayerTest, SongFileHoldingAPlaylistIsNotFollowed) {
    const TTempDir Dir;
    const std::string List = Dir.WriteFile("list.mp3", "#EXTM3U\n" + Songs->Mp3 + "\n");
    NewPlayer().SetFileName(List);
    Settle(1500);
    EXPECT_TRUE(Changes.empty());
    EXPECT_EQ(Failures, std::vector<std::string>{List});
    EXPECT_NE(Player->MpvProperty("path"), Songs->Mp3);
    EXPECT_NE(Player->MpvProperty("playlist/0/filename"), Songs->Mp3);
    EXPECT_EQ(Player->PlayState(), TMediaPlayer::psStopped);
}

// libmpv starts by itself once the screen holding the player has been drawn, before any file.
TEST_F(MediaPlayerTest, StartsOnceItsScreenIsDrawn) {
    QWidget Screen;
    Screen.resize(200, 100);
    auto* Held = new TMediaPlayer(&Screen);
    Held->move(-200, -200);
    EXPECT_EQ(Held->MpvProperty("idle-active"), "");
    Screen.show();
    EXPECT_TRUE(WaitFor([&] { return Held->MpvProperty("idle-active") == "yes"; }));
}

// libmpv loads on a thread of its own; a file asked for meanwhile waits for it and plays.
TEST_F(MediaPlayerTest, FileGivenWhileTheBackgroundStartRunsPlaysOnceReady) {
    for (const bool Drawn : {false, true}) {
        SCOPED_TRACE(Drawn);
        QWidget Screen;
        Screen.resize(200, 100);
        NewPlayer(&Screen);
        if (Drawn) {
            Screen.show();
            ASSERT_TRUE(WaitFor([&] { return Player->MpvProperty("idle-active") == "yes"; }));
        } else {
            Player->StartInBackground();
        }
        Player->SetFileName(Songs->Short);
        EXPECT_TRUE(Player->Started());
        WaitForChanges(2);
        EXPECT_EQ(Changes, StartAndEnd);
        Player.reset();
        Changes.clear();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// A music server's song: the address of its stream comes from the locator alone, the song that
// follows is read ahead and adopted as the one before ends, each with its loudness as a file
// has it, and only a web address whose server the system's store vouches for is ever opened.
TEST_F(MediaPlayerTest, StreamsComeFromTheLocatorOnlyAndFollowEachOther) {
    THostileServer Plain(Songs->Short), Secure(Songs->Short, {}, true);
    ASSERT_TRUE(Plain.Started() && Secure.Started());
    const std::string SignIn =
        "&u=tester&p=enc:" + QByteArray(THostileServer::HostilePassword).toHex().toStdString();
    NewPlayer();
    Player->SetStreamLocator([&](const std::string& Name) -> std::optional<std::string> {
        if (Name == "one" || Name == "two")
            return Plain.Url("ok") + "/rest/stream?id=" + Name + SignIn;
        if (Name == "secure")
            return Secure.Url("ok") + "/rest/stream?id=1" + SignIn;
        if (Name == "elsewhere")
            return "file:///dev/zero";
        return std::nullopt;
    });
    std::vector<std::string> Gains; // as each stream begins
    AfterChange = [&](int, int NewState) {
        if (NewState == TMediaPlayer::psPlaying)
            Gains.push_back(Player->MpvProperty("replaygain") + " " +
                            Player->MpvProperty("replaygain-preamp"));
        if (NewState == TMediaPlayer::psStopped && Changes.size() == 2)
            Player->SetFileName("two");
    };
    Player->SetLoudness({"track", "-2.5"});
    Player->SetFileName("one");
    Player->SetNextFileName("two");
    ASSERT_TRUE(WaitForChanges(4));
    EXPECT_EQ(Changes, TChanges({{0, 2}, {2, 0}, {0, 2}, {2, 0}}));
    EXPECT_EQ(Player->LoadCount(), 1u); // the second came from mpv's own playlist
    EXPECT_EQ(Player->MpvProperty("prefetch-playlist"), "yes");
    EXPECT_EQ(Gains, std::vector<std::string>(2, "track -2.500000"));
    EXPECT_TRUE(Failures.empty());

    AfterChange = nullptr;
    Changes.clear();
    for (const char* Refused : {"secure", "elsewhere"}) {
        Player->SetFileName(Refused);
        ASSERT_TRUE(WaitFor([&] { return !Failures.empty(); })) << Refused;
        EXPECT_EQ(Failures.back(), Refused);
        Failures.clear();
    }
    EXPECT_TRUE(Changes.empty());
    EXPECT_TRUE(Secure.Requests().empty());
}
