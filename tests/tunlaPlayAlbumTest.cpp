#include "tunlaPlayAlbum.h"

#include "TestSupport.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Every song is a copy of one 30-second file: long enough that no real end comes while a
// test runs, so the only ends are the ones a test reports itself.
class TSongFile {
public:
    TSongFile() : FPath(MakeSong(FDir.At("song.mp3"), 30)) {}
    void CopyTo(const std::string& Path) const {
        QFile::copy(QString::fromStdString(FPath), QString::fromStdString(Path));
    }

private:
    TTempDir FDir;
    std::string FPath;
};

// What the player was last given, and how many files it had been given by then: a song given
// again counts as a new play.
struct TPlayed {
    std::string File;
    std::uint64_t Count;
    bool operator==(const TPlayed&) const = default;
};

TPlayed LastPlayed() {
    const TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    return {Player->FileName(), Player->FileCount()};
}

void SongEnds() {
    frmTunlaMainForm->PlayerPlayStateChange(frmTunlaMainForm->GetPlayer(), 2, 0);
}

class PlayAlbumTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Song = new TSongFile; }
    static void TearDownTestSuite() {
        delete Song;
        Song = nullptr;
    }

    // An album folder of the artist "Artist" with songs named Title.mp3, in the given order.
    std::string MakeAlbum(const std::string& Name, const std::vector<std::string>& Titles,
                          bool Cover = false) {
        const std::string Dir = FMusic.MakeDir("Artist/" + Name);
        for (const std::string& Title : Titles)
            Song->CopyTo(Dir + "/" + Title + ".mp3");
        if (Cover)
            WriteJpeg(Dir + "/Folder.jpg", 64, 64, qRgb(200, 30, 30));
        return Dir;
    }
    std::string MakeAlbum(const std::string& Name, int Count, bool Cover = false) {
        std::vector<std::string> Titles;
        for (int I = 0; I < Count; ++I)
            Titles.push_back("Song " + std::to_string(I));
        return MakeAlbum(Name, Titles, Cover);
    }

    // Made after the folders, so the library finds them.
    void Start() { FScreens = std::make_unique<TScreens>(FMusic.Path()); }

    TAlbumItem* Album(const std::string& Name) {
        TArtistItem* Artist = frmTunlaMainForm->FLibrary->GetItem(0);
        for (int I = 0; I < Artist->GetCount(); ++I)
            if (Artist->GetItem(I)->FName == Name)
                return Artist->GetItem(I);
        ADD_FAILURE() << "no album " << Name;
        return nullptr;
    }

    // As the grid opens it: shown first, then bound.
    void Open(TAlbumItem* Item) {
        frmPlayAlbum->Show();
        ASSERT_TRUE(WaitActive(frmPlayAlbum));
        frmPlayAlbum->SetAlbum(Item);
    }

    // The row of the song file the player was last given, -1 if it is none of Item's.
    static int PlayedRow(TAlbumItem* Item) {
        const std::string File = LastPlayed().File;
        for (int I = 0; I < Item->GetCount(); ++I)
            if (Item->GetItem(I)->FFileName == File)
                return I;
        return -1;
    }

    static TSongFile* Song;
    TTempDir FMusic;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> FScreens;
};

TSongFile* PlayAlbumTest::Song = nullptr;

TEST_F(PlayAlbumTest, OpenedFromTheGridShowsTheAlbumAndPlaysItsFirstSong) {
    MakeAlbum("First", {"Track 10", "track 2", "Track 1"}, true);
    MakeAlbum("Second", 1);
    Start();

    frmTunlaMainForm->GetButton(0)->setFocus();
    Press(Qt::Key_Return); // MUSIC
    ASSERT_TRUE(WaitActive(frmArtistList));
    Press(Qt::Key_Return); // the artist
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Press(Qt::Key_Return); // the first tile
    ASSERT_TRUE(WaitActive(frmPlayAlbum));

    EXPECT_EQ(TForm::ShowingStack().back(), frmPlayAlbum);
    EXPECT_EQ(QApplication::focusWidget(), frmPlayAlbum->GetSongList());
    TAlbumItem* Bound = frmPlayAlbum->FAlbum;
    ASSERT_NE(Bound, nullptr);
    EXPECT_EQ(Bound->FName, "First");
    EXPECT_EQ(frmPlayAlbum->GetArtistName()->text(), "Artist");
    EXPECT_EQ(frmPlayAlbum->GetAlbumName()->text(), "First");
    EXPECT_TRUE(frmPlayAlbum->GetCoverArt()->HasPicture());

    // Rows are the titles, in the file manager's order, each carrying its song.
    TListBox* List = frmPlayAlbum->GetSongList();
    EXPECT_EQ(List->Lines(), (QStringList{"Track 1", "track 2", "Track 10"}));
    for (int I = 0; I < List->Count(); ++I)
        EXPECT_EQ(List->Objects(I), Bound->GetItem(I));
    EXPECT_EQ(List->ItemIndex(), 0);
    EXPECT_EQ(PlayedRow(Bound), 0);
    EXPECT_EQ(LastPlayed().File, FMusic.At("Artist/First/Track 1.mp3"));
    EXPECT_EQ(frmTunlaMainForm->OnTrackFinished.Data(), frmPlayAlbum);
    EXPECT_TRUE(Errors.Texts.empty());
}

// A script of what the user and the player do, and which rows get played in turn.
struct TSequence {
    const char* Name;
    int Songs;
    // d/u: Down/Up, e: Enter, h/n: Home/End, x: the song playing ends.
    const char* Script;
    std::vector<int> Played; // after the first song, which binding plays
    int SelectedAfter;
};

class PlayAlbumSequenceTest : public PlayAlbumTest,
                              public ::testing::WithParamInterface<TSequence> {};

TEST_P(PlayAlbumSequenceTest, PlaysTheSongAfterTheSelectedRow) {
    const TSequence& Case = GetParam();
    MakeAlbum("Album", Case.Songs);
    Start();
    TAlbumItem* Item = Album("Album");
    Open(Item);
    ASSERT_EQ(PlayedRow(Item), 0);

    const std::map<char, int> Keys = {{'d', Qt::Key_Down},
                                      {'u', Qt::Key_Up},
                                      {'e', Qt::Key_Return},
                                      {'h', Qt::Key_Home},
                                      {'n', Qt::Key_End}};
    std::vector<int> Played;
    TPlayed Last = LastPlayed();
    for (const char* Step = Case.Script; *Step; ++Step) {
        if (*Step == 'x')
            SongEnds();
        else
            Press(Keys.at(*Step));
        if (LastPlayed() != Last) {
            Last = LastPlayed();
            Played.push_back(PlayedRow(Item));
        }
    }
    EXPECT_EQ(Played, Case.Played);
    EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), Case.SelectedAfter);
    EXPECT_TRUE(Errors.Texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PlayAlbum, PlayAlbumSequenceTest,
    ::testing::Values(
        TSequence{"OneSongEndsAndNothingFollows", 1, "x", {}, 0},
        TSequence{"EachEndPlaysTheNext", 3, "xx", {1, 2}, 2},
        // The list's end: nothing follows and the slot stays armed for the next Enter.
        TSequence{"LastSongEndsThenEnterGoesOnFromThere", 3, "xxxuuex", {1, 2, 0, 1}, 1},
        TSequence{"SelectionMovedWithoutEnterPlaysTheRowAfterIt", 12, "dddddddx", {8}, 8},
        TSequence{"SelectionMovedBackReplaysFromThere", 4, "xxux", {1, 2, 2}, 2},
        TSequence{"SelectionOnTheLastRowWhenASongEnds", 12, "nx", {}, 11},
        TSequence{"EnterOnThePlayingRowStartsItAgain", 3, "e", {0}, 0},
        TSequence{"EnterOnAnotherRowPlaysIt", 5, "ddex", {2, 3}, 3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PlayAlbumTest, SelectionKeysMoveTheSelectionAndPlayNothing) {
    MakeAlbum("Album", 12);
    Start();
    Open(Album("Album"));
    const TPlayed First = LastPlayed();
    TListBox* List = frmPlayAlbum->GetSongList();

    // The whole album fits one page of the list, so a page key goes to its end.
    const struct {
        int Key;
        int Expected;
    } Cases[] = {{Qt::Key_Down, 6}, {Qt::Key_Up, 4},     {Qt::Key_Home, 0},
                 {Qt::Key_End, 11}, {Qt::Key_PageUp, 0}, {Qt::Key_PageDown, 11}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Key);
        List->SetItemIndex(5);
        Press(Case.Key);
        EXPECT_EQ(List->ItemIndex(), Case.Expected);
    }
    EXPECT_EQ(LastPlayed(), First);
}

TEST_F(PlayAlbumTest, EscapeLetsTheSongPlayOnAndNothingFollows) {
    MakeAlbum("Old", 3);
    MakeAlbum("New", 2);
    Start();
    TAlbumItem* Old = Album("Old");
    Open(Old);
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    ASSERT_TRUE(WaitFor([&] { return Player->PlayState() == TMediaPlayer::psPlaying; }));
    const TPlayed Playing = LastPlayed();

    Press(Qt::Key_Escape);
    EXPECT_FALSE(frmPlayAlbum->isVisible());
    EXPECT_FALSE(frmTunlaMainForm->OnTrackFinished);
    EXPECT_EQ(Player->PlayState(), TMediaPlayer::psPlaying);
    EXPECT_EQ(frmPlayAlbum->FAlbum, Old);
    SongEnds();
    EXPECT_EQ(LastPlayed(), Playing);

    // Another album cuts the old song off with its own first one.
    TAlbumItem* New = Album("New");
    Open(New);
    EXPECT_EQ(PlayedRow(New), 0);
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Count(), 2);
    SongEnds();
    EXPECT_EQ(PlayedRow(New), 1);
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayAlbumTest, AlbumWithoutSongsShowsAnEmptyListAndEnterPlaysNothing) {
    MakeAlbum("Empty", 0, true);
    FMusic.WriteFile("Artist/Empty/notes.txt", "not a song");
    Start();
    Open(Album("Empty"));

    TListBox* List = frmPlayAlbum->GetSongList();
    EXPECT_EQ(List->Count(), 0);
    EXPECT_EQ(List->ItemIndex(), -1);
    EXPECT_EQ(frmPlayAlbum->GetAlbumName()->text(), "Empty");
    EXPECT_TRUE(frmPlayAlbum->GetCoverArt()->HasPicture());
    Press(Qt::Key_Return);
    SongEnds();
    EXPECT_EQ(LastPlayed().Count, 0u);
    EXPECT_FALSE(frmTunlaMainForm->OnTrackFinished);
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayAlbumTest, AlbumWithoutCoverKeepsTheCoverShownBefore) {
    MakeAlbum("Bare", 1);
    MakeAlbum("Covered", 1, true);
    MakeAlbum("Bare again", 1);
    // A cover that is not a picture fails like a missing one.
    const std::string Broken = MakeAlbum("Broken", 1);
    FMusic.WriteFile("Artist/Broken/Folder.jpg", "not a jpeg");
    Start();
    TImage* Cover = frmPlayAlbum->GetCoverArt();

    Open(Album("Bare"));
    EXPECT_FALSE(Cover->HasPicture());
    Open(Album("Covered"));
    ASSERT_TRUE(Cover->HasPicture());
    const QImage Shown = Cover->Bitmap();
    for (const char* Name : {"Bare again", "Broken"}) {
        SCOPED_TRACE(Name);
        Open(Album(Name));
        EXPECT_EQ(Cover->Bitmap().cacheKey(), Shown.cacheKey());
        EXPECT_EQ(frmPlayAlbum->GetAlbumName()->text(), Name);
        EXPECT_EQ(PlayedRow(frmPlayAlbum->FAlbum), 0);
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayAlbumTest, CoverIsDrawnProportionallyAtTheTopLeft) {
    const struct {
        int Width, Height;
        QRect Drawn;
    } Cases[] = {{400, 200, {0, 0, 300, 150}},
                 {200, 400, {0, 0, 150, 300}},
                 {100, 100, {0, 0, 300, 300}},
                 {301, 200, {0, 0, 300, 199}}};
    for (const auto& Case : Cases)
        WriteJpeg(MakeAlbum(std::to_string(Case.Width) + "x" + std::to_string(Case.Height), 1) +
                      "/Folder.jpg",
                  Case.Width, Case.Height, qRgb(10, 200, 10));
    Start();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Width);
        Open(Album(std::to_string(Case.Width) + "x" + std::to_string(Case.Height)));
        // The cover is decoded a turn of the event loop after the screen is drawn.
        EXPECT_TRUE(WaitFor([] { return !frmPlayAlbum->GetCoverArt()->DecodePending(); }));
        EXPECT_EQ(frmPlayAlbum->GetCoverArt()->DrawnRect(), Case.Drawn);
    }
    EXPECT_EQ(frmPlayAlbum->GetCoverArt()->geometry(), QRect(16, 104, 300, 300));
}

} // namespace
