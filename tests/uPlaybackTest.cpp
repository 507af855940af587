#include "uPlayback.h"

#include "TestSupport.h"
#include "tunlaAlbumList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"
#include "uAlbumCover.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

TPlayback& Playback() {
    return *frmTunlaMainForm->GetPlayback();
}

TMediaPlayer* Player() {
    return frmTunlaMainForm->GetPlayer();
}

// The relay as the player raises it at a song's own end. The songs last 30 s, so no real end
// comes while a test runs.
void SongEnds() {
    Playback().PlayerPlayStateChange(Player(), 2, 0);
}

void Key(TMediaKey Key) {
    Playback().MediaKeyPress(nullptr, Key);
}

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SongDir = new TTempDir;
        Song = new std::string(MakeSong(SongDir->At("song.mp3"), 30));
    }
    static void TearDownTestSuite() {
        delete Song;
        delete SongDir;
    }

    // The album "Artist/Album" of Count songs "Song 0".. and the screens on it, playing its
    // first song.
    void OpenAlbum(int Count, const std::string& Values = {}) {
        for (int I = 0; I < Count; ++I)
            QFile::copy(QString::fromStdString(*Song),
                        QString::fromStdString(FMusic.MakeDir("Artist/Album") + "/Song " +
                                               std::to_string(I) + ".mp3"));
        StartScreens(Values);
        Open();
    }
    void StartScreens(const std::string& Values = {}) {
        FScreens = std::make_unique<TScreens>(SettingsFor(FMusic.Path()) + Values, "ao=null\n",
                                              FState.Path());
    }
    void Open() {
        frmPlayAlbum->Show();
        ASSERT_TRUE(WaitActive(frmPlayAlbum));
        frmPlayAlbum->SetAlbum(frmTunlaMainForm->FLibrary->GetItem(0)->GetItem(0));
    }
    std::string SongPath(int Row) const {
        return FMusic.At("Artist/Album/Song " + std::to_string(Row) + ".mp3");
    }
    int PlayingRow() const {
        for (int Row = 0; Row < 100; ++Row)
            if (Player()->FileName() == SongPath(Row))
                return Row;
        return -1;
    }
    int QueuedRow() const {
        for (int Row = 0; Row < 100; ++Row)
            if (Player()->NextFileName() == SongPath(Row))
                return Row;
        return -1;
    }
    std::string StateFile() const { return FState.At("tunla/state"); }

    static TTempDir* SongDir;
    static std::string* Song;
    TTempDir FMusic, FState;
    std::unique_ptr<TScreens> FScreens;
    std::int64_t FNow = 0; // the sleep timer's clock, where a test gives it
};

TTempDir* PlaybackTest::SongDir = nullptr;
std::string* PlaybackTest::Song = nullptr;

TEST_F(PlaybackTest, ShufflePlaysEverySongOnceARoundAndQueuesItsPick) {
    OpenAlbum(6);
    ASSERT_EQ(PlayingRow(), 0);
    frmPlayAlbum->GetSongList()->SetItemIndex(3);
    PressKey(Qt::Key_AudioRandomPlay);
    ASSERT_TRUE(Playback().Order().Shuffle());
    // The playing song plays on; the rest of the round comes from the songs not played.
    EXPECT_EQ(PlayingRow(), 0);
    std::vector<int> Played{0};
    for (int I = 1; I < 6; ++I) {
        const int Queued = QueuedRow();
        ASSERT_GE(Queued, 0) << "nothing queued after " << I << " songs";
        SongEnds();
        // What waited in the player is what plays, whatever the highlight says.
        EXPECT_EQ(PlayingRow(), Queued);
        Played.push_back(PlayingRow());
    }
    EXPECT_EQ(std::set<int>(Played.begin(), Played.end()).size(), 6u);
    // Without repeat nothing follows the round's last song.
    EXPECT_EQ(Player()->NextFileName(), "");
    const std::uint64_t Given = Player()->FileCount();
    SongEnds();
    EXPECT_EQ(Player()->FileCount(), Given);

    // Previous within a song's first seconds goes back through the round as it was played.
    Key(TMediaKey::Previous);
    EXPECT_EQ(PlayingRow(), Played[4]);
    Key(TMediaKey::Previous);
    EXPECT_EQ(PlayingRow(), Played[3]);
    Key(TMediaKey::Next);
    EXPECT_EQ(PlayingRow(), Played[4]);
}

TEST_F(PlaybackTest, RepeatFollowsTheLastSongAndOneRepeatsOnlyAtItsOwnEnd) {
    OpenAlbum(3);
    frmPlayAlbum->GetSongList()->SetItemIndex(2);
    // With both modes off, nothing follows the last row.
    EXPECT_EQ(Player()->NextFileName(), "");
    PressKey(Qt::Key_AudioRepeat);
    EXPECT_EQ(Playback().Order().Repeat(), TRepeat::Album);
    EXPECT_EQ(QueuedRow(), 0);
    PressKey(Qt::Key_AudioRepeat);
    EXPECT_EQ(Playback().Order().Repeat(), TRepeat::One);
    // The song again, gapless: it waits in the player as any next song does.
    EXPECT_EQ(QueuedRow(), 0);
    SongEnds();
    EXPECT_EQ(PlayingRow(), 0);
    // Next moves on as without the mode.
    Key(TMediaKey::Next);
    EXPECT_EQ(PlayingRow(), 1);
    EXPECT_EQ(QueuedRow(), 1);
    PressKey(Qt::Key_AudioRepeat);
    EXPECT_EQ(Playback().Order().Repeat(), TRepeat::None);
    EXPECT_EQ(QueuedRow(), 2);
}

TEST_F(PlaybackTest, ModesShowBesideTheTimeOnTheStripAndOnTheBus) {
    OpenAlbum(2);
    ASSERT_TRUE(WaitFor([] { return frmPlayAlbum->GetTimeBar()->Shown().Active; }));
    EXPECT_EQ(frmPlayAlbum->GetTimeBar()->Text().indexOf(QStringLiteral("Shuffle")), -1);
    Playback().MprisSetShuffle(true);
    Playback().MprisSetLoopStatus(TMprisState::LoopPlaylist);
    // The time, and what the last key did in the place of the modes: each mode once.
    EXPECT_EQ(frmPlayAlbum->GetTimeBar()->Note(), QStringLiteral("Repeat album"));
    EXPECT_EQ(frmPlayAlbum->GetTimeBar()->Text().count(QStringLiteral("Repeat album")), 1)
        << frmPlayAlbum->GetTimeBar()->Text().toStdString();
    EXPECT_FALSE(frmPlayAlbum->GetPlayNote()->isVisible());
    EXPECT_TRUE(Playback().MprisState().Shuffle);
    EXPECT_EQ(Playback().MprisState().Loop, TMprisState::LoopPlaylist);
    frmPlayAlbum->Close();
    ASSERT_TRUE(WaitActive(frmTunlaMainForm));
    const TNowPlaying& Strip = frmTunlaMainForm->GetNowPlayingBar()->Shown();
    EXPECT_TRUE(Strip.Shuffle);
    EXPECT_EQ(Strip.Repeat, TRepeat::Album);
}

// The desktop is told of a song once it sounds: never of one that cannot be played, and never
// of "Stopped" while the next song opens after a song that played.
TEST_F(PlaybackTest, TheDesktopHearsOfASongOnceItSounds) {
    const std::string Album = FMusic.MakeDir("Artist/Album");
    MakeSilentSong(Album + "/Song 0.flac");
    for (const char* Name : {"/Song 1.mp3", "/Song 2.mp3"})
        QFile::copy(QString::fromStdString(*Song), QString::fromStdString(Album + Name));
    FScreens = std::make_unique<TScreens>(
        SettingsFor(FMusic.Path()) + "\"SongTypes\"=\"mp3;flac\"\n", "ao=null\n", FState.Path());
    std::vector<TMprisState> Told;
    QObject::connect(Player(), &TMediaPlayer::Changed,
                     [&] { Told.push_back(Playback().MprisState()); });
    Open();
    ASSERT_TRUE(WaitFor([this] { return Player()->Sounding() && PlayingRow() == 1; }));
    Key(TMediaKey::Next);
    ASSERT_TRUE(WaitFor([this] { return Player()->Sounding() && PlayingRow() == 2; }));
    bool Played = false;
    for (const TMprisState& State : Told) {
        EXPECT_NE(State.Title, "Song 0");
        if (State.Status == TMprisState::Playing && State.Title == "Song 1")
            Played = true;
        if (Played) {
            EXPECT_EQ(State.Status, TMprisState::Playing);
        }
    }
    EXPECT_TRUE(Played);
    EXPECT_EQ(Told.back().Title, "Song 2");
}

// The desktop shows the cover of an album whose picture is only inside its songs: the program
// hands it out as a file of its own, a new one for each album, and takes them away at its end.
TEST_F(PlaybackTest, APictureInsideTheSongsIsHandedToTheDesktopAsAFile) {
    TTempDir Runtime;
    const TEnvVar RuntimeDir("XDG_RUNTIME_DIR", Runtime.Path());
    const std::string Small = JpegBytes(64, 48, qRgb(200, 30, 30));
    // Made large by comments after its start marker: handed out as a PNG of its own size.
    std::string Large = JpegBytes(64, 48, qRgb(30, 30, 200));
    const std::string Comment = std::string("\xff\xfe\xff\xff", 4) + std::string(65533, 'c');
    while (Large.size() <= MaxHandedOutBytes)
        Large.insert(2, Comment);
    const std::string Pictures[] = {FMusic.WriteFile("small.jpg", Small),
                                    FMusic.WriteFile("large.jpg", Large)};
    for (int I = 0; I < 2; ++I)
        MakeSongWithPictures(FMusic.MakeDir("Artist/Album " + std::to_string(I)) + "/Song.mp3",
                             {{Pictures[I], true}});
    FScreens = std::make_unique<TScreens>(SettingsFor(FMusic.Path()) +
                                              "\"EmbeddedCovers\"=dword:00000001\n",
                                          "ao=null\n", FState.Path());
    // The songs are short: the cover the desktop is given with the song, asked for by its file.
    const auto ArtOf = [this](int I) {
        frmPlayAlbum->Show();
        EXPECT_TRUE(WaitActive(frmPlayAlbum));
        frmPlayAlbum->SetAlbum(frmTunlaMainForm->FLibrary->GetItem(0)->GetItem(I));
        const std::string Song = FMusic.At("Artist/Album " + std::to_string(I) + "/Song.mp3");
        EXPECT_TRUE(WaitFor([&] { return !Playback().CoverFileOf(Song).empty(); }));
        return Playback().CoverFileOf(Song);
    };
    const std::string First = ArtOf(0);
    EXPECT_EQ(First.substr(0, Runtime.At("tunla/").size()), Runtime.At("tunla/")) << First;
    EXPECT_EQ(First.substr(First.size() - 4), ".jpg");
    QFile Handed(QString::fromStdString(First));
    ASSERT_TRUE(Handed.open(QIODevice::ReadOnly));
    EXPECT_EQ(Handed.readAll().toStdString(), Small);

    const std::string Second = ArtOf(1);
    EXPECT_NE(Second, First);
    EXPECT_EQ(Second.substr(Second.size() - 4), ".png");
    EXPECT_EQ(QImage(QString::fromStdString(Second)).size(), QSize(64, 48));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(First)));
    FScreens.reset();
    EXPECT_EQ(QDir(QString::fromStdString(Runtime.At("tunla"))).entryList(QDir::Files),
              QStringList());
}

TEST_F(PlaybackTest, AResumeWaitsPausedAndPlayPauseOpensItsAlbumOverTheScreenOnView) {
    OpenAlbum(3);
    Key(TMediaKey::Next);
    ASSERT_TRUE(WaitFor([] { return Player()->Sounding() && Player()->PositionSeconds() >= 0; }));
    Player()->SeekTo(7);
    ASSERT_TRUE(WaitFor([] { return Player()->PositionSeconds() >= 7; }));
    Key(TMediaKey::Repeat);
    FScreens.reset(); // the program ends; what plays is kept

    StartScreens();
    // Nothing heard, nothing loaded: the strip and the bus show the song waiting.
    EXPECT_FALSE(Player()->HasFile());
    const TNowPlaying Now = Playback().NowPlaying();
    EXPECT_TRUE(Now.Active && Now.Paused);
    EXPECT_EQ(Now.Title, QStringLiteral("Song 1"));
    EXPECT_GE(Now.Position, 7);
    EXPECT_EQ(Now.Repeat, TRepeat::Album);
    // And what Play does with it, in the place of the modes.
    EXPECT_TRUE(frmTunlaMainForm->GetNowPlayingBar()->Text().startsWith(
        QStringLiteral("Song 1 \u2014 Artist  \u25b6 to continue  0:0")))
        << frmTunlaMainForm->GetNowPlayingBar()->Text().toStdString();
    const TMprisState Bus = Playback().MprisState();
    EXPECT_EQ(Bus.Status, TMprisState::Paused);
    EXPECT_EQ(Bus.Title, "Song 1");
    EXPECT_GE(Bus.PositionUs, 7'000'000);
    EXPECT_TRUE(Bus.CanPlay);
    EXPECT_FALSE(Bus.CanGoNext);

    PressKey(Qt::Key_MediaPlay);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), 1);
    EXPECT_EQ(PlayingRow(), 1);
    EXPECT_EQ(QueuedRow(), 2);
    ASSERT_TRUE(WaitFor([] { return Player()->PositionSeconds() >= 0; }));
    EXPECT_GE(Player()->PositionSeconds(), 6);
    EXPECT_FALSE(Playback().PendingResume());
    // Back returns to the screen the resume opened over.
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitActive(frmTunlaMainForm));
}

// As a song plays on, its position goes beside the state file, which stays as the song's start
// left it; the exit puts the position in the state file. Were the power cut once the position
// was written, the next start goes on from there.
TEST_F(PlaybackTest, APositionThatMovesGoesBesideTheStateFileAndIsTakenFromThere) {
    OpenAlbum(1);
    const auto Kept = [](const std::string& Path) {
        return ReadStateFile(Path, 1 << 16).value_or("");
    };
    const std::string Positions = StateFile() + ".positions";
    std::string Synced;
    ASSERT_TRUE(WaitFor([&] {
        Synced = Kept(StateFile());
        return !Synced.empty() && ParseResumeState(Synced).Duration > 0;
    }));
    std::uint64_t Stamp = 0;
    const TResumeState Written = ParseResumeState(Synced, &Stamp);
    ASSERT_NE(Stamp, 0u);
    std::optional<TResumeState> Moved;
    ASSERT_TRUE(WaitFor(
        [&] { return (Moved = MovedOnResumeState(Kept(Positions), Written, Stamp)); }, 10000));
    EXPECT_GT(Moved->Position, Written.Position + 3);
    EXPECT_EQ(Kept(StateFile()), Synced);
    const std::string Cut = Kept(Positions);

    FScreens.reset();
    std::uint64_t AtExit = 0;
    EXPECT_GE(ParseResumeState(Kept(StateFile()), &AtExit).Position, Moved->Position);
    EXPECT_NE(AtExit, Stamp);
    FState.WriteFile("tunla/state", Synced);
    FState.WriteFile("tunla/state.positions", Cut);
    StartScreens();
    ASSERT_TRUE(WaitFor([] { return Playback().PendingResume().has_value(); }));
    EXPECT_EQ(Playback().PendingResume()->Position, Moved->Position);
}

// A position that jumps was a seek: it goes to the state file at once, even when the player's
// report of the seek never comes.
TEST_F(PlaybackTest, APositionThatJumpsGoesToTheStateFileEvenUnreported) {
    OpenAlbum(1);
    const auto Kept = [this] {
        std::uint64_t Stamp = 0;
        const std::string Text = ReadStateFile(StateFile(), 1 << 16).value_or("");
        const TResumeState State = Text.empty() ? TResumeState() : ParseResumeState(Text, &Stamp);
        return std::pair(State, Stamp);
    };
    ASSERT_TRUE(WaitFor([&] { return Kept().first.Duration > 0; }));
    const std::uint64_t Before = Kept().second;
    QObject::disconnect(Player(), &TMediaPlayer::Seeked, nullptr, nullptr);
    Player()->SeekTo(20);
    ASSERT_TRUE(WaitFor([&] { return Kept().first.Position >= 19; })) << Kept().first.Position;
    EXPECT_NE(Kept().second, Before);
}

TEST_F(PlaybackTest, StopAndAnotherAlbumReplaceWhatWaits) {
    OpenAlbum(2);
    FScreens.reset();
    StartScreens();
    ASSERT_TRUE(Playback().PendingResume());
    Key(TMediaKey::Stop);
    EXPECT_FALSE(Playback().PendingResume());
    EXPECT_FALSE(Playback().NowPlaying().Active);
    FScreens.reset();
    // Stopped is what is kept: nothing waits after the next start.
    StartScreens();
    EXPECT_FALSE(Playback().PendingResume());
    Open();
    FScreens.reset();
    StartScreens();
    ASSERT_TRUE(Playback().PendingResume());
    Open();
    EXPECT_FALSE(Playback().PendingResume());
    EXPECT_EQ(PlayingRow(), 0);
}

// "After this song" and "after this album" stop at that end whatever the repeat mode says; the
// sleep key says what it set for a moment and keeps its mark while set, and the desktop's media
// controls see nothing of it: Next still moves on.
TEST_F(PlaybackTest, SleepAfterThisSongOrThisAlbumStopsAtThatEnd) {
    OpenAlbum(3, "\"AfterAlbum\"=\"NextAlbum\"\n");
    const TSleepMark* Mark = frmPlayAlbum->GetSleepMark();
    Key(TMediaKey::Repeat); // album
    Key(TMediaKey::Sleep);
    EXPECT_EQ(Playback().Sleep(), TSleep::AfterSong);
    EXPECT_EQ(frmPlayAlbum->GetPlayNote()->Note(), QStringLiteral("Sleep after this song"));
    EXPECT_EQ(Mark->Mark(), QStringLiteral("song"));
    EXPECT_TRUE(Mark->isVisible());
    EXPECT_EQ(Player()->NextFileName(), "");
    // The desktop hears of the song once it sounds.
    ASSERT_TRUE(WaitFor([] { return Player()->Sounding(); }));
    EXPECT_TRUE(Playback().MprisState().CanGoNext);
    Key(TMediaKey::Next);
    EXPECT_EQ(PlayingRow(), 1);
    const std::uint64_t Given = Player()->FileCount();
    SongEnds();
    EXPECT_EQ(Player()->FileCount(), Given);
    EXPECT_EQ(Playback().Sleep(), TSleep::Off);
    EXPECT_FALSE(Mark->isVisible());

    Open();
    Key(TMediaKey::Sleep);
    Key(TMediaKey::Sleep);
    EXPECT_EQ(Playback().Sleep(), TSleep::AfterAlbum);
    EXPECT_EQ(frmAlbumList->GetNowPlayingBar()->Shown().Sleep, QStringLiteral("album"));
    EXPECT_EQ(QueuedRow(), 1);
    SongEnds();
    SongEnds();
    EXPECT_EQ(PlayingRow(), 2);
    // Repeat album would go round: the sleep ends the album here.
    EXPECT_EQ(Player()->NextFileName(), "");
    const std::uint64_t Last = Player()->FileCount();
    SongEnds();
    EXPECT_EQ(Player()->FileCount(), Last);
    EXPECT_EQ(Playback().Sleep(), TSleep::Off);
    EXPECT_EQ(Playback().Order().Repeat(), TRepeat::Album);
}

// The minutes run on a clock the test holds: the mark counts them, a pause does not hold them,
// the last ten seconds fade what is heard (not the volume set, which the bus still tells), and
// at the end it stops, the volume back at its level for the next song.
TEST_F(PlaybackTest, SleepMinutesRunOnTheClockFadeOutAndStop) {
    OpenAlbum(2);
    Playback().SetSleepClock([this] { return FNow; });
    for (int I = 0; I < 3; ++I)
        Key(TMediaKey::Sleep);
    ASSERT_EQ(Playback().Sleep(), TSleep::Minutes15);
    EXPECT_EQ(frmPlayAlbum->GetPlayNote()->Note(), QStringLiteral("Sleep in 15 minutes"));
    EXPECT_EQ(Playback().NowPlaying().Sleep, QStringLiteral("15 min"));
    EXPECT_EQ(QueuedRow(), 1);
    Key(TMediaKey::PlayPause);
    ASSERT_TRUE(Player()->Paused());
    const auto Heard = [](const char* Level) {
        return WaitFor([&] { return Player()->MpvProperty("volume") == Level; });
    };
    const struct {
        std::int64_t At;
        const char* Mark;
        const char* Heard;
    } Times[] = {
        {10 * 60'000 + 1, "5 min", "100.000000"},
        {15 * 60'000 - 10'000, "1 min", "100.000000"},
        {15 * 60'000 - 5'000, "1 min", "50.000000"},
        {15 * 60'000 - 2'500, "1 min", "25.000000"},
    };
    for (const auto& Time : Times) {
        SCOPED_TRACE(Time.At);
        FNow = Time.At;
        Playback().SleepTick();
        EXPECT_EQ(frmPlayAlbum->GetSleepMark()->Mark(), Time.Mark);
        EXPECT_TRUE(Heard(Time.Heard));
        EXPECT_EQ(Player()->Volume(), 100);
        EXPECT_EQ(Playback().MprisState().Volume, 1.0);
        EXPECT_TRUE(Player()->HasFile());
    }
    FNow = 15 * 60'000;
    Playback().SleepTick();
    EXPECT_FALSE(Player()->HasFile());
    EXPECT_EQ(Playback().Sleep(), TSleep::Off);
    EXPECT_TRUE(Heard("100.000000"));
    EXPECT_FALSE(Playback().PendingResume());
    Open();
    EXPECT_EQ(PlayingRow(), 0);
    EXPECT_EQ(Player()->MpvProperty("volume"), "100.000000");
}

// The loudness goes with each song as it is loaded or queued: Auto takes the album's gain in
// order and each song's own with shuffle, from the next song on; the one playing keeps its own.
TEST_F(PlaybackTest, ReplayGainGoesWithEachSongAsTheSettingAndShuffleSay) {
    OpenAlbum(3, "\"ReplayGain\"=\"Auto\"\n\"ReplayGainPreamp\"=\"-3 dB\"\n");
    const auto Gain = [] {
        return Player()->MpvProperty("replaygain") + " " +
               Player()->MpvProperty("replaygain-preamp");
    };
    ASSERT_TRUE(WaitFor([] { return Player()->Sounding(); }));
    EXPECT_EQ(Gain(), "album -3.000000");
    EXPECT_EQ(Player()->Loudness(), (TLoudness{"album", "-3.00"}));
    Key(TMediaKey::Shuffle);
    EXPECT_EQ(Player()->Loudness(), (TLoudness{"track", "-3.00"}));
    EXPECT_EQ(Gain(), "album -3.000000");
    const int Queued = QueuedRow();
    ASSERT_GE(Queued, 0);
    SongEnds();
    EXPECT_EQ(PlayingRow(), Queued);
    ASSERT_TRUE(WaitFor([&] { return Player()->MpvProperty("path") == SongPath(Queued); }));
    EXPECT_EQ(Gain(), "track -3.000000");
}

struct TDamagedCase {
    const char* Name;
    // The state file's text, from a valid state of the test's album.
    std::function<std::string(const TResumeState& Valid)> Text;
};

class DamagedStateTest : public PlaybackTest, public ::testing::WithParamInterface<TDamagedCase> {};

TEST_P(DamagedStateTest, StartsAsUsualWithAWarningNamingTheFile) {
    FMusic.MakeDir("Artist/Album");
    QFile::copy(QString::fromStdString(*Song), QString::fromStdString(SongPath(0)));
    FMusic.WriteFile("Artist/Album/notes.txt", "x");
    TResumeState Valid;
    Valid.MusicRoot = FMusic.Path();
    Valid.AlbumPath = FMusic.At("Artist/Album");
    Valid.SongFile = SongPath(0);
    Valid.Position = 5;
    FState.WriteFile("tunla/state", GetParam().Text(Valid));
    ::testing::internal::CaptureStderr();
    StartScreens();
    const std::string Errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Playback().PendingResume());
    EXPECT_FALSE(Playback().NowPlaying().Active);
    EXPECT_NE(Errors.find(StateFile()), std::string::npos) << Errors;
    EXPECT_EQ(Playback().MprisState().Status, TMprisState::Stopped);
    // The file is replaced at the next write: the album that opens is what is kept.
    Open();
    FScreens.reset();
    StartScreens();
    EXPECT_TRUE(Playback().PendingResume());
}

TResumeState With(TResumeState State, const std::function<void(TResumeState&)>& Change) {
    Change(State);
    return State;
}

const TDamagedCase DamagedCases[] = {
    {"garbage",
     [](const TResumeState&) {
         return std::string("\x7f"
                            "ELF\x02\x01 not a state");
     }},
    {"truncated",
     [](const TResumeState& Valid) {
         const std::string Text = FormatResumeState(Valid);
         return Text.substr(0, Text.size() / 2);
     }},
    {"another music root",
     [](const TResumeState& Valid) {
         return FormatResumeState(With(Valid, [](TResumeState& S) { S.MusicRoot = "/elsewhere"; }));
     }},
    {"a position beyond what a song lasts",
     [](const TResumeState& Valid) {
         std::string Text = FormatResumeState(Valid);
         return Text.replace(Text.find("position: 5\n"), 12, "position: 2147483648\n");
     }},
    {"a song that is gone",
     [](const TResumeState& Valid) {
         return FormatResumeState(
             With(Valid, [](TResumeState& S) { S.SongFile = S.AlbumPath + "/Gone.mp3"; }));
     }},
    {"a file that is no song",
     [](const TResumeState& Valid) {
         return FormatResumeState(
             With(Valid, [](TResumeState& S) { S.SongFile = S.AlbumPath + "/notes.txt"; }));
     }},
    {"a path out of the music folder",
     [](const TResumeState& Valid) {
         return FormatResumeState(With(Valid, [](TResumeState& S) {
             S.AlbumPath = S.MusicRoot + "/../Album";
             S.SongFile = S.AlbumPath + "/Song 0.mp3";
         }));
     }},
    {"an album that is not the song's",
     [](const TResumeState& Valid) {
         return FormatResumeState(
             With(Valid, [](TResumeState& S) { S.AlbumPath = S.MusicRoot + "/Artist/Other"; }));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStateTest, ::testing::ValuesIn(DamagedCases),
                         [](const auto& Info) { return CaseName(Info.param.Name); });

struct TPositionsCase {
    const char* Name;
    // The state file's text and the positions file's beside it, from a state written at 5 s and
    // the same moved on to 20 s.
    std::function<std::pair<std::string, std::string>(const TResumeState& Written,
                                                      const TResumeState& Moved)>
        Files;
    double Position; // what waits to be resumed
};

class PositionsFileTest : public PlaybackTest,
                          public ::testing::WithParamInterface<TPositionsCase> {};

// Whatever a power cut leaves of the positions file, what the state file holds is never lost.
TEST_P(PositionsFileTest, IsTakenOnlyWholeAsTheSequelOfTheStateFile) {
    FMusic.MakeDir("Artist/Album");
    for (int Row = 0; Row < 2; ++Row)
        QFile::copy(QString::fromStdString(*Song), QString::fromStdString(SongPath(Row)));
    TResumeState Written;
    Written.MusicRoot = FMusic.Path();
    Written.AlbumPath = FMusic.At("Artist/Album");
    Written.SongFile = SongPath(1);
    Written.Position = 5;
    Written.Duration = 30;
    TResumeState Moved = Written;
    Moved.Position = 20;
    const auto [State, Positions] = GetParam().Files(Written, Moved);
    FState.WriteFile("tunla/state", State);
    FState.WriteFile("tunla/state.positions", Positions);
    ::testing::internal::CaptureStderr();
    StartScreens();
    ASSERT_TRUE(WaitFor([] { return Playback().PendingResume().has_value(); }));
    const std::string Errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Errors.find("tunla:"), std::string::npos) << Errors;
    EXPECT_EQ(Playback().PendingResume()->SongFile, SongPath(1));
    EXPECT_EQ(Playback().PendingResume()->Position, GetParam().Position);
}

constexpr std::uint64_t Stamp = 0x5eed5eed5eed5eed;

const TPositionsCase PositionsCases[] = {
    {"written after the state",
     [](const TResumeState& Written, const TResumeState& Moved) {
         return std::pair(FormatResumeState(Written, Stamp), FormatResumePositions(Moved, Stamp));
     },
     20},
    {"cut off",
     [](const TResumeState& Written, const TResumeState& Moved) {
         const std::string Text = FormatResumePositions(Moved, Stamp);
         return std::pair(FormatResumeState(Written, Stamp), Text.substr(0, Text.size() - 10));
     },
     5},
    {"half written over the one before",
     [](const TResumeState& Written, const TResumeState& Moved) {
         const std::string Before =
             FormatResumePositions(With(Moved, [](TResumeState& S) { S.Position = 15.25; }), Stamp);
         const std::string After = FormatResumePositions(Moved, Stamp);
         return std::pair(FormatResumeState(Written, Stamp),
                          After.substr(0, After.size() / 2) + Before.substr(After.size() / 2));
     },
     5},
    {"never written, its blocks zero",
     [](const TResumeState& Written, const TResumeState& Moved) {
         return std::pair(FormatResumeState(Written, Stamp),
                          std::string(FormatResumePositions(Moved, Stamp).size(), '\0'));
     },
     5},
    {"left by an earlier writing of the state file",
     [](const TResumeState& Written, const TResumeState& Moved) {
         return std::pair(FormatResumeState(Written, Stamp),
                          FormatResumePositions(Moved, Stamp ^ 1));
     },
     5},
    {"of the song before",
     [](const TResumeState& Written, const TResumeState& Moved) {
         return std::pair(
             FormatResumeState(Written, Stamp),
             FormatResumePositions(
                 With(Moved, [&](TResumeState& S) { S.SongFile = S.AlbumPath + "/Song 0.mp3"; }),
                 Stamp));
     },
     5},
    {"beside a state file of an earlier build",
     [](const TResumeState& Written, const TResumeState& Moved) {
         return std::pair(FormatResumeState(Written), FormatResumePositions(Moved, 0));
     },
     5},
};

INSTANTIATE_TEST_SUITE_P(Cases, PositionsFileTest, ::testing::ValuesIn(PositionsCases),
                         [](const auto& Info) { return CaseName(Info.param.Name); });

} // namespace

namespace {

// A music server's album, from the main menu down, on the real player.
class ServerPlaybackTest : public ::testing::Test {
protected:
    void Start(const std::string& Mode) {
        FScreens.reset();
        FScreens = std::make_unique<TScreens>(ServerSettingsFor(FServer->Url(Mode),
                                                                THostileServer::HostileUser,
                                                                THostileServer::HostilePassword),
                                              "ao=null\n", FState.Path());
    }
    std::string Song(const std::string& Mode, const std::string& Name) const {
        return FServer->Url(Mode) + "/Alpha/First Album/" + Name;
    }
    bool Asked(const std::string& Part) const {
        for (const std::string& Line : FServer->Requests())
            if (Line.find(Part) != std::string::npos)
                return true;
        return false;
    }

    TTempDir FFiles, FState;
    std::unique_ptr<THostileServer> FServer;
    std::unique_ptr<TScreens> FScreens;
};

} // namespace

// Its songs stream one into the next, what was heard is told to the server, the cover is kept on
// disk for the desktop's media controls, and after a restart the song is resumed as on a disk.
TEST_F(ServerPlaybackTest, AnAlbumStreamsOnTellsWhatWasHeardAndResumes) {
    WriteJpeg(FFiles.At("cover.jpg"), 64, 64, qRgb(0, 120, 0));
    FServer = std::make_unique<THostileServer>(MakeSong(FFiles.At("song.mp3"), 2),
                                               FFiles.At("cover.jpg"));
    ASSERT_TRUE(FServer->Started());
    Start("ok");
    ASSERT_TRUE(WalkToTheFirstAlbum());
    const std::string First = Song("ok", "01 One.mp3"), Second = Song("ok", "Two \u2215 Three.mp3");
    ASSERT_TRUE(WaitFor([&] { return Player()->FileName() == First && Player()->Sounding(); }));
    ASSERT_TRUE(
        WaitFor([&] { return Player()->FileName() == Second && Player()->Sounding(); }, 8000));
    // Read ahead and taken from the player's own playlist: no break between them.
    EXPECT_EQ(Player()->LoadCount(), 1u);
    Key(TMediaKey::PlayPause);
    EXPECT_TRUE(Asked("/rest/stream?id=101&format=raw"));
    EXPECT_TRUE(Asked("/rest/stream?id=102&format=raw"));
    EXPECT_TRUE(WaitFor([&] { return Asked("/rest/scrobble?id=101&"); }));
    ASSERT_TRUE(WaitFor([] { return frmPlayAlbum->GetCoverArt()->HasPicture(); }));
    const std::string Art = Playback().MprisState().ArtFile;
    EXPECT_TRUE(Art.starts_with(qgetenv("XDG_CACHE_HOME").toStdString() + "/tunla/covers/")) << Art;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Art)));

    // The next start has the song waiting; the play key plays it on from where it was. Where a
    // video was left is kept beside it, the music's root being the server's address.
    FScreens.reset();
    const QString StateFile = QString::fromStdString(FState.At("tunla/state"));
    const auto Kept = [&] {
        QFile File(StateFile);
        return File.open(QIODevice::ReadOnly) ? ParseResumeState(File.readAll().toStdString())
                                              : TResumeState();
    };
    TResumeState WithVideo = Kept();
    EXPECT_EQ(WithVideo.MusicRoot, FServer->Url("ok"));
    WithVideo.Videos = {{"/v/Holiday/beach day.mp4", 754.5}};
    FState.WriteFile("tunla/state", FormatResumeState(WithVideo));
    Start("ok");
    ASSERT_TRUE(WaitFor([] { return Playback().PendingResume().has_value(); }));
    EXPECT_EQ(Playback().PendingResume()->SongFile, Second);
    Key(TMediaKey::PlayPause);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    ASSERT_TRUE(WaitFor([&] { return Player()->FileName() == Second && Player()->Sounding(); }));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), 1);
    FScreens.reset();
    EXPECT_EQ(Kept().SongFile, Second);
    EXPECT_EQ(Kept().Videos, WithVideo.Videos);
}

// A server that stops sending a song halfway: the album goes on with the next.
TEST_F(ServerPlaybackTest, AStreamCutShortGoesOnToTheNextSong) {
    FServer = std::make_unique<THostileServer>(MakeSong(FFiles.At("song.mp3"), 3));
    ASSERT_TRUE(FServer->Started());
    Start("cut");
    ASSERT_TRUE(WalkToTheFirstAlbum());
    ASSERT_TRUE(WaitFor([&] { return Player()->FileName() == Song("cut", "01 One.mp3"); }));
    EXPECT_TRUE(WaitFor([&] { return Player()->FileName() == Song("cut", "Two \u2215 Three.mp3"); },
                        10000));
}
