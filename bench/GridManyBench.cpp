/*
 * Times how long an artist's album grid takes to come up and be drawn, as a ratio to a plain
 * listing of the same folders. GridTenThousandBench makes the data once, gives its library to the
 * artist list, then has ProgramMs and FloorMs measure in alternating order. ProgramMs drives the
 * screens with key presses and goes back to the artist list, where its next call has to start. A
 * failed check throws before the figure is printed.
 */
#include "GridManyBench.h"

#include "BenchSupport.h"
#include "TestSupport.h"

#include "platform/system/FolderListing.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "uMusicLib.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Albums = 10000;

void Require(bool Ok, const char* What) {
    if (!Ok)
        throw std::runtime_error(std::string("grid-10000: ") + What);
}

/// One artist of Albums album folders, each with its Folder.jpg (hard links of one picture:
/// each is still a file of its own to look up).
struct TManyAlbums {
    TTempDir Dir;
    std::string ArtistPath;
    std::unique_ptr<TMusicLibrary> Library;

    TManyAlbums() {
        const std::string Cover = Dir.WriteFile("cover.jpg", CoverJpegBytes(300, 300, 1));
        ArtistPath = Dir.MakeDir("music/Many");
        for (int I = 0; I < Albums; ++I) {
            const std::string Album = Dir.MakeDir("music/Many/Album " + std::to_string(I + 1));
            // The links all add to one inode's count, 10,001 names at the end, so the file system
            // has to allow that many.
            Require(::link(Cover.c_str(), (Album + "/Folder.jpg").c_str()) == 0,
                    "cannot link a cover");
        }
        Library = std::make_unique<TMusicLibrary>(Dir.At("music"));
    }
};

// An active window alone is not enough: the cover count has to match too, so a grid not yet filled
// does not stop the clock.
bool GridOnView() {
    return QApplication::activeWindow() == frmAlbumList && frmAlbumList->CoverCount() == Albums;
}

double ProgramMs() {
    Require(WaitActive(frmArtistList), "the artist list is not active");
    const double Start = NowMs();
    Press(Qt::Key_Return);
    Require(WaitUntil(GridOnView, 30000), "the grid did not come up");
    (void)frmAlbumList->grab();
    // Read after grab(), which renders the grid, so drawing it is part of the time; the Escape
    // below is not.
    const double Ms = NowMs() - Start;
    Press(Qt::Key_Escape);
    return Ms;
}

double FloorMs(const std::string& ArtistPath) {
    const double Start = NowMs();
    int Covers = 0;
    TFolderListing Listing(ArtistPath);
    while (Listing.ReadEntry()) {
        struct stat Info;
        // The comparison yields 1 for a file found and 0 otherwise, so an entry with no Folder.jpg
        // adds nothing.
        Covers +=
            ::stat(JoinPath(JoinPath(ArtistPath, Listing.GetEntry().Name), "Folder.jpg").c_str(),
                   &Info) == 0;
    }
    Require(Covers == Albums, "the floor found the wrong number of covers");
    return NowMs() - Start;
}

} // namespace

void GridTenThousandBench() {
    if (!BenchSelected("grid-10000"))
        return;
    const double Made = NowMs();
    // Kept to the end of the run: the screens keep pointers into the library.
    static const TManyAlbums Data;
    std::fprintf(stderr, "grid-10000 data made in %.0f ms\n", NowMs() - Made);
    frmArtistList->SetLibrary(Data.Library.get());
    frmArtistList->Show();
    std::vector<double> Program, Floor;
    for (int Rep = 0; Rep < 7; ++Rep) {
        // Each goes first in turn; the first round warms the page cache.
        const bool ProgramFirst = Rep % 2 == 0;
        const double A = ProgramFirst ? ProgramMs() : FloorMs(Data.ArtistPath);
        const double B = ProgramFirst ? FloorMs(Data.ArtistPath) : ProgramMs();
        if (Rep == 0)
            continue;
        // A is whichever ran first: in round 1 that is the floor, so the program's time is B.
        // Rounds 1 to 6 leave six samples of each, three from either order.
        Program.push_back(ProgramFirst ? A : B);
        Floor.push_back(ProgramFirst ? B : A);
    }
    std::fprintf(stderr,
                 "grid of %d albums: Enter on the artist to the grid on view %.2f ms; listing "
                 "the folder and checking each cover file %.2f ms\n",
                 Albums, Median(Program), Median(Floor));
    PrintFigure("grid-10000-bind-vs-floor", Median(Program) / Median(Floor));
}
