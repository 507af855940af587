#include "uAlbumFollow.h"

#include "TestSupport.h"
#include "platform/system/StateFile.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"
#include "uResumeState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

TMediaPlayer* Player() {
    return frmTunlaMainForm->GetPlayer();
}

class AlbumFollowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SongDir = new TTempDir;
        Short = new std::string(MakeSong(SongDir->At("short.mp3"), 0.6));
        Long = new std::string(MakeSong(SongDir->At("long.mp3"), 30));
    }
    static void TearDownTestSuite() {
        delete Short;
        delete Long;
        delete SongDir;
    }

    // Artist/Album with Count copies of Song as "Song 0".., or damaged ones (which the player
    // cannot play; Silent: ones it opens and that then yield no audio); no song at all for 0.
    std::string MakeAlbum(const std::string& Path, int Count, const std::string* Song = Short,
                          bool Silent = false) {
        const std::string Dir = FMusic.MakeDir(Path);
        for (int I = 0; I < Count; ++I) {
            const std::string File = Dir + "/Song " + std::to_string(I) + ".mp3";
            if (Song)
                QFile::copy(QString::fromStdString(*Song), QString::fromStdString(File));
            else if (Silent)
                MakeSilentSong(File);
            else
                FMusic.WriteFile(Path + "/Song " + std::to_string(I) + ".mp3",
                                 std::string(20000, 'x'));
        }
        return Dir;
    }
    void Start(const std::string& Values) {
        FScreens = std::make_unique<TScreens>(
            std::optional<std::string>(SettingsFor(FMusic.Path()) + Values), "ao=null\n",
            FState.Path());
    }
    static TAlbumItem* AlbumOf(TMusicLibrary& Library, int Artist, int Album) {
        return Library.GetItem(Artist)->GetItem(Album);
    }
    // Finds what follows From, waiting for the listings.
    static TAlbumItem* Follow(TAlbumFollower& Follower, TAlbumItem* From, TAfterAlbum After) {
        bool Answered = false;
        if (!Follower.Find(From, After, [&] { Answered = true; })) {
            EXPECT_TRUE(WaitFor([&] { return Answered; }));
        }
        EXPECT_TRUE(Follower.Known(From, After));
        return Follower.Album();
    }
    static std::string Name(const TAlbumItem* Album) { return Album ? Album->FName : "none"; }

    static TTempDir* SongDir;
    static std::string *Short, *Long;
    TTempDir FMusic, FState;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> FScreens;
};

TTempDir* AlbumFollowTest::SongDir = nullptr;
std::string* AlbumFollowTest::Short = nullptr;
std::string* AlbumFollowTest::Long = nullptr;

} // namespace

// The artist's next album in the grid's order, one without songs passed over, one whose songs
// all failed left out until a song sounds; after the last, none.
TEST_F(AlbumFollowTest, NextAlbumIsTheArtistsNextWithSongs) {
    MakeAlbum("Artist/1 First", 1);
    MakeAlbum("Artist/2 Empty", 0);
    MakeAlbum("Artist/3 Third", 1);
    MakeAlbum("Artist/4 Fourth", 1);
    TMusicLibrary Library(FMusic.Path());
    TAlbumItem* First = AlbumOf(Library, 0, 0);
    TAlbumFollower Follower;
    EXPECT_EQ(Name(Follow(Follower, First, TAfterAlbum::NextAlbum)), "3 Third");
    EXPECT_EQ(Follower.Album()->GetCount(), 1); // listed, ready to be bound
    Follower.Tried(Follower.Album()->GetPath());
    EXPECT_EQ(Name(Follow(Follower, First, TAfterAlbum::NextAlbum)), "4 Fourth");
    Follower.Sounded();
    EXPECT_EQ(Name(Follow(Follower, First, TAfterAlbum::NextAlbum)), "3 Third");
    EXPECT_EQ(Name(Follow(Follower, AlbumOf(Library, 0, 3), TAfterAlbum::NextAlbum)), "none");
    EXPECT_EQ(Name(Follow(Follower, First, TAfterAlbum::Stop)), "none");
}

// A draw from the whole library lists the artists not listed yet and destroys nothing listed
// before: the album that ended keeps its songs, another artist's albums their items.
TEST_F(AlbumFollowTest, RandomAlbumDrawsFromEveryArtistAndDestroysNothingListed) {
    MakeAlbum("A/1 Ended", 1);
    MakeAlbum("A/2 Empty", 0);
    MakeAlbum("B/Only", 1);
    MakeAlbum("C/Nothing here", 0);
    TMusicLibrary Library(FMusic.Path());
    TAlbumItem* Ended = AlbumOf(Library, 0, 0);
    TSongItem* Song = Ended->GetItem(0);
    TAlbumFollower Follower;
    for (int I = 0; I < 5; ++I) {
        EXPECT_EQ(Name(Follow(Follower, Ended, TAfterAlbum::RandomAlbum)), "Only");
        Follower.Forget();
    }
    EXPECT_TRUE(Library.GetItem(1)->IsScanned());
    EXPECT_TRUE(Library.GetItem(2)->IsScanned());
    EXPECT_EQ(AlbumOf(Library, 0, 0), Ended);
    EXPECT_EQ(Ended->GetItem(0), Song);

    // Its songs all failed: the album that ended is the only one left, once it played.
    Follower.Tried(Library.GetItem(1)->GetItem(0)->GetPath());
    EXPECT_EQ(Name(Follow(Follower, Ended, TAfterAlbum::RandomAlbum)), "1 Ended");
    Follower.Tried(Ended->GetPath());
    EXPECT_EQ(Name(Follow(Follower, Ended, TAfterAlbum::RandomAlbum)), "none");

    // A rescan of an artist it points into drops the search.
    Follower.Sounded();
    bool Answered = false;
    ASSERT_FALSE(Follower.Find(Ended, TAfterAlbum::NextAlbum, [&] { Answered = true; }));
    Follower.Forget(Library.GetItem(0));
    EXPECT_FALSE(WaitFor([&] { return Answered; }, 500));
    EXPECT_FALSE(Follower.Known(Ended, TAfterAlbum::NextAlbum));
}

// The album screen plays on into the artist's next album, gapless (every song taken from the
// queue), and follows it; the grid beneath shows it, so that Back returns to it.
TEST_F(AlbumFollowTest, TheAlbumScreenPlaysOnIntoTheNextAlbumAndTheGridFollows) {
    MakeAlbum("Artist/A", 2);
    MakeAlbum("Artist/B", 0);
    MakeAlbum("Artist/C", 2);
    Start("\"AfterAlbum\"=\"NextAlbum\"\n");
    ASSERT_TRUE(WalkToTheFirstAlbum());
    ASSERT_TRUE(WaitFor([] { return Player()->FileCount() == 4 && !Player()->HasFile(); }, 15000));
    EXPECT_EQ(Player()->LoadCount(), 1u);
    ASSERT_NE(frmPlayAlbum->FAlbum, nullptr);
    EXPECT_EQ(frmPlayAlbum->FAlbum->FName, "C");
    EXPECT_EQ(frmPlayAlbum->GetAlbumName()->text(), "C");
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Lines(), (QStringList{"Song 0", "Song 1"}));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), 1);
    // The last album of the artist: nothing follows it.
    EXPECT_FALSE(WaitFor([] { return Player()->FileCount() > 4; }, 1000));
    EXPECT_EQ(frmAlbumList->GetAlbumName()->text(), "C");
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(QApplication::focusWidget(), frmAlbumList->Cover(2));
    EXPECT_TRUE(Errors.Texts.empty());
}

// On a music server the album that follows is found as on a disk, its listings asked of the
// server (its paths are no folders of the disk): the album screen plays on into the artist's
// next album, every song streamed from the player's queue.
TEST_F(AlbumFollowTest, OnAMusicServerNextAlbumFollowsIntoTheArtistsNextAlbum) {
    MakeAlbum("Artist/A", 2);
    MakeAlbum("Artist/C", 1);
    TSupysonic Server(FMusic.Path());
    if (!Server.Started())
        GTEST_SKIP() << Server.SkipReason();
    FScreens = std::make_unique<TScreens>(ServerSettingsFor(Server.Url(), TSupysonic::SupysonicUser,
                                                            TSupysonic::SupysonicPassword,
                                                            "\"AfterAlbum\"=\"NextAlbum\"\n"),
                                          "ao=null\n", FState.Path());
    ASSERT_TRUE(WalkToTheFirstAlbum());
    ASSERT_TRUE(WaitFor([] { return Player()->FileCount() == 3 && !Player()->HasFile(); }, 15000));
    EXPECT_EQ(Player()->LoadCount(), 1u);
    EXPECT_EQ(Player()->FileName(), Server.Url() + "/Artist/C/Song 0.mp3");
    ASSERT_NE(frmPlayAlbum->FAlbum, nullptr);
    EXPECT_EQ(frmPlayAlbum->FAlbum->FName, "C");
    EXPECT_EQ(frmAlbumList->GetAlbumName()->text(), "C");
    EXPECT_TRUE(Errors.Texts.empty());
}

// Another artist's album follows; the grid beneath binds that artist as listed, the artist
// list highlights it, and Escape still lets the song finish with nothing after it.
TEST_F(AlbumFollowTest, ARandomAlbumOfAnotherArtistAndEscapeStillEndsIt) {
    MakeAlbum("Artist/A", 1);
    MakeAlbum("Other/O", 1, Long);
    Start("\"AfterAlbum\"=\"randomalbum\"\n");
    ASSERT_TRUE(WalkToTheFirstAlbum());
    ASSERT_TRUE(
        WaitFor([] { return frmPlayAlbum->FAlbum && frmPlayAlbum->FAlbum->FName == "O"; }, 10000));
    EXPECT_EQ(Player()->LoadCount(), 1u);
    EXPECT_EQ(frmPlayAlbum->GetArtistName()->text(), "Other");
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Other");
    ASSERT_EQ(frmAlbumList->CoverCount(), 1);
    EXPECT_EQ(frmArtistList->GetSelectedArtist()->FName, "Other");
    // The one other album has followed; the one that ended would follow it, once looked for.
    EXPECT_TRUE(
        WaitFor([&] { return Player()->NextFileName() == FMusic.At("Artist/A/Song 0.mp3"); }));
    // What is kept for a restart is the album now playing.
    frmTunlaMainForm->GetPlayback()->SaveState();
    const TResumeState Kept = ParseResumeState(*ReadStateFile(FState.At("tunla/state"), 65536));
    EXPECT_EQ(Kept.AlbumPath, FMusic.At("Other/O"));
    EXPECT_EQ(Kept.SongFile, FMusic.At("Other/O/Song 0.mp3"));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(Player()->NextFileName(), "");
    frmTunlaMainForm->GetPlayback()->PlayerPlayStateChange(Player(), 2, 0);
    EXPECT_EQ(Player()->FileCount(), 2u);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Near the end of the album's last song "Next:" says what waits in the player, and changes
// with it as the modes and the sleep key change what follows.
TEST_F(AlbumFollowTest, NextSaysWhatWaitsAndChangesWithTheModes) {
    MakeAlbum("Artist/A", 2, Long);
    MakeAlbum("Artist/C", 1, Long);
    Start("\"AfterAlbum\"=\"NextAlbum\"\n");
    ASSERT_TRUE(WalkToTheFirstAlbum());
    const TNextLine* Line = frmPlayAlbum->GetNextLine();
    Press(Qt::Key_End);
    ASSERT_TRUE(WaitFor([] { return Player()->NextFileName() != ""; }));
    EXPECT_EQ(Line->Text(), "") << "not near the end yet";
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([] { return Player()->Sounding() && Player()->Duration() > 0; }));
    Player()->SeekTo(Player()->Duration() - 8);
    const QString Dash = QString::fromUtf8(" \u2014 ");
    const struct {
        int Key; // none for the first
        QString Next;
        std::string Queued;
    } Steps[] = {
        {0, "Next: Artist" + Dash + "C", FMusic.At("Artist/C/Song 0.mp3")},
        {Qt::Key_AudioRepeat, "Next: Artist" + Dash + "A", FMusic.At("Artist/A/Song 0.mp3")},
        {Qt::Key_AudioRepeat, "", FMusic.At("Artist/A/Song 1.mp3")}, // repeat one
        {Qt::Key_AudioRepeat, "Next: Artist" + Dash + "C", FMusic.At("Artist/C/Song 0.mp3")},
        {Qt::Key_Sleep, "", ""}, // after this song
        {Qt::Key_Sleep, "", ""}, // after this album
        {Qt::Key_Sleep, "Next: Artist" + Dash + "C", FMusic.At("Artist/C/Song 0.mp3")},
    };
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Next.toStdString());
        if (Step.Key)
            PressKey(Step.Key);
        EXPECT_EQ(Player()->NextFileName(), Step.Queued);
        EXPECT_TRUE(WaitFor([&] { return Line->Text() == Step.Next; }))
            << Line->Text().toStdString();
        EXPECT_EQ(Line->isVisible(), !Step.Next.isEmpty());
        // The strips beneath say the same.
        EXPECT_EQ(frmAlbumList->GetNowPlayingBar()->Shown().Next, Step.Next);
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// Albums whose every song fails are passed over as their songs are, each once, and the chain
// stops: with NextAlbum at the artist's last, with RandomAlbum once every album was tried. A song
// that the player opens and that yields no audio never sounded, so it clears no album tried.
TEST_F(AlbumFollowTest, AlbumsThatCannotBePlayedArePassedOverEachOnce) {
    const struct {
        const char* After;
        int GoodAlbums; // the first albums, of one song that plays
        bool Silent;    // the songs that fail open first
        std::uint64_t Files;
    } Cases[] = {
        {"NextAlbum", 1, false, 5},   // A plays; B and C fail
        {"RandomAlbum", 0, false, 6}, // A, B and C fail, each once
        {"RandomAlbum", 0, true, 6},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.After) + (Case.Silent ? ", silent" : ""));
        MakeAlbum("Artist/A", Case.GoodAlbums > 0 ? 1 : 2, Case.GoodAlbums > 0 ? Short : nullptr,
                  Case.Silent);
        MakeAlbum("Artist/B", 2, nullptr, Case.Silent);
        MakeAlbum("Artist/C", 2, nullptr, Case.Silent);
        Start(std::string("\"AfterAlbum\"=\"") + Case.After + "\"\n");
        ASSERT_TRUE(WalkToTheFirstAlbum());
        ASSERT_TRUE(WaitFor([&] { return Player()->FileCount() >= Case.Files; }, 15000));
        EXPECT_FALSE(WaitFor([&] { return Player()->FileCount() > Case.Files; }, 1500));
        EXPECT_FALSE(Player()->HasFile());
        EXPECT_TRUE(Errors.Texts.empty());
        FScreens.reset();
        QDir(QString::fromStdString(FMusic.At("Artist"))).removeRecursively();
    }
}

// A note that a song cannot be played belongs to its album: the album that follows starts
// without the note of the last song of the one before.
TEST_F(AlbumFollowTest, TheAlbumThatFollowsStartsWithoutTheNoteOfTheOneBefore) {
    MakeAlbum("Artist/A", 1);
    FMusic.WriteFile("Artist/A/Song 1.mp3", std::string(20000, 'x'));
    MakeAlbum("Artist/B", 1, Long);
    Start("\"AfterAlbum\"=\"NextAlbum\"\n");
    ASSERT_TRUE(WalkToTheFirstAlbum());
    const TPlayNote* Note = frmPlayAlbum->GetPlayNote();
    ASSERT_TRUE(
        WaitFor([] { return frmPlayAlbum->FAlbum && frmPlayAlbum->FAlbum->FName == "B"; }, 10000));
    EXPECT_TRUE(Note->Note().isEmpty()) << Note->Note().toStdString();
    ASSERT_TRUE(WaitFor([] { return Player()->Sounding(); }));
    EXPECT_FALSE(Note->isVisible());
    EXPECT_TRUE(Errors.Texts.empty());
}
