/*
 * Lays out small folder trees in temporary directories and checks the artists, albums and songs
 * that TMusicLibrary makes of them. Each level is listed the first time its count or an item is
 * asked for and then kept until Scan, which replaces the children, so pointers to old children
 * must not be used after it. The earlier tests cover which entries count, their order, their paths
 * and their lifetime; the later ones cover what the settings add: song types, cover names, disc
 * folders and ignored articles. A few tests need no files, as titles and names are worked out from
 * the path text alone.
 */
#include "uMusicLib.h"

#include "TestSupport.h"
#include "platform/base/Exceptions.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Artists that write their name to a log when they are destroyed, so a test can see which
// objects a rescan took away and in which order.
class TCountedArtist : public TArtistItem {
public:
    TCountedArtist(TMusicLibrary* Library, const std::string& Name,
                   std::vector<std::string>& Destroyed)
        : TArtistItem(Library, Name), FDestroyed(Destroyed) {}
    // FName is still readable here, because the base class and its members are destroyed only
    // after this body has run.
    ~TCountedArtist() override { FDestroyed.push_back(FName); }

private:
    // A reference, so the log must outlive the artist.
    std::vector<std::string>& FDestroyed;
};

// The log lives outside the library: the artists write to it while the library goes.
class TCountingLibrary : public TMusicLibrary {
public:
    // The base constructor runs before FDestroyed is bound and could not reach the CreateItem
    // below. That works because the library lists nothing until it is first asked.
    TCountingLibrary(const std::string& Path, std::vector<std::string>& Destroyed)
        : TMusicLibrary(Path), FDestroyed(Destroyed) {}
    // Counts over all scans and is never reset: 3 after the first listing of three folders, 6
    // after a rescan that finds three again.
    int Made = 0;

protected:
    // Called for each folder that becomes an artist; the returned pointer hands the new artist
    // over to the library.
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override {
        ++Made;
        // The artist gets the log itself instead of reaching it through the library: when the base
        // class destroys its children, this derived part of the library is already gone.
        return std::make_unique<TCountedArtist>(this, Name, FDestroyed);
    }

private:
    std::vector<std::string>& FDestroyed;
};

// Asking for the count lists the library if that has not happened yet. The names are copies, so
// they stay valid after a rescan.
std::vector<std::string> ArtistNames(TMusicLibrary& Library) {
    std::vector<std::string> Names;
    for (int I = 0; I < Library.GetCount(); ++I)
        Names.push_back(Library.GetItem(I)->FName);
    return Names;
}

// Like ArtistNames, this lists the album on first use, so a test that needs an unlisted album must
// not call it too early.
std::vector<std::string> SongTitles(TAlbumItem& Album) {
    std::vector<std::string> Titles;
    for (int I = 0; I < Album.GetCount(); ++I)
        Titles.push_back(Album.GetItem(I)->FTitle);
    return Titles;
}

} // namespace

TEST(MusicLibrary, MissingEmptyOrFileRootHasNoArtistsAndIsScanned) {
    TTempDir Dir;
    Dir.MakeDir("empty");
    Dir.WriteFile("plain.txt", "x");
    for (const std::string& Root : {Dir.At("missing"), Dir.At("empty"), Dir.At("plain.txt")}) {
        SCOPED_TRACE(Root);
        TMusicLibrary Library(Root);
        EXPECT_FALSE(Library.IsScanned());
        EXPECT_EQ(Library.GetCount(), 0);
        // A listing that found nothing still counts as done, so a root that is missing or no
        // folder looks the same as an empty one and raises no error.
        EXPECT_TRUE(Library.IsScanned());
    }
}

// Follows one song down from the root and checks at each level the path going down and the pointer
// going back up.
TEST(MusicLibrary, TreeOfArtistsAlbumsAndSongsWithPathsAndBackReferences) {
    TTempDir Dir;
    Dir.WriteFile("Band/Live/01 Intro.mp3");
    Dir.MakeDir("Band/Studio");
    TMusicLibrary Library(Dir.Path());

    ASSERT_EQ(ArtistNames(Library), std::vector<std::string>{"Band"});
    TArtistItem* Band = Library.GetItem(0);
    EXPECT_EQ(Band->GetPath(), Dir.At("Band"));

    // "Studio" is empty and still an album: whether a folder holds songs plays no part in listing
    // it.
    ASSERT_EQ(Band->GetCount(), 2);
    TAlbumItem* Live = Band->GetItem(0);
    EXPECT_EQ(Live->FName, "Live");
    EXPECT_EQ(Live->FArtist, Band);
    EXPECT_EQ(Live->GetPath(), Dir.At("Band/Live"));
    // No such picture exists here. Without one the answer is the path where the default cover
    // would lie, so a name from this call does not prove that there is a file.
    EXPECT_EQ(Live->GetCoverFileName(), Dir.At("Band/Live/Folder.jpg"));
    ASSERT_EQ(Live->GetCount(), 1);
    TSongItem* Song = Live->GetItem(0);
    EXPECT_EQ(Song->FTitle, "01 Intro");
    EXPECT_EQ(Song->FFileName, Dir.At("Band/Live/01 Intro.mp3"));
    EXPECT_EQ(Song->FAlbum, Live);
    EXPECT_EQ(Band->GetItem(1)->FName, "Studio");
}

// A link counts as what it points to, so both kinds of link are needed beside the real entries.
enum class TEntryKind { Folder, File, LinkToFolder, LinkToFile };

// Covers and notes lie beside the folders at every level of a real collection.
TEST(MusicLibrary, OnlyFoldersAreArtistsAndAlbums) {
    // The rows stand in the order of the listing, where case is ignored, because Expected is
    // filled in row order; a new row has to go in its sorted place. The folder "Live.mp3" counts,
    // since an ending matters only for files.
    const struct {
        const char* Name;
        TEntryKind Kind;
        bool Counts;
    } Cases[] = {
        {"A folder", TEntryKind::Folder, true},
        {"artist.jpg", TEntryKind::File, false},
        {"Folder.jpg", TEntryKind::File, false},
        {"Linked folder", TEntryKind::LinkToFolder, true},
        {"Linked.mp3", TEntryKind::LinkToFile, false},
        {"Live.mp3", TEntryKind::Folder, true},
        {"notes.txt", TEntryKind::File, false},
    };
    TTempDir Dir;
    // The link targets lie beside "root" and "artists", not inside them, so they never appear in a
    // listing themselves.
    const std::string Elsewhere = Dir.MakeDir("elsewhere");
    const std::string ElsewhereFile = Dir.WriteFile("elsewhere.txt");
    // The same entries in the music root and in an artist's folder.
    for (const std::string Level : {"root", "artists/Band"}) {
        Dir.MakeDir(Level);
        std::vector<std::string> Expected;
        for (const auto& Case : Cases) {
            const QString Path = QString::fromStdString(Dir.At(Level + "/" + Case.Name));
            switch (Case.Kind) {
            case TEntryKind::Folder:
                Dir.MakeDir(Level + "/" + Case.Name);
                break;
            case TEntryKind::File:
                Dir.WriteFile(Level + "/" + Case.Name, "x");
                break;
            case TEntryKind::LinkToFolder:
                // QFile::link takes the target first and the name of the new link second.
                QFile::link(QString::fromStdString(Elsewhere), Path);
                break;
            case TEntryKind::LinkToFile:
                QFile::link(QString::fromStdString(ElsewhereFile), Path);
                break;
            }
            if (Case.Counts)
                Expected.push_back(Case.Name);
        }
        SCOPED_TRACE(Level);
        if (Level == "root") {
            TMusicLibrary Library(Dir.At("root"));
            EXPECT_EQ(ArtistNames(Library), Expected);
        } else {
            // Band is the only folder in "artists", so the same entries are now read one level
            // deeper, as albums.
            TMusicLibrary Library(Dir.At("artists"));
            ASSERT_EQ(Library.GetCount(), 1);
            TArtistItem* Band = Library.GetItem(0);
            std::vector<std::string> Albums;
            for (int I = 0; I < Band->GetCount(); ++I)
                Albums.push_back(Band->GetItem(I)->FName);
            EXPECT_EQ(Albums, Expected);
        }
    }
}

// Folder says how the entry is made, Song whether the album should list it.
struct TEntryCase {
    const char* Name;
    bool Folder;
    bool Song;
};

TEST(MusicLibrary, SongRuleKeepsOnlyMp3AndWmaFilesInListingOrder) {
    // The last ending decides, in any case: "x.mp3.wma" is a song, "a.mp3.bak" is not, and "mp3"
    // without a dot has no ending at all. The songs among the rows must stay in listing order.
    const TEntryCase Cases[] = {
        {"01 Intro.mp3", false, true}, {"02 Song.WMA", false, true}, {"03 Other.Mp3", false, true},
        {"04 lower.wma", false, true}, {"10 Ten.mP3", false, true},  {"cover.jpg", false, false},
        {"notes.txt", false, false},   {"Bonus.mp3", true, false},   {"a.mp3.bak", false, false},
        {"b.mp4", false, false},       {"Folder.jpg", false, false}, {"mp3", false, false},
        {"song.mp3x", false, false},   {"x.mp3.wma", false, true},
    };
    TTempDir Dir;
    const std::string AlbumPath = Dir.MakeDir("Artist/Album");
    std::vector<std::string> Expected;
    for (const TEntryCase& Case : Cases) {
        if (Case.Folder)
            Dir.MakeDir(std::string("Artist/Album/") + Case.Name);
        else
            Dir.WriteFile(std::string("Artist/Album/") + Case.Name);
        if (Case.Song) {
            const std::string Name = Case.Name;
            // Takes off a dot and three letters, which fits .mp3 and .wma: "x.mp3.wma" becomes
            // "x.mp3". A song row with a longer ending would need another way.
            Expected.push_back(Name.substr(0, Name.size() - 4));
        }
    }
    TMusicLibrary Library(Dir.Path());
    // GetItem lists on first use just as GetCount does, so no count has to be asked for first.
    TAlbumItem* Album = Library.GetItem(0)->GetItem(0);
    ASSERT_EQ(Album->GetPath(), AlbumPath);
    // The listing's order is the file manager's: "10 Ten" after "04 lower", "x..." last.
    EXPECT_EQ(SongTitles(*Album), Expected);
}

TEST(MusicLibrary, SongTitleIsTheNameLessItsOwnExtension) {
    // These items are built by hand and nothing is read from "/music". Each keeps a pointer to its
    // parent, so library, artist and album are declared in that order and outlive the songs.
    TMusicLibrary Library("/music");
    TArtistItem Artist(&Library, "A");
    TAlbumItem Album(&Artist, "B");
    // Only the last ending goes: "a.b.m4a" gives "a.b", a name without a dot stays whole, and
    // ".mp3" leaves an empty title. The rule does not depend on the song types of the library, so
    // "01 Intro.flac" loses its ending under default settings too.
    const std::pair<const char*, const char*> Cases[] = {{".mp3", ""},
                                                         {"a.MP3", "a"},
                                                         {"Mixed Case.Wma", "Mixed Case"},
                                                         {"abc", "abc"},
                                                         {"01 Intro.flac", "01 Intro"},
                                                         {"x.opus", "x"},
                                                         {"a.b.m4a", "a.b"},
                                                         {"Track.ogg", "Track"}};
    for (const auto& [Name, Title] : Cases) {
        TSongItem Song(&Album, Name);
        EXPECT_EQ(Song.FTitle, Title) << Name;
        // The file name keeps its ending; only the title loses it.
        EXPECT_EQ(Song.FFileName, std::string("/music/A/B/") + Name);
    }
}

TEST(MusicLibrary, HiddenAndSystemEntriesAreAbsentReadOnlySongsPresent) {
    TTempDir Dir;
    // One hidden name at each level, each with an .mp3 that would otherwise be found, so nothing
    // but the leading dot can keep it out.
    Dir.WriteFile(".hidden artist/Album/a.mp3");
    Dir.WriteFile("Artist/.hidden album/a.mp3");
    Dir.WriteFile("Artist/Album/.hidden.mp3");
    const std::string ReadOnly = Dir.WriteFile("Artist/Album/read only.mp3");
    // Takes away write permission but leaves the file readable.
    QFile::setPermissions(QString::fromStdString(ReadOnly), QFile::ReadOwner | QFile::ReadGroup);
    // A dangling link is neither a folder nor a file.
    QFile::link(QString::fromStdString(Dir.At("nowhere")),
                QString::fromStdString(Dir.At("Dangling")));
    // The name passes the song rule, so this link is left out only because there is no file behind
    // it.
    QFile::link(QString::fromStdString(Dir.At("nowhere.mp3")),
                QString::fromStdString(Dir.At("Artist/Album/dangling.mp3")));

    TMusicLibrary Library(Dir.Path());
    ASSERT_EQ(ArtistNames(Library), std::vector<std::string>{"Artist"});
    TArtistItem* Artist = Library.GetItem(0);
    ASSERT_EQ(Artist->GetCount(), 1);
    EXPECT_EQ(Artist->GetItem(0)->FName, "Album");
    EXPECT_EQ(SongTitles(*Artist->GetItem(0)), std::vector<std::string>{"read only"});
}

// Paths are joined by adding a slash, with no tidying: a root ending in "/" gives "//Artist". Two
// paths to one folder may therefore differ as text when the root is written differently.
TEST(MusicLibrary, PathsAlwaysInsertTheSeparator) {
    TTempDir Dir;
    Dir.MakeDir("Artist");
    TMusicLibrary Slashed(Dir.Path() + "/");
    ASSERT_EQ(Slashed.GetCount(), 1);
    EXPECT_EQ(Slashed.GetItem(0)->GetPath(), Dir.Path() + "//Artist");

    // The empty root lists the root of the file system.
    TMusicLibrary Empty("");
    // Reads the real root of the machine, where the test relies on at least one visible folder.
    ASSERT_GT(Empty.GetCount(), 0);
    for (int I = 0; I < Empty.GetCount(); ++I)
        EXPECT_EQ(Empty.GetItem(I)->GetPath(), "/" + Empty.GetItem(I)->FName);
}

TEST(MusicLibrary, FolderIsListedLazilyAndOnlyOnce) {
    TTempDir Dir;
    Dir.WriteFile("Artist/Album/1.mp3");
    TMusicLibrary Library(Dir.Path());
    // Nothing is read at construction: an artist added afterwards is seen.
    Dir.WriteFile("Later/x.txt");
    // Artist and Later. A folder with no song in it still counts as an artist.
    ASSERT_EQ(Library.GetCount(), 2);

    TAlbumItem* Album = Library.GetItem(0)->GetItem(0);
    // Listing the artist made the album object but did not read the album's own folder; each level
    // waits for its own first use.
    EXPECT_FALSE(Album->IsScanned());
    EXPECT_EQ(Album->GetCount(), 1);
    Dir.WriteFile("Artist/Album/2.mp3");
    // The new file is not noticed, since the first listing is kept until Scan.
    EXPECT_EQ(Album->GetCount(), 1);
    EXPECT_EQ(SongTitles(*Album), std::vector<std::string>{"1"});
    // Scanning the album replaces its songs only, so the Album pointer stays good while pointers
    // to its songs would not.
    Album->Scan();
    EXPECT_EQ(SongTitles(*Album), (std::vector<std::string>{"1", "2"}));
}

TEST(MusicLibrary, ScanReflectsChangesAndDestroysOldChildrenLastFirst) {
    TTempDir Dir;
    for (const char* Name : {"A", "B", "C"})
        Dir.MakeDir(Name);
    // Declared outside the block below so that it is still there when the library and its last
    // artists are destroyed.
    std::vector<std::string> Destroyed;
    {
        TCountingLibrary Library(Dir.Path(), Destroyed);
        ASSERT_EQ(ArtistNames(Library), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(Library.Made, 3);
        EXPECT_TRUE(Destroyed.empty());

        Dir.MakeDir("D");
        QDir(QString::fromStdString(Dir.At("B"))).removeRecursively();
        // Nothing is matched up or reused: A and C are destroyed and made anew although their
        // folders did not change, which is why all three names are logged and Made goes from 3 to
        // 6.
        Library.Scan();
        EXPECT_EQ(Destroyed, (std::vector<std::string>{"C", "B", "A"}));
        EXPECT_EQ(Library.Made, 6);
        EXPECT_EQ(ArtistNames(Library), (std::vector<std::string>{"A", "C", "D"}));
        // Empties the log so that the last check sees only the artists of the second listing.
        Destroyed.clear();
    }
    // The root takes its children with it, the last one first.
    EXPECT_EQ(Destroyed, (std::vector<std::string>{"D", "C", "A"}));
}

TEST(MusicLibrary, IndexOutsideTheChildrenThrowsTheListError) {
    TTempDir Dir;
    for (const char* Name : {"A", "B", "C"})
        Dir.MakeDir(Name);
    TMusicLibrary Library(Dir.Path());
    // The first index past three artists, and one below zero.
    for (const int Index : {3, -1}) {
        try {
            Library.GetItem(Index);
            // Reached only when GetItem returned without throwing.
            ADD_FAILURE() << "no error for " << Index;
        } catch (const EListError& Error) {
            // The message carries the index asked for, as in "List index out of bounds (-1)".
            EXPECT_EQ(std::string(Error.what()),
                      "List index out of bounds (" + std::to_string(Index) + ")");
        }
    }
    // The item is left as it was.
    EXPECT_EQ(ArtistNames(Library), (std::vector<std::string>{"A", "B", "C"}));
}

namespace {

// One album as a tagging tool leaves it: songs of every kind, covers under several names, a
// sub-folder named like a song, a folder of scans and a disc.
class AlbumLayout : public ::testing::Test {
protected:
    // Runs once for the suite and not for each test, so tests may read this tree but must not
    // change it.
    static void SetUpTestSuite() {
        Dir = new TTempDir;
        // WriteFile makes the file with its folders and returns the full path, which MakeSong then
        // fills with real audio.
        for (const char* Song : {"01 a.mp3", "02 b.FLAC", "03 c.ogg", "04 d.opus", "05 e.m4a",
                                 "06 f.wma", "CD1/01 x.flac", "CD1/02 y.flac", "Disc 2/01 z.mp3"})
            MakeSong(Dir->WriteFile(std::string("Artist/Album/") + Song), 0.2);
        for (const char* Picture : {"cover.jpg", "Folder.PNG", "Scans/front.jpg", "CD1/front.jpg"})
            WriteJpeg(Dir->WriteFile(std::string("Artist/Album/") + Picture), 8, 8, 0xFF3080C0);
        // Ends like a song but is an empty folder, so it must come out neither as a song nor as a
        // disc.
        Dir->MakeDir("Artist/Album/Live.flac");
        Dir->WriteFile("Artist/Album/notes.txt", "x");
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    // Static because the suite's set-up and tear-down are static and run without a fixture object.
    static TTempDir* Dir;
};

TTempDir* AlbumLayout::Dir = nullptr;

} // namespace

TEST_F(AlbumLayout, SettingsDecideTheSongsAndTheCover) {
    const std::string Dot = " \xC2\xB7 ";
    // The first list holds the song types, the second the cover names in order of preference, and
    // the last flag turns discs on. With front.jpg, folder.png, cover.jpg the first name is absent
    // from the album folder itself, so the second wins, matched without regard to case and
    // returned as "Folder.PNG". In the last row CD1 holds front.jpg, the preferred name, yet the
    // album's own cover.jpg comes first.
    const struct {
        const char* Name;
        TLibrarySettings Settings;
        std::vector<std::string> Titles;
        std::string Cover; // empty: none
    } Cases[] = {
        {"no settings: MP3 and WMA, Folder.jpg only", {}, {"01 a", "06 f"}, ""},
        {"FLAC only", {{"flac"}, {"Folder.jpg"}, false, false}, {"02 b"}, ""},
        {"every kind, cover.jpg",
         {{"mp3", "WMA", "flac", "ogg", "oga", "opus", "m4a"}, {"Folder.jpg", "cover.jpg"}},
         {"01 a", "02 b", "03 c", "04 d", "05 e", "06 f"},
         "cover.jpg"},
        {"the names' order, not the listing's, and any case",
         {{"opus"}, {"front.jpg", "folder.png", "cover.jpg"}},
         {"04 d"},
         "Folder.PNG"},
        {"discs after the album's own songs; a folder without songs is no disc",
         {{"flac", "mp3"}, {"Folder.jpg"}, false, true},
         {"01 a", "02 b", "CD1" + Dot + "01 x", "CD1" + Dot + "02 y", "Disc 2" + Dot + "01 z"},
         ""},
        {"the album's own cover before the first disc's",
         {{"flac"}, {"front.jpg", "cover.jpg"}, false, true},
         {"02 b", "CD1" + Dot + "01 x", "CD1" + Dot + "02 y"},
         "cover.jpg"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The settings are fixed when a library is made, so each case builds its own over the same
        // folder.
        TMusicLibrary Library(Dir->Path(), Case.Settings);
        TAlbumItem* Album = Library.GetItem(0)->GetItem(0);
        ASSERT_EQ(Album->FName, "Album");
        // The grid finds the cover away from the tree, before any listing of the album.
        const TAlbumCover Searched = Album->GetCoverSearch().Find();
        // This is what first lists the songs. It has to stay below the search, or the test would
        // no longer show that a cover is found without a listing.
        EXPECT_EQ(SongTitles(*Album), Case.Titles);
        const std::string Expected =
            Case.Cover.empty() ? "" : Dir->At("Artist/Album/" + Case.Cover);
        EXPECT_EQ(Album->GetCover().CoverFile, Expected);
        EXPECT_EQ(Searched.CoverFile, Expected);
        // Never empty: where CoverFile finds nothing, this names the first cover of the settings
        // inside the album folder.
        EXPECT_EQ(Album->GetCoverFileName(),
                  Case.Cover.empty() ? Dir->At("Artist/Album/" + Case.Settings.CoverFiles[0])
                                     : Expected);
        // FirstSong is the first in the album's final order, so the album's own songs come before
        // those of its discs.
        EXPECT_EQ(Album->GetCover().FirstSong, Album->GetItem(0)->FFileName);
    }
}

TEST(MusicLibrary, DiscSongsLieInTheirFoldersAndTheFirstDiscStandsInForTheAlbum) {
    TTempDir Dir;
    // Neither album has songs of its own, so what they show comes from their discs alone.
    for (const char* Song : {"CD1/01 Intro.flac", "CD1/02 Song.flac", "CD2/01 Outro.flac"})
        MakeSong(Dir.WriteFile(std::string("A/Two discs/") + Song), 0.2);
    WriteJpeg(Dir.WriteFile("A/Two discs/CD1/cover.jpg"), 8, 8, 0xFF3080C0);
    WriteJpeg(Dir.WriteFile("A/Two discs/CD2/folder.jpg"), 8, 8, 0xFF3080C0);
    MakeSong(Dir.WriteFile("A/Second disc's cover only/CD1/01 a.flac"), 0.2);
    MakeSong(Dir.WriteFile("A/Second disc's cover only/CD2/01 b.flac"), 0.2);
    WriteJpeg(Dir.WriteFile("A/Second disc's cover only/CD2/Folder.jpg"), 8, 8, 0xFF3080C0);

    const TLibrarySettings Settings{{"flac"}, {"Folder.jpg", "cover.jpg"}, false, true};
    TMusicLibrary Library(Dir.Path(), Settings);
    TArtistItem* Artist = Library.GetItem(0);
    ASSERT_EQ(Artist->GetCount(), 2);
    // Albums come in name order, which puts "Second disc's cover only" before "Two discs".
    TAlbumItem* SecondOnly = Artist->GetItem(0);
    TAlbumItem* Album = Artist->GetItem(1);
    ASSERT_EQ(Album->GetCount(), 3);
    // Songs are numbered on through the discs: 0 and 1 lie in CD1, 2 is the first of CD2.
    const TSongItem* Song = Album->GetItem(1);
    EXPECT_EQ(Song->FTitle, "CD1 \xC2\xB7 02 Song");
    // The bare folder name, kept apart from the title that already starts with it.
    EXPECT_EQ(Song->FDisc, "CD1");
    EXPECT_EQ(Song->FFileName, Dir.At("A/Two discs/CD1/02 Song.flac"));
    EXPECT_EQ(Album->GetItem(2)->FFileName, Dir.At("A/Two discs/CD2/01 Outro.flac"));
    // CD1's cover.jpg, though CD2 holds the first name of the list.
    for (const TAlbumCover& Cover : {Album->GetCover(), Album->GetCoverSearch().Find()}) {
        // The disc is settled before the name: CD1 has only the second name of the list, CD2 has
        // the first, and CD1 wins.
        EXPECT_EQ(Cover.CoverFile, Dir.At("A/Two discs/CD1/cover.jpg"));
        EXPECT_EQ(Cover.FirstSong, Dir.At("A/Two discs/CD1/01 Intro.flac"));
    }
    // Only the first disc stands in: the second's cover is not the album's.
    for (const TAlbumCover& Cover :
         {SecondOnly->GetCoverSearch().Find(), (SecondOnly->Scan(), SecondOnly->GetCover())}) {
        // A braced list is evaluated from left to right, so the search ran before Scan listed the
        // album. Both ways find no cover and must still agree on the first song.
        EXPECT_EQ(Cover.CoverFile, "");
        EXPECT_EQ(Cover.FirstSong, Dir.At("A/Second disc's cover only/CD1/01 a.flac"));
    }
    // Without the setting the discs are folders beside the songs, as always.
    TMusicLibrary Plain(Dir.Path(), {{"flac"}, {"cover.jpg"}, false, false});
    TAlbumItem* PlainAlbum = Plain.GetItem(0)->GetItem(1);
    // The album itself is still listed; it just has no songs, as the .flac files lie one level too
    // deep.
    EXPECT_EQ(PlainAlbum->GetCount(), 0);
    EXPECT_EQ(PlainAlbum->GetCoverSearch().Find().CoverFile, "");
}

TEST(MusicLibrary, SongNamesUnderTheRootSayTheDisc) {
    // Only the text of the paths is used, so no files are made. Two folders below the root are
    // artist and album, and a third is the disc, which goes into the title while AlbumPath stops
    // before it: ".../Live/CD2/01 Intro.opus" gives "/music/Band/Live". A root with a trailing
    // slash matches the double slash that the library itself writes. Outside the root the last two
    // folders count as artist and album, so CD1 becomes the album there.
    const struct {
        const char* Root;
        const char* Path;
        TSongNames Names;
    } Cases[] = {
        {"/music",
         "/music/Band/Live/01 Intro.flac",
         {"Band", "Live", "01 Intro", "/music/Band/Live"}},
        {"/music",
         "/music/Band/Live/CD2/01 Intro.opus",
         {"Band", "Live", "CD2 \xC2\xB7 01 Intro", "/music/Band/Live"}},
        {"/music/",
         "/music//Band/Live/Disc 1/a.b.m4a",
         {"Band", "Live", "Disc 1 \xC2\xB7 a.b", "/music//Band/Live"}},
        {"", "/Band/Live/CD1/x.ogg", {"Band", "Live", "CD1 \xC2\xB7 x", "/Band/Live"}},
        // Outside the root: from the path alone.
        {"/other", "/music/Band/Live/CD1/x.mp3", {"Live", "CD1", "x", "/music/Band/Live/CD1"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        const TSongNames Names = SongNamesOf(Case.Path, Case.Root);
        EXPECT_EQ(Names.Artist, Case.Names.Artist);
        EXPECT_EQ(Names.Album, Case.Names.Album);
        EXPECT_EQ(Names.Title, Case.Names.Title);
        EXPECT_EQ(Names.AlbumPath, Case.Names.AlbumPath);
    }
}

// With articles, every level is filed by the word after them; without, as a file manager shows.
TEST(MusicLibrary, ArticlesToIgnoreFileNamesByTheWordAfterThem) {
    TTempDir Dir;
    for (const char* Artist : {"The Beatles", "Abba", "Björk", "The The", "Theodore", "A Tribe"})
        Dir.MakeDir(Artist);
    for (const char* Album : {"The White Album", "Abbey Road", "Let It Be"})
        Dir.MakeDir(std::string("The Beatles/") + Album);
    for (const char* Song : {"The End.mp3", "Because.mp3", "Sun King.mp3"})
        Dir.WriteFile(std::string("The Beatles/Abbey Road/") + Song);

    TLibrarySettings Settings;
    // The articles are separated by semicolons and each is written with the space that follows it.
    // "Theodore" is not cut: filed as "odore" it would come before "The The".
    Settings.IgnoreArticles = TArticles::Parse("The ;A ");
    TMusicLibrary Library(Dir.Path(), Settings);
    // Only the place in the list changes, not the name shown: "The Beatles" is filed under B, "The
    // The" under its second word and "A Tribe" under T.
    EXPECT_EQ(ArtistNames(Library), (std::vector<std::string>{"Abba", "The Beatles", "Björk",
                                                               "The The", "Theodore", "A Tribe"}));
    TArtistItem* Beatles = Library.GetItem(1);
    ASSERT_EQ(Beatles->GetCount(), 3);
    EXPECT_EQ(Beatles->GetItem(0)->FName, "Abbey Road");
    EXPECT_EQ(Beatles->GetItem(2)->FName, "The White Album");
    TAlbumItem* Album = Beatles->GetItem(0);
    // "The End" is filed under E and so comes before "Sun King"; by its full name it would be
    // last.
    EXPECT_EQ(SongTitles(*Album), (std::vector<std::string>{"Because", "The End", "Sun King"}));
    EXPECT_EQ(Album->GetCover().FirstSong, Album->GetItem(0)->FFileName);

    // A second library over the same folders with default settings: the articles belong to a
    // library's settings and leave others alone, so "The Beatles" is back under T and "A Tribe"
    // comes first.
    TMusicLibrary Plain(Dir.Path());
    EXPECT_EQ(ArtistNames(Plain), (std::vector<std::string>{"A Tribe", "Abba", "Björk",
                                                             "The Beatles", "The The", "Theodore"}));
}
