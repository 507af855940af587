#include "ServerBench.h"

#include "BenchSupport.h"
#include "PlayStartHeardBench.h"
#include "TestSupport.h"

#include "platform/network/SubsonicClient.h"
#include "tunlaAlbumList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"
#include "uServerLib.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Albums = 1000;
constexpr int CoverSide = 1000;

void Require(bool Ok, const std::string& What) {
    if (!Ok)
        throw std::runtime_error("server: " + What);
}

/// While it lives, what the calling thread starts runs on the cores the benchmark is not pinned
/// to, where there are any: the server stands for another machine of the household, and on the
/// benchmark's two cores it would compete with the program it serves.
class TOtherCores {
public:
    TOtherCores() {
        CPU_ZERO(&FOld);
        if (::sched_getaffinity(0, sizeof FOld, &FOld) != 0)
            return;
        cpu_set_t Others;
        CPU_ZERO(&Others);
        const long Cores = ::sysconf(_SC_NPROCESSORS_ONLN);
        for (long Core = 0; Core < Cores && Core < CPU_SETSIZE; ++Core)
            if (!CPU_ISSET(Core, &FOld))
                CPU_SET(Core, &Others);
        FMoved = CPU_COUNT(&Others) > 0 && ::sched_setaffinity(0, sizeof Others, &Others) == 0;
        std::fprintf(stderr, "server: on %s\n", FMoved ? "cores of its own" : "the same cores");
    }
    ~TOtherCores() {
        if (FMoved)
            ::sched_setaffinity(0, sizeof FOld, &FOld);
    }
    TOtherCores(const TOtherCores&) = delete;
    TOtherCores& operator=(const TOtherCores&) = delete;

private:
    cpu_set_t FOld;
    bool FMoved = false;
};

std::unique_ptr<TSupysonic> StartServer(const std::string& Music) {
    const TOtherCores Elsewhere;
    auto Server = std::make_unique<TSupysonic>(Music);
    Require(Server->Started(), Server->SkipReason());
    return Server;
}

std::unique_ptr<TMusicLibrary> ServerLibrary(const TSupysonic& Server, const std::string& Covers) {
    const TSubsonicAccount Account{
        Server.Url(), TSupysonic::SupysonicUser, TSupysonic::SupysonicPassword, {}};
    return std::make_unique<TMusicLibrary>(
        TServerSource::RootOf(Server.Url()), TLibrarySettings{},
        std::make_unique<TServerSource>(Account, TLibrarySettings{}, Covers));
}

// A folder's listing made on a worker, as the screens have it made, and taken by the tree.
void ListAway(TDirectoryItem& Folder) {
    Folder.Take(std::async(std::launch::async, Folder.Reader()).get());
    Require(Folder.Error().empty(), Folder.Error());
}

bool PageShown() {
    if (frmAlbumList->CoverCount() == 0 || frmAlbumList->Waiting())
        return false;
    for (int I = 0; I < std::min(TfrmAlbumList::CoversPerPage, frmAlbumList->CoverCount()); ++I)
        if (frmAlbumList->Cover(I)->FImage->Bitmap().isNull())
            return false;
    return true;
}

// Binding an artist up to its first page's covers shown.
double BindUntilShown(TArtistItem* Artist) {
    Require(WaitUntil([] { return !frmAlbumList->CoversLoading(); }, 30000),
            "the grid did not settle");
    const double Start = NowMs();
    frmAlbumList->Show();
    frmAlbumList->SetArtist(Artist);
    (void)frmAlbumList->grab();
    Require(WaitUntil(PageShown, 60000), "the first page of covers did not come up");
    const double Ms = NowMs() - Start;
    Require(WaitUntil([] { return !frmAlbumList->CoversLoading(); }, 30000),
            "the grid did not settle");
    return Ms;
}

/// One artist of Albums albums, each with its song and its cover (hard links of one of each),
/// as a folder and on the server.
struct TGridData {
    TTempDir Dir, Covers;
    std::unique_ptr<TSupysonic> Server;
    std::unique_ptr<TMusicLibrary> Folder, OnServer;

    TGridData() {
        const std::string Song = MakeSong(Dir.At("song.mp3"), 0.1);
        const std::string Cover =
            Dir.WriteFile("cover.jpg", CoverJpegBytes(CoverSide, CoverSide, 3));
        for (int I = 0; I < Albums; ++I) {
            const std::string Album = Dir.MakeDir("music/Many/Album " + std::to_string(I + 1));
            Require(::link(Cover.c_str(), (Album + "/Folder.jpg").c_str()) == 0, "cannot link");
            Require(::link(Song.c_str(), (Album + "/01 Song.mp3").c_str()) == 0, "cannot link");
        }
        Folder = std::make_unique<TMusicLibrary>(Dir.At("music"));
        Server = StartServer(Dir.At("music"));
    }
};

void ServerGridBench() {
    if (!BenchSelected("server-grid"))
        return;
    const double Made = NowMs();
    static const TGridData Data;
    std::fprintf(stderr, "server grid data made and scanned in %.0f ms\n", NowMs() - Made);
    ListAway(*Data.Folder);
    TArtistItem* Local = Data.Folder->GetItem(0);
    // The first bind of each run lists the artist on the server and fetches its page's covers
    // (a first run) or checks them with the server (a run after it); then the list is kept
    // and the covers are on disk.
    std::vector<double> FirstRun, NextRun, LocalMs, ServerMs;
    for (int Run = 0; Run < 3; ++Run) {
        TTempDir Fresh;
        const std::unique_ptr<TMusicLibrary> Library =
            ServerLibrary(*Data.Server, Run == 0 ? Fresh.Path() : Data.Covers.Path());
        ListAway(*Library);
        const double Cold = BindUntilShown(Library->GetItem(0));
        (Run == 0 ? FirstRun : NextRun).push_back(Cold);
        (void)BindUntilShown(Local);
    }
    // What the server itself takes to list the artist, asked by a client of its own.
    std::vector<double> ListingMs;
    TSubsonicClient Client(
        {Data.Server->Url(), TSupysonic::SupysonicUser, TSupysonic::SupysonicPassword, {}});
    std::async(std::launch::async, [&] {
        const std::string Artist = Client.Indexes().Entries.at(0).Id;
        for (int Rep = 0; Rep < 3; ++Rep) {
            const double Start = NowMs();
            Require(Client.Directory(Artist).size() == Albums, "the server lists the wrong albums");
            ListingMs.push_back(NowMs() - Start);
        }
    }).get();
    // The same artist bound again and again, in turn with the folder.
    const std::unique_ptr<TMusicLibrary> Library = ServerLibrary(*Data.Server, Data.Covers.Path());
    ListAway(*Library);
    (void)BindUntilShown(Library->GetItem(0));
    for (int Rep = 0; Rep < 12; ++Rep)
        for (int K = 0; K < 2; ++K) {
            const bool OnServer = (K + Rep) % 2 == 0;
            const double Ms = BindUntilShown(OnServer ? Library->GetItem(0) : Local);
            if (Rep < 2)
                continue; // warm-up
            (OnServer ? ServerMs : LocalMs).push_back(Ms);
        }
    frmAlbumList->Unbind();
    std::fprintf(stderr,
                 "server grid of %d albums, bind to the first page's covers shown: server %.2f ms "
                 "(its first bind in a run: %.2f ms the first run, %.2f ms a run after; the "
                 "server's listing of the artist alone %.2f ms), folder %.2f ms\n",
                 Albums, Median(ServerMs), Median(FirstRun), Median(NextRun), Median(ListingMs),
                 Median(LocalMs));
    PrintFigure("server-grid-bind-vs-local", Median(ServerMs) / Median(LocalMs));
    PrintFigure("server-grid-first-bind-vs-local", Median(NextRun) / Median(LocalMs));
    PrintFigure("server-grid-first-bind-vs-listing", Median(NextRun) / Median(ListingMs));
}

/// One artist of two albums on the server, each with a cover and one song: the one timed, and
/// the other that plays before it.
struct TPlayData {
    TTempDir Dir, Covers;
    std::unique_ptr<TSupysonic> Server;
    std::unique_ptr<TMusicLibrary> Library;
    std::string TimedPath, OtherPath; // the streams' addresses up to their credentials
    std::string TimedUrl, OtherUrl;   // whole, for the bare player

    TPlayData() {
        Dir.WriteFile("music/Artist/Album 1/Folder.jpg", CoverJpegBytes(1500, 1500, 1));
        Dir.WriteFile("music/Artist/Album 2/Folder.jpg", CoverJpegBytes(1500, 1500, 2));
        MakeSong(Dir.At("music/Artist/Album 1/Timed.mp3"), 0.5);
        MakeSong(Dir.At("music/Artist/Album 2/Other.mp3"), 1.5);
        Server = StartServer(Dir.At("music"));
        Library = ServerLibrary(*Server, Covers.Path());
        ListAway(*Library);
        // The songs' ids, from the server itself.
        TSubsonicClient Client(
            {Server->Url(), TSupysonic::SupysonicUser, TSupysonic::SupysonicPassword, {}});
        std::async(std::launch::async, [&] {
            const std::string Artist = Client.Indexes().Entries.at(0).Id;
            const std::vector<TSubsonicEntry> Albums = Client.Directory(Artist);
            for (const TSubsonicEntry& Album : Albums) {
                const std::string Song = Client.Directory(Album.Id).at(0).Id;
                const std::string Path = Server->Url() + "/rest/stream?id=" + Song + "&";
                (Album.Name == "Album 1" ? TimedPath : OtherPath) = Path;
                (Album.Name == "Album 1" ? TimedUrl : OtherUrl) = Client.StreamUrl(Song);
            }
        }).get();
        Require(!TimedUrl.empty() && !OtherUrl.empty(), "the songs' ids were not found");
    }
};

void ServerPlayStartBench() {
    if (!BenchSelected("server-play-start"))
        return;
    static const TPlayData Data;
    // Playback plays the songs of its library: the server's, for this while.
    frmTunlaMainForm->GetPlayback()->SetLibrary(Data.Library.get());
    frmAlbumList->Show();
    frmAlbumList->SetArtist(Data.Library->GetItem(0));
    Require(WaitUntil(PageShown, 30000), "the grid did not come up");
    const THeardStart Heard =
        MeasureHeardStart("server heard start", {Data.TimedPath, Data.TimedUrl, true},
                          {Data.OtherPath, Data.OtherUrl, true}, 16);
    frmAlbumList->Unbind();
    frmPlayAlbum->Unbind();
    frmTunlaMainForm->GetPlayback()->SetLibrary(frmTunlaMainForm->FLibrary.get());
    std::fprintf(stderr,
                 "server heard start: Enter on a tile to the first audio out %.2f ms from idle, "
                 "%.2f ms while another album plays; bare mpv loadfile of the same address "
                 "%.2f ms and %.2f ms\n",
                 Heard.ProgramIdle, Heard.ProgramSwitching, Heard.BareIdle, Heard.BareSwitching);
    PrintFigure("server-play-start-heard-vs-mpv", Heard.ProgramIdle / Heard.BareIdle);
    PrintFigure("server-play-start-heard-vs-mpv-while-playing",
                Heard.ProgramSwitching / Heard.BareSwitching);
}

} // namespace

void ServerBench() {
    ServerGridBench();
    ServerPlayStartBench();
}
