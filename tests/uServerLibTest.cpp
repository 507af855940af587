#include "uServerLib.h"

#include "TestSupport.h"
#include "platform/pictures/Picture.h"

#include <QImage>
#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <string>

namespace {

// The library as the screens see it: every artist, album and song, in order, by name.
std::string Tree(TMusicLibrary& Library) {
    std::string Text;
    Library.Scan();
    for (int I = 0; I < Library.GetCount(); ++I) {
        TArtistItem* Artist = Library.GetItem(I);
        Text += Artist->FName + ":";
        for (int J = 0; J < Artist->GetCount(); ++J) {
            TAlbumItem* Album = Artist->GetItem(J);
            Text += " [" + Album->FName + ":";
            for (int K = 0; K < Album->GetCount(); ++K)
                Text += " " + Album->GetItem(K)->FTitle;
            Text += "]";
        }
        Text += "\n";
    }
    return Text;
}

// A listing, as the screens have it made: on a worker.
TFolderRead Read(TDirectoryItem& Folder) {
    return std::async(std::launch::async, Folder.Reader()).get();
}

TMusicLibrary ServerLibrary(const std::string& Url, const std::string& User,
                            const std::string& Password, const TLibrarySettings& Settings,
                            const std::string& Covers) {
    return TMusicLibrary(TServerSource::RootOf(Url), Settings,
                         std::make_unique<TServerSource>(TSubsonicAccount{Url, User, Password, {}},
                                                         Settings, Covers));
}

QImage Decoded(const PictureLoader::TDecode& Decode, QSize Size) {
    return std::async(std::launch::async, [&] { return Decode(Size, TFit::Stretch); }).get();
}

} // namespace

// What a collection looks like on the server is what it looks like on the disk: names from the
// folders and files (never the tags), the same songs, discs and order.
TEST(ServerLibrary, TheServersFoldersAreTheCollectionAsTheDiskHasIt) {
    TTempDir Music, Covers;
    MakeSong(Music.MakeDir("Alpha/Album 2") + "/01 Song.mp3", 0.2, "A title from the tag");
    WriteJpeg(Music.At("Alpha/Album 2/Folder.jpg"), 64, 64, qRgb(0, 0, 200));
    MakeSong(Music.MakeDir("Alpha/Album 10") + "/10 Ten.mp3", 0.2);
    MakeSong(Music.At("Alpha/Album 10/9 Nine.mp3"), 0.2);
    MakeSong(Music.At("Alpha/Album 10/Not a song.flac"), 0.2);
    MakeSong(Music.At("Alpha/Loose.mp3"), 0.2); // beside the albums
    MakeSong(Music.MakeDir("beta/Double/CD1") + "/01 a.mp3", 0.2);
    WriteJpeg(Music.At("beta/Double/CD1/Folder.jpg"), 64, 64, qRgb(0, 200, 0));
    MakeSong(Music.MakeDir("beta/Double/CD2") + "/01 b.mp3", 0.2);
    MakeSong(Music.At("Top.mp3"), 0.2); // beside the artists
    TSupysonic Server(Music.Path());
    if (!Server.Started())
        GTEST_SKIP() << Server.SkipReason();

    TLibrarySettings Settings;
    Settings.DiscFolders = true;
    TMusicLibrary OnDisk(Music.Path(), Settings);
    TMusicLibrary OnServer = ServerLibrary(Server.Url(), TSupysonic::SupysonicUser,
                                           TSupysonic::SupysonicPassword, Settings, Covers.Path());
    EXPECT_EQ(Tree(OnServer), Tree(OnDisk));
    EXPECT_EQ(Tree(OnServer), "Alpha: [Album 2: 01 Song] [Album 10: 9 Nine 10 Ten]\n"
                              "beta: [Double: CD1 \xC2\xB7 01 a CD2 \xC2\xB7 01 b]\n");
    // Paths as a folder tree's, under the server's address.
    TAlbumItem* Album = OnServer.GetItem(0)->GetItem(0);
    EXPECT_EQ(Album->GetItem(0)->FFileName, Server.Url() + "/Alpha/Album 2/01 Song.mp3");

    // Covers come at the size they are drawn, the album's own or its first disc's, and are
    // kept on disk.
    const QImage Blue = Decoded(Album->CoverDecoder(false), QSize(20, 20));
    ASSERT_FALSE(Blue.isNull());
    EXPECT_EQ(Blue.size(), QSize(20, 20));
    EXPECT_GT(qBlue(Blue.pixel(10, 10)), 150);
    const QImage Green =
        Decoded(OnServer.GetItem(1)->GetItem(0)->CoverDecoder(false), QSize(20, 20));
    ASSERT_FALSE(Green.isNull());
    EXPECT_GT(qGreen(Green.pixel(10, 10)), 150);
    EXPECT_FALSE(QDir(QString::fromStdString(Covers.Path())).isEmpty());

    // What the player opens is the song's untranscoded stream on that server, and the song is
    // found again as a resume looks for it.
    const std::optional<std::string> Stream =
        OnServer.Source().StreamOf(Album->GetItem(0)->FFileName);
    ASSERT_TRUE(Stream);
    EXPECT_TRUE(Stream->starts_with(Server.Url() + "/rest/stream?id=")) << *Stream;
    EXPECT_NE(Stream->find("format=raw"), std::string::npos);
    TMusicLibrary Restarted = ServerLibrary(Server.Url(), TSupysonic::SupysonicUser,
                                            TSupysonic::SupysonicPassword, Settings, Covers.Path());
    const auto Check = [&](const std::string& Path) {
        return std::async(std::launch::async, Restarted.Source().SongChecker(Path)).get();
    };
    EXPECT_TRUE(Check(Server.Url() + "/beta/Double/CD2/01 b.mp3"));
    EXPECT_FALSE(Check(Server.Url() + "/beta/Double/CD2/02 gone.mp3"));
    EXPECT_FALSE(Check(Server.Url() + "/Gamma/Album/01 x.mp3"));
}

// Under every setting the server's order is the disk's: with articles to ignore, artists,
// albums, discs' songs and songs go by the word after their article on both.
TEST(ServerLibrary, TheServersOrderIsTheDisksUnderEverySetting) {
    TTempDir Music, Covers;
    for (const char* Song :
         {"The Beatles/Abbey Road/01 Come Together.mp3", "Abba/The Album/01 Eagle.mp3",
          "Abba/Arrival/01 Dancing Queen.mp3", "Cure/Disintegration/The End.mp3",
          "Cure/Disintegration/A Day.mp3", "Cure/Disintegration/Blackbird.mp3",
          "Cure/Double/CD1/B.mp3", "Cure/Double/CD1/The A.mp3"}) {
        const std::string Path = Song;
        MakeSong(Music.MakeDir(Path.substr(0, Path.rfind('/'))) + Path.substr(Path.rfind('/')),
                 0.2);
    }
    TSupysonic Server(Music.Path());
    if (!Server.Started())
        GTEST_SKIP() << Server.SkipReason();

    TLibrarySettings Plain, Articles;
    Articles.IgnoreArticles = TArticles::Parse(QStringLiteral("The ;A "));
    TLibrarySettings Discs = Articles;
    Discs.DiscFolders = true;
    const std::pair<TLibrarySettings, std::string> Cases[] = {
        {Plain, "Abba: [Arrival: 01 Dancing Queen] [The Album: 01 Eagle]\n"
                "Cure: [Disintegration: A Day Blackbird The End] [Double:]\n"
                "The Beatles: [Abbey Road: 01 Come Together]\n"},
        {Articles, "Abba: [The Album: 01 Eagle] [Arrival: 01 Dancing Queen]\n"
                   "The Beatles: [Abbey Road: 01 Come Together]\n"
                   "Cure: [Disintegration: Blackbird A Day The End] [Double:]\n"},
        {Discs, "Abba: [The Album: 01 Eagle] [Arrival: 01 Dancing Queen]\n"
                "The Beatles: [Abbey Road: 01 Come Together]\n"
                "Cure: [Disintegration: Blackbird A Day The End] "
                "[Double: CD1 \xC2\xB7 The A CD1 \xC2\xB7 B]\n"},
    };
    for (const auto& [Settings, Expected] : Cases) {
        SCOPED_TRACE(Expected);
        TMusicLibrary OnDisk(Music.Path(), Settings);
        TMusicLibrary OnServer =
            ServerLibrary(Server.Url(), TSupysonic::SupysonicUser, TSupysonic::SupysonicPassword,
                          Settings, Covers.Path());
        EXPECT_EQ(Tree(OnDisk), Expected);
        EXPECT_EQ(Tree(OnServer), Expected);
    }
}

// Lists are kept for the run, and read again once the server says its library changed.
TEST(ServerLibrary, ListsAreKeptUntilTheServerSaysItsLibraryChanged) {
    TTempDir Music, Covers;
    MakeSong(Music.MakeDir("Alpha/One") + "/01 a.mp3", 0.2);
    TSupysonic Server(Music.Path());
    if (!Server.Started())
        GTEST_SKIP() << Server.SkipReason();
    TMusicLibrary Library = ServerLibrary(Server.Url(), TSupysonic::SupysonicUser,
                                          TSupysonic::SupysonicPassword, {}, Covers.Path());
    EXPECT_EQ(Tree(Library), "Alpha: [One: 01 a]\n");
    MakeSong(Music.MakeDir("Alpha/Two") + "/01 b.mp3", 0.2);
    MakeSong(Music.MakeDir("Bravo/Three") + "/01 c.mp3", 0.2);
    EXPECT_EQ(Tree(Library), "Alpha: [One: 01 a]\n");
    // The server learns of them when its owner scans (its clock counts whole seconds).
    QThread::msleep(1100);
    Server.Rescan();
    EXPECT_EQ(Tree(Library), "Alpha: [One: 01 a] [Two: 01 b]\nBravo: [Three: 01 c]\n");
}

// Whatever goes wrong is said in one line in the list's place, and the list is empty; no
// secret is in it.
TEST(ServerLibrary, WhatGoesWrongIsSaidInOneLine) {
    THostileServer Hostile;
    ASSERT_TRUE(Hostile.Started());
    TTempDir Covers;
    const std::pair<std::string, std::string> Cases[] = {
        {Hostile.Url("error40"), "The music server refused the user name or password."},
        {Hostile.Url("html"), "No Subsonic music server answers at " + Hostile.Url("html") + "."},
        {Hostile.Url("wrongjson"),
         "No Subsonic music server answers at " + Hostile.Url("wrongjson") + "."},
        {Hostile.Url("nowhere"),
         "No Subsonic music server answers at " + Hostile.Url("nowhere") + "."},
        {Hostile.Url("big"), "The music server's answer is too large."},
        {Hostile.Url("elsewhere"), "The music server sends Tunla to another address."},
        {Hostile.Url("error10"), "The music server says: Trouble at ping enc:\xE2\x80\xA6"},
        {Hostile.Url("error0"), "The music server says: Trouble at ping"},
        {"http://127.0.0.1:1", "The music server cannot be reached (connection refused)."},
        {"music.local:4533", "The ServerUrl setting is not an http:// or https:// address."},
    };
    for (const auto& [Address, Said] : Cases) {
        TMusicLibrary Library = ServerLibrary(Address, THostileServer::HostileUser,
                                              THostileServer::HostilePassword, {}, Covers.Path());
        const TFolderRead Listing = Read(Library);
        EXPECT_EQ(Listing.Error, Said) << Address;
        EXPECT_TRUE(Listing.Entries.empty());
        Library.Take(Listing);
        EXPECT_EQ(Library.GetCount(), 0);
    }
}

// The server behind its folders: numbers for ids, names from the paths where it gives them and
// from the titles where it hides them, and its covers checked with it once a run.
TEST(ServerLibrary, TitlesStandInForHiddenPathsAndCoversAreCheckedOnceARun) {
    TTempDir Files, Covers;
    WriteJpeg(Files.At("cover.jpg"), 80, 80, qRgb(200, 0, 0));
    THostileServer Hostile({}, Files.At("cover.jpg"));
    ASSERT_TRUE(Hostile.Started());
    TMusicLibrary Library = ServerLibrary(Hostile.Url("ok"), THostileServer::HostileUser,
                                          THostileServer::HostilePassword, {}, Covers.Path());
    EXPECT_EQ(Tree(Library), "Alpha: [First Album: 01 One Two \xE2\x88\x95 Three]\n");
    const auto CoverRequests = [&] {
        const std::vector<std::string> Lines = Hostile.Requests();
        return std::count_if(Lines.begin(), Lines.end(), [](const std::string& Line) {
            return Line.find("getCoverArt") != std::string::npos;
        });
    };
    const auto Covered = [&](TMusicLibrary& In) {
        In.Scan();
        return Decoded(In.GetItem(0)->GetItem(0)->CoverDecoder(false), QSize(30, 30));
    };
    EXPECT_FALSE(Covered(Library).isNull());
    EXPECT_FALSE(Covered(Library).isNull());
    EXPECT_EQ(CoverRequests(), 1);

    // The next run asks whether it changed; the server says no and sends nothing.
    TMusicLibrary NextRun = ServerLibrary(Hostile.Url("ok"), THostileServer::HostileUser,
                                          THostileServer::HostilePassword, {}, Covers.Path());
    Tree(NextRun);
    EXPECT_FALSE(Covered(NextRun).isNull());
    EXPECT_EQ(CoverRequests(), 2);
    EXPECT_NE(Hostile.Requests().back().find("getCoverArt"), std::string::npos);
}
