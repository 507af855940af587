#include "tunlaPlayAlbum.h"

#include "TestSupport.h"
#include "platform/pictures/PictureLoader.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every song is a copy of one 30-second file: long enough that no real end comes while a
// test runs, so the only ends are the ones a test reports itself.
class TSongFile {
public:
    explicit TSongFile(double Seconds = 30) : FPath(MakeSong(FDir.At("song.mp3"), Seconds)) {}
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
    frmTunlaMainForm->GetPlayback()->PlayerPlayStateChange(frmTunlaMainForm->GetPlayer(), 2, 0);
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
            FSong->CopyTo(Dir + "/" + Title + ".mp3");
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

    // Songs of the album Album made as MakeAlbum names them ("Song 0", ...) that cannot be
    // played: garbage and empty files in turn.
    void Damage(const std::vector<int>& Rows) {
        for (const int Row : Rows)
            FMusic.WriteFile("Artist/Album/Song " + std::to_string(Row) + ".mp3",
                             Row % 2 ? std::string() : std::string(20000, 'x'));
    }

    // Made after the folders, so the library finds them.
    void Start() { FScreens = std::make_unique<TScreens>(FMusic.Path()); }
    // The same with settings values beside MusicRoot.
    void Start(const std::string& Values) {
        FScreens.reset();
        FScreens = std::make_unique<TScreens>(
            std::optional<std::string>(SettingsFor(FMusic.Path()) + Values));
    }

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

    // Every row carries a song of the album now bound.
    static void ExpectRowsOfTheBoundAlbum() {
        TListBox* List = frmPlayAlbum->GetSongList();
        ASSERT_EQ(List->Count(), frmPlayAlbum->FAlbum->GetCount());
        for (int I = 0; I < List->Count(); ++I)
            EXPECT_EQ(List->Objects(I), frmPlayAlbum->FAlbum->GetItem(I));
    }

    // The row of the song file the player was last given, -1 if it is none of Item's.
    static int PlayedRow(TAlbumItem* Item) {
        const std::string File = LastPlayed().File;
        for (int I = 0; I < Item->GetCount(); ++I)
            if (Item->GetItem(I)->FFileName == File)
                return I;
        return -1;
    }

    // The rows marked as songs that cannot be played.
    static std::vector<int> MarkedRows() {
        std::vector<int> Rows;
        const TListBox* List = frmPlayAlbum->GetSongList();
        for (int I = 0; I < List->Count(); ++I)
            if (List->LineMark(I) == TLineMark::Unplayable)
                Rows.push_back(I);
        return Rows;
    }

    static TSongFile* Song;
    TSongFile* FSong = Song;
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

// The jump keys move the selection only; with LetterJump, so do Left and Right, by initials.
TEST_F(PlayAlbumTest, JumpKeysMoveTheSelectionAndPlayNothing) {
    MakeAlbum("Album", {"01 Alpha", "Bravo", "Charlie", "Chorus", "Delta", "Echo"});
    Start("\"LetterJump\"=dword:00000001\n");
    Open(Album("Album"));
    const TPlayed First = LastPlayed();
    TListBox* List = frmPlayAlbum->GetSongList();
    const struct {
        int Key;
        int Row;
    } Cases[] = {{Qt::Key_3, 4}, {Qt::Key_Left, 2}, {Qt::Key_Right, 4}, {Qt::Key_Right, 5},
                 {Qt::Key_C, 2}, {Qt::Key_H, 2},    {Qt::Key_O, 3},     {Qt::Key_1, 0}};
    for (const auto& Case : Cases) {
        Press(Case.Key);
        EXPECT_EQ(List->ItemIndex(), Case.Row) << Case.Key;
    }
    EXPECT_EQ(LastPlayed(), First);
    Press(Qt::Key_Return);
    EXPECT_EQ(PlayedRow(Album("Album")), 0);
}

// A click only moves the highlight and plays nothing; the song after an end is still the one
// after the highlighted row.
TEST_F(PlayAlbumTest, MouseAndSelectionKeysOnlyMoveTheHighlight) {
    MakeAlbum("Album", 4);
    Start();
    TAlbumItem* Item = Album("Album");
    Open(Item);
    TListBox* List = frmPlayAlbum->GetSongList();
    const auto ClickLine = [List](int Row, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
                                  bool Double = false) {
        Click(List->viewport(), LinePoint(List, Row), Modifiers, Double);
    };
    const struct {
        const char* Action;
        std::function<void()> Do;
        int Highlight;
    } Cases[] = {
        {"click below the last line", [&] { ClickLine(4); }, 1},
        {"Ctrl+click on the highlighted line", [&] { ClickLine(1, Qt::ControlModifier); }, 1},
        {"Ctrl+Space", [] { Press(Qt::Key_Space, Qt::ControlModifier); }, 1},
        {"click on another line", [&] { ClickLine(2); }, 2},
        {"double click on another line", [&] { ClickLine(0, Qt::NoModifier, true); }, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Action);
        List->SetItemIndex(1);
        const TPlayed Before = LastPlayed();
        Case.Do();
        EXPECT_EQ(List->ItemIndex(), Case.Highlight);
        EXPECT_EQ(LastPlayed(), Before) << "a click played a song";
        SongEnds();
        EXPECT_EQ(PlayedRow(Item), Case.Highlight + 1);
    }
    EXPECT_TRUE(Errors.Texts.empty());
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

// The album's name wraps onto the lines there are room for, and one too long for them ends in
// an ellipsis, as above the grid; a name that fits shows whole.
TEST_F(PlayAlbumTest, LongAlbumNameEndsInAnEllipsis) {
    const std::string Fits = "A Name Of Two Lines That Fits Above The Songs Of This Album";
    const std::string Longest = "An Extremely Long Album Title Made Of Many Words So That It "
                                "Wraps Onto Three Lines Or More Above The List Of Songs";
    MakeAlbum(Fits, 1);
    MakeAlbum(Longest, 1);
    Start();
    const QLabel* Label = frmPlayAlbum->GetAlbumName();
    Open(Album(Longest));
    EXPECT_TRUE(Label->text().startsWith("An Extremely Long Album Title"));
    EXPECT_TRUE(Label->text().endsWith(QChar(0x2026)));
    EXPECT_GT(Label->heightForWidth(Label->width()), QFontMetrics(Label->font()).lineSpacing());
    EXPECT_LE(Label->heightForWidth(Label->width()), Label->height());
    frmPlayAlbum->SetAlbum(Album(Fits));
    EXPECT_EQ(Label->text(), QString::fromStdString(Fits));
    EXPECT_GT(Label->heightForWidth(Label->width()), QFontMetrics(Label->font()).lineSpacing());
    EXPECT_TRUE(Errors.Texts.empty());
}

// An artist's name is one line: one too long for it ends in an ellipsis, as a long album name.
TEST_F(PlayAlbumTest, LongArtistNameEndsInAnEllipsis) {
    const std::string Longest = "An Artist Whose Name Is Far Too Long To Fit On The One Line "
                                "Above The Album Name";
    FSong->CopyTo(FMusic.MakeDir(Longest + "/Album") + "/Song.mp3");
    Start();
    Open(frmTunlaMainForm->FLibrary->GetItem(0)->GetItem(0));
    const QLabel* Label = frmPlayAlbum->GetArtistName();
    EXPECT_TRUE(Label->text().startsWith("An Artist Whose Name")) << Label->text().toStdString();
    EXPECT_TRUE(Label->text().endsWith(QChar(0x2026))) << Label->text().toStdString();
    EXPECT_LE(QFontMetrics(Label->font()).horizontalAdvance(Label->text()), Label->width());
    EXPECT_TRUE(Errors.Texts.empty());
}

// Another album's cover never shows: an album whose cover cannot be loaded shows none, the
// background showing through, even when the cover of an album bound before comes late.
TEST_F(PlayAlbumTest, AlbumWithoutCoverShowsNoCover) {
    MakeAlbum("Bare", 1);
    MakeAlbum("Covered", 1, true);
    MakeAlbum("Bare again", 1);
    // A cover that is not a picture fails like a missing one.
    MakeAlbum("Broken", 1);
    FMusic.WriteFile("Artist/Broken/Folder.jpg", "not a jpeg");
    // Decoded for long enough that the next album is bound before it is done.
    WriteJpeg(MakeAlbum("Slow", 1) + "/Folder.jpg", 6000, 6000, qRgb(30, 30, 200),
              TJpegKind::Progressive);
    Start();
    TImage* Cover = frmPlayAlbum->GetCoverArt();
    const auto Settle = [] {
        EXPECT_TRUE(WaitFor([] { return PictureLoader::Outstanding() == 0; }, 120000));
        QCoreApplication::processEvents();
    };
    const auto Background = [](int X, int Y) {
        return frmPlayAlbum->grab(QRect(X, Y, 1, 1)).toImage().pixel(0, 0);
    };
    // What the album screen shows where the cover goes, without one.
    Open(Album("Bare"));
    Settle();
    EXPECT_FALSE(Cover->HasPicture());
    const QRgb Bare = Background(100, 200);

    struct TCase {
        std::vector<const char*> Albums; // bound one after another, at once
    };
    const TCase Cases[] = {
        {{"Covered", "Bare again"}},     {{"Covered", "Broken"}},       {{"Slow", "Bare again"}},
        {{"Covered", "Slow", "Broken"}}, {{"Slow", "Covered", "Bare"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Albums.front());
        Open(Album("Covered"));
        Settle();
        ASSERT_FALSE(Cover->Bitmap().isNull());
        for (const char* Name : Case.Albums)
            Open(Album(Name));
        Settle();
        EXPECT_FALSE(Cover->HasPicture());
        EXPECT_EQ(Background(100, 200), Bare);
        EXPECT_EQ(frmPlayAlbum->GetAlbumName()->text(), Case.Albums.back());
        EXPECT_EQ(PlayedRow(frmPlayAlbum->FAlbum), 0);
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// Songs and covers of other kinds count only once the settings name them.
TEST_F(PlayAlbumTest, SettingsWidenWhatIsASongAndACover) {
    const std::string Album = FMusic.MakeDir("Artist/Ripped");
    for (const char* Name : {"01 Intro.flac", "02 Vorbis.ogg", "03 Opus.opus", "04 Aac.m4a"})
        MakeSong(Album + "/" + Name, 0.5);
    WriteJpeg(Album + "/cover.jpg", 64, 64, qRgb(200, 30, 30));
    const struct {
        const char* Name;
        std::string Values;
        QStringList Rows;
        bool Cover;
    } Cases[] = {
        {"no settings", "", {}, false},
        {"FLAC only", "\"SongTypes\"=\"flac\"\n", {"01 Intro"}, false},
        {"every kind and cover.jpg",
         "\"SongTypes\"=\"mp3;flac;ogg;opus;m4a\"\n\"CoverFiles\"=\"Folder.jpg;cover.jpg\"\n",
         {"01 Intro", "02 Vorbis", "03 Opus", "04 Aac"},
         true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Start(Case.Values);
        Open(this->Album("Ripped"));
        EXPECT_EQ(frmPlayAlbum->GetSongList()->Lines(), Case.Rows);
        // What was given first, before the half-second song can end and the next follow.
        const TPlayed First = LastPlayed();
        const TImage* Cover = frmPlayAlbum->GetCoverArt();
        EXPECT_TRUE(WaitFor([&] { return !Cover->LoadPending(); }));
        EXPECT_EQ(!Cover->Bitmap().isNull(), Case.Cover);
        if (!Case.Rows.isEmpty()) {
            EXPECT_EQ(First.File, Album + "/01 Intro.flac");
            // Heard: the player takes the file for a song.
            EXPECT_TRUE(
                WaitFor([] { return frmTunlaMainForm->GetPlayback()->NowPlaying().Sounding; }));
        } else {
            EXPECT_EQ(LastPlayed().Count, 0u);
        }
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// The cover is read once the first song is heard, and comes as well when nothing of the album
// can play.
TEST_F(PlayAlbumTest, CoverComesOnceTheFirstSongSounds) {
    MakeAlbum("Playing", 1, true);
    MakeAlbum("Unplayable", 0, true);
    FMusic.WriteFile("Artist/Unplayable/Noise.mp3", std::string(20000, 'x'));
    MakeAlbum("Songless", 0, true);
    Start();
    const TImage* Cover = frmPlayAlbum->GetCoverArt();
    for (const char* Name : {"Playing", "Unplayable", "Songless"}) {
        SCOPED_TRACE(Name);
        Open(Album(Name));
        EXPECT_TRUE(Cover->HasPicture());
        ASSERT_TRUE(WaitFor([&] { return !Cover->Bitmap().isNull(); }));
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
        // The cover is decoded off the user-interface thread.
        EXPECT_TRUE(WaitFor([] { return !frmPlayAlbum->GetCoverArt()->LoadPending(); }));
        EXPECT_EQ(frmPlayAlbum->GetCoverArt()->DrawnRect(), Case.Drawn);
    }
    EXPECT_EQ(frmPlayAlbum->GetCoverArt()->geometry(), QRect(16, 104, 300, 300));
}

// A song the player cannot play is marked on its row and noted under the list for a moment,
// and the album goes on as that song's end would; once no song is left, it stops.
TEST_F(PlayAlbumTest, SongThatCannotBePlayedIsMarkedAndTheAlbumGoesOn) {
    const struct {
        const char* Title;
        std::vector<int> Damaged;
        int Plays; // -1: nothing
        int Highlight;
    } Cases[] = {
        {"the first", {0}, 1, 1},
        {"the first two", {0, 1}, 2, 2},
        {"all of them", {0, 1, 2}, -1, 2},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        FMusic.MakeDir("Artist");
        MakeAlbum("Album", 3);
        Damage(Case.Damaged);
        Start();
        TAlbumItem* Item = Album("Album");
        Open(Item);
        TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
        const std::string Last = "Song " + std::to_string(Case.Damaged.back());
        ASSERT_TRUE(WaitFor([&] { return MarkedRows() == Case.Damaged; }));
        // The note shows in lines of its own from the moment it fails, even with nothing
        // playing; the strip has no song to show.
        const TPlayNote* Note = frmPlayAlbum->GetPlayNote();
        EXPECT_TRUE(Note->isVisible());
        EXPECT_EQ(Note->Note(), QString::fromUtf8("Cannot play \u201c") +
                                    QString::fromStdString(Last) + QString::fromUtf8("\u201d"));
        EXPECT_EQ(Note->Lines().join(QLatin1Char(' ')), Note->Note());
        EXPECT_FALSE(frmPlayAlbum->GetNowPlayingBar()->isVisible());
        if (Case.Plays >= 0) {
            ASSERT_TRUE(
                WaitFor([&] { return Player->Sounding() && PlayedRow(Item) == Case.Plays; }));
        } else {
            ASSERT_TRUE(WaitFor([&] { return !Player->HasFile(); }));
            // Each song was tried once, and none again.
            EXPECT_FALSE(WaitFor([&] { return Player->FileCount() > 3; }, 1000));
            EXPECT_EQ(Player->FileCount(), 3u);
        }
        EXPECT_EQ(MarkedRows(), Case.Damaged);
        EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), Case.Highlight);
        EXPECT_EQ(frmTunlaMainForm->OnTrackFinished.Data(), frmPlayAlbum);
        // And goes after its moment; the marks stay.
        EXPECT_TRUE(WaitFor([&] { return Note->Note().isEmpty(); }, 10000));
        EXPECT_FALSE(Note->isVisible());
        EXPECT_EQ(frmPlayAlbum->GetTimeBar()->isVisible(), Case.Plays >= 0);
        EXPECT_EQ(MarkedRows(), Case.Damaged);
        EXPECT_TRUE(Errors.Texts.empty());
        FScreens.reset();
        QDir(QString::fromStdString(FMusic.At("Artist"))).removeRecursively();
    }
}

// A song that opens but yields no audio is one that cannot be played, also as the first song of
// the first album after the start, when nothing sounded before it.
TEST_F(PlayAlbumTest, SongThatHoldsNoAudioIsMarkedAndTheAlbumGoesOn) {
    for (const char* Name : {"Silent.flac", "Silent.m4a", "Silent.mp3"}) {
        SCOPED_TRACE(Name);
        MakeAlbum("Album", {"Song 1"});
        MakeSilentSong(FMusic.At(std::string("Artist/Album/") + Name));
        Start("\"SongTypes\"=\"mp3;flac;m4a\"\n");
        TAlbumItem* Item = Album("Album");
        Open(Item);
        ASSERT_EQ(Item->GetItem(0)->FTitle, "Silent");
        TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
        ASSERT_TRUE(WaitFor([&] { return MarkedRows() == std::vector{0}; }));
        EXPECT_EQ(frmPlayAlbum->GetPlayNote()->Note(),
                  QString::fromUtf8("Cannot play \u201cSilent\u201d"));
        ASSERT_TRUE(WaitFor([&] { return Player->Sounding() && PlayedRow(Item) == 1; }));
        EXPECT_EQ(MarkedRows(), std::vector{0});
        EXPECT_TRUE(Errors.Texts.empty());
        FScreens.reset();
        QDir(QString::fromStdString(FMusic.At("Artist"))).removeRecursively();
    }
}

// A song that cannot be played reads as one: its row is dimmed and its mark stands right after
// its title, as large as the play marker on the playing row, highlighted or not.
TEST_F(PlayAlbumTest, MarkOfASongThatCannotBePlayedIsDrawnOnItsRow) {
    MakeAlbum("Album", 3);
    Damage({0});
    Start();
    TAlbumItem* Item = Album("Album");
    Open(Item);
    ASSERT_TRUE(WaitFor([&] { return PlayedRow(Item) == 1 && MarkedRows() == std::vector{0}; }));
    TListBox* List = frmPlayAlbum->GetSongList();
    List->SetItemIndex(2);
    ASSERT_TRUE(WaitFor([&] { return List->MarkedIndex() == 1; }));
    const auto Row = [List](int Row) {
        return List->viewport()->grab(List->visualRect(List->model()->index(Row, 0))).toImage();
    };
    // The rows' titles are alike ("Song 0" ...): their marks start at the same place.
    const int After = 4 + List->fontMetrics().horizontalAdvance("Song 0") + 4;
    struct TInk {
        int Top = 1000, Bottom = -1, Brightest = 0;
    };
    const auto Ink = [](const QImage& Image, int From, int To) {
        TInk Found;
        const int Fill = qGray(Image.pixel(Image.width() - 1, 0));
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = From; X < To; ++X) {
                const int Gray = qGray(Image.pixel(X, Y));
                Found.Brightest = std::max(Found.Brightest, Gray);
                if (std::abs(Gray - Fill) > 60) {
                    Found.Top = std::min(Found.Top, Y);
                    Found.Bottom = std::max(Found.Bottom, Y);
                }
            }
        return Found;
    };
    const TInk Mark = Ink(Row(0), After, After + 40);
    const TInk Marker = Ink(Row(1), After, After + 40);
    EXPECT_GE(Mark.Bottom, 0) << "no mark after the title";
    EXPECT_EQ(Ink(Row(2), After, After + 40).Bottom, -1) << "a mark on a row that has none";
    EXPECT_NEAR(Mark.Bottom - Mark.Top, Marker.Bottom - Marker.Top, 2);
    // Dimmed: its title darker than that of a row that can play.
    EXPECT_LT(Ink(Row(0), 0, After).Brightest + 40, Ink(Row(2), 0, After).Brightest);
    // Highlighted, it keeps its mark.
    List->SetItemIndex(0);
    EXPECT_GE(Ink(Row(0), After, After + 40).Bottom, 0);
}

// Under the cover the song of the album that plays stands in large type with what it does, in
// the space the screen leaves free, light on the picture; the heading says "Now Playing" only
// while a song of the album plays or waits, and an album with nothing playing has no block.
TEST_F(PlayAlbumTest, TheBlockUnderTheCoverSaysWhatPlaysAndTheHeadingOnlyWhileItDoes) {
    MakeAlbum("Album", {"01 Allegro ma non troppo, un poco maestoso, the first movement", "02"},
              true);
    FMusic.MakeDir("Artist/Empty");
    Start();
    Open(Album("Album"));
    const TNowPlayingPanel* Panel = frmPlayAlbum->GetPanel();
    ASSERT_TRUE(WaitFor([&] { return Panel->StateText() == "Playing"; }));
    EXPECT_FALSE(frmPlayAlbum->GetUntitledCorner()->isVisible());
    EXPECT_TRUE(Panel->TimeBar()->isVisible());
    // Its own space: on the screen, over no control of the design, under the cover.
    const QRect Block = Panel->geometry();
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(Block));
    for (const QWidget* Control : std::initializer_list<const QWidget*>{
             frmPlayAlbum->GetCoverArt(), frmPlayAlbum->GetSongList(),
             frmPlayAlbum->GetArtistName(), frmPlayAlbum->GetAlbumName()})
        EXPECT_FALSE(Block.intersects(Control->geometry())) << Control->objectName().toStdString();
    EXPECT_GE(Block.top(), frmPlayAlbum->GetCoverArt()->geometry().bottom());
    // Its title reads against the screen's picture behind it.
    const QImage Shown = frmPlayAlbum->grab().toImage();
    const QRect Title(Block.left(), Block.top() + 30, Block.width(), 70);
    EXPECT_GE(WorstContrast(Shown, Title, QRect(Block.left(), Block.top() + 100, Block.width(), 2)),
              4.5);
    EXPECT_TRUE(Panel->TitleLines().join(' ').startsWith("01 Allegro ma non troppo"));

    PressKey(Qt::Key_MediaPause);
    EXPECT_TRUE(WaitFor([&] { return Panel->StateText() == "Paused"; }));
    EXPECT_FALSE(frmPlayAlbum->GetUntitledCorner()->isVisible());
    PressKey(Qt::Key_MediaStop);
    EXPECT_TRUE(WaitFor([&] { return Panel->StateText() == "Stopped"; }));
    EXPECT_TRUE(frmPlayAlbum->GetUntitledCorner()->isVisible());
    EXPECT_FALSE(Panel->TimeBar()->isVisible());

    // An album with no songs: nothing of it plays, the album's name alone heads it.
    Press(Qt::Key_Escape);
    Open(Album("Empty"));
    EXPECT_FALSE(Panel->isVisible());
    EXPECT_TRUE(frmPlayAlbum->GetUntitledCorner()->isVisible());
    // The corner matches the picture it lies on, its heading aside: along its edges they
    // differ by what the pictures' compression leaves, a level or two.
    frmPlayAlbum->grab();
    const QImage Corner = frmPlayAlbum->GetUntitledCorner()->Bitmap();
    const QImage Back = frmPlayAlbum->GetBackImage()->Bitmap();
    ASSERT_EQ(Corner.size(), QSize(320, 160));
    double Sum = 0;
    int Count = 0;
    for (int Y = 0; Y < 160; ++Y)
        for (int X = 0; X < 320; ++X)
            if (X >= 310 || Y >= 150) {
                const QRgb A = Corner.pixel(X, Y), B = Back.pixel(X, Y);
                Sum += std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) +
                       std::abs(qBlue(A) - qBlue(B));
                Count += 3;
            }
    EXPECT_LT(Sum / Count, 2.0);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Escape before the failure comes: it is marked and noted, and nothing follows it.
TEST_F(PlayAlbumTest, AfterEscapeNothingFollowsASongThatCannotBePlayed) {
    MakeAlbum("Album", 2);
    Damage({0});
    Start();
    Open(Album("Album"));
    Press(Qt::Key_Escape);
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    ASSERT_TRUE(WaitFor([&] { return MarkedRows() == std::vector{0}; }));
    EXPECT_FALSE(WaitFor([&] { return Player->FileCount() > 1; }, 1000));
    EXPECT_FALSE(Player->HasFile());
    EXPECT_EQ(frmTunlaMainForm->GetPlayNote()->Note(),
              QString::fromUtf8("Cannot play \u201cSong 0\u201d"));
    EXPECT_TRUE(frmTunlaMainForm->GetPlayNote()->isVisible());
    EXPECT_EQ(MarkedRows(), std::vector{0});

    // Bound again, the album starts without marks, and goes on past the song this time.
    TAlbumItem* Item = Album("Album");
    Open(Item);
    EXPECT_TRUE(MarkedRows().empty());
    ASSERT_TRUE(WaitFor([&] { return PlayedRow(Item) == 1 && MarkedRows() == std::vector{0}; }));
    EXPECT_TRUE(Errors.Texts.empty());
}

// The note belongs to the album whose song it names: another album opened within its moment
// starts without it.
TEST_F(PlayAlbumTest, NoteOfASongThatCannotBePlayedStaysWithItsAlbum) {
    MakeAlbum("Album", 2);
    Damage({0});
    MakeAlbum("Other", 1);
    Start();
    Open(Album("Album"));
    const TPlayNote* Note = frmPlayAlbum->GetPlayNote();
    ASSERT_TRUE(WaitFor([&] { return !Note->Note().isEmpty(); }));
    Press(Qt::Key_Escape);
    TAlbumItem* Other = Album("Other");
    Open(Other);
    EXPECT_EQ(Note->Note(), QString());
    ASSERT_TRUE(WaitFor(
        [&] { return PlayedRow(Other) == 0 && frmPlayAlbum->GetTimeBar()->Shown().Active; }));
    EXPECT_FALSE(Note->isVisible());
    EXPECT_TRUE(MarkedRows().empty());
    EXPECT_TRUE(Errors.Texts.empty());
}

// The album plays through on its own, each song's end taking the song that waited in the
// player, so the album is loaded once: songs short enough to end while the test runs.
class PlayAlbumQueueTest : public PlayAlbumTest {
protected:
    static void SetUpTestSuite() {
        PlayAlbumTest::SetUpTestSuite();
        Short = new TSongFile(0.6);
    }
    static void TearDownTestSuite() {
        delete Short;
        Short = nullptr;
        PlayAlbumTest::TearDownTestSuite();
    }
    PlayAlbumQueueTest() { FSong = Short; }

    // The player's reports, each with the row selected then, as they reach the relay.
    struct TReport {
        int Old, New, Row;
        bool operator==(const TReport&) const = default;
    };
    void Watch() {
        TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
        FRelay = Player->OnPlayStateChange;
        Player->OnPlayStateChange = TEvent<int, int>(this, &PlayAlbumQueueTest::Report);
    }
    void Report(QObject* Sender, int Old, int New) {
        Reports.push_back({Old, New, frmPlayAlbum->GetSongList()->ItemIndex()});
        FRelay(Sender, Old, New);
    }
    // Each failure goes to OnFailure, then on to the relay.
    void WatchFailures() {
        frmTunlaMainForm->GetPlayer()->OnPlayError =
            TEvent<const std::string&>(this, &PlayAlbumQueueTest::Failure);
    }
    void Failure(QObject* Sender, const std::string& FileName) {
        if (OnFailure)
            OnFailure(FileName);
        frmTunlaMainForm->GetPlayback()->PlayerPlayError(Sender, FileName);
    }
    ~PlayAlbumQueueTest() override {
        if (frmTunlaMainForm && FRelay)
            frmTunlaMainForm->GetPlayer()->OnPlayStateChange = FRelay;
        if (frmTunlaMainForm && OnFailure)
            frmTunlaMainForm->GetPlayer()->OnPlayError = TEvent<const std::string&>(
                frmTunlaMainForm->GetPlayback(), &TPlayback::PlayerPlayError);
    }
    static std::string Queued() { return frmTunlaMainForm->GetPlayer()->NextFileName(); }

    static TSongFile* Short;
    TEvent<int, int> FRelay;
    std::vector<TReport> Reports;
    std::function<void(const std::string&)> OnFailure;
};

TSongFile* PlayAlbumQueueTest::Short = nullptr;

TEST_F(PlayAlbumQueueTest, EachSongFollowsFromTheQueueWithOneReportEach) {
    MakeAlbum("Album", 3);
    Start();
    Watch();
    TAlbumItem* Item = Album("Album");
    Open(Item);
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    ASSERT_TRUE(WaitFor([&] { return Reports.size() >= 6; }, 10000));
    (void)WaitFor([&] { return Reports.size() > 6; }, 1000);
    EXPECT_EQ(Reports, (std::vector<TReport>{
                           {0, 2, 0}, {2, 0, 0}, {0, 2, 1}, {2, 0, 1}, {0, 2, 2}, {2, 0, 2}}));
    EXPECT_EQ(Player->LoadCount(), 1u);
    EXPECT_EQ(Player->FileCount(), 3u);
    EXPECT_EQ(PlayedRow(Item), 2);
    EXPECT_EQ(Queued(), "");
    EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("idle-active") == "yes"; }));
    EXPECT_TRUE(Errors.Texts.empty());
}

// The discs' songs are one list: the queue carries the album from one disc to the next.
TEST_F(PlayAlbumQueueTest, TwoDiscAlbumPlaysThroughAsOneList) {
    const std::string Dir = FMusic.MakeDir("Artist/Two discs");
    for (const char* Name : {"CD1/01 Intro.flac", "CD1/02 Song.flac", "CD2/01 Outro.flac"})
        MakeSong(FMusic.WriteFile(std::string("Artist/Two discs/") + Name), 0.6);
    WriteJpeg(FMusic.WriteFile("Artist/Two discs/CD1/cover.jpg"), 64, 64, qRgb(200, 30, 30));
    Start("\"SongTypes\"=\"flac\"\n\"CoverFiles\"=\"Folder.jpg;cover.jpg\"\n"
          "\"DiscFolders\"=dword:00000001\n");
    Watch();
    TAlbumItem* Item = Album("Two discs");
    Open(Item);
    const QString Dot = QString::fromUtf8(" \u00b7 ");
    EXPECT_EQ(
        frmPlayAlbum->GetSongList()->Lines(),
        (QStringList{"CD1" + Dot + "01 Intro", "CD1" + Dot + "02 Song", "CD2" + Dot + "01 Outro"}));
    // The strip and the desktop say the disc with the title; the album is the album's folder.
    EXPECT_EQ(frmTunlaMainForm->GetPlayback()->NowPlaying().Title, "CD1" + Dot + "01 Intro");
    ASSERT_TRUE(WaitFor([] { return frmTunlaMainForm->GetPlayer()->Sounding(); }));
    const TMprisState State = frmTunlaMainForm->GetPlayback()->MprisState();
    EXPECT_EQ(State.Title, ("CD1" + Dot + "01 Intro").toStdString());
    EXPECT_EQ(State.Artist, "Artist");
    EXPECT_EQ(State.Album, "Two discs");
    EXPECT_EQ(State.ArtFile, Dir + "/CD1/cover.jpg");
    EXPECT_TRUE(WaitFor([] { return !frmPlayAlbum->GetCoverArt()->Bitmap().isNull(); }));

    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    ASSERT_TRUE(WaitFor([&] { return Reports.size() >= 6; }, 10000));
    EXPECT_EQ(Reports, (std::vector<TReport>{
                           {0, 2, 0}, {2, 0, 0}, {0, 2, 1}, {2, 0, 1}, {0, 2, 2}, {2, 0, 2}}));
    EXPECT_EQ(Player->LoadCount(), 1u);
    EXPECT_EQ(Player->FileCount(), 3u);
    EXPECT_EQ(LastPlayed().File, Dir + "/CD2/01 Outro.flac");
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayAlbumQueueTest, WhatWaitsIsTheRowAfterTheSelectedOneWhileTheScreenShows) {
    FSong = Song; // long songs: nothing ends by itself here
    MakeAlbum("Album", 4);
    Start();
    TAlbumItem* Item = Album("Album");
    Open(Item);
    const auto File = [&](int Row) { return Item->GetItem(Row)->FFileName; };
    EXPECT_EQ(Queued(), File(1));
    const struct {
        int Key;
        std::string Expected;
    } Steps[] = {{Qt::Key_Down, File(2)},   {Qt::Key_End, ""},       {Qt::Key_Home, File(1)},
                 {Qt::Key_Return, File(1)}, {Qt::Key_Down, File(2)}, {Qt::Key_Escape, ""}};
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Key);
        Press(Step.Key);
        EXPECT_EQ(Queued(), Step.Expected);
    }
    EXPECT_FALSE(frmTunlaMainForm->OnTrackFinished);
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayAlbumQueueTest, AfterEscapeNothingFollowsTheSongThatPlaysOn) {
    MakeAlbum("Album", 3);
    Start();
    Watch();
    Open(Album("Album"));
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return Reports.size() >= 2; }, 5000));
    (void)WaitFor([&] { return Reports.size() > 2; }, 1500);
    EXPECT_EQ(Reports, (std::vector<TReport>{{0, 2, 0}, {2, 0, 0}}));
    EXPECT_EQ(Player->FileCount(), 1u);
    EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("idle-active") == "yes"; }));
    EXPECT_TRUE(Errors.Texts.empty());
}

// A middle song that cannot be played, taken from the queue at the end of the one before: it
// is marked, and the one after it plays.
TEST_F(PlayAlbumQueueTest, MiddleSongThatCannotBePlayedIsPassedOver) {
    MakeAlbum("Album", 3);
    Damage({1});
    Start();
    Watch();
    TAlbumItem* Item = Album("Album");
    Open(Item);
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    ASSERT_TRUE(WaitFor([&] { return Reports.size() >= 4; }, 10000));
    EXPECT_EQ(Reports, (std::vector<TReport>{{0, 2, 0}, {2, 0, 0}, {0, 2, 2}, {2, 0, 2}}));
    EXPECT_EQ(MarkedRows(), std::vector{1});
    EXPECT_EQ(Player->FileCount(), 3u);
    EXPECT_EQ(PlayedRow(Item), 2);
    EXPECT_EQ(Player->MpvProperty("idle-active"), "yes");
    EXPECT_TRUE(Errors.Texts.empty());
}

// The same for a middle song that opens but yields no audio: it ends as a failure, never as the
// end of a song.
TEST_F(PlayAlbumQueueTest, MiddleSongThatHoldsNoAudioIsPassedOver) {
    const std::string Dir = MakeAlbum("Album", {"Song 0", "Song 2"});
    MakeSilentSong(Dir + "/Song 1.m4a");
    Start("\"SongTypes\"=\"mp3;m4a\"\n");
    Watch();
    TAlbumItem* Item = Album("Album");
    Open(Item);
    ASSERT_EQ(Item->GetItem(1)->FTitle, "Song 1");
    ASSERT_TRUE(WaitFor([&] { return MarkedRows() == std::vector{1}; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !Reports.empty() && Reports.back() == TReport{2, 0, 2}; }));
    EXPECT_EQ(std::count(Reports.begin(), Reports.end(), TReport{2, 0, 1}), 0);
    EXPECT_EQ(MarkedRows(), std::vector{1});
    EXPECT_EQ(PlayedRow(Item), 2);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Never a loop: once every row tried since a song last sounded has failed, nothing more is
// tried, even where the row after the highlighted one is one that failed before.
TEST_F(PlayAlbumQueueTest, AlbumWhoseSongsAllFailStopsWithoutALoop) {
    MakeAlbum("Album", 3);
    Damage({0, 1, 2});
    Start();
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    std::vector<int> Failed;
    WatchFailures();
    OnFailure = [&](const std::string&) {
        Failed.push_back(frmPlayAlbum->GetSongList()->ItemIndex());
        // The listener goes back to the top just as the last one fails.
        if (Failed.size() == 3)
            frmPlayAlbum->GetSongList()->SetItemIndex(0);
    };
    Open(Album("Album"));
    ASSERT_TRUE(WaitFor([&] { return Failed.size() >= 3; }));
    EXPECT_FALSE(WaitFor([&] { return Failed.size() > 3; }, 1000));
    EXPECT_EQ(Failed, (std::vector{0, 1, 2}));
    EXPECT_EQ(Player->FileCount(), 3u);
    EXPECT_FALSE(Player->HasFile());
    EXPECT_EQ(MarkedRows(), (std::vector{0, 1, 2}));
    // A fresh Enter tries again.
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Failed.size() >= 4; }));
    EXPECT_EQ(Player->FileCount(), 4u);
    EXPECT_TRUE(Errors.Texts.empty());
}

// The same in every play mode, for songs that the player opens and then fails: a repeat's new
// round is no new start, and the album stops once each song has failed once.
TEST_F(PlayAlbumQueueTest, AlbumWhoseSongsAllFailStopsInEveryMode) {
    const struct {
        const char* Title;
        bool Shuffle;
        TRepeat Repeat;
    } Modes[] = {{"repeat none", false, TRepeat::None},
                 {"repeat album", false, TRepeat::Album},
                 {"repeat one", false, TRepeat::One},
                 {"shuffle, repeat album", true, TRepeat::Album}};
    for (const auto& Mode : Modes) {
        SCOPED_TRACE(Mode.Title);
        const std::string Dir = FMusic.MakeDir("Artist/Album");
        for (const char* Name : {"Song 0.mp3", "Song 1.mp3", "Song 2.mp3"})
            MakeSilentSong(Dir + "/" + Name);
        Start();
        TPlayback* Playback = frmTunlaMainForm->GetPlayback();
        Playback->SetShuffle(Mode.Shuffle);
        Playback->SetRepeat(Mode.Repeat);
        TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
        Open(Album("Album"));
        ASSERT_TRUE(WaitFor([&] { return MarkedRows() == std::vector{0, 1, 2}; }));
        EXPECT_FALSE(WaitFor([&] { return Player->FileCount() > 3; }, 1000));
        EXPECT_EQ(Player->FileCount(), 3u);
        EXPECT_FALSE(Player->HasFile());
        EXPECT_TRUE(Errors.Texts.empty());
        FScreens.reset();
        QDir(QString::fromStdString(FMusic.At("Artist"))).removeRecursively();
    }
}

// What a key meant for a lower screen did when it reached that screen while one above was on
// view: the lower screen rebinds, and its rescan destroys the items the screens above show.
TEST_F(PlayAlbumTest, RebindingBeneathAnOpenScreenLeavesNoScreenHoldingFreedItems) {
    MakeAlbum("First", 2, true);
    MakeAlbum("Second", 1);
    FMusic.MakeDir("Other/Album");
    Start();
    ASSERT_TRUE(WalkToTheFirstAlbum());
    const TPlayed Playing = LastPlayed();
    TMusicLibrary* Library = frmTunlaMainForm->FLibrary.get();
    Word Enter = VK_RETURN;

    // Another artist's grid leaves the album screen on the album it shows, which lives on.
    frmArtistList->SelectIndex(1);
    frmArtistList->lbArtistListKeyDown(frmArtistList->GetList(), Enter, 0);
    EXPECT_TRUE(frmPlayAlbum->isVisible());
    ASSERT_NE(frmPlayAlbum->FAlbum, nullptr);
    EXPECT_EQ(frmPlayAlbum->FAlbum->FName, "First");
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Press(Qt::Key_Escape);
    EXPECT_EQ(TForm::ShowingStack().back(), frmPlayAlbum);

    // Its own artist's grid rescans the albums: the album screen goes, and nothing follows.
    frmArtistList->SelectIndex(0);
    frmArtistList->lbArtistListKeyDown(frmArtistList->GetList(), Enter, 0);
    EXPECT_FALSE(frmPlayAlbum->isVisible());
    EXPECT_EQ(frmPlayAlbum->FAlbum, nullptr);
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Count(), 0);
    EXPECT_EQ(TForm::ShowingStack().back(), frmAlbumList);
    ASSERT_EQ(frmAlbumList->CoverCount(), 2);
    for (int I = 0; I < 2; ++I)
        EXPECT_EQ(frmAlbumList->Cover(I)->FAlbum, Library->GetItem(0)->GetItem(I));
    SongEnds();
    EXPECT_EQ(LastPlayed(), Playing);

    // MUSIC rescans the artists: the grid and the album screen both go.
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Press(Qt::Key_Return);
    ASSERT_TRUE(frmPlayAlbum->isVisible());
    frmTunlaMainForm->TVButton1ButtonPress(frmTunlaMainForm->GetButton(0));
    EXPECT_EQ(TForm::ShowingStack(), (std::vector<TForm*>{frmTunlaMainForm, frmArtistList}));
    EXPECT_EQ(frmAlbumList->CoverCount(), 0);
    EXPECT_EQ(frmPlayAlbum->FAlbum, nullptr);
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Count(), 0);
    const TPlayed Replayed = LastPlayed();
    SongEnds();
    EXPECT_EQ(LastPlayed(), Replayed);

    // And the road goes on from the fresh listing.
    ASSERT_TRUE(WaitActive(frmArtistList));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_EQ(frmPlayAlbum->FAlbum, Library->GetItem(0)->GetItem(0));
    ExpectRowsOfTheBoundAlbum();
    EXPECT_EQ(LastPlayed().File, FMusic.At("Artist/First/Song 0.mp3"));
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayAlbumTest, ReopeningAnAlbumFromTheSameGridReadsItsFolderAgain) {
    const std::string Dir = MakeAlbum("Album", {"One", "Two", "Three"});
    Start();
    ASSERT_TRUE(WalkToTheFirstAlbum());
    TListBox* List = frmPlayAlbum->GetSongList();
    EXPECT_EQ(List->Lines(), (QStringList{"One", "Three", "Two"}));

    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Dir + "/One.mp3")));
    Song->CopyTo(Dir + "/Four.mp3");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_EQ(List->Lines(), (QStringList{"Four", "Three", "Two"}));
    ExpectRowsOfTheBoundAlbum();
    EXPECT_EQ(LastPlayed().File, Dir + "/Four.mp3");
    EXPECT_TRUE(Errors.Texts.empty());
}

} // namespace
