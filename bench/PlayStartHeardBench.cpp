#include "PlayStartHeardBench.h"

#include "BareMpv.h"
#include "BenchSupport.h"
#include "HeardWatch.h"
#include "TestSupport.h"

#include "platform/player/MediaPlayer.h"
#include "tunlaAlbumList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"
#include "uMusicLib.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mpv/client.h>
#include <stdexcept>
#include <thread>

namespace {

constexpr int CoverSide = 1500; // a real album cover's size; the album screen decodes it
constexpr int HeardTimeoutMs = 5000;
constexpr double OtherPlaysMs = 300; // how long the other album plays before the switch

/// One artist of two albums, each with a cover and one song: the one timed, and the other that
/// plays before it. Kept to the end of the run: the screens keep pointers into the library.
struct TPlayData {
    TTempDir Dir;
    std::unique_ptr<TMusicLibrary> Library;
    TArtistItem* Artist = nullptr;
    std::string Timed, Other;

    TPlayData() {
        Dir.WriteFile("music/Artist/Album 1/Folder.jpg", CoverJpegBytes(CoverSide, CoverSide, 1));
        Dir.WriteFile("music/Artist/Album 2/Folder.jpg", CoverJpegBytes(CoverSide, CoverSide, 2));
        Timed = MakeSong(Dir.At("music/Artist/Album 1/Timed.mp3"), 0.5);
        Other = MakeSong(Dir.At("music/Artist/Album 2/Other.mp3"), 1.5);
        Library = std::make_unique<TMusicLibrary>(Dir.At("music"));
        Library->Scan();
        if (Library->GetCount() != 1)
            throw std::runtime_error("the heard-start artist is missing");
        Artist = Library->GetItem(0);
    }
};

void Check(bool Ok, const char* What) {
    if (!Ok)
        throw std::runtime_error(What);
}

TMediaPlayer* Player() {
    return frmTunlaMainForm->GetPlayer();
}

/// The program's song has ended and mpv has played out what its buffers held (until then a
/// file given to it waits).
void WaitProgramIdle() {
    Check(WaitUntil([] { return Player()->PlayState() == TMediaPlayer::psStopped; }, 5000),
          "the program's song did not end");
    (void)Player()->MpvProperty("idle-active");
}

void WaitBareIdle(TBareMpv& Bare) {
    Check(Bare.WaitForEvent(MPV_EVENT_END_FILE, 5000, MPV_END_FILE_REASON_EOF) >= 0,
          "bare mpv did not play its song to the end");
    Bare.Sync();
}

/// Moves the grid's selection to the tile of album Index with the arrow keys.
void SelectTile(int Index) {
    Check(WaitActive(frmAlbumList), "the album grid is not active");
    for (int Tries = 0; Tries < 4 && QApplication::focusWidget() != frmAlbumList->Cover(Index);
         ++Tries)
        Press(Index == 0 ? Qt::Key_Left : Qt::Key_Right);
    Check(QApplication::focusWidget() == frmAlbumList->Cover(Index), "the tile is not selected");
}

/// Enter on album Index's tile; returns the time from the key to the first audio out.
double ProgramPlays(THeardWatch& Ear, int Index, const THeardSong& Song) {
    SelectTile(Index);
    Ear.Watch(Song.Watched, HeardTimeoutMs, Song.Prefix);
    const double Key = NowMs();
    Press(Qt::Key_Return);
    Check(WaitUntil([&] { return Ear.Done(); }, HeardTimeoutMs + 1000) && Ear.Heard() >= 0,
          "the program's song was not heard");
    Check(WaitActive(frmPlayAlbum), "the album screen is not active");
    Press(Qt::Key_Escape); // the song plays on to its end; nothing follows
    return Ear.Heard() - Key;
}

double BarePlays(TBareMpv& Bare, THeardWatch& Ear, const THeardSong& Song) {
    Ear.Watch(Song.Watched, HeardTimeoutMs, Song.Prefix);
    const double Start = NowMs();
    Bare.LoadFile(Song.Loaded, "replace");
    const double Heard = Ear.Heard();
    Check(Heard >= 0, "bare mpv's song was not heard");
    return Heard - Start;
}

} // namespace

THeardStart MeasureHeardStart(const char* Name, const THeardSong& Timed, const THeardSong& Other,
                              int Rounds) {
    Check(WaitUntil([] { return Player()->MpvHandle() != nullptr; }, 10000),
          "the program's player did not start");
    THeardWatch ProgramEar(Player()->MpvHandle());
    TBareMpv Bare;
    THeardWatch BareEar(Bare.Handle());
    WaitProgramIdle();
    const auto ProgramIdle = [&] {
        const double Ms = ProgramPlays(ProgramEar, 0, Timed);
        WaitProgramIdle();
        return Ms;
    };
    const auto BareIdle = [&] {
        const double Ms = BarePlays(Bare, BareEar, Timed);
        WaitBareIdle(Bare);
        return Ms;
    };
    const auto ProgramSwitching = [&] {
        (void)ProgramPlays(ProgramEar, 1, Other);
        (void)WaitUntil([] { return false; }, static_cast<int>(OtherPlaysMs));
        const double Ms = ProgramPlays(ProgramEar, 0, Timed);
        WaitProgramIdle();
        return Ms;
    };
    const auto BareSwitching = [&] {
        (void)BarePlays(Bare, BareEar, Other);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(OtherPlaysMs)));
        const double Ms = BarePlays(Bare, BareEar, Timed);
        WaitBareIdle(Bare);
        return Ms;
    };
    const std::function<double()> Runs[] = {ProgramIdle, BareIdle, ProgramSwitching, BareSwitching};
    std::vector<double> Samples[4];
    for (int Rep = 0; Rep < Rounds; ++Rep)
        for (int K = 0; K < 4; ++K) {
            const int Which = (K + Rep) % 4;
            const double Ms = Runs[Which]();
            if (Rep > 0) // warm-up: the album screen's window is made at its first showing
                Samples[Which].push_back(Ms);
        }
    const char* Kinds[] = {"program from idle", "bare mpv from idle", "program while playing",
                           "bare mpv while playing"};
    for (int K = 0; K < 4; ++K) {
        std::vector<double> Sorted = Samples[K];
        std::sort(Sorted.begin(), Sorted.end());
        std::fprintf(stderr, "%s, %s:", Name, Kinds[K]);
        for (const double Ms : Sorted)
            std::fprintf(stderr, " %.1f", Ms);
        std::fprintf(stderr, "\n");
    }
    return {Median(Samples[0]), Median(Samples[1]), Median(Samples[2]), Median(Samples[3])};
}

void PlayStartHeardBench() {
    if (!BenchSelected("play-start"))
        return;
    static const TPlayData Data;
    frmAlbumList->Show();
    frmAlbumList->SetArtist(Data.Artist);
    (void)frmAlbumList->grab();
    const THeardStart Heard =
        MeasureHeardStart("heard start", {Data.Timed, Data.Timed}, {Data.Other, Data.Other}, 12);
    std::fprintf(stderr,
                 "heard start: Enter on a tile to the first audio out %.2f ms from idle, %.2f ms "
                 "while another album plays; bare mpv loadfile %.2f ms and %.2f ms\n",
                 Heard.ProgramIdle, Heard.ProgramSwitching, Heard.BareIdle, Heard.BareSwitching);
    PrintFigure("play-start-heard-vs-mpv", Heard.ProgramIdle / Heard.BareIdle);
    PrintFigure("play-start-heard-vs-mpv-while-playing",
                Heard.ProgramSwitching / Heard.BareSwitching);
}
