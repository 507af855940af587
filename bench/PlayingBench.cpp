#include "PlayingBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "XServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// A short song, then one long enough to play on under the grid: Escape on the album screen lets
// the song playing finish, and nothing follows it.
constexpr int SongSeconds[] = {8, 32};
constexpr double AlbumMs = (SongSeconds[0] + SongSeconds[1]) * 1000.0;
// From the play key (or the bare player's start): the album screen is measured over the first
// window, the grid with its strip over the second; memory at the first window's end, after a
// song has followed another.
constexpr double AlbumFrom = 2000, AlbumTo = 16000, GridFrom = 18000, GridTo = 32000;
constexpr int SettleMs = 2000;
constexpr int AfterMs = 10000; // on the main menu after the album's end
// The machine's own pace drifts from round to round by more than the differences measured, so
// the processor figures compare the runs of one round, back to back, and take the middle round.
constexpr int Rounds = 5;

/// One artist's album of tone songs with a cover, and the settings naming it.
class TAlbumSettings {
public:
    TAlbumSettings() {
        const std::string Root = FDir.MakeDir("music");
        FDir.MakeDir("music/Artist/Album");
        for (int I = 0; I < 2; ++I)
            FSongs.push_back(
                MakeSong(FDir.At("music/Artist/Album/0" + std::to_string(I + 1) + " Song.mp3"),
                         SongSeconds[I]));
        FDir.WriteFile("music/Artist/Album/Folder.jpg", CoverJpegBytes(1500, 1500, 1));
        FDir.WriteFile("config/tunla/tunla.reg", SettingsFor(Root));
        FDir.WriteFile("config/tunla/mpv.conf", "ao=null\n");
    }
    TChildEnv Env(const TXServer& X) const {
        return {{"XDG_CONFIG_DIRS", FDir.At("config")},
                {"XDG_CONFIG_HOME", FDir.At("config")},
                {"XDG_RUNTIME_DIR", FDir.Path()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DISPLAY", X.Display()},
                // As a user runs it: a line for every frame painted would be counted as the
                // program's own work.
                {"QT_LOGGING_RULES", "*=false"}};
    }
    const std::vector<std::string>& SongFiles() const { return FSongs; }

private:
    TTempDir FDir;
    std::vector<std::string> FSongs;
};

/// One run's account, memory in KiB and processor time in seconds.
struct TPlayCost {
    long IdleKb = 0, PlayingKb = 0;
    double AlbumCpu = 0, GridCpu = 0;
    long Wakeups = 0, MainWakeups = 0; // over both windows
    long BeforeKb = 0, AfterKb = 0;    // the program only
};

void Need(bool Ok, const std::string& What) {
    if (!Ok)
        throw std::runtime_error("playing bench: " + What);
}

/// With TUNLA_BENCH_THREADS set, where a window's time went, thread by thread.
void ReportThreads(const char* Window, const TThreadMeter& Meter) {
    if (std::getenv("TUNLA_BENCH_THREADS"))
        std::fprintf(stderr, "playing, %s: %s\n", Window, Meter.ByThread().c_str());
}

/// Measures the two windows after Start; Between runs once the first is over.
template <class F> void MeasureWindows(TChild& Child, double Start, TPlayCost& Cost, F Between) {
    DrainUntil(Child, Start + AlbumFrom);
    {
        TThreadMeter Meter(Child.Pid());
        DrainUntil(Child, Start + AlbumTo, &Meter);
        Cost.AlbumCpu = Meter.CpuSeconds();
        Cost.Wakeups = Meter.Runs();
        Cost.MainWakeups = Meter.MainRuns();
        ReportThreads("album screen", Meter);
    }
    Cost.PlayingKb = Child.RssAnonKb();
    Between();
    DrainUntil(Child, Start + GridFrom);
    TThreadMeter Meter(Child.Pid());
    DrainUntil(Child, Start + GridTo, &Meter);
    Cost.GridCpu = Meter.CpuSeconds();
    Cost.Wakeups += Meter.Runs();
    Cost.MainWakeups += Meter.MainRuns();
    ReportThreads("grid", Meter);
}

TPlayCost ProgramRun(TXServer& X, const TAlbumSettings& Settings) {
    TPlayCost Cost;
    TChild Child(BuiltProgram("tunla"), Settings.Env(X));
    // Every screen but the album's once, and back: what the album adds is the album's.
    ReachScreen(X, Child, "frmTunlaMainForm");
    X.PressReturn();
    ReachScreen(X, Child, "frmArtistList");
    X.PressReturn();
    ReachScreen(X, Child, "frmAlbumList");
    DrainUntil(Child, NowMs() + 1000);
    X.PressKey("Escape");
    ReachScreen(X, Child, "frmArtistList");
    X.PressKey("Escape");
    ReachScreen(X, Child, "frmTunlaMainForm");
    const double Until = NowMs() + 10000;
    while (!Child.HasThread("mpv/")) {
        Need(NowMs() < Until, "the program's player did not start");
        DrainUntil(Child, NowMs() + 20);
    }
    DrainUntil(Child, NowMs() + SettleMs);
    Cost.BeforeKb = Child.RssAnonKb();

    X.PressReturn();
    ReachScreen(X, Child, "frmArtistList");
    X.PressReturn();
    ReachScreen(X, Child, "frmAlbumList");
    DrainUntil(Child, NowMs() + SettleMs);
    Cost.IdleKb = Child.RssAnonKb();
    X.PressReturn();
    const double Start = NowMs();
    ReachScreen(X, Child, "frmPlayAlbum");
    MeasureWindows(Child, Start, Cost, [&] {
        X.PressKey("Escape"); // the album plays on, the grid's strip showing it
        ReachScreen(X, Child, "frmAlbumList");
    });
    // The end of the album, what mpv still holds played out.
    DrainUntil(Child, Start + AlbumMs + 1500);
    X.PressKey("Escape");
    ReachScreen(X, Child, "frmArtistList");
    X.PressKey("Escape");
    ReachScreen(X, Child, "frmTunlaMainForm");
    DrainUntil(Child, Start + AlbumMs + AfterMs);
    Cost.AfterKb = Child.RssAnonKb();
    return Cost;
}

/// The bare player, or with a window (Window) the floor player on the X server.
TPlayCost BareRun(const TAlbumSettings& Settings, const TXServer* Window = nullptr) {
    TPlayCost Cost;
    std::vector<std::string> Args = {"null"};
    Args.insert(Args.end(), Settings.SongFiles().begin(), Settings.SongFiles().end());
    TChild Child(BuiltProgram(Window ? "tunla-bench-floor-player" : "tunla-bench-bare-player"),
                 Window ? Settings.Env(*Window) : TChildEnv{}, Args);
    Need(Child.WaitForLine({"ready"}, NowMs() + 10000) >= 0, "the bare player did not start");
    DrainUntil(Child, NowMs() + SettleMs);
    Cost.IdleKb = Child.RssAnonKb();
    const double Start = NowMs();
    ::kill(Child.Pid(), SIGUSR1);
    MeasureWindows(Child, Start, Cost, [] {});
    return Cost;
}

double PerMinute(long Count) {
    return Count * 60000.0 / ((AlbumTo - AlbumFrom) + (GridTo - GridFrom));
}

} // namespace

void PlayingBench() {
    if (!BenchSelected("playing"))
        return;
    TXServer X;
    const TAlbumSettings Settings;
    std::vector<double> Growth[3], Cpu[3], AlbumCpu[3], GridCpu[3], Wakeups[3], MainWakeups, After;
    for (int Round = 0; Round < Rounds; ++Round)
        for (int K = 0; K < 3; ++K) {
            // 0: the program, 1: the bare player, 2: the floor player
            const int Which = (K + Round) % 3;
            const TPlayCost Cost = Which == 0   ? ProgramRun(X, Settings)
                                   : Which == 1 ? BareRun(Settings)
                                                : BareRun(Settings, &X);
            Growth[Which].push_back(static_cast<double>(Cost.PlayingKb - Cost.IdleKb));
            Cpu[Which].push_back(Cost.AlbumCpu + Cost.GridCpu);
            AlbumCpu[Which].push_back(Cost.AlbumCpu);
            GridCpu[Which].push_back(Cost.GridCpu);
            Wakeups[Which].push_back(PerMinute(Cost.Wakeups));
            if (Which == 0) {
                MainWakeups.push_back(PerMinute(Cost.MainWakeups));
                After.push_back(static_cast<double>(Cost.AfterKb - Cost.BeforeKb));
            }
        }
    std::fprintf(stderr,
                 "playing: anonymous memory grows %.0f KiB (program, grid to album screen) and "
                 "%.0f KiB (bare libmpv); processor time %.3f s + %.3f s (album screen + grid, "
                 "%.0f s each) against %.3f s + %.3f s; wake-ups %.0f a minute (%.0f of them "
                 "the user-interface thread's) against %.0f; %.0f KiB more on the main menu "
                 "%d s after the album (medians of %d runs)\n",
                 Median(Growth[0]), Median(Growth[1]), Median(AlbumCpu[0]), Median(GridCpu[0]),
                 (AlbumTo - AlbumFrom) / 1000, Median(AlbumCpu[1]), Median(GridCpu[1]),
                 Median(Wakeups[0]), Median(MainWakeups), Median(Wakeups[1]), Median(After),
                 AfterMs / 1000, Rounds);
    PrintFigure("playing-anon-memory-vs-bare-mpv", Median(Growth[0]) / Median(Growth[1]));
    PrintFigure("memory-after-playback-mib", Median(After) / 1024);
    // Each round's own ratio, against the bare player (or Against) of that round.
    const auto Ratios = [&](int Which, int Against = 1) {
        std::vector<double> Each;
        std::string Text;
        for (int Round = 0; Round < Rounds; ++Round) {
            Each.push_back(Cpu[Which][Round] / Cpu[Against][Round]);
            Text += (Round ? ", " : "") + std::to_string(Each.back()).substr(0, 4);
        }
        return std::pair(Median(Each), Text);
    };
    const auto [Program, ProgramRounds] = Ratios(0);
    const auto [Floor, FloorRounds] = Ratios(2);
    const auto [OverFloor, OverFloorRounds] = Ratios(0, 2);
    // What the time on a screen costs at the least, in any player: the bound under the program.
    std::fprintf(stderr,
                 "playing: the floor player %.3f s + %.3f s; round by round, the program %s, "
                 "the floor player %s (against the bare player), the program %s (against the "
                 "floor player)\n",
                 Median(AlbumCpu[2]), Median(GridCpu[2]), ProgramRounds.c_str(),
                 FloorRounds.c_str(), OverFloorRounds.c_str());
    PrintFigure("cpu-while-playing-vs-bare-mpv", Program);
    PrintFigure("cpu-while-playing-floor-vs-bare-mpv", Floor);
    PrintFigure("cpu-while-playing-vs-floor", OverFloor);
    PrintFigure("wakeups-while-playing-vs-bare-mpv", Median(Wakeups[0]) / Median(Wakeups[1]));
}
