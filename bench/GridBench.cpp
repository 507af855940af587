/*
 * Measures how the album grid copes with very many albums and with very large pictures, and prints
 * the results as figures. GridScaleBench first builds one set of artist folders and the libraries
 * over them, then runs the measures one after another. They all drive the same global frmAlbumList
 * and, for memory, read the counters of this very process, so each has to wait until the grid has
 * finished loading before the next begins. A wait that runs out or a missing picture throws, which
 * ends the run before that measure prints its figure.
 */
#include "GridBench.h"

#include "BenchSupport.h"
#include "TestSupport.h"

#include "platform/pictures/EmbeddedCover.h"
#include "tunlaAlbumList.h"
#include "uMusicLib.h"

#include <QApplication>
#include <QKeyEvent>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// The figure names spell out "grid-1000" as plain text, so they do not follow a change of this
// number.
constexpr int ManyAlbums = 1000;
constexpr int BigCovers = 6; // one page
// 10000 x 10000 is 100 million pixels, about 400 MB if one cover were decoded whole at four bytes
// a pixel.
constexpr int BigSide = 10000;

void Require(bool Ok, const char* What) {
    if (!Ok)
        throw std::runtime_error(What);
}

// Hard links: a thousand covers on disk cost what six do, and each is still a file of its own.
void Link(const std::string& From, const std::string& To) {
    // link fails when To already exists or lies on another file system; both paths are therefore
    // made under the same temporary directory, each album folder getting its file once.
    Require(::link(From.c_str(), To.c_str()) == 0, "cannot link a cover");
}

struct TGridData {
    // Declared before the libraries, so it is destroyed after them and the folders outlast the
    // objects that were made from them.
    TTempDir Dir;
    std::unique_ptr<TMusicLibrary> Library;
    // The same folders with embedded covers on, as a user would have it for such albums.
    std::unique_ptr<TMusicLibrary> EmbeddedLibrary;
    TArtistItem* Covered = nullptr;
    // The same thousand album names as Covered with nothing inside: the baseline for the cost of
    // covers.
    TArtistItem* Bare = nullptr;
    TArtistItem* Huge = nullptr;
    TArtistItem* Few = nullptr;      // one album, no cover: the idle program
    TArtistItem* Embedded = nullptr; // Covered's pictures, inside each album's one song
    size_t CoverBytes = 0;

    TGridData() {
        std::vector<std::string> Covers, Songs;
        for (unsigned Seed = 0; Seed < 6; ++Seed) {
            const std::string Bytes = CoverJpegBytes(1400, 1400, Seed);
            CoverBytes += Bytes.size();
            Covers.push_back(Dir.WriteFile("covers/" + std::to_string(Seed) + ".jpg", Bytes));
            Songs.push_back(MakeSongWithPictures(Dir.At("covers/" + std::to_string(Seed) + ".mp3"),
                                                 {{Covers.back(), true}}));
        }
        // Up to here the sum over the six covers; from here on the mean size of one, as
        // MemoryBench prints it.
        CoverBytes /= Covers.size();
        for (int I = 0; I < ManyAlbums; ++I) {
            char Name[32];
            std::snprintf(Name, sizeof Name, "Album %04d", I + 1);
            // The remainder deals the six pictures out in turn: albums 1 and 7 get picture 0,
            // album 6 gets picture 5, so any six neighbours show six different ones.
            Link(Covers[static_cast<size_t>(I) % Covers.size()],
                 Dir.MakeDir(std::string("music/Covered/") + Name) + "/Folder.jpg");
            Dir.MakeDir(std::string("music/Bare/") + Name);
            Link(Songs[static_cast<size_t>(I) % Songs.size()],
                 Dir.MakeDir(std::string("music/Embedded/") + Name) + "/01 Song.mp3");
        }
        const std::string Big =
            Dir.WriteFile("covers/big.jpg",
                          JpegBytes(BigSide, BigSide, qRgb(40, 90, 160), TJpegKind::Progressive));
        for (int I = 0; I < BigCovers; ++I)
            Link(Big, Dir.MakeDir("music/Huge/Album " + std::to_string(I + 1)) + "/Folder.jpg");
        Dir.MakeDir("music/Few/Album");
        // Made only now that the folders are complete, since the artists are looked up in it
        // straight away.
        Library = std::make_unique<TMusicLibrary>(Dir.At("music"));
        for (int I = 0; I < Library->GetCount(); ++I) {
            TArtistItem* Artist = Library->GetItem(I);
            if (Artist->FName == "Covered")
                Covered = Artist;
            else if (Artist->FName == "Bare")
                Bare = Artist;
            else if (Artist->FName == "Huge")
                Huge = Artist;
            else if (Artist->FName == "Few")
                Few = Artist;
        }
        TLibrarySettings Embedding;
        Embedding.EmbeddedCovers = true;
        // A second library over the same root. Embedded is taken from this one and the other
        // artists from the first, so Covered is measured without the embedded setting.
        EmbeddedLibrary = std::make_unique<TMusicLibrary>(Dir.At("music"), Embedding);
        for (int I = 0; I < EmbeddedLibrary->GetCount(); ++I)
            if (EmbeddedLibrary->GetItem(I)->FName == "Embedded")
                Embedded = EmbeddedLibrary->GetItem(I);
        // The measures use these pointers without checking them again.
        Require(Covered && Bare && Huge && Few && Embedded, "the grid's artists are missing");
    }
};

// Resident memory now and at its peak, in KiB.
long StatusKb(const char* Field) {
    // A line looks like "VmRSS:   12345 kB": the key with its colon is matched at the start, and
    // stol skips the blanks and stops before the unit, giving 12345. Without such a line the
    // result is -1.
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const std::string Key = std::string(Field) + ":";
    while (std::getline(Status, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stol(Line.substr(Key.size()));
    return -1;
}

void ResetPeak() {
    // Writing 5 sets the kernel's VmHWM back to the present resident size, so a later reading
    // covers only what came after. The temporary stream is flushed and closed at the end of the
    // statement.
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool TileSettled(int Index) {
    // Settled means that no load is outstanding, not that there is a picture; callers that need
    // one look at Bitmap() as well.
    return !frmAlbumList->Cover(Index)->FImage->LoadPending();
}

bool PageSettled() {
    const int First = frmAlbumList->GetPage() * TfrmAlbumList::CoversPerPage;
    // The last page may be short: with six to a page, page 166 of 1000 albums starts at 996 and
    // only 996 to 999 are looked at.
    for (int I = First;
         I < std::min(First + TfrmAlbumList::CoversPerPage, frmAlbumList->CoverCount()); ++I)
        if (!TileSettled(I))
            return false;
    return true;
}

bool GridSettled() {
    return !frmAlbumList->CoversLoading();
}

// Times SetArtist and one paint, which grab does at once without waiting for the event loop.
// Covers may still be loading on return, so the caller waits for them before it measures anything
// else.
double Bind(TArtistItem* Artist) {
    const double Start = NowMs();
    frmAlbumList->SetArtist(Artist);
    (void)frmAlbumList->grab();
    return NowMs() - Start;
}

void BindBench(const TGridData& Data) {
    std::vector<double> With, Without;
    // Each bind replaces the other artist's grid once it has settled, so both start alike.
    const auto Settled = [&](TArtistItem* Artist) {
        const double Ms = Bind(Artist);
        Require(WaitUntil(GridSettled, 10000), "the grid did not settle");
        return Ms;
    };
    for (int Rep = 0; Rep < 12; ++Rep) {
        const double A = Settled(Data.Covered);
        const double B = Settled(Data.Bare);
        if (Rep < 2)
            continue; // warm-up: the page cache
        With.push_back(A);
        Without.push_back(B);
    }
    std::fprintf(stderr, "grid of %d albums: bind + first paint %.2f ms, without covers %.2f ms\n",
                 ManyAlbums, Median(With), Median(Without));
    // 1.0 would mean that a thousand covers add nothing to the bind.
    PrintFigure("grid-1000-bind-vs-no-covers", Median(With) / Median(Without));
}

// Binds an artist of Covered's pictures until its first page shows them.
double BindUntilShown(TArtistItem* Artist) {
    const double Start = NowMs();
    Bind(Artist);
    Require(WaitUntil(PageSettled, 10000), "the first page of covers did not come up");
    const double Ms = NowMs() - Start;
    // Checked after the time is taken, so it costs the measure nothing. It goes through a full
    // page, so Artist needs at least CoversPerPage albums.
    for (int I = 0; I < TfrmAlbumList::CoversPerPage; ++I)
        Require(!frmAlbumList->Cover(I)->FImage->Bitmap().isNull(), "a cover did not show");
    return Ms;
}

void EmbeddedBindBench(const TGridData& Data) {
    std::vector<double> Embedded, Folder;
    // A running count, so the start value is subtracted when printing; the warm-up rounds are
    // included in the difference.
    const long long Reads = EmbeddedCoverReadCount();
    for (int Rep = 0; Rep < 12; ++Rep) {
        // Each goes first in turn; each starts from the small artist, the grid settled.
        for (int K = 0; K < 2; ++K) {
            // Round 0 runs embedded first, round 1 runs it second, and so on.
            const bool Inside = (K + Rep) % 2 == 0;
            Bind(Data.Few);
            Require(WaitUntil(GridSettled, 10000), "the small grid did not settle");
            const double Ms = BindUntilShown(Inside ? Data.Embedded : Data.Covered);
            // The covers beyond the first page finish outside the measured time, and do not run on
            // into the next bind.
            Require(WaitUntil(GridSettled, 10000), "the grid did not settle");
            if (Rep < 2)
                continue; // warm-up: the page cache
            (Inside ? Embedded : Folder).push_back(Ms);
        }
    }
    std::fprintf(stderr,
                 "grid of %d albums, bind to the first page's covers shown: embedded in MP3 "
                 "%.2f ms, Folder.jpg %.2f ms (%lld songs read)\n",
                 ManyAlbums, Median(Embedded), Median(Folder), EmbeddedCoverReadCount() - Reads);
    PrintFigure("grid-1000-embedded-bind-vs-folder-jpg", Median(Embedded) / Median(Folder));
}

void MemoryBench(const TGridData& Data, TArtistItem* Artist, const char* Figure) {
    Bind(Data.Few);
    Require(WaitUntil(GridSettled, 10000), "the small grid did not settle");
    // Hands freed heap memory back first. Left in place it would raise Idle and could be reused by
    // the covers, making their growth look smaller.
    malloc_trim(0);
    const long Idle = StatusKb("VmRSS");
    // Has to follow the settling of the small grid, or the peak could still be one from making the
    // test data or from an earlier measure.
    ResetPeak();
    const double Start = NowMs();
    Bind(Artist);
    for (int Page = 0; Page < frmAlbumList->PageCount(); ++Page) {
        frmAlbumList->ShowPage(Page);
        (void)frmAlbumList->grab();
        Require(WaitUntil(PageSettled, 10000), "a page of covers did not come up");
    }
    const double PagedMs = NowMs() - Start;
    Require(WaitUntil(GridSettled, 60000), "the grid did not settle");
    const long Peak = StatusKb("VmHWM");
    const long Held = StatusKb("VmRSS");
    const double RebindMs = Bind(Data.Few);
    Require(WaitUntil(GridSettled, 10000), "the bare grid did not settle");
    const long Rebound = StatusKb("VmRSS");
    // What falls between Rebound and Trimmed was already freed by the program and merely kept by
    // the allocator.
    malloc_trim(0);
    const long Trimmed = StatusKb("VmRSS");
    std::fprintf(stderr,
                 "grid of %d albums with %.2f MB covers (%s): paged through in %.0f ms; resident "
                 "%.1f MiB idle, %.1f MiB at the peak, %.1f MiB paged through, %.1f MiB rebound "
                 "to a small artist (in %.2f ms), %.1f MiB after malloc_trim\n",
                 ManyAlbums, static_cast<double>(Data.CoverBytes) / 1e6, Artist->FName.c_str(),
                 PagedMs, Idle / 1024.0, Peak / 1024.0, Held / 1024.0, Rebound / 1024.0, RebindMs,
                 Trimmed / 1024.0);
    // Only the growth over the idle grid counts: 102400 KiB idle and 204800 KiB at the peak give
    // 100.0.
    PrintFigure(Figure, static_cast<double>(Peak - Idle) / 1024.0);
}

// Notes when each key reaches the screen it was sent to.
struct TKeyClock : QObject {
    QObject* Target = nullptr;
    std::vector<double> Delivered;
    bool eventFilter(QObject* Object, QEvent* Event) override {
        // A filter on the application sees the events of every object, hence the comparison. It
        // runs before the receiver handles the key, and returning false lets the key travel on.
        if (Event->type() == QEvent::KeyPress && Object == Target)
            Delivered.push_back(NowMs());
        return false;
    }
};

// Another thread stands for the keyboard: a key every 10 ms whatever the user-interface thread
// is doing, each noted with the time it was pressed; a key that reaches the grid late waited.
void KeyWaitBench(const TGridData& Data) {
    std::vector<double> Waits;
    double Longest = 0;
    for (int Rep = 0; Rep < 3; ++Rep) {
        Bind(Data.Few);
        Require(WaitUntil(GridSettled, 10000), "the small grid did not settle");
        TKeyClock Clock;
        Clock.Target = frmAlbumList;
        qApp->installEventFilter(&Clock);
        std::vector<double> Sent;
        std::atomic<bool> Stop{false};
        // Qt makes its keyboard device at the first key event: here, not on the other thread.
        (void)QKeyEvent(QEvent::KeyPress, Qt::Key_F20, {});
        std::thread Keyboard([&] {
            while (!Stop) {
                // Noted before the key is posted, so the wait includes the posting. Sent has no
                // lock: only this thread touches it until join has returned.
                Sent.push_back(NowMs());
                // A key the grid does nothing with: only its arrival counts.
                QCoreApplication::postEvent(frmAlbumList,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_F20, {}));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // The event loop turns meanwhile, as the program's does.
        const double Until = NowMs() + 30;
        WaitUntil([&] { return NowMs() >= Until; }, 100);
        const double Start = NowMs();
        frmAlbumList->SetArtist(Data.Huge);
        // The result is kept and checked only after the join: an exception leaving while Keyboard
        // is still joinable would end the program through std::terminate.
        const bool Up = WaitUntil(PageSettled, 60000);
        const double UpMs = NowMs() - Start;
        const double After = NowMs() + 30;
        WaitUntil([&] { return NowMs() >= After; }, 100);
        Stop = true;
        Keyboard.join();
        Require(Up, "the page of big covers did not come up");
        // Keys still queued arrive during this wait. Equal counts, and the order in which posted
        // events are delivered, let Delivered[I] be paired with Sent[I].
        Require(WaitUntil([&] { return Clock.Delivered.size() == Sent.size(); }, 5000),
                "a key was not delivered");
        qApp->removeEventFilter(&Clock);
        int Shown = 0;
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            Shown += !frmAlbumList->Cover(I)->FImage->Bitmap().isNull();
        std::fprintf(stderr, "big covers: %d of %d up in %.0f ms, %zu keys meanwhile\n", Shown,
                     BigCovers, UpMs, Sent.size());
        for (size_t I = 0; I < Sent.size(); ++I) {
            Waits.push_back(Clock.Delivered[I] - Sent[I]);
            Longest = std::max(Longest, Clock.Delivered[I] - Sent[I]);
        }
    }
    std::fprintf(stderr,
                 "key wait during a page of %d x %d covers: median %.2f ms, longest %.2f ms\n",
                 BigSide, BigSide, Median(Waits), Longest);
    // The longest wait, not the median: with a key every 10 ms, a single stall of 50 ms delays
    // only about five keys and would vanish among the others.
    PrintFigure("key-wait-during-big-covers-ms", Longest);
}

} // namespace

void GridScaleBench() {
    if (!BenchSelected("grid-1000"))
        return;
    const double Start = NowMs();
    const TGridData Data;
    std::fprintf(stderr, "grid data made in %.0f ms\n", NowMs() - Start);
    frmAlbumList->Show();
    Require(WaitActive(frmAlbumList), "the grid did not become active");
    BindBench(Data);
    MemoryBench(Data, Data.Covered, "grid-1000-peak-memory-mib");
    EmbeddedBindBench(Data);
    MemoryBench(Data, Data.Embedded, "grid-1000-embedded-peak-memory-mib");
    KeyWaitBench(Data);
    // The program's own grids are bound to artists of its library, not to this one.
    frmAlbumList->SetArtist(Data.Few);
    Require(WaitUntil(GridSettled, 10000), "the small grid did not settle");
}
